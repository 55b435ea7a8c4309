// Application object: the owner of a program's (or a module's) forms and the one that modal
// boxes are shown on.
//
// Every state is a plain property. `ExeName` is the full path of the running program's
// executable; `Title` starts as that file's name without its extension.
//
// Contract: user-interface thread only. Not copyable. `MessageBox` is virtual on purpose: a
// module that received the host's application object and shows a box on it runs the host
// binary's code, so the box reaches the host's responder rather than the module's own slot.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/message_box.h"

namespace vcl {

// The full path of the running program's executable; empty if the system does not tell.
std::string ExecutablePath();

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application() = default;

  const std::string& ExeName() const { return exeName_; }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Shows a modal message box on this application and answers the chosen button. The default
  // button is the first one.
  virtual ModalResult MessageBox(std::string_view text, std::string_view caption,
                                 MsgButtons buttons, MsgIcon icon);

 private:
  std::string exeName_;
  std::string title_;
};

}  // namespace vcl
