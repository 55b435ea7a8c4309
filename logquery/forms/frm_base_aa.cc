#include "logquery/forms/frm_base_aa.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "hosts/client/host_share.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/host/session.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"

namespace logquery {
namespace {

std::string Trimmed(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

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

bool IsDateText(std::string_view text) {
  core::DateTime value = 0;
  return core::TryStrToDateTime(text, &value);
}

}  // namespace

SearchKind SearchKindOf(int dataType) {
  if (dataType >= 11 && dataType <= 20) return SearchKind::kNumeric;
  if (dataType == 21 || dataType == 23 || dataType == 24) return SearchKind::kDate;
  if (dataType == 22) return SearchKind::kCheck;
  if (dataType == 25) return SearchKind::kOther;
  return SearchKind::kText;
}

TfrmBaseAA::TfrmBaseAA(vcl::Component* owner) : TfrmBaseA(owner) {
  StatusBar1 = vcl::Create<vcl::StatusBar>(this, "StatusBar1", this);
  StatusBar1->Panels() = {{"", 100}, {"", 300}, {"", 50}};
  OrgCodeValue = GetCurOrgCode();
}

TfrmBaseAA::~TfrmBaseAA() = default;

void TfrmBaseAA::BuildSearchPanel(TSysClassEntity& entity, vcl::GroupBox& groupBox) {
  charWidth_ = MeasureText("H");
  usableWidth_ = groupBox.Width() - 60;
  columnWidth_ = usableWidth_ / kColumns;
  x_ = kLeftMargin;
  y_ = kTopMargin + 30;
  searchCtrls_.clear();
  TSysClassDesc& desc = entity.ClassDesc();
  for (int i = 0; i < desc.PropCount(); ++i) {
    TSysPropDesc* prop = desc.PropByDisplayIndex(i);
    if (prop == nullptr) continue;
    if (prop->Visible && prop->Searchable && prop->SearchPanelFlag) {
      AddSearchCtrl(entity, *prop, groupBox);
    }
  }
}

void TfrmBaseAA::Place(vcl::GroupBox& box, vcl::Label* label, vcl::Control* control, int width) {
  if (x_ + width > kLeftMargin + usableWidth_) {
    x_ = kLeftMargin;
    y_ += kRowPitch;
  }
  const int bottom = y_ + kLabelOffset + kCtrlHeight;
  if (box.Height() < bottom) box.SetHeight(bottom + kTopMargin);
  if (label != nullptr) label->SetBounds(x_, y_, width, kCtrlHeight);
  control->SetBounds(x_, y_ + kLabelOffset, width, kCtrlHeight);
  x_ += width + kHGap;
}

void TfrmBaseAA::AddSearchCtrl(TSysClassEntity& entity, TSysPropDesc& prop, vcl::GroupBox& box) {
  std::string caption = ReplaceAll(prop.GetDisplayLabel(), "|", "");
  int chars = prop.DisplayWidth > 0 ? prop.DisplayWidth : prop.MaxLength;
  if (chars <= 0) chars = 8;
  int cols = static_cast<int>(
      std::floor(static_cast<double>(chars) * charWidth_ / std::max(columnWidth_, 1) + 0.5));
  // A narrow property still needs one column: zero would give a control of negative width.
  cols = std::clamp(cols, 1, kColumns);
  const int width = cols * columnWidth_ - kLabelAllowance;

  const std::string colon = core::Utf8ToHost("：");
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
  if (prop.RefKind == 1 || prop.RefKind == 3) {
    auto* combo = vcl::Create<vcl::ComboBox>(this, name("cmbSearch"), &box);
    combo->SetStyle(vcl::ComboStyle::kDropDownList);
    std::vector<std::string> items;
    std::vector<std::string> keys;
    entity.FillPickList(prop, &items, &keys);
    keys.resize(items.size());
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
      TSysPropDesc* parent = entity.ClassDesc().PropByNo(prop.RefClass);
      refClass = parent != nullptr ? parent->RefClass : 0;
    }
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
  searchCtrls_.push_back(std::move(ctrl));
}

std::string TfrmBaseAA::GetSearchWhere() const {
  std::string where;
  auto add = [&where](const std::string& condition) {
    if (condition.empty()) return;
    if (!where.empty()) where += " and ";
    where += condition;
  };
  try {
    const std::string all = core::Utf8ToHost("全部");
    for (const TSearchCtrl& c : searchCtrls_) {
      const SearchKind kind = SearchKindOf(c.dataType);
      if (c.kindTag == "Tcombobox") {
        auto* combo = dynamic_cast<vcl::ComboBox*>(c.control);
        const std::string text = combo->Text();
        if (text.empty() || text == all) continue;
        const std::string key = combo->KeyValue();
        if (kind == SearchKind::kNumeric) {
          if (IsNumberText(key)) add(c.fieldName + "=" + key);
        } else {
          add(c.fieldName + "='" + DoubleQuotes(key) + "'");
        }
      } else if (kind == SearchKind::kDate && c.secondControl != nullptr) {
        const std::string from = c.control->Text();
        const std::string to = c.secondControl->Text();
        if (from.empty() || !IsDateText(from) || !IsDateText(to)) continue;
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

std::string TfrmBaseAA::GetDefaultWhere(TSysClassEntity* entity) const {
  if (entity == nullptr) return {};
  if (entity->ClassDesc().PropByColumn(OrgField) == nullptr) return {};
  const std::string code = Trimmed(OrgCodeValue);
  if (code.empty()) return {};
  return OrgField + "='" + DoubleQuotes(code) + "' ";
}

TSysMasterDetail* TfrmBaseAA::SavedWheres() {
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
  const std::int32_t id = classId == -1 ? TableMasterID() : classId;
  if (!saved->SearchWhere("tableid=" + std::to_string(id), "", 0, 0)) return;
  dataset::Field* name = saved->FindField("swherename");
  if (name == nullptr) return;
  for (saved->First(); !saved->Eof(); saved->Next()) items->push_back(name->AsString());
}

void TfrmBaseAA::SelectLinkedWhere(int item, vcl::ComboBox& combo, vcl::Edit& edit) {
  combo.SetItemIndex(item);
  edit.SetText(ExtWhere());
  for (const TSearchCtrl& c : searchCtrls_) {
    if (c.kindTag != "TDateTimePicker") continue;
    c.control->SetText("");
    if (c.secondControl != nullptr) c.secondControl->SetText("");
  }
}

void TfrmBaseAA::BuildGridColumns(TSysClassEntity& entity, vcl::DBGrid& grid, bool colourEditable) {
  vcl::DataSource* source = grid.GetDataSource();
  grid.SetDataSource(nullptr);
  grid.ClearColumns();
  const bool upper = ::GetKvDataBaseType() == 1;
  const int charWidth = MeasureText("H");
  TSysClassDesc& desc = entity.ClassDesc();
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
    if (prop->DisplayWidth > 0) col.SetWidth(prop->DisplayWidth * charWidth);
    col.SetReadOnly(!prop->Editable);
    if (prop->Editable) {
      if (colourEditable && FaceStyle()[3] != 0) col.SetColor(FaceStyle()[3]);
      if (prop->RefKind == 1 || prop->RefKind == 3) {
        entity.FillPickList(*prop, &col.PickList(), &col.KeyList());
      } else if (prop->RefKind == 2 || prop->RefKind == 4) {
        col.SetButtonStyle(vcl::ColumnButtonStyle::kEllipsis);
        col.onEditButtonClick = [this](vcl::Column& c) { GridRefButtonClick(c); };
      }
    }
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
        col.Footer().displayFormat = (t == 13 || t == 14 || t == 17) ? "#0.00"
                                     : t == 18                       ? "#0.0000"
                                     : t == 19                       ? "#0.000000"
                                                                     : "";
      }
    }
  }
  if (grid.ColumnCount() > 0) {
    vcl::ColumnFooter& footer = grid.Columns(0).Footer();
    footer.valueType = vcl::FooterValueType::kStaticText;
    footer.value = core::Utf8ToHost("合计：");
  }
  grid.SetDataSource(source);
}

}  // namespace logquery
