// CAlertWinApp: start and end of an alert plug-in and its configuration.
#include "network/alrtplgin/syslog/plugin/alert_win_app.h"

#include <new>
#include <vector>

#include "network/alrtplgin/syslog/diag/module_log.h"
#include "platform/mfc/module_state.h"

namespace {

// Any address inside the plug-in library tells GetModuleHandleExA which file it is.
void LibraryAnchor() {}

}  // namespace

CAlertWinApp::CAlertWinApp() = default;

CAlertWinApp::~CAlertWinApp() {
  const core::MutexLock guard(configLock_);
  loaded_.store(nullptr, std::memory_order_release);
  config_.Reset();
}

BOOL CAlertWinApp::InitInstance() {
  if (!resMgr_.LoadResourceLibrary()) return FALSE;
  AfxSetResourceHandle(resMgr_.GetLibrary());
  return CWinApp::InitInstance();
}

int CAlertWinApp::ExitInstance() {
  // The resource source must not point at the library after it is gone.
  AfxSetResourceHandle(AfxGetInstanceHandle());
  resMgr_.FreeResourceLibrary();
  return CWinApp::ExitInstance();
}

void CAlertWinApp::ConfigLocation(const std::string& libraryPath, std::string* iniPath,
                                  std::string* section) {
  // Only a "." in the file name starts the extension: a dotted folder name must not swallow the
  // rest of the path.
  const std::size_t separator = libraryPath.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  std::size_t dot = libraryPath.rfind('.');
  if (dot == std::string::npos || dot < nameStart) dot = libraryPath.size();
  *iniPath = libraryPath.substr(0, dot) + ".ini";
  *section = libraryPath.substr(nameStart, dot - nameStart);
}

std::string CAlertWinApp::LibraryFilePath() const {
  HMODULE module = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&LibraryAnchor), &module) ||
      module == nullptr) {
    return std::string();
  }
  std::vector<char> path(4096);
  const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::string();
  return std::string(path.data(), length);
}

CSharedPtr<CAlertConfig> CAlertWinApp::CreateAlertConfig() {
  return CSharedPtr<CAlertConfig>(new (std::nothrow) CAlertConfig);
}

CSharedPtr<CPlugInConfig> CAlertWinApp::GetPlugInConfig() const {
  const core::MutexLock guard(configLock_);
  return config_;
}

bool CAlertWinApp::LoadPlugInConfig() {
  if (configLoaded_.load(std::memory_order_acquire)) return true;
  const core::MutexLock loading(loadLock_);
  // Another first call may have loaded it while this one waited.
  if (configLoaded_.load(std::memory_order_acquire)) return true;

  const std::string libraryPath = LibraryFilePath();
  if (libraryPath.empty()) return false;
  std::string iniPath;
  std::string section;
  ConfigLocation(libraryPath, &iniPath, &section);

  CSharedPtr<CPlugInConfig> fresh(new (std::nothrow) CPlugInConfig(CreateAlertConfig()));
  bool loaded = false;
  if (fresh) {
    fresh->SetFilePath(iniPath);
    fresh->SetPlugInSectionName(section);
    loaded = fresh->Load();
    if (!loaded) {
      QlLogError(_NCQlLogUtility::GetInstance(),
                 "LoadPlugInConfig: %s could not be read (error %lu)\r\n", iniPath.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    } else if (fresh->IsPartial()) {
      QlLogError(_NCQlLogUtility::GetInstance(),
                 "LoadPlugInConfig: %s counts %d alert definitions; only the first %d are "
                 "used, and the file is not rewritten until its count is mended\r\n",
                 iniPath.c_str(), fresh->CountInFile(), kMaxAlertDefinitions);
    }
  }
  {
    // A failed load stays held, as an unloaded configuration, until the next attempt.
    const core::MutexLock guard(configLock_);
    config_ = fresh;
  }
  if (loaded) {
    loaded_.store(fresh.Get(), std::memory_order_release);
    configLoaded_.store(true, std::memory_order_release);
  }
  return loaded;
}
