// The objects of a loaded module.
#include "logquery/host/module_state.h"

#include <cassert>
#include <utility>

#include "logquery/expr/expression.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_records.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"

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

// Expression errors of the engine: the beep and the box of the default presenter, but modal on
// the application the module's boxes belong to (the host's once the exports switched to it).
void PresentExpressionError(std::string_view message) {
  vcl::Application* application = gModuleApplication;
  if (application == nullptr) {
    ShowExpressionError(message);
    return;
  }
  static const std::string kCaption = core::Utf8ToHost("Kavrin商业");
  application->MessageBox(message, kCaption, vcl::MsgButtons::kOk, vcl::MsgIcon::kStop);
}

ModuleObjects& Objects() {
  assert(gObjects != nullptr && "the module is not loaded");
  return *gObjects;
}

}  // namespace

void ModuleLoad() {
  assert(gObjects == nullptr);
  gObjects = new ModuleObjects;
  gModuleApplication = &gObjects->ownApplication;
  SetExpressionErrorPresenter(PresentExpressionError);
}

void ModuleUnload() {
  if (gObjects == nullptr) return;
  SetExpressionErrorPresenter(nullptr);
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
