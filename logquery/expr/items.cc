// Variables, data items and the function base.
#include "logquery/expr/items.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <new>
#include <utility>

#include "logquery/expr/entity_access.h"
#include "logquery/expr/expression.h"
#include "logquery/expr/messages.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/dataset/client_dataset.h"

namespace logquery {
namespace {

using core::Variant;

// Bytes of a dotted name kept after the first dot: FindProperty cuts the rest to at most 200
// before the property lookup.
constexpr std::size_t kMaxRestBytes = 200;
// Bytes of a class name kept after its first two when TFunc derives the item name from it.
constexpr std::size_t kMaxFunctionName = 50;

// Rows to read: an empty data set has none, except while its first row is being inserted.
bool HasRecords(const dataset::ClientDataSet& dataSet) {
  return !dataSet.IsEmpty() || dataSet.State() == dataset::DataSetState::kInsert;
}

}  // namespace

// Sorts the data layer's field types into the groups that choose the value GroupDefault and
// ConvertDefault give a null field or an empty data set. Byte fields count as whole numbers here,
// wide strings as text, and every type not listed falls to kOther, whose default is Null.
FieldGroup FieldGroupOf(dataset::FieldType type) {
  using dataset::FieldType;
  switch (type) {
    case FieldType::kString:
    case FieldType::kMemo:
    case FieldType::kFmtMemo:
    case FieldType::kFixedChar:
    case FieldType::kWideString:
      return FieldGroup::kText;
    case FieldType::kSmallint:
    case FieldType::kInteger:
    case FieldType::kWord:
    case FieldType::kBytes:
    case FieldType::kVarBytes:
    case FieldType::kAutoInc:
    case FieldType::kLargeint:
      return FieldGroup::kWhole;
    case FieldType::kBoolean:
      return FieldGroup::kFlag;
    case FieldType::kFloat:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return FieldGroup::kDecimal;
    case FieldType::kDate:
      return FieldGroup::kDateOnly;
    case FieldType::kTime:
      return FieldGroup::kTimeOnly;
    case FieldType::kDateTime:
      return FieldGroup::kStamp;
    default:
      return FieldGroup::kOther;
  }
}

// ---- TVCFItem -------------------------------------------------------------------------------

namespace {

// Blocks by size class of 16 bytes (the alignment operator new gives), up to 256 bytes, at most
// eight kept per class and thread: an engine holds an entity item and a function or two.
constexpr std::size_t kBlockGranule = 16;
constexpr std::size_t kBlockClasses = 16;
constexpr std::size_t kBlocksKept = 8;

// One singly linked free list per size class, the link written into the freed block itself;
// counts_ caps each list.
class ItemBlockPool {
 public:
  ItemBlockPool() = default;
  ItemBlockPool(const ItemBlockPool&) = delete;
  ItemBlockPool& operator=(const ItemBlockPool&) = delete;
  // Runs at thread exit; an item the thread deletes after that (a static engine of the main
  // thread) goes straight back to the heap.
  ~ItemBlockPool() {
    closed_ = true;
    // std::exchange moves the head to the next block before the current one is deleted, so the
    // link is never read from freed memory.
    for (FreeBlock*& head : heads_) {
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
  }

  void* Take(std::size_t size) {
    // Class of a size: (size - 1) / 16, so 1-16 bytes is class 0, 40 bytes class 2 (a 48-byte
    // block), 256 bytes class 15; 257 bytes gives class 16 and goes to the plain heap.
    const std::size_t sizeClass = (size - 1) / kBlockGranule;
    if (sizeClass >= kBlockClasses) return ::operator new(size);
    // A block popped from class 2 may have been allocated for any item of 33-48 bytes; all of them
    // were allocated at the full 48.
    if (FreeBlock* block = heads_[sizeClass]) {
      heads_[sizeClass] = block->next;
      --counts_[sizeClass];
      return block;
    }
    // Allocated at the size of its class, so that any item of the class may reuse it.
    return ::operator new((sizeClass + 1) * kBlockGranule);
  }

  // `size` must fall in the class the block came from in Take, or it lands in a list whose blocks
  // are expected to be larger; the sized operator delete below passes it.
  void Give(void* block, std::size_t size) noexcept {
    const std::size_t sizeClass = (size - 1) / kBlockGranule;
    // A list holds at most eight blocks: the ninth freed block of a class goes back to the heap.
    if (closed_ || sizeClass >= kBlockClasses || counts_[sizeClass] >= kBlocksKept) {
      ::operator delete(block);
      return;
    }
    // Placement new writes the link into the block's first bytes; every pooled block is at least
    // 16 bytes, enough for the pointer.
    heads_[sizeClass] = ::new (block) FreeBlock{heads_[sizeClass]};
    ++counts_[sizeClass];
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* heads_[kBlockClasses] = {};
  // A byte per class is enough, as no count passes kBlocksKept.
  std::uint8_t counts_[kBlockClasses] = {};
  bool closed_ = false;
};

// One pool per thread: a block goes to the pool of the thread that deletes the item, which need
// not be the thread that made it.
thread_local ItemBlockPool itemBlocks;

}  // namespace

// Every TVCFItem and every class derived from it is allocated through the calling thread's pool.
void* TVCFItem::operator new(std::size_t size) { return itemBlocks.Take(size); }

void TVCFItem::operator delete(void* block, std::size_t size) noexcept {
  // Deleting a null pointer still calls this operator, so null never reaches Give.
  if (block != nullptr) itemBlocks.Give(block, size);
}

TVCFItem::TVCFItem(TSysExpression* expression, std::uint8_t kind, std::string name)
    : expression_(expression), itemName_(std::move(name)), itemKind_(kind) {}

TVCFItem::TVCFItem(TSysExpression* expression, std::uint8_t kind, NameBytes name)
    : expression_(expression), itemName_(name.bytes), itemKind_(kind) {}

// Null for an item that does not compute anything; functions replace this through TFunc::GetValue.
void TVCFItem::GetValue(Variant* value) { *value = Variant::Null(); }

// Kind 0 accepts numeric values, kinds 1 and 2 strings, and any other kind accepts nothing.
bool TVCFItem::IsOfKind(const Variant& value, int kind) {
  if (kind == 0) return value.IsNumeric();
  if (kind == 1 || kind == 2) return value.IsString();
  return false;
}

// The message is the host-code-page "function" prefix, the item name as stored, the suffix, then
// the argument-type text.
void TVCFItem::CheckNumber(const Variant& value) const {
  if (!IsOfKind(value, 0)) {
    expression_->RaiseError(expr_text::ToHost(expr_text::kFunctionBefore) + itemName_ +
                            expr_text::ToHost(expr_text::kFunctionAfter) +
                            expr_text::ToHost(expr_text::kArgumentType));
  }
}

void TVCFItem::CheckString(const Variant& value) const {
  if (!IsOfKind(value, 1)) {
    expression_->RaiseError(expr_text::ToHost(expr_text::kFunctionBefore) + itemName_ +
                            expr_text::ToHost(expr_text::kFunctionAfter) +
                            expr_text::ToHost(expr_text::kArgumentType));
  }
}

// Same message shape as CheckNumber, with any UTF-8 text in place of the argument-type text,
// converted to the host code page before it is appended.
void TVCFItem::FunctionError(std::string_view utf8Text) const {
  expression_->RaiseError(expr_text::ToHost(expr_text::kFunctionBefore) + itemName_ +
                          expr_text::ToHost(expr_text::kFunctionAfter) +
                          expr_text::ToHost(utf8Text));
}

// ---- TDataSetItem ---------------------------------------------------------------------------

TDataSetItem::TDataSetItem(TSysExpression* expression, dataset::ClientDataSet* dataSet,
                           std::string componentName)
    : TDataSetItem(expression, dataSet, NameBytes{"DataSet"}, std::move(componentName)) {
  // The field names are copied now so that FindField can answer while the data set is closed; a
  // field added later is not seen until the set is open.
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    fieldNames_.push_back(dataSet->Fields(i).FieldName());
  }
}

// "DataSet" becomes the item name; componentName_ is only used in the not-open and no-data
// messages.
TDataSetItem::TDataSetItem(TSysExpression* expression, dataset::ClientDataSet* dataSet,
                           NameBytes name, std::string componentName)
    : TVCFItem(expression, kItemData, name),
      boundDataSet_(dataSet),
      componentName_(std::move(componentName)) {}

bool TDataSetItem::FindField(std::string_view name, FieldRef* ref) const {
  // `ref` is cleared here; this class keeps nothing in it, and GetFieldValue ignores it.
  if (ref != nullptr) *ref = FieldRef{};
  // An open set is asked directly; a closed one is checked against the names copied at
  // construction, ignoring case.
  if (boundDataSet_->Active()) return boundDataSet_->FindField(name) != nullptr;
  return std::any_of(fieldNames_.begin(), fieldNames_.end(), [name](const std::string& field) {
    return core::EqualsIgnoreCase(field, name);
  });
}

// `noRecords` changes only the time and timestamp defaults: today instead of Now() - Today() (the
// time of day) or Now().
Variant TDataSetItem::GroupDefault(FieldGroup group, bool noRecords) const {
  TSysExpression& engine = *Expression();
  switch (group) {
    case FieldGroup::kText:
      return Variant("");
    case FieldGroup::kWhole:
      return Variant(0);
    case FieldGroup::kFlag:
      return Variant(false);
    case FieldGroup::kDecimal:
      return Variant(core::Currency{0});
    case FieldGroup::kDateOnly:
      return Variant::FromDate(engine.Today());
    case FieldGroup::kTimeOnly:
      if (noRecords) return Variant::FromDate(engine.Today());
      return Variant::FromDate(engine.Now() - engine.Today());
    case FieldGroup::kStamp:
      return Variant::FromDate(noRecords ? engine.Today() : engine.Now());
    case FieldGroup::kOther:
      break;
  }
  return Variant::Null();
}

// Checks run in a fixed order: unknown name (0, error outside SkipMode), closed set (error even in
// SkipMode), no rows (group default, error outside SkipMode), null field (group default), and only
// then the field's value.
void TDataSetItem::GetFieldValue(const FieldRef& /*ref*/, std::string_view name, Variant* value) {
  TSysExpression& engine = *Expression();
  if (!FindField(name)) {
    if (!engine.SkipMode()) {
      engine.RaiseError(expr_text::ToHost(expr_text::kNoFieldBefore) + std::string(name) +
                        expr_text::ToHost(expr_text::kNoFieldAfter));
    }
    *value = Variant(0);
    return;
  }
  if (!boundDataSet_->Active()) {
    engine.RaiseError(expr_text::ToHost(expr_text::kDataObject) + componentName_ +
                      expr_text::ToHost(expr_text::kNotOpen));
  }
  const dataset::Field& field = boundDataSet_->FieldByName(name);
  if (!HasRecords(*boundDataSet_)) {
    if (!engine.SkipMode()) {
      engine.RaiseError(expr_text::ToHost(expr_text::kDataObject) + componentName_ +
                        expr_text::ToHost(expr_text::kNoData));
    }
    *value = GroupDefault(FieldGroupOf(field.DataType()), true);
    return;
  }
  if (field.IsNull()) {
    *value = GroupDefault(FieldGroupOf(field.DataType()), false);
    return;
  }
  *value = field.Value();
}

// An unknown name is reported even in SkipMode; SkipMode then returns before the data set is
// touched, so a skipped branch never edits a row.
void TDataSetItem::SetFieldValue(std::string_view name, const Variant& value) {
  TSysExpression& engine = *Expression();
  if (!FindField(name)) {
    engine.RaiseError(expr_text::ToHost(expr_text::kNoFieldBefore) + std::string(name) +
                      expr_text::ToHost(expr_text::kNoFieldAfter));
  }
  if (engine.SkipMode()) return;
  if (!boundDataSet_->Active()) {
    engine.RaiseError(expr_text::ToHost(expr_text::kDataObject) + componentName_ +
                      expr_text::ToHost(expr_text::kNotOpen));
  }
  if (!HasRecords(*boundDataSet_)) {
    engine.RaiseError(expr_text::ToHost(expr_text::kDataObject) + componentName_ +
                      expr_text::ToHost(expr_text::kNoData));
  }
  WriteField(boundDataSet_->FieldByName(name), value);
}

// The set is put into edit only when it is in neither edit nor insert, and the read-only flag is
// cleared before the write. Only std::exception and types derived from it are swallowed.
void TDataSetItem::WriteField(dataset::Field& field, const Variant& value) {
  // A write the data layer refuses (a value that does not convert, a handler that objects)
  // leaves the field as it was; the assignment list goes on.
  try {
    dataset::ClientDataSet& dataSet = field.DataSet();
    if (dataSet.State() != dataset::DataSetState::kEdit &&
        dataSet.State() != dataset::DataSetState::kInsert) {
      dataSet.Edit();
    }
    field.SetReadOnly(false);
    field.SetValue(value);
  } catch (const std::exception&) {
  }
}

// ---- TDataObjItem ---------------------------------------------------------------------------

namespace {

// "C" + the class number, spelled out on the stack for the item to copy once.
class DataObjName {
 public:
  // to_chars writes the digits after the leading 'C': class 42 gives "C42". Sixteen bytes hold the
  // 'C' and the eleven characters of any 32-bit number, sign included.
  explicit DataObjName(std::int32_t classId)
      : end_(std::to_chars(bytes_ + 1, bytes_ + sizeof(bytes_), classId).ptr) {}
  std::string_view View() const { return std::string_view(bytes_, end_); }

