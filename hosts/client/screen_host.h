// The business client's side of the log-query module: loading sysLog.so by path, opening its
// screens through the two exports, and the main-window stand-in that receives the screens'
// notices and close calls.
//
// Exports (logquery/screens/exports.h). Each screen export takes the host's application object
// (the screens become its components, and their modal boxes reach the host's responder) and a
// close callback, and answers the new form, not yet shown. The forms are of the module's screen
// classes, which derive from logquery::TfrmBase; the host sets the tag (a number of its own per
// opened screen) and the function code, then shows it.
//
// Notices. The program exports `SlSendCopyData` (client_exports.list): the copy-data message to a
// window by number. The one window is the main-window stand-in, whose number the session puts in
// HostShare as "MainHandle". Activation notices ("<tag>|<function code>"), menu notices
// ("1:<caption>") and close calls are written to the stand-in's log as lines
// "[main window] ...".
//
// Contract: one ScreenHost per process (the close callback has no context argument), on the
// user-interface thread. The module stays loaded until the process ends: its forms may outlive
// the host object in the application's ownership.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/screens/exports.h"

namespace vcl {
class Application;
class Form;
}  // namespace vcl

// The copy-data message to window `window` from window `sender`; false when no window has that
// number. `data` holds `size` bytes (the screens send a text with its terminating zero).
extern "C" __attribute__((visibility("default"))) bool SlSendCopyData(std::intptr_t window,
                                                                      std::intptr_t sender,
                                                                      const void* data,
                                                                      std::size_t size);

namespace hostclient {

using ScreenCloseCallback = SysLogCloseCallback;
using ScreenExport = SysLogCreateScreen;

struct ScreenInfo {
  const char* name;        // as the driver's `open` takes it
  const char* exportName;  // the module's export
  const char* title;
};
inline constexpr ScreenInfo kScreens[] = {
    {"log", "CreatefrmsysLogQuery", "system and operation log query"},
    {"netlog", "CreatefrmsysNetLogQuery", "network error log viewer"},
};

// The window number of the main-window stand-in.
inline constexpr std::intptr_t kMainWindowNumber = 1;

class ScreenHost {
 public:
  // `log`: the main-window stand-in's log (borrowed).
  ScreenHost(vcl::Application& application, std::ostream& log);
  ~ScreenHost();
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;

  // Loads the module at `path`; false with `*error` when it cannot be loaded.
  [[nodiscard]] bool Load(const std::string& path, std::string* error);
  bool Loaded() const { return module_ != nullptr; }
  // The export of a screen, or nullptr when the module lacks it.
  ScreenExport Find(const ScreenInfo& screen) const;
  // Creates the screen through its export, sets its tag and `functionCode`, shows it and answers
  // it; nullptr with `*error` when the export is missing or the form could not be made.
  vcl::Form* Open(const ScreenInfo& screen, std::string_view functionCode, std::string* error);
  // The tags of the screens opened and not yet closed, in opening order.
  const std::vector<std::int32_t>& OpenTags() const { return openTags_; }

  // The main-window stand-in (see above).
  bool Receive(std::intptr_t window, std::intptr_t sender, std::string_view data);
  void Closed(std::int32_t tag);

  // The default module path: sysLog.so beside the running program, else `buildPath`.
  static std::string DefaultModulePath(const std::string& buildPath);

 private:
  vcl::Application& application_;
  std::ostream& log_;
  void* module_ = nullptr;
  std::int32_t nextTag_ = 1;
  std::vector<std::int32_t> openTags_;
};

}  // namespace hostclient
