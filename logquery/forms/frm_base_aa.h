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
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/db_grid.h"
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
  // The grids' popup: column chooser, filter, locate and the exports act on the grid it was
  // opened on (see TargetGrid).
  vcl::PopupMenu* PopDbgrid = nullptr;
  // Workflow status rows of the master's records (LoadWflStatus) and its link to the master.
  dataset::ClientDataSet cdsStatus;
  std::string WflKeyFields;
  std::string WflStatusText;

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
  // Ellipsis of a reference column: only while adding or editing, the column's property opens
  // the reference chooser (ChooseReference) with its reference condition as fixed condition, and
  // the chosen value is written into the record. One chooser at a time.
  virtual void GridRefButtonClick(vcl::Column& column);
  // Ellipsis of a long-text column: the field's content goes to the long-text editor
  // (EditLongTextOf), read-only unless adding or editing; a changed text is written back.
  virtual void GridTextButtonClick(vcl::Column& column);
  // The reference chooser (ChooseForProp, with the property's RefKind) over `prop` of `entity`;
  // true with the chosen value in `*value` when one was chosen.
  virtual bool ChooseReference(TSysClassEntity& entity, TSysPropDesc& prop,
                               std::string_view fixedCondition, std::string* value);
  // The long-text editor (EditLongText); true when the text was changed.
  virtual bool EditLongTextOf(std::string* text, bool readOnly);
  // The workflow filter of the base screen, then the status rows of the master's class.
  void DoWflFilter(TSysClassEntity* entity) override;

  // Fills `items` with the names of the saved conditions of a class (-1: the master's class),
  // after "关联条件" when the host gave an extra condition.
  void LoadSavedWheres(std::vector<std::string>* items, std::int32_t classId);
  // The entity of the saved conditions (class SearchMasterID), created on first use so that a
  // screen that never lists them asks the server nothing.
  TSysMasterDetail* SavedWheres();
  // Selects `item` in `combo`, shows the extra condition in `edit` and empties every date range
  // of the panel so that the ranges add nothing until the user sets them again.
  virtual void SelectLinkedWhere(int item, vcl::ComboBox& combo, vcl::Edit& edit);

  // ---- status bar (panel 0 state, 1 record counts, 2 row number)
  // The entity whose state and counts the status bar shows; the master unless overridden.
  virtual TSysClassEntity* StatusEntity() const { return MasterEntity(); }
  virtual void ShowRecordStatus();
  void ShowRowNo();

  // ---- editing hooks, in the order the editing actions call them
  virtual void DoBeforeSave() {}
  virtual void DoBeforeAdd() {}
  virtual void DoBeforeDelete() {}
  virtual void DoBeforeEdit() {}
  virtual void DoAfterSave() {}
  virtual void DoAfterAdd() {}
  virtual void DoAfterDelete() {}
  virtual void DoAfterEdit() {}
  virtual void PerformSave() {}
  virtual void PerformAdd() {}
  virtual void PerformReserved() {}
  virtual void PerformDelete() {}
  virtual void PerformEdit() {}

  // Sends the operation-log entry (Icomm 333: login, caption, text); a failed or negative
  // answer goes to the local network error log instead. Never raises.
  virtual void LogOperation(std::string_view text);
  // Re-reads the time stamp of the master's current record from the server (Icomm 319) into
  // its stamp column (the first property of data type 27), without marking the row changed.
  // False when the class has no stamp column, no key, or the server answered no value.
  bool RefreshRecordStamp();
  // Icomm 330; true when the server answered rows, which then fill cdsStatus.
  virtual bool LoadWflStatus(std::string_view keyText, std::int32_t classId,
                             std::string_view condition);

  // Prints (or previews) a printable grid with the caption, printed-by and time texts.
  void PrintGrid(vcl::PrintDBGrid& printable, bool preview);
  // Prints (previews) through the screen's default print format: the popup item of the format
  // whose "DefValue" is "1", else the popup's first item; nothing while the screen has no
  // format rows (PrintFormats().PrnFormat).
  void PrintDefaultFormat(bool preview);

  // The grid a grid action works on: the grid PopDbgrid was opened on when the action came from
  // that popup; otherwise (unless `popupOnly`) the first focusable grid whose popup is PopDbgrid.
  vcl::DBGrid* TargetGrid(const vcl::Action& action, bool popupOnly) const;

  // ---- overridden actions
  void actAddExecute() override;
  void actEditExecute() override;
  void actDeleteExecute() override;
  void actSaveExecute() override;
  void actCancelExecute() override;
  void actRefreshExecute() override;
  void actColumnExecute() override;
  void actFiltExecute() override;
  void actFindExecute() override;
  void actConvertToExcelExecute() override;
  void actConvertToTextExecute() override;
  void actConvertToHtmlExecute() override;
  void actConvertToCvsExecute() override;
  void actConvertToRtfExecute() override;

  int CharWidth() const { return charWidth_; }
  int ColumnWidth() const { return columnWidth_; }

 protected:
  void PrepareGrids() override;
  // The clock of the print-time text; tests pin it.
  virtual core::DateTime Now() const;

 private:
  void Export(const vcl::Action& action, const char* extension,
              void (*exporter)(vcl::DBGrid&, std::string_view));
  void AddSearchCtrl(TSysClassEntity& entity, TSysPropDesc& prop, vcl::GroupBox& box);
  // Places a label and its control at the current position; answers the control's left.
  void Place(vcl::GroupBox& box, vcl::Label* label, vcl::Control* control, int width);

  std::unique_ptr<TSysMasterDetail> savedWheres_;
  bool choosing_ = false;
  std::vector<TSearchCtrl> searchCtrls_;
  int charWidth_ = 0;
  int usableWidth_ = 0;
  int columnWidth_ = 0;
  int x_ = 0;
  int y_ = 0;
  int serial_ = 0;
};

}  // namespace logquery
