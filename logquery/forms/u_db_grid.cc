/*
 * Gives the query screens' grids their services. Sorting by the marked column titles works
 * directly on the grid's client dataset, while locate, filter, the column chooser, layouts and
 * exports go through the Gridkit shared library. Each library service builds a GridkitUse on the
 * stack. It opens the library, looks up one function and, when it leaves scope, restores the
 * library's application and closes the library, so every call has its own load, call and unload.
 * The dialog services copy the library's answer text and pass it to ApplyLocateAnswer or
 * ApplyFilterAnswer, which split the bar-separated text and change the dataset.
 */
#include "logquery/forms/u_db_grid.h"

#include <dlfcn.h>

#include <exception>
#include <string>
#include <vector>

#include "addons/gridkit/gridkit_api.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "logquery/settings.h"
#include "platform/core/code_page.h"

namespace logquery {
namespace {

// The one index SortByMarkers owns: it is dropped and rebuilt on each sort, so no other index may
// use this name.
constexpr const char* kSortIndex = "SortIndexEh";

bool IsLargeField(dataset::FieldType type) {
  using T = dataset::FieldType;
  switch (type) {
    case T::kBlob:
    case T::kMemo:
    case T::kGraphic:
    case T::kFmtMemo:
    case T::kOleObject:
    case T::kDbaseOle:
    case T::kTypedBinary:
      return true;
    default:
      return false;
  }
}

// Splits at every bar and keeps empty pieces: "a||b" gives "a", "", "b", and a text without a bar
// gives one piece holding all of it.
std::vector<std::string> SplitBar(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

void ShowErrorBox(const char* utf8) { UApp().ShowError(core::Utf8ToHost(utf8)); }
void ShowInfoBox(const char* utf8) { UApp().ShowInfo(core::Utf8ToHost(utf8)); }

// The library's C interface takes opaque handles, so the module's application and the grid object
// are passed as their addresses, cast.
GkApplication* AppHandle() { return reinterpret_cast<GkApplication*>(ModuleApplication()); }
GkGrid* GridHandle(vcl::DBGrid& grid) { return reinterpret_cast<GkGrid*>(&grid); }

// One use of the library: loaded on construction, "SetOldApplication" and unloaded on
// destruction. Functions are looked up with their failure message.
class GridkitUse {
 public:
  // A failed open only shows the error box; Loaded and Find then answer false or nullptr, so no
  // exception comes from here.
  GridkitUse() {
    const std::string path = GridkitLibraryPath();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) ShowErrorBox("DLL文件打开失败，请查找！");
  }
  GridkitUse(const GridkitUse&) = delete;
  GridkitUse& operator=(const GridkitUse&) = delete;
  // SetOldApplication runs only after Find has succeeded at least once. It runs before dlclose
  // because its code lives in the library that dlclose may unmap.
  ~GridkitUse() {
    if (handle_ == nullptr) return;
    if (called_) {
      if (auto* restore = reinterpret_cast<void (*)()>(::dlsym(handle_, "SetOldApplication"))) {
        try {
          restore();
        } catch (...) {
          // Nothing of the library's own application may keep the module from unloading it.
        }
      }
    }
    ::dlclose(handle_);
  }

  bool Loaded() const { return handle_ != nullptr; }

  // The function, or nullptr after the link-error message.
  template <typename Fn>
  Fn Find(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) {
      ShowErrorBox("函数连接错误！");
      return nullptr;
    }
    // Set on a successful lookup, before the function is called, so the destructor restores the
    // library's application even when that call then throws.
    called_ = true;
    return reinterpret_cast<Fn>(symbol);
  }

