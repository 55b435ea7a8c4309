// Field types of the client dataset, numbered as the platform numbers them (the numbers travel in
// packets and are what the expression engine's data items classify), and how each one is stored.
//
// Every type has one storage class: text (8-bit in the host code page), binary (raw bytes), a
// whole number, a floating number, a currency (a 64-bit amount with four decimals), a boolean or
// a date-time (days since 1899-12-30). Types 19 to 22 are kept as binary.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace dataset {

enum class FieldType : std::uint8_t {
  kUnknown = 0,
  kString = 1,
  kSmallint = 2,
  kInteger = 3,
  kWord = 4,
  kBoolean = 5,
  kFloat = 6,
  kCurrency = 7,
  kBcd = 8,
  kDate = 9,
  kTime = 10,
  kDateTime = 11,
  kBytes = 12,
  kVarBytes = 13,
  kAutoInc = 14,
  kBlob = 15,
  kMemo = 16,
  kGraphic = 17,
  kFmtMemo = 18,
  kOleObject = 19,
  kDbaseOle = 20,
  kTypedBinary = 21,
  kCursor = 22,
  kFixedChar = 23,
  kWideString = 24,
  kLargeint = 25,
};

inline constexpr int kLastFieldType = 25;

enum class StorageClass : std::uint8_t {
  kText,
  kBinary,
  kWhole,
  kFloat,
  kCurrency,
  kBoolean,
  kDate
};

// Storage of a known type (1 to 25); kUnknown and other numbers are treated as binary.
constexpr StorageClass StorageOf(FieldType type) {
  switch (type) {
    case FieldType::kString:
    case FieldType::kMemo:
    case FieldType::kFmtMemo:
    case FieldType::kFixedChar:
    case FieldType::kWideString:
      return StorageClass::kText;
    case FieldType::kSmallint:
    case FieldType::kInteger:
    case FieldType::kWord:
    case FieldType::kAutoInc:
    case FieldType::kLargeint:
      return StorageClass::kWhole;
    case FieldType::kBoolean:
      return StorageClass::kBoolean;
    case FieldType::kFloat:
      return StorageClass::kFloat;
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return StorageClass::kCurrency;
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      return StorageClass::kDate;
    default:
      return StorageClass::kBinary;
  }
}
// True for 1 to 25.
bool IsKnownFieldType(int code);
// Large binary and memo kinds (blob, memo, graphic, formatted memo, 19 to 22): no index may sort
// on them.
bool IsLargeObject(FieldType type);
// Display name, as error messages use it ("String", "Memo", ...).
std::string_view FieldTypeName(FieldType type);

}  // namespace dataset
