// Alert definitions: defaults, their section in the file, copies and clones.
#include "network/alrtplgin/syslog/config/alert_config.h"

#include <sys/stat.h>

#include "network/alrtplgin/syslog/config/tests/config_fixture.h"

namespace {

// Keys and defaults of a syslog definition in file order.
const std::pair<const char*, const char*> kSysLogDefaults[] = {
    {"IsRptUpper", ""},
    {"Describe", ""},
    {"AlertMode", "0"},
    {"AlertContent", "0"},
    {"TimerMode", "0"},
    {"Hour", "0"},
    {"Week", "0"},
    {"Day", "1"},
    {"Minute", "0"},
    {"MaxNum", "-1"},
    {"LastRptDate", "0"},
    {"AlertInterval", "0"},
    {"VirusAlrtBeginIndex", "0"},
    {"EventType", "0"},
    {"EventLevel", "0"},
    {"CurVirusRptIndex", "0"},
    {"CurEventLogRptIndex", "0"},
    {"CurAttackRptIndex", "0"},
    {"CurLeakRptIndex", "0"},
    {"CurFwEventRptIndex", "0"},
    {"RetrieveFailed", "0"},
    {"BeginTime", "0:0:0"},
    {"EndTime", "23:59:59"},
    {"ReportExistedLogs", "0"},
    {"ADLogClass", "0"},
    {"SysLogServer", ""},
    {"UDPPort", "514"},
};
// The first 25 rows of kSysLogDefaults are the keys of a plain CAlertConfig. The last two rows,
// SysLogServer and UDPPort, exist only in CSysLogAlertConfig, which brings the syslog class to all
// 27 rows.
constexpr std::size_t kBaseKeyCount = 25;

// Returns the first `count` key names in table order. The array is indexed without a bound check,
// so `count` must not exceed the table's 27 rows.
std::vector<std::string> KeyNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(kSysLogDefaults[i].first);
  return names;
}

// Starts from "<absent>" so that a key the properties lack shows as that text and not as an empty
// string. The base-class checks for SysLogServer and UDPPort depend on GetString leaving `value`
// unchanged for a missing key.
std::string Value(const CAlertConfig& alert, const char* key) {
  std::string value = "<absent>";
  alert.Properties().GetString(key, value);
  return value;
}

class AlertConfigTest : public ConfigFileTest {
 protected:
  // Builds a definition of the chosen class behind a handle and sets its identifier, section name
  // and file path. Load and Save need all three to be usable, as the refused-sections test below
  // shows with -1, an empty section name and an empty path.
  static CSharedPtr<CAlertConfig> Definition(bool sysLog, int alertId, std::string section,
                                             std::string file) {
    CSharedPtr<CAlertConfig> alert(sysLog ? new CSysLogAlertConfig : new CAlertConfig);
    alert->SetAlertId(alertId);
    alert->SetSectionName(std::move(section));
    alert->SetFilePath(std::move(file));
    return alert;
  }
};

// Compares both classes against the table. The syslog class holds all 27 keys with their defaults.
// The base class holds only the first 25 and answers "<absent>" for the last two. A
// default-constructed definition has identifier 0 and an empty section name.
TEST_F(AlertConfigTest, ConstructionHoldsEveryDefaultOfTheClass) {
  CSysLogAlertConfig sysLog;
  CAlertConfig base;
  EXPECT_EQ(sysLog.Properties().size(), std::size(kSysLogDefaults));
  EXPECT_EQ(base.Properties().size(), kBaseKeyCount);
  for (std::size_t i = 0; i < std::size(kSysLogDefaults); ++i) {
    const auto& [key, defaultValue] = kSysLogDefaults[i];
    EXPECT_EQ(Value(sysLog, key), defaultValue) << key;
    EXPECT_EQ(Value(base, key), i < kBaseKeyCount ? defaultValue : "<absent>") << key;
  }
  EXPECT_EQ(sysLog.GetAlertId(), 0);
  EXPECT_EQ(sysLog.GetSectionName(), "");
}

// Saving a default definition writes its keys under its own header in exactly the table's order.
// KeysOfSection reads the file line by line, so both the order and the count (25 or 27) are
// compared.
TEST_F(AlertConfigTest, SaveWritesTheKeysOfTheClassInTableOrder) {
  for (bool sysLog : {false, true}) {
    const std::string file = Path(sysLog ? "syslog.ini" : "base.ini");
    auto alert = Definition(sysLog, 1, "1", file);
    ASSERT_TRUE(alert->Save());
    EXPECT_EQ(KeysOfSection(file, "1"),
              KeyNames(sysLog ? std::size(kSysLogDefaults) : kBaseKeyCount));
  }
}

