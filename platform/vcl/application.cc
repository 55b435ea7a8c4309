// The application object.
#include "platform/vcl/application.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/vcl/forms.h"

namespace vcl {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(path)) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

Application::Application()
    : exeName_(ExecutablePath()), title_(std::filesystem::path(exeName_).stem().string()) {}

Application::~Application() {
  // The owned forms take themselves out of the release queue, which must still exist then.
  DestroyComponents();
  ProcessMessages();
}

void Application::ProcessMessages() {
  // Destroying a form may release others (its close handlers): drain until empty.
  while (!released_.empty()) {
    Form* form = released_.front();
    released_.erase(released_.begin());
    delete form;
  }
  FreeReleasedForms();
}

ModalResult Application::MessageBox(std::string_view text, std::string_view caption,
                                    MsgButtons buttons, MsgIcon icon) {
  MessageBoxRequest request;
  request.owner = this;
  request.caption = std::string(caption);
  request.text = std::string(text);
  request.buttons = buttons;
  request.icon = icon;
  return CurrentResponder().AnswerMessageBox(request);
}

}  // namespace vcl
