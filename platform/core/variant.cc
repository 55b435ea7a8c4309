// Variant: storage, conversions, arrays and equality of the platform's tagged value.
#include "platform/core/variant.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"

namespace core {

// Kept behind a unique_ptr in Storage, so the copy constructor has to build a new one from the
// pointee to give deep copies. lowBound is the index of items[0], and an element's index is
// lowBound plus its position.
struct Variant::VariantArrayValue {
  std::int32_t lowBound;
  std::vector<Variant> items;
};

namespace {

// Every conversion to and from Currency uses this scale, and half of it (5000) is the tie point
// when CurrencyToInt64 rounds.
constexpr std::int64_t kCurrencyScale = 10000;
// These are the significant digits handed to FloatText: the double count selects DoubleText, while
// the single count goes through std::to_chars.
constexpr int kDoubleDigits = 15;
constexpr int kSingleDigits = 7;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The integer alternatives other than bool: a boolean has its own rules everywhere.
template <class T>
constexpr bool kIsWhole = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Halves go to the even neighbour. std::nearbyint would do the same only while nobody changed
// the thread's rounding mode.
double RoundHalfEven(double x) {
  // Flooring rather than truncating keeps the fraction in [0, 1) for negative values too: -2.3
  // gives below -3 and fraction 0.7, so the result is -2.
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // A tie picks whichever neighbour is even. fmod keeps the sign of below, so for -2.5 below is
  // -3, fmod gives -1 and the result is -2; 3.5 gives 4 and 2.5 gives 2.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// NaN fails every comparison, so it is rejected together with the out-of-range values.
bool DoubleToInt64(double x, std::int64_t* out) {
  const double rounded = RoundHalfEven(x);
  // The upper limit is exclusive because 2^63 is exactly a double but one past the largest int64;
  // the lower limit -2^63 is itself an int64 and so is allowed.
  if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return false;
  *out = static_cast<std::int64_t>(rounded);
  return true;
}

bool DoubleToCurrency(double x, Currency* out) {
  std::int64_t scaled = 0;
  // Scaling comes before rounding, so 1.23456 becomes 12345.6 and then 12346. A product outside
  // the int64 range, an infinity or NaN makes the conversion fail.
  if (!DoubleToInt64(x * static_cast<double>(kCurrencyScale), &scaled)) return false;
  *out = Currency{scaled};
  return true;
}

bool Int64ToCurrency(std::int64_t value, Currency* out) {
  // kLimit is the int64 maximum divided by 10000 and truncated, so multiplying any value within
  // plus or minus kLimit by the scale cannot overflow; larger whole numbers fail instead of
  // wrapping.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
  if (value > kLimit || value < -kLimit) return false;
  *out = Currency{value * kCurrencyScale};
  return true;
}

std::int64_t CurrencyToInt64(Currency value) {
  // Division truncates toward zero and the remainder keeps the sign, so the correction step moves
  // away from zero. For example, scaled 27500 gives whole 2 and rest 7500, which is above half, so
  // 3; scaled 25000 gives 2 because 2 is even; scaled -35000 gives -3 and rest -5000, which is
  // odd, so -4.
  std::int64_t whole = value.scaled / kCurrencyScale;
  const std::int64_t rest = value.scaled % kCurrencyScale;  // same sign as scaled
  const std::int64_t half = kCurrencyScale / 2;
  const std::int64_t step = value.scaled < 0 ? -1 : 1;
  const std::int64_t restAbs = rest < 0 ? -rest : rest;
  if (restAbs > half || (restAbs == half && whole % 2 != 0)) whole += step;
  return whole;
}

// Whole-number text is read exactly, so that 64-bit values beyond a double's 53 bits survive.
bool ParseInt64(std::string_view text, std::int64_t* out) { return ParseDecimal(Trim(text), out); }

// The truth words are matched after trimming and without regard to case. Any other text is read as
// a number, so "0" gives false and "-1" or "0.5" gives true, and text that is neither fails.
bool ParseBool(std::string_view text, bool* out) {
  const std::string_view word = Trim(text);
  if (EqualsIgnoreCase(word, "true")) {
    *out = true;
    return true;
  }
  if (EqualsIgnoreCase(word, "false")) {
    *out = false;
    return true;
  }
  double number = 0;
  if (!TryStrToFloat(text, &number)) return false;
  *out = number != 0;
  return true;
}

bool ParseDate(std::string_view text, DateTime* out) {
  // The parsers are tried in this order, and the first one that accepts the text decides the
  // result; text that none of them accepts fails.
  return TryStrToDateTime(text, out) || TryStrToDate(text, out) || TryStrToTime(text, out);
}

// FloatText of a finite, non-zero double with 15 digits, built from FifteenDigits (a grid or an
// export converts every number it shows): "%.15g" keeps the 15 digits without their trailing
// zeros, written with a point when the first digit's power of ten is from -4 to 14 and as
// "d.dddE<power>" otherwise.
std::string DoubleText(double value) {
  // FifteenDigits fills exactly 15 characters with no terminator, so every append below passes a
  // length.
  char digits[15];
  int exponent = 0;
  FifteenDigits(std::fabs(value), digits, &exponent);
  int count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  std::string text;
  text.reserve(24);
  if (value < 0) text.push_back('-');
  // In exponent form, 1E20 has a single digit and gives "1E20", while 1.5E-5 gives "1.5E-5". The
  // exponent from std::to_string has no plus sign or padding.
  if (exponent < -4 || exponent >= 15) {
    text.push_back(digits[0]);
    if (count > 1) {
      text.push_back('.');
      text.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    text.push_back('E');
    text.append(std::to_string(exponent));
  } else if (exponent < 0) {
    text.append("0.");
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text.append(digits, static_cast<std::size_t>(count));
  } else {
    // whole is the number of digits before the point. 1234.5 has exponent 3, so whole is 4 and
    // count is 5, giving "1234.5". 1200 has count 2, so the two missing places are padded with
    // zeros, giving "1200".
    const int whole = exponent + 1;
    text.append(digits, static_cast<std::size_t>(std::min(count, whole)));
    if (count < whole) text.append(static_cast<std::size_t>(whole - count), '0');
    if (count > whole) {
      text.push_back('.');
      text.append(digits + whole, static_cast<std::size_t>(count - whole));
    }
  }
  return text;
}

// General format: "%.<digits>g" without its "+" and leading zeros in the exponent, which is
// what people and the platform's other programs expect ("1E20", "1.5E-5").
std::string FloatText(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Zero is answered here because DoubleText expects a non-zero value.
  if (value == 0) return "0";  // also for -0
  // Only the double count takes the digit-by-digit path; the single count and any other go through
  // std::to_chars.
  if (digits == kDoubleDigits) return DoubleText(value);
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  std::string text(buffer, result.ptr);
  // Fixed notation has no 'e' and is returned as written, for example "0.25". With 7 digits,
  // 1.5e-5 comes out of to_chars as "1.5e-05" and leaves as "1.5E-5".
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // to_chars writes the exponent with its sign and at least two digits ("e+07"); shown without
  // the "+" and the padding.
  const int exponent = LeadingInt(std::string_view(text).substr(e + 1));
  return text.substr(0, e) + "E" + std::to_string(exponent);
}

std::string CurrencyText(Currency value) {
  // Unsigned arithmetic, so that the most negative amount has a magnitude too.
  const bool negative = value.scaled < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                           : static_cast<std::uint64_t>(value.scaled);
  // Whole units come first, then up to four decimals.
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / kCurrencyScale);
  std::uint64_t fraction = magnitude % kCurrencyScale;
  if (fraction != 0) {
    // Adding the scale before printing pads the fraction to four digits, and the first character
    // is then dropped: fraction 5 gives "10005", then "0005". Trailing zeros are trimmed
    // afterwards, so scaled -12500 prints as "-1.25".
    std::string decimals = std::to_string(fraction + kCurrencyScale).substr(1);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    text += '.' + decimals;
  }
  return text;
}

std::string IndexError(std::int32_t index, std::int32_t lowBound, std::size_t length) {
  // The upper bound is computed in 64 bits so that it can be shown for any lower bound; an empty
  // array at 0 is reported as [0..-1].
  const std::int64_t highBound =
      static_cast<std::int64_t>(lowBound) + static_cast<std::int64_t>(length) - 1;
  return "variant array index " + std::to_string(index) + " is outside the bounds [" +
         std::to_string(lowBound) + ".." + std::to_string(highBound) + "]";
}

std::size_t CheckedOffset(std::int32_t index, std::int32_t lowBound, std::size_t length) {
  // The difference is taken in 64 bits, so an index and a lower bound at opposite ends of the
  // int32 range cannot overflow. For example, lower bound 1 and length 3 accept 1 to 3 as offsets
  // 0 to 2; index 4 gives offset 3 and throws, and so does index 0.
  const std::int64_t offset = static_cast<std::int64_t>(index) - lowBound;
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= length) {
    throw VariantError(IndexError(index, lowBound, length));
  }
  return static_cast<std::size_t>(offset);
}

std::size_t CheckedLength(std::int64_t lowBound, std::int64_t highBound) {
  // The bounds arrive as int32 values widened to int64, so lowBound - 1 cannot overflow. [5..4]
  // yields length 0, [1..3] yields 3, and [5..3] throws.
  if (highBound < lowBound - 1) {
    throw VariantError("invalid variant array bounds [" + std::to_string(lowBound) + ".." +
                       std::to_string(highBound) + "]");
  }
  return static_cast<std::size_t>(highBound - lowBound + 1);
}

void CheckFits(std::int32_t lowBound, std::size_t length) {
  // An empty array has no last index, so any lower bound is accepted.
  if (length == 0) return;
  // The last index is lowBound - 1 + length, which must not pass the int32 maximum. For example,
  // lower bound INT32_MAX allows one element and rejects two. The difference is at most 2^32 and
  // is computed in int64.
  const std::int64_t high = static_cast<std::int64_t>(lowBound) - 1;
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - high)) {
    throw VariantError("variant array of " + std::to_string(length) +
                       " elements does not fit with lower bound " + std::to_string(lowBound));
  }
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

Variant::Variant() noexcept = default;
Variant::Variant(BoolTag, bool value) noexcept : value_(std::in_place_type<bool>, value) {}
Variant::Variant(std::int8_t value) : value_(std::in_place_type<std::int8_t>, value) {}
Variant::Variant(std::uint8_t value) : value_(std::in_place_type<std::uint8_t>, value) {}
Variant::Variant(std::int16_t value) : value_(std::in_place_type<std::int16_t>, value) {}
Variant::Variant(std::uint16_t value) : value_(std::in_place_type<std::uint16_t>, value) {}
Variant::Variant(std::int32_t value) : value_(std::in_place_type<std::int32_t>, value) {}
Variant::Variant(std::uint32_t value) : value_(std::in_place_type<std::uint32_t>, value) {}
// Both long and long long map to the int64 alternative, so code 20 results whichever spelling a
// 64-bit integer has.
Variant::Variant(long value) : value_(std::in_place_type<std::int64_t>, value) {}
Variant::Variant(long long value) : value_(std::in_place_type<std::int64_t>, value) {}
Variant::Variant(float value) : value_(std::in_place_type<float>, value) {}
Variant::Variant(double value) : value_(std::in_place_type<double>, value) {}
Variant::Variant(Currency value) : value_(std::in_place_type<Currency>, value) {}
Variant::Variant(const char* text) : value_(std::in_place_type<std::string>, text) {}
Variant::Variant(std::string_view text) : value_(std::in_place_type<std::string>, text) {}
Variant::Variant(std::string text) : value_(std::in_place_type<std::string>, std::move(text)) {}
Variant::Variant(const char16_t* text) : value_(std::in_place_type<std::u16string>, text) {}
Variant::Variant(std::u16string_view text) : value_(std::in_place_type<std::u16string>, text) {}
Variant::Variant(std::u16string text)
    : value_(std::in_place_type<std::u16string>, std::move(text)) {}
// The factories use this constructor for the alternatives that have no public constructor: Null,
// dates and the two array kinds.
Variant::Variant(Storage value) noexcept : value_(std::move(value)) {}

// Null is its own alternative, distinct from the default Empty, so the two never compare equal and
// they convert differently.
Variant Variant::Null() { return Variant(Storage(NullValue{})); }

Variant Variant::FromDate(DateTime value) { return Variant(Storage(DateValue{value})); }

Variant Variant::MakeByteArray(std::int32_t lowBound, std::int32_t highBound) {
  // The vector value-initialises its bytes to zero. For example, bounds 1 and 4 give four zero
  // bytes indexed 1 to 4.
  return FromBytes(std::vector<std::uint8_t>(CheckedLength(lowBound, highBound)), lowBound);
}

Variant Variant::FromBytes(std::vector<std::uint8_t> bytes, std::int32_t lowBound) {
  // The check runs before the Variant is built, so an array whose last index would pass the int32
  // maximum is never created.
  CheckFits(lowBound, bytes.size());
  return Variant(Storage(ByteArrayValue{lowBound, std::move(bytes)}));
}

Variant Variant::MakeVariantArray(std::int32_t lowBound, std::int32_t highBound) {
  // The items are default-constructed, so each one is Empty.
  return FromVariants(std::vector<Variant>(CheckedLength(lowBound, highBound)), lowBound);
}

Variant Variant::FromVariants(std::vector<Variant> items, std::int32_t lowBound) {
  CheckFits(lowBound, items.size());
  return Variant(
      Storage(std::make_unique<VariantArrayValue>(VariantArrayValue{lowBound, std::move(items)})));
}

// Each alternative is copied in place except the array pointer. For that one, a new
// VariantArrayValue is built from the pointee, and copying its vector copies every element through
// this constructor again, so nested arrays are copied to any depth.
Variant::Variant(const Variant& other)
    : value_(std::visit(
          [](const auto& value) -> Storage {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::unique_ptr<VariantArrayValue>>) {
              return std::make_unique<VariantArrayValue>(*value);
            } else {
              return Storage(std::in_place_type<T>, value);
            }
          },
          other.value_)) {}

