// Printing through stored print formats: the print and preview menus built from the enabled
// class 1023 rows of a screen's function code, the printing of a format over the screen's print
// tables (with the bill mode, which prints only the selected records, raises their print
// counters on the server and stamps them locally) and the print-format settings action.
//
// `TPrintFormats` works on a screen given by reference (its popups `PopMPrint` / `PopMPrev`, its
// `IsAutoSearch`, function code and `PrnSelectDBGridEh`). Every TfrmBaseA screen owns one
// (`PrintFormats()`), wires the popups' first items, the refresh after printing and its
// settings action to it, and fills it at show.
//
// Conditions. The selected-rows condition quotes every key value with its inner quotes doubled,
// so that a key holding a quote neither breaks the filter nor the server's condition.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "logquery/forms/frm_base.h"
#include "logquery/forms/frm_prn_set.h"
#include "platform/vcl/db_grid.h"

namespace logquery {

class TPrintFormats {
 public:
  explicit TPrintFormats(TfrmBaseA& form);
  ~TPrintFormats();
  TPrintFormats(const TPrintFormats&) = delete;
  TPrintFormats& operator=(const TPrintFormats&) = delete;

  TPrnTableList PrnTableList;
  // The enabled formats of the screen (class 1023), created by the first LoadPrnFormatMenu.
  std::unique_ptr<TSysMasterDetail> PrnFormat;
  // The first item of each popup ("打印", "预览"); nothing by default.
  std::function<void()> DoDefaultPrint, DoDefaultPreview;
  // Re-reads a print table after printing (a screen's RefreshPrnTables); nothing by default.
  std::function<void(dataset::ClientDataSet&)> RefreshPrnTables;

  void LoadPrnFormatMenu();
  // `item` null: nothing happens (the sender must be a menu item). Mode 0 print, 1 preview,
  // 2 the library's third output (PrintTo).
  void DoPrnFormat(vcl::MenuItem* item, int mode);
  void PrnFormatPrintClick(vcl::MenuItem& item) { DoPrnFormat(&item, 0); }
  void PrnFormatPreviewClick(vcl::MenuItem& item) { DoPrnFormat(&item, 1); }
  // Icomm 341 for the rows of `condition`, when the dataset is open, has rows and has the
  // print count or date column.
  void UpdatePrnTimes(dataset::ClientDataSet& rows, std::string_view condition);
  void actPrintSetExecute();
  // The entity of a print table's dataset (null when the table holds none).
  TSysClassEntity* EntityOf(const dataset::ClientDataSet* rows) const;

 private:
  TfrmBaseA& form_;
  bool settingsOpen_ = false;
};

// The condition of the grid's selected rows (the current row when none is selected): per row
// the key columns as COLUMN='VALUE' joined by " and ", the rows joined by " or "; empty unless
// the grid shows `entity`.
std::string GetSelectedWhere(vcl::DBGrid* grid, TSysClassEntity* entity);

}  // namespace logquery
