// The exports of sysLog.so (exports.h); the version script sysLog.map lists them.
#include "logquery/screens/exports.h"

#include <exception>
#include <memory>

#include "logquery/host/module_state.h"
#include "logquery/screens/sys_log_query.h"
#include "logquery/screens/sys_net_log_query.h"
#include "platform/vcl/application.h"

#define SYSLOG_EXPORT __attribute__((visibility("default")))

namespace {

template <typename Screen>
vcl::Form* CreateScreen(vcl::Application* application, SysLogCloseCallback callback) {
  try {
    // Without a host application the module's own stays: its boxes need one to be modal on.
    if (application != nullptr) logquery::SetModuleApplication(application);
    auto screen = std::make_unique<Screen>(application);
    if (callback != nullptr) {
      screen->CloseCallback = [callback](std::intptr_t tag) {
        callback(static_cast<std::int32_t>(tag));
      };
    }
    return screen.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

SYSLOG_EXPORT vcl::Form* CreatefrmsysLogQuery(vcl::Application* application,
                                              SysLogCloseCallback callback) {
  return CreateScreen<logquery::TfrmsysLogQuery>(application, callback);
}

SYSLOG_EXPORT vcl::Form* CreatefrmsysNetLogQuery(vcl::Application* application,
                                                 SysLogCloseCallback callback) {
  return CreateScreen<logquery::TfrmsysNetLogQuery>(application, callback);
}

}  // extern "C"
