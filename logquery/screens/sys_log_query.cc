/*
 * Builds the log query screen's condition controls and two extra toolbar actions in code, on top
 * of the base query form, then drives searching, browsing and clearing. FormShow sets the master
 * entity class before the base show runs, then fills the user list and the time range.
 * actRefreshExecute turns the current conditions into FixedWhere and OrderText before handing the
 * search to the base. logType_ is shared state: the radio buttons set it and both refresh and
 * FormCreate depend on it. Clearing runs as dialog, fresh server date, ClearingAllowed check,
 * confirmation, server call, then a message and an operation-log entry.
 */
#include "logquery/screens/sys_log_query.h"

#include <exception>
#include <memory>
#include <utility>

#include "logquery/entity/master_detail.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "logquery/screens/log_rules.h"
#include "logquery/screens/log_server.h"
#include "logquery/screens/sys_log_detail.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/vcl/forms.h"

namespace logquery {
namespace {

// Strips bytes up to and including space from both ends, which covers every control character. For
// example, "  ab \t" gives "ab", and text that is all blank gives an empty string.
std::string Trimmed(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// A field the dataset lacks yields an empty string rather than a failure.
std::string FieldText(dataset::ClientDataSet& data, std::string_view name) {
  dataset::Field* field = data.FindField(name);
  return field != nullptr ? Trimmed(field->AsString()) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TfrmsysBaseB

void TfrmsysBaseB::FormShow() {
  // The base show runs first; only then are the tree, the splitter and the editing actions hidden.
  TfrmBaseAAC::FormShow();
  fcDBTreeView1->SetVisible(false);
  Splitter1->SetVisible(false);
  for (vcl::Action* a : {actAdd, actEdit, actDelete, actSave, actCancel}) a->SetVisible(false);
}

// ---------------------------------------------------------------------------------------------
// TfrmsysLogQuery

TfrmsysLogQuery::TfrmsysLogQuery(vcl::Component* owner) : TfrmsysBaseB(owner) {
  // A host may open the screen twice on one application object: a second instance goes
  // without a name rather than failing on a taken one.
  if (owner == nullptr || owner->FindComponent("frmsysLogQuery") == nullptr) {
    SetName("frmsysLogQuery");
  }
  Setfrmcaption(core::Utf8ToHost("系统日志查询"));
  // Enlarges the condition group so the rows at tops 40 and 70 fit inside it.
  GBwhere->SetHeight(96);

  auto label = [this](const char* name, const char* caption, int left, int top) {
    auto* l = vcl::Create<vcl::Label>(this, name, GBwhere);
    l->SetCaption(core::Utf8ToHost(caption));
    l->SetBounds(left, top + 3, 60, 16);
    return l;
  };
  lblUser = label("lblUser", "用户：", 8, 40);
  dcmbUserCode = vcl::Create<vcl::ComboBox>(this, "dcmbUserCode", GBwhere);
  dcmbUserCode->SetBounds(68, 40, 160, 20);
  lblUser->SetFocusControl(dcmbUserCode);

  LogType = vcl::Create<vcl::GroupBox>(this, "LogType", GBwhere);
  LogType->SetCaption(core::Utf8ToHost("日志类型"));
  LogType->SetBounds(240, 30, 180, 40);
  rdoSystem = vcl::Create<vcl::RadioButton>(this, "rdoSystem", LogType);
  rdoSystem->SetCaption(core::Utf8ToHost("系统日志"));
  rdoSystem->SetBounds(8, 16, 80, 17);
  rdoOperate = vcl::Create<vcl::RadioButton>(this, "rdoOperate", LogType);
  rdoOperate->SetCaption(core::Utf8ToHost("操作日志"));
  rdoOperate->SetBounds(92, 16, 80, 17);
  rdoSystem->SetChecked(true);  // before the handlers: the designed state searches nothing
  rdoSystem->onClick = [this](vcl::Control&) { rdoSystemClick(); };
  rdoOperate->onClick = [this](vcl::Control&) { rdoOperateClick(); };

  auto picker = [this](const char* name, int left) {
    auto* p = vcl::Create<vcl::DateTimePicker>(this, name, GBwhere);
    p->SetKind(vcl::DateTimeKind::kDateTime);
    p->SetFormat("yyyy-mm-dd hh:nn:ss");
    p->SetBounds(left, 70, 150, 20);
    return p;
  };
  lblBeginDate = label("lblBeginDate", "开始日期：", 8, 70);
  dtpBgnDate = picker("dtpBgnDate", 68);
  lblBeginDate->SetFocusControl(dtpBgnDate);
  lblEndDate = label("lblEndDate", "结束日期：", 240, 70);
  dtpEndDate = picker("dtpEndDate", 300);
  lblEndDate->SetFocusControl(dtpEndDate);

  // Each action starts disabled and gets enabled only by FormShow or DoAfterActionStatus. Its
  // toolbar button is bound to the action rather than to a handler, and the handler is reached
  // through the captured member pointer.
  auto addAction = [this](const char* name, const char* caption, void (TfrmsysLogQuery::*run)()) {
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
  actClear = addAction("actClear", "清除", &TfrmsysLogQuery::actClearExecute);
  actBrower = addAction("actBrower", "查看", &TfrmsysLogQuery::actBrowerExecute);
  dgrdsearch->onDblClick = [this](vcl::Control&) { dgrdsearchDblClick(); };
  // FormCreate runs last because it touches base actions and toolbar buttons that must already
  // exist.
  FormCreate();
}

TfrmsysLogQuery::~TfrmsysLogQuery() = default;

void TfrmsysLogQuery::FormCreate() {
  // Resets the kind to system, matching the radio button checked above.
  logType_ = kSystemLog;
  for (vcl::Action* a : {actAdd, actEdit, actDelete, actCancel, actSave}) a->SetVisible(false);
  const std::vector<vcl::ToolButton*> buttons = tlbBase->Buttons();
  // The loop stops one short of the end so i + 1 stays valid, and with fewer than two buttons it
  // does nothing. A separator is shown only when the very next button belongs to actAdd.
  for (std::size_t i = 0; i + 1 < buttons.size(); ++i) {
    if (buttons[i]->Style() == vcl::ToolButtonStyle::kSeparator &&
        buttons[i + 1]->GetAction() == actAdd) {
      buttons[i]->SetVisible(true);
    }
  }
}

void TfrmsysLogQuery::FormShow() {
  // The master is created here; the condition bar's show builds the panel and the columns
  // from its descriptor.
  SetTableMasterID(kLogClass);
  TfrmsysBaseB::FormShow();
  if (!Visible()) return;  // closed for want of access
  LoadUserList();
  // Sets the text to "code-name", the same shape as the items, so refresh can resolve it either by
  // index or from the text before the "-".
  dcmbUserCode->SetText(GetCurUserCode() + "-" + GetCurUserName());
  // A server failure only shows an error; the pickers keep their previous values and the screen
  // stays open.
  try {
    // The range covers the server's whole day, from 00:00:00 to 23:59:59.
    dtpBgnDate->SetText(core::FormatDateTime("yyyy-mm-dd", ServerDate()) + " 00:00:00");
    dtpEndDate->SetText(core::FormatDateTime("yyyy-mm-dd", ServerDate()) + " 23:59:59");
  } catch (const std::exception& e) {
    UApp().ShowError(e.what());
  }
  dgrdsearch->SetHint(core::Utf8ToHost("双击网格或点击“查看”查看详细信息"));
  dgrdsearch->SetShowHint(true);
  OrgCodeValue.clear();
  // Clearing needs the query state and ExtRight1, and a null Right counts as no right;
  // DoAfterActionStatus recomputes this later.
  actClear->SetEnabled(OperateStat() == TOperateStat::msQuery && Right != nullptr &&
                       Right->ExtRight1);
}

void TfrmsysLogQuery::LoadUserList() {
  std::string userId;
  try {
    userId = std::to_string(GetCurUserId());
  } catch (const std::exception&) {
    // A session without a numeric user sees nobody rather than everybody.
    return;
  }
  std::unique_ptr<TSysMasterDetail> users = EntityClass(kUserClass);
  std::unique_ptr<TSysMasterDetail> groups = EntityClass(kGroupClass);
  users->Init(static_cast<int>(LanguageType));
  groups->Init(static_cast<int>(LanguageType));
  // The user counts as administrator only if the group search for code '00' and this user succeeds
  // on an active, non-empty result; any failure means not administrator.
  const bool administrator =
      groups->SearchWhere("UGrpCode = '00' and UserID = '" + userId + "'", "", 0, 1) &&
      groups->Active() && !groups->IsEmpty();
  bool found = false;
  if (administrator) {
    found = users->SearchWhere("IsActive = 1", "", 0, 1);
    // Only this path clears the list, and it puts the "all" entry first, so that entry's key sits
    // at index 0 beside it.
    dcmbUserCode->Clear();
    dcmbUserCode->Items().push_back(core::Utf8ToHost("全部"));
    dcmbUserCode->KeyItems().push_back(core::Utf8ToHost("全部"));
  } else {
    found = users->SearchWhere("UserID = '" + userId + "'", "", 0, 1);
  }
  if (found && users->Active()) {
    // Each user adds display text "code-name" and key "code" at the same position, keeping Items
    // and KeyItems parallel, which actRefreshExecute relies on.
    for (users->First(); !users->Eof(); users->Next()) {
      const std::string code = FieldText(*users, "UserCode");
      dcmbUserCode->Items().push_back(code + "-" + FieldText(*users, "UserName"));
      dcmbUserCode->KeyItems().push_back(code);
    }
  }
}

void TfrmsysLogQuery::SwitchLogType(const char* type) {
  logType_ = type;
  // The condition "1 = 2" matches nothing, so the grid empties instead of showing rows of the
  // other kind.
  if (MasterEntity() != nullptr) MasterEntity()->SearchWhere("1 = 2", "", 0, 1);
}

void TfrmsysLogQuery::rdoSystemClick() { SwitchLogType(kSystemLog); }
void TfrmsysLogQuery::rdoOperateClick() { SwitchLogType(kOperationLog); }

void TfrmsysLogQuery::actRefreshExecute() {
  if (Edtsearch->CanFocus()) Edtsearch->SetFocus();
  const std::string begin = dtpBgnDate->Text();
  const std::string end = dtpEndDate->Text();
  // A rejected range warns and moves focus back to the start picker, and no search runs.
  if (!SearchRangeAccepted(begin, end)) {
    UApp().ShowWarning(core::Utf8ToHost("开始日期不能大于结束日期！"));
    if (dtpBgnDate->CanFocus()) dtpBgnDate->SetFocus();
    return;
  }
  const std::string userText = dcmbUserCode->Text();
  std::string userKey;
  const int index = dcmbUserCode->ItemIndex();
  // An index in range takes its parallel key; anything else means the text was typed by hand.
  if (index >= 0 && index < static_cast<int>(dcmbUserCode->KeyItems().size())) {
    userKey = dcmbUserCode->KeyItems()[static_cast<std::size_t>(index)];
  } else {
    // A text typed by hand names its user before the "-", as the items do.
    userKey = Trimmed(std::string_view(userText).substr(0, userText.find('-')));
  }
  FixedWhere = LogQueryFixedWhere(userText, userKey, begin, end, logType_);
  OrderText = "LogTime Desc";
  // The base refresh runs the search with the FixedWhere and OrderText just set.
  TfrmsysBaseB::actRefreshExecute();
}

void TfrmsysLogQuery::DoAfterActionStatus() {
  TfrmsysBaseB::DoAfterActionStatus();
  TSysMasterDetail* master = MasterEntity();
  // With no master or an inactive one, the actions keep whatever state the base and FormShow left.
  if (master == nullptr || !master->Active()) return;
  const bool browsing = OperateStat() == TOperateStat::msQuery;
  const bool rows = !master->IsEmpty();
  // Under rights checking, clear needs ExtRight1 and browse needs IsQuery plus rows, with a null
  // Right denying both. Otherwise only the query state and, for browse, rows matter.
  if (IsRight) {
    const bool ext1 = Right != nullptr && Right->ExtRight1;
    const bool query = Right != nullptr && Right->IsQuery;
    actClear->SetEnabled(browsing && ext1);
    actBrower->SetEnabled(browsing && query && rows);
  } else {
    actClear->SetEnabled(browsing);
    actBrower->SetEnabled(browsing && rows);
  }
}

void TfrmsysLogQuery::ShowDetail() {
  // The dialog belongs to this function's unique_ptr and is destroyed when ShowDetail returns.
  auto dialog = std::make_unique<TfrmsysLogDetail>(this);
  // The master entity is handed to the dialog as the dataset it shows.
  dialog->SetLogDataSet(MasterEntity());
  dialog->ShowModal();
}

void TfrmsysLogQuery::dgrdsearchDblClick() {
  TSysMasterDetail* master = MasterEntity();
  // A double click on an inactive or empty grid does nothing; the browse action relies on its
  // enabled state instead.
  if (master == nullptr || !master->Active() || master->IsEmpty()) return;
  ShowDetail();
}

void TfrmsysLogQuery::actBrowerExecute() { ShowDetail(); }

void TfrmsysLogQuery::actClearExecute() {
  std::string type, beginText, endText;
  {
    // The block destroys the dialog before any server call, so its values are copied out first.
    // Its FormShow may throw EServerError from ServerDate, which is why ShowModal is wrapped in
    // the try.
    auto dialog = std::make_unique<TfrmsysClearLogs>(this);
    try {
      if (dialog->ShowModal() != vcl::ModalResult::kOk) return;
    } catch (const EServerError& e) {
      UApp().ShowError(e.what());
      return;
    }
    type = dialog->rdoSystem->Checked() ? kSystemLog : kOperationLog;
    beginText = dialog->dtpBgnDate->Text();
    endText = dialog->dtpEndDate->Text();
  }
  const std::string name = LogKindName(type);
  core::DateTime serverDate = 0;
  try {
    // The date is fetched fresh here, at clearing time, rather than taken from the dialog.
    serverDate = ServerDate();
  } catch (const EServerError& e) {
    UApp().ShowError(e.what());
    return;
  }
  // A refused range warns and returns before any confirmation or server call.
  if (!ClearingAllowed(endText, serverDate)) {
    UApp().ShowWarning(core::Utf8ToHost("出于安全考虑，最近30天内的日志不允许删除。"));
    return;
  }
  if (!UApp().Confirm(core::Utf8ToHost("您确实要进行") + name + core::Utf8ToHost("清除吗？"))) {
    return;
  }
  ClearLogsResult result;
  {
    // The busy cursor lasts only for the server call's scope.
    vcl::HourGlass busy;
    try {
      result = ClearLogsOnServer(type, beginText, endText);
    } catch (const EServerError& e) {
      // A transport failure becomes a failed result, so one message path reports both a refusal
      // and a call that did not get through.
      result.result = -1;
      result.message = e.what();
    }
  }
  // Only 0 counts as success, and only a success is written to the operation log.
  if (result.result == 0) {
    UApp().ShowInfo(core::Utf8ToHost("清除") + name + core::Utf8ToHost("成功！"));
    LogOperation(core::Utf8ToHost("清除") + name + core::Utf8ToHost("成功。"));
  } else {
    // The server's text follows the failure message on a line of its own.
    UApp().ShowError(core::Utf8ToHost("清除") + name + core::Utf8ToHost("失败。") + "\r" +
                     result.message);
  }
}

}  // namespace logquery
