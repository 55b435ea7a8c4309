// Message boxes of the MFC stand-in.
#include "platform/mfc/message_box.h"

#include <string>

#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/responder.h"
#include "platform/mfc/win_app.h"

namespace mfc {
namespace {

// Strips the directory and the extension, so dir\tool.exe gives tool. dot > 0 keeps a name that
// starts with a dot, such as .profile, whole. A failed lookup gives an empty name.
std::string ModuleBaseName() {
  char path[MAX_PATH] = "";
  if (GetModuleFileNameA(AfxGetInstanceHandle(), path, sizeof path) == 0) return std::string();
  std::string name(path);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// An icon given in `type` is kept. OK and OK/Cancel boxes get the exclamation icon, Yes/No boxes
// the question icon, and Abort/Retry/Ignore and Retry/Cancel boxes stay without one.
UINT WithDefaultIcon(UINT type) {
  if ((type & MB_ICONMASK) != 0) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
      return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return type | MB_ICONQUESTION;
    default:
      return type;
  }
}

int Show(std::string text, UINT type, UINT promptId) {
  MessageBoxRequest request;
  CWinApp* app = AfxGetApp();
  request.caption = app != nullptr && app->m_pszAppName != nullptr ? std::string(app->m_pszAppName)
                                                                   : ModuleBaseName();
  request.text = std::move(text);
  request.type = WithDefaultIcon(type);
  request.promptId = promptId;
  request.codePage = ResourceCodePage(AfxGetResourceHandle());
  // The responder's answer is checked against the box's buttons; an answer that is not one of them
  // becomes the default button, so callers only ever see a button the box has.
  const int answer = CurrentResponder().AnswerMessageBox(request);
  for (int button : request.Buttons()) {
    if (button == answer) return answer;
  }
  return request.DefaultButton();
}

}  // namespace

std::vector<int> MessageBoxRequest::Buttons() const {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int MessageBoxRequest::DefaultButton() const {
  const std::vector<int> buttons = Buttons();
  // MB_DEFBUTTON2 (0x100) gives index 1, so MB_YESNO | MB_DEFBUTTON2 answers IDNO. An index past
  // the last button, as with MB_DEFBUTTON3 on a Yes/No box, falls back to the first button.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxRequest::SafestButton() const {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

const char* ButtonName(int answer) {
  switch (answer) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "?";
  }
}

}  // namespace mfc

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
  return mfc::Show(text != nullptr ? text : "", type, 0);
}

// A string number the library lacks shows an empty text; promptId is passed on so that the request
// still carries the string number.
int AfxMessageBox(UINT promptId, UINT type, UINT /*helpId*/) {
  std::string text;
  if (!mfc::FindStringResource(AfxGetResourceHandle(), promptId, &text)) text.clear();
  return mfc::Show(std::move(text), type, promptId);
}
