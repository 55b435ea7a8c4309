// Field type table of the client dataset.
#include "platform/dataset/field_type.h"

namespace dataset {
namespace {

struct TypeInfo {
  std::string_view name;
  StorageClass storage;
  bool largeObject;
};

constexpr TypeInfo kTypes[kLastFieldType + 1] = {
    {"Unknown", StorageClass::kBinary, false},
    {"String", StorageClass::kText, false},
    {"Smallint", StorageClass::kWhole, false},
    {"Integer", StorageClass::kWhole, false},
    {"Word", StorageClass::kWhole, false},
    {"Boolean", StorageClass::kBoolean, false},
    {"Float", StorageClass::kFloat, false},
    {"Currency", StorageClass::kCurrency, false},
    {"BCD", StorageClass::kCurrency, false},
    {"Date", StorageClass::kDate, false},
    {"Time", StorageClass::kDate, false},
    {"DateTime", StorageClass::kDate, false},
    {"Bytes", StorageClass::kBinary, false},
    {"VarBytes", StorageClass::kBinary, false},
    {"AutoInc", StorageClass::kWhole, false},
    {"Blob", StorageClass::kBinary, true},
    {"Memo", StorageClass::kText, true},
    {"Graphic", StorageClass::kBinary, true},
    {"FmtMemo", StorageClass::kText, true},
    {"OleObject", StorageClass::kBinary, true},
    {"DbaseOle", StorageClass::kBinary, true},
    {"TypedBinary", StorageClass::kBinary, true},
    {"Cursor", StorageClass::kBinary, true},
    {"FixedChar", StorageClass::kText, false},
    {"WideString", StorageClass::kText, false},
    {"Largeint", StorageClass::kWhole, false},
};

const TypeInfo& Info(FieldType type) {
  const auto code = static_cast<int>(type);
  return kTypes[code <= kLastFieldType ? code : 0];
}

}  // namespace

StorageClass StorageOf(FieldType type) { return Info(type).storage; }
bool IsKnownFieldType(int code) { return code >= 1 && code <= kLastFieldType; }
bool IsLargeObject(FieldType type) { return Info(type).largeObject; }
std::string_view FieldTypeName(FieldType type) { return Info(type).name; }

}  // namespace dataset
