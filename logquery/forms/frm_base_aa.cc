/*
 * Implements the query screen's generated search panel, grid columns, status bar, editing actions,
 * server calls and grid printing and export. BuildSearchPanel walks the class descriptor and
 * AddSearchCtrl creates one control per searchable property, placing each with Place and recording
 * it in searchCtrls_. GetSearchWhere later reads that same list back into condition text. The
 * editing actions call the Do/Perform hooks, then refresh the status bar and log the operation
 * through the shared Icomm. Grid actions find their grid through TargetGrid, and exports and
 * printing switch IsAutoSearch off for their duration.
 */
#include "logquery/forms/frm_base_aa.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "hosts/client/host_share.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/forms/edit_but_prop.h"
#include "logquery/forms/grid_but_text.h"
#include "logquery/forms/print_formats.h"
#include "logquery/forms/u_db_grid.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/packet_compression.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

namespace logquery {
namespace {

// Strips every byte at or below the space code from both ends, so control characters go as well as
// blanks; an all-blank text gives an empty string.
std::string Trimmed(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Accepts an optional sign, then digits with at most one decimal point, and needs at least one
// digit: "5.", ".5" and "-3" pass, while "", "+", "." and "1.2.3" fail.
bool IsNumberText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// Only whether the text parses as a date-time matters; the parsed value is thrown away.
bool IsDateText(std::string_view text) {
  core::DateTime value = 0;
  return core::TryStrToDateTime(text, &value);
}

}  // namespace

// Codes 11 to 20 are numeric, 21, 23 and 24 are dates, 22 is a check box and 25 is other; any
// remaining code, including 26 and 27, is searched as text.
SearchKind SearchKindOf(int dataType) {
  if (dataType >= 11 && dataType <= 20) return SearchKind::kNumeric;
  if (dataType == 21 || dataType == 23 || dataType == 24) return SearchKind::kDate;
  if (dataType == 22) return SearchKind::kCheck;
  if (dataType == 25) return SearchKind::kOther;
  return SearchKind::kText;
}

TfrmBaseAA::TfrmBaseAA(vcl::Component* owner) : TfrmBaseA(owner) {
  StatusBar1 = vcl::Create<vcl::StatusBar>(this, "StatusBar1", this);
  StatusBar1->SetAlign(vcl::Align::kBottom);
  // Panel 0 shows the record state, panel 1 the record counts and panel 2 the current row number;
  // the widths are 100, 300 and 50 pixels.
  StatusBar1->Panels() = {{"", 100}, {"", 300}, {"", 50}};
  OrgCodeValue = GetCurOrgCode();

  PopDbgrid = vcl::Create<vcl::PopupMenu>(this, "PopDbgrid");
  int n = 0;
  // Gives each item a unique component name (mniGrid1, mniGrid2, ...) through the shared counter
  // `n`, and adds it under `parent` so that submenus can be built from the returned item.
  auto item = [this, &n](vcl::MenuItem& parent, vcl::Action* action, const char* caption) {
    auto* i = vcl::Create<vcl::MenuItem>(this, "mniGrid" + std::to_string(++n));
    if (action != nullptr) i->SetAction(action);
    if (caption != nullptr) i->SetCaption(core::Utf8ToHost(caption));
    parent.Add(i);
    return i;
  };
  vcl::MenuItem& root = PopDbgrid->Items();
  item(root, actCut, nullptr);
  item(root, actCopy, nullptr);
  item(root, actPaste, nullptr);
  // An item with no action and the caption "-" becomes a separator.
  item(root, nullptr, "-");
  item(root, actAdd, nullptr);
  item(root, actEdit, nullptr);
  item(root, actDelete, nullptr);
  item(root, nullptr, "-");
  vcl::MenuItem* convert = item(root, actConvert, nullptr);
  item(*convert, actConvertToExcel, nullptr);
  item(*convert, actConvertToText, nullptr);
  item(*convert, actConvertToHtml, nullptr);
  item(*convert, actConvertToCvs, nullptr);
  item(*convert, actConvertToRtf, nullptr);
  // The other-format export item is created but hidden, and it has no action.
  item(*convert, actConvertToOther, "其它格式(&O)...")->SetVisible(false);
  item(root, nullptr, "-");
  item(root, actPreview, nullptr);
  item(root, actPrint, nullptr);
  item(root, actPrintSet, nullptr);
  item(root, nullptr, "-");
  item(root, actColumn, nullptr);
  item(root, actFilt, nullptr);
  item(root, actFind, nullptr);

  // Both data sources refresh the row-number panel whenever their current record or data changes.
  DSMaster->onDataChange = [this](vcl::DataSource&, const dataset::Field*) { ShowRowNo(); };
  DSList->onDataChange = [this](vcl::DataSource&, const dataset::Field*) { ShowRowNo(); };
}

TfrmBaseAA::~TfrmBaseAA() = default;

void TfrmBaseAA::BuildSearchPanel(TSysClassEntity& entity, vcl::GroupBox& groupBox) {
  // The layout is rebuilt on each call: the panel is split into kColumns equal columns of the
  // group box width less 60, and placement restarts at the top-left below a 30-pixel band.
  charWidth_ = MeasureText("H");
  usableWidth_ = groupBox.Width() - 60;
  columnWidth_ = usableWidth_ / kColumns;
  x_ = kLeftMargin;
  y_ = kTopMargin + 30;
  searchCtrls_.clear();
  TSysClassDesc& desc = entity.ClassDesc();
  // Properties are taken in display order; a property becomes a search control only when it is
  // visible, searchable and flagged for the search panel.
  for (int i = 0; i < desc.PropCount(); ++i) {
    TSysPropDesc* prop = desc.PropByDisplayIndex(i);
    if (prop == nullptr) continue;
    if (prop->Visible && prop->Searchable && prop->SearchPanelFlag) {
      AddSearchCtrl(entity, *prop, groupBox);
    }
  }
}

void TfrmBaseAA::Place(vcl::GroupBox& box, vcl::Label* label, vcl::Control* control, int width) {
  // Wraps to a new row when the control would pass the right edge. With usableWidth_ 640, a
  // control of width 396 at x_ 300 wraps, since 696 > 650.
  if (x_ + width > kLeftMargin + usableWidth_) {
    x_ = kLeftMargin;
    y_ += kRowPitch;
  }
  // The group box only ever grows: with y_ 40 the bottom is 80, and a box lower than 80 is set to
  // 90.
  const int bottom = y_ + kLabelOffset + kCtrlHeight;
  if (box.Height() < bottom) box.SetHeight(bottom + kTopMargin);
  if (label != nullptr) label->SetBounds(x_, y_, width, kCtrlHeight);
  control->SetBounds(x_, y_ + kLabelOffset, width, kCtrlHeight);
  x_ += width + kHGap;
}

void TfrmBaseAA::AddSearchCtrl(TSysClassEntity& entity, TSysPropDesc& prop, vcl::GroupBox& box) {
  std::string caption = ReplaceAll(prop.GetDisplayLabel(), "|", "");
  // The width in characters comes from DisplayWidth, else MaxLength, else 8.
  int chars = prop.DisplayWidth > 0 ? prop.DisplayWidth : prop.MaxLength;
  if (chars <= 0) chars = 8;
  // Rounds the pixel width to whole columns. With charWidth_ 8 and columnWidth_ 160, 20 characters
  // give 160/160 + 0.5, which is 1 column, and 50 characters give 2.5 + 0.5, which is 3.
  int cols = static_cast<int>(
      std::floor(static_cast<double>(chars) * charWidth_ / std::max(columnWidth_, 1) + 0.5));
  // A narrow property still needs one column: zero would give a control of negative width.
  cols = std::clamp(cols, 1, kColumns);
  // The label allowance is subtracted from the column span. With 3 columns of 160, the control
  // width is 480 - 84 = 396.
  const int width = cols * columnWidth_ - kLabelAllowance;

  const std::string colon = core::Utf8ToHost("：");
  // serial_ is never reset, so control names stay unique across repeated builds of the panel.
  auto name = [this](const char* prefix) { return prefix + std::to_string(++serial_); };
  auto label = [&](const std::string& text) {
    auto* l = vcl::Create<vcl::Label>(this, name("lblSearch"), &box);
    l->SetCaption(text);
    return l;
  };

  TSearchCtrl ctrl;
  ctrl.caption = caption;
  ctrl.fieldName = prop.FieldName;
  ctrl.dataType = prop.DataType;
  const SearchKind kind = SearchKindOf(prop.DataType);
  // Reference kinds 1 and 3 are pick lists and become drop-down lists; kinds 2 and 4 become edits
  // carrying the reference class.
  if (prop.RefKind == 1 || prop.RefKind == 3) {
    auto* combo = vcl::Create<vcl::ComboBox>(this, name("cmbSearch"), &box);
    combo->SetStyle(vcl::ComboStyle::kDropDownList);
    std::vector<std::string> items;
    std::vector<std::string> keys;
    entity.FillPickList(prop, &items, &keys);
    // Keys are padded or cut to the item count so that index i of items and keys always matches.
    keys.resize(items.size());
    // The first entry means no restriction; GetSearchWhere skips a combo that shows it, so its
    // "null" key is never sent.
    items.insert(items.begin(), core::Utf8ToHost("全部"));
    keys.insert(keys.begin(), "null");
    combo->Items() = items;
    combo->KeyItems() = keys;
    combo->SetItemIndex(0);
    Place(box, label(caption + colon), combo, width);
    ctrl.control = combo;
    ctrl.kindTag = "Tcombobox";
    ctrl.keys = keys;
  } else if (prop.RefKind == 2 || prop.RefKind == 4) {
    auto* edit = vcl::Create<vcl::Edit>(this, name("edtSearchRef"), &box);
    std::int32_t refClass = prop.RefClass;
    if (prop.RefKind == 4) {
      // For kind 4, the reference class comes from the property that RefClass numbers; 0 is used
      // when no such property exists.
      TSysPropDesc* parent = entity.ClassDesc().PropByNo(prop.RefClass);
      refClass = parent != nullptr ? parent->RefClass : 0;
    }
    // Packs the class and style into one tag. For example, class 12 with style 3 gives 120003.
    edit->SetTag(static_cast<std::intptr_t>(refClass) * 10000 + prop.RefStyle);
    Place(box, label(caption + colon), edit, width);
    ctrl.control = edit;
    ctrl.kindTag = "TdbeditEhBut";
  } else if (kind == SearchKind::kNumeric) {
    auto* edit = vcl::Create<vcl::Edit>(this, name("edtSearchNum"), &box);
    Place(box, label(caption + colon), edit, width);
    ctrl.control = edit;
    ctrl.kindTag = "TDBNumberEditEh";
  } else if (kind == SearchKind::kDate) {
    // A date property gets a from/to pair placed as two panel cells. Both start at the current
    // time, and the pair is kept in one TSearchCtrl.
    auto* from = vcl::Create<vcl::DateTimePicker>(this, name("dtpSearchFrom"), &box);
    auto* to = vcl::Create<vcl::DateTimePicker>(this, name("dtpSearchTo"), &box);
    from->SetNow();
    to->SetNow();
    Place(box, label(core::Utf8ToHost("从") + caption + colon), from, width);
    Place(box, label(core::Utf8ToHost("至") + caption + colon), to, width);
    ctrl.control = from;
    ctrl.secondControl = to;
    ctrl.kindTag = "TDateTimePicker";
  } else if (kind == SearchKind::kCheck) {
    auto* check = vcl::Create<vcl::CheckBox>(this, name("chkSearch"), &box);
    check->SetCaption(caption);
    Place(box, nullptr, check, width);
    ctrl.control = check;
    ctrl.kindTag = "TCheckBox";
  } else {
    auto* edit = vcl::Create<vcl::Edit>(this, name("edtSearch"), &box);
    Place(box, label(caption + colon), edit, width);
    ctrl.control = edit;
    ctrl.kindTag = "Tedit";
  }
  // The order of searchCtrls_ follows the display order, which is also the order in which
  // conditions are joined.
  searchCtrls_.push_back(std::move(ctrl));
}

std::string TfrmBaseAA::GetSearchWhere() const {
  std::string where;
  // Joins the non-empty conditions with " and ", so a control that contributes nothing adds no
  // stray connector.
  auto add = [&where](const std::string& condition) {
    if (condition.empty()) return;
    if (!where.empty()) where += " and ";
    where += condition;
  };
  try {
    const std::string all = core::Utf8ToHost("全部");
    for (const TSearchCtrl& c : searchCtrls_) {
      const SearchKind kind = SearchKindOf(c.dataType);
      // The check uses the kind tag, not the data type, so a pick list on a numeric or date
      // property is handled here by its key value.
      if (c.kindTag == "Tcombobox") {
        auto* combo = dynamic_cast<vcl::ComboBox*>(c.control);
        const std::string text = combo->Text();
        if (text.empty() || text == all) continue;
        const std::string key = combo->KeyValue();
        // A numeric key is emitted unquoted only when it parses as a number; otherwise that combo
        // adds nothing.
        if (kind == SearchKind::kNumeric) {
          if (IsNumberText(key)) add(c.fieldName + "=" + key);
        } else {
          add(c.fieldName + "='" + DoubleQuotes(key) + "'");
        }
      } else if (kind == SearchKind::kDate && c.secondControl != nullptr) {
        const std::string from = c.control->Text();
        const std::string to = c.secondControl->Text();
        if (from.empty() || !IsDateText(from) || !IsDateText(to)) continue;
        // The upper bound is extended to the last second of the "to" day, so the whole day is
        // included. The range is skipped unless "from" is non-empty and both texts parse as dates.
        add(c.fieldName + " between '" + from + "' and '" + to + " 23:59:59' ");
      } else if (kind == SearchKind::kCheck && c.kindTag == "TCheckBox") {
        auto* check = dynamic_cast<vcl::CheckBox*>(c.control);
        if (check->Checked()) add(c.fieldName + "='1'");
      } else if (kind == SearchKind::kNumeric) {
        const std::string text = Trimmed(c.control->Text());
        if (IsNumberText(text)) add(c.fieldName + "=" + text);
      } else {
        const std::string text = c.control->Text();
        if (!text.empty()) add(c.fieldName + "='" + DoubleQuotes(text) + "'");
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  return where;
}

// Empty when there is no entity, when its class has no OrgField column, or when the organisation
// code is blank.
std::string TfrmBaseAA::GetDefaultWhere(TSysClassEntity* entity) const {
  if (entity == nullptr) return {};
  if (entity->ClassDesc().PropByColumn(OrgField) == nullptr) return {};
  const std::string code = Trimmed(OrgCodeValue);
  if (code.empty()) return {};
  // Produces, for example, OrgCode='X' followed by a trailing space.
  return OrgField + "='" + DoubleQuotes(code) + "' ";
}

TSysMasterDetail* TfrmBaseAA::SavedWheres() {
  // Created on first use and kept for the life of the form. AutoSave is off, so listing or
  // browsing it writes nothing back.
  if (savedWheres_ == nullptr) {
    savedWheres_ = EntityClass(SearchMasterID);
    savedWheres_->Init(static_cast<int>(LanguageType));
    savedWheres_->AutoSave = false;
  }
  return savedWheres_.get();
}

void TfrmBaseAA::LoadSavedWheres(std::vector<std::string>* items, std::int32_t classId) {
  items->clear();
  if (!ExtWhere().empty()) items->push_back(core::Utf8ToHost("关联条件"));
  TSysMasterDetail* saved = SavedWheres();
  // A class id of -1 means the master's own table.
  const std::int32_t id = classId == -1 ? TableMasterID() : classId;
  // When the search fails, the list keeps only the linked-condition entry, if there is one.
  if (!saved->SearchWhere("tableid=" + std::to_string(id), "", 0, 0)) return;
  dataset::Field* name = saved->FindField("swherename");
  if (name == nullptr) return;
  // Each row of the result adds its swherename, in dataset order.
  for (saved->First(); !saved->Eof(); saved->Next()) items->push_back(name->AsString());
}

void TfrmBaseAA::SelectLinkedWhere(int item, vcl::ComboBox& combo, vcl::Edit& edit) {
  combo.SetItemIndex(item);
  edit.SetText(ExtWhere());
  for (const TSearchCtrl& c : searchCtrls_) {
    // Only date ranges are cleared. An empty "from" makes GetSearchWhere skip the range.
    if (c.kindTag != "TDateTimePicker") continue;
    c.control->SetText("");
    if (c.secondControl != nullptr) c.secondControl->SetText("");
  }
}

void TfrmBaseAA::BuildGridColumns(TSysClassEntity& entity, vcl::DBGrid& grid, bool colourEditable) {
  vcl::DataSource* source = grid.GetDataSource();
  // The data source is detached while columns are rebuilt and reattached at the end, so the grid
  // does not redraw per column.
  grid.SetDataSource(nullptr);
  grid.ClearColumns();
  // For database type 1, the column field names are upper-cased.
  const bool upper = ::GetKvDataBaseType() == 1;
  const int charWidth = MeasureText("H");
  TSysClassDesc& desc = entity.ClassDesc();
  // The selection column binds to the Is_Sel$ field as a check box whose checked and unchecked
  // keys are "1" and "0".
  if (desc.Rec().SelectMode) {
    vcl::Column& col = grid.AddColumn();
    col.SetFieldName("Is_Sel$");
    col.SetTitle(core::Utf8ToHost("选择"));
    col.SetAlignment(vcl::Alignment::kLeft);
    col.SetCheckboxes(true);
    col.KeyList() = {"1", "0"};
  }
  for (int i = 0; i < desc.PropCount(); ++i) {
    TSysPropDesc* prop = desc.PropByDisplayIndex(i);
    if (prop == nullptr || !prop->Visible || !prop->Browsable) continue;
    vcl::Column& col = grid.AddColumn();
    col.SetTitleButton(true);
    col.SetFieldName(upper ? HostUpper(prop->FieldName) : prop->FieldName);
    col.SetTitle(prop->GetDisplayLabel());
    col.SetAlignment(vcl::Alignment::kLeft);
    // A DisplayWidth is in characters and is turned into pixels with the width of "H"; otherwise
    // the grid's default width stays.
    if (prop->DisplayWidth > 0) col.SetWidth(prop->DisplayWidth * charWidth);
    col.SetReadOnly(!prop->Editable);
    if (prop->Editable) {
      // Editable columns are tinted with the fourth face-style colour only when asked and when
      // that colour is non-zero.
      if (colourEditable && FaceStyle()[3] != 0) col.SetColor(FaceStyle()[3]);
      if (prop->RefKind == 1 || prop->RefKind == 3) {
        entity.FillPickList(*prop, &col.PickList(), &col.KeyList());
      } else if (prop->RefKind == 2 || prop->RefKind == 4) {
        col.SetButtonStyle(vcl::ColumnButtonStyle::kEllipsis);
        col.onEditButtonClick = [this](vcl::Column& c) { GridRefButtonClick(c); };
      }
    }
    // Data type 22 is a check box, 26 opens the long-text editor, and the numeric codes are
    // right-aligned with optional totals.
    if (prop->DataType == 22) {
      col.SetAlignment(vcl::Alignment::kCenter);
      col.SetCheckboxes(true);
      col.KeyList() = {"1", "0"};
    } else if (prop->DataType == 26) {
      col.SetButtonStyle(vcl::ColumnButtonStyle::kEllipsis);
      col.onEditButtonClick = [this](vcl::Column& c) { GridTextButtonClick(c); };
    } else if (SearchKindOf(prop->DataType) == SearchKind::kNumeric) {
      col.SetAlignment(vcl::Alignment::kRight);
      if (prop->ShowTotal) {
        col.Footer().valueType = vcl::FooterValueType::kSum;
        const int t = prop->DataType;
        // Types 13, 14 and 17 show 2 decimals, 18 shows 4 and 19 shows 6; any other numeric total
        // uses an empty format.
        col.Footer().displayFormat = (t == 13 || t == 14 || t == 17) ? "#0.00"
                                     : t == 18                       ? "#0.0000"
                                     : t == 19                       ? "#0.000000"
                                                                     : "";
      }
    }
  }
  // The first column's footer always becomes the static total label, which replaces a sum the loop
  // may have put there.
  if (grid.ColumnCount() > 0) {
    vcl::ColumnFooter& footer = grid.Columns(0).Footer();
    footer.valueType = vcl::FooterValueType::kStaticText;
    footer.value = core::Utf8ToHost("合计：");
  }
  grid.SetDataSource(source);
}

// ---------------------------------------------------------------------------------------------
// Status bar, editing actions, operation log (Icomm 333), stamps (319), workflow status (330)

namespace {

// Converts host text to a UTF-16 variant; byRef marks an argument the server may write back.
net::Argument WideArg(std::string_view hostText, bool byRef = false) {
  return {core::Variant(core::HostToUtf16(hostText)), byRef};
}

// One call on the shared Icomm; false with the error text when it failed on the way or the
// server refused it.
bool CallIcomm(std::int32_t operation, std::vector<net::Argument>& args, core::Variant* result,
               std::string* error) {
  try {
    // A server reference is obtained on each call, and connection failures surface as exceptions
    // caught below.
    const hostclient::ServerRef server = ConnectIcomm();
    std::string why;
    if (!server->Invoke(operation, args, result, &why)) {
      *error = core::Utf8ToHost(why);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

// The data-type code of the time-stamp column that RefreshRecordStamp looks for.
constexpr int kStampDataType = 27;

}  // namespace

core::DateTime TfrmBaseAA::Now() const { return core::Now(); }

void TfrmBaseAA::ShowRecordStatus() {
  // Both panels are cleared first, so that with no entity they stay blank rather than show a
  // previous form state.
  StatusBar1->SetPanelText(0, "");
  StatusBar1->SetPanelText(1, "");
  TSysClassEntity* entity = StatusEntity();
  if (entity == nullptr) return;
  const dataset::DataSetState state = entity->State();
  // Any state other than edit or insert is labelled as browse.
  const char* word = state == dataset::DataSetState::kEdit     ? "编辑"
                     : state == dataset::DataSetState::kInsert ? "插入"
                                                               : "浏览";
  StatusBar1->SetPanelText(0, core::Utf8ToHost(word));
  // Other dataset states get the label but no counts.
  if (state != dataset::DataSetState::kBrowse && state != dataset::DataSetState::kEdit &&
      state != dataset::DataSetState::kInsert) {
    return;
  }
  const int count = entity->RecordCount();
  // When fewer records are loaded than the server total, both numbers are shown; otherwise only
  // the count is shown.
  if (count < entity->TotalCount) {
    StatusBar1->SetPanelText(1, core::Utf8ToHost("显示记录数：") + std::to_string(count) +
                                    core::Utf8ToHost("  总记录数：") +
                                    std::to_string(entity->TotalCount));
  } else {
    StatusBar1->SetPanelText(1, core::Utf8ToHost("记录数：") + std::to_string(count));
  }
}

void TfrmBaseAA::ShowRowNo() {
  TSysMasterDetail* master = MasterEntity();
  // The row number is only shown for an open master; otherwise panel 2 keeps its last text.
  if (master == nullptr || !master->Active()) return;
  StatusBar1->SetPanelText(2, core::Utf8ToHost("当前行号：") + std::to_string(master->RecNo()));
}

void TfrmBaseAA::LogOperation(std::string_view text) {
  std::vector<net::Argument> args = {WideArg(GetCurLoginId()), WideArg(Caption()), WideArg(text)};
  core::Variant result;
  std::string error;
  std::int32_t code = -1;
  // The code stays -1 when the call fails or the answer is not an integer, so both cases, like a
  // negative answer, go to the local log.
  if (CallIcomm(333, args, &result, &error) && !result.TryToInt32(&code)) code = -1;
  if (code < 0) {
    UApp().WriteNetErrorLog(GetCurUserCode(), core::Utf8ToHost("记录操作日志"), text);
  }
}

bool TfrmBaseAA::RefreshRecordStamp() {
  TSysMasterDetail* master = MasterEntity();
  if (master == nullptr || !master->Active() || master->IsEmpty()) return false;
  TSysClassDesc& desc = master->ClassDesc();
  TSysPropDesc* key = nullptr;
  TSysPropDesc* stamp = nullptr;
  // Property numbers run from 1 to PropCount. The first key and the first stamp-typed property are
  // used.
  for (int n = 1; n <= desc.PropCount(); ++n) {
    TSysPropDesc* prop = desc.PropByNo(n);
    if (prop == nullptr) continue;
    if (key == nullptr && prop->IsKey) key = prop;
    if (stamp == nullptr && prop->DataType == kStampDataType) stamp = prop;
  }
  if (key == nullptr || stamp == nullptr) return false;
  dataset::Field* keyField = master->FieldOf(*key);
  dataset::Field* stampField = master->FieldOf(*stamp);
  if (keyField == nullptr || stampField == nullptr) return false;
  // Arguments 0 and 6 are passed by reference. The new stamp comes back in argument 6, which is
  // read after the call.
  std::vector<net::Argument> args = {{core::Variant(std::int32_t{0}), true},
                                     WideArg(GetCurLoginId()),
                                     WideArg(stamp->FieldName),
                                     {core::Variant(TableMasterID())},
                                     WideArg(key->FieldName),
                                     WideArg(Trimmed(keyField->AsString())),
                                     {core::Variant::Null(), true}};
  core::Variant result;
  std::string error;
  if (!CallIcomm(319, args, &result, &error)) return false;
  // An empty or null stamp leaves the row untouched.
  const core::Variant& value = args[6].value;
  if (value.IsNull() || value.IsEmpty()) return false;
  const bool wasEditing = master->State() == dataset::DataSetState::kEdit ||
                          master->State() == dataset::DataSetState::kInsert;
  // The qualified Edit and Post are the dataset's own, as with Post below, so no entity-level save
  // logic runs.
  if (!wasEditing) master->dataset::ClientDataSet::Edit();
  const bool readOnly = stampField->ReadOnly();
  stampField->SetReadOnly(false);
  stampField->SetValue(value);
  stampField->SetReadOnly(readOnly);
  // The dataset's own post: the entity's would save the row to the server again.
  master->dataset::ClientDataSet::Post();
  // Merging the change log drops the pending change, so the row does not look modified afterwards.
  master->MergeChangeLog();
  return true;
}

bool TfrmBaseAA::LoadWflStatus(std::string_view keyText, std::int32_t classId,
                               std::string_view condition) {
  // The flag is reset first and set only at the very end, so any early return leaves it false.
  IsWFLState = false;
  std::string userId;
  try {
    userId = std::to_string(GetCurUserId());
  } catch (const std::exception&) {
    userId.clear();
  }
  // If the user id cannot be read, an empty id is sent rather than the call being aborted.
  // Arguments 1, 8 and 9 are returned by reference: the key fields, the compressed status packet
  // and the status text.
  std::vector<net::Argument> args = {WideArg(userId),
                                     WideArg(keyText, true),
                                     WideArg(GetCurOrgCode()),
                                     WideArg(FunCode),
                                     WideArg(""),
                                     {core::Variant(classId)},
                                     WideArg("0"),
                                     WideArg(condition),
                                     {core::Variant(), true},
                                     WideArg("", true)};
  core::Variant result;
  std::string error;
  std::int32_t code = 0;
  // A failed call, a non-integer answer and a count of zero or less all mean no status rows.
  if (!CallIcomm(330, args, &result, &error) || !result.TryToInt32(&code) || code <= 0) {
    return false;
  }
  try {
    core::Variant packet;
    // The packet is decompressed before cdsStatus is touched, so a bad packet leaves the old
    // status rows in place.
    if (!dataset::DecompressPacket(args[8].value, &packet, &error)) return false;
    cdsStatus.Close();
    cdsStatus.SetData(packet);
    // The key fields returned by the server name the fields of the index below.
    WflKeyFields = args[1].value.ToByteString();
    WflStatusText = args[9].value.ToByteString();
    // Index on the key fields so that the master's row finds its status row.
    if (cdsStatus.FindIndex("WflKey") != nullptr) cdsStatus.DeleteIndex("WflKey");
    cdsStatus.AddIndex({"WflKey", WflKeyFields, "", ""});
    cdsStatus.SetIndexName("WflKey");
  } catch (const std::exception&) {
    cdsStatus.Close();
    return false;
  }
  // Only a fully loaded, indexed cdsStatus sets the workflow flag.
  IsWFLState = true;
  return true;
}

void TfrmBaseAA::DoWflFilter(TSysClassEntity* entity) {
  TfrmBaseA::DoWflFilter(entity);
  (void)LoadWflStatus("", TableMasterID(), "1=1");
  DoAfterActionStatus();
}

void TfrmBaseAA::GridRefButtonClick(vcl::Column& column) {
  if (OperateStat() != TOperateStat::msAdd && OperateStat() != TOperateStat::msEdit) return;
  // Guards against opening a second chooser while one is open.
  if (choosing_) return;
  // The grid shows the master or the list entity; a plain dataset has no properties.
  TSysClassEntity* entity = nullptr;
  // When both entities match the grid's dataset, the list entity is used, since it is checked
  // last.
  for (TSysClassEntity* candidate : {static_cast<TSysClassEntity*>(MasterEntity()),
                                     static_cast<TSysClassEntity*>(ListEntity())}) {
    if (candidate != nullptr && column.Grid().DataSet() == candidate) entity = candidate;
  }
  if (entity == nullptr) return;
  TSysPropDesc* prop = entity->ClassDesc().PropByColumn(column.FieldName());
  if (prop == nullptr) return;
  // The guard is cleared on both the normal path and the exception path, so a failed chooser does
  // not block later clicks.
  choosing_ = true;
  std::string value;
  bool chosen = false;
  try {
    chosen = ChooseReference(*entity, *prop, entity->RefCondition(*prop), &value);
  } catch (...) {
    choosing_ = false;
    throw;
  }
  choosing_ = false;
  if (chosen) {
    // The entity is only switched into edit when it is not already editing or inserting.
    if (entity->State() != dataset::DataSetState::kEdit &&
        entity->State() != dataset::DataSetState::kInsert) {
      entity->Edit();
    }
    entity->SetPropText(*prop, value);
  }
  if (column.Grid().CanFocus()) column.Grid().SetFocus();
}

bool TfrmBaseAA::ChooseReference(TSysClassEntity& entity, TSysPropDesc& prop,
                                 std::string_view fixedCondition, std::string* value) {
  (void)entity;
  std::string chosen;
  ChooseForProp(prop, &chosen, fixedCondition, "", prop.RefKind);
  // An empty choice counts as no choice, so an empty value is never written.
  if (chosen.empty()) return false;
  *value = std::move(chosen);
  return true;
}

bool TfrmBaseAA::EditLongTextOf(std::string* text, bool readOnly) {
  bool changed = false;
  EditLongText(*text, &changed, readOnly);
  return changed;
}

void TfrmBaseAA::GridTextButtonClick(vcl::Column& column) {
  dataset::ClientDataSet* data = column.Grid().DataSet();
  dataset::Field* field = column.GetField();
  if (data == nullptr || field == nullptr) return;
  const bool editing =
      OperateStat() == TOperateStat::msAdd || OperateStat() == TOperateStat::msEdit;
  std::string text = field->AsString();
  // The text is written back only when it changed and the screen is adding or editing; a read-only
  // view never changes the field.
  if (EditLongTextOf(&text, !editing) && editing) {
    if (data->State() != dataset::DataSetState::kEdit &&
        data->State() != dataset::DataSetState::kInsert) {
      data->Edit();
    }
    field->SetAsString(text);
  }
  if (column.Grid().CanFocus()) column.Grid().SetFocus();
}

void TfrmBaseAA::actAddExecute() {
  DoBeforeAdd();
  PerformAdd();
  // The operate state is set after PerformAdd and before DoAfterAdd, so the after-hook sees the
  // add state.
  SetOperateStat(TOperateStat::msAdd);
  DoAfterAdd();
  ShowRecordStatus();
  LogOperation(core::Utf8ToHost("增加数据"));
}

void TfrmBaseAA::actEditExecute() {
  DoBeforeEdit();
  PerformEdit();
  SetOperateStat(TOperateStat::msEdit);
  DoAfterEdit();
  ShowRecordStatus();
  LogOperation(core::Utf8ToHost("修改数据"));
}

void TfrmBaseAA::actDeleteExecute() {
  DoBeforeDelete();
  PerformDelete();
  DoAfterDelete();
  ShowRecordStatus();
  LogOperation(core::Utf8ToHost("删除数据"));
}

void TfrmBaseAA::actSaveExecute() {
  DoBeforeSave();
  PerformSave();
  // The stamp is refreshed while the state still shows add or edit, which is why this comes before
  // it is set to query.
  if (OperateStat() == TOperateStat::msAdd || OperateStat() == TOperateStat::msEdit) {
    (void)RefreshRecordStamp();
  }
  SetOperateStat(TOperateStat::msQuery);
  DoAfterSave();
  ShowRecordStatus();
  LogOperation(core::Utf8ToHost("保存数据"));
}

void TfrmBaseAA::actCancelExecute() {
  // Cancel and refresh only reset the state and status bar; neither is logged.
  SetOperateStat(TOperateStat::msQuery);
  ShowRecordStatus();
}

void TfrmBaseAA::actRefreshExecute() {
  SetOperateStat(TOperateStat::msQuery);
  ShowRecordStatus();
}

// ---------------------------------------------------------------------------------------------
// Grid utilities and printing

void TfrmBaseAA::PrepareGrids() {
  TfrmBaseA::PrepareGrids();
  for (vcl::DBGrid* grid : ComponentsOf<vcl::DBGrid>()) {
    // Grids with a non-zero Tag, or with their own sort handler, keep their behaviour; the rest
    // sort by their title markers.
    if (grid->Tag() != 0 || grid->onSortMarkingChanged) continue;
    grid->onSortMarkingChanged = [](vcl::DBGrid& g) { TUDbGrid::SortByMarkers(g); };
  }
}

vcl::DBGrid* TfrmBaseAA::TargetGrid(const vcl::Action& action, bool popupOnly) const {
  // The action came from PopDbgrid when its client is one of the popup's items.
  bool fromPopup = false;
  // The action's client component is checked to see whether it is an item of the grid popup.
  if (auto* item = dynamic_cast<vcl::MenuItem*>(action.ActionComponent())) {
    fromPopup = item->GetPopupMenu() == PopDbgrid;
  }
  if (fromPopup) {
    if (auto* grid = dynamic_cast<vcl::DBGrid*>(PopDbgrid->PopupComponent())) return grid;
    return nullptr;
  }
  // Exports pass popupOnly, so they act only on the grid the popup was opened on.
  if (popupOnly) return nullptr;
  for (vcl::DBGrid* grid : ComponentsOf<vcl::DBGrid>()) {
    if (grid->GetPopupMenu() == PopDbgrid && grid->CanFocus()) return grid;
  }
  return nullptr;
}

void TfrmBaseAA::actColumnExecute() {
  vcl::DBGrid* grid = TargetGrid(*actColumn, false);
  if (grid == nullptr) return;
  (void)TUDbGrid::ShowColumns(*grid, Name() + grid->Name(), GetCurUserCode());
}

void TfrmBaseAA::actFiltExecute() {
  if (vcl::DBGrid* grid = TargetGrid(*actFilt, false)) TUDbGrid::ShowFilter(*grid);
}

void TfrmBaseAA::actFindExecute() {
  if (vcl::DBGrid* grid = TargetGrid(*actFind, false)) (void)TUDbGrid::ShowLocate(*grid);
}

void TfrmBaseAA::Export(const vcl::Action& action, const char* extension,
                        void (*exporter)(vcl::DBGrid&, std::string_view)) {
  vcl::DBGrid* grid = TargetGrid(action, true);
  if (grid == nullptr) return;
  // IsAutoSearch is switched off for the export and restored on both the normal and the exception
  // path.
  const bool autoSearch = IsAutoSearch;
  IsAutoSearch = false;
  try {
    // The file name is the form caption, then the grid name, then the extension.
    exporter(*grid, Caption() + grid->Name() + extension);
  } catch (...) {
    IsAutoSearch = autoSearch;
    throw;
  }
  IsAutoSearch = autoSearch;
}

void TfrmBaseAA::actConvertToExcelExecute() {
  Export(*actConvertToExcel, ".xls", &TUDbGrid::ExportToExcel);
}
void TfrmBaseAA::actConvertToTextExecute() {
  Export(*actConvertToText, ".txt", &TUDbGrid::ExportToText);
}
void TfrmBaseAA::actConvertToHtmlExecute() {
  Export(*actConvertToHtml, ".htm", &TUDbGrid::ExportToHtml);
}
void TfrmBaseAA::actConvertToCvsExecute() {
  Export(*actConvertToCvs, ".csv", &TUDbGrid::ExportToCsv);
}
void TfrmBaseAA::actConvertToRtfExecute() {
  Export(*actConvertToRtf, ".rtf", &TUDbGrid::ExportToRtf);
}

void TfrmBaseAA::PrintGrid(vcl::PrintDBGrid& printable, bool preview) {
  // Without a printer, an error is shown and nothing is changed.
  if (vcl::PrinterFor(this) == nullptr) {
    UApp().ShowError(core::Utf8ToHost("没有装载打印机，请安装打印机！！！"));
    return;
  }
  vcl::DBGrid* grid = printable.GetGrid();
  dataset::ClientDataSet* data = grid != nullptr ? grid->DataSet() : nullptr;
  if (data == nullptr) return;
  const bool autoSearch = IsAutoSearch;
  IsAutoSearch = false;
  data->DisableControls();
  // The destructor re-enables the controls and restores IsAutoSearch however this method exits,
  // including by an exception from printing.
  struct Restore {
    TfrmBaseAA* form;
    dataset::ClientDataSet* data;
    bool autoSearch;
    ~Restore() {
      data->EnableControls();
      form->IsAutoSearch = autoSearch;
    }
  } restore{this, data, autoSearch};
  printable.PageHeader().center = {Caption(), ""};
  printable.PageFooter().left = {core::Utf8ToHost("打印人：") + GetCurUserName()};
  printable.PageFooter().right = {core::Utf8ToHost("打印时间：") +
                                  core::FormatDateTime("yyyy-mm-dd hh:nn:ss", Now())};
  if (preview) {
    printable.Preview();
  } else {
    printable.Print();
  }
}

void TfrmBaseAA::PrintDefaultFormat(bool preview) {
  // Nothing happens when there is no format dataset, when it is closed, or when it is empty.
  TSysMasterDetail* const formats = PrintFormats().PrnFormat.get();
  if (formats == nullptr || !formats->Active() || formats->IsEmpty()) return;
  const std::string oldFilter = formats->Filter();
  const bool oldFiltered = formats->Filtered();
  std::string popName;
  bool found = false;
  try {
    // The user's filter is saved above and replaced with a default-format filter only while it is
    // read.
    formats->SetFiltered(false);
    formats->SetFilter("DefValue='1'");
    formats->SetFiltered(true);
    if (!formats->IsEmpty()) {
      formats->First();
      dataset::Field* name = formats->FindField("PopName");
      if (name != nullptr) {
        popName = name->AsString();
        found = true;
      }
    }
  } catch (const std::exception&) {
    found = false;
  }
  // The previous filter is restored before any menu item is clicked, so the format's own code sees
  // the original rows.
  formats->SetFiltered(false);
  formats->SetFilter(oldFilter);
  formats->SetFiltered(oldFiltered);
  // The preview popup and the print popup are chosen by `preview`; the format is matched by
  // comparing its PopName with the item captions.
  vcl::MenuItem& items = (preview ? PopMPrev : PopMPrint)->Items();
  if (found) {
    for (int i = 0; i < items.Count(); ++i) {
      if (items.Items(i)->Caption() == popName) {
        (void)items.Items(i)->Click();
        return;
      }
    }
    // When a default format exists but no item has its name, nothing is printed, and the first
    // item is not used.
    return;
  }
  // With no default format, the popup's first item is used when the popup has one.
  if (items.Count() > 0) (void)items.Items(0)->Click();
}

}  // namespace logquery
