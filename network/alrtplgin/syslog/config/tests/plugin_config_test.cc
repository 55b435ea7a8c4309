// The plug-in configuration: loading, numbering, the whole-file save and its failure cases.
#include "network/alrtplgin/syslog/config/plugin_config.h"

#include <sys/stat.h>

#include <memory>

#include "network/alrtplgin/syslog/config/tests/config_fixture.h"

namespace {

// The lines of a syslog definition section holding only defaults, after its "[n]" header.
constexpr char kDefaultSysLogLines[] =
    "IsRptUpper=\nDescribe=\nAlertMode=0\nAlertContent=0\nTimerMode=0\nHour=0\nWeek=0\nDay=1\n"
    "Minute=0\nMaxNum=-1\nLastRptDate=0\nAlertInterval=0\nVirusAlrtBeginIndex=0\nEventType=0\n"
    "EventLevel=0\nCurVirusRptIndex=0\nCurEventLogRptIndex=0\nCurAttackRptIndex=0\n"
    "CurLeakRptIndex=0\nCurFwEventRptIndex=0\nRetrieveFailed=0\nBeginTime=0:0:0\n"
    "EndTime=23:59:59\nReportExistedLogs=0\nADLogClass=0\nSysLogServer=\nUDPPort=514\n";

// Those lines with the description `describe`.
std::string SysLogLinesDescribed(const std::string& describe) {
  std::string lines = kDefaultSysLogLines;
  return lines.replace(lines.find("Describe=\n"), 10, "Describe=" + describe + "\n");
}

std::string Value(const CSharedPtr<CAlertConfig>& alert, const char* key) {
  std::string value = "<absent>";
  alert->Properties().GetString(key, value);
  return value;
}

class PlugInConfigTest : public ConfigFileTest {
 protected:
  // A configuration of syslog definitions over the file `name` of the test folder.
  std::unique_ptr<CPlugInConfig> Config(const std::string& name) const {
    auto config =
        std::make_unique<CPlugInConfig>(CSharedPtr<CAlertConfig>(new CSysLogAlertConfig));
    config->SetFilePath(Path(name));
    config->SetPlugInSectionName("SysLog");
    return config;
  }

  // A loaded configuration of `name` after writing `text` into it.
  std::unique_ptr<CPlugInConfig> Loaded(const std::string& name, const std::string& text) const {
    WriteText(name, text);
    auto config = Config(name);
    EXPECT_TRUE(config->Load());
    return config;
  }

