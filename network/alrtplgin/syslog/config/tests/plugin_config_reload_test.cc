// CPlugInConfig::Reload: the list brought in line with a file another process saved, the objects
// of unchanged definitions kept, and nothing changed when the file cannot be read.
#include <memory>

#include "network/alrtplgin/syslog/config/plugin_config.h"
#include "network/alrtplgin/syslog/config/tests/config_fixture.h"

namespace {

// "<absent>" appears when the definition has no Describe property.
std::string Describe(const CAlertConfig& alert) {
  std::string value = "<absent>";
  alert.Properties().GetString("Describe", value);
  return value;
}

class PlugInConfigReloadTest : public ConfigFileTest {
 protected:
  // Writes `text` as SysLog.ini and loads it through a syslog prototype. A failed Load is
  // reported, but the configuration is still returned.
  std::unique_ptr<CPlugInConfig> Loaded(const std::string& text) const {
    WriteText("SysLog.ini", text);
    auto config = std::make_unique<CPlugInConfig>(CSharedPtr<CAlertConfig>(new CSysLogAlertConfig));
    config->SetFilePath(Path("SysLog.ini"));
    config->SetPlugInSectionName("SysLog");
    EXPECT_TRUE(config->Load());
    return config;
  }
  // "id:Describe" of every listed definition.
  static std::string Listing(const CPlugInConfig& config) {
    std::string listing;
    for (const auto& alert : config.GetAlerts()) {
      if (!listing.empty()) listing += ' ';
      listing += std::to_string(alert->GetAlertId()) + ":" + Describe(*alert);
    }
    return listing;
  }
};

constexpr char kTwo[] = "[SysLog]\ncount=2\n[1]\nDescribe=a\n[2]\nDescribe=b\n";

// After a reload, definition 1 is unchanged and stays the same object. Changed definition 2
// becomes a new object, while the old one, still held, keeps "b". Definition 3 is added. The
// second reload, with count 1, drops 2 and 3.
TEST_F(PlugInConfigReloadTest, TheListFollowsTheFileAndUnchangedDefinitionsStayTheirObjects) {
  auto config = Loaded(kTwo);
  const CAlertConfig* first = config->FindAlert(1).Get();
  // Held, so that the replaced object can still be looked at.
  const CSharedPtr<CAlertConfig> second = config->FindAlert(2);
  WriteText("SysLog.ini", "[SysLog]\ncount=3\n[1]\nDescribe=a\n[2]\nDescribe=B\n[3]\nDescribe=c\n");
  ASSERT_TRUE(config->Reload());
  EXPECT_EQ(Listing(*config), "1:a 2:B 3:c");
  EXPECT_EQ(config->FindAlert(1).Get(), first) << "unchanged: the same object";
  EXPECT_NE(config->FindAlert(2).Get(), second.Get()) << "changed: a new object";
  EXPECT_EQ(Describe(*second), "b") << "the old object keeps its values";

  WriteText("SysLog.ini", "[SysLog]\ncount=1\n[1]\nDescribe=a\n");
  ASSERT_TRUE(config->Reload());
  EXPECT_EQ(Listing(*config), "1:a");
}

// A snapshot taken before a reload brings back both the number of definitions and their values.
TEST_F(PlugInConfigReloadTest, RestoreAfterAReloadBringsBackTheListAndItsValues) {
  auto config = Loaded(kTwo);
  const CPlugInConfig::Snapshot before = config->TakeSnapshot();
  WriteText("SysLog.ini", "[SysLog]\ncount=1\n[1]\nDescribe=other\n");
  ASSERT_TRUE(config->Reload());
  ASSERT_EQ(Listing(*config), "1:other");
  config->Restore(before);
  EXPECT_EQ(Listing(*config), "1:a 2:b");
}

// A folder in place of the file makes reading fail. Reload answers false and keeps both the list
// and the loaded state.
TEST_F(PlugInConfigReloadTest, AFileThatCannotBeReadChangesNothing) {
  auto config = Loaded(kTwo);
  std::filesystem::remove(Path("SysLog.ini"));
  ASSERT_TRUE(std::filesystem::create_directory(Path("SysLog.ini")));
  EXPECT_FALSE(config->Reload());
  EXPECT_EQ(Listing(*config), "1:a 2:b");
  EXPECT_TRUE(config->IsLoaded());
}

// A count above the limit marks the reloaded list partial and keeps the file's count. Save is then
// refused.
TEST_F(PlugInConfigReloadTest, ACountBeyondTheLimitMarksTheReloadedListPartial) {
  auto config = Loaded(kTwo);
  WriteText("SysLog.ini", "[SysLog]\ncount=10001\n[1]\nDescribe=a\n");
  ASSERT_TRUE(config->Reload());
  EXPECT_TRUE(config->IsPartial());
  EXPECT_EQ(config->CountInFile(), 10001);
  EXPECT_FALSE(config->Save());
}

}  // namespace
