// The plug-in configuration: loading, numbering, the whole-file save and its failure cases.
#include "network/alrtplgin/syslog/config/plugin_config.h"

#include <sys/stat.h>
#include <windows.h>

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
  // 10 is the length of "Describe=\n", which the constant text holds exactly once, so find never
  // misses.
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
    // Sets path and plug-in section but does not load, so tests can check the state before Load.
    auto config = std::make_unique<CPlugInConfig>(CSharedPtr<CAlertConfig>(new CSysLogAlertConfig));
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

// The plug-in section's count decides the list. A count of 3 gives definitions 1 to 3, with the
// missing section [2] at defaults. A zero, negative or non-numeric count, or a missing [SysLog],
// gives an empty list. Sections beyond the count are ignored. Each case still loads.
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

// A missing file is not an error: Load succeeds with no definitions and marks the configuration
// loaded.
TEST_F(PlugInConfigTest, MissingFileLoadsEmpty) {
  auto config = Config("absent.ini");
  EXPECT_FALSE(config->IsLoaded());
  ASSERT_TRUE(config->Load());
  EXPECT_TRUE(config->IsLoaded());
  EXPECT_EQ(config->GetAlertCount(), 0);
}

// Each loaded definition is a separate syslog-class clone of the prototype and carries the file's
// path. Definition 2 takes its values from section [2]. Definition 1 has no section and keeps the
// defaults. The prototype itself is never filled.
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

// Without a prototype there is nothing to clone from: Load answers false and the configuration
// stays not loaded.
TEST_F(PlugInConfigTest, LoadWithoutPrototypeFailsAndStaysNotLoaded) {
  WriteText("n.ini", "[SysLog]\ncount=1\n");
  CPlugInConfig config{CSharedPtr<CAlertConfig>()};
  config.SetFilePath(Path("n.ini"));
  config.SetPlugInSectionName("SysLog");
  EXPECT_FALSE(config.Load());
  EXPECT_FALSE(config.IsLoaded());
}

// A 1500-character value loads as its first 1023 characters.
TEST_F(PlugInConfigTest, LongValuesLoadCutTo1023Characters) {
  auto config =
      Loaded("l.ini", "[SysLog]\ncount=1\n[1]\nDescribe=" + std::string(1500, 'd') + "\n");
  ASSERT_EQ(config->GetAlertCount(), 1);
  EXPECT_EQ(Value(config->FindAlert(1), "Describe"), std::string(1023, 'd'));
}

// The exact text: the plug-in header and count, then each definition's header and all 27 keys with
// "\n" endings and no blank lines. No other file is left in the folder.
TEST_F(PlugInConfigTest, SaveWritesTheExactLayout) {
  auto config = Config("s.ini");
  CSharedPtr<CAlertConfig> alert = config->GetPrototype()->Clone();
  alert->SetAlertId(1);
  ASSERT_TRUE(config->AddAlert(alert));
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadText(Path("s.ini")), std::string("[SysLog]\ncount=1\n[1]\n") + kDefaultSysLogLines);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"s.ini"});
}

// Save rewrites the whole file, dropping the foreign section, the plug-in section's extra key,
// UnknownKey and the stray [9] beyond the count. The identifier 7 set by hand returns to 2, the
// definition's position.
TEST_F(PlugInConfigTest, SaveRenumbersAndDropsForeignSectionsAndKeys) {
  auto config = Loaded("f.ini",
                       "[Foreign]\nkey=value\n[SysLog]\ncount=2\nextra=1\n"
                       "[1]\nDescribe=first\nUnknownKey=x\n[2]\n[9]\nDescribe=stray\n");
  ASSERT_EQ(config->GetAlertCount(), 2);
  config->FindAlert(2)->SetAlertId(7);
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(Listing(*config), "1:1:first 2:2:");
  EXPECT_EQ(ReadText(Path("f.ini")), std::string("[SysLog]\ncount=2\n[1]\n") +
                                         SysLogLinesDescribed("first") + "[2]\n" +
                                         kDefaultSysLogLines);
}

// Removing definition 2 moves c into position 2 and drops the file's section [3] at the next save.
// The removed object is renumbered as well, and the list holds no handle to it.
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
  // Section [3] must be gone after the rewrite rather than left with c's old values.
  EXPECT_EQ(KeysOfSection(Path("r.ini"), "3"), std::vector<std::string>{});
}

// RemoveAlert matches by object: neither an equal clone nor an empty handle removes anything,
// while the held handle does.
TEST_F(PlugInConfigTest, RemoveAlertMatchesTheObjectNotAnEqualCopy) {
  auto config = Loaded("o.ini", "[SysLog]\ncount=2\n[1]\nDescribe=a\n[2]\nDescribe=b\n");
  config->RemoveAlert(config->FindAlert(1)->Clone());
  config->RemoveAlert(CSharedPtr<CAlertConfig>());
  EXPECT_EQ(Listing(*config), "1:1:a 2:2:b");
  config->RemoveAlert(config->FindAlert(2));
  EXPECT_EQ(Listing(*config), "1:1:a");
}

