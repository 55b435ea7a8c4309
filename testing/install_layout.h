// An installed product in a temporary folder, laid out as scripts/install_layout.sh lays one out
// and as the plug-in finds it on a real machine:
//   ROOT/install/          installation folder: the event catalogue files Kindlist*.inf
//   ROOT/install/PlugIn/   the plug-in and the language libraries Uires*.so
//   ROOT/data/Nep.ini      data folder; [NetLanguage] Language= the code page of the texts
//   ROOT/registry.ini      registry file (SL_REGISTRY) with installpath and datapath
// The system code page (SL_ACP) is 1252 unless changed.
//
// No test framework inside, so that benchmarks use it too: every step answers whether it worked.
// Ownership: the object owns the folder and removes it; it sets SL_REGISTRY and SL_ACP, and
// restores them and the other variables a caller points at the installation (SL_COMMON_APPDATA,
// SL_SYSLOG_LOCAL_PORT, SL_CENTRE_PLUGIN_DIR, TZ) when it goes. One thread, like the environment.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace sltest {

// The language libraries and catalogue files a build puts into its output folder.
inline constexpr const char* kLanguageLibraries[] = {"Uires.so", "Uires936.so", "Uires950.so"};
inline constexpr const char* kCatalogueFiles[] = {"Kindlist.inf", "Kindlist936.inf",
                                                  "Kindlist950.inf"};

class InstallLayout {
 public:
  explicit InstallLayout(const std::string& prefix = "sl-install")
      : dir_(prefix),
        restored_({"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT", "SL_CENTRE_PLUGIN_DIR", "TZ"}),
        registry_("SL_REGISTRY", dir_.Path("registry.ini")),
        acp_("SL_ACP", "1252") {
    std::error_code failed;
    ready_ = !dir_.Path().empty() && std::filesystem::create_directories(PlugInDir(), failed) &&
             std::filesystem::create_directories(DataDir(), failed);
  }
  InstallLayout(const InstallLayout&) = delete;
  InstallLayout& operator=(const InstallLayout&) = delete;

  // False when the folders could not be made.
  bool IsReady() const { return ready_; }
  const std::string& Root() const { return dir_.Path(); }
  std::string InstallDir() const { return Root() + "/install"; }
  std::string DataDir() const { return Root() + "/data"; }
  std::string PlugInDir() const { return InstallDir() + "/PlugIn"; }

  // Both registry values, as an installed product has them. The two keys differ in case on
  // purpose: the registry compares key names without regard to case, as the product's own
  // installer wrote them.
  [[nodiscard]] bool Register() const {
    return SetRegistry("Software\\Ostrel\\Nep", "installpath", InstallDir()) &&
           SetRegistry("SOFTWARE\\Ostrel\\Nep", "datapath", DataDir());
  }
  [[nodiscard]] static bool SetRegistry(const char* key, const char* name,
                                        const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const bool written =
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return written;
  }

  // "Language" of "Nep.ini" in the data folder ("" writes no file).
  [[nodiscard]] bool SetLanguage(const std::string& language) const {
    return language.empty() ||
           WriteFile(DataDir() + "/Nep.ini", "[NetLanguage]\nLanguage=" + language + "\n");
  }
  static void SetSystemCodePage(const std::string& codePage) {
    setenv("SL_ACP", codePage.c_str(), 1);
  }

  // Copies a built library into the installation's "PlugIn" folder under `name`.
  [[nodiscard]] bool InstallLibrary(const std::string& builtPath, const std::string& name) const {
    std::error_code failed;
    std::filesystem::copy_file(builtPath, PlugInDir() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, failed);
    return !failed;
  }

  // The language libraries and the catalogue files of a build's output folder `binDir`, where
  // the installer puts them.
  [[nodiscard]] bool InstallLanguageFiles(const std::string& binDir) const {
    for (const char* library : kLanguageLibraries) {
      if (!InstallLibrary(binDir + "/" + library, library)) return false;
    }
    for (const char* catalogue : kCatalogueFiles) {
      std::error_code failed;
      std::filesystem::copy_file(binDir + "/" + catalogue, InstallDir() + "/" + catalogue,
                                 std::filesystem::copy_options::overwrite_existing, failed);
      if (failed) return false;
    }
    return true;
  }

 private:
  TempDir dir_;
  ScopedEnvSnapshot restored_;
  ScopedEnv registry_;
  ScopedEnv acp_;
  bool ready_ = false;
};

}  // namespace sltest
