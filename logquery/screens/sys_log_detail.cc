/*
 * Builds two dialogs entirely in code. TfrmsysLogDetail places a label and a read-only data-bound
 * edit for each log field, plus a memo for the content, all on one data source. That data source
 * gets its dataset only in FormShow. Prior and Next move that dataset's cursor, so every bound
 * control changes at once. TfrmsysClearLogs offers a kind choice and two date pickers, and fills
 * both dates from the server's date each time it is shown, so a server failure surfaces out of
 * FormShow.
 */
#include "logquery/screens/sys_log_detail.h"

#include "logquery/screens/log_server.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"

namespace logquery {

// ---------------------------------------------------------------------------------------------
// TfrmsysLogDetail

TfrmsysLogDetail::TfrmsysLogDetail(vcl::Component* owner) : TfrmBase(owner) {
  SetCaption(core::Utf8ToHost("查看系统日志"));
  SetBorderStyle(vcl::BorderStyle::kSingle);
  SetBounds(0, 0, 396, 322);
  dssysLog = vcl::Create<vcl::DataSource>(this, "dssysLog");

  // Each row gives the member to fill, the component name, the caption and the bound field;
  // assigning through the member pointer keeps the table and the named members in step.
  struct FieldRow {
    vcl::DBEdit* TfrmsysLogDetail::*slot;
    const char* name;
    const char* label;  // UTF-8
    const char* field;
  };
  const FieldRow rows[] = {
      {&TfrmsysLogDetail::edtLogTime, "edtLogTime", "时间：", "LogTime"},
      {&TfrmsysLogDetail::edtLogType, "edtLogType", "日志类型：", "LogType"},
      {&TfrmsysLogDetail::edtOrgCode, "edtOrgCode", "组织编码：", "OrgCode"},
      {&TfrmsysLogDetail::edtOrgName, "edtOrgName", "组织名称：", "OrgName"},
      {&TfrmsysLogDetail::edtUserCode, "edtUserCode", "用户编码：", "UserCode"},
      {&TfrmsysLogDetail::edtUserName, "edtUserName", "用户名称：", "UserName"},
      {&TfrmsysLogDetail::edtComputer, "edtComputer", "计算机名：", "Computer"},
      {&TfrmsysLogDetail::edtLoginPos, "edtLoginPos", "登录位置：", "LoginPos"},
      {&TfrmsysLogDetail::edtLogPosition, "edtLogPosition", "发生位置：", "LogPosition"},
  };
  // Rows stack 22 pixels apart starting at 8. With nine rows the memo starts at 8 + 9 × 22 = 206
  // and, at 80 high, ends at 286, just above the buttons at 290.
  int top = 8;
  int n = 0;
  for (const FieldRow& row : rows) {
    // Labels are named lbl1, lbl2 and so on from a running count, which keeps their names unique;
    // the content label becomes lbl10.
    auto* label = vcl::Create<vcl::Label>(this, "lbl" + std::to_string(++n), this);
    label->SetCaption(core::Utf8ToHost(row.label));
    label->SetBounds(8, top + 3, 72, 16);
    auto* edit = vcl::Create<vcl::DBEdit>(this, row.name, this);
    edit->SetBounds(84, top, 300, 20);
    edit->SetReadOnly(true);
    edit->SetColor(vcl::kClBtnFace);
    edit->SetDataSource(dssysLog);
    edit->SetDataField(row.field);
    // Linking the focus control lets the label's accelerator move focus to its edit.
    label->SetFocusControl(edit);
    // The member is assigned only inside this loop, so no edit member is usable before the
    // constructor's loop has run.
    this->*row.slot = edit;
    top += 22;
  }
  auto* contentLabel = vcl::Create<vcl::Label>(this, "lbl" + std::to_string(++n), this);
  contentLabel->SetCaption(core::Utf8ToHost("内容："));
  contentLabel->SetBounds(8, top + 3, 72, 16);
  memLogContent = vcl::Create<vcl::DBMemo>(this, "memLogContent", this);
  memLogContent->SetBounds(84, top, 300, 80);
  memLogContent->SetReadOnly(true);
  memLogContent->SetColor(vcl::kClBtnFace);
  memLogContent->SetScrollBars(vcl::ScrollStyle::kVertical);
  memLogContent->SetDataSource(dssysLog);
  memLogContent->SetDataField("LogContent");
  contentLabel->SetFocusControl(memLogContent);

  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = vcl::Create<vcl::Button>(this, name, this);
    b->SetCaption(core::Utf8ToHost(caption));
    b->SetBounds(left, 290, 75, 25);
    return b;
  };
  btnPrior = button("btnPrior", "上一条(&P)", 8);
  btnNext = button("btnNext", "下一条(&N)", 88);
  btnOK = button("btnOK", "确定(&O)", 228);
  btnCancel = button("btnCancel", "取消(&C)", 308);
  // OK and Cancel close the modal dialog through their modal results alone; only Prior and Next
  // carry click code.
  btnOK->SetModalResult(vcl::ModalResult::kOk);
  btnCancel->SetModalResult(vcl::ModalResult::kCancel);
  // Marking Cancel as the cancel button also lets Escape close the dialog.
  btnCancel->SetCancel(true);
  btnPrior->onClick = [this](vcl::Control&) { btnPriorClick(); };
  btnNext->onClick = [this](vcl::Control&) { btnNextClick(); };
}

