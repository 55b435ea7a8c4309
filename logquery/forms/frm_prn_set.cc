/*
 * Loads the report library once per process with dlopen and hands out report objects made by its
 * CreateReport entry point. TFrmPrnSet lists, adds, edits and deletes the print formats stored for
 * one function code. It saves each change through the dataset and runs the selected format through
 * the library to design, preview or print it over the caller's tables. Button states follow the
 * Browsing, Adding and Editing states, and AfterInsert fills the defaults of each appended row.
 * ShowPrnSet applies each table's own filter while the dialog is open and puts back the previous
 * filter and Filtered flag afterwards, also when an exception escapes.
 */
#include "logquery/forms/frm_prn_set.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "logquery/forms/edit_but_prop.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

// Converts UTF-8 literals into the host code page for captions and messages.
std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// The handle and create pointer are either both set after a successful load or both cleared.
struct RptkitLibrary {
  std::string path = "Rptkit.so";
  void* handle = nullptr;
  rptkit::CreateReportFunction create = nullptr;
};

// A function-local static, built on first use and shared by every caller in the process.
RptkitLibrary& Library() {
  static RptkitLibrary library;
  return library;
}

std::string YesNo(bool value) { return value ? "1" : "0"; }

// A missing field counts as no; the value is trimmed first, so " 1 " counts as yes.
bool IsYes(const dataset::ClientDataSet& rows, const char* field) {
  const dataset::Field* f = rows.FindField(field);
  return f != nullptr && std::string(core::Trim(f->AsString())) == "1";
}

// Fields the dataset lacks are skipped silently instead of raising.
void SetFieldText(dataset::ClientDataSet& rows, const char* field, std::string_view text) {
  if (dataset::Field* f = rows.FindField(field); f != nullptr) f->SetAsString(text);
}

}  // namespace

const std::string& RptkitLibraryPath() { return Library().path; }

// Unloading first makes the next GetReport open the new path instead of reusing the old handle.
void SetRptkitLibraryPath(std::string path) {
  UnloadRptkit();
  Library().path = std::move(path);
}

void UnloadRptkit() {
  RptkitLibrary& library = Library();
  // A library without the entry point goes at once. The report library itself stays mapped:
  // it draws through cairo, pango and fontconfig, whose caches and registered types point into
  // it and cannot be taken back, so unmapping it would leave them dangling. Loading it again
  // finds it mapped and takes another reference.
  if (library.handle != nullptr && library.create == nullptr) dlclose(library.handle);
  // Clearing both fields even when the library stays mapped makes the next GetReport call dlopen
  // again, which only takes another reference.
  library.handle = nullptr;
  library.create = nullptr;
}

// The output is nulled first, so every failure path leaves it null. It returns true only if
// CreateReport succeeds and yields a report.
bool GetReport(rptkit::IReport** report) {
  *report = nullptr;
  RptkitLibrary& library = Library();
  if (library.handle == nullptr) {
    // RTLD_NOW resolves every symbol at load time, so a broken library fails here; RTLD_LOCAL
    // keeps its symbols out of the global namespace.
    library.handle = dlopen(library.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
      UApp().ShowError(Host("文件 Rptkit.dll 打开失败。"));
      return false;
    }
    library.create =
        reinterpret_cast<rptkit::CreateReportFunction>(dlsym(library.handle, "CreateReport"));
    if (library.create == nullptr) {
      // The create pointer is null here, so UnloadRptkit closes the handle at once.
      UnloadRptkit();
      UApp().ShowError(Host("无法从 Rptkit.dll 中获取函数 CreateReport。"));
      return false;
    }
  }
  // Each call asks the library for a new report object bound to the module's application.
  return library.create(report, ModuleApplication()) && *report != nullptr;
}

// ---------------------------------------------------------------- TFrmPrnSet

