/*
 * Implements the property tree, the free functions that turn a property, an operator and a value
 * into condition text, and the TfrmWhere dialog. Fill owns one PropTreeItem per node and stores
 * its address as the node data. ItemOf accepts that data only when it points at an item the tree
 * owns. The builder's handlers pass the selected item through BuildTermText into the memo. The
 * base add, edit and save actions run only after TryAdd, TryEdit or TrySave succeeds, and a
 * successful TryDelete moves the state to query. FormShow needs its order: master id, grid
 * columns, saved rows, tree, base show, then browsing.
 */
#include "logquery/forms/frm_where.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "logquery/host/module_records.h"
#include "logquery/host/module_state.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

// Literals are converted to the host code page so that they match the control texts they are
// compared with, such as the contains operator in CmbSign.
std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

std::string Trimmed(std::string_view text) { return std::string(core::Trim(text)); }

// Moves the focus when the control can take it; a hidden dialog (a script working it) cannot.
void Focus(vcl::Control* control) {
  if (control != nullptr && control->CanFocus()) control->SetFocus();
}

// "(C>='V 00:00:00' and C<='V 23:59:59')" without the parentheses.
std::string WholeDay(const std::string& column, const std::string& value) {
  return column + ">=" + "'" + value + " 00:00:00" + "'" + " and " + column + "<=" + "'" + value +
         " 23:59:59" + "'";
}

// Only a data type 21 property with a value of exactly 10 characters takes the whole-day form; any
// other length is compared as typed.
bool IsDateValue(const TSysPropDesc& prop, std::string_view value) {
  return prop.DataType == 21 && value.size() == 10;
}

std::string Wrapped(const PropTreeItem& item, std::string condition) {
  // Master terms stay bare. An empty condition stays empty rather than becoming an exists with no
  // clause.
  if (item.index == "0" || condition.empty()) return condition;
  return WrapDetail(*item.entity, condition);
}

}  // namespace

// ---------------------------------------------------------------- property tree

void PropertyTree::Fill(vcl::TreeNodes& nodes, TSysMasterDetail& master) {
  // Nodes, items and children are reset together; the items of an earlier Fill are freed here.
  nodes.Clear();
  items_.clear();
  children_.clear();
  // A null detail is skipped, and the index counts only the kept entities: with details A, null
  // and B, B gets "2".
  std::vector<TSysMasterDetail*> entities = {&master};
  for (const auto& [name, detail] : master.Details()) {
    if (detail != nullptr) entities.push_back(detail);
  }
  for (std::size_t i = 0; i < entities.size(); ++i) {
    TSysMasterDetail* entity = entities[i];
    // A root's null prop is what BuildTerm and SetChecked use to tell an entity node from a
    // property node.
    auto root = std::make_unique<PropTreeItem>(PropTreeItem{entity, nullptr, std::to_string(i)});
    vcl::TreeNode* rootNode = nodes.AddChild(nullptr, entity->ClassCaption(),
                                             reinterpret_cast<std::intptr_t>(root.get()));
    items_.push_back(std::move(root));
    std::vector<TSysPropDesc*> props;
    const TSysClassDesc& desc = entity->ClassDesc();
    for (int p = 0; p < desc.PropCount(); ++p) {
      if (desc.PropAt(p)->Searchable) props.push_back(desc.PropAt(p));
    }
    // Sorting by PropId gives the property-number order; stable_sort keeps the class order among
    // equal numbers.
    std::stable_sort(props.begin(), props.end(), [](const TSysPropDesc* a, const TSysPropDesc* b) {
      return a->PropId < b->PropId;
    });
    for (TSysPropDesc* prop : props) {
      auto child = std::make_unique<PropTreeItem>(PropTreeItem{entity, prop, std::to_string(i)});
      children_.push_back(
          nodes.AddChild(rootNode, prop->Caption, reinterpret_cast<std::intptr_t>(child.get())));
      items_.push_back(std::move(child));
    }
  }
}