// Identifiers 1 and 2 are taken by the loaded definitions. The first 3 is added; a second 3 is
// refused. 0 is accepted. An empty handle is refused, and no definition ends up with identifier 4.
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

// Each case must fail and leave the file's text as it was. The first three cannot be written at
// all. The last is writable, but its Describe holds a line break.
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
    // The missing-folder cases load empty, so one definition is added to give Save something to
    // write.
    if (config->GetAlertCount() == 0) {
      ASSERT_TRUE(config->AddAlert(config->GetPrototype()->Clone()));
    }
    config->GetAlerts().front()->Properties().SetString("Describe", c.describe);
    EXPECT_FALSE(config->Save()) << c.name;
    EXPECT_EQ(ReadText(Path(c.name)), old) << c.name;
  }
  EXPECT_EQ(FolderEntries(), entries) << "no temporary file is left behind";
}

// Keys missing from the file get their defaults on load, and the next save writes all 27 of them
// explicitly.
TEST_F(PlugInConfigTest, MissingKeysAreWrittenExplicitlyByTheNextSave) {
  auto config = Loaded("k.ini", "[SysLog]\ncount=1\n[1]\nDescribe=only this\n");
  ASSERT_TRUE(config->Save());
  auto reloaded = Config("k.ini");
  ASSERT_TRUE(reloaded->Load());
  EXPECT_EQ(KeysOfSection(Path("k.ini"), "1").size(), 27u);
  EXPECT_EQ(Value(reloaded->FindAlert(1), "Describe"), "only this");
  EXPECT_EQ(Value(reloaded->FindAlert(1), "MaxNum"), "-1");
}

// The count is clamped to 2147483647 when it overflows. Only the first kMaxAlertDefinitions
// definitions load, so [10000] is found and [10001] never is. A partial list refuses to save with
// ERROR_MORE_DATA and leaves the file untouched.
TEST_F(PlugInConfigTest, ACountBeyondTheLimitLoadsTheFirstDefinitionsAndRefusesToSave) {
  const struct {
    const char* count;
    int loaded;
    int inFile;
  } cases[] = {
      {"10000", kMaxAlertDefinitions, 10000},
      {"10001", kMaxAlertDefinitions, 10001},
      {"2147483647", kMaxAlertDefinitions, 2147483647},
      {"99999999999", kMaxAlertDefinitions, 2147483647},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string name = "limit" + std::to_string(++index) + ".ini";
    const std::string text = std::string("[SysLog]\ncount=") + c.count +
                             "\n[1]\nDescribe=first\n[10000]\nDescribe=last\n"
                             "[10001]\nDescribe=beyond\n";
    auto config = Loaded(name, text);
    EXPECT_TRUE(config->IsLoaded());
    ASSERT_EQ(config->GetAlertCount(), c.loaded);
    EXPECT_EQ(config->CountInFile(), c.inFile);
    EXPECT_EQ(config->IsPartial(), c.inFile > kMaxAlertDefinitions);
    EXPECT_EQ(Value(config->FindAlert(1), "Describe"), "first");
    EXPECT_EQ(Value(config->FindAlert(kMaxAlertDefinitions), "Describe"), "last");
    EXPECT_FALSE(config->FindAlert(kMaxAlertDefinitions + 1));
    if (config->IsPartial()) {
      // A rewrite would drop the definitions behind the limit.
      EXPECT_FALSE(config->Save());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
      EXPECT_EQ(ReadText(Path(name)), text);
    } else {
      EXPECT_TRUE(config->Save());
    }
  }
}

// A failed save leaves identifiers and section names as they were, so 7 stays paired with section
// "2". Renumbering shows only after the save that succeeds once write bits return.
TEST_F(PlugInConfigTest, AFailedSaveLeavesIdentifiersAndSectionNames) {
  WriteText("ro.ini", "[SysLog]\ncount=2\n[1]\nDescribe=a\n[2]\nDescribe=b\n");
  ASSERT_EQ(chmod(Path("ro.ini").c_str(), 0444), 0);
  auto config = Config("ro.ini");
  ASSERT_TRUE(config->Load());
  config->FindAlert(2)->SetAlertId(7);
  EXPECT_FALSE(config->Save());
  EXPECT_EQ(Listing(*config), "1:1:a 7:2:b");
  ASSERT_EQ(chmod(Path("ro.ini").c_str(), 0644), 0);
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(Listing(*config), "1:1:a 2:2:b");
}

