// Variant: the tagged value of the platform, used for server call arguments, data packets
// (one-dimensional byte arrays), arrays of values and the values of the expression engine.
//
// Kinds and their type codes (`VarType()`): 0 Empty (unassigned, the default), 1 Null,
// 2 smallint (int16), 3 integer (int32), 4 single (float), 5 double, 6 currency (int64 scaled
// by 10000), 7 date (days since 1899-12-30, fraction = time of day), 8 wide string (UTF-16),
// 11 boolean, 16 shortint (int8), 17 byte (uint8), 18 word (uint16), 19 longword (uint32),
// 20 int64, 256 byte string (8-bit text in the host code page). Arrays are one-dimensional with
// any lower bound: byte arrays (kVarArray | kVarByte) and arrays of variants
// (kVarArray | kVarVariant).
//
// Value semantics: a copy is a deep copy, arrays included, so a copy never sees later changes of
// its source; pass large packets by move. A moved-from Variant is Empty.
//
// Conversions (`ToInt32`, `ToDouble`, ..., `ConvertTo`) raise `VariantError` when the value does
// not convert: Null to a number, date, boolean or text, an array to a scalar, text that is not
// a number, a date or a truth word, a value outside the target's range. Empty converts to 0,
// false, the date 0 and the empty text; any scalar converts to Empty or Null (`ConvertTo`).
// Rules worth knowing:
//   - whole-number text is read exactly (all 64 bits); other number text through a double;
//   - floating values and currency become integers by rounding halves to even (2.5 gives 2);
//   - a boolean is -1 (true) or 0 (false) as a number, "True" or "False" as text; text becomes
//     a boolean from "true"/"false" in any case or from a number (non-zero is true);
//   - floating values print in the shortest form of at most 15 significant digits (7 for
//     single), with "." as the decimal point, in exponent form ("1E20", "1.5E-5") when the
//     exponent is below -4 or reaches the digit count (1E15 for a double, 1E7 for a single);
//     NaN and infinities print as "NAN", "INF", "-INF"; currency prints with at most four
//     decimals;
//   - dates print with `DateTimeToStr` and parse with the date-time, date or time parser of
//     date_time.h; numbers parse with `TryStrToFloat` (number_format.h), whole numbers
//     exactly with `ParseDecimal` (text.h) first;
//   - byte and wide strings convert through the host code page (code_page.h).
//
// Equality: values of one kind compare by value; numbers of different kinds compare
// numerically; a byte string and a wide string compare as UTF-16; arrays are equal when kind,
// bounds and every element are equal. Values of different categories (a number and a string,
// a date and a double, a boolean and an integer, Empty and Null) are never equal.
//
// Thread safety: none beyond that of a plain value; distinct Variants may be used from
// different threads.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/date_time.h"

namespace core {

using VarTypeCode = std::uint16_t;

inline constexpr VarTypeCode kVarEmpty = 0;
inline constexpr VarTypeCode kVarNull = 1;
inline constexpr VarTypeCode kVarSmallint = 2;
inline constexpr VarTypeCode kVarInteger = 3;
inline constexpr VarTypeCode kVarSingle = 4;
inline constexpr VarTypeCode kVarDouble = 5;
inline constexpr VarTypeCode kVarCurrency = 6;
inline constexpr VarTypeCode kVarDate = 7;
inline constexpr VarTypeCode kVarWideString = 8;
inline constexpr VarTypeCode kVarBoolean = 11;
inline constexpr VarTypeCode kVarVariant = 12;  // only as the element code of an array
inline constexpr VarTypeCode kVarShortint = 16;
inline constexpr VarTypeCode kVarByte = 17;
inline constexpr VarTypeCode kVarWord = 18;
inline constexpr VarTypeCode kVarLongword = 19;
inline constexpr VarTypeCode kVarInt64 = 20;
inline constexpr VarTypeCode kVarByteString = 256;
inline constexpr VarTypeCode kVarArray = 0x2000;  // flag combined with the element code
inline constexpr VarTypeCode kVarByteArray = kVarArray | kVarByte;
inline constexpr VarTypeCode kVarVariantArray = kVarArray | kVarVariant;

// A failed conversion or array access. The message names both kinds, for example
// `could not convert variant of type (String) "abc" into type (Double)`.
class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fixed-point amount with four decimals: `scaled` is the amount times 10000.
struct Currency {
  std::int64_t scaled = 0;
  friend constexpr bool operator==(Currency, Currency) = default;
};

class Variant {
 public:
  Variant() noexcept;  // Empty
  // Only a real bool is a boolean: pointers and numbers must not slide into this overload.
  template <std::same_as<bool> B>
  Variant(B value) : Variant(BoolTag{}, value) {}
  Variant(char) = delete;  // a character is neither a shortint nor a text; say which
  Variant(std::int8_t value);
  Variant(std::uint8_t value);
  Variant(std::int16_t value);
  Variant(std::uint16_t value);
  Variant(std::int32_t value);
  Variant(std::uint32_t value);
  Variant(long value);       // int64
  Variant(long long value);  // int64
  Variant(float value);
  Variant(double value);
  Variant(Currency value);
  Variant(const char* text);  // byte string
  Variant(std::string_view text);
  Variant(std::string text);
  Variant(const char16_t* text);  // wide string
  Variant(std::u16string_view text);
  Variant(std::u16string text);