// A moved-from Variant is Empty rather than a hollow string or a null array pointer, which the
// rest of this file would have to guard against. The value is moved straight across and the
// source then reset in place: going through a temporary Storage (std::exchange) costs two more
// visits of the alternatives, and the expression engine moves a Variant for every operand.
Variant::Variant(Variant&& other) noexcept : value_(std::move(other.value_)) {
  other.value_.emplace<std::monostate>();
}

Variant& Variant::operator=(const Variant& other) {
  // The copy is made first and then moved in, so if copying throws, this Variant keeps its old
  // value. The self test avoids a needless deep copy.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without the self test, moving a Variant onto itself would leave it Empty after the reset
  // below.
  if (this != &other) {
    value_ = std::move(other.value_);
    other.value_.emplace<std::monostate>();
  }
  return *this;
}

Variant::~Variant() = default;

// ---- kinds ------------------------------------------------------------------------------

std::string_view Variant::TypeName(VarTypeCode code) {
  // Codes outside this list, such as the array flag with an element code other than byte or
  // variant, give "Unknown".
  switch (code) {
    case kVarEmpty:
      return "Empty";
    case kVarNull:
      return "Null";
    case kVarSmallint:
      return "Smallint";
    case kVarInteger:
      return "Integer";
    case kVarSingle:
      return "Single";
    case kVarDouble:
      return "Double";
    case kVarCurrency:
      return "Currency";
    case kVarDate:
      return "Date";
    case kVarWideString:
      return "WideString";
    case kVarBoolean:
      return "Boolean";
    case kVarVariant:
      return "Variant";
    case kVarShortint:
      return "Shortint";
    case kVarByte:
      return "Byte";
    case kVarWord:
      return "Word";
    case kVarLongword:
      return "LongWord";
    case kVarInt64:
      return "Int64";
    case kVarByteString:
      return "String";
    case kVarByteArray:
      return "Array of Byte";
    case kVarVariantArray:
      return "Array of Variant";
    default:
      return "Unknown";
  }
}

