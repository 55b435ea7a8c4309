// The condition wizard `TfrmQuideOne`: the user checks properties of an entity and its details
// on the first page, gives up to three values for each on the second, and gets one condition:
// the values of one property are alternatives (or), the properties are joined with and.
//
// The tree view of this platform has no check boxes of its own; the wizard keeps the checked
// nodes itself (`SetChecked`, `Checked`), which is what the display layer draws as check marks.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "logquery/forms/frm_base.h"
#include "logquery/forms/frm_where.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmQuideOne : public TfrmBase {
 public:
  // One value row of the second page.
  struct ValueRow {
    vcl::TreeNode* node = nullptr;
    vcl::Label* label = nullptr;
    vcl::ComboBox* values[3] = {};
  };

  TfrmQuideOne(vcl::Component* owner, TSysMasterDetail& entity);
  ~TfrmQuideOne() override;

  // ---- designed components
  vcl::PageControl* PgCBase = nullptr;
  vcl::TabSheet* TabsOne = nullptr;
  vcl::TabSheet* TabsTwo = nullptr;
  vcl::TreeView* fcTVName = nullptr;
  vcl::Panel* SBTwo = nullptr;
  vcl::Memo* MemWhere = nullptr;
  vcl::Button* BtnCreate = nullptr;
  vcl::Button* BtnClear = nullptr;
  vcl::Button* BtnPrior = nullptr;
  vcl::Button* BtnNext = nullptr;
  vcl::Button* BtnCancel = nullptr;

  void SetChecked(vcl::TreeNode* node, bool checked);
  bool Checked(const vcl::TreeNode* node) const { return checked_.count(node) > 0; }
  const std::vector<ValueRow>& Rows() const { return rows_; }
  const PropertyTree& Tree() const { return tree_; }
  const std::string& Result() const { return result_; }

  // ---- handlers
  void FormCanResize(bool& resize) { resize = false; }
  void PgCBaseChanging(bool& allowChange) { allowChange = false; }
  void BtnNextClick();
  void BtnPriorClick();
  void BtnCreateClick();
  void BtnClearClick();
  void BtnCancelClick();

 protected:
  void FormShow() override;

 private:
  void ClearRows();

  TSysMasterDetail& entity_;
  PropertyTree tree_;
  std::set<const vcl::TreeNode*> checked_;
  std::vector<ValueRow> rows_;
  std::string result_;
};

}  // namespace logquery
