// Application object of the MFC stand-in and the start and end of a module.
#include "platform/mfc/win_app.h"

#include "platform/mfc/module_state.h"

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
  AfxGetStaticModuleState()->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
  // A second application object of the module (tests make several in turn) must not be
  // unregistered by the destruction of an earlier one.
  CWinApp* self = this;
  AfxGetStaticModuleState()->m_pCurrentWinApp.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

namespace mfc {

ModuleLifetime::ModuleLifetime(CWinApp& app) : app_(app) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  app_.running_.store(app_.InitInstance() != FALSE, std::memory_order_release);
}

ModuleLifetime::~ModuleLifetime() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  app_.running_.store(false, std::memory_order_release);
  app_.ExitInstance();
}

}  // namespace mfc
