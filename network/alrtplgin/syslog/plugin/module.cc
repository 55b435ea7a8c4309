// The plug-in library's application object and its start and end.
//
// Start-up order: this file comes first in the library's link order, so its objects are built
// before the static objects of the libraries linked behind it. Everything the start hook reaches
// (the platform's registry, INI and library loading, the path helpers) must therefore rely only
// on constant-initialised data or on objects created on first use.
#include "network/alrtplgin/syslog/plugin/module.h"

#include "platform/mfc/win_app.h"

CSysLogApp theApp;
// Constant-initialised, so it is 0 before any other object of the library is built.
std::atomic<int> theWizardFlag{0};

namespace {

// After theApp in this file: started once theApp is complete, ended before it is destroyed.
mfc::ModuleLifetime theLifetime(theApp);

}  // namespace
