// The plug-in library's one application object. It is defined in module.cc, which only the
// plug-in library itself compiles; code of the plug-in's static libraries reaches it through
// AfxGetApp() instead, so that their tests can make applications of their own.
#pragma once

#include "network/alrtplgin/syslog/plugin/syslog_app.h"

extern CSysLogApp theApp;