TFrmPrnSet::TFrmPrnSet(vcl::Component* owner, std::string_view funCode, TPrnTableList* tables)
    : TfrmBase(owner), funCode_(funCode), tables_(tables) {
  SetName("FrmPrnSet");
  SetCaption(Host("打印格式设置..."));
  SetBorderStyle(vcl::BorderStyle::kDialog);
  PgBase = vcl::Create<vcl::PageControl>(this, "PgBase", this);
  TbsSearch = vcl::Create<vcl::TabSheet>(this, "TbsSearch");
  TbsSearch->SetPageControl(PgBase);
  TbsSearch->SetCaption(Host("查询"));
  TbsEdit = vcl::Create<vcl::TabSheet>(this, "TbsEdit");
  TbsEdit->SetPageControl(PgBase);
  TbsEdit->SetCaption(Host("编辑"));
  dsPrn = vcl::Create<vcl::DataSource>(this, "dsPrn");
  dgrdEdit = vcl::Create<vcl::DBGrid>(this, "dgrdEdit", TbsSearch);
  dgrdEdit->SetDataSource(dsPrn);
  dgrdEdit->SetReadOnly(true);
  dgrdEdit->SetTitleLines(2);
  GBEdit = vcl::Create<vcl::GroupBox>(this, "GBEdit", TbsEdit);
  auto label = [this](const char* name, const char* caption) {
    vcl::Create<vcl::Label>(this, name, GBEdit)->SetCaption(Host(caption));
  };
  label("lblFunCode", "功能编码：");
  edtFunCode = vcl::Create<vcl::Edit>(this, "edtFunCode", GBEdit);
  edtFunCode->SetReadOnly(true);
  label("lblSerialNo", "序号：");
  edtSerialNo = vcl::Create<vcl::Edit>(this, "edtSerialNo", GBEdit);
  edtSerialNo->SetReadOnly(true);
  label("lblPopName", "名称：");
  edtPopName = vcl::Create<vcl::Edit>(this, "edtPopName", GBEdit);
  // Matches the 20-character cut applied in StoreRow.
  edtPopName->SetMaxLength(20);
  auto check = [this](const char* name, const char* caption) {
    auto* box = vcl::Create<vcl::CheckBox>(this, name, GBEdit);
    box->SetCaption(Host(caption));
    return box;
  };
  chkEnabled = check("chkEnabled", "生效");
  chkBill = check("chkBill", "单据");
  chkDefault = check("chkDefault", "默认");
  chkAutoPrint = check("chkAutoPrint", "自动打印");
  label("lblRemark", "说明");
  memRemark = vcl::Create<vcl::Memo>(this, "memRemark", GBEdit);
  auto button = [this](const char* name, const char* caption, void (TFrmPrnSet::*handler)()) {
    auto* b = vcl::Create<vcl::Button>(this, name, this);
    b->SetCaption(Host(caption));
    // The member-function pointer is captured with this, so each button calls its handler on this
    // form.
    b->onClick = [this, handler](vcl::Control&) { (this->*handler)(); };
    return b;
  };
  btnAdd = button("btnAdd", "增加", &TFrmPrnSet::btnAddClick);
  btnEdit = button("btnEdit", "修改", &TFrmPrnSet::btnEditClick);
  btnDelete = button("btnDelete", "删除", &TFrmPrnSet::btnDeleteClick);
  btnSet = button("btnSet", "设置", &TFrmPrnSet::btnSetClick);
  btnExit = button("btnExit", "退出", &TFrmPrnSet::btnExitClick);
  btnSave = button("btnSave", "保存", &TFrmPrnSet::btnSaveClick);
  btnCancel = button("btnCancel", "取消", &TFrmPrnSet::btnCancelClick);
  btnPre = button("btnPre", "预览", &TFrmPrnSet::btnPreClick);
  btnPrint = button("btnPrint", "打印", &TFrmPrnSet::btnPrintClick);
  PgBase->onChanging = [this](vcl::PageControl&, bool& allow) { PgBaseChanging(allow); };
  onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  FireCreate();
}

// dsPrn is detached first so it no longer points at formats_, which is destroyed with the members
// after this body runs.
TFrmPrnSet::~TFrmPrnSet() { dsPrn->SetDataSet(nullptr); }

void TFrmPrnSet::FormShow() {
  TfrmBase::FormShow();
  serial_ = 0;
  // Each show builds a fresh dataset and resets serial_; if Init fails, an exception is thrown and
  // the dialog is not set up.
  formats_ = std::make_unique<TSysMasterDetailOverlap>(1023);
  if (!formats_->Init(static_cast<int>(LanguageType))) {
    throw std::runtime_error("the print-format class cannot be opened");
  }
  formats_->AutoSave = true;
  dsPrn->SetDataSet(formats_.get());
  // Hooks AfterInsert, so every Append gets the default field values.
  formats_->Events().afterInsert = [this](dataset::ClientDataSet&) { AfterInsert(); };
  // Columns are built after the dataset is attached and before it is opened, since BuildColumns
  // reads the class descriptor.
  BuildColumns();
  OpenFormats();
  SetState(kBrowsing);
  PgBase->SetActivePage(TbsSearch);
  GBEdit->SetEnabled(false);
}

