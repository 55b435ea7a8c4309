// The condition builder: `TfrmWhere` keeps the saved search conditions of one class (class 7 rows:
// "tableid", "swherename", "swheretxt") and writes their text one term at a time from the
// searchable properties of an entity and its details.
//
// Terms. A term is column, operator and quoted value. Values always go between single quotes
// with inner quotes doubled, so that no typed value can end its literal and become SQL. A date
// property compared with "=" and a 10-character value becomes the whole day, from 00:00:00 to
// 23:59:59. A term on a detail column is wrapped into an exists-subquery that ties the detail to
// the master on their key pairs; the detail column is put between "#" marks there, which the
// entity's condition parsing takes as a column rather than as a value to quote.
//
// The same property tree and term rules serve the condition wizard (frm_quide_one.h).
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/forms/frm_base_aa.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

// One node of the property tree: an entity (root, `prop` null) or one searchable property of it.
// `index` is "0" for the master and "1", "2", ... for the details in registration order.
struct PropTreeItem {
  TSysMasterDetail* entity = nullptr;
  TSysPropDesc* prop = nullptr;
  std::string index;
};

// The items behind the nodes of a tree view or tree combo (node data points at them).
class PropertyTree {
 public:
  // Clears `nodes` and adds one root per entity (master, then its details) captioned with the
  // class caption, and under it the searchable properties in property-number order.
  void Fill(vcl::TreeNodes& nodes, TSysMasterDetail& master);
  // The item of a node of the last Fill; null for a node that is not one.
  const PropTreeItem* ItemOf(const vcl::TreeNode* node) const;
  // The property nodes (children), in tree order.
  const std::vector<vcl::TreeNode*>& Children() const { return children_; }

 private:
  std::vector<std::unique_ptr<PropTreeItem>> items_;
  std::vector<vcl::TreeNode*> children_;
};

// The key field names of an entity's class (";"-joined, in property-number order).
std::string KeyNamesOf(const TSysClassEntity& entity);
// The column of a tree child: the field name for the master, "TABLE.FIELD" for a detail; trimmed.
std::string PropColumn(const PropTreeItem& item);
// `condition` on a detail's column, wrapped so that it selects master rows; empty when the
// detail has no keys or the master and detail key counts differ.
std::string WrapDetail(const TSysMasterDetail& detail, std::string_view condition);
// The value of a value drop-down: its trimmed text, or the code before the first "-" of a
// chosen list item.
std::string ChosenValue(const vcl::ComboBox& combo);
// One term of the condition builder (operator "=", ">", "<", ">=", "<=", "<>" or "包含" in the
// host code page), wrapped when the item is a detail property.
std::string BuildTermText(const PropTreeItem& item, std::string_view sign, std::string_view value);
// One row of the condition wizard: each non-empty value an alternative, joined with " or ",
// wrapped when the item is a detail property; empty when no value is given.
std::string WizardRowCondition(const PropTreeItem& item, const std::vector<std::string>& values);
// Fills a value drop-down for a property: the pick list for reference kinds 1 and 3, "0" and
// "1" for a check property, else nothing.
void FillValueList(TSysClassEntity& entity, const TSysPropDesc& prop, vcl::ComboBox& combo);

// Runs the wizard for `entity` and answers its text (frm_quide_one.cc).
std::string RunWizard(TSysMasterDetail& entity);
// Opens the condition builder modally for `entity`.
void EditWheres(TSysMasterDetail& entity);

class TfrmWhere : public TfrmBaseAA {
 public:
  // `edited` is the entity whose saved conditions are kept; it outlives the dialog.
  TfrmWhere(vcl::Component* owner, TSysMasterDetail& edited);
  ~TfrmWhere() override;

  // ---- designed components
  vcl::PageControl* Pagbase = nullptr;
  vcl::TabSheet* TbsSearch = nullptr;
  vcl::TabSheet* TbsEdit = nullptr;
  vcl::DBGrid* dgrdsearch = nullptr;
  vcl::GroupBox* GBEdit = nullptr;
  vcl::ComboBox* CmbLogic = nullptr;
  vcl::TreeCombo* CmbName = nullptr;
  vcl::ComboBox* CmbSign = nullptr;
  vcl::ComboBox* CmbValue = nullptr;
  vcl::Memo* MemWhere = nullptr;
  vcl::Edit* EdtSearchName = nullptr;
  vcl::Button* Btnadd = nullptr;
  vcl::Button* BtnValue = nullptr;
  vcl::Button* BtnQuide = nullptr;

  // The condition of the edited class's saved rows: "tableid=" + class number.
  const std::string& TableCondition() const { return tableWhere_; }
  bool PageChangeAllowed() const { return allowPage_; }
  TSysMasterDetail& Edited() const { return edited_; }
  const PropertyTree& Tree() const { return tree_; }
  // The wizard behind "向导>>"; tests and the display layer may replace it.
  std::function<std::string(TSysMasterDetail&)> Wizard = RunWizard;

  // ---- the editing steps of the saved conditions; false: the action is aborted
  bool TryAdd();
  bool TryEdit();
  bool TrySave();
  bool TryDelete();

  // The actions run the hooks and change the state only when they succeed.
  void actAddExecute() override;
  void actEditExecute() override;
  void actSaveExecute() override;
  void actDeleteExecute() override;
  void actCancelExecute() override;
  void actRefreshExecute() override;

  // ---- handlers
  void PagbaseChanging(bool& allowChange);
  void CmbLogicChange();
  void CmbNameChange();
  void CmbSignChange();
  void BtnaddClick();
  void BtnValueClick();
  void BtnQuideClick();
  // The term of the current choices; empty after a refused choice (the message was shown).
  std::string BuildTerm();

 protected:
  void FormShow() override;

 private:
  void Browse();
  void SearchSaved();

  TSysMasterDetail& edited_;
  PropertyTree tree_;
  std::string tableWhere_;
  bool allowPage_ = true;
};

}  // namespace logquery
