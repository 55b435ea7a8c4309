// CResMgr chooses the language library by the product's language code page and loads it from the
// installation's "PlugIn" folder, with no fallback.
#include "network/alrtplgin/syslog/resources/res_mgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/mfc/resources.h"
#include "testing/test_install.h"

namespace {

// Each test builds its own installation through install_. The three language libraries are placed
// in it under the file names the manager looks for, one per code page.
class ResMgrTest : public ::testing::Test {
 protected:
  void InstallAllLibraries() {
    install_.InstallLibrary(UIRES_1252_PATH, "Uires.so");
    install_.InstallLibrary(UIRES_936_PATH, "Uires936.so");
    install_.InstallLibrary(UIRES_950_PATH, "Uires950.so");
  }

  // The file and language of what the manager loaded, or "none".
  static std::string Loaded(const CResMgr& manager) {
    // Answers "none" when the manager reports nothing loaded and also when it holds no handle.
    // Otherwise it answers the file name after the last "/" and the code page the library's
    // resources declare, for example "Uires936.so 936".
    if (!manager.IsLoaded() || manager.GetLibrary() == nullptr) return "none";
    char path[MAX_PATH * 4] = {};
    GetModuleFileNameA(manager.GetLibrary(), path, sizeof path);
    // When the path has no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // kept.
    const std::string file = std::string(path).substr(std::string(path).rfind('/') + 1);
    return file + " " + std::to_string(mfc::ResourceCodePage(manager.GetLibrary()));
  }

  sltest::TestInstall install_;
};

TEST_F(ResMgrTest, ChoosesTheLibraryOfTheLanguageCodePage) {
  struct Case {
    const char* language;  // "Language" of Nep.ini; "" for no file
    const char* systemCodePage;
    const char* loaded;
    int codePage;
  };
  // A Language of 950 or 936 wins over the system code page. Any other nonzero value (932, 1252)
  // gives the 1252 library. "0", or no file at all, falls back to the system code page, where only
  // 936 and 950 pick their own library and 932 still ends at 1252.
  const Case cases[] = {
      {"950", "1252", "Uires950.so 950", 950}, {"950", "936", "Uires950.so 950", 950},
      {"936", "1252", "Uires936.so 936", 936}, {"932", "936", "Uires.so 1252", 1252},
      {"1252", "950", "Uires.so 1252", 1252},  {"0", "950", "Uires950.so 950", 950},
      {"", "936", "Uires936.so 936", 936},     {"", "1252", "Uires.so 1252", 1252},
      {"", "932", "Uires.so 1252", 1252},
  };
  install_.Register();
  InstallAllLibraries();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Language=") + c.language + ", system " + c.systemCodePage);
    // Deleting the settings file before every case keeps the previous case's Language from
    // carrying over.
    std::remove((install_.DataDir() + "/Nep.ini").c_str());
    install_.SetLanguage(c.language);
    sltest::TestInstall::SetSystemCodePage(c.systemCodePage);
    CResMgr manager;
    // Before a load the code page is 1252 in every case; only a successful load changes it to that
    // of the library.
    EXPECT_EQ(manager.GetCodePage(), 1252);
    EXPECT_TRUE(manager.LoadResourceLibrary());
    EXPECT_EQ(Loaded(manager), c.loaded);
    EXPECT_EQ(manager.GetCodePage(), c.codePage);
  }
}

TEST_F(ResMgrTest, LoadsNothingWithoutInstallationFolderOrFile) {
  struct Case {
    const char* name;
    bool registerInstall;
    bool installOthers;  // Uires.so and Uires936.so
    bool install950;
  };
  const Case cases[] = {
      {"no installation folder", false, true, true},
      {"no library files", true, false, false},
      // The 950 file is missing; the others must not stand in for it.
      {"no fallback to another language", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sltest::TestInstall install;
    if (c.registerInstall) {
      install.Register();
    } else {
      // Instead of the full registration, this case writes only the data-path value, so the
      // language setting exists but no installation folder does.
      install.SetRegistry("SOFTWARE\\Ostrel\\Nep", "datapath", install.DataDir());
    }
    if (c.installOthers) {
      install.InstallLibrary(UIRES_1252_PATH, "Uires.so");
      install.InstallLibrary(UIRES_936_PATH, "Uires936.so");
    }
    if (c.install950) install.InstallLibrary(UIRES_950_PATH, "Uires950.so");
    install.SetLanguage("950");
    CResMgr manager;
    // Every case asks for 950 and no 950 library can be reached, so the load fails and no handle
    // is kept.
    EXPECT_FALSE(manager.LoadResourceLibrary());
    EXPECT_EQ(Loaded(manager), "none");
    EXPECT_EQ(manager.GetLibrary(), nullptr);
  }
}

TEST_F(ResMgrTest, FreeUnloadsOnceAndIsHarmlessWhenNothingIsLoaded) {
  install_.Register();
  InstallAllLibraries();
  install_.SetLanguage("936");
  CResMgr manager;
  // Freeing before anything is loaded must do nothing. After one load, one free releases the
  // library, and a second free must leave the handle null.
  manager.FreeResourceLibrary();
  EXPECT_FALSE(manager.IsLoaded());
  ASSERT_TRUE(manager.LoadResourceLibrary());
  manager.FreeResourceLibrary();
  EXPECT_EQ(Loaded(manager), "none");
  manager.FreeResourceLibrary();
  EXPECT_EQ(manager.GetLibrary(), nullptr);
}

}  // namespace
