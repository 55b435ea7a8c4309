// TUDbGrid: the grid services of the query screens. Sorting by the marked column titles is done
// here; locate, filter, the column chooser, column layouts and the exports are calls into the
// grid library Gridkit.so (addons/gridkit/gridkit_api.h).
//
// The library is loaded by file name (setting SL_GRIDKIT_LIBRARY) at every single use and
// unloaded afterwards, so that a library replaced while the program runs is the one used next
// and nothing of it stays mapped between uses. Each service: load (failure: the error box
// "DLL文件打开失败，请查找！"), look the function up (failure: "函数连接错误！" and unload), call
// it with the module's application object where it takes one, call "SetOldApplication" when the
// library has it, unload. No failure reaches the caller.
//
// Contract: user-interface thread only; the module must be loaded (message boxes, application).
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/db_grid.h"

namespace logquery {

// The library file the services load: the setting, with a bare file name taken from the
// program's folder.
std::string GridkitLibraryPath();

class TUDbGrid {
 public:
  TUDbGrid() = delete;

  // Rebuilds the index "SortIndexEh" of the grid's open dataset on the fields of the marked
  // columns in marking order (descending where the marker is), makes it current and goes to the
  // first row. Columns of large binary or memo fields, and columns without a field, are skipped;
  // with no usable mark the dataset goes back to its natural order.
  static void SortByMarkers(vcl::DBGrid& grid);

  // Locate dialog; true when a row was found (and made current).
  static bool ShowLocate(vcl::DBGrid& grid);
  // Filter dialog; the answer becomes the dataset's filter.
  static void ShowFilter(vcl::DBGrid& grid);
  // Column chooser; false when the library or its function could not be used.
  static bool ShowColumns(vcl::DBGrid& grid, std::string_view layoutKey, std::string_view userCode);
  static void SaveColumns(vcl::DBGrid& grid, std::string_view layoutKey, std::string_view userCode);
  // An empty user code means the session's user.
  static void LoadColumns(vcl::DBGrid& grid, std::string_view layoutKey, std::string_view userCode);

  static void ExportToExcel(vcl::DBGrid& grid, std::string_view fileName);
  static void ExportToText(vcl::DBGrid& grid, std::string_view fileName);
  static void ExportToHtml(vcl::DBGrid& grid, std::string_view fileName);
  static void ExportToCsv(vcl::DBGrid& grid, std::string_view fileName);
  static void ExportToRtf(vcl::DBGrid& grid, std::string_view fileName);

  // Applies a locate answer ("x|fields|value|case|partial") to the grid's dataset with the
  // messages of a failed search; true when found. Public for the tests of the answer forms.
  static bool ApplyLocateAnswer(vcl::DBGrid& grid, std::string_view answer);
  // Applies a filter answer ("x|filter"); a text of at most one character changes nothing.
  static void ApplyFilterAnswer(vcl::DBGrid& grid, std::string_view answer);
};

}  // namespace logquery
