// The items of an expression engine: everything a name can denote. Variables (`TVarItem`), data
// items over a plain client data set (`TDataSetItem`) or a class entity (`TDataObjItem`), and
// functions (`TFunc`, whose built-in descendants are in functions.h).
//
// Data items hold no values: every read and write goes to the live field of the current row.
// Reading a null field (or, while the engine skips a branch, a data set without rows) answers
// the default of the field's group (`FieldGroupOf`); an entity's null field first answers the
// property's default text converted to the field's group.
//
// Contract: as the engine (expression.h). Items belong to one engine and are created by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/variant.h"
#include "platform/dataset/field_type.h"

namespace dataset {
class ClientDataSet;
class Field;
}  // namespace dataset

namespace logquery {

class ExpressionEntity;
class ExpressionProperty;
class TSysExpression;

inline constexpr std::uint8_t kItemVariable = 0;
inline constexpr std::uint8_t kItemFunction = 2;
inline constexpr std::uint8_t kItemData = 3;

// How data items classify a field by its type.
enum class FieldGroup { kText, kWhole, kFlag, kDecimal, kDateOnly, kTimeOnly, kStamp, kOther };
FieldGroup FieldGroupOf(dataset::FieldType type);

class TVCFItem {
 public:
  TVCFItem(TSysExpression* expression, std::uint8_t kind, std::string name);
  TVCFItem(const TVCFItem&) = delete;
  TVCFItem& operator=(const TVCFItem&) = delete;
  virtual ~TVCFItem() = default;

  // Items come and go with every engine, and the entity layer builds an engine per display
  // cell: their blocks are kept on a short per-thread free list instead of going back to the
  // heap (see items.cc). The sized delete receives the size of the dynamic type, since the
  // destructor is virtual.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  virtual void GetValue(core::Variant* value);  // Null
  virtual void GetName(std::string* name) const { *name = ItemName(); }

  TSysExpression* Expression() const { return expression_; }
  const std::string& ItemName() const { return itemName_; }
  std::uint8_t ItemKind() const { return itemKind_; }

  // kind 0: Numeric; 1 or 2: String; other kinds: false.
  static bool IsOfKind(const core::Variant& value, int kind);
  // Raise "函数[NAME]的参数数据类型错!!" unless the value is Numeric (a String); quiet while the
  // engine skips a branch.
  void CheckNumber(const core::Variant& value) const;
  void CheckString(const core::Variant& value) const;
  // Raises "函数[NAME]" + text (UTF-8 in the source, converted to the host code page).
  [[noreturn]] void FunctionError(std::string_view utf8Text) const;

 protected:
  // For names known in their final form (a built-in's, a data item's): copied once into the
  // item, where a std::string parameter would be moved through every constructor on the way.
  struct NameBytes {
    std::string_view bytes;
  };
  TVCFItem(TSysExpression* expression, std::uint8_t kind, NameBytes name);

 private:
  // The engine hands the built-ins a text needed on to the next engine of its thread.
  friend class TSysExpression;
  void Rebind(TSysExpression* expression) { expression_ = expression; }

  TSysExpression* expression_;
  std::string itemName_;
  std::uint8_t itemKind_;
};

class TVarItem : public TVCFItem {
 public:
  TVarItem(TSysExpression* expression, std::string name, core::Variant value)
      : TVCFItem(expression, kItemVariable, std::move(name)), VarValue(std::move(value)) {}
  void GetValue(core::Variant* value) override { *value = VarValue; }

  core::Variant VarValue;
};

// What a data item's FindField found for a name, so that reading the name right after need not
// search for it again. The engine keeps it with a resolved name for as long as it runs one text;
// only the item that filled it reads it. Empty: search by name.
struct FieldRef {
  const ExpressionProperty* prop = nullptr;  // an entity's property (TDataObjItem)
};

class TDataSetItem : public TVCFItem {
 public:
  // Remembers the data set's field names, so that a name keeps denoting a field while the data
  // set is closed and reads then report that it is not open.
  TDataSetItem(TSysExpression* expression, dataset::ClientDataSet* dataSet,
               std::string componentName);

  std::int32_t ListIndex() const { return listIndex_; }
  void SetListIndex(std::int32_t index) { listIndex_ = index; }
  dataset::ClientDataSet* BoundDataSet() const { return boundDataSet_; }

