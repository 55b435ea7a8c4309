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
// Contract: user-interface thread only. Not copyable. `MessageBox` and the other modal
// operations are virtual on purpose: a module that received the host's application object and
// shows a box on it runs the host binary's code, so the box reaches the host's responder rather
// than the module's own slot. The same holds for everything else that lives in a per-binary slot:
// modal forms, the common dialogs, previews, the printer and the text measure. Components reach
// them through the application that owns them (`OwningApplication`), and use their own binary's
// slots only when no application owns them.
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
class FontDialog;
class PrintDialog;
class SaveDialog;
class Printer;
struct Font;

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

  // The responder of the binary that created this application (message_box.h).
  virtual void RunModalForm(Form& form);
  virtual bool RunFontDialog(FontDialog& dialog);
  virtual bool RunPrintDialog(PrintDialog& dialog);
  virtual bool RunSaveDialog(SaveDialog& dialog);
  virtual void ShowPreview(const PreviewRequest& request);
  // The printer slot and the text measure of that binary (dialogs.h, component.h).
  virtual Printer* InstalledPrinter();
  virtual int MeasureText(const Font& font, std::string_view text);

  // Destroys the forms released since the last call (its own and those without application).
  void ProcessMessages();
  // The queue of released forms of this application (forms.cc fills it).
  std::vector<Form*>& ReleaseQueue() { return released_; }

 private:
  std::vector<Form*> released_;
  std::string exeName_;
  std::string title_;
};

// The application that owns `component`, directly or through its owners (the component itself
// when it is one); nullptr when none does.
Application* OwningApplication(const Component* component);

// The modal operations for `component`: through its owning application, else this binary's slots.
void RunModalFormFor(Form& form);
bool RunFontDialogFor(FontDialog& dialog);
bool RunPrintDialogFor(PrintDialog& dialog);
bool RunSaveDialogFor(SaveDialog& dialog);
void ShowPreviewFor(const Component* component, const PreviewRequest& request);
Printer* PrinterFor(const Component* component);
int MeasureTextFor(const Component* component, const Font& font, std::string_view text);

}  // namespace vcl
