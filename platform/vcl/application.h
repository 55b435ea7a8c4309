// Application object: the owner of a program's (or a module's) forms and the one that modal
// boxes are shown on.
//
// It is a component: forms created with it as owner are found by name and destroyed with it.
// Forms that close with the free action are destroyed by `ProcessMessages` (forms.h), which a
// program's loop (or a test) calls between events.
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
#include <vector>

#include "platform/vcl/component.h"
#include "platform/vcl/message_box.h"

namespace vcl {

// The full path of the running program's executable; empty if the system does not tell.
std::string ExecutablePath();

class Form;

class Application : public Component {
 public:
  Application();
  ~Application() override;

  const std::string& ExeName() const { return exeName_; }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Shows a modal message box on this application and answers the chosen button. The default
  // button is the first one.
  virtual ModalResult MessageBox(std::string_view text, std::string_view caption,
                                 MsgButtons buttons, MsgIcon icon);

  // Destroys the forms released since the last call (its own and those without application).
  void ProcessMessages();
  // The queue of released forms of this application (forms.cc fills it).
  std::vector<Form*>& ReleaseQueue() { return released_; }

 private:
  std::vector<Form*> released_;
  std::string exeName_;
  std::string title_;
};

}  // namespace vcl
