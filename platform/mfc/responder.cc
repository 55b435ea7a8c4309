// The process's responder of the MFC stand-in.
#include "platform/mfc/responder.h"

#include <unistd.h>

#include <iostream>

#include "platform/mfc/text_driver.h"

extern "C" void** SlMfcResponderSlot(void) {
  static void* slot = nullptr;
  return &slot;
}

namespace mfc {
namespace {

using SlotFunction = void** (*)();

// The program's slot when it exports one, else this module's. Looked up once: the program's
// exports do not change while it runs.
void** ProcessSlot() {
  static void** const slot = [] {
    const DWORD savedError = GetLastError();
    FARPROC found = GetProcAddress(GetModuleHandleA(nullptr), "SlMfcResponderSlot");
    SetLastError(savedError);
    if (found == nullptr) return SlMfcResponderSlot();
    return reinterpret_cast<SlotFunction>(reinterpret_cast<void (*)()>(found))();
  }();
  return slot;
}

Responder& DefaultResponder() {
  static TextResponder terminal(std::cin, std::cout);
  static UnattendedResponder unattended(std::cin, std::cout, std::cerr);
  static const bool interactive = isatty(STDIN_FILENO) == 1;
  if (interactive) return terminal;
  return unattended;
}

}  // namespace

Responder& CurrentResponder() {
  void* installed = *ProcessSlot();
  return installed != nullptr ? *static_cast<Responder*>(installed) : DefaultResponder();
}

Responder* SetResponder(Responder* responder) {
  void** slot = ProcessSlot();
  auto* previous = static_cast<Responder*>(*slot);
  *slot = responder;
  return previous;
}

ScriptedResponder::ScriptedResponder() : previous_(SetResponder(this)) {}

ScriptedResponder::~ScriptedResponder() { SetResponder(previous_); }

void ScriptedResponder::RunPropertySheet(CPropertySheet& sheet) {
  if (scripts_.empty()) {
    ++unscriptedSheets_;
    return;
  }
  SheetScript script = std::move(scripts_.front());
  scripts_.pop_front();
  script(sheet);
}

int ScriptedResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  boxes_.push_back(request);
  if (answers_.empty()) return request.DefaultButton();
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace mfc