// Restore undoes both the removal and the addition: the list comes back with the original object
// for 2, and the added definition's only handle is the test's own.
TEST_F(PlugInConfigTest, RestoreUndoesRemovalsAndAdditions) {
  auto config = Loaded("u.ini",
                       "[SysLog]\ncount=3\n[1]\nDescribe=a\n[2]\nDescribe=b\n"
                       "[3]\nDescribe=c\n");
  const CPlugInConfig::Snapshot before = config->TakeSnapshot();
  CSharedPtr<CAlertConfig> second = config->FindAlert(2);
  config->RemoveAlert(second);
  CSharedPtr<CAlertConfig> added = config->GetPrototype()->Clone();
  added->SetAlertId(3);
  added->SetSectionName("3");
  ASSERT_TRUE(config->AddAlert(added));
  ASSERT_EQ(Listing(*config), "1:1:a 2:2:c 3:3:");
  config->Restore(before);
  EXPECT_EQ(Listing(*config), "1:1:a 2:2:b 3:3:c");
  EXPECT_EQ(config->FindAlert(2).Get(), second.Get());
  EXPECT_EQ(added.UseCount(), 1) << "the list let go of the added definition";
}

// FindAlert answers the first definition carrying the identifier, whatever its position.
// FindAlertBorrowed must give the same raw pointer, or null.
TEST_F(PlugInConfigTest, FindAlertAnswersTheFirstDefinitionWithTheIdentifier) {
  auto config = Loaded("i.ini",
                       "[SysLog]\ncount=4\n[1]\nDescribe=a\n[2]\nDescribe=b\n"
                       "[3]\nDescribe=c\n[4]\nDescribe=d\n");
  // Identifiers set by hand, off their positions: 1 9 3 2.
  config->FindAlert(2)->SetAlertId(9);
  config->FindAlert(4)->SetAlertId(2);
  const struct {
    int alertId;
    const char* describe;
  } cases[] = {{1, "a"},      {2, "d"},      {3, "c"},       {9, "b"},
               {4, "<none>"}, {0, "<none>"}, {-1, "<none>"}, {5, "<none>"}};
  for (const auto& c : cases) {
    CSharedPtr<CAlertConfig> found = config->FindAlert(c.alertId);
    EXPECT_EQ(found ? Value(found, "Describe") : "<none>", c.describe) << c.alertId;
    EXPECT_EQ(config->FindAlertBorrowed(c.alertId), found.Get()) << c.alertId;
  }
}

// The whole-file load must give each definition exactly the properties its own Load reads from the
// same file. This covers key and section case, repeats, quotes, padding, CRLF, comments, invalid
// lines and an unclosed header.
TEST_F(PlugInConfigTest, TheWholeFileLoadReadsWhatTheDefinitionsOwnLoadReads) {
  // Keys out of order, in other case, repeated, quoted, blank-padded; sections repeated and
  // in other case; comments and lines that are no entries.
  const std::string text =
      "; comment\nstray=before any section\n[syslog]\nCOUNT = 4\n"
      "[1]\nUDPPort=1514\nudpport=9\n  Describe  =  \"  padded  \"  \nSysLogServer\n"
      "# Describe=comment\n=no key\nEndTime=\"\n"
      "[2]\r\nDescribe=crlf\r\nMaxNum=5\r\n"
      "[1]\nDescribe=second copy of section 1\n"
      "[ 3 ]\nAlertMode=1\nUnknown=x\n[3]\nAlertMode=2\n"
      "[4\nDescribe=unclosed header\n";
  auto whole = Loaded("w.ini", text);
  ASSERT_EQ(whole->GetAlertCount(), 4);
  for (int alertId = 1; alertId <= 4; ++alertId) {
    SCOPED_TRACE(alertId);
    CSysLogAlertConfig single;
    single.SetAlertId(alertId);
    single.SetSectionName(std::to_string(alertId));
    single.SetFilePath(Path("w.ini"));
    ASSERT_TRUE(single.Load());
    const CProperties& loaded = whole->FindAlert(alertId)->Properties();
    ASSERT_EQ(loaded.size(), single.Properties().size());
    for (const auto& [key, value] : single.Properties()) {
      std::string wholeValue = "<absent>";
      loaded.GetString(key, wholeValue);
      EXPECT_EQ(wholeValue, value) << key;
    }
  }
  // Quotes are removed but the blanks inside them stay. The first of the repeated UDPPort keys
  // wins. The padded header "[ 3 ]" comes first and so gives AlertMode 1.
  EXPECT_EQ(Value(whole->FindAlert(1), "Describe"), "  padded  ");
  EXPECT_EQ(Value(whole->FindAlert(1), "UDPPort"), "1514");
  EXPECT_EQ(Value(whole->FindAlert(2), "MaxNum"), "5");
  EXPECT_EQ(Value(whole->FindAlert(3), "AlertMode"), "1");
}

// The path exists but cannot be read as text, so Load fails. Unlike a missing file, this leaves
// the configuration not loaded and empty.
TEST_F(PlugInConfigTest, AFileThatCannotBeReadIsNotLoaded) {
  // A folder where the file should be: it exists, but no text comes of it.
  ASSERT_TRUE(std::filesystem::create_directory(Path("SysLog.ini")));
  auto config = Config("SysLog.ini");
  EXPECT_FALSE(config->Load());
  EXPECT_FALSE(config->IsLoaded());
  EXPECT_EQ(config->GetAlertCount(), 0);
}

}  // namespace