const PropTreeItem* PropertyTree::ItemOf(const vcl::TreeNode* node) const {
  if (node == nullptr) return nullptr;
  // The cast pointer is only returned once it is found among the owned items, so foreign or stale
  // data answers null without being dereferenced.
  const auto* item = reinterpret_cast<const PropTreeItem*>(node->Data());
  for (const auto& owned : items_) {
    if (owned.get() == item) return item;
  }
  return nullptr;
}

// ---------------------------------------------------------------- condition texts

std::string KeyNamesOf(const TSysClassEntity& entity) {
  const TSysClassDesc& desc = entity.ClassDesc();
  std::vector<const TSysPropDesc*> keys;
  for (int p = 0; p < desc.PropCount(); ++p) {
    if (desc.PropAt(p)->IsKey) keys.push_back(desc.PropAt(p));
  }
  // The keys are ordered by PropId so that WrapDetail can pair master and detail keys by position.
  std::stable_sort(keys.begin(), keys.end(), [](const TSysPropDesc* a, const TSysPropDesc* b) {
    return a->PropId < b->PropId;
  });
  std::string out;
  for (const TSysPropDesc* key : keys) {
    if (!out.empty()) out += ';';
    out += Trimmed(key->FieldName);
  }
  return out;
}

std::string PropColumn(const PropTreeItem& item) {
  if (item.prop == nullptr || item.entity == nullptr) return "";
  // A master column is unqualified; a detail column is trimmed as a whole, so only its outer
  // spaces go.
  if (item.index == "0") return Trimmed(item.prop->FieldName);
  return Trimmed(std::string(item.entity->TableName()) + "." + item.prop->FieldName);
}

std::string WrapDetail(const TSysMasterDetail& detail, std::string_view condition) {
  const TSysMasterDetail* master = detail.MasterEntity();
  if (master == nullptr) return "";
  // A detail's own MasterKey and DetailKey lists take precedence over the class key fields.
  const std::vector<std::string> masterKeys =
      SplitKeyList(detail.MasterKey.empty() ? KeyNamesOf(*master) : detail.MasterKey);
  const std::vector<std::string> detailKeys =
      SplitKeyList(detail.DetailKey.empty() ? KeyNamesOf(detail) : detail.DetailKey);
  // When the counts differ the result is empty, so BuildTermText and WizardRowCondition answer
  // empty too, and BtnaddClick then adds nothing.
  if (masterKeys.empty() || masterKeys.size() != detailKeys.size()) return "";
  const std::string masterTable = Trimmed(master->TableName());
  const std::string detailTable = Trimmed(detail.TableName());
  std::string join;
  for (std::size_t i = 0; i < masterKeys.size(); ++i) {
    if (i > 0) join += " and ";
    // Master M with key id and detail D with key mid give "M.id= #D.mid#". With the condition
    // "D.qty='5'" the whole text is "exists( select * from D where M.id= #D.mid# and D.qty='5')".
    join += masterTable + "." + Trimmed(masterKeys[i]) + "= #" + detailTable + "." +
            Trimmed(detailKeys[i]) + "#";
  }
  return "exists( select * from " + detailTable + " where " + join + " and " +
         std::string(condition) + ")";
}

std::string ChosenValue(const vcl::ComboBox& combo) {
  // A chosen item "01-Name" gives "01". An item with no '-' is taken whole, since find answers
  // npos. The typed text counts only when no item is chosen.
  if (combo.ItemIndex() >= 0) {
    const std::string& item = combo.Items()[static_cast<std::size_t>(combo.ItemIndex())];
    return Trimmed(item.substr(0, item.find('-')));
  }
  return Trimmed(combo.Text());
}

std::string BuildTermText(const PropTreeItem& item, std::string_view sign, std::string_view value) {
  if (item.prop == nullptr) return "";
  const std::string column = PropColumn(item);
  // The value goes between quotes with its own quotes doubled: a typed "'" cannot end it.
  const std::string quoted = DoubleQuotes(value);
  std::string term;
  // Only "=" expands a date to the whole day; other operators compare the plain value.
  if (sign == "=" && IsDateValue(*item.prop, value)) {
    term = WholeDay(column, quoted);
  } else if (sign == Host("包含")) {
    // Contains gives "col Like '%v%' " with a trailing space.
    term = column + " Like '" + "%" + quoted + "%" + "' ";
  } else {
    // Any other operator is put between column and value: ">=" with 5 gives "col>='5'".
    term = column + std::string(sign) + "'" + quoted + "'";
  }
  return Wrapped(item, std::move(term));
}

