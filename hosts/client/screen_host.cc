// The business client's side of the log-query module.
#include "hosts/client/screen_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "logquery/forms/frm_base.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"

namespace hostclient {
namespace {

// The close callback carries no context argument, so it reaches the host through this single
// pointer.
ScreenHost* gHost = nullptr;

// If the host is already destroyed, close calls are dropped.
void CloseCallback(std::int32_t tag) {
  if (gHost != nullptr) gHost->Closed(tag);
}

}  // namespace

ScreenHost::ScreenHost(vcl::Application& application, std::ostream& log)
    : application_(application), log_(log) {
  // A second ScreenHost replaces the first as the target of callbacks.
  gHost = this;
}

ScreenHost::~ScreenHost() {
  // The pointer is cleared only if this object is still the registered host, so destroying a
  // replaced host leaves the newer one in place.
  if (gHost == this) gHost = nullptr;
}

// If the executable path is empty, or the existence check fails with an error, buildPath is
// answered.
std::string ScreenHost::DefaultModulePath(const std::string& buildPath) {
  const std::string exe = vcl::ExecutablePath();
  if (!exe.empty()) {
    const std::filesystem::path beside = std::filesystem::path(exe).parent_path() / "sysLog.so";
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return buildPath;
}

bool ScreenHost::Load(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "no module path (give --module PATH or set SL_CLIENT_MODULE)";
    return false;
  }
  // RTLD_LOCAL: the module's own copies of the platform libraries stay its own.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    // dlerror is read right after the failed dlopen, while its text still belongs to that failure.
    const char* why = dlerror();
    *error = "cannot load the module " + path + ": " + (why != nullptr ? why : "unknown reason");
    return false;
  }
  return true;
}

ScreenExport ScreenHost::Find(const ScreenInfo& screen) const {
  if (module_ == nullptr) return nullptr;
  // The export is looked up by its name as given in kScreens.
  return reinterpret_cast<ScreenExport>(dlsym(module_, screen.exportName));
}

vcl::Form* ScreenHost::Open(const ScreenInfo& screen, std::string_view functionCode,
                            std::string* error) {
  ScreenExport create = Find(screen);
  if (create == nullptr) {
    *error = std::string("the module has no screen ") + screen.name + " (export " +
             screen.exportName + " is missing)";
    return nullptr;
  }
  // The close callback is the file's static function, which forwards to the registered host.
  vcl::Form* form = create(&application_, &CloseCallback);
  if (form == nullptr) {
    *error = std::string(screen.exportName) + " made no form";
    return nullptr;
  }
  // The host is built on the module's class tree: every screen is a TfrmBase. The check compares
  // type names, so it holds across the module boundary.
  auto* screenForm = dynamic_cast<logquery::TfrmBase*>(form);
  if (screenForm == nullptr) {
    *error = std::string(screen.exportName) + " made a form that is no screen of the module";
    // The form is deleted here, before it gets a tag or is logged.
    delete form;
    return nullptr;
  }
  // Tags start at 1 and are never reused, so the first screen opened is tag 1, the next tag 2, and
  // so on.
  const std::int32_t tag = nextTag_++;
  form->SetTag(tag);
  // The function code comes in as UTF-8 and is stored in the host code page.
  screenForm->FunCode = core::Utf8ToHost(functionCode);
  openTags_.push_back(tag);
  log_ << "[main window] opened " << screen.name << ": tag " << tag << ", function code "
       << functionCode << "\n";
  // The tag and function code are set before the form is shown.
  form->Show();
  return form;
}

bool ScreenHost::Receive(std::intptr_t window, std::intptr_t sender, std::string_view data) {
  if (window != kMainWindowNumber) return false;
  // The text ends at its terminating zero; a sender that left it out is taken as it is.
  const std::string_view text = data.substr(0, std::min(data.find('\0'), data.size()));
  std::string kind = "notice";
  // rfind at position 0 is a prefix test. It runs before the '|' test, so "1:a|b" counts as a menu
  // notice.
  if (text.rfind("1:", 0) == 0) {
    kind = "menu";
  } else if (text.find('|') != std::string_view::npos) {
    kind = "activation";
  }
  log_ << "[main window] " << kind << ": " << core::HostToUtf8(text);
  if (sender != 0) log_ << " (from window " << sender << ")";
  // The stream is flushed so each line is visible at once.
  log_ << "\n" << std::flush;
  return true;
}

void ScreenHost::Closed(std::int32_t tag) {
  // Erase-remove drops every copy of the tag. An unknown tag changes nothing, but it is still
  // logged.
  openTags_.erase(std::remove(openTags_.begin(), openTags_.end(), tag), openTags_.end());
  log_ << "[main window] closed: tag " << tag << "\n" << std::flush;
}

}  // namespace hostclient

bool SlSendCopyData(std::intptr_t window, std::intptr_t sender, const void* data,
                    std::size_t size) {
  // Null data with size 0 is accepted as an empty text; with no host registered the answer is
  // false.
  if (hostclient::gHost == nullptr || (data == nullptr && size != 0)) return false;
  return hostclient::gHost->Receive(window, sender,
                                    std::string_view(static_cast<const char*>(data), size));
}