  // "id:section:Describe" of every listed definition, space-separated.
  static std::string Listing(const CPlugInConfig& config) {
    std::string listing;
    for (const auto& alert : config.GetAlerts()) {
      if (!listing.empty()) listing += ' ';
      listing += std::to_string(alert->GetAlertId()) + ":" + alert->GetSectionName() + ":" +
                 Value(alert, "Describe");
    }
    return listing;
  }
};

TEST_F(PlugInConfigTest, LoadCreatesOneDefinitionPerCountedSection) {
  const struct {
    const char* text;
    const char* listing;
  } cases[] = {
      {"[SysLog]\ncount=3\n[1]\nDescribe=one\n[3]\nDescribe=three\n", "1:1:one 2:2: 3:3:three"},
      {"[SysLog]\ncount=0\n[1]\nDescribe=one\n", ""},
      {"[SysLog]\ncount=-2\n[1]\nDescribe=one\n", ""},
      {"[SysLog]\ncount=many\n[1]\nDescribe=one\n", ""},
      {"[Other]\ncount=1\n[1]\nDescribe=one\n", ""},
      {"[SysLog]\ncount=1\n[1]\nDescribe=one\n[2]\nDescribe=beyond the count\n", "1:1:one"},
  };
  int index = 0;
  for (const auto& c : cases) {
    auto config = Loaded("c" + std::to_string(++index) + ".ini", c.text);
    EXPECT_TRUE(config->IsLoaded());
    EXPECT_EQ(Listing(*config), c.listing) << c.text;
  }
}

TEST_F(PlugInConfigTest, MissingFileLoadsEmpty) {
  auto config = Config("absent.ini");
  EXPECT_FALSE(config->IsLoaded());
  ASSERT_TRUE(config->Load());
  EXPECT_TRUE(config->IsLoaded());
  EXPECT_EQ(config->GetAlertCount(), 0);
}

TEST_F(PlugInConfigTest, LoadedDefinitionsAreClonesOfThePrototype) {
  auto config = Loaded("p.ini", "[SysLog]\ncount=2\n[2]\nSysLogServer=10.0.0.9\nUDPPort=5140\n");
  ASSERT_EQ(config->GetAlertCount(), 2);
  auto second = config->FindAlert(2);
  ASSERT_TRUE(second);
  EXPECT_NE(dynamic_cast<CSysLogAlertConfig*>(second.Get()), nullptr);
  EXPECT_NE(second.Get(), config->GetPrototype().Get());
  EXPECT_EQ(second->GetFilePath(), Path("p.ini"));
  EXPECT_EQ(Value(second, "SysLogServer"), "10.0.0.9");
  EXPECT_EQ(Value(second, "UDPPort"), "5140");
  EXPECT_EQ(Value(config->FindAlert(1), "UDPPort"), "514");
  EXPECT_EQ(Value(config->GetPrototype(), "SysLogServer"), "");
}

TEST_F(PlugInConfigTest, LoadWithoutPrototypeFailsAndStaysNotLoaded) {
  WriteText("n.ini", "[SysLog]\ncount=1\n");
  CPlugInConfig config{CSharedPtr<CAlertConfig>()};
  config.SetFilePath(Path("n.ini"));
  config.SetPlugInSectionName("SysLog");
  EXPECT_FALSE(config.Load());
  EXPECT_FALSE(config.IsLoaded());
}

TEST_F(PlugInConfigTest, LongValuesLoadCutTo1023Characters) {
  auto config =
      Loaded("l.ini", "[SysLog]\ncount=1\n[1]\nDescribe=" + std::string(1500, 'd') + "\n");
  ASSERT_EQ(config->GetAlertCount(), 1);
  EXPECT_EQ(Value(config->FindAlert(1), "Describe"), std::string(1023, 'd'));
}

TEST_F(PlugInConfigTest, SaveWritesTheExactLayout) {
  auto config = Config("s.ini");
  CSharedPtr<CAlertConfig> alert = config->GetPrototype()->Clone();
  alert->SetAlertId(1);
  ASSERT_TRUE(config->AddAlert(alert));
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadText(Path("s.ini")),
            std::string("[SysLog]\ncount=1\n[1]\n") + kDefaultSysLogLines);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"s.ini"});
}

TEST_F(PlugInConfigTest, SaveRenumbersAndDropsForeignSectionsAndKeys) {
  auto config = Loaded("f.ini",
                       "[Foreign]\nkey=value\n[SysLog]\ncount=2\nextra=1\n"
                       "[1]\nDescribe=first\nUnknownKey=x\n[2]\n[9]\nDescribe=stray\n");
  ASSERT_EQ(config->GetAlertCount(), 2);
  config->FindAlert(2)->SetAlertId(7);
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(Listing(*config), "1:1:first 2:2:");
  EXPECT_EQ(ReadText(Path("f.ini")),
            std::string("[SysLog]\ncount=2\n[1]\n") +
                SysLogLinesDescribed("first") + "[2]\n" +
                kDefaultSysLogLines);
}

TEST_F(PlugInConfigTest, RemovingTheMiddleDefinitionRenumbersAndRewrites) {
  auto config = Loaded("r.ini",
                       "[SysLog]\ncount=3\n[1]\nDescribe=a\n[2]\nDescribe=b\n"
                       "[3]\nDescribe=c\nSysLogServer=10.0.0.3\n");
  CSharedPtr<CAlertConfig> second = config->FindAlert(2);
  config->RemoveAlert(second);
  EXPECT_EQ(Listing(*config), "1:1:a 2:2:c");
  EXPECT_EQ(second->GetAlertId(), 1) << "the removed definition is lowered too";
  EXPECT_EQ(second.UseCount(), 1) << "the list released its handle";
  ASSERT_TRUE(config->Save());

  auto reloaded = Config("r.ini");
  ASSERT_TRUE(reloaded->Load());
  EXPECT_EQ(Listing(*reloaded), "1:1:a 2:2:c");
  EXPECT_EQ(Value(reloaded->FindAlert(2), "SysLogServer"), "10.0.0.3");
  EXPECT_EQ(KeysOfSection(Path("r.ini"), "3"), std::vector<std::string>{});
}