void TFrmPrnSet::BuildColumns() {
  dgrdEdit->ClearColumns();
  std::vector<TSysPropDesc*> props;
  const TSysClassDesc& desc = formats_->ClassDesc();
  for (int i = 0; i < desc.PropCount(); ++i) {
    TSysPropDesc* prop = desc.PropAt(i);
    if (prop->Visible && prop->Browsable) props.push_back(prop);
  }
  // The stable sort keeps descriptor order among properties with equal DisplayIndex.
  std::stable_sort(props.begin(), props.end(), [](const TSysPropDesc* a, const TSysPropDesc* b) {
    return a->DisplayIndex < b->DisplayIndex;
  });
  const int charWidth = vcl::TextWidth(dgrdEdit->GetFont(), "H");
  for (TSysPropDesc* prop : props) {
    vcl::Column& column = dgrdEdit->AddColumn();
    column.SetFieldName(prop->FieldName);
    column.SetTitle(prop->GetDisplayLabel());
    column.SetTitleButton(true);
    // Width is DisplayWidth times the pixel width of "H", e.g. 10 × 7 px = 70 px.
    column.SetWidth(prop->DisplayWidth * charWidth);
    column.SetReadOnly(!prop->Editable);
    if (prop->Editable && FaceStyle()[3] != 0) column.SetColor(FaceStyle()[3]);
    // Reference kinds 1 and 3 get a pick list of texts with matching codes as the key list; kinds
    // 2 and 4 get an ellipsis button.
    if (prop->Editable && (prop->RefKind == 1 || prop->RefKind == 3)) {
      std::vector<std::string> items, codes;
      formats_->FillPickList(*prop, &items, &codes);
      column.PickList() = std::move(items);
      column.KeyList() = std::move(codes);
      column.SetAlignment(vcl::Alignment::kCenter);
    } else if (prop->Editable && (prop->RefKind == 2 || prop->RefKind == 4)) {
      column.SetButtonStyle(vcl::ColumnButtonStyle::kEllipsis);
      // The ellipsis chooses through the reference chooser and writes the value back.
      column.onEditButtonClick = [this, prop](vcl::Column&) {
        std::string value;
        ChooseForProp(*prop, &value, "", "", prop->RefKind);
        // An empty result means nothing was chosen, and the row is left untouched.
        if (value.empty()) return;
        // Edit is started only from browse, so an insert or edit already in progress is kept.
        if (formats_->State() == dataset::DataSetState::kBrowse) formats_->Edit();
        formats_->FieldByName(prop->FieldName).SetAsString(value);
      };
    }
    if (prop->DataType == 22) {
      column.SetCheckboxes(true);
      // Checked stores "1" and unchecked stores "0", as IsYes reads them.
      column.KeyList() = {"1", "0"};
    }
  }
}

void TFrmPrnSet::OpenFormats() {
  // The function code goes between quotes with its own quotes doubled.
  (void)formats_->SearchWhere("FunCode='" + DoubleQuotes(funCode_) + "' ", "", 0, 1);
  serial_ = 0;
  if (formats_->Active()) {
    const dataset::Bookmark at = formats_->GetBookmark();
    for (formats_->First(); !formats_->Eof(); formats_->Next()) {
      // serial_ becomes the highest SerialNo for the function code, e.g. rows 1, 3 and 2 give 3,
      // so the next added row gets 4; it stays 0 if nothing is open.
      serial_ = std::max(serial_, formats_->FieldByName("SerialNo").AsInteger());
    }
    // The cursor returns to the row that was current before the scan, or to the first row if that
    // bookmark is no longer valid.
    if (formats_->BookmarkValid(at)) {
      formats_->GotoBookmark(at);
    } else {
      formats_->First();
    }
  }
}

void TFrmPrnSet::AfterInsert() {
  dataset::ClientDataSet& rows = *formats_;
  rows.FieldByName("SerialNo").SetAsInteger(serial_ + 1);
  SetFieldText(rows, "UserCode", GetCurUserCode());
  if (dataset::Field* f = rows.FindField("LrDate"); f != nullptr) {
    // Stores the value of Now with its fractional part dropped.
    f->SetAsDateTime(static_cast<double>(static_cast<long long>(core::Now())));
  }
  SetFieldText(rows, "FunCode", funCode_);
  SetFieldText(rows, "PageNo", "0");
  SetFieldText(rows, "OrgCode", "*");
  SetFieldText(rows, "IsEnabled", "1");
  SetFieldText(rows, "PrnType", "0");
  SetFieldText(rows, "IsAutoPrint", "0");
}

