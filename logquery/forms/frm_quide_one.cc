/*
 * Implements the two-page condition wizard. The first page fills a tree with the entity's
 * searchable properties, and the wizard records which nodes are checked. Next on that page builds
 * one row of three value drop-downs for each checked property. Create joins the rows' conditions
 * with " and " into the memo. Finish takes the memo text as the result and closes with OK.
 * RunWizard creates the form, runs it modally, deletes it and answers whatever result it holds.
 */
#include "logquery/forms/frm_quide_one.h"

#include <string>

#include "logquery/host/module_state.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

}  // namespace

// Answers result_ as it stands after the run, which Create and finish set. The answer is empty
// when the run raised a std::exception.
std::string RunWizard(TSysMasterDetail& entity) {
  std::string result;
  auto* form = new TfrmQuideOne(ModuleApplication(), entity);
  try {
    form->ShowModal();
    result = form->Result();
  } catch (const std::exception&) {
    result.clear();
  }
  delete form;  // a released form leaves the release queue as it goes
  return result;
}

TfrmQuideOne::TfrmQuideOne(vcl::Component* owner, TSysMasterDetail& entity)
    : TfrmBase(owner), entity_(entity) {
  SetName("frmQuideOne");
  SetCaption(Host("公式向导..."));
  SetBorderStyle(vcl::BorderStyle::kDialog);
  PgCBase = vcl::Create<vcl::PageControl>(this, "PgCBase", this);
  TabsOne = vcl::Create<vcl::TabSheet>(this, "TabsOne");
  TabsOne->SetPageControl(PgCBase);
  TabsOne->SetCaption(Host("项目选择"));
  TabsTwo = vcl::Create<vcl::TabSheet>(this, "TabsTwo");
  TabsTwo->SetPageControl(PgCBase);
  TabsTwo->SetCaption(Host("条件生成"));
  fcTVName = vcl::Create<vcl::TreeView>(this, "fcTVName", TabsOne);
  SBTwo = vcl::Create<vcl::Panel>(this, "SBTwo", TabsTwo);
  MemWhere = vcl::Create<vcl::Memo>(this, "MemWhere", TabsTwo);
  BtnCreate = vcl::Create<vcl::Button>(this, "BtnCreate", TabsTwo);
  BtnCreate->SetCaption(Host("形成"));
  BtnClear = vcl::Create<vcl::Button>(this, "BtnClear", TabsTwo);
  BtnClear->SetCaption(Host("清除"));
  BtnPrior = vcl::Create<vcl::Button>(this, "BtnPrior", this);
  BtnPrior->SetCaption(Host("上一步"));
  BtnNext = vcl::Create<vcl::Button>(this, "BtnNext", this);
  BtnNext->SetCaption(Host("下一步"));
  BtnCancel = vcl::Create<vcl::Button>(this, "BtnCancel", this);
  BtnCancel->SetCaption(Host("取消(&C)"));

  PgCBase->onChanging = [this](vcl::PageControl&, bool& allow) { PgCBaseChanging(allow); };
  BtnNext->onClick = [this](vcl::Control&) { BtnNextClick(); };
  BtnPrior->onClick = [this](vcl::Control&) { BtnPriorClick(); };
  BtnCreate->onClick = [this](vcl::Control&) { BtnCreateClick(); };
  BtnClear->onClick = [this](vcl::Control&) { BtnClearClick(); };
  BtnCancel->onClick = [this](vcl::Control&) { BtnCancelClick(); };
  // Every close asks the framework to free the form; RunWizard still deletes it itself right after
  // the modal run.
  onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  FireCreate();
}

TfrmQuideOne::~TfrmQuideOne() = default;

void TfrmQuideOne::FormShow() {
  TfrmBase::FormShow();
  // Fill clears the tree's nodes and frees their items, so the old node pointers in checked_ must
  // go with them; each show starts on page one with nothing checked.
  checked_.clear();
  tree_.Fill(fcTVName->Items(), entity_);
  PgCBase->SetActivePage(TabsOne);
  BtnPrior->SetVisible(false);
  BtnNext->SetVisible(true);
  BtnNext->SetCaption(Host("下一步"));
}