// ---- conversions ------------------------------------------------------------------------

bool Variant::TryToInt64(std::int64_t* out) const {
  // Null, the arrays and anything else without a branch fail. Empty gives 0 and a boolean gives -1
  // or 0. Floating values and dates are rounded half to even, so 2.5 gives 2.
  return std::visit(
      [out](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          *out = 0;
          return true;
        } else if constexpr (kIsWhole<T>) {
          *out = static_cast<std::int64_t>(value);
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          *out = value ? -1 : 0;
          return true;
        } else if constexpr (std::is_floating_point_v<T>) {
          return DoubleToInt64(value, out);
        } else if constexpr (std::is_same_v<T, Currency>) {
          *out = CurrencyToInt64(value);
          return true;
        } else if constexpr (std::is_same_v<T, DateValue>) {
          return DoubleToInt64(value.days, out);
        } else if constexpr (std::is_same_v<T, std::string>) {
          double number = 0;
          // The exact parse comes first, because "9223372036854775807" read through a double would
          // become 2^63 and fail the range check. Text with a fraction falls back to a double and
          // is rounded, so "12.5" gives 12.
          return ParseInt64(value, out) ||
                 (TryStrToFloat(value, &number) && DoubleToInt64(number, out));
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          // A wide string is converted through the host code page into a temporary byte string, so
          // it follows exactly the rules of the byte string branch.
          return Variant(Utf16ToHost(value)).TryToInt64(out);
        } else {
          return false;
        }
      },
      value_);
}

