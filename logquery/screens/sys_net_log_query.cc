/*
 * Shows a local text log file that lives beside the executable in a read-only memo, with actions
 * to change its font, print it and clear it. The path is fixed at construction. FormCreate loads
 * the file once, creating an empty one if it is missing, then hides the base form's navigation and
 * editing actions and two separators. Clearing deletes the file, recreates it and empties the
 * memo. DoAfterActionStatus enables the actions from the rights and from whether the memo holds
 * any text.
 */
#include "logquery/screens/sys_net_log_query.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "logquery/host/module_state.h"
#include "logquery/host/net_error_log.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"

namespace logquery {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a dangling link counts as present; any failure
  // counts as absent.
  return ::lstat(path.c_str(), &info) == 0;
}

void CreateEmpty(const std::string& path) {
  // Append mode creates a missing file without truncating an existing one, and the stream closes
  // at scope end. A failed open is silently ignored.
  std::ofstream out(path, std::ios::binary | std::ios::app);
}

// The file's permissions as a plain file that its owner may write, which is what a cleared
// read-only, hidden or system file becomes before it is deleted.
void MakeWritable(const std::string& path) {
  struct stat info {};
  // Only an existing regular file is touched; anything else is left as it is.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Adds the owner's write bit to the permission bits, so 0444 becomes 0644; a file that is
  // already writable is not changed.
  const mode_t wanted = (info.st_mode & 07777) | S_IWUSR;
  if (wanted != (info.st_mode & 07777)) ::chmod(path.c_str(), wanted);
}

std::string ReadAll(const std::string& path) {
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string NetLogPathFor(const std::string& exeName) {
  // Keeps everything up to and including the last '/', so "/opt/app/run" gives "/opt/app/" plus
  // the log name. With no slash only the bare name remains, which is relative to the working
  // directory.
  const std::size_t slash = exeName.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : exeName.substr(0, slash + 1);
  return dir + kNetErrorLogName;
}

TfrmsysNetLogQuery::TfrmsysNetLogQuery(vcl::Component* owner)
    : TfrmsysNetLogQuery(
          owner, NetLogPathFor(ModuleApplication() != nullptr ? ModuleApplication()->ExeName()
                                                              : vcl::ExecutablePath())) {}

TfrmsysNetLogQuery::TfrmsysNetLogQuery(vcl::Component* owner, std::string logPath)
    : TfrmBaseAA(owner), logPath_(std::move(logPath)) {
  Setfrmcaption(core::Utf8ToHost("网络日志查询"));
  pnlError = vcl::Create<vcl::Panel>(this, "pnlError", this);
  pnlError->SetAlign(vcl::Align::kClient);
  memError = vcl::Create<vcl::Memo>(this, "memError", pnlError);
  memError->SetAlign(vcl::Align::kClient);
  memError->SetReadOnly(true);
  memError->SetScrollBars(vcl::ScrollStyle::kVertical);
  ftdlgNet = vcl::Create<vcl::FontDialog>(this, "ftdlgNet");
  pdlgNet = vcl::Create<vcl::PrintDialog>(this, "pdlgNet");

  auto addAction = [this](const char* name, const char* caption,
                          void (TfrmsysNetLogQuery::*run)()) {
    auto* action = vcl::Create<vcl::Action>(this, name);
    action->SetActionList(aclBase);
    action->SetCaption(core::Utf8ToHost(caption));
    action->SetCategory("Operate");
    action->SetEnabled(false);
    action->onExecute = [this, run](vcl::Action&) { (this->*run)(); };
    auto* button = vcl::Create<vcl::ToolButton>(this, std::string("tbtn") + name, tlbBase);
    button->SetAction(action);
    return action;
  };
  actFont = addAction("actFont", "字体", &TfrmsysNetLogQuery::actFontExecute);
  actClear = addAction("actClear", "清除", &TfrmsysNetLogQuery::actClearExecute);
  actPreview->SetVisible(false);
  FormCreate();
}

TfrmsysNetLogQuery::~TfrmsysNetLogQuery() = default;

void TfrmsysNetLogQuery::FormCreate() {
  // The log is read before the base actions are hidden, and only this once; nothing here reloads
  // it.
  LoadLog();
  for (vcl::Action* a : {actAdd, actEdit, actDelete, actCancel, actSave, actFirst, actNext,
                         actPrior, actLast, actRefresh}) {
    a->SetVisible(false);
  }
  const std::vector<vcl::ToolButton*> buttons = tlbBase->Buttons();
  for (std::size_t i = 0; i + 1 < buttons.size(); ++i) {
    // Hides each separator whose next button belongs to Save or Add.
    if (buttons[i]->Style() != vcl::ToolButtonStyle::kSeparator) continue;
    const vcl::Action* next = buttons[i + 1]->GetAction();
    if (next == actSave || next == actAdd) buttons[i]->SetVisible(false);
  }
}

void TfrmsysNetLogQuery::LoadLog() {
  if (!Exists(logPath_)) CreateEmpty(logPath_);
  memError->Lines().clear();
  // Lines break at CR LF, LF or a lone CR, so an entry's reason shows on a line of its own.
  memError->SetText(ReadAll(logPath_));
}

void TfrmsysNetLogQuery::DoAfterActionStatus() {
  // Every enabled state depends on the memo's text, so after clearing, this is called directly to
  // disable the actions.
  const bool text = !memError->Text().empty();
  if (IsRight) {
    const bool ext1 = Right != nullptr && Right->ExtRight1;
    const bool query = Right != nullptr && Right->IsQuery;
    const bool print = Right != nullptr && Right->IsPrint;
    actClear->SetEnabled(ext1 && text);
    actFont->SetEnabled(query && text);
    actPrint->SetEnabled(print && text);
  } else {
    actClear->SetEnabled(text);
    actFont->SetEnabled(text);
    actPrint->SetEnabled(text);
  }
}

void TfrmsysNetLogQuery::actFontExecute() {
  if (ftdlgNet->Execute()) memError->SetFont(ftdlgNet->GetFont());
}

void TfrmsysNetLogQuery::actClearExecute() {
  if (!UApp().Confirm(core::Utf8ToHost("确实要清除全部网络异常日志吗？"))) return;
  // A missing file skips the delete and goes straight to recreation. A failed delete reports the
  // failure and leaves both the file and the memo as they were.
  if (Exists(logPath_)) {
    MakeWritable(logPath_);
    if (std::remove(logPath_.c_str()) != 0) {
      UApp().ShowInfo(core::Utf8ToHost("清除失败！"));
      return;
    }
  }
  // The file is recreated empty so that the next load finds it.
  CreateEmpty(logPath_);
  memError->Lines().clear();
  DoAfterActionStatus();
}

void TfrmsysNetLogQuery::actPrintExecute() {
  if (!pdlgNet->Execute()) return;
  // A null printer means none is installed, and nothing is started.
  vcl::Printer* printer = vcl::PrinterFor(this);
  if (printer == nullptr) {
    UApp().ShowError(core::Utf8ToHost("没有装载打印机，请安装打印机！！！"));
    return;
  }
  printer->BeginDoc(Caption());
  try {
    // If writing fails partway, the document is aborted before rethrowing, so it is never left
    // open; EndDoc runs only after every line has been written.
    for (const std::string& line : memError->Lines()) printer->WriteLine(line, memError->GetFont());
  } catch (...) {
    printer->Abort();
    throw;
  }
  printer->EndDoc();
}

}  // namespace logquery
