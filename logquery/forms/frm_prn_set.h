// Print formats: the binding to the report library Rptkit.so (`GetReport`) and the dialog
// `TFrmPrnSet` in which the user adds, edits, deletes, designs, previews and prints the formats
// (class 1023 rows) of one screen.
//
// The library is loaded by file name on first use and kept for the life of the module (until
// `UnloadRptkit`); a load that failed is tried again on the next use. Its messages name the
// library by the file name the host has always shown.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "addons/rptkit/rptkit_api.h"
#include "logquery/forms/frm_base.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

// One entry of a screen's print-table list: the dataset, its filter (the selected-rows condition
// of bill printing), its name ("MainCds" for the master entity) and its mode (1: the report
// library receives every table as a table and needs no filtering).
// `entity` is the class entity behind the dataset when there is one (the dataset type carries
// no run-time type of its own to tell it).
struct TPrnTable {
  dataset::ClientDataSet* dataSet = nullptr;
  std::string filter;
  std::string name;
  int mode = 0;
  TSysClassEntity* entity = nullptr;
};
// The entry of an entity.
inline TPrnTable PrnTableOf(TSysClassEntity& entity, std::string name, int mode = 0) {
  return TPrnTable{&entity, "", std::move(name), mode, &entity};
}
using TPrnTableList = std::vector<TPrnTable>;

// The file name of the report library: "Rptkit.so", found where the dynamic loader finds
// libraries; tests point it elsewhere. Changing it unloads a loaded library.
const std::string& RptkitLibraryPath();
void SetRptkitLibraryPath(std::string path);
// Forgets the loaded library (module unload); the next use loads it again. A report library
// that was loaded stays mapped for the life of the process (see frm_prn_set.cc).
void UnloadRptkit();
// A new report object in `*report` (the caller releases it): true. False with the reason shown
// ("文件 Rptkit.dll 打开失败。" or "无法从 Rptkit.dll 中获取函数 CreateReport。") and `*report`
// null.
bool GetReport(rptkit::IReport** report);

// Report object in a scope: released when it goes.
class ReportRef {
 public:
  ReportRef() = default;
  ~ReportRef() {
    if (report_ != nullptr) report_->Release();
  }
  ReportRef(const ReportRef&) = delete;
  ReportRef& operator=(const ReportRef&) = delete;
  rptkit::IReport** Out() { return &report_; }
  rptkit::IReport* operator->() const { return report_; }
  explicit operator bool() const { return report_ != nullptr; }

 private:
  rptkit::IReport* report_ = nullptr;
};

class TFrmPrnSet : public TfrmBase {
 public:
  enum State { kAdding = 0, kEditing = 1, kBrowsing = 2 };

  TFrmPrnSet(vcl::Component* owner, std::string_view funCode, TPrnTableList* tables);
  ~TFrmPrnSet() override;

  // ---- designed components
  vcl::PageControl* PgBase = nullptr;
  vcl::TabSheet* TbsSearch = nullptr;
  vcl::TabSheet* TbsEdit = nullptr;
  vcl::DBGrid* dgrdEdit = nullptr;
  vcl::GroupBox* GBEdit = nullptr;
  vcl::Edit* edtFunCode = nullptr;
  vcl::Edit* edtSerialNo = nullptr;
  vcl::Edit* edtPopName = nullptr;
  vcl::CheckBox* chkEnabled = nullptr;
  vcl::CheckBox* chkBill = nullptr;
  vcl::CheckBox* chkDefault = nullptr;
  vcl::CheckBox* chkAutoPrint = nullptr;
  vcl::Memo* memRemark = nullptr;
  vcl::Button *btnAdd, *btnEdit, *btnDelete, *btnSet, *btnExit, *btnSave, *btnCancel, *btnPre,
      *btnPrint;
  vcl::DataSource* dsPrn = nullptr;

  State DialogState() const { return state_; }
  std::int32_t SerialNo() const { return serial_; }
  TSysMasterDetail* Formats() const { return formats_.get(); }
  const std::string& FunCodeValue() const { return funCode_; }

  // ---- handlers
  void btnAddClick();
  void btnEditClick();
  void btnSaveClick();
  void btnCancelClick();
  void btnDeleteClick();
  void btnSetClick();
  void btnPreClick();
  void btnPrintClick();
  void btnExitClick() { Close(); }
  void PgBaseChanging(bool& allowChange) { allowChange = allowPage_; }
  void FormCanResize(bool& resize) { resize = false; }

 protected:
  void FormShow() override;

 private:
  enum class Output { kDesign, kPreview, kPrint };
  void OpenFormats();
  void AfterInsert();
  void SetState(State state);
  void SetButtons();
  void ShowRow();
  void StoreRow();
  void RunReport(Output output);
  void BuildColumns();

  std::string funCode_;
  TPrnTableList* tables_;
  std::unique_ptr<TSysMasterDetailOverlap> formats_;
  std::int32_t serial_ = 0;
  State state_ = kBrowsing;
  bool allowPage_ = true;
};

// Runs the dialog modally for a screen's function code and print tables: while it is open each
// table shows only the rows of its filter; the tables' filters and filtered flags are put back
// afterwards, also when the dialog raised.
void ShowPrnSet(std::string_view funCode, TPrnTableList& tables);

}  // namespace logquery
