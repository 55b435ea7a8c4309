// The plug-in library seen from the host: loading it starts it with the language library of the
// product's language, or leaves it unusable; it reads the configuration beside its own file and
// named after it; unloading it frees the language library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/test_install.h"

namespace {

using IsUsableFn = int (*)();
using LoadStringFn = int (*)(unsigned, char*, int);
using LoadConfigFn = int (*)(char*, int, char*, int);
using EventTypeNameFn = int (*)(unsigned, char*, int);

class PlugInModuleTest : public ::testing::Test {
 protected:
  // Unload is safe to call twice because it clears module_, so TearDown also closes a handle a
  // test left open after a failed assertion.
  void TearDown() override { Unload(); }

  // Installs the three language libraries under the file names the plug-in looks for, and writes a
  // Kindlist.inf whose only event type is 3, named "Security", for the catalogue test.
  void InstallEverything() {
    install_.Register();
    install_.InstallLibrary(UIRES_1252_PATH, "Uires.so");
    install_.InstallLibrary(UIRES_936_PATH, "Uires936.so");
    install_.InstallLibrary(UIRES_950_PATH, "Uires950.so");
    sltest::TestInstall::Write(install_.InstallDir() + "/Kindlist.inf",
                               "[EventType]\n3=Security\n[EventID]\n1=x\n");
  }

  // The library is installed as Other.so, and its configuration file is named after this file.
  std::string LibraryPath() const { return install_.PlugInDir() + "/Other.so"; }

  // Loads the plug-in library from the installation, as the host does.
  void Load() {
    install_.InstallLibrary(OTHER_MODULE_PATH, "Other.so");
    // RTLD_NOW resolves every symbol at open time. RTLD_LOCAL keeps the library's symbols out of
    // the global namespace, so the probes are reached only through dlsym on this handle.
    module_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void Unload() {
    // Closing the last reference unloads the plug-in, and the language tests check that this also
    // releases its language library.
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
  }
  template <class Fn>
  Fn Probe(const char* name) const {
    // A missing probe is recorded as a failure that names the symbol, and the null pointer is
    // still returned.
    auto probe = reinterpret_cast<Fn>(dlsym(module_, name));
    EXPECT_NE(probe, nullptr) << name;
    return probe;
  }

  int IsUsable() const { return Probe<IsUsableFn>("ProbeIsUsable")(); }
  std::string String(unsigned id) const {
    char buffer[512];
    const int count = Probe<LoadStringFn>("ProbeLoadString")(id, buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, count) : "<none>";
  }
  // What a language library answers for a string, loaded on its own.
  static std::string LibraryString(const char* path, unsigned id) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return "<no library>";
    auto get = reinterpret_cast<const char* (*)(unsigned)>(dlsym(library, "UiresGetString"));
    std::string text = get != nullptr && get(id) != nullptr ? get(id) : "<none>";
    dlclose(library);
    return text;
  }
  bool LanguageLibraryLoaded(const std::string& file) const {
    // RTLD_NOLOAD returns a handle only if the installed copy is already resident, and never loads
    // it. The extra reference this adds is dropped at once.
    void* library = dlopen((install_.PlugInDir() + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
  }

  sltest::TestInstall install_;
  void* module_ = nullptr;
};

TEST_F(PlugInModuleTest, StartsWithTheLibraryOfTheProductsLanguage) {
  struct Case {
    const char* language;
    const char* file;
    const char* builtPath;
  };
  const Case cases[] = {{"1252", "Uires.so", UIRES_1252_PATH},
                        {"936", "Uires936.so", UIRES_936_PATH},
                        {"950", "Uires950.so", UIRES_950_PATH}};
  InstallEverything();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language must be set before Load, because the plug-in picks its language library while
    // starting.
    install_.SetLanguage(c.language);
    Load();
    EXPECT_EQ(IsUsable(), 1);
    EXPECT_TRUE(LanguageLibraryLoaded(c.file));
    EXPECT_EQ(String(205), LibraryString(c.builtPath, 205));
    EXPECT_EQ(String(14), LibraryString(c.builtPath, 14));
    Unload();
    // After dlclose the plug-in must have released the language library it loaded.
    EXPECT_FALSE(LanguageLibraryLoaded(c.file)) << "unloading frees the language library";
  }
}

TEST_F(PlugInModuleTest, WithoutLanguageLibraryThePlugInIsUnusable) {
  struct Case {
    const char* name;
    bool registerInstall;
  };
  // "no installation folder" skips Register. "no library file" registers the install but installs
  // no language library.
  for (const Case& c : {Case{"no installation folder", false}, Case{"no library file", true}}) {
    SCOPED_TRACE(c.name);
    sltest::TestInstall install;
    if (c.registerInstall) install.Register();
    install.InstallLibrary(OTHER_MODULE_PATH, "Other.so");
    // The library is opened by hand because LibraryPath points at the fixture's install_, not at
    // this local one.
    module_ = dlopen((install.PlugInDir() + "/Other.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    EXPECT_EQ(IsUsable(), 0);
    EXPECT_EQ(String(205), "<none>") << "no description: the host treats it as not loaded";
    Unload();
  }
}

TEST_F(PlugInModuleTest, ReadsTheConfigurationNamedAfterItsOwnFile) {
  InstallEverything();
  // Both Other.ini and SysLog.ini exist, with counts 2 and 5, so a result of 2 shows the file
  // named after the library was chosen.
  sltest::TestInstall::Write(install_.PlugInDir() + "/Other.ini",
                             "[Other]\ncount=2\n[1]\nSysLogServer=10.0.0.1\n[2]\nUDPPort=515\n");
  sltest::TestInstall::Write(install_.PlugInDir() + "/SysLog.ini", "[SysLog]\ncount=5\n");
  Load();
  char path[1024];
  char section[64];
  EXPECT_EQ(Probe<LoadConfigFn>("ProbeLoadConfig")(path, sizeof path, section, sizeof section), 2);
  EXPECT_EQ(std::string(path), install_.PlugInDir() + "/Other.ini");
  EXPECT_EQ(std::string(section), "Other");
}

TEST_F(PlugInModuleTest, TheCatalogueIsReadyFromTheStart) {
  InstallEverything();
  Load();
  char name[64];
  // 8 is the length of "Security", the name Kindlist.inf gives type 3. Type 4 is not listed, so
  // the probe answers -1.
  ASSERT_EQ(Probe<EventTypeNameFn>("ProbeEventTypeName")(3, name, sizeof name), 8);
  EXPECT_EQ(std::string(name), "Security");
  EXPECT_EQ(Probe<EventTypeNameFn>("ProbeEventTypeName")(4, name, sizeof name), -1);
}

}  // namespace