void TFrmPrnSet::SetState(State state) {
  state_ = state;
  SetButtons();
}

// Add and Exit work only while browsing, and Save and Cancel only while adding or editing. The row
// buttons also need at least one row. A dataset check that throws counts as no rows.
void TFrmPrnSet::SetButtons() {
  const bool browsing = state_ == kBrowsing;
  btnAdd->SetEnabled(browsing);
  btnExit->SetEnabled(browsing);
  btnSave->SetEnabled(!browsing);
  btnCancel->SetEnabled(!browsing);
  dgrdEdit->SetReadOnly(browsing);
  bool rows = false;
  try {
    rows = formats_ != nullptr && formats_->Active() && !formats_->IsEmpty();
  } catch (const std::exception&) {
    rows = false;
  }
  for (vcl::Button* b : {btnDelete, btnPre, btnPrint, btnEdit, btnSet}) {
    b->SetEnabled(browsing && rows);
  }
}

// Copies the current row into the edit page; a flag is checked only when its value is "1".
void TFrmPrnSet::ShowRow() {
  dataset::ClientDataSet& rows = *formats_;
  edtFunCode->SetText(rows.FieldByName("FunCode").AsString());
  edtSerialNo->SetText(rows.FieldByName("SerialNo").AsString());
  edtPopName->SetText(rows.FieldByName("PopName").AsString());
  chkEnabled->SetChecked(IsYes(rows, "IsEnabled"));
  chkBill->SetChecked(IsYes(rows, "IsBill"));
  chkDefault->SetChecked(IsYes(rows, "DefValue"));
  chkAutoPrint->SetChecked(IsYes(rows, "IsAutoPrint"));
  memRemark->SetText(rows.FieldByName("Remark").AsString());
}

void TFrmPrnSet::StoreRow() {
  dataset::ClientDataSet& rows = *formats_;
  // StoreRow writes the page back: the name is trimmed and cut to 20 characters, and the remark to
  // at most 100 bytes.
  SetFieldText(rows, "PopName", std::string(core::Trim(edtPopName->Text())).substr(0, 20));
  SetFieldText(rows, "IsEnabled", YesNo(chkEnabled->Checked()));
  SetFieldText(rows, "IsBill", YesNo(chkBill->Checked()));
  SetFieldText(rows, "DefValue", YesNo(chkDefault->Checked()));
  SetFieldText(rows, "IsAutoPrint", YesNo(chkAutoPrint->Checked()));
  SetFieldText(rows, "Remark", memRemark->Text().substr(0, 100));
}

void TFrmPrnSet::btnAddClick() {
  if (!formats_->Active()) OpenFormats();
  if (!formats_->Active()) return;
  // Append fires AfterInsert, so the defaults are in place before ShowRow copies them.
  formats_->Append();
  SetState(kAdding);
  PgBase->SetActivePage(TbsEdit);
  // allowPage_ is cleared while a row is being added or edited, and set again on save or cancel.
  allowPage_ = false;
  GBEdit->SetEnabled(true);
  ShowRow();
  // These overrides win on save, because StoreRow reads the checkboxes and not the row.
  chkEnabled->SetChecked(true);
  chkBill->SetChecked(true);
  chkDefault->SetChecked(false);
}

void TFrmPrnSet::btnEditClick() {
  if (!formats_->Active() || formats_->IsEmpty()) return;
  formats_->Edit();
  SetState(kEditing);
  PgBase->SetActivePage(TbsEdit);
  allowPage_ = false;
  GBEdit->SetEnabled(true);
  ShowRow();
}

void TFrmPrnSet::btnSaveClick() {
  // A format that is both default and auto-print is refused, and the row stays in its current
  // state.
  if (chkDefault->Checked() && chkAutoPrint->Checked()) {
    UApp().ShowWarning(Host("同一打印格式中，不能既是默认格式又支持自动打印！"));
    return;
  }
  const bool adding = state_ == kAdding;
  try {
    if (formats_->State() == dataset::DataSetState::kEdit ||
        formats_->State() == dataset::DataSetState::kInsert) {
      StoreRow();
      formats_->Post();
    }
    // A failed save returns with the form still in its adding or editing state, so the user can
    // retry or cancel.
    if (formats_->ChangeCount() > 0 && !formats_->DoSave("")) return;
  } catch (const dataset::AbortError&) {
    return;
  } catch (const std::exception& e) {
    UApp().ShowError(e.what());
    return;
  }
  // A second format added in the same session must not take the number of the first.
  if (adding) serial_ = std::max(serial_, formats_->FieldByName("SerialNo").AsInteger());
  SetState(kBrowsing);
  allowPage_ = true;
  GBEdit->SetEnabled(false);
}