TEST_F(AlertConfigTest, LoadReadsValuesAndDefaultsMissingKeys) {
  const std::string file = WriteText("a.ini",
                                     "[2]\nDescribe=door\nUDPPort=1514\nMaxNum=5\n"
                                     "[1]\nDescribe=other\n");
  auto alert = Definition(true, 2, "2", file);
  alert->Properties().SetString("Week", "6");
  alert->Properties().SetString("SysLogServer", "10.0.0.1");
  ASSERT_TRUE(alert->Load());
  EXPECT_EQ(Value(*alert, "Describe"), "door");
  EXPECT_EQ(Value(*alert, "UDPPort"), "1514");
  EXPECT_EQ(Value(*alert, "MaxNum"), "5");
  EXPECT_EQ(Value(*alert, "Week"), "0");
  EXPECT_EQ(Value(*alert, "SysLogServer"), "");
  EXPECT_EQ(Value(*alert, "EndTime"), "23:59:59");
}

// A round trip over every key of the table. Blank-padded text, an address, a time and an index
// must come back exactly as they were saved.
TEST_F(AlertConfigTest, SaveThenLoadGivesTheSameValues) {
  const std::string file = Path("round.ini");
  auto saved = Definition(true, 3, "3", file);
  saved->Properties().SetString("Describe", " spaced ");
  saved->Properties().SetString("SysLogServer", "192.168.1.20");
  saved->Properties().SetString("BeginTime", "08:30:00");
  saved->Properties().SetString("CurLeakRptIndex", "77");
  ASSERT_TRUE(saved->Save());
  auto loaded = Definition(true, 3, "3", file);
  ASSERT_TRUE(loaded->Load());
  for (const auto& [key, unused] : kSysLogDefaults) {
    EXPECT_EQ(Value(*loaded, key), Value(*saved, key)) << key;
  }
}

// Each case makes exactly one input unusable: a negative identifier, an empty section name or an
// empty path. Load and Save must refuse in both classes, and the file must never come into being.
// The last check shows that identifier 0 is accepted.
TEST_F(AlertConfigTest, UnreachableSectionsAreRefusedWithoutTouchingTheFile) {
  const std::string file = Path("never.ini");
  const struct {
    int alertId;
    std::string section;
    std::string file;
  } cases[] = {{-1, "1", file}, {1, "", file}, {1, "1", ""}};
  for (bool sysLog : {false, true}) {
    for (const auto& c : cases) {
      auto alert = Definition(sysLog, c.alertId, c.section, c.file);
      EXPECT_FALSE(alert->Load()) << c.alertId << " [" << c.section << "] " << c.file;
      EXPECT_FALSE(alert->Save()) << c.alertId << " [" << c.section << "] " << c.file;
    }
  }
  EXPECT_EQ(ReadText(file), "<missing>");
  EXPECT_TRUE(Definition(true, 0, "0", file)->Save()) << "identifier 0 is not negative";
}

// Three targets Save cannot write: a path below a regular file, a path below a missing folder, and
// a file without write bits. Each must answer false, the read-only file must keep its text, and
// the folder must gain no entry.
TEST_F(AlertConfigTest, SaveAnswersFalseWhenTheWriteCannotReachTheFile) {
  const std::string before = "[1]\nDescribe=old\n";
  WriteText("plain", "not a folder");
  WriteText("readonly.ini", before);
  // The stand-in treats a file without write bits as read-only for root as well.
  ASSERT_EQ(chmod(Path("readonly.ini").c_str(), 0444), 0);
  const std::string names[] = {"plain/a.ini", "missing/a.ini", "readonly.ini"};
  const std::vector<std::string> entries = FolderEntries();
  for (bool sysLog : {false, true}) {
    for (const std::string& name : names) {
      auto alert = Definition(sysLog, 1, "1", Path(name));
      alert->Properties().SetString("Describe", "new");
      EXPECT_FALSE(alert->Save()) << name;
    }
  }
  EXPECT_EQ(ReadText(Path("readonly.ini")), before);
  EXPECT_EQ(FolderEntries(), entries);
}

