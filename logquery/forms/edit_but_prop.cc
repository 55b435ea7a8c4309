/*
 * Implements the reference chooser and its entry points: ChooseForProp picks the class through
 * ChooserClassOf, and ChooseForClass runs a modal TFrmEditButProp and hands back its Result. The
 * constructor builds only the controls. The entity is made in FormShow through the replaceable
 * factory, and the grid columns and condition items are filled from the class's flagged properties
 * at that point too. The search buttons reload that entity with the fixed condition alone or
 * joined to the typed term, and OK copies the current row's return property into the result.
 */
#include "logquery/forms/edit_but_prop.h"

#include <algorithm>
#include <exception>

#include "logquery/host/module_records.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

// The captions below are written in UTF-8 and shown in the host code page.
std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// Whether `field` is one of the names of a column list (";" or "," separated, blanks ignored,
// case ignored).
bool InColumnList(std::string_view list, std::string_view field) {
  // Walks the list segment by segment; for "Code; Qty" and field "qty" the first segment "Code"
  // fails, pos moves to 5, and the trimmed second segment "Qty" matches.
  std::size_t pos = 0;
  // The `<=` lets the last segment, after the final separator, be checked; pos then becomes size +
  // 1 and the loop ends.
  while (pos <= list.size()) {
    std::size_t end = list.find_first_of(";,", pos);
    if (end == std::string_view::npos) end = list.size();
    if (SameNameIgnoringCase(core::Trim(list.substr(pos, end - pos)), core::Trim(field))) {
      return true;
    }
    pos = end + 1;
  }
  return false;
}

}  // namespace

// One factory shared by every chooser in the process, made on first use; replacing it changes what
// every later FormShow opens.
TFrmEditButProp::EntityFactory& TFrmEditButProp::DefaultEntityFactory() {
  static EntityFactory factory = [](std::int32_t classId) -> std::unique_ptr<TSysClassEntity> {
    auto entity = std::make_unique<TSysClassEntity>(classId);
    // Init is called with 0; a failed Init yields null, which FormShow turns into an exception.
    if (!entity->Init(0)) return nullptr;
    return entity;
  };
  return factory;
}

TFrmEditButProp::TFrmEditButProp(vcl::Component* owner, std::int32_t refClass,
                                 std::int32_t returnPropNo, std::string_view fixedWhere,
                                 std::string_view columnList, int kind)
    : TfrmBase(owner),
      refClass_(refClass),
      returnPropNo_(returnPropNo),
      fixedWhere_(fixedWhere),
      columnList_(columnList),
      kind_(kind) {
  SetName("FrmEditButProp");
  SetBorderStyle(vcl::BorderStyle::kDialog);
  GroupBox1 = vcl::Create<vcl::GroupBox>(this, "GroupBox1", this);
  GroupBox1->SetCaption(Host("查询条件"));
  vcl::Create<vcl::Label>(this, "Label1", GroupBox1)->SetCaption(Host("项目  "));
  Cmbxm = vcl::Create<vcl::ComboBox>(this, "Cmbxm", GroupBox1);
  vcl::Create<vcl::Label>(this, "Label2", GroupBox1)->SetCaption(Host("运算符    "));
  Cmbfh = vcl::Create<vcl::ComboBox>(this, "Cmbfh", GroupBox1);
  Cmbfh->Items() = {"=", "<>", ">", "<", "<=", ">=", Host("包含")};
  vcl::Create<vcl::Label>(this, "Label3", GroupBox1)->SetCaption(Host("查询值    "));
  EdtValue = vcl::Create<vcl::Edit>(this, "EdtValue", GroupBox1);
  DSTmp = vcl::Create<vcl::DataSource>(this, "DSTmp");
  dgrdsearch = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", this);
  dgrdsearch->SetDataSource(DSTmp);
  dgrdsearch->SetReadOnly(true);
  BtbnAll = vcl::Create<vcl::Button>(this, "BtbnAll", this);
  BtbnAll->SetCaption(Host("全部(&A)"));
  Btbnsearch = vcl::Create<vcl::Button>(this, "Btbnsearch", this);
  Btbnsearch->SetCaption(Host("查询(&S)"));
  BtbnOk = vcl::Create<vcl::Button>(this, "BtbnOk", this);
  BtbnOk->SetCaption(Host("确认(&O)"));
  BtbnCancel = vcl::Create<vcl::Button>(this, "BtbnCancel", this);
  BtbnCancel->SetCaption(Host("取消(&C)"));
  // A double click on the grid confirms like the OK button; Cancel alone clears the result.
  BtbnAll->onClick = [this](vcl::Control&) { BtbnAllClick(); };
  Btbnsearch->onClick = [this](vcl::Control&) { BtbnsearchClick(); };
  BtbnOk->onClick = [this](vcl::Control&) { BtbnOkClick(); };
  dgrdsearch->onDblClick = [this](vcl::Control&) { BtbnOkClick(); };
  BtbnCancel->onClick = [this](vcl::Control&) { BtbnCancelClick(); };
  // The form frees itself on close; ChooseForClass still deletes it, as its own comment explains.
  onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  // Runs the creation handlers only after every control and handler above exists.
  FireCreate();
}

