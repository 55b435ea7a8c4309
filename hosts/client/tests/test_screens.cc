// A stand-in of the log-query module for the client program's tests: each export makes a small
// query screen of the module's form framework (TfrmBaseAA) over the log class 1017, with one
// control of every kind the driver works, a grid filled by the refresh action, a detail dialog
// shown modally on a double click, a confirmation box and a menu item that notifies the host.
//
// Notices go to the host through the sender that the module's load installs (module_entry.cc,
// linked in as into the real module).
#include <cstdint>
#include <string>

#include "logquery/forms/frm_base_aa.h"
#include "logquery/host/module_state.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/vcl/application.h"
#include "platform/vcl/std_controls.h"

namespace {

// Builds query screens on TfrmBaseAA for the client program's tests and exports two C entry points
// that differ only in the network flag, which picks the form's name and caption. Each entry point
// passes the application to the module, creates the form owned by that application and, when a
// close callback is given, wires the form's CloseCallback to it. Refreshing runs the base refresh,
// searches the master entity by log type and user, builds the grid columns on the first refresh
// and fills the status bar. A double click shows a modal detail dialog, the clear button asks for
// confirmation, and the menu item forwards to HostMenuClick. H turns UTF-8 literals into host code
// page text for the captions.
std::string H(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// A read-only memo shows one record's LogContent; the OK button's modal result ends ShowModal with
// kOk.
class TfrmTestDetail : public vcl::Form {
 public:
  explicit TfrmTestDetail(vcl::Component* owner) : vcl::Form(owner) {
    SetName("frmTestDetail");
    SetCaption(H("日志明细"));
    memContent = vcl::Create<vcl::Memo>(this, "memContent", this);
    memContent->SetReadOnly(true);
    auto* ok = vcl::Create<vcl::Button>(this, "btnOK", this);
    ok->SetCaption(H("确定"));
    ok->SetModalResult(vcl::ModalResult::kOk);
  }
  vcl::Memo* memContent = nullptr;
};

class TfrmTestLogQuery : public logquery::TfrmBaseAA {
 public:
  TfrmTestLogQuery(vcl::Component* owner, bool network) : logquery::TfrmBaseAA(owner) {
    SetName(network ? "frmTestNetLog" : "frmTestLogQuery");
    SetCaption(H(network ? "测试网络日志" : "测试日志查询"));
    auto* panel = vcl::Create<vcl::GroupBox>(this, "gbSearch", this);
    panel->SetCaption(H("条件"));
    rdoSystem = vcl::Create<vcl::RadioButton>(this, "rdoSystem", panel);
    rdoSystem->SetCaption(H("系统日志"));
    rdoSystem->SetChecked(true);
    rdoOperate = vcl::Create<vcl::RadioButton>(this, "rdoOperate", panel);
    rdoOperate->SetCaption(H("操作日志"));
    edtUser = vcl::Create<vcl::Edit>(this, "edtUser", panel);
    cbLimit = vcl::Create<vcl::ComboBox>(this, "cbLimit", panel);
    cbLimit->SetStyle(vcl::ComboStyle::kDropDownList);
    cbLimit->Items() = {"5", "10", H("全部")};
    // Index 0 is selected so that Text() already has a value for the status bar on the first
    // refresh.
    cbLimit->SetItemIndex(0);
    chkNewest = vcl::Create<vcl::CheckBox>(this, "chkNewest", panel);
    chkNewest->SetCaption(H("最新在前"));
    dtpFrom = vcl::Create<vcl::DateTimePicker>(this, "dtpFrom", panel);
    dtpFrom->SetKind(vcl::DateTimeKind::kDate);
    auto* clear = vcl::Create<vcl::Button>(this, "btnClear", panel);
    clear->SetCaption(H("清除"));
    clear->onClick = [this](vcl::Control&) { Clear(); };
    dgrdsearch = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", this);
    // DSMaster is not declared here and is used unqualified, so the grid shows whatever that data
    // source holds.
    dgrdsearch->SetDataSource(DSMaster);
    dgrdsearch->onDblClick = [this](vcl::Control&) { ShowDetail(); };
    auto* help = vcl::Create<vcl::MenuItem>(this, "mnuHelp");
    help->SetCaption(H("帮助-说明"));
    help->onClick = [this](vcl::MenuItem& item) { HostMenuClick(item); };
    popMain->Items().Add(help);
    SetTableMasterID(1017);
  }

  void actRefreshExecute() override {
    logquery::TfrmBaseAA::actRefreshExecute();
    logquery::TSysMasterDetail* log = MasterEntity();
    // A checked rdoOperate picks log type P; otherwise the type is E.
    std::string where = std::string("LogType = '") + (rdoOperate->Checked() ? "P" : "E") + "'";
    std::string user;
    // Every single quote in the user text is doubled before it goes into the condition, so O'Neil
    // becomes O''Neil.
    for (char c : edtUser->Text()) user += c == '\'' ? std::string("''") : std::string(1, c);
    if (!user.empty()) where += " and UserCode = '" + user + "'";
    // Sorted by LogId, newest first when chkNewest is checked; when the search fails, the grid and
    // status bar keep their old contents.
    if (!log->SearchWhere(where, chkNewest->Checked() ? "LogId Desc" : "LogId", 0, 1)) return;
    // Columns are built only once, on the first refresh that finds the grid without columns.
    if (dgrdsearch->ColumnCount() == 0) BuildGridColumns(*log, *dgrdsearch, false);
    log->First();
    // Panel 0 gets the record count, for example 共3条 for three records; panel 1 repeats the chosen
    // limit.
    StatusBar1->SetPanelText(0, H("共") + std::to_string(log->RecordCount()) + H("条"));
    StatusBar1->SetPanelText(1, cbLimit->Text());
    SetActionStatus();
  }

 private:
  void Clear() {
    // The user text is cleared only when Confirm returns true.
    if (logquery::UApp().Confirm(H("清除条件吗?"))) edtUser->SetText("");
  }
  void ShowDetail() {
    logquery::TSysMasterDetail* log = MasterEntity();
    // With no entity or no records, a double click does nothing.
    if (log == nullptr || log->RecordCount() == 0) return;
    // The dialog is owned by this form but deleted right after ShowModal, so each double click
    // gets a fresh one.
    auto* detail = new TfrmTestDetail(this);
    detail->memContent->SetText(log->FieldByName("LogContent").AsString());
    const vcl::ModalResult result = detail->ShowModal();
    // Panel 2 records how the dialog ended, so a test can tell an OK from any other way of closing
    // it.
    StatusBar1->SetPanelText(2, result == vcl::ModalResult::kOk ? "ok" : "cancel");
    delete detail;
  }

  vcl::RadioButton* rdoSystem = nullptr;
  vcl::RadioButton* rdoOperate = nullptr;
  vcl::Edit* edtUser = nullptr;
  vcl::ComboBox* cbLimit = nullptr;
  vcl::CheckBox* chkNewest = nullptr;
  vcl::DateTimePicker* dtpFrom = nullptr;
  vcl::DBGrid* dgrdsearch = nullptr;
};

vcl::Form* Create(vcl::Application* application, void (*close)(std::int32_t), bool network) {
  logquery::SetModuleApplication(application);
  auto* form = new TfrmTestLogQuery(application, network);
  // close may be null, in which case no callback is wired; the tag is narrowed to 32 bits for the
  // C callback.
  if (close != nullptr)
    form->CloseCallback = [close](std::intptr_t tag) { close(static_cast<std::int32_t>(tag)); };
  return form;
}

}  // namespace

// C linkage and default visibility keep the name unmangled and exported, so it can be looked up by
// name.
extern "C" __attribute__((visibility("default"))) vcl::Form* CreatefrmsysLogQuery(
    vcl::Application* application, void (*close)(std::int32_t)) {
  return Create(application, close, false);
}

extern "C" __attribute__((visibility("default"))) vcl::Form* CreatefrmsysNetLogQuery(
    vcl::Application* application, void (*close)(std::int32_t)) {
  return Create(application, close, true);
}