bool Variant::TryToInt32(std::int32_t* out) const {
  // The range check follows the 64-bit conversion, so "3000000000" fails instead of wrapping.
  // Rounding is applied before the check, so 2147483647.4 gives 2147483647.
  std::int64_t wide = 0;
  if (!TryToInt64(&wide) || wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *out = static_cast<std::int32_t>(wide);
  return true;
}

// Null and arrays fail; a boolean gives -1 or 0 and Empty gives 0. Whole values beyond 2^53 round
// to the nearest double.
bool Variant::TryToDouble(double* out) const {
  return std::visit(
      [out](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          *out = 0;
          return true;
        } else if constexpr (kIsWhole<T> || std::is_floating_point_v<T>) {
          *out = static_cast<double>(value);
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          *out = value ? -1 : 0;
          return true;
        } else if constexpr (std::is_same_v<T, Currency>) {
          *out = static_cast<double>(value.scaled) / static_cast<double>(kCurrencyScale);
          return true;
        } else if constexpr (std::is_same_v<T, DateValue>) {
          *out = value.days;
          return true;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return TryStrToFloat(value, out);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          return TryStrToFloat(Utf16ToHost(value), out);
        } else {
          return false;
        }
      },
      value_);
}

bool Variant::TryToCurrency(Currency* out) const {
  // this is captured so that Empty and booleans can reuse TryToInt64: true becomes -1, which is
  // scaled -10000. Whole kinds scale exactly with the overflow check. Floating values, dates and
  // strings go through a double and are rounded, so "1.23456" gives scaled 12346. Null and arrays
  // fail in TryToDouble.
  return std::visit(
      [this, out](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Currency>) {
          *out = value;
          return true;
        } else if constexpr (kIsWhole<T>) {
          return Int64ToCurrency(static_cast<std::int64_t>(value), out);
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::monostate>) {
          std::int64_t whole = 0;
          return TryToInt64(&whole) && Int64ToCurrency(whole, out);
        } else {
          double number = 0;
          return TryToDouble(&number) && DoubleToCurrency(number, out);
        }
      },
      value_);
}