void TfrmQuideOne::SetChecked(vcl::TreeNode* node, bool checked) {
  const PropTreeItem* item = tree_.ItemOf(node);
  // Because roots and unknown nodes are refused here, every node in checked_ has an item with a
  // property, which BtnNextClick dereferences without checking.
  if (item == nullptr || item->prop == nullptr) return;  // only children carry a check box
  if (checked) {
    checked_.insert(node);
  } else {
    checked_.erase(node);
  }
}

// Deletes the label and drop-downs that BtnNextClick created on SBTwo. It runs before every
// rebuild and on going back, so the controls never pile up.
void TfrmQuideOne::ClearRows() {
  for (ValueRow& row : rows_) {
    delete row.label;
    for (vcl::ComboBox* combo : row.values) delete combo;
  }
  rows_.clear();
}

void TfrmQuideOne::BtnNextClick() {
  // On the second page this button is the finish step.
  if (PgCBase->ActivePage() == TabsTwo) {
    const std::string text(core::Trim(MemWhere->Text()));
    if (text.empty()) {
      UApp().ShowWarning(Host("条件为空！请取消，或者形成条件！！"));
      return;
    }
    // The untrimmed memo text becomes the result; the trimmed copy only decides whether there is
    // one.
    result_ = MemWhere->Text();
    SetModalResult(vcl::ModalResult::kOk);
    Close();
    return;
  }
  // The rows are rebuilt on every visit to page two, in the order of tree_.Children(), so
  // unchecking a property removes its row.
  ClearRows();
  for (vcl::TreeNode* node : tree_.Children()) {
    if (!Checked(node)) continue;
    const PropTreeItem& item = *tree_.ItemOf(node);
    // Rows stack 30 pixels apart from 10 down: the third row (rows_.size() is 2) gets top 70.
    const int top = 30 * static_cast<int>(rows_.size()) + 10;
    ValueRow row;
    row.node = node;
    row.label = vcl::Create<vcl::Label>(this, "", SBTwo);
    row.label->SetCaption(item.prop->Caption);
    row.label->SetBounds(10, top, 100, 20);
    // Three drop-downs 140 wide at left 120, 270 and 420 give each property up to three
    // alternative values.
    const int lefts[3] = {120, 270, 420};
    for (int i = 0; i < 3; ++i) {
      row.values[i] = vcl::Create<vcl::ComboBox>(this, "", SBTwo);
      row.values[i]->SetBounds(lefts[i], top, 140, 20);
      FillValueList(*item.entity, *item.prop, *row.values[i]);
    }
    rows_.push_back(row);
  }
  if (rows_.empty()) {
    UApp().ShowInfo(Host("没有选择项目，请先选择"));
    if (fcTVName->CanFocus()) fcTVName->SetFocus();
    return;
  }
  PgCBase->SetActivePage(TabsTwo);
  BtnPrior->SetVisible(true);
  BtnNext->SetCaption(Host("完成"));
}

// Going back discards the value rows and what was chosen in them; the checks stay, since only
// FormShow clears them.
void TfrmQuideOne::BtnPriorClick() {
  ClearRows();
  PgCBase->SetActivePage(TabsOne);
  BtnPrior->SetVisible(false);
  BtnNext->SetCaption(Host("下一步"));
}

// A row whose three values are all empty yields no condition and is skipped. For example, master
// rows on A with x and y and on B with z give "A='x' or A='y' and B='z'".
void TfrmQuideOne::BtnCreateClick() {
  std::string text;
  for (const ValueRow& row : rows_) {
    std::vector<std::string> values;
    for (vcl::ComboBox* combo : row.values) values.push_back(ChosenValue(*combo));
    const std::string condition = WizardRowCondition(*tree_.ItemOf(row.node), values);
    if (condition.empty()) continue;
    if (!text.empty()) text += " and ";
    text += condition;
  }
  // Finish later replaces this with the memo text, including any edits made to it.
  result_ = text;
  MemWhere->SetText(text);
}

void TfrmQuideOne::BtnClearClick() { MemWhere->SetText(""); }

void TfrmQuideOne::BtnCancelClick() { Close(); }

}  // namespace logquery
