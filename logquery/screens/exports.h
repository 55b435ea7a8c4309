// The two exports of sysLog.so, as a host declares them.
//
// Each export makes `application` (the host's application object, borrowed) the module's
// application object (logquery/host/module_state.h), creates the screen with that object as its
// owner, keeps `callback` (may be null) as the screen's close callback and answers the screen. It
// does not show it: the host sets the screen's Tag and its function code (`TfrmBase::FunCode`,
// through the form's own class in the module, or by name before showing), then shows it with
// `Show()`. When the screen closes it frees itself (it is destroyed by the next
// `ProcessMessages` of the host's application) and calls `callback` with its Tag, exactly once.
// The host must not use the pointer after that call.
//
// A null `application` leaves the module's own application object in place (the screen then has
// no owner and its boxes go to the module's own responder).
//
// The screens belong to the user-interface thread of the host. No exception leaves an export; a
// screen that cannot be created answers null.
#pragma once

#include <cstdint>

namespace vcl {
class Application;
class Form;
}  // namespace vcl

extern "C" {

// A host function that takes the closing screen's Tag.
typedef void (*SysLogCloseCallback)(std::int32_t tag);
// The type of both exports, for dlsym.
typedef vcl::Form* (*SysLogCreateScreen)(vcl::Application* application,
                                         SysLogCloseCallback callback);

// The system and operation log query ("系统日志查询").
vcl::Form* CreatefrmsysLogQuery(vcl::Application* application, SysLogCloseCallback callback);
// The network error log viewer ("网络日志查询").
vcl::Form* CreatefrmsysNetLogQuery(vcl::Application* application, SysLogCloseCallback callback);

}  // extern "C"