  // Whether the name denotes a field (a property for an entity); with `ref`, also what it
  // denotes, for GetFieldValue.
  bool FindField(std::string_view name) const { return FindField(name, nullptr); }
  virtual bool FindField(std::string_view name, FieldRef* ref) const;
  // Whose names FindField answers (`owner`) and for how long they stay answered alike
  // (ExpressionEntity::NameGeneration); 0: a plain data set, never reused.
  virtual std::uint64_t NameGeneration(const void** owner) const {
    *owner = this;
    return 0;
  }
  // The value of the field `name` denotes: `ref` as FindField filled it for that name, or empty.
  void GetFieldValue(std::string_view name, core::Variant* value) {
    GetFieldValue(FieldRef{}, name, value);
  }
  virtual void GetFieldValue(const FieldRef& ref, std::string_view name, core::Variant* value);
  virtual void SetFieldValue(std::string_view name, const core::Variant& value);

 protected:
  TDataSetItem(TSysExpression* expression, dataset::ClientDataSet* dataSet, NameBytes name,
               std::string componentName);
  // The default of a group when the data set has no rows (`noRecords`) or the field is null.
  core::Variant GroupDefault(FieldGroup group, bool noRecords) const;
  // Edit mode unless editing or inserting, read-only cleared, value set; failures swallowed.
  static void WriteField(dataset::Field& field, const core::Variant& value);

 private:
  std::int32_t listIndex_ = -1;
  dataset::ClientDataSet* boundDataSet_;
  std::string componentName_;
  std::vector<std::string> fieldNames_;
};

class TDataObjItem : public TDataSetItem {
 public:
  TDataObjItem(TSysExpression* expression, const ExpressionEntity* entity);

  const ExpressionEntity& Entity() const { return *entity_; }
  // The entity as a pointer, for comparing without reaching it (it may be gone).
  const ExpressionEntity* EntityPointer() const { return entity_; }
  // The class number the item's name was made from.
  std::int32_t NamedClass() const { return namedClass_; }
  // The property a name denotes: "Caption", "FieldName", "Table.Caption" or, through the
  // masters of a master-detail entity, "MasterTable.Caption" and "MasterTable.FieldName".
  const ExpressionProperty* FindProperty(std::string_view name) const;

  using TDataSetItem::FindField;
  using TDataSetItem::GetFieldValue;
  bool FindField(std::string_view name, FieldRef* ref) const override;
  std::uint64_t NameGeneration(const void** owner) const override;
  void GetFieldValue(const FieldRef& ref, std::string_view name, core::Variant* value) override;
  void SetFieldValue(std::string_view name, const core::Variant& value) override;

 private:
  core::Variant ConvertDefault(const ExpressionProperty& prop, FieldGroup group) const;

  const ExpressionEntity* entity_;
  std::int32_t namedClass_;
};

class TFunc : public TVCFItem {
 public:
  // `className` gives the name: without its first two characters, upper-cased, at most 50.
  TFunc(TSysExpression* expression, std::string_view className, std::int32_t argumentCount,
        std::string helpText);

  std::string_view HelpText() const { return helpText_; }
  std::int32_t ArgumentCount() const { return argumentCount_; }

  // "(" arguments ")": the ")" stays current.
  void GetValue(core::Variant* value) override;
  // Reads the arguments from the current token on and leaves the token after them current.
  virtual void Calculate(core::Variant* value) = 0;

 protected:
  // For help texts that live as long as the program (the built-ins'): kept by reference, since
  // every engine registers all twenty.
  struct StaticHelpText {
    std::string_view text;
  };
  TFunc(TSysExpression* expression, std::string_view className, std::int32_t argumentCount,
        StaticHelpText helpText);
  // For the built-ins, whose names are known in their final form: the name as it stands (already
  // what `className` would give), so that creating one upper-cases nothing.
  struct ReadyName {
    std::string_view name;
  };
  TFunc(TSysExpression* expression, ReadyName name, std::int32_t argumentCount,
        StaticHelpText helpText);

  void ExpectOpenParen();
  void ExpectCloseParen();

 private:
  std::string ownHelpText_;
  std::string_view helpText_;
  std::int32_t argumentCount_;
};

}  // namespace logquery