 private:
  char bytes_[16] = {'C'};
  const char* end_;
};

}  // namespace

// The DataObjName temporary lives until the end of this constructor call, long enough for TVCFItem
// to copy the bytes into its name.
TDataObjItem::TDataObjItem(TSysExpression* expression, const ExpressionEntity* entity)
    : TDataSetItem(expression, &entity->DataSet(), NameBytes{DataObjName(entity->ClassID()).View()},
                   // Unused: an entity's messages name its class caption, read when raised.
                   std::string()),
      entity_(entity),
      namedClass_(entity->ClassID()) {}

namespace {

// A prefix names an entity by its table name or its class caption, case ignored either way.
bool NamesClass(const ExpressionEntity& entity, std::string_view prefix) {
  return core::EqualsIgnoreCase(entity.TableName(), prefix) ||
         core::EqualsIgnoreCase(entity.ClassCaption(), prefix);
}

}  // namespace

// "Total" is looked up in this entity with PropByName(name, true); "Orders.Total" splits at the
// first dot only, so the rest may hold more dots. A prefix naming this entity looks up the rest
// with false, a prefix naming a master with true.
const ExpressionProperty* TDataObjItem::FindProperty(std::string_view name) const {
  // Every name the engine reads comes here: a plain loop over its few bytes rather than a
  // library search.
  std::size_t dot = 0;
  while (dot < name.size() && name[dot] != '.') ++dot;
  if (dot == name.size()) return entity_->PropByName(name, true);
  const std::string_view prefix = name.substr(0, dot);
  const std::string_view rest = name.substr(dot + 1, kMaxRestBytes);
  if (NamesClass(*entity_, prefix)) return entity_->PropByName(rest, false);
  // Outside a master-detail setup a prefix that does not name this entity finds nothing.
  if (!entity_->IsMasterDetail()) return nullptr;
  // Masters only, up to the root; details are never searched.
  for (const ExpressionEntity* master = entity_->Master(); master != nullptr;
       master = master->Master()) {
    if (NamesClass(*master, prefix)) return master->PropByName(rest, true);
  }
  return nullptr;
}

// Reports this item's entity as the owner and returns that entity's own NameGeneration value.
std::uint64_t TDataObjItem::NameGeneration(const void** owner) const {
  *owner = entity_;
  return entity_->NameGeneration();
}

bool TDataObjItem::FindField(std::string_view name, FieldRef* ref) const {
  const ExpressionProperty* prop = FindProperty(name);
  // The property found is kept in `ref`, so a GetFieldValue given the same ref skips the second
  // lookup.
  if (ref != nullptr) ref->prop = prop;
  return prop != nullptr;
}

// Default text of the property, empty when the owner gives none. Empty text yields the group's
// plain default (0, false, zero currency, today, time of day, now); other text is converted, and a
// failed date, time or stamp conversion throws.
Variant TDataObjItem::ConvertDefault(const ExpressionProperty& prop, FieldGroup group) const {
  TSysExpression& engine = *Expression();
  std::string text;
  if (!prop.Owner().GetDefaultValue(prop, &text)) text.clear();
  // Texts that do not convert raise the data layer's own conversion error (core::VariantError),
  // which is no engine error and reaches the caller.
  auto failed = [&text](std::string_view kind) {
    throw core::VariantError("could not convert \"" + text + "\" into a " + std::string(kind));
  };
  switch (group) {
    case FieldGroup::kText:
      return Variant(text);
    case FieldGroup::kWhole:
      return text.empty() ? Variant(0) : Variant(static_cast<long long>(Variant(text).ToInt64()));
    case FieldGroup::kFlag:
      // True when the whole text occurs inside the truth-letters string, so any run of those
      // letters counts, not only a single one.
      return Variant(!text.empty() &&
                     expr_text::ToHost(expr_text::kTruthLetters).find(text) != std::string::npos);
    case FieldGroup::kDecimal:
      return text.empty() ? Variant(core::Currency{0}) : Variant(Variant(text).ToCurrency());
    case FieldGroup::kDateOnly: {
      if (text.empty()) return Variant::FromDate(engine.Today());
      core::DateTime date = 0;
      if (!core::TryStrToDate(text, &date)) failed("date");
      return Variant::FromDate(date);
    }
    case FieldGroup::kTimeOnly: {
      if (text.empty()) return Variant::FromDate(engine.Now() - engine.Today());
      core::DateTime time = 0;
      if (!core::TryStrToTime(text, &time)) failed("time");
      return Variant::FromDate(time);
    }
    case FieldGroup::kStamp: {
      if (text.empty()) return Variant::FromDate(engine.Now());
      core::DateTime stamp = 0;
      if (!core::TryStrToDateTime(text, &stamp)) failed("date and time");
      return Variant::FromDate(stamp);
    }
    case FieldGroup::kOther:
      break;
  }
  return Variant::Null();
}

void TDataObjItem::GetFieldValue(const FieldRef& ref, std::string_view name, Variant* value) {
  TSysExpression& engine = *Expression();
  // The ref's property saves the lookup; without one the name is searched here.
  const ExpressionProperty* prop = ref.prop != nullptr ? ref.prop : FindProperty(name);
  // Built only when raised: the conversion costs more than the whole read of a field.
  auto raiseNoProp = [&engine, name] {
    engine.RaiseError(expr_text::ToHost(expr_text::kNoFieldBefore) + std::string(name) +
                      expr_text::ToHost(expr_text::kNoPropAfter));
  };
  if (prop == nullptr) {
    if (!engine.SkipMode()) raiseNoProp();
    *value = Variant(0);
    return;
  }
  // A property that is found but not bound is reported even in SkipMode.
  if (!prop->IsBound()) raiseNoProp();
  const ExpressionEntity& owner = prop->Owner();
  dataset::Field* field = prop->BoundField();
  if (!owner.DataSet().Active() || field == nullptr) {
    // A closed set or a missing field is reported even in SkipMode when it belongs to this item's
    // own entity; for a master's property, only outside SkipMode.
    if (&owner == entity_ || !engine.SkipMode()) {
      engine.RaiseError(expr_text::ToHost(expr_text::kDataClass) +
                        std::string(owner.ClassCaption()) +
                        expr_text::ToHost(expr_text::kNotSearched));
    }
    *value = Variant(0);
    return;
  }
  const FieldGroup group = FieldGroupOf(field->DataType());
  if (!HasRecords(owner.DataSet())) {
    if (!engine.SkipMode()) {
      // The message names this item's own class caption, also when the property belongs to a
      // master.
      engine.RaiseError(expr_text::ToHost(expr_text::kDataClass) +
                        std::string(entity_->ClassCaption()) +
                        expr_text::ToHost(expr_text::kNoData));
    }
    *value = GroupDefault(group, true);
    return;
  }
  Variant current = field->Value();  // one read of the row: IsNull() would read it again
  if (current.IsNull()) {
    *value = ConvertDefault(*prop, group);
    return;
  }
  // Wide strings become byte strings of the host code page, so Len, Mid and the other text
  // functions count bytes.
  if (current.VarType() == core::kVarWideString) current = Variant(current.ToByteString());
  *value = std::move(current);
}

void TDataObjItem::SetFieldValue(std::string_view name, const Variant& value) {
  TSysExpression& engine = *Expression();
  const ExpressionProperty* prop = FindProperty(name);
  // Missing and unbound properties are reported even in SkipMode, before the SkipMode return
  // below.
  if (prop == nullptr || !prop->IsBound()) {
    engine.RaiseError(expr_text::ToHost(expr_text::kNoFieldBefore) + std::string(name) +
                      expr_text::ToHost(expr_text::kNoPropAfter));
  }
  if (engine.SkipMode()) return;
  const ExpressionEntity& owner = prop->Owner();
  dataset::Field* field = prop->BoundField();
  // As in GetFieldValue, the caption in these messages is this item's entity's, whichever entity
  // owns the field.
  if (!owner.DataSet().Active() || field == nullptr) {
    engine.RaiseError(expr_text::ToHost(expr_text::kDataClass) +
                      std::string(entity_->ClassCaption()) +
                      expr_text::ToHost(expr_text::kNotSearched));
  }
  if (!HasRecords(owner.DataSet())) {
    engine.RaiseError(expr_text::ToHost(expr_text::kDataClass) +
                      std::string(entity_->ClassCaption()) + expr_text::ToHost(expr_text::kNoData));
  }
  WriteField(*field, value);
}

// ---- TFunc ----------------------------------------------------------------------------------

TFunc::TFunc(TSysExpression* expression, std::string_view className, std::int32_t argumentCount,
             std::string helpText)
    : TFunc(expression, className, argumentCount, StaticHelpText{}) {
  // helpText_ is pointed at ownHelpText_ only after the delegated constructor has set it to an
  // empty view.
  ownHelpText_ = std::move(helpText);
  helpText_ = ownHelpText_;
}

// "TFRound" becomes "ROUND": the first two bytes are dropped (all of a shorter name), at most 50
// bytes are kept, and ASCII letters are upper-cased.
TFunc::TFunc(TSysExpression* expression, std::string_view className, std::int32_t argumentCount,
             StaticHelpText helpText)
    : TVCFItem(expression, kItemFunction,
               core::AsciiUpper(
                   className.substr(std::min<std::size_t>(2, className.size()), kMaxFunctionName))),
      helpText_(helpText.text),
      argumentCount_(argumentCount) {}

// The ready name is used as it stands: no bytes dropped, no upper-casing.
TFunc::TFunc(TSysExpression* expression, ReadyName name, std::int32_t argumentCount,
             StaticHelpText helpText)
    : TVCFItem(expression, kItemFunction, NameBytes{name.name}),
      helpText_(helpText.text),
      argumentCount_(argumentCount) {}

void TFunc::ExpectOpenParen() {
  TSysExpression& engine = *Expression();
  // On entry the current token is the function's name; the first step moves onto the "(".
  engine.NextToken();
  if (!engine.IsOperator("(")) FunctionError(expr_text::kMissingOpen);
  engine.NextToken();
  // A text ending straight after "(" is reported as a missing argument before Calculate runs.
  if (engine.AtEnd()) FunctionError(expr_text::kMissingArgument);
}

void TFunc::ExpectCloseParen() {
  // Only checks the current token: ")" stays current, and moving past it is left to the caller.
  if (!Expression()->IsOperator(")")) FunctionError(expr_text::kMissingClose);
}

// Calculate must leave the engine on the token after its last argument, where ExpectCloseParen
// looks for ")".
void TFunc::GetValue(Variant* value) {
  ExpectOpenParen();
  Calculate(value);
  ExpectCloseParen();
}

}  // namespace logquery