  static Variant Null();
  static Variant FromDate(DateTime value);
  // Arrays. Bounds are inclusive; highBound = lowBound - 1 makes an empty array. Other
  // inverted bounds, or a size whose upper bound does not fit in 32 bits, raise VariantError.
  static Variant MakeByteArray(std::int32_t lowBound, std::int32_t highBound);  // zero bytes
  static Variant FromBytes(std::vector<std::uint8_t> bytes, std::int32_t lowBound = 0);
  static Variant MakeVariantArray(std::int32_t lowBound, std::int32_t highBound);  // Empty items
  static Variant FromVariants(std::vector<Variant> items, std::int32_t lowBound = 0);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VarTypeCode VarType() const noexcept { return kCodes[value_.index()]; }
  // Display name of a type code as used in conversion messages ("Integer", "String", ...).
  static std::string_view TypeName(VarTypeCode code);

  bool IsEmpty() const noexcept { return VarType() == kVarEmpty; }
  bool IsNull() const noexcept { return VarType() == kVarNull; }
  // Codes 2-6 and 16-20. Inline: the expression engine asks it of every operand it combines.
  bool IsNumber() const noexcept {
    const VarTypeCode code = VarType();
    return (code >= kVarSmallint && code <= kVarCurrency) ||
           (code >= kVarShortint && code <= kVarInt64);
  }
  bool IsNumeric() const noexcept { return IsNumber() || IsBool(); }
  bool IsString() const noexcept {
    return VarType() == kVarByteString || VarType() == kVarWideString;
  }
  bool IsDate() const noexcept { return VarType() == kVarDate; }
  bool IsBool() const noexcept { return VarType() == kVarBoolean; }
  bool IsArray() const noexcept { return (VarType() & kVarArray) != 0; }
  bool IsByteArray() const noexcept { return VarType() == kVarByteArray; }
  bool IsVariantArray() const noexcept { return VarType() == kVarVariantArray; }

