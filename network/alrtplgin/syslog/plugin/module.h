// The plug-in library's module-wide objects: its one application object and the wizard flag.
// They are defined in module.cc, which only the plug-in library itself compiles; code of the
// plug-in's static libraries reaches the application through AfxGetApp() instead, so that their
// tests can make applications of their own.
//
// The wizard flag is 0 when the library loads and set to 1 by InsertAlert and ModifyAlert before
// their wizard is shown; it is never cleared. The pages' rules are those that apply with it set.
// Any thread may read it.
#pragma once

#include <atomic>

#include "network/alrtplgin/syslog/plugin/syslog_app.h"

extern CSysLogApp theApp;
extern std::atomic<int> theWizardFlag;