bool Variant::TryToDate(DateTime* out) const {
  if (const auto* date = std::get_if<DateValue>(&value_)) {
    *out = date->days;
    return true;
  }
  // Text is read only as a date, by the parsers of ParseDate, and a wide string is converted to a
  // byte string first. Every other kind goes through TryToDouble, so the integer 2 becomes day 2,
  // true becomes -1 and Empty becomes 0.
  if (IsString()) {
    std::string text;
    return TryToByteString(&text) && ParseDate(text, out);
  }
  return TryToDouble(out);
}

bool Variant::TryToBool(bool* out) const {
  // Strings are tested first so that the number fallback of ParseBool applies to them. Every other
  // kind except a boolean is true when its double is non-zero: Empty gives false and 0.5 gives
  // true, while Null and arrays fail.
  if (IsString()) {
    std::string text;
    return TryToByteString(&text) && ParseBool(text, out);
  }
  if (const bool* flag = std::get_if<bool>(&value_)) {
    *out = *flag;
    return true;
  }
  double number = 0;
  if (!TryToDouble(&number)) return false;
  *out = number != 0;
  return true;
}

std::string Variant::TakeByteString() {
  std::string text;
  // A held byte string is moved out rather than copied; any other kind converts through
  // ToByteString.
  if (std::string* own = std::get_if<std::string>(&value_)) {
    text = std::move(*own);
  } else {
    text = ToByteString();
  }
  // The reset is needed because a moved-from std::string is left valid but unspecified; emptying
  // the Variant keeps the rule that a taken Variant is Empty.
  value_.emplace<std::monostate>();
  return text;
}