 private:
  void* handle_ = nullptr;
  bool called_ = false;
};

// Runs a dialog function and copies its answer before the library goes away.
bool RunDialog(const char* name, vcl::DBGrid& grid, std::string* answer) {
  // use lives until the return, so the library stays loaded while fn runs and while its answer
  // text is copied.
  GridkitUse use;
  auto fn = use.Find<GkShowDialogFn>(name);
  if (fn == nullptr) return false;
  try {
    // The returned pointer may point into the library's memory, so it is copied into answer here,
    // before use unloads the library; a null answer becomes an empty text.
    const char* text = fn(AppHandle(), GridHandle(grid));
    *answer = text != nullptr ? std::string(text) : std::string();
  } catch (...) {
    // A throw from the dialog counts as no answer, and the caller then applies nothing.
    return false;
  }
  return true;
}

void RunExport(const char* name, vcl::DBGrid& grid, std::string_view fileName) {
  GridkitUse use;
  auto fn = use.Find<GkExportFn>(name);
  if (fn == nullptr) return;
  // The name is copied to get a NUL-terminated text for the C call, because a string_view need not
  // end in one; RunLayout copies key and user for the same reason.
  const std::string file(fileName);
  try {
    fn(AppHandle(), GridHandle(grid), file.c_str());
  } catch (...) {
  }
}

bool RunLayout(const char* name, vcl::DBGrid& grid, std::string_view key, std::string_view user) {
  GridkitUse use;
  auto fn = use.Find<GkLayoutFn>(name);
  if (fn == nullptr) return false;
  const std::string k(key);
  const std::string u(user);
  try {
    fn(GridHandle(grid), k.c_str(), u.c_str());
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

// Example: a setting of "Gridkit.so" gives the folder from ExeDir followed by that name, while any
// value holding a slash is used as it stands.
std::string GridkitLibraryPath() {
  std::string path = core::SettingValue(kGridkitLibrary);
  if (path.find('/') == std::string::npos) path = TUSystem().ExeDir() + path;
  return path;
}

void TUDbGrid::SortByMarkers(vcl::DBGrid& grid) {
  dataset::ClientDataSet* data = grid.DataSet();
  if (data == nullptr) return;
  std::string fields;
  std::string descending;
  // Columns come in the grid's order. Each usable field is joined into fields with ';', and each
  // descending one also into descending. Example: Name ascending and Date descending give fields
  // "Name;Date" and descending "Date".
  for (vcl::Column* column : grid.SortMarkedColumns()) {
    dataset::Field* field = column->GetField();
    if (field == nullptr || IsLargeField(field->DataType())) continue;
    if (!fields.empty()) fields += ';';
    fields += field->FieldName();
    if (column->GetSortMarker() == vcl::SortMarker::kDescending) {
      if (!descending.empty()) descending += ';';
      descending += field->FieldName();
    }
  }
  // The definitions are refreshed so FindIndex sees the current ones. The old sort index is
  // removed even when no new one follows, which leaves the dataset in its natural order.
  data->UpdateIndexDefs();
  if (data->FindIndex(kSortIndex) != nullptr) data->DeleteIndex(kSortIndex);
  if (!fields.empty()) {
    data->AddIndex({kSortIndex, fields, descending, ""});
    data->SetIndexName(kSortIndex);
  }
  data->First();
}

bool TUDbGrid::ApplyLocateAnswer(vcl::DBGrid& grid, std::string_view answer) {
  dataset::ClientDataSet* data = grid.DataSet();
  // An answer of at most one character answers false with no message and no change.
  if (data == nullptr || answer.size() <= 1) return false;
  std::vector<std::string> parts = SplitBar(answer);
  // Missing pieces become empty texts and extra pieces are dropped. Example: "x|Name|Smith|0|1"
  // searches field Name for Smith case-insensitively (piece 3 is not "1") and as a partial key
  // (piece 4 is "1"); piece 0 is never read.
  parts.resize(5);
  dataset::LocateOptions options;
  options.caseInsensitive = parts[3] != "1";
  options.partialKey = parts[4] == "1";
  bool found = false;
  try {
    // A value text that does not suit the field's type shows up as an exception from Locate, which
    // becomes the info box and false.
    found = data->Locate(parts[1], core::Variant(parts[2]), options);
  } catch (const std::exception&) {
    ShowInfoBox("数据类型不一致！");
    return false;
  }
  if (!found) ShowInfoBox("没有找到相应的数据行！");
  return found;
}

void TUDbGrid::ApplyFilterAnswer(vcl::DBGrid& grid, std::string_view answer) {
  dataset::ClientDataSet* data = grid.DataSet();
  if (data == nullptr || answer.size() <= 1) return;
  const std::size_t bar = answer.find('|');
  // Everything after the first bar is the filter, later bars included. With no bar the filter is
  // empty and filtering is still switched on.
  const std::string filter(bar == std::string_view::npos ? std::string_view()
                                                         : answer.substr(bar + 1));
  const std::string oldFilter = data->Filter();
  const bool oldFiltered = data->Filtered();
  try {
    data->SetFilter(filter);
    data->SetFiltered(true);
  } catch (const std::exception&) {
    // The rows stay as they were shown: a text that does not parse filters nothing.
    try {
      // Filtering goes off before the old text returns, and then the old on/off state is set back.
      // A failure while restoring is swallowed so that the error box still appears.
      data->SetFiltered(false);
      data->SetFilter(oldFilter);
      data->SetFiltered(oldFiltered);
    } catch (const std::exception&) {
    }
    ShowErrorBox("错误的过滤条件!");
  }
}

bool TUDbGrid::ShowLocate(vcl::DBGrid& grid) {
  if (grid.DataSet() == nullptr) return false;
  std::string answer;
  // A false from RunDialog covers a missing library, a missing function and a throwing dialog;
  // each ends here with the dataset unchanged.
  if (!RunDialog("xtShowLocate", grid, &answer)) return false;
  return ApplyLocateAnswer(grid, answer);
}

void TUDbGrid::ShowFilter(vcl::DBGrid& grid) {
  if (grid.DataSet() == nullptr) return;
  std::string answer;
  if (!RunDialog("xtShowFilter", grid, &answer)) return;
  ApplyFilterAnswer(grid, answer);
}

bool TUDbGrid::ShowColumns(vcl::DBGrid& grid, std::string_view layoutKey,
                           std::string_view userCode) {
  // The column chooser also takes the application handle, so it does not go through RunLayout as
  // the layout calls do.
  GridkitUse use;
  auto fn = use.Find<GkShowColumnFn>("xtShowColumn");
  if (fn == nullptr) return false;
  const std::string key(layoutKey);
  const std::string user(userCode);
  try {
    fn(AppHandle(), GridHandle(grid), key.c_str(), user.c_str());
  } catch (...) {
    return false;
  }
  return true;
}

void TUDbGrid::SaveColumns(vcl::DBGrid& grid, std::string_view layoutKey,
                           std::string_view userCode) {
  (void)RunLayout("SaveCurrentColumns", grid, layoutKey, userCode);
}

void TUDbGrid::LoadColumns(vcl::DBGrid& grid, std::string_view layoutKey,
                           std::string_view userCode) {
  // An empty user code is replaced by the session's user before the call, while SaveColumns passes
  // the code as given.
  const std::string user = userCode.empty() ? GetCurUserCode() : std::string(userCode);
  (void)RunLayout("LoadCurrentColumns", grid, layoutKey, user);
}

void TUDbGrid::ExportToExcel(vcl::DBGrid& grid, std::string_view fileName) {
  // Each export passes fileName through to the library function of its format; a failure ends
  // silently apart from the library's message boxes.
  RunExport("DbToExcel", grid, fileName);
}
void TUDbGrid::ExportToText(vcl::DBGrid& grid, std::string_view fileName) {
  RunExport("DbToTxt", grid, fileName);
}
void TUDbGrid::ExportToHtml(vcl::DBGrid& grid, std::string_view fileName) {
  RunExport("DbToHtml", grid, fileName);
}
void TUDbGrid::ExportToCsv(vcl::DBGrid& grid, std::string_view fileName) {
  RunExport("DbToCSV", grid, fileName);
}
void TUDbGrid::ExportToRtf(vcl::DBGrid& grid, std::string_view fileName) {
  RunExport("DbToRtf", grid, fileName);
}

}  // namespace logquery
