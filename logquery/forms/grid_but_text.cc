/*
 * Shows a modal memo editor over a string the caller owns and reports whether that string was
 * overwritten. The constructor builds the memo and both buttons and wires their clicks. FormShow
 * copies the caller's text and the read-only flag into the memo and clears the change flag, so
 * each showing starts unchanged. EditLongText owns the form for one modal run and copies the flag
 * out before deleting it.
 */
#include "logquery/forms/grid_but_text.h"

#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"

namespace logquery {

TfrmGridButText::TfrmGridButText(vcl::Component* owner, std::string& content, bool readOnly)
    : TfrmBase(owner), content_(content), readOnly_(readOnly) {
  SetName("frmGridButText");
  SetBorderStyle(vcl::BorderStyle::kNone);
  Membase = vcl::Create<vcl::Memo>(this, "Membase", this);
  BtnOk = vcl::Create<vcl::Button>(this, "BtnOk", this);
  BtnOk->SetCaption(core::Utf8ToHost("确定(&O)"));
  Btn = vcl::Create<vcl::Button>(this, "Btn", this);
  Btn->SetCaption(core::Utf8ToHost("取消(&C)"));
  BtnOk->onClick = [this](vcl::Control&) { BtnOkClick(); };
  Btn->onClick = [this](vcl::Control&) { BtnClick(); };
  onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  FireCreate();
}

TfrmGridButText::~TfrmGridButText() = default;

void TfrmGridButText::FormShow() {
  TfrmBase::FormShow();
  Membase->SetText(content_);
  Membase->SetReadOnly(readOnly_);
  changed_ = false;
}

void TfrmGridButText::BtnOkClick() {
  // On a read-only memo, OK still reports no change. On a writable memo, OK counts as a change
  // even when the text was not edited.
  changed_ = !Membase->ReadOnly();
  if (changed_) content_ = Membase->Text();
  SetModalResult(vcl::ModalResult::kOk);
  Close();
}

void TfrmGridButText::BtnClick() {
  changed_ = false;
  SetModalResult(vcl::ModalResult::kCancel);
  Close();
}

void EditLongText(std::string& content, bool* changed, bool readOnly) {
  auto* form = new TfrmGridButText(ModuleApplication(), content, readOnly);
  bool result = false;
  try {
    form->ShowModal();
    result = form->Changed();
  } catch (...) {
    delete form;  // a released form leaves the release queue as it goes
    throw;
  }
  delete form;  // a released form leaves the release queue as it goes
  if (changed != nullptr) *changed = result;
}

}  // namespace logquery