std::string WizardRowCondition(const PropTreeItem& item, const std::vector<std::string>& values) {
  if (item.prop == nullptr) return "";
  const std::string column = PropColumn(item);
  std::string row;
  for (const std::string& raw : values) {
    // Values are trimmed and empty ones skipped; when all are empty the row is empty and Wrapped
    // passes it through unchanged.
    const std::string value = Trimmed(raw);
    if (value.empty()) continue;
    const std::string quoted = DoubleQuotes(value);
    if (!row.empty()) row += " or ";
    // A wizard value is always an equality, so a date value always becomes the whole day, in
    // parentheses.
    if (IsDateValue(*item.prop, value)) {
      row += "(" + WholeDay(column, quoted) + ")";
    } else {
      row += column + "=" + "'" + quoted + "'";
    }
  }
  return Wrapped(item, std::move(row));
}

void FillValueList(TSysClassEntity& entity, const TSysPropDesc& prop, vcl::ComboBox& combo) {
  // Clearing the items and the text first keeps an earlier property's list and value from
  // lingering.
  combo.Clear();
  combo.SetText("");
  if (prop.RefKind == 1 || prop.RefKind == 3) {
    std::vector<std::string> items, codes;
    // Only the captions are shown; the codes filled alongside are dropped.
    entity.FillPickList(prop, &items, &codes);
    combo.Items() = std::move(items);
  } else if (prop.DataType == 22) {
    combo.Items() = {"0", "1"};
  }
}

void EditWheres(TSysMasterDetail& entity) {
  auto* form = new TfrmWhere(ModuleApplication(), entity);
  try {
    form->ShowModal();
  } catch (...) {
    delete form;
    throw;
  }
  // Freed at once rather than at the next message round, so that the next dialog of the same
  // name can be created; a released form leaves the release queue as it goes.
  delete form;
}

// ---------------------------------------------------------------- TfrmWhere

TfrmWhere::TfrmWhere(vcl::Component* owner, TSysMasterDetail& edited)
    : TfrmBaseAA(owner), edited_(edited) {
  SetCaption(Host("查询条件维护 ..."));
  SetName("frmWhere");
  Pagbase = vcl::Create<vcl::PageControl>(this, "Pagbase", this);
  TbsSearch = vcl::Create<vcl::TabSheet>(this, "TbsSearch");
  TbsSearch->SetPageControl(Pagbase);
  TbsSearch->SetCaption(Host("查询"));
  TbsEdit = vcl::Create<vcl::TabSheet>(this, "TbsEdit");
  TbsEdit->SetPageControl(Pagbase);
  TbsEdit->SetCaption(Host("编辑"));
  dgrdsearch = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", TbsSearch);
  dgrdsearch->SetDataSource(DSMaster);
  dgrdsearch->SetReadOnly(true);
  GBEdit = vcl::Create<vcl::GroupBox>(this, "GBEdit", TbsEdit);
  auto label = [this](const char* name, const char* caption) {
    vcl::Create<vcl::Label>(this, name, GBEdit)->SetCaption(Host(caption));
  };
  label("LblLogic", "逻辑");
  CmbLogic = vcl::Create<vcl::ComboBox>(this, "CmbLogic", GBEdit);
  CmbLogic->Items() = {Host("开始"), Host("并且"), Host("或者")};
  CmbLogic->SetItemIndex(0);
  label("LblName", "项目名称");
  CmbName = vcl::Create<vcl::TreeCombo>(this, "CmbName", GBEdit);
  label("LblSign", "符号");
  CmbSign = vcl::Create<vcl::ComboBox>(this, "CmbSign", GBEdit);
  CmbSign->Items() = {"=", ">", "<", ">=", "<=", "<>", Host("包含")};
  CmbSign->SetItemIndex(0);
  label("LblValue", "值");
  CmbValue = vcl::Create<vcl::ComboBox>(this, "CmbValue", GBEdit);
  label("LblWhere", "条件");
  MemWhere = vcl::Create<vcl::Memo>(this, "MemWhere", GBEdit);
  label("LblSearchName", "查询名称");
  EdtSearchName = vcl::Create<vcl::Edit>(this, "EdtSearchName", GBEdit);
  EdtSearchName->SetMaxLength(10);
  Btnadd = vcl::Create<vcl::Button>(this, "Btnadd", GBEdit);
  Btnadd->SetCaption(Host("增加条件"));
  BtnValue = vcl::Create<vcl::Button>(this, "BtnValue", GBEdit);
  BtnValue->SetCaption(Host("重置条件"));
  BtnQuide = vcl::Create<vcl::Button>(this, "BtnQuide", GBEdit);
  BtnQuide->SetCaption(Host("向导>>"));

  Pagbase->onChanging = [this](vcl::PageControl&, bool& allow) { PagbaseChanging(allow); };
  CmbLogic->onChange = [this](vcl::ComboBox&) { CmbLogicChange(); };
  CmbName->onChange = [this](vcl::TreeCombo&) { CmbNameChange(); };
  CmbSign->onChange = [this](vcl::ComboBox&) { CmbSignChange(); };
  Btnadd->onClick = [this](vcl::Control&) { BtnaddClick(); };
  BtnValue->onClick = [this](vcl::Control&) { BtnValueClick(); };
  BtnQuide->onClick = [this](vcl::Control&) { BtnQuideClick(); };
  // Every close asks the framework to free the form; EditWheres deletes it itself right after the
  // modal run.
  onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  // The builder neither prints nor previews.
  actPrint->SetVisible(false);
  actPreview->SetVisible(false);
  // Class number 12 gives "tableid=12"; SearchSaved loads only the rows that meet this condition.
  tableWhere_ = "tableid=" + std::to_string(edited_.ClassID());
}