TfrmsysLogDetail::~TfrmsysLogDetail() {
  // The controls hold links into the data source; they go first.
  DestroyComponents();
}

void TfrmsysLogDetail::FormShow() {
  TfrmBase::FormShow();
  // Binding at show time lets SetLogDataSet be called at any point after construction; with no
  // dataset the controls stay unbound and empty.
  if (logDataSet_ != nullptr) dssysLog->SetDataSet(logDataSet_);
}

void TfrmsysLogDetail::btnPriorClick() {
  // Both steps do nothing when there is no dataset or it is closed.
  if (logDataSet_ != nullptr && logDataSet_->Active()) logDataSet_->Prior();
}

void TfrmsysLogDetail::btnNextClick() {
  if (logDataSet_ != nullptr && logDataSet_->Active()) logDataSet_->Next();
}

// ---------------------------------------------------------------------------------------------
// TfrmsysClearLogs

TfrmsysClearLogs::TfrmsysClearLogs(vcl::Component* owner) : TfrmBase(owner) {
  SetCaption(core::Utf8ToHost("请选择清除日志的范围"));
  SetBorderStyle(vcl::BorderStyle::kDialog);
  SetPosition(vcl::Position::kScreenCenter);
  SetBounds(0, 0, 300, 210);

  gbLogType = vcl::Create<vcl::GroupBox>(this, "gbLogType", this);
  gbLogType->SetCaption(core::Utf8ToHost("日志类型"));
  gbLogType->SetBounds(8, 8, 280, 50);
  // Parenting both radio buttons to the same group box makes them one exclusive pair; system is
  // checked to start with.
  rdoSystem = vcl::Create<vcl::RadioButton>(this, "rdoSystem", gbLogType);
  rdoSystem->SetCaption(core::Utf8ToHost("系统日志"));
  rdoSystem->SetBounds(16, 20, 100, 17);
  rdoOperate = vcl::Create<vcl::RadioButton>(this, "rdoOperate", gbLogType);
  rdoOperate->SetCaption(core::Utf8ToHost("操作日志"));
  rdoOperate->SetBounds(150, 20, 100, 17);
  rdoSystem->SetChecked(true);

  gbDateRange = vcl::Create<vcl::GroupBox>(this, "gbDateRange", this);
  gbDateRange->SetCaption(core::Utf8ToHost("日期范围"));
  gbDateRange->SetBounds(8, 64, 280, 80);
  // Builds a label and a date-only picker in the date group at the given top, with the label's
  // focus linked to the picker.
  auto date = [this](const char* labelName, const char* caption, const char* name, int top) {
    auto* label = vcl::Create<vcl::Label>(this, labelName, gbDateRange);
    label->SetCaption(core::Utf8ToHost(caption));
    label->SetBounds(16, top + 3, 72, 16);
    auto* picker = vcl::Create<vcl::DateTimePicker>(this, name, gbDateRange);
    picker->SetKind(vcl::DateTimeKind::kDate);
    picker->SetFormat("YYYY/MM/DD");
    picker->SetBounds(92, top, 170, 20);
    label->SetFocusControl(picker);
    return picker;
  };
  dtpBgnDate = date("lblBgnDate", "开始日期：", "dtpBgnDate", 20);
  dtpEndDate = date("lblEndDate", "结束日期：", "dtpEndDate", 46);

  bbtnOk = vcl::Create<vcl::BitBtn>(this, "bbtnOk", this);
  bbtnOk->SetCaption(core::Utf8ToHost("确定(&O)"));
  bbtnOk->SetBounds(120, 152, 75, 25);
  bbtnOk->SetModalResult(vcl::ModalResult::kOk);
  // As the default button, OK also answers Enter.
  bbtnOk->SetDefault(true);
  bbtnCancel = vcl::Create<vcl::BitBtn>(this, "bbtnCancel", this);
  bbtnCancel->SetCaption(core::Utf8ToHost("取消(&C)"));
  bbtnCancel->SetBounds(206, 152, 75, 25);
  bbtnCancel->SetModalResult(vcl::ModalResult::kCancel);
  bbtnCancel->SetCancel(true);
}

TfrmsysClearLogs::~TfrmsysClearLogs() = default;

void TfrmsysClearLogs::FormShow() {
  // Each picker makes its own ServerDate call, so two round trips. An EServerError from either
  // escapes FormShow, and the query screen catches it around ShowModal.
  dtpBgnDate->SetText(core::FormatDateTime("yyyy-mm-dd", ServerDate()));
  dtpEndDate->SetText(core::FormatDateTime("yyyy-mm-dd", ServerDate()));
}

}  // namespace logquery
