// TfrmBaseAAC: the single-grid query screen. A condition bar at the top holds the search panel
// generated from the master's descriptor, a drop-down of saved conditions, the button of the
// condition builder and a free condition edit; below it a read-only grid over the master.
//
// The search (actRefreshExecute) joins, with " and ": the panel's condition P, the free text F
// in parentheses, the screen's fixed condition X (FixedWhere, set by derived screens), the host's
// extra condition, and the organisation condition D in parentheses; absent parts are left out,
// and D alone is used when nothing else is given. The row that was current before the search is
// found again by its key values afterwards (a row that is gone is simply not found).
//
// The grid's column layout is loaded at show and saved at close under the form's name +
// "dgrdsearch" for the session's user. The tree on the left is hidden at show.
//
// SpeedButton1 opens the condition builder over the master's saved conditions
// (OpenConditionBuilder); the first items of the print popups (DoDefaultPrint / DoDefaultPreview)
// print the grid.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <string>

#include "logquery/forms/frm_base_aa.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmBaseAAC : public TfrmBaseAA {
 public:
  static constexpr std::int32_t kFixedColour = 15659506;  // 0xEEF1F2
  static constexpr int kConditionBarHeight = 39;

  explicit TfrmBaseAAC(vcl::Component* owner);
  ~TfrmBaseAAC() override;

  // ---- designed components
  vcl::Panel* Panel1 = nullptr;
  vcl::GroupBox* GBwhere = nullptr;
  vcl::Label* lbsearch = nullptr;
  vcl::ComboBox* Cmbsearch = nullptr;
  vcl::SpeedButton* SpeedButton1 = nullptr;
  vcl::Edit* Edtsearch = nullptr;
  vcl::DBGrid* dgrdsearch = nullptr;
  vcl::PrintDBGrid* PDBGMain = nullptr;
  vcl::TreeView* fcDBTreeView1 = nullptr;
  vcl::Splitter* Splitter1 = nullptr;

  // The column list handed to the search; emptied by SetLangCaption.
  std::string SearchColumns;

  // The condition the search would run with now (steps 2 to 5 of the search).
  std::string CombinedWhere();
  // The layout key of the grid: the form's name + "dgrdsearch".
  std::string LayoutKey() const { return Name() + "dgrdsearch"; }

  void SetLangCaption() override;
  void actPreviewExecute() override;
  void actPrintExecute() override;
  void actRefreshExecute() override;
  void DoAfterActionStatus() override;
  void DoDefaultPrint() override;
  void DoDefaultPreview() override;

  // ---- published handlers
  virtual void SpeedButton1Click();
  virtual void CmbsearchChange();
  virtual void PopDbgridPopup() {}
  // Reloads the saved-conditions drop-down for the master's class.
  void ReloadSavedWheres();

 protected:
  void FormShow() override;
  virtual void FormClose();
  // The condition builder (EditWheres) over the master's saved conditions; the drop-down is
  // reloaded after it. Nothing without a master.
  virtual void OpenConditionBuilder();

 private:
  std::string layoutUser_;
  bool layoutLoaded_ = false;
};

}  // namespace logquery