TfrmWhere::~TfrmWhere() = default;

void TfrmWhere::FormShow() {
  // These flags are set before the base FormShow so that it sees them.
  AutoRank = false;
  IsRight = false;
  // The master id is set before the grid columns are built from the master entity.
  SetTableMasterID(SearchMasterID);
  if (MasterEntity() != nullptr) BuildGridColumns(*MasterEntity(), *dgrdsearch, false);
  SearchSaved();
  tree_.Fill(CmbName->Items(), edited_);
  TfrmBaseAA::FormShow();
  Browse();
}

void TfrmWhere::SearchSaved() {
  // The result of the load is ignored; a failed load leaves the grid as it is.
  if (MasterEntity() != nullptr) (void)MasterEntity()->SearchWhere(tableWhere_, "", 0, 1);
}

void TfrmWhere::Browse() {
  Pagbase->SetActivePage(TbsSearch);
  // Page changes are allowed only here; TryAdd and TryEdit lock the edit page so the tabs cannot
  // leave it during an edit.
  allowPage_ = true;
  GBEdit->SetEnabled(false);
}

void TfrmWhere::PagbaseChanging(bool& allowChange) { allowChange = allowPage_; }

std::string TfrmWhere::BuildTerm() {
  // Three checks run in order: no known node, an entity root, and an empty operator. Each shows
  // its message, focuses the control and answers empty, which the callers take as refused.
  const vcl::TreeNode* node = CmbName->Selected();
  const PropTreeItem* item = tree_.ItemOf(node);
  if (item == nullptr) {
    UApp().ShowError(Host("请选择项目！！"));
    Focus(CmbName);
    return "";
  }
  if (item->prop == nullptr) {
    UApp().ShowError(Host("请选择明细项目！！"));
    Focus(CmbName);
    return "";
  }
  const std::string sign = Trimmed(CmbSign->Text());
  if (sign.empty()) {
    UApp().ShowError(Host("请选择运算符！！"));
    Focus(CmbSign);
    return "";
  }
  return BuildTermText(*item, sign, ChosenValue(*CmbValue));
}

void TfrmWhere::CmbLogicChange() {
  // While the memo is empty the logic combo is held on its first item, since the first term takes
  // no joining word.
  if (Trimmed(MemWhere->Text()).empty()) CmbLogic->SetItemIndex(0);
}

