// CSysLogApp: the syslog plug-in's application object.
#include "network/alrtplgin/syslog/plugin/syslog_app.h"

#include <new>

CSharedPtr<CAlertConfig> CSysLogApp::CreateAlertConfig() {
  return CSharedPtr<CAlertConfig>(new (std::nothrow) CSysLogAlertConfig);
}