bool Variant::TryToByteString(std::string* out) const {
  return std::visit(
      [out](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        // Empty gives the empty text, while Null, the arrays and any other kind without a branch
        // answer false. int8 and uint8 values promote to int in std::to_string, so they print as
        // numbers rather than characters. Floats print with 7 digits and doubles with 15.
        if constexpr (std::is_same_v<T, std::monostate>) {
          out->clear();
        } else if constexpr (std::is_same_v<T, std::string>) {
          *out = value;
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          *out = Utf16ToHost(value);
        } else if constexpr (std::is_same_v<T, bool>) {
          *out = value ? "True" : "False";
        } else if constexpr (kIsWhole<T>) {
          *out = std::to_string(value);
        } else if constexpr (std::is_same_v<T, float>) {
          *out = FloatText(value, kSingleDigits);
        } else if constexpr (std::is_same_v<T, double>) {
          *out = FloatText(value, kDoubleDigits);
        } else if constexpr (std::is_same_v<T, Currency>) {
          *out = CurrencyText(value);
        } else if constexpr (std::is_same_v<T, DateValue>) {
          *out = DateTimeToStr(value.days);
        } else {
          return false;
        }
        return true;
      },
      value_);
}

bool Variant::TryToWideString(std::u16string* out) const {
  // A wide string is copied as it is, without a round trip through the host code page. Other kinds
  // become byte strings first and are then widened, so 1.5 gives u"1.5".
  if (const auto* wide = std::get_if<std::u16string>(&value_)) {
    *out = *wide;
    return true;
  }
  std::string text;
  if (!TryToByteString(&text)) return false;
  *out = HostToUtf16(text);
  return true;
}

void Variant::FailConversion(VarTypeCode target) const {
  // The value text is added only for scalars that convert to text, in quotes for strings. For
  // example, the double 1e20 asked for as an integer gives: could not convert variant of type
  // (Double) 1E20 into type (Integer).
  std::string message = "could not convert variant of type (";
  message += TypeName(VarType());
  message += ')';
  std::string text;
  if (!IsEmpty() && !IsNull() && !IsArray() && TryToByteString(&text)) {
    message += IsString() ? " \"" + text + "\"" : " " + text;
  }
  message += " into type (";
  message += TypeName(target);
  message += ')';
  throw VariantError(message);
}

// Each To form pairs its Try form with FailConversion for the target kind. Since FailConversion
// never returns, the initial value is returned only after a successful conversion.
bool Variant::ToBool() const {
  bool value = false;
  if (!TryToBool(&value)) FailConversion(kVarBoolean);
  return value;
}

std::int32_t Variant::ToInt32() const {
  std::int32_t value = 0;
  if (!TryToInt32(&value)) FailConversion(kVarInteger);
  return value;
}

std::int64_t Variant::ToInt64() const {
  std::int64_t value = 0;
  if (!TryToInt64(&value)) FailConversion(kVarInt64);
  return value;
}

double Variant::ToDouble() const {
  double value = 0;
  if (!TryToDouble(&value)) FailConversion(kVarDouble);
  return value;
}

Currency Variant::ToCurrency() const {
  Currency value;
  if (!TryToCurrency(&value)) FailConversion(kVarCurrency);
  return value;
}

DateTime Variant::ToDate() const {
  DateTime value = 0;
  if (!TryToDate(&value)) FailConversion(kVarDate);
  return value;
}

std::string Variant::ToByteString() const {
  std::string value;
  if (!TryToByteString(&value)) FailConversion(kVarByteString);
  return value;
}

std::u16string Variant::ToWideString() const {
  std::u16string value;
  if (!TryToWideString(&value)) FailConversion(kVarWideString);
  return value;
}

namespace {

template <class T>
bool WholeInRange(std::int64_t value) {
  // The comparison is done in int64, into which every target type (8 to 32 bits, signed or not)
  // fits exactly. For uint8, 255 passes while 256 and -1 fail.
  return value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
         value <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
}

}  // namespace

