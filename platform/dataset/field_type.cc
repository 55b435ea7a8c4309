// Field type table of the client dataset.
#include "platform/dataset/field_type.h"

namespace dataset {
namespace {

// Holds one row per field type code, indexed by that code, giving its display name, storage class
// and whether it is a large object. The public lookups read the table through Info. A compile-time
// check makes each row's storage class agree with StorageOf, so the two cannot drift apart.
struct TypeInfo {
  std::string_view name;
  StorageClass storage;  // must agree with StorageOf; checked below
  bool largeObject;
};

constexpr TypeInfo kTypes[kLastFieldType + 1] = {
    {"Unknown", StorageClass::kBinary, false},  {"String", StorageClass::kText, false},
    {"Smallint", StorageClass::kWhole, false},  {"Integer", StorageClass::kWhole, false},
    {"Word", StorageClass::kWhole, false},      {"Boolean", StorageClass::kBoolean, false},
    {"Float", StorageClass::kFloat, false},     {"Currency", StorageClass::kCurrency, false},
    {"BCD", StorageClass::kCurrency, false},    {"Date", StorageClass::kDate, false},
    {"Time", StorageClass::kDate, false},       {"DateTime", StorageClass::kDate, false},
    {"Bytes", StorageClass::kBinary, false},    {"VarBytes", StorageClass::kBinary, false},
    {"AutoInc", StorageClass::kWhole, false},   {"Blob", StorageClass::kBinary, true},
    {"Memo", StorageClass::kText, true},        {"Graphic", StorageClass::kBinary, true},
    {"FmtMemo", StorageClass::kText, true},     {"OleObject", StorageClass::kBinary, true},
    {"DbaseOle", StorageClass::kBinary, true},  {"TypedBinary", StorageClass::kBinary, true},
    {"Cursor", StorageClass::kBinary, true},    {"FixedChar", StorageClass::kText, false},
    {"WideString", StorageClass::kText, false}, {"Largeint", StorageClass::kWhole, false},
};

// Walks every code from 0 to kLastFieldType. The static_assert evaluates this at compile time, so
// an edit to kTypes or StorageOf that makes them disagree stops the build.
constexpr bool StorageAgrees() {
  for (int code = 0; code <= kLastFieldType; ++code) {
    if (kTypes[code].storage != StorageOf(static_cast<FieldType>(code))) return false;
  }
  return true;
}
static_assert(StorageAgrees());

const TypeInfo& Info(FieldType type) {
  const auto code = static_cast<int>(type);
  // Codes above kLastFieldType fall back to row 0 (Unknown, binary, not large), so FieldTypeName
  // of such a value gives "Unknown".
  return kTypes[code <= kLastFieldType ? code : 0];
}

}  // namespace

bool IsKnownFieldType(int code) { return code >= 1 && code <= kLastFieldType; }
bool IsLargeObject(FieldType type) { return Info(type).largeObject; }
std::string_view FieldTypeName(FieldType type) { return Info(type).name; }

}  // namespace dataset