  // Conversions; each raises VariantError when the value does not convert (see above).
  // The Try forms answer false instead and leave `out` alone.
  [[nodiscard]] bool TryToBool(bool* out) const;
  [[nodiscard]] bool TryToInt32(std::int32_t* out) const;
  [[nodiscard]] bool TryToInt64(std::int64_t* out) const;
  [[nodiscard]] bool TryToDouble(double* out) const;
  [[nodiscard]] bool TryToCurrency(Currency* out) const;
  [[nodiscard]] bool TryToDate(DateTime* out) const;
  [[nodiscard]] bool TryToByteString(std::string* out) const;
  [[nodiscard]] bool TryToWideString(std::u16string* out) const;
  // A whole-number kind (codes 2, 3 and 16-20) or a boolean (-1 or 0) as ToInt64 gives it,
  // without a conversion; false for every other kind, `out` untouched.
  [[nodiscard]] bool TryGetWhole(std::int64_t* out) const noexcept {
    switch (VarType()) {
      case kVarSmallint:
        return Store(std::get_if<std::int16_t>(&value_), out);
      case kVarInteger:
        return Store(std::get_if<std::int32_t>(&value_), out);
      case kVarShortint:
        return Store(std::get_if<std::int8_t>(&value_), out);
      case kVarByte:
        return Store(std::get_if<std::uint8_t>(&value_), out);
      case kVarWord:
        return Store(std::get_if<std::uint16_t>(&value_), out);
      case kVarLongword:
        return Store(std::get_if<std::uint32_t>(&value_), out);
      case kVarInt64:
        return Store(std::get_if<std::int64_t>(&value_), out);
      case kVarBoolean:
        *out = *std::get_if<bool>(&value_) ? -1 : 0;
        return true;
      default:
        return false;
    }
  }
  bool ToBool() const;
  std::int32_t ToInt32() const;
  std::int64_t ToInt64() const;
  double ToDouble() const;
  Currency ToCurrency() const;
  DateTime ToDate() const;
  std::string ToByteString() const;
  std::u16string ToWideString() const;
  // ToByteString, after which the Variant is Empty: a byte string is moved out rather than
  // copied. When the value does not convert, it raises and the Variant stays as it was.
  std::string TakeByteString();
  // The byte string the Variant holds, in place (to read or move from); null for every other
  // kind, a wide string included.
  std::string* ByteStringIf() noexcept { return std::get_if<std::string>(&value_); }
  const std::string* ByteStringIf() const noexcept { return std::get_if<std::string>(&value_); }
  // The value as a Variant of the given scalar kind (Empty, Null, a number, date, string or
  // boolean kind), or a copy when `code` is the value's own kind (arrays included).
  Variant ConvertTo(VarTypeCode code) const;

  // Arrays; every operation raises VariantError on a value that is not an array of the needed
  // kind and on an index outside [LowBound(), HighBound()].
  std::int32_t LowBound() const;
  std::int32_t HighBound() const;
  std::size_t ArrayLength() const;
  // Element as a Variant: a byte becomes a byte (code 17). Setting an element of a byte array
  // converts the value to a byte first, with the range check of ConvertTo(kVarByte).
  Variant GetElement(std::int32_t index) const;
  void SetElement(std::int32_t index, Variant value);
  // Arrays of variants only: the element in place.
  const Variant& At(std::int32_t index) const;
  Variant& At(std::int32_t index);
  // Byte arrays only: the bytes from the lower to the upper bound.
  std::span<const std::uint8_t> Bytes() const;
  std::span<std::uint8_t> MutableBytes();

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  struct NullValue {
    friend bool operator==(NullValue, NullValue) = default;
  };
  struct DateValue {
    DateTime days;
    friend bool operator==(DateValue, DateValue) = default;
  };
  struct ByteArrayValue {
    std::int32_t lowBound;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const ByteArrayValue&, const ByteArrayValue&) = default;
  };
  struct VariantArrayValue;  // holds Variants, so it can only be complete after this class

  // The order of the alternatives is the order of kCodes.
  using Storage = std::variant<std::monostate, NullValue, std::int16_t, std::int32_t, float, double,
                               Currency, DateValue, std::u16string, bool, std::int8_t, std::uint8_t,
                               std::uint16_t, std::uint32_t, std::int64_t, std::string,
                               ByteArrayValue, std::unique_ptr<VariantArrayValue>>;
  static constexpr VarTypeCode kCodes[] = {
      kVarEmpty,    kVarNull,     kVarSmallint,   kVarInteger,    kVarSingle,    kVarDouble,
      kVarCurrency, kVarDate,     kVarWideString, kVarBoolean,    kVarShortint,  kVarByte,
      kVarWord,     kVarLongword, kVarInt64,      kVarByteString, kVarByteArray, kVarVariantArray};
  static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == std::variant_size_v<Storage>);

  struct BoolTag {};
  Variant(BoolTag, bool value) noexcept;
  explicit Variant(Storage value) noexcept;
  [[noreturn]] void FailConversion(VarTypeCode target) const;
  template <class T>
  static bool Store(const T* whole, std::int64_t* out) noexcept {
    *out = static_cast<std::int64_t>(*whole);
    return true;
  }
  ByteArrayValue& ByteArrayOrThrow();
  const ByteArrayValue& ByteArrayOrThrow() const;
  VariantArrayValue& VariantArrayOrThrow();
  const VariantArrayValue& VariantArrayOrThrow() const;

  Storage value_;
};

}  // namespace core