Variant Variant::ConvertTo(VarTypeCode code) const {
  // The same kind is returned as a copy, arrays included, before the array check below; an array
  // asked for any other kind throws.
  if (code == VarType()) return *this;
  if (IsArray()) FailConversion(code);
  // The null pointer argument only carries the target type T into the templated lambda. The value
  // is read as an int64, rounding half to even, and then range-checked: ConvertTo(kVarByte) of 2.5
  // gives 2, and of 300 throws.
  const auto whole = [this, code]<class T>(T*) -> Variant {
    std::int64_t value = 0;
    if (!TryToInt64(&value) || !WholeInRange<T>(value)) FailConversion(code);
    return Variant(static_cast<T>(value));
  };
  switch (code) {
    case kVarEmpty:
      return Variant();
    case kVarNull:
      return Null();
    case kVarSmallint:
      return whole(static_cast<std::int16_t*>(nullptr));
    case kVarInteger:
      return whole(static_cast<std::int32_t*>(nullptr));
    case kVarShortint:
      return whole(static_cast<std::int8_t*>(nullptr));
    case kVarByte:
      return whole(static_cast<std::uint8_t*>(nullptr));
    case kVarWord:
      return whole(static_cast<std::uint16_t*>(nullptr));
    case kVarLongword:
      return whole(static_cast<std::uint32_t*>(nullptr));
    case kVarInt64:
      return Variant(ToInt64());
    case kVarSingle: {
      const double value = ToDouble();
      // Finite values beyond the float range fail, such as 1e39; infinities and NaN pass through
      // as they are.
      if (std::isfinite(value) && std::fabs(value) > FLT_MAX) FailConversion(code);
      return Variant(static_cast<float>(value));
    }
    case kVarDouble:
      return Variant(ToDouble());
    case kVarCurrency:
      return Variant(ToCurrency());
    case kVarDate:
      return FromDate(ToDate());
    case kVarWideString:
      return Variant(ToWideString());
    case kVarBoolean: {
      // The bool value selects the template constructor, so the result is a boolean (code 11).
      const bool value = ToBool();
      return Variant(value);
    }
    case kVarByteString:
      return Variant(ToByteString());
    default:
      // Any other code, kVarVariant and the array codes included, throws; FailConversion never
      // returns, so no return follows.
      FailConversion(code);
  }
}

// ---- arrays -----------------------------------------------------------------------------

Variant::ByteArrayValue& Variant::ByteArrayOrThrow() {
  // This delegates to the const overload for the check and its message. Casting the result back is
  // valid because this object is not const.
  return const_cast<ByteArrayValue&>(std::as_const(*this).ByteArrayOrThrow());
}

const Variant::ByteArrayValue& Variant::ByteArrayOrThrow() const {
  if (const auto* array = std::get_if<ByteArrayValue>(&value_)) return *array;
  // An example message is "variant of type (Integer) is not of type (Array of Byte)".
  throw VariantError("variant of type (" + std::string(TypeName(VarType())) + ") is not of type (" +
                     std::string(TypeName(kVarByteArray)) + ")");
}

Variant::VariantArrayValue& Variant::VariantArrayOrThrow() {
  return const_cast<VariantArrayValue&>(std::as_const(*this).VariantArrayOrThrow());
}

const Variant::VariantArrayValue& Variant::VariantArrayOrThrow() const {
  // The pointer is dereferenced without a null test: FromVariants and the copy constructor always
  // store a new object, and moves reset the source to Empty.
  if (const auto* array = std::get_if<std::unique_ptr<VariantArrayValue>>(&value_)) {
    return **array;
  }
  throw VariantError("variant of type (" + std::string(TypeName(VarType())) + ") is not of type (" +
                     std::string(TypeName(kVarVariantArray)) + ")");
}

std::int32_t Variant::LowBound() const {
  // Byte arrays are tested first. Every other kind, non-arrays included, goes to
  // VariantArrayOrThrow, whose error then names Array of Variant.
  if (IsByteArray()) return ByteArrayOrThrow().lowBound;
  return VariantArrayOrThrow().lowBound;
}

std::size_t Variant::ArrayLength() const {
  if (IsByteArray()) return ByteArrayOrThrow().bytes.size();
  return VariantArrayOrThrow().items.size();
}

// For example, lower bound 1 and three elements give 3, and an empty array at 0 gives -1.
std::int32_t Variant::HighBound() const {
  // Fits by construction: the factories refuse arrays whose upper bound would not.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(LowBound()) +
                                   static_cast<std::int64_t>(ArrayLength()) - 1);
}