void TfrmWhere::CmbNameChange() {
  const PropTreeItem* item = tree_.ItemOf(CmbName->Selected());
  if (item == nullptr) return;
  // Choosing an entity root leaves the value list as it was.
  if (item->prop == nullptr) {
    Focus(CmbName);
    return;
  }
  FillValueList(*item->entity, *item->prop, *CmbValue);
}

void TfrmWhere::CmbSignChange() {
  const PropTreeItem* item = tree_.ItemOf(CmbName->Selected());
  if (item == nullptr || item->prop == nullptr) return;
  const int type = item->prop->DataType;
  // Contains is allowed only for data types 1 through 10; for any other type it is turned back to
  // "=".
  if (CmbSign->Text() == Host("包含") && (type == 0 || type > 10)) {
    UApp().ShowInfo(Host("只有字符型字段允许使用包含！"));
    CmbSign->SetItemIndex(CmbSign->IndexOf("="));
  }
}

void TfrmWhere::BtnaddClick() {
  const std::string term = BuildTerm();
  if (term.empty()) return;
  // The first term goes in bare. Later terms go on a new line after " and " or " or ", taken from
  // the logic combo. With the first logic item still chosen, a warning is shown and the term is
  // not added.
  if (Trimmed(MemWhere->Text()).empty()) {
    MemWhere->SetText(term);
    return;
  }
  const std::string logic = CmbLogic->Text();
  if (logic == Host("并且")) {
    MemWhere->Lines().push_back(" and " + term);
  } else if (logic == Host("或者")) {
    MemWhere->Lines().push_back(" or " + term);
  } else {
    UApp().ShowWarning(Host("请选择逻辑运算符！！不能为开始"));
  }
}

void TfrmWhere::BtnValueClick() {
  // Unlike Btnadd, this replaces the whole memo with the single term.
  const std::string term = BuildTerm();
  if (!term.empty()) MemWhere->SetText(term);
}

void TfrmWhere::BtnQuideClick() {
  // An empty Wizard function is not called, and an empty or blank result changes nothing; a result
  // is joined to existing text with " and ".
  const std::string result = Wizard ? Wizard(edited_) : std::string();
  if (Trimmed(result).empty()) return;
  if (Trimmed(MemWhere->Text()).empty()) {
    MemWhere->SetText(result);
  } else {
    MemWhere->Lines().push_back(" and " + result);
  }
}

bool TfrmWhere::TryAdd() {
  try {
    TSysMasterDetail* rows = MasterEntity();
    if (rows == nullptr) throw std::runtime_error("no entity");
    // A pending insert or edit is cancelled so that the new row is appended from a clean state.
    if (rows->State() == dataset::DataSetState::kInsert ||
        rows->State() == dataset::DataSetState::kEdit) {
      rows->Cancel();
    }
    // An inactive dataset is opened with a condition that no row meets, so it becomes active
    // without loading rows before Append.
    if (!rows->Active() && !rows->SearchWhere("1=2", "", 0, 1)) {
      throw std::runtime_error("search failed");
    }
    Pagbase->SetActivePage(TbsEdit);
    allowPage_ = false;
    GBEdit->SetEnabled(true);
    EdtSearchName->SetText("");
    MemWhere->SetText("");
    CmbSign->SetItemIndex(CmbSign->IndexOf("="));
    return true;
  } catch (const std::exception&) {
    // Any failure, including the two raised above, shows the add-failed message and aborts the
    // action.
    UApp().ShowError(ErrInfo().AddFailed);
    return false;
  }
}

bool TfrmWhere::TryEdit() {
  try {
    TSysMasterDetail* rows = MasterEntity();
    // With no row to edit the step fails without a message.
    if (rows == nullptr || !rows->Active() || rows->IsEmpty()) return false;
    Pagbase->SetActivePage(TbsEdit);
    allowPage_ = false;
    GBEdit->SetEnabled(true);
    rows->Edit();
    EdtSearchName->SetText(Trimmed(rows->FieldByName("swherename").AsString()));
    MemWhere->SetText(rows->FieldByName("swheretxt").AsString());
    CmbSign->SetItemIndex(CmbSign->IndexOf("="));
    CmbLogic->SetItemIndex(Trimmed(MemWhere->Text()).empty() ? 1 : 0);
    // The property and value choices are cleared so that earlier picks do not carry into the
    // edited row.
    CmbName->SetSelected(nullptr);
    CmbValue->SetItemIndex(-1);
    CmbValue->SetText("");
    return true;
  } catch (const std::exception&) {
    // A failure returns the dialog to browsing.
    Browse();
    return false;
  }
}

