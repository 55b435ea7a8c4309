/*
 * Builds the print and preview popups from stored print formats and runs a chosen format over the
 * screen's print tables. LoadPrnFormatMenu adds a default item to each popup, then a print item
 * and a preview item for each enabled format row of the function code; the item's tag marks a bill
 * format. DoPrnFormat finds the format row again by the item's caption, so formats with equal
 * names resolve to the first. In bill mode the first table is filtered to the selected rows' key
 * condition and printed, and the print counters are raised both on the server and in the local
 * rows. One restore step puts back every temporary filter, the cursor position and the flags, on
 * success and on failure.
 */
#include "logquery/forms/print_formats.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "hosts/client/server_interface.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/vcl/application.h"

namespace logquery {
namespace {

constexpr std::int32_t kOpPrintStamp = 341;

std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// The key properties of an entity, by number.
std::vector<const TSysPropDesc*> KeyProps(const TSysClassEntity& entity) {
  std::vector<const TSysPropDesc*> keys;
  const TSysClassDesc& desc = entity.ClassDesc();
  for (int p = 0; p < desc.PropCount(); ++p) {
    if (desc.PropAt(p)->IsKey) keys.push_back(desc.PropAt(p));
  }
  // A stable sort by PropId keeps declaration order among equal ids, so the key column order, and
  // with it the condition text and the Locate key list, is fixed for a class.
  std::stable_sort(keys.begin(), keys.end(), [](const TSysPropDesc* a, const TSysPropDesc* b) {
    return a->PropId < b->PropId;
  });
  return keys;
}

// Reads the entity's current record. Key columns missing from the dataset are skipped, and each
// term keeps a trailing space: keys Id and Sub holding 7 and a'b give "Id='7' and Sub='a''b' ".
std::string RowWhere(const TSysClassEntity& entity) {
  std::string out;
  for (const TSysPropDesc* key : KeyProps(entity)) {
    const dataset::Field* field = entity.FindField(key->FieldName);
    if (field == nullptr) continue;
    if (!out.empty()) out += " and ";
    out += std::string(core::Trim(key->FieldName)) + "='" + DoubleQuotes(field->AsString()) + "' ";
  }
  return out;
}

}  // namespace

std::string GetSelectedWhere(vcl::DBGrid* grid, TSysClassEntity* entity) {
  if (grid == nullptr || entity == nullptr) return "";
  // The grid must show exactly this entity's dataset; any other dataset yields an empty condition
  // rather than keys read from the wrong rows.
  if (grid->DataSet() != static_cast<dataset::ClientDataSet*>(entity)) return "";
  if (!entity->Active() || entity->IsEmpty()) return "";
  const std::vector<dataset::Bookmark> selected = grid->SelectedRows();
  // Without a multi-selection only the current row contributes.
  if (selected.empty()) return RowWhere(*entity);
  const dataset::Bookmark at = entity->GetBookmark();
  std::string out;
  // Controls stay disabled while the cursor jumps between bookmarks, and the starting row is
  // restored before they are enabled again.
  entity->DisableControls();
  for (const dataset::Bookmark mark : selected) {
    // Rows whose bookmarks no longer resolve are skipped; the emptiness check keeps a skipped
    // first row from leaving a leading " or ".
    if (!entity->BookmarkValid(mark)) continue;
    entity->GotoBookmark(mark);
    if (!out.empty()) out += " or ";
    out += RowWhere(*entity);
  }
  // If the starting row is gone, the cursor stays on the last selected row visited.
  if (entity->BookmarkValid(at)) entity->GotoBookmark(at);
  entity->EnableControls();
  return out;
}

TPrintFormats::TPrintFormats(TfrmBaseA& form) : form_(form) {}

TPrintFormats::~TPrintFormats() = default;

// The first table with this dataset and a non-null entity wins; tables sharing the dataset without
// an entity are passed over.
TSysClassEntity* TPrintFormats::EntityOf(const dataset::ClientDataSet* rows) const {
  for (const TPrnTable& table : PrnTableList) {
    if (table.dataSet == rows && table.entity != nullptr) return table.entity;
  }
  return nullptr;
}

void TPrintFormats::LoadPrnFormatMenu() {
  // Both popups are cleared first, so a second call (the settings action makes one) rebuilds the
  // menus instead of adding duplicates.
  form_.PopMPrint->Items().Clear();
  form_.PopMPrev->Items().Clear();
  auto* print = new vcl::MenuItem(&form_);
  print->SetCaption(Host("打印"));
  print->onClick = [this](vcl::MenuItem&) {
    if (DoDefaultPrint) DoDefaultPrint();
  };
  form_.PopMPrint->Items().Add(print);
  auto* preview = new vcl::MenuItem(&form_);
  preview->SetCaption(Host("预览"));
  preview->onClick = [this](vcl::MenuItem&) {
    if (DoDefaultPreview) DoDefaultPreview();
  };
  form_.PopMPrev->Items().Add(preview);
  // Formats are stored per function code: a screen the host gave none has none, and the server
  // is not asked.
  if (core::Trim(form_.FunCode).empty()) return;
  try {
    // The format entity is created once and then reused; a failing Init leaves PrnFormat null, so
    // the next call tries again.
    if (PrnFormat == nullptr) {
      auto formats = std::make_unique<TSysMasterDetail>(1023);
      if (!formats->Init(static_cast<int>(form_.LanguageType))) return;
      formats->AutoSave = false;
      PrnFormat = std::move(formats);
    }
    if (!PrnFormat->SearchWhere(
            "FunCode='" + DoubleQuotes(form_.FunCode) + "' and IsEnabled='" + "1" + "' ", "", 0,
            1)) {
      return;
    }
    for (PrnFormat->First(); !PrnFormat->Eof(); PrnFormat->Next()) {
      const std::string name = PrnFormat->FieldByName("PopName").AsString();
      // The bill flag becomes the item's tag: 1 when IsBill is "1", otherwise 0. DoPrnFormat
      // compares the tag with 1.
      const int bill = std::string(core::Trim(PrnFormat->FieldByName("IsBill").AsString())) == "1";
      // Auto-print formats still get menu items, but hidden ones.
      const bool hidden =
          std::string(core::Trim(PrnFormat->FieldByName("IsAutoPrint").AsString())) == "1";
      // Pass 0 adds to the print popup and pass 1 to the preview popup; both items carry the same
      // caption, which is what DoPrnFormat matches on.
      for (int popup = 0; popup < 2; ++popup) {
        auto* item = new vcl::MenuItem(&form_);
        item->SetCaption(name);
        item->SetTag(bill);
        item->SetVisible(!hidden);
        if (popup == 0) {
          item->onClick = [this](vcl::MenuItem& sender) { PrnFormatPrintClick(sender); };
          form_.PopMPrint->Items().Add(item);
        } else {
          item->onClick = [this](vcl::MenuItem& sender) { PrnFormatPreviewClick(sender); };
          form_.PopMPrev->Items().Add(item);
        }
      }
    }
  } catch (const std::exception&) {
    // The menus stay as far as they were built.
  }
}

void TPrintFormats::UpdatePrnTimes(dataset::ClientDataSet& rows, std::string_view condition) {
  if (!rows.Active() || rows.IsEmpty()) return;
  const bool hasTimes = rows.FindField("PrnTimes") != nullptr;
  const bool hasDate = rows.FindField("PrnDate") != nullptr;
  // Without a count or date column there is nothing to stamp, so the server is not called.
  if (!hasTimes && !hasDate) return;
  const TSysClassEntity* entity = EntityOf(&rows);
  // A dataset that is no print table with an entity sends class 0.
  const std::int32_t classId = entity != nullptr ? entity->ClassID() : 0;
  // The arguments are positional: login id, an empty string, class, the date and count column
  // names that exist (empty when absent), the current time, the integer 1 and the row condition.
  std::vector<net::Argument> args = {
      {core::Variant(core::HostToUtf16(GetCurLoginId()))},
      {core::Variant(std::u16string())},
      {core::Variant(classId)},
      {core::Variant(hasDate ? std::u16string(u"PrnDate") : std::u16string())},
      {core::Variant(hasTimes ? std::u16string(u"PrnTimes") : std::u16string())},
      {core::Variant::FromDate(core::Now())},
      {core::Variant(std::int32_t{1})},
      {core::Variant(core::HostToUtf16(condition))},
  };
  const hostclient::ServerRef server = ConnectIcomm();
  core::Variant result;
  std::string error;
  // A failed call raises EServerError with the server's message text; the result variant is never
  // read.
  if (!server->Invoke(kOpPrintStamp, args, &result, &error)) {
    throw EServerError(core::Utf8ToHost(error));
  }
}

void TPrintFormats::DoPrnFormat(vcl::MenuItem* item, int mode) {
  // The printer check comes first, so without a printer even a preview is refused.
  if (vcl::PrinterFor(&form_) == nullptr) {
    UApp().ShowError(Host("没有装载打印机，请安装打印机！！！"));
    return;
  }
  if (item == nullptr || PrnFormat == nullptr || !PrnFormat->Active() || PrnTableList.empty()) {
    return;
  }
  bool found = false;
  // A linear scan by caption that leaves PrnFormat's cursor on the matched row when LoadFormat is
  // called.
  for (PrnFormat->First(); !PrnFormat->Eof(); PrnFormat->Next()) {
    if (PrnFormat->FieldByName("PopName").AsString() == item->Caption()) {
      found = true;
      break;
    }
  }
  if (!found) return;

  const bool autoSearch = form_.IsAutoSearch;
  // IsAutoSearch is off for the whole run; every exit path, early or through restore, puts the
  // saved value back.
  form_.IsAutoSearch = false;
  ReportRef report;
  if (!GetReport(report.Out())) {
    form_.IsAutoSearch = autoSearch;
    return;
  }
  const rptkit::ReportHandle handle = report->LoadFormat(PrnFormat.get());
  if (handle == 0) {
    form_.IsAutoSearch = autoSearch;
    return;
  }
  // The first print table drives key capture, the bill filter, the empty-data check and local
  // stamping.
  dataset::ClientDataSet& first = *PrnTableList.front().dataSet;
  const bool bill = item->Tag() == 1;
  // Records, by table index, the filter text and flag this run replaced, so that restore can put
  // them back.
  struct Kept {
    std::size_t index;
    std::string filter;
    bool filtered;
  };
  std::vector<Kept> kept;
  std::string keyNames;
  std::vector<core::Variant> keyValues;
  bool controlsDisabled = false;

  // Restore runs in this order: filters back, cursor relocated by the saved keys, tables
  // refreshed, controls enabled, auto-search restored, format freed. A single key passes its value
  // directly; several go as a variant array. The Locate result is ignored.
  auto restore = [&] {
    for (const Kept& k : kept) {
      dataset::ClientDataSet& rows = *PrnTableList[k.index].dataSet;
      rows.SetFiltered(false);
      rows.SetFilter(k.filter);
      rows.SetFiltered(k.filtered);
    }
    if (!keyNames.empty() && first.Active()) {
      dataset::LocateOptions options;
      options.partialKey = true;
      const core::Variant values = keyValues.size() == 1
                                       ? keyValues.front()
                                       : core::Variant::FromVariants(std::move(keyValues));
      (void)first.Locate(keyNames, values, options);
    }
    if (RefreshPrnTables) RefreshPrnTables(first);
    if (controlsDisabled) first.EnableControls();
    form_.IsAutoSearch = autoSearch;
    report->FreeFormat(handle);
  };

  try {
    // Table mode 1 adds the tables and outputs directly, with no key capture, filtering or
    // stamping; any mode other than 0, including 2, previews here.
    if (PrnTableList.front().mode == 1) {
      for (const TPrnTable& table : PrnTableList) report->AddTable(handle, table.dataSet);
      if (mode != 0) {
        report->Preview(handle);
      } else {
        report->Print(handle, 1);
      }
      restore();
      return;
    }
    // Key column names joined by ';' and their current values are captured so that restore can
    // find the same record after filtering and refresh.
    if (TSysClassEntity* entity = PrnTableList.front().entity;
        entity != nullptr && first.Active() && !first.IsEmpty()) {
      for (const TSysPropDesc* key : KeyProps(*entity)) {
        const dataset::Field* field = first.FindField(key->FieldName);
        if (field == nullptr) continue;
        if (!keyNames.empty()) keyNames += ";";
        keyNames += field->FieldName();
        keyValues.push_back(field->Value());
      }
    }
    first.DisableControls();
    controlsDisabled = true;
    // The rows the grid has selected, taken before any filter can hide the current one.
    vcl::DBGrid* const selectGrid = form_.PrnSelectDBGridEh;
    const std::vector<dataset::Bookmark> selected =
        selectGrid != nullptr ? selectGrid->SelectedRows() : std::vector<dataset::Bookmark>{};
    const dataset::Bookmark current = first.GetBookmark();
    // The condition is written into the first table's filter entry and stays there after the run.
    // When the grid shows another dataset or none, it is empty and the first table is not
    // filtered.
    if (bill) {
      PrnTableList.front().filter = GetSelectedWhere(
          selectGrid, selectGrid != nullptr ? EntityOf(selectGrid->DataSet()) : nullptr);
    }
    for (std::size_t i = 0; i < PrnTableList.size(); ++i) {
      TPrnTable& table = PrnTableList[i];
      // In bill mode every table with a non-empty filter entry gets filtered, not only the first;
      // its original filter is saved first.
      if (bill && !table.filter.empty()) {
        kept.push_back({i, table.dataSet->Filter(), table.dataSet->Filtered()});
        table.dataSet->SetFilter(table.filter);
        table.dataSet->SetFiltered(true);
      }
      report->AddDataSet(handle, table.dataSet);
    }
    // This check comes after filtering, so a bill condition that matches no rows stops here.
    if (!first.Active() || first.IsEmpty()) {
      UApp().ShowError(Host("没有要打印的数据！"));
      restore();
      return;
    }
    bool printed = false;
    switch (mode) {
      case 0:
        printed = report->Print(handle, 1);
        break;
      case 1:
        report->Preview(handle);
        break;
      default:
        // Only print and PrintTo set printed; a preview leaves it false.
        printed = report->PrintTo(handle, 0, 0, 1);
        break;
    }
    // Only a format that went to the printer counts as printed.
    if (bill && printed && mode != 1) {
      // The server receives the same filter text the rows were printed under, which may be empty.
      UpdatePrnTimes(first, PrnTableList.front().filter);
      dataset::Field* times = first.FindField("PrnTimes");
      dataset::Field* date = first.FindField("PrnDate");
      dataset::Field* time = first.FindField("PrnTime");
      if (times != nullptr && date != nullptr) {
        // Local stamps go to the selected rows, or to the row that was current before filtering
        // when none was selected.
        std::vector<dataset::Bookmark> stamped = selected;
        if (stamped.empty()) stamped.push_back(current);
        const core::DateTime now = core::Now();
        for (const dataset::Bookmark mark : stamped) {
          if (!first.BookmarkValid(mark)) continue;
          first.GotoBookmark(mark);
          first.Edit();
          times->SetAsString(std::to_string(times->AsInteger() + 1));
          date->SetAsString(UString().DateText(now));
          if (time != nullptr) time->SetAsString(UString().TimeText(now));
          // The qualified call is non-virtual, so ClientDataSet's own Post runs even if the entity
          // overrides it.
          first.dataset::ClientDataSet::Post();
          // Merged: the stamps are the server's own values already, nothing goes back.
          first.MergeChangeLog();
        }
      }
    }
  } catch (...) {
    try {
      // A stamp edit left half done is cancelled before restore, again through the non-virtual
      // base call.
      if (first.State() == dataset::DataSetState::kEdit) first.dataset::ClientDataSet::Cancel();
      restore();
    } catch (...) {
    }
    throw;
  }
  restore();
}

void TPrintFormats::actPrintSetExecute() {
  // One settings dialog at a time: a second request while it runs is ignored.
  if (PrnTableList.empty() || settingsOpen_) return;
  settingsOpen_ = true;
  // The guard clears settingsOpen_ on every exit, including an exception from the dialog.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{settingsOpen_};
  dataset::ClientDataSet& first = *PrnTableList.front().dataSet;
  // The position is remembered only for an open dataset; kNoBookmark marks a closed one.
  const dataset::Bookmark at = first.Active() ? first.GetBookmark() : dataset::kNoBookmark;
  const bool autoSearch = form_.IsAutoSearch;
  form_.IsAutoSearch = false;
  try {
    ShowPrnSet(form_.FunCode, PrnTableList);
    LoadPrnFormatMenu();
  } catch (...) {
    // On failure only auto-search is put back; the cursor position is not restored.
    form_.IsAutoSearch = autoSearch;
    throw;
  }
  if (first.Active() && at != dataset::kNoBookmark && first.BookmarkValid(at)) {
    first.GotoBookmark(at);
  }
  form_.IsAutoSearch = autoSearch;
  // Mode 1 tables are not refreshed; the others are refreshed after the bookmark has been
  // restored.
  if (PrnTableList.front().mode != 1 && RefreshPrnTables) RefreshPrnTables(first);
}

}  // namespace logquery