// Only SysLogServer, a key the base class lacks, carries a line break here. Save must still answer
// false, and the same definition saves once the value is a single line.
TEST_F(AlertConfigTest, SaveAnswersFalseWhenOnlyTheSysLogKeysFail) {
  auto alert = Definition(true, 1, "1", Path("a.ini"));
  alert->Properties().SetString("SysLogServer", "10.0.0.1\n[2]");
  EXPECT_FALSE(alert->Save());
  alert->Properties().SetString("SysLogServer", "10.0.0.1");
  EXPECT_TRUE(alert->Save());
}

// Clone gives a distinct object of the same dynamic class, with identifier, section, path and
// every property equal. The clone keeps its own properties: changing the original afterwards
// leaves the clone's Describe at "copied".
TEST_F(AlertConfigTest, CloneKeepsTheClassAndEveryValue) {
  for (bool sysLog : {false, true}) {
    auto original = Definition(sysLog, 4, "4", Path("c.ini"));
    original->Properties().SetString("Describe", "copied");
    original->Properties().SetString("UDPPort", "6514");
    CSharedPtr<CAlertConfig> clone = original->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), original.Get());
    EXPECT_EQ(dynamic_cast<CSysLogAlertConfig*>(clone.Get()) != nullptr, sysLog);
    EXPECT_EQ(clone->GetAlertId(), 4);
    EXPECT_EQ(clone->GetSectionName(), "4");
    EXPECT_EQ(clone->GetFilePath(), Path("c.ini"));
    EXPECT_EQ(clone->Properties().size(), original->Properties().size());
    // The key passes through std::string so that Value receives a NUL-terminated text.
    for (const auto& [key, value] : original->Properties()) {
      EXPECT_EQ(Value(*clone, std::string(key).c_str()), value) << key;
    }
    original->Properties().SetString("Describe", "changed later");
    EXPECT_EQ(Value(*clone, "Describe"), "copied");
  }
}

// CopyFrom takes the source's identifier, section, path and properties, but keeps the properties
// the source lacks. The base-class source has no SysLogServer, so the target's value stays, and so
// does the non-table key "Private".
TEST_F(AlertConfigTest, CopyFromKeepsPropertiesTheSourceLacks) {
  CSysLogAlertConfig target;
  target.Properties().SetString("SysLogServer", "10.1.1.1");
  target.Properties().SetString("Private", "mine");
  CAlertConfig source;
  source.SetAlertId(9);
  source.SetSectionName("9");
  source.SetFilePath("/x/SysLog.ini");
  source.Properties().SetString("Describe", "from source");
  target.CopyFrom(source);
  EXPECT_EQ(target.GetAlertId(), 9);
  EXPECT_EQ(target.GetSectionName(), "9");
  EXPECT_EQ(target.GetFilePath(), "/x/SysLog.ini");
  EXPECT_EQ(Value(target, "Describe"), "from source");
  EXPECT_EQ(Value(target, "SysLogServer"), "10.1.1.1");
  EXPECT_EQ(Value(target, "Private"), "mine");
}

// Assign ignores an empty handle. For a held definition it copies values and identifier without
// keeping the handle, as the source's use count of 1 shows. Assigning a definition to itself
// leaves its values intact.
TEST_F(AlertConfigTest, AssignCopiesTheHeldDefinitionAndIgnoresEmptyHandles) {
  CSharedPtr<CAlertConfig> target(new CSysLogAlertConfig);
  target->Properties().SetString("Describe", "kept");
  target->Assign(CSharedPtr<CAlertConfig>());
  EXPECT_EQ(Value(*target, "Describe"), "kept");

  auto source = Definition(true, 2, "2", "/x.ini");
  source->Properties().SetString("Describe", "assigned");
  target->Assign(source);
  EXPECT_EQ(Value(*target, "Describe"), "assigned");
  EXPECT_EQ(target->GetAlertId(), 2);
  EXPECT_EQ(source.UseCount(), 1) << "Assign keeps no handle of its argument";

  target->Assign(target);
  EXPECT_EQ(Value(*target, "Describe"), "assigned");
}

// IsSameAs answers false both for the very same handle and for a clone, so it cannot serve as an
// identity test.
TEST_F(AlertConfigTest, IsSameAsAnswersFalseEvenForItself) {
  CSharedPtr<CAlertConfig> alert(new CSysLogAlertConfig);
  EXPECT_FALSE(alert->IsSameAs(alert));
  EXPECT_FALSE(alert->IsSameAs(alert->Clone()));
}

}  // namespace