void TFrmPrnSet::btnCancelClick() {
  if (formats_->Active()) {
    // Cancel drops the unposted edit and CancelUpdates drops posted but unsaved changes.
    formats_->Cancel();
    formats_->CancelUpdates();
  }
  SetState(kBrowsing);
  allowPage_ = true;
  GBEdit->SetEnabled(false);
}

void TFrmPrnSet::btnDeleteClick() {
  if (!formats_->Active() || formats_->IsEmpty()) return;
  if (!UApp().Confirm(Host("确定要删除吗？"))) return;
  try {
    formats_->Delete();
    // If the save fails or throws, CancelUpdates brings the deleted row back.
    if (formats_->ChangeCount() > 0 && !formats_->DoSave("")) formats_->CancelUpdates();
  } catch (const std::exception&) {
    formats_->CancelUpdates();
  }
  // Buttons are refreshed because the delete may have left the list empty.
  SetButtons();
}

void TFrmPrnSet::RunReport(Output output) {
  if (!formats_->Active() || formats_->IsEmpty()) return;
  ReportRef report;
  if (!GetReport(report.Out())) return;
  const rptkit::ReportHandle handle = report->LoadFormat(formats_.get());
  // A zero handle means the format did not load, and nothing is run.
  if (handle == 0) return;
  try {
    for (const TPrnTable& table : *tables_) {
      // Tables of mode 1 go in through AddTable for design and preview, but through AddDataSet
      // when printing; all other tables always use AddDataSet.
      if (output != Output::kPrint && table.mode == 1) {
        report->AddTable(handle, table.dataSet);
      } else {
        report->AddDataSet(handle, table.dataSet);
      }
    }
    switch (output) {
      case Output::kDesign:
        // The library leaves an edited design posted in the row; it is saved here.
        if (report->Design(handle) && formats_->ChangeCount() > 0) (void)formats_->DoSave("");
        break;
      case Output::kPreview:
        report->Preview(handle);
        break;
      case Output::kPrint:
        report->Print(handle, 1);
        break;
    }
  } catch (...) {
    // The format is freed on both the normal and the exception path; the exception is then
    // rethrown.
    report->FreeFormat(handle);
    throw;
  }
  report->FreeFormat(handle);
}

void TFrmPrnSet::btnSetClick() { RunReport(Output::kDesign); }
void TFrmPrnSet::btnPreClick() { RunReport(Output::kPreview); }
void TFrmPrnSet::btnPrintClick() { RunReport(Output::kPrint); }

// Modal entry point: kept[i] pairs with tables[i] by position, so restore puts back exactly the
// filter each table had before.
void ShowPrnSet(std::string_view funCode, TPrnTableList& tables) {
  struct Kept {
    std::string filter;
    bool filtered;
  };
  std::vector<Kept> kept;
  for (TPrnTable& table : tables) {
    kept.push_back({table.dataSet->Filter(), table.dataSet->Filtered()});
  }
  auto restore = [&] {
    for (std::size_t i = 0; i < kept.size(); ++i) {
      dataset::ClientDataSet& rows = *tables[i].dataSet;
      try {
        // Filtering is switched off before the old text is set, then switched back to its previous
        // state.
        rows.SetFiltered(false);
        rows.SetFilter(kept[i].filter);
        rows.SetFiltered(kept[i].filtered);
      } catch (const std::exception&) {
        // A filter that was accepted before is accepted again; nothing to do otherwise.
      }
    }
  };
  // The form is deleted here after ShowModal on both paths, and the filters are restored after the
  // form is gone.
  auto* form = new TFrmPrnSet(ModuleApplication(), funCode, &tables);
  try {
    for (TPrnTable& table : tables) {
      table.dataSet->SetFilter(table.filter);
      table.dataSet->SetFiltered(true);
    }
    form->ShowModal();
  } catch (...) {
    delete form;
    restore();
    throw;
  }
  delete form;
  restore();
}

}  // namespace logquery
