// The objects of a loaded module.
#include "logquery/host/module_state.h"

#include <cassert>
#include <utility>

#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_records.h"
#include "logquery/host/util.h"

namespace logquery {
namespace {

// Members are created in declaration order and destroyed in the reverse one.
struct ModuleObjects {
  vcl::Application ownApplication;
  TInteInfo inteInfo;
  TErrInfo errInfo;
  TUString uString;
  TUSystem uSystem;
  TUApp uApp;
  TAppServerInterface appServer;
};

// A plain pointer on purpose: a static with a destructor would be torn down at exit in an order
// of its own, before or after the unload hook, and the hook alone decides when the objects go.
ModuleObjects* gObjects = nullptr;  // owned
vcl::Application* gModuleApplication = nullptr;

ModuleObjects& Objects() {
  assert(gObjects != nullptr && "the module is not loaded");
  return *gObjects;
}

}  // namespace

void ModuleLoad() {
  assert(gObjects == nullptr);
  gObjects = new ModuleObjects;
  gModuleApplication = &gObjects->ownApplication;
}

void ModuleUnload() {
  if (gObjects == nullptr) return;
  gModuleApplication = &gObjects->ownApplication;
  delete std::exchange(gObjects, nullptr);
  gModuleApplication = nullptr;
}

bool ModuleLoaded() { return gObjects != nullptr; }

vcl::Application* ModuleApplication() { return gModuleApplication; }

void SetModuleApplication(vcl::Application* application) { gModuleApplication = application; }

vcl::Application* OwnApplication() {
  return gObjects != nullptr ? &gObjects->ownApplication : nullptr;
}

const TInteInfo& InteInfo() { return Objects().inteInfo; }
const TErrInfo& ErrInfo() { return Objects().errInfo; }
const TUString& UString() { return Objects().uString; }
const TUSystem& USystem() { return Objects().uSystem; }
const TUApp& UApp() { return Objects().uApp; }
const TAppServerInterface& AppServer() { return Objects().appServer; }

}  // namespace logquery