Variant Variant::GetElement(std::int32_t index) const {
  // A byte element comes back as a new byte Variant; an element of a variant array is copied from
  // At, deeply for nested arrays.
  if (IsByteArray()) {
    const ByteArrayValue& array = ByteArrayOrThrow();
    return Variant(array.bytes[CheckedOffset(index, array.lowBound, array.bytes.size())]);
  }
  return At(index);
}

void Variant::SetElement(std::int32_t index, Variant value) {
  if (IsByteArray()) {
    ByteArrayValue& array = ByteArrayOrThrow();
    // The index is checked before the value is converted, so a bad index throws first.
    // ConvertTo(kVarByte) either returns a byte or throws, so std::get always finds a uint8_t: 2.5
    // stores 2, "17" stores 17, and 256 throws and leaves the array unchanged.
    const std::size_t offset = CheckedOffset(index, array.lowBound, array.bytes.size());
    array.bytes[offset] = std::get<std::uint8_t>(value.ConvertTo(kVarByte).value_);
    return;
  }
  // In a variant array the value is moved into the element, replacing whatever it held, a nested
  // array included.
  At(index) = std::move(value);
}

const Variant& Variant::At(std::int32_t index) const {
  const VariantArrayValue& array = VariantArrayOrThrow();
  // At throws on a byte array, as on any non-variant array, through VariantArrayOrThrow.
  return array.items[CheckedOffset(index, array.lowBound, array.items.size())];
}

Variant& Variant::At(std::int32_t index) {
  VariantArrayValue& array = VariantArrayOrThrow();
  return array.items[CheckedOffset(index, array.lowBound, array.items.size())];
}

// The span covers the whole vector, so span index 0 is LowBound().
std::span<const std::uint8_t> Variant::Bytes() const { return ByteArrayOrThrow().bytes; }

std::span<std::uint8_t> Variant::MutableBytes() { return ByteArrayOrThrow().bytes; }

// ---- equality ---------------------------------------------------------------------------

namespace {

// A mixed numeric comparison is decided by the wider class of the two sides.
enum class NumberClass { kWhole, kCurrency, kFloating };

}  // namespace

bool operator==(const Variant& a, const Variant& b) {
  // For the same kind, arrays of variants are compared through their pointees, since comparing the
  // unique_ptrs would compare addresses, and their elements compare through this operator
  // recursively. Other kinds use std::variant equality, so a NaN double is not equal to itself.
  if (a.VarType() == b.VarType()) {
    if (a.IsVariantArray()) {
      const auto& left = a.VariantArrayOrThrow();
      const auto& right = b.VariantArrayOrThrow();
      return left.lowBound == right.lowBound && left.items == right.items;
    }
    return a.value_ == b.value_;
  }
  // A byte string and a wide string are compared after widening the byte string through the host
  // code page.
  if (a.IsString() && b.IsString()) return a.ToWideString() == b.ToWideString();
  // Only numbers get past this point. Booleans, dates, Empty and Null are not numbers, so a
  // boolean never equals an integer and a date never equals a double.
  if (!a.IsNumber() || !b.IsNumber()) return false;

  const auto classify = [](const Variant& v) {
    switch (v.VarType()) {
      case kVarCurrency:
        return NumberClass::kCurrency;
      case kVarSingle:
      case kVarDouble:
        return NumberClass::kFloating;
      default:
        return NumberClass::kWhole;
    }
  };
  const NumberClass left = classify(a);
  const NumberClass right = classify(b);
  if (left == NumberClass::kFloating || right == NumberClass::kFloating) {
    // If either side is floating, both sides become doubles: the integer 1 equals the double 1.0,
    // and currency is divided by 10000 first.
    return a.ToDouble() == b.ToDouble();
  }
  if (left == NumberClass::kWhole && right == NumberClass::kWhole) {
    // Whole against whole is exact in int64, whatever the widths and signedness, so byte 200
    // equals smallint 200.
    return a.ToInt64() == b.ToInt64();
  }
  // Currency against currency or a whole number: compare the scaled integers, so that no
  // rounding can make two different amounts equal. A whole number too large to scale cannot
  // equal any amount.
  Currency leftAmount;
  Currency rightAmount;
  // For example, int64 5 scales to 50000 and equals currency scaled 50000.
  return a.TryToCurrency(&leftAmount) && b.TryToCurrency(&rightAmount) && leftAmount == rightAmount;
}

}  // namespace core
