// Path and language helpers over a registry file and INI files of the test folder.
#include "network/alrtplgin/syslog/config/pub_func_tool.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "network/alrtplgin/syslog/config/tests/config_fixture.h"
#include "testing/scoped_env.h"

namespace {

// Registry key under HKEY_LOCAL_MACHINE from which GetInstallPath reads the value "installpath".
constexpr char kInstallKey[] = "Software\\Ostrel\\Nep";

class PubFuncToolTest : public ConfigFileTest {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_REGISTRY", "SL_ACP"};

  // Starts an empty registry in a file of its own, so that no earlier case can leak into the
  // next one.
  void FreshRegistry() {
    // The counter gives each call a new file name (registry1.ini, registry2.ini and so on), so no
    // registry file is reused within a test.
    setenv("SL_REGISTRY", Path("registry" + std::to_string(++registries_) + ".ini").c_str(), 1);
  }

  // Creates the key if needed and writes the text as a string value; the size passed counts the
  // terminating NUL. A failed create ends the helper at once through ASSERT_EQ.
  static void SetText(const char* keyName, const char* valueName, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // A registry whose product "Nep" has `dataPath` as data folder (no key at all when absent).
  void DataPathIs(const std::optional<std::string>& dataPath) {
    FreshRegistry();
    // With no data path, neither key nor value is written, so the lookup finds nothing at all.
    if (dataPath) SetText("SOFTWARE\\Ostrel\\Nep", "datapath", *dataPath);
  }

  int registries_ = 0;
};

// The product name matches regardless of case. An empty registered folder stays empty, with no
// separator added. A missing key or another product leaves the buffer as it was. With size 6,
// "/opt/nep/data/" is cut to five characters plus the terminator, giving "/opt/".
TEST_F(PubFuncToolTest, GetDataPathAppendsASeparatorToTheRegisteredFolder) {
  const struct {
    std::optional<std::string> dataPath;
    const char* product;
    int size;
    const char* expected;
  } cases[] = {
      {"/opt/nep/data", "Nep", 64, "/opt/nep/data/"},
      {"/opt/nep/data", "nep", 64, "/opt/nep/data/"},
      {"", "Nep", 64, ""},
      {std::nullopt, "Nep", 64, "keep"},
      {"/opt/nep/data", "Other", 64, "keep"},
      {"/opt/nep/data", "Nep", 6, "/opt/"},
  };
  for (const auto& c : cases) {
    DataPathIs(c.dataPath);
    char out[64] = "keep";
    const int length = CPubFuncTool::GetDataPath(c.product, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.dataPath.value_or("<none>") << " size " << c.size;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
  }
  char out[8] = "";
  // A null product or a null buffer answers 0.
  EXPECT_EQ(CPubFuncTool::GetDataPath(nullptr, out, sizeof out), 0);
  EXPECT_EQ(CPubFuncTool::GetDataPath("Nep", nullptr, 8), 0);
}

// A relative name is joined to the data folder with "/". With no folder, absent or empty, the name
// is copied as it is. Names starting with a drive or "/" are kept whole. "x", an empty name and a
// null name answer false and leave the buffer untouched.
TEST_F(PubFuncToolTest, ResolveDataFileJoinsOrKeepsFullPaths) {
  const struct {
    std::optional<std::string> dataPath;
    const char* name;
    bool resolved;
    const char* expected;
  } cases[] = {
      {"/opt/nep", "Nep.ini", true, "/opt/nep/Nep.ini"},
      {"", "Nep.ini", true, "Nep.ini"},
      {std::nullopt, "Nep.ini", true, "Nep.ini"},
      {"/opt/nep", "C:\\x.ini", true, "C:\\x.ini"},
      {"/opt/nep", "/etc/x.ini", true, "/etc/x.ini"},
      {"/opt/nep", "x", false, "untouched"},
      {"/opt/nep", "", false, "untouched"},
      {"/opt/nep", nullptr, false, "untouched"},
  };
  for (const auto& c : cases) {
    DataPathIs(c.dataPath);
    char out[MAX_PATH] = "untouched";
    EXPECT_EQ(CPubFuncTool::ResolveDataFile("Nep", c.name, out, sizeof out), c.resolved)
        << (c.name ? c.name : "<null>");
    EXPECT_STREQ(out, c.expected) << (c.name ? c.name : "<null>");
  }
}

TEST_F(PubFuncToolTest, ReadDataIniIntReadsTheDataFolderFile) {
  WriteText("Nep.ini", "[NetLanguage]\nLanguage=950\n[Other]\nNumber=42\n");
  // The data folder is the test folder, where Nep.ini was just written.
  DataPathIs(dir_.string());
  const struct {
    const char* section;
    const char* key;
    const char* name;
    int expected;
  } cases[] = {
      {"Other", "Number", "Nep.ini", 42},   {"NetLanguage", "Language", "Nep.ini", 950},
      {"Other", "Missing", "Nep.ini", 7},   {"Missing", "Number", "Nep.ini", 7},
      {"Other", "Number", "Absent.ini", 7}, {"Other", "Number", "x", -1},
  };
  // Missing keys, sections or files give the default 7, while a name that ResolveDataFile refuses
  // ("x") gives -1 instead.
  for (const auto& c : cases) {
    EXPECT_EQ(CPubFuncTool::ReadDataIniInt(c.section, c.key, 7, c.name, "Nep"), c.expected)
        << c.section << "/" << c.key << " of " << c.name;
  }
}

// A nonzero Language setting wins over the system code page. A missing file, a zero setting or an
// absent key falls back to the system one. 932 comes out as 1252 whether it came from the setting
// or from the system.
TEST_F(PubFuncToolTest, LanguageCodePageComesFromTheSettingOrTheSystem) {
  const struct {
    const char* setting;  // line of [NetLanguage] in Nep.ini, or nullptr for no file
    const char* systemCodePage;
    int expected;
  } cases[] = {
      {"Language=950", "936", 950},  {"Language=950", "1252", 950}, {"Language=932", "950", 1252},
      {"Language=936", "1252", 936}, {"Language=0", "950", 950},    {nullptr, "936", 936},
      {nullptr, "932", 1252},        {"Other=1", "950", 950},
  };
  int index = 0;
  for (const auto& c : cases) {
    // A folder per case: the INI reader caches files by path.
    const std::filesystem::path folder = dir_ / ("case" + std::to_string(++index));
    std::filesystem::create_directory(folder);
    if (c.setting) {
      std::ofstream(folder / "Nep.ini") << "[NetLanguage]\n" << c.setting << "\n";
    }
    DataPathIs(folder.string());
    // SL_ACP sets the system code page the lookup sees; restoredEnv_ puts the variable back after
    // the test.
    setenv("SL_ACP", c.systemCodePage, 1);
    EXPECT_EQ(CPubFuncTool::GetLanguageCodePage(), c.expected)
        << (c.setting ? c.setting : "<no file>") << " on system " << c.systemCodePage;
  }
  unsetenv("SL_ACP");
}

// Leading blanks are removed, then trailing blanks and line ends, then trailing separators of both
// kinds. The blank trim is not repeated, so in "/opt/nep \\" the separator goes and the blank
// before it stays. An empty value counts as found and gives "". An absent value answers false and
// clears the output rather than leaving it stale.
TEST_F(PubFuncToolTest, GetInstallPathTrimsBlanksAndTrailingSeparators) {
  const struct {
    std::optional<std::string> installPath;
    bool found;
    const char* expected;
  } cases[] = {
      {"/opt/nep", true, "/opt/nep"},
      {"/opt/nep\\\\ ", true, "/opt/nep"},
      {" \t/opt/nep// \r\n", true, "/opt/nep"},
      {"C:\\Program Files\\Nep\\", true, "C:\\Program Files\\Nep"},
      {"/opt/nep \\", true, "/opt/nep "},
      {"", true, ""},
      {std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    FreshRegistry();
    if (c.installPath) SetText(kInstallKey, "installpath", *c.installPath);
    std::string out = "stale";
    EXPECT_EQ(CPubFuncTool::GetInstallPath(out), c.found) << c.installPath.value_or("<none>");
    EXPECT_EQ(out, c.expected) << c.installPath.value_or("<none>");
  }
  // A key that holds only another value counts as having no install path.
  FreshRegistry();
  SetText(kInstallKey, "otherpath", "/opt/nep");
  std::string out = "stale";
  EXPECT_FALSE(CPubFuncTool::GetInstallPath(out)) << "key without the value";
  EXPECT_EQ(out, "");
}

}  // namespace
