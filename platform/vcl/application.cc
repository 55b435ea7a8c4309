// The application object.
#include "platform/vcl/application.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace vcl {

std::string ExecutablePath() {
  // readlink does not add a terminating null, so the string is built from the returned length. An
  // error (-1) or a result that fills the whole buffer, which may be cut short, answers empty.
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(path)) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

// title_ is built from exeName_, which works because exeName_ is declared before title_:
// "/opt/app/demo.bin" gives "demo". An empty path gives an empty title.
Application::Application()
    : exeName_(ExecutablePath()), title_(std::filesystem::path(exeName_).stem().string()) {}

Application::~Application() {
  // The owned forms take themselves out of the release queue, which must still exist then.
  DestroyComponents();
  // Deletes whatever the destroyed forms released while they were being destroyed.
  ProcessMessages();
}

// These forward to the responder and measure of the binary whose code runs this object; being
// virtual, a call from another binary reaches this application's code.
void Application::RunModalForm(Form& form) { CurrentResponder().RunModalForm(form); }
bool Application::RunFontDialog(FontDialog& dialog) {
  return CurrentResponder().RunFontDialog(dialog);
}
bool Application::RunPrintDialog(PrintDialog& dialog) {
  return CurrentResponder().RunPrintDialog(dialog);
}
bool Application::RunSaveDialog(SaveDialog& dialog) {
  return CurrentResponder().RunSaveDialog(dialog);
}
void Application::ShowPreview(const PreviewRequest& request) {
  CurrentResponder().ShowPreview(request);
}
Printer* Application::InstalledPrinter() { return CurrentPrinter(); }
int Application::MeasureText(const Font& font, std::string_view text) {
  return TextWidth(font, text);
}

// Starts with the component itself and follows Owner(); const_cast is needed because the chain is
// walked through const pointers. A null component answers nullptr.
Application* OwningApplication(const Component* component) {
  for (const Component* c = component; c != nullptr; c = c->Owner()) {
    if (auto* application = dynamic_cast<const Application*>(c)) {
      return const_cast<Application*>(application);
    }
  }
  return nullptr;
}

// Without an owning application, this binary's own responder runs the form.
void RunModalFormFor(Form& form) {
  if (Application* application = OwningApplication(&form)) {
    application->RunModalForm(form);
  } else {
    CurrentResponder().RunModalForm(form);
  }
}

bool RunFontDialogFor(FontDialog& dialog) {
  Application* application = OwningApplication(&dialog);
  return application != nullptr ? application->RunFontDialog(dialog)
                                : CurrentResponder().RunFontDialog(dialog);
}

bool RunPrintDialogFor(PrintDialog& dialog) {
  Application* application = OwningApplication(&dialog);
  return application != nullptr ? application->RunPrintDialog(dialog)
                                : CurrentResponder().RunPrintDialog(dialog);
}

bool RunSaveDialogFor(SaveDialog& dialog) {
  Application* application = OwningApplication(&dialog);
  return application != nullptr ? application->RunSaveDialog(dialog)
                                : CurrentResponder().RunSaveDialog(dialog);
}

void ShowPreviewFor(const Component* component, const PreviewRequest& request) {
  if (Application* application = OwningApplication(component)) {
    application->ShowPreview(request);
  } else {
    CurrentResponder().ShowPreview(request);
  }
}

Printer* PrinterFor(const Component* component) {
  Application* application = OwningApplication(component);
  return application != nullptr ? application->InstalledPrinter() : CurrentPrinter();
}

// Without an application, the text is measured directly with this binary's TextWidth.
int MeasureTextFor(const Component* component, const Font& font, std::string_view text) {
  Application* application = OwningApplication(component);
  return application != nullptr ? application->MeasureText(font, text) : TextWidth(font, text);
}

void Application::ProcessMessages() {
  // Destroying a form may release others (its close handlers): drain until empty.
  while (!released_.empty()) {
    Form* form = released_.front();
    released_.erase(released_.begin());
    delete form;
  }
  // Then frees the forms released without any application.
  FreeReleasedForms();
}

ModalResult Application::MessageBox(std::string_view text, std::string_view caption,
                                    MsgButtons buttons, MsgIcon icon) {
  MessageBoxRequest request;
  // Setting this application as owner lets the responder know which application the box belongs
  // to; the chosen button comes back unchanged.
  request.owner = this;
  request.caption = std::string(caption);
  request.text = std::string(text);
  request.buttons = buttons;
  request.icon = icon;
  return CurrentResponder().AnswerMessageBox(request);
}

}  // namespace vcl