bool TfrmWhere::TrySave() {
  TSysMasterDetail* rows = MasterEntity();
  if (rows == nullptr) return false;
  // The name and the text are checked in that order, and the trimmed forms are the ones stored.
  const std::string name = Trimmed(EdtSearchName->Text());
  if (name.empty()) {
    UApp().ShowError(Host("查询名称不能为空！！！"));
    return false;
  }
  const std::string text = Trimmed(MemWhere->Text());
  if (text.empty()) {
    UApp().ShowError(Host("查询条件不能为空！！！"));
    return false;
  }
  try {
    if (OperateStat() == TOperateStat::msAdd) {
      // The rows of the edited class are loaded; a name is compared exactly as stored.
      for (rows->First(); !rows->Eof(); rows->Next()) {
        if (Trimmed(rows->FieldByName("swherename").AsString()) == name) {
          UApp().ShowError(Host("查询名称重复，请修改！！！"));
          return false;
        }
      }
      rows->Append();
    } else if (rows->State() != dataset::DataSetState::kEdit) {
      rows->Edit();
    }
    // "tableid" is written on every save, so the row stays tied to the edited class.
    rows->FieldByName("tableid").SetAsString(std::to_string(edited_.ClassID()));
    rows->FieldByName("swherename").SetAsString(name);
    rows->FieldByName("swheretxt").SetAsString(text);
    if (!rows->DoSave("")) {
      // The refused row goes again: the name and text stay in the editor, and saving again
      // appends it anew instead of next to the refused one.
      if (OperateStat() == TOperateStat::msAdd) rows->CancelUpdates();
      return false;
    }
  } catch (const dataset::AbortError&) {
    return false;
  } catch (const std::exception& e) {
    UApp().ShowError(e.what());
    return false;
  }
  // Browsing is restored before the base save action runs.
  Browse();
  return true;
}

bool TfrmWhere::TryDelete() {
  TSysMasterDetail* rows = MasterEntity();
  if (rows == nullptr || !rows->Active() || rows->IsEmpty()) return false;
  // Declining the confirmation aborts with no further message.
  if (!UApp().Confirm(ErrInfo().ConfirmDelete)) return false;
  try {
    rows->Delete();
    if (rows->DoSave("")) return true;
    // A refused save undoes the pending delete; both a refusal and an exception end in the
    // delete-failed message.
    rows->CancelUpdates();
  } catch (const std::exception&) {
  }
  UApp().ShowError(ErrInfo().DeleteFailed);
  return false;
}

void TfrmWhere::actAddExecute() {
  if (TryAdd()) TfrmBaseAA::actAddExecute();
}

void TfrmWhere::actEditExecute() {
  if (TryEdit()) TfrmBaseAA::actEditExecute();
}

void TfrmWhere::actSaveExecute() {
  if (TrySave()) TfrmBaseAA::actSaveExecute();
}

void TfrmWhere::actDeleteExecute() {
  if (TryDelete()) SetOperateStat(TOperateStat::msQuery);
}

void TfrmWhere::actCancelExecute() {
  // The base cancel runs first. The dataset then drops both its current edit and its pending
  // updates before browsing resumes.
  TfrmBaseAA::actCancelExecute();
  if (TSysMasterDetail* rows = MasterEntity(); rows != nullptr && rows->Active()) {
    rows->Cancel();
    rows->CancelUpdates();
  }
  Browse();
}

void TfrmWhere::actRefreshExecute() {
  TfrmBaseAA::actRefreshExecute();
  // After the base refresh, the saved rows of the edited class are loaded again.
  SearchSaved();
}

}  // namespace logquery
