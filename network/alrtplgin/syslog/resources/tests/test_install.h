// Test helper: an installed product in a temporary folder, as the plug-in finds it on a real
// machine: an installation folder (with "PlugIn" for the libraries and the catalogue files), a
// data folder with "Nep.ini", and a registry file of its own (SL_REGISTRY) that points at both.
// The system code page is the setting SL_ACP. Everything is undone by the destructor.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TestInstall {
 public:
  TestInstall() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sl-install-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    EXPECT_FALSE(root_.empty());
    std::filesystem::create_directories(InstallDir() + "/PlugIn");
    std::filesystem::create_directories(DataDir());
    Remember("SL_REGISTRY", &savedRegistry_);
    Remember("SL_ACP", &savedAcp_);
    setenv("SL_REGISTRY", (root_ + "/registry.ini").c_str(), 1);
    setenv("SL_ACP", "1252", 1);
  }
  ~TestInstall() {
    Restore("SL_REGISTRY", savedRegistry_);
    Restore("SL_ACP", savedAcp_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestInstall(const TestInstall&) = delete;
  TestInstall& operator=(const TestInstall&) = delete;

  std::string Root() const { return root_; }
  std::string InstallDir() const { return root_ + "/install"; }
  std::string DataDir() const { return root_ + "/data"; }
  std::string PlugInDir() const { return InstallDir() + "/PlugIn"; }

  // Both registry values, as an installed product has them.
  void Register() {
    SetRegistry("Software\\Ostrel\\Nep", "installpath", InstallDir());
    SetRegistry("SOFTWARE\\Ostrel\\Nep", "datapath", DataDir());
  }
  void SetRegistry(const char* key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }

  // "Language" of "Nep.ini" in the data folder ("" writes no file).
  void SetLanguage(const std::string& language) {
    if (!language.empty())
      Write(DataDir() + "/Nep.ini", "[NetLanguage]\nLanguage=" + language + "\n");
  }
  static void SetSystemCodePage(const std::string& codePage) {
    setenv("SL_ACP", codePage.c_str(), 1);
  }

  // Copies a built library into the installation's "PlugIn" folder under `name`.
  void InstallLibrary(const std::string& builtPath, const std::string& name) const {
    std::filesystem::copy_file(builtPath, PlugInDir() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    EXPECT_TRUE(out.good()) << path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void Remember(const char* name, Saved* saved) {
    const char* value = getenv(name);
    saved->set = value != nullptr;
    if (value != nullptr) saved->value = value;
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.set) {
      setenv(name, saved.value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::string root_;
  Saved savedRegistry_;
  Saved savedAcp_;
};
