// Module-level state of sysLog: the application object its forms belong to, and the objects
// that live from load to unload (caption and message records, utility objects, the
// application-server interface).
//
// `ModuleLoad` creates them, in this order: the module's own application object, TInteInfo,
// TErrInfo, TUString, TUSystem, TUApp, TAppServerInterface; `ModuleApplication` then points to
// the module's own application object. Nothing calls the host libraries or the server during
// load. The exports switch `ModuleApplication` to the host's application object, which the
// module borrows and never frees. `ModuleUnload` first points `ModuleApplication` back to the
// module's own object, so that shutdown never touches the host's, and then destroys the objects
// in reverse order.
//
// Contract: user-interface thread only. The accessors of the objects require a loaded module.
#pragma once

#include "platform/vcl/application.h"

namespace logquery {

class TAppServerInterface;
class TUApp;
class TUString;
class TUSystem;
struct TErrInfo;
struct TInteInfo;

void ModuleLoad();    // precondition: not loaded
void ModuleUnload();  // no effect when not loaded
bool ModuleLoaded();

// The application object the module's forms and boxes belong to; null when not loaded.
vcl::Application* ModuleApplication();
// Borrows `application` (the host's) until unload or the next call.
void SetModuleApplication(vcl::Application* application);
// The module's own application object, recorded at load; null when not loaded.
vcl::Application* OwnApplication();

const TInteInfo& InteInfo();
const TErrInfo& ErrInfo();
const TUString& UString();
const TUSystem& USystem();
const TUApp& UApp();
// The module-wide reference through which every server call goes.
const TAppServerInterface& AppServer();

}  // namespace logquery
