// The installed product of testing/install_layout.h for GoogleTest programs: the same layout and
// steps, each step's failure reported as a test failure where it happened, so that a test reads
// as a list of steps. Everything is undone by the destructor (see InstallLayout).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/install_layout.h"
#include "testing/temp_dir.h"

namespace sltest {

class TestInstall {
 public:
  TestInstall() { EXPECT_TRUE(layout_.IsReady()) << "no installation folder"; }
  TestInstall(const TestInstall&) = delete;
  TestInstall& operator=(const TestInstall&) = delete;

  std::string Root() const { return layout_.Root(); }
  std::string InstallDir() const { return layout_.InstallDir(); }
  std::string DataDir() const { return layout_.DataDir(); }
  std::string PlugInDir() const { return layout_.PlugInDir(); }

  void Register() const { EXPECT_TRUE(layout_.Register()) << "registry " << Root(); }
  void SetRegistry(const char* key, const char* name, const std::string& value) const {
    ASSERT_TRUE(InstallLayout::SetRegistry(key, name, value)) << key << "\\" << name;
  }
  void SetLanguage(const std::string& language) const {
    EXPECT_TRUE(layout_.SetLanguage(language)) << DataDir() << "/Nep.ini";
  }
  static void SetSystemCodePage(const std::string& codePage) {
    InstallLayout::SetSystemCodePage(codePage);
  }
  void InstallLibrary(const std::string& builtPath, const std::string& name) const {
    EXPECT_TRUE(layout_.InstallLibrary(builtPath, name)) << builtPath;
  }
  // The language libraries and catalogue files of the build's output folder `binDir`.
  void InstallLanguageFiles(const std::string& binDir) const {
    EXPECT_TRUE(layout_.InstallLanguageFiles(binDir)) << binDir;
  }

  static void Write(const std::string& path, const std::string& text) {
    EXPECT_TRUE(WriteFile(path, text)) << path;
  }
  // The whole file, or "" when it cannot be read.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  InstallLayout layout_;
};

}  // namespace sltest
