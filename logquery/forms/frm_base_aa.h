// TfrmBaseAA: the query screen. From the class descriptor of an entity it generates a panel of
// search controls and turns what the user put in them into the condition text of a search; it
// also restricts searches to the user's organisation when the class has an organisation column.
//
// Conditions. Every value taken from a search control reaches the server as a literal that
// cannot end early: texts and keys are quoted with inner quotes doubled, numbers must parse as
// numbers, dates come from date pickers. Field names come from the descriptor only.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/forms/frm_base.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

// One generated search control.
struct TSearchCtrl {
  vcl::Control* control = nullptr;
  std::string caption;
  std::string fieldName;
  std::string kindTag;  // "Tcombobox", "TdbeditEhBut", "TDBNumberEditEh", "TDateTimePicker",...
  int dataType = 0;
  vcl::Control* secondControl = nullptr;  // the "to" picker of a date range
  std::vector<std::string> keys;          // key values of a drop-down, parallel to its items
};

enum class SearchKind { kNumeric, kDate, kText, kCheck, kOther };
// The control kind of a property's data type code.
SearchKind SearchKindOf(int dataType);

class TfrmBaseAA : public TfrmBaseA {
 public:
  // Layout of the search panel, in pixels.
  static constexpr int kCtrlHeight = 20;
  static constexpr int kLabelOffset = 20;
  static constexpr int kLabelAllowance = 84;
  static constexpr int kLeftMargin = 10;
  static constexpr int kTopMargin = 10;
  static constexpr int kVGap = 4;
  static constexpr int kHGap = 4;
  static constexpr int kColumns = 4;
  static constexpr int kRowPitch = 24;

  explicit TfrmBaseAA(vcl::Component* owner);
  ~TfrmBaseAA() override;

  vcl::StatusBar* StatusBar1 = nullptr;

  // The organisation column and code; a derived screen empties the code to lift the restriction.
  std::string OrgField = "OrgCode";
  std::string OrgCodeValue;
  std::string FixedWhere;
  std::string OrderText;

  void BuildSearchPanel(TSysClassEntity& entity, vcl::GroupBox& groupBox);
  const std::vector<TSearchCtrl>& SearchCtrls() const { return searchCtrls_; }
  std::string GetSearchWhere() const;
  virtual std::string GetDefaultWhere(TSysClassEntity* entity) const;
  // Rebuilds the grid's columns from the descriptor: a selection column for classes in select
  // mode, then every visible, browsable property in display order, with the total row.
  void BuildGridColumns(TSysClassEntity& entity, vcl::DBGrid& grid, bool colourEditable);
  // Ellipsis of a reference column and of a long-text column (screens override them).
  virtual void GridRefButtonClick(vcl::Column& column) { (void)column; }
  virtual void GridTextButtonClick(vcl::Column& column) { (void)column; }

  // Fills `items` with the names of the saved conditions of a class (-1: the master's class),
  // after "关联条件" when the host gave an extra condition.
  void LoadSavedWheres(std::vector<std::string>* items, std::int32_t classId);
  // The entity of the saved conditions (class SearchMasterID), created on first use so that a
  // screen that never lists them asks the server nothing.
  TSysMasterDetail* SavedWheres();
  // Selects `item` in `combo`, shows the extra condition in `edit` and empties every date range
  // of the panel so that the ranges add nothing until the user sets them again.
  virtual void SelectLinkedWhere(int item, vcl::ComboBox& combo, vcl::Edit& edit);

  int CharWidth() const { return charWidth_; }
  int ColumnWidth() const { return columnWidth_; }

 private:
  void AddSearchCtrl(TSysClassEntity& entity, TSysPropDesc& prop, vcl::GroupBox& box);
  // Places a label and its control at the current position; answers the control's left.
  void Place(vcl::GroupBox& box, vcl::Label* label, vcl::Control* control, int width);

  std::unique_ptr<TSysMasterDetail> savedWheres_;
  std::vector<TSearchCtrl> searchCtrls_;
  int charWidth_ = 0;
  int usableWidth_ = 0;
  int columnWidth_ = 0;
  int x_ = 0;
  int y_ = 0;
  int serial_ = 0;
};

}  // namespace logquery