TFrmEditButProp::~TFrmEditButProp() {
  // The grid and the data source go before the entity they show.
  DSTmp->SetDataSet(nullptr);
}

void TFrmEditButProp::FormShow() {
  TfrmBase::FormShow();
  SetCaption(InteInfo().CapSelectData);
  // The entity is made at each showing, so a second showing replaces the previous entity and its
  // rows.
  entity_ = DefaultEntityFactory()(refClass_);
  if (entity_ == nullptr) throw std::runtime_error("the referenced class cannot be opened");
  // The chooser only reads; AutoSave off keeps edits from being written back.
  entity_->AutoSave = false;
  // The class entity itself is the grid's data set.
  DSTmp->SetDataSet(entity_.get());
  dgrdsearch->ClearColumns();
  Cmbxm->Clear();
  const TSysClassDesc& desc = entity_->ClassDesc();
  std::vector<TSysPropDesc*> props;
  for (int i = 0; i < desc.PropCount(); ++i) {
    TSysPropDesc* prop = desc.PropAt(i);
    if (!prop->EditorFlag) continue;
    // A list that is blank after trimming means no column filter; otherwise a property must appear
    // in it by field name.
    if (!core::Trim(columnList_).empty() && !InColumnList(columnList_, prop->FieldName)) continue;
    props.push_back(prop);
  }
  // The stable sort keeps the class's own order among properties with equal DisplayIndex.
  std::stable_sort(props.begin(), props.end(), [](const TSysPropDesc* a, const TSysPropDesc* b) {
    return a->DisplayIndex < b->DisplayIndex;
  });
  // DisplayWidth counts characters; a width of 10 becomes 10 times the pixel width of "H" in the
  // grid's font.
  const int charWidth = vcl::TextWidth(dgrdsearch->GetFont(), "H");
  for (TSysPropDesc* prop : props) {
    vcl::Column& column = dgrdsearch->AddColumn();
    column.SetFieldName(prop->FieldName);
    column.SetTitle(prop->GetDisplayLabel());
    if (prop->DisplayWidth > 0) column.SetWidth(prop->DisplayWidth * charWidth);
    // Data type 22 is shown as a centred check box storing "1" for checked and "0" for unchecked.
    if (prop->DataType == 22) {
      column.SetCheckboxes(true);
      column.SetAlignment(vcl::Alignment::kCenter);
      column.KeyList() = {"1", "0"};
    }
    // Items are captions, because SearchCondition puts the item between brackets for the entity's
    // condition parsing.
    Cmbxm->Items().push_back(prop->Caption);
  }
  if (!Cmbxm->Items().empty()) Cmbxm->SetItemIndex(0);
  Cmbfh->SetItemIndex(0);
  // Clearing here means a chooser closed with OK before any row was read returns empty.
  result_.clear();
}

