/*
 * Provides a read-only query screen that builds a search condition and runs it against the master
 * dataset. The search condition is put together from the generated search panel, the free-text
 * edit, FixedWhere, the host's extra condition and the organisation condition. FormShow builds the
 * panel and grid columns from the master's descriptor, fills the saved-conditions drop-down and
 * loads the grid layout. FormClose saves that layout only if FormShow got far enough to load it. A
 * refresh remembers the current row's key values and locates that row again after the new search.
 */
#include "logquery/forms/frm_base_aac.h"

#include <exception>
#include <vector>

#include "logquery/entity/sys_class_entity.h"
#include "logquery/forms/frm_where.h"
#include "logquery/forms/u_db_grid.h"
#include "logquery/host/module_records.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/vcl/forms.h"

namespace logquery {
namespace {

// Strips leading and trailing bytes up to and including the space, control characters among them;
// the unsigned cast keeps bytes of 0x80 and above, so multibyte text at either end survives.
std::string Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Appends part to where with " and " between them; an empty part changes nothing, and no
// parentheses are added here.
void AndJoin(std::string* where, const std::string& part) {
  if (part.empty()) return;
  if (!where->empty()) *where += " and ";
  *where += part;
}

}  // namespace

TfrmBaseAAC::TfrmBaseAAC(vcl::Component* owner) : TfrmBaseAA(owner) {
  fcDBTreeView1 = vcl::Create<vcl::TreeView>(this, "fcDBTreeView1", this);
  Splitter1 = vcl::Create<vcl::Splitter>(this, "Splitter1", this);
  Panel1 = vcl::Create<vcl::Panel>(this, "Panel1", this);
  Panel1->SetBounds(0, 0, 900, 560);
  Panel1->SetAlign(vcl::Align::kClient);
  GBwhere = vcl::Create<vcl::GroupBox>(this, "GBwhere", Panel1);
  GBwhere->SetBounds(0, 0, 900, kConditionBarHeight);
  GBwhere->SetAlign(vcl::Align::kTop);
  lbsearch = vcl::Create<vcl::Label>(this, "lbsearch", GBwhere);
  lbsearch->SetCaption(core::Utf8ToHost("查询条件"));
  lbsearch->SetBounds(10, 14, 60, 13);
  Cmbsearch = vcl::Create<vcl::ComboBox>(this, "Cmbsearch", GBwhere);
  Cmbsearch->SetStyle(vcl::ComboStyle::kDropDownList);
  Cmbsearch->SetBounds(72, 10, 160, 20);
  SpeedButton1 = vcl::Create<vcl::SpeedButton>(this, "SpeedButton1", GBwhere);
  SpeedButton1->SetCaption("...");
  SpeedButton1->SetBounds(234, 10, 22, 20);
  Edtsearch = vcl::Create<vcl::Edit>(this, "Edtsearch", GBwhere);
  Edtsearch->SetBounds(258, 10, 600, 20);
  dgrdsearch = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", Panel1);
  dgrdsearch->SetBounds(0, kConditionBarHeight, 900, 520);
  dgrdsearch->SetAlign(vcl::Align::kClient);
  dgrdsearch->SetDataSource(DSMaster);
  dgrdsearch->SetAllowedOperations(false, false, false);
  dgrdsearch->SetReadOnly(true);
  dgrdsearch->SetFooterRowCount(1);
  dgrdsearch->SetSumListActive(true);
  dgrdsearch->SetTitleLines(2);
  dgrdsearch->SetUseMultiTitle(true);
  dgrdsearch->SetFixedColor(kFixedColour);
  dgrdsearch->SetFooterColor(kFixedColour);
  dgrdsearch->SetPopupMenu(PopDbgrid);
  PDBGMain = vcl::Create<vcl::PrintDBGrid>(this, "PDBGMain");
  PDBGMain->SetGrid(dgrdsearch);

  // The screen only queries, so the base form's editing actions are hidden.
  for (vcl::Action* a : {actAdd, actEdit, actDelete, actSave, actCancel}) a->SetVisible(false);

  SpeedButton1->onClick = [this](vcl::Control&) { SpeedButton1Click(); };
  Cmbsearch->onChange = [this](vcl::ComboBox&) { CmbsearchChange(); };
  PopDbgrid->onPopup = [this](vcl::PopupMenu&) { PopDbgridPopup(); };
  // The base close frees the form and calls back; the layout is saved before the form goes.
  auto baseClose = onClose;
  // The previous handler is copied into the lambda, so replacing onClose keeps the base behaviour;
  // the base handler runs first and FormClose runs after it.
  onClose = [this, baseClose](vcl::Form& form, vcl::CloseAction& action) {
    if (baseClose) baseClose(form, action);
    FormClose();
  };
}

TfrmBaseAAC::~TfrmBaseAAC() = default;

void TfrmBaseAAC::SetLangCaption() {
  TfrmBaseAA::SetLangCaption();
  lbsearch->SetCaption(InteInfo().CapQuery);
  SearchColumns.clear();
}

void TfrmBaseAAC::actPreviewExecute() { PrintDefaultFormat(true); }
void TfrmBaseAAC::actPrintExecute() { PrintDefaultFormat(false); }
void TfrmBaseAAC::DoDefaultPrint() { PrintGrid(*PDBGMain, false); }
void TfrmBaseAAC::DoDefaultPreview() { PrintGrid(*PDBGMain, true); }

void TfrmBaseAAC::DoAfterActionStatus() {
  TfrmBaseAA::DoAfterActionStatus();
  // Runs after the base update, so these stay disabled whatever state the base gave them.
  for (vcl::Action* a : {actAdd, actEdit, actDelete}) a->SetEnabled(false);
}

void TfrmBaseAAC::ReloadSavedWheres() {
  std::vector<std::string> items;
  // The drop-down is cleared and refilled, so conditions added or removed in the builder show up
  // after each reload.
  LoadSavedWheres(&items, TableMasterID());
  Cmbsearch->Clear();
  Cmbsearch->Items() = items;
}

void TfrmBaseAAC::FormShow() {
  TfrmBaseA::FormShow();
  if (!Visible() || Released()) return;  // refused at show (no access)
  PrnSelectDBGridEh = dgrdsearch;
  TSysMasterDetail* master = MasterEntity();
  if (AutoRank) {
    // With no master ID or no master entity, only a message is shown; the panel and columns are
    // not built and refresh stays as the base left it.
    if (TableMasterID() < 0 || master == nullptr) {
      UApp().ShowInfo(core::Utf8ToHost("没有给TableMasterID付值"));
    } else {
      BuildSearchPanel(*master, *GBwhere);
      BuildGridColumns(*master, *dgrdsearch, false);
      actRefresh->SetEnabled(true);
    }
  }
  if (master != nullptr) ReloadSavedWheres();
  // When the host passes an extra condition, the first drop-down item is selected so the edit
  // shows that condition.
  if (!ExtWhere().empty()) SelectLinkedWhere(0, *Cmbsearch, *Edtsearch);
  // The user is captured at show, so the layout saved at close goes back under the same user it
  // was loaded for.
  layoutUser_ = GetCurUserCode();
  TUDbGrid::LoadColumns(*dgrdsearch, LayoutKey(), layoutUser_);
  // A form that returned early above never sets this, so FormClose then saves no layout.
  layoutLoaded_ = true;
  SetColumnRight(master);
  actColumn->SetEnabled(true);
  fcDBTreeView1->SetVisible(false);
  Splitter1->SetVisible(false);
  // With an extra condition the search runs at once, so the grid opens already filtered.
  if (!ExtWhere().empty()) actRefreshExecute();
}

void TfrmBaseAAC::FormClose() {
  if (layoutLoaded_) TUDbGrid::SaveColumns(*dgrdsearch, LayoutKey(), layoutUser_);
}

void TfrmBaseAAC::OpenConditionBuilder() {
  if (TSysMasterDetail* master = MasterEntity(); master != nullptr) EditWheres(*master);
}

void TfrmBaseAAC::SpeedButton1Click() {
  OpenConditionBuilder();
  ReloadSavedWheres();
}

void TfrmBaseAAC::CmbsearchChange() {
  const int index = Cmbsearch->ItemIndex();
  // No selection clears the free condition.
  if (index < 0) {
    Edtsearch->SetText("");
    return;
  }
  const std::string item = Cmbsearch->Items()[static_cast<std::size_t>(index)];
  // This fixed item takes its text from the host's extra condition, not from the saved conditions.
  if (item == core::Utf8ToHost("关联条件")) {
    Edtsearch->SetText(ExtWhere());
    return;
  }
  std::string text;
  TSysMasterDetail* saved = SavedWheres();
  if (saved != nullptr && saved->Active()) {
    dataset::Field* name = saved->FindField("swherename");
    dataset::Field* where = saved->FindField("Swheretxt");
    if (name != nullptr && where != nullptr) {
      // The first saved row whose name equals the item wins; if none matches, the edit is cleared.
      // The loop moves the cursor of the saved-conditions dataset.
      for (saved->First(); !saved->Eof(); saved->Next()) {
        if (name->AsString() == item) {
          text = where->AsString();
          break;
        }
      }
    }
  }
  Edtsearch->SetText(text);
}

// Worked example: panel "b=2", free " a=1 ", no fixed, extra "c=3", organisation "d=4" give "b=2
// and (a=1) and c=3 and (d=4)"; if only "d=4" is present, the result is "d=4" without parentheses.
std::string TfrmBaseAAC::CombinedWhere() {
  const std::string free = Trim(Edtsearch->Text());
  std::string where = GetSearchWhere();
  if (!free.empty()) AndJoin(&where, "(" + free + ")");
  AndJoin(&where, FixedWhere);
  AndJoin(&where, ExtWhere());
  const std::string org = GetDefaultWhere(MasterEntity());
  if (where.empty()) {
    where = org;
  } else if (!org.empty()) {
    where += " and (" + org + ")";
  }
  return where;
}

void TfrmBaseAAC::actRefreshExecute() {
  // The hourglass cursor lasts until this method returns.
  vcl::HourGlass hourGlass;
  TSysMasterDetail* master = MasterEntity();
  if (master == nullptr) return;
  const std::string where = CombinedWhere();
  // The current row's keys, in property order, to find the row again after the search.
  std::string keyNames;
  std::vector<core::Variant> keyValues;
  if (master->Active() && !master->IsEmpty()) {
    TSysClassDesc& desc = master->ClassDesc();
    // Properties are numbered from 1; key properties without a field in the dataset are skipped,
    // so names and values stay paired.
    for (int n = 1; n <= desc.PropCount(); ++n) {
      TSysPropDesc* prop = desc.PropByNo(n);
      if (prop == nullptr || !prop->IsKey) continue;
      dataset::Field* field = master->FieldOf(*prop);
      if (field == nullptr) continue;
      if (!keyNames.empty()) keyNames += ';';
      keyNames += field->FieldName();
      keyValues.push_back(field->Value());
    }
  }
  (void)master->SearchColumns(SearchColumns, where, 0, 1, OrderText);
  // Column rights are applied again because the search can rebuild the columns.
  SetColumnRight(master);
  if (!keyValues.empty() && master->Active()) {
    try {
      core::Variant values = keyValues[0];
      // One key is passed as a plain value; several go into a variant array indexed from 0, e.g.
      // keys ID=7 and Line=2 give "ID;Line" with [7, 2].
      if (keyValues.size() > 1) {
        values =
            core::Variant::MakeVariantArray(0, static_cast<std::int32_t>(keyValues.size()) - 1);
        for (std::size_t i = 0; i < keyValues.size(); ++i) {
          values.At(static_cast<std::int32_t>(i)) = keyValues[i];
        }
      }
      dataset::LocateOptions options;
      options.partialKey = true;
      (void)master->Locate(keyNames, values, options);
    } catch (const std::exception&) {
      // A row that cannot be found again leaves the cursor where the search put it.
    }
  }
  // The base refresh runs last, after the search and the locate.
  TfrmBaseAA::actRefreshExecute();
}

}  // namespace logquery