TEST_F(PlugInConfigTest, RemoveAlertMatchesTheObjectNotAnEqualCopy) {
  auto config = Loaded("o.ini", "[SysLog]\ncount=2\n[1]\nDescribe=a\n[2]\nDescribe=b\n");
  config->RemoveAlert(config->FindAlert(1)->Clone());
  config->RemoveAlert(CSharedPtr<CAlertConfig>());
  EXPECT_EQ(Listing(*config), "1:1:a 2:2:b");
  config->RemoveAlert(config->FindAlert(2));
  EXPECT_EQ(Listing(*config), "1:1:a");
}

TEST_F(PlugInConfigTest, AddAlertRefusesUsedIdentifiersAndEmptyHandles) {
  auto config = Loaded("d.ini", "[SysLog]\ncount=2\n");
  const struct {
    int alertId;
    bool added;
  } cases[] = {{1, false}, {2, false}, {3, true}, {3, false}, {0, true}};
  for (const auto& c : cases) {
    CSharedPtr<CAlertConfig> alert = config->GetPrototype()->Clone();
    alert->SetAlertId(c.alertId);
    const int before = config->GetAlertCount();
    EXPECT_EQ(config->AddAlert(alert), c.added) << c.alertId;
    EXPECT_EQ(config->GetAlertCount(), before + (c.added ? 1 : 0)) << c.alertId;
    EXPECT_EQ(config->FindAlert(c.alertId).Get() == alert.Get(), c.added) << c.alertId;
  }
  EXPECT_FALSE(config->AddAlert(CSharedPtr<CAlertConfig>()));
  EXPECT_FALSE(config->FindAlert(4));
}

TEST_F(PlugInConfigTest, FailedSaveAnswersFalseAndKeepsTheOldFile) {
  const std::string before = "[SysLog]\ncount=1\n[1]\nDescribe=old\n";
  WriteText("plain", "not a folder");
  WriteText("readonly.ini", before);
  // The stand-in treats a file without write bits as read-only for root as well.
  ASSERT_EQ(chmod(Path("readonly.ini").c_str(), 0444), 0);
  WriteText("linebreak.ini", before);
  const struct {
    const char* name;
    const char* describe;
  } cases[] = {
      {"plain/SysLog.ini", "new"},  // a regular file where the folder should be
      {"missing/SysLog.ini", "new"},
      {"readonly.ini", "new"},
      {"linebreak.ini", "two\nlines"},
  };
  const std::vector<std::string> entries = FolderEntries();
  for (const auto& c : cases) {
    const std::string old = ReadText(Path(c.name));
    auto config = Config(c.name);
    ASSERT_TRUE(config->Load());
    if (config->GetAlertCount() == 0) {
      ASSERT_TRUE(config->AddAlert(config->GetPrototype()->Clone()));
    }
    config->GetAlerts().front()->Properties().SetString("Describe", c.describe);
    EXPECT_FALSE(config->Save()) << c.name;
    EXPECT_EQ(ReadText(Path(c.name)), old) << c.name;
  }
  EXPECT_EQ(FolderEntries(), entries) << "no temporary file is left behind";
}

TEST_F(PlugInConfigTest, MissingKeysAreWrittenExplicitlyByTheNextSave) {
  auto config = Loaded("k.ini", "[SysLog]\ncount=1\n[1]\nDescribe=only this\n");
  ASSERT_TRUE(config->Save());
  auto reloaded = Config("k.ini");
  ASSERT_TRUE(reloaded->Load());
  EXPECT_EQ(KeysOfSection(Path("k.ini"), "1").size(), 27u);
  EXPECT_EQ(Value(reloaded->FindAlert(1), "Describe"), "only this");
  EXPECT_EQ(Value(reloaded->FindAlert(1), "MaxNum"), "-1");
}

}  // namespace