std::string TFrmEditButProp::SearchCondition() const {
  const std::string item = Cmbxm->Text();
  const std::string sign = Cmbfh->Text();
  const std::string value = EdtValue->Text();
  std::string term;
  // A term is made only when item, operator and value are all non-empty; otherwise only the fixed
  // condition applies.
  if (!item.empty() && !sign.empty() && !value.empty()) {
    // The value's quotes are doubled: a typed "'" cannot end the literal.
    const std::string quoted = DoubleQuotes(value);
    // The containment choice becomes a LIKE with "%" on both sides; the other operators are used
    // as typed, e.g. item "Code", "=", value "O'B" gives [Code]='O''B'.
    if (sign == Host("包含")) {
      term = "[" + item + "] like '" + "%" + quoted + "%" + "' ";
    } else {
      term = "[" + item + "]" + sign + "'" + quoted + "'";
    }
  }
  // With fixed "Kind=1" and the term above the result is "Kind=1 and [Code]='O''B'"; an empty side
  // returns the other alone.
  const std::string fixed(core::Trim(fixedWhere_));
  if (fixed.empty()) return term;
  if (term.empty()) return fixed;
  return fixed + " and " + term;
}

// Shows every row the fixed condition allows, ignoring the typed choices.
void TFrmEditButProp::BtbnAllClick() {
  if (entity_ != nullptr) (void)entity_->SearchWhere(core::Trim(fixedWhere_), "", 0, 1);
}

void TFrmEditButProp::BtbnsearchClick() {
  if (entity_ != nullptr) (void)entity_->SearchWhere(SearchCondition(), "", 0, 1);
}

void TFrmEditButProp::BtbnOkClick() {
  // Without an open, non-empty entity the result stays as it was, empty after FormShow, yet the
  // form still closes with OK.
  if (entity_ != nullptr && entity_->Active() && !entity_->IsEmpty()) {
    // The return property is looked up by number, then its field by the property's field name; a
    // missing one leaves the result unchanged.
    if (TSysPropDesc* prop = entity_->ClassDesc().PropByNo(returnPropNo_); prop != nullptr) {
      if (dataset::Field* field = entity_->FindField(prop->FieldName); field != nullptr) {
        result_ = field->AsString();
      }
    }
  }
  SetModalResult(vcl::ModalResult::kOk);
  Close();
}

void TFrmEditButProp::BtbnCancelClick() {
  result_.clear();
  SetModalResult(vcl::ModalResult::kCancel);
  Close();
}

// For kind 4, prop.RefClass is a property number in the property's own class, and that property's
// RefClass is listed; without an owner or such a property, prop.RefClass itself is used.
std::int32_t ChooserClassOf(const TSysPropDesc& prop, int kind) {
  if (kind == 4 && prop.Owner() != nullptr) {
    if (const TSysPropDesc* parent = prop.Owner()->PropByNo(prop.RefClass); parent != nullptr) {
      return parent->RefClass;
    }
  }
  return prop.RefClass;
}

void ChooseForClass(std::int32_t classId, std::int32_t propNo, std::string_view fixedWhere,
                    std::string_view columnList, int kind, std::string* value) {
  // The form is owned by the module's application component but is deleted here once the modal run
  // ends.
  auto* form =
      new TFrmEditButProp(ModuleApplication(), classId, propNo, fixedWhere, columnList, kind);
  try {
    form->ShowModal();
    // Reached only if ShowModal returns normally, so an exception leaves `*value` untouched.
    if (value != nullptr) *value = form->Result();
  } catch (const std::exception&) {
    // The caller's value stays as it was: it takes an empty value as no choice.
  }
  delete form;  // a released form leaves the release queue as it goes
}

void ChooseForProp(const TSysPropDesc& prop, std::string* value, std::string_view fixedWhere,
                   std::string_view columnList, int kind) {
  // RefStyle serves as the number of the property whose value is returned.
  ChooseForClass(ChooserClassOf(prop, kind), prop.RefStyle, fixedWhere, columnList, kind, value);
}

}  // namespace logquery
