// Tests of core::Variant: kinds, conversions, arrays, equality and value semantics.
#include "platform/core/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"

namespace core {

// Lets failing expectations show the kind and the text of a Variant.
void PrintTo(const Variant& value, std::ostream* os) {
  *os << Variant::TypeName(value.VarType());
  std::string text;
  // Arrays show only their kind. For other kinds TryToByteString either fills the text or returns
  // false, so a value that does not convert, such as Null, also shows only its kind.
  if (!value.IsArray() && value.TryToByteString(&text)) *os << " \"" << text << "\"";
}

namespace {

// "函数" in the 936 code page.
constexpr const char* kGbkWord = "\xBA\xAF\xCA\xFD";
// 2024-03-05: 2000-01-01 is day 36526, plus 24 years with 6 leap days, plus 31 + 29 + 4 days.
constexpr double kMarch5 = 45356.0;
// 13.5 / 24 is 0.5625, or 9/16, so a date built from it compares exactly with the value parsed
// from "13:30".
constexpr double kHalfPastOne = 13.5 / 24;  // 13:30, exact in binary

// The conversions of kGbkWord and of date text depend on the host code page and on the short date
// format, so every test sets both before it runs.
class VariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With 936, the four bytes of kGbkWord map to the two-character wide word in both directions.
    SetHostCodePage(936);
    // Date text in the tables, such as "2024-03-05 13:30:00", is parsed and written in this
    // pattern.
    SetShortDateFormat("yyyy-mm-dd");
  }

  // The message of the VariantError that `action` raises, or "no error".
  static std::string ErrorOf(const std::function<void()>& action) {
    // Only VariantError is caught, so any other exception escapes and fails the test instead of
    // being reported as a message.
    try {
      action();
    } catch (const VariantError& error) {
      return error.what();
    }
    return "no error";
  }

  // The classification predicates that hold, in a fixed order.
  static std::string Kinds(const Variant& v) {
    // The names are joined with single spaces in the order of the add calls, so Variant(true)
    // gives "Numeric Bool" and Variant() gives "Empty".
    std::string kinds;
    const auto add = [&kinds](bool holds, const char* name) {
      if (holds) kinds += kinds.empty() ? name : std::string(" ") + name;
    };
    add(v.IsEmpty(), "Empty");
    add(v.IsNull(), "Null");
    add(v.IsNumber(), "Number");
    add(v.IsNumeric(), "Numeric");
    add(v.IsString(), "String");
    add(v.IsDate(), "Date");
    add(v.IsBool(), "Bool");
    add(v.IsArray(), "Array");
    return kinds;
  }
};

// A boolean counts as Numeric but not as Number, and a Date is neither. Both std::int64_t and long
// long give code 20.
TEST_F(VariantTest, TypeCodesAndClassification) {
  struct Case {
    Variant value;
    VarTypeCode code;
    const char* kinds;
  };
  // An array's code is its element code with 0x2000 set: a byte array is 0x2000 | 17 and a variant
  // array 0x2000 | 12.
  const std::vector<Case> cases = {
      {Variant(), 0, "Empty"},
      {Variant::Null(), 1, "Null"},
      {Variant(std::int16_t{1}), 2, "Number Numeric"},
      {Variant(1), 3, "Number Numeric"},
      {Variant(1.0f), 4, "Number Numeric"},
      {Variant(1.0), 5, "Number Numeric"},
      {Variant(Currency{10000}), 6, "Number Numeric"},
      {Variant::FromDate(1.0), 7, "Date"},
      {Variant(u"x"), 8, "String"},
      {Variant(true), 11, "Numeric Bool"},
      {Variant(std::int8_t{1}), 16, "Number Numeric"},
      {Variant(std::uint8_t{1}), 17, "Number Numeric"},
      {Variant(std::uint16_t{1}), 18, "Number Numeric"},
      {Variant(std::uint32_t{1}), 19, "Number Numeric"},
      {Variant(std::int64_t{1}), 20, "Number Numeric"},
      {Variant(1LL), 20, "Number Numeric"},
      {Variant("x"), 256, "String"},
      {Variant(std::string("x")), 256, "String"},
      {Variant::MakeByteArray(0, 1), 0x2000 | 17, "Array"},
      {Variant::MakeVariantArray(0, 1), 0x2000 | 12, "Array"},
  };
  for (const Case& c : cases) {
    // A failure is tagged with the row's expected code.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.value.VarType(), c.code);
    EXPECT_EQ(Kinds(c.value), c.kinds);
  }
}

TEST_F(VariantTest, ConvertTo) {
  struct Case {
    const char* name;
    Variant source;
    VarTypeCode target;
    Variant expected;   // used when `error` is empty
    std::string error;  // the whole expected message
  };
  // Every failure message is this prefix followed by the source kind, then the value (quoted for
  // text, bare for numbers, absent for Null and arrays), then the target kind.
  const auto Fails = [](const char* what) { return std::string("could not convert ") + what; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t maxInt64 = std::numeric_limits<std::int64_t>::max();
  // Rounding to whole numbers goes half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while
  // Currency{-25001}, which is -2.5001, gives -3. Currency counts ten-thousandths, so 7 becomes
  // Currency{70000} and 1.23456 rounds to Currency{12346}. true is -1 as a number and "True" as
  // text. Empty converts to 0, "" and false, but Null converts to nothing.
  const std::vector<Case> cases = {
      // text to numbers
      {"not a number",
       "abc",
       kVarDouble,
       {},
       Fails("variant of type (String) \"abc\" into type (Double)")},
      {"empty text", "", kVarDouble, {}, Fails("variant of type (String) \"\" into type (Double)")},
      {"blanks around", " 12 ", kVarInteger, 12, ""},
      {"plus sign", "+7", kVarInt64, std::int64_t{7}, ""},
      {"int64 exactly", "9223372036854775807", kVarInt64, maxInt64, ""},
      {"fraction rounds", "1.5", kVarInteger, 2, ""},
      {"half to even", "2.5", kVarInteger, 2, ""},
      {"exponent", "1E20", kVarDouble, 1e20, ""},
      {"wide text", u"12.5", kVarDouble, 12.5, ""},
      {"text too big",
       "70000",
       kVarSmallint,
       {},
       Fails("variant of type (String) \"70000\" into type (Smallint)")},
      {"currency text", "1.2345", kVarCurrency, Currency{12345}, ""},
      // rounding and ranges
      {"2.5 to even", 2.5, kVarInteger, 2, ""},
      {"3.5 to even", 3.5, kVarInteger, 4, ""},
      {"-2.5 to even", -2.5, kVarInteger, -2, ""},
      {"double too big",
       3e9,
       kVarInteger,
       {},
       Fails("variant of type (Double) 3000000000 into type (Integer)")},
      {"double to int64", 3e9, kVarInt64, std::int64_t{3000000000}, ""},
      {"NaN", nan, kVarInt64, {}, Fails("variant of type (Double) NAN into type (Int64)")},
      {"int64 too big",
       std::int64_t{5000000000},
       kVarInteger,
       {},
       Fails("variant of type (Int64) 5000000000 into type (Integer)")},
      {"byte too big", 300, kVarByte, {}, Fails("variant of type (Integer) 300 into type (Byte)")},
      {"byte limit", 255, kVarByte, std::uint8_t{255}, ""},
      {"word below 0", -1, kVarWord, {}, Fails("variant of type (Integer) -1 into type (Word)")},
      {"word to smallint",
       std::uint16_t{65535},
       kVarSmallint,
       {},
       Fails("variant of type (Word) 65535 into type (Smallint)")},
      {"longword to int64", std::uint32_t{4294967295}, kVarInt64, std::int64_t{4294967295}, ""},
      {"longword to integer",
       std::uint32_t{4294967295},
       kVarInteger,
       {},
       Fails("variant of type (LongWord) 4294967295 into type (Integer)")},
      {"shortint to smallint", std::int8_t{-128}, kVarSmallint, std::int16_t{-128}, ""},
      {"integer to shortint",
       128,
       kVarShortint,
       {},
       Fails("variant of type (Integer) 128 into type (Shortint)")},
      {"double to single", 0.5, kVarSingle, 0.5f, ""},
      {"single too big",
       1e300,
       kVarSingle,
       {},
       Fails("variant of type (Double) 1E300 into type (Single)")},
      // Null, Empty, arrays
      {"null to number",
       Variant::Null(),
       kVarInteger,
       {},
       Fails("variant of type (Null) into type (Integer)")},
      {"null to text",
       Variant::Null(),
       kVarByteString,
       {},
       Fails("variant of type (Null) into type (String)")},
      {"empty to number", Variant(), kVarInteger, 0, ""},
      {"empty to text", Variant(), kVarByteString, "", ""},
      {"empty to boolean", Variant(), kVarBoolean, false, ""},
      {"byte array to number",
       Variant::FromBytes({1}),
       kVarInteger,
       {},
       Fails("variant of type (Array of Byte) into type (Integer)")},
      {"variant array to text",
       Variant::MakeVariantArray(0, 0),
       kVarByteString,
       {},
       Fails("variant of type (Array of Variant) into type (String)")},
      // booleans
      {"true to integer", true, kVarInteger, -1, ""},
      {"false to smallint", false, kVarSmallint, std::int16_t{0}, ""},
      {"true to double", true, kVarDouble, -1.0, ""},
      {"true to text", true, kVarByteString, "True", ""},
      {"false to text", false, kVarByteString, "False", ""},
      {"TRUE", "TRUE", kVarBoolean, true, ""},
      {"false with blanks", " false ", kVarBoolean, false, ""},
      {"zero text", "0", kVarBoolean, false, ""},
      {"number text", "2", kVarBoolean, true, ""},
      {"other word",
       "yes",
       kVarBoolean,
       {},
       Fails("variant of type (String) \"yes\" into type (Boolean)")},
      {"zero", 0, kVarBoolean, false, ""},
      {"fraction", 0.5, kVarBoolean, true, ""},
      // currency
      {"currency to double", Currency{12345}, kVarDouble, 1.2345, ""},
      {"double to currency", 1.23456, kVarCurrency, Currency{12346}, ""},
      {"integer to currency", 7, kVarCurrency, Currency{70000}, ""},
      {"currency overflow",
       maxInt64,
       kVarCurrency,
       {},
       Fails("variant of type (Int64) 9223372036854775807 into type (Currency)")},
      {"1.5 to even", Currency{15000}, kVarInteger, 2, ""},
      {"2.5 to even", Currency{25000}, kVarInteger, 2, ""},
      {"-1.5 to even", Currency{-15000}, kVarInteger, -2, ""},
      {"-2.5001 rounds", Currency{-25001}, kVarInteger, -3, ""},
      {"currency text", Currency{15000}, kVarByteString, "1.5", ""},
      {"whole currency", Currency{30000}, kVarByteString, "3", ""},
      {"small negative", Currency{-5}, kVarByteString, "-0.0005", ""},
      {"negative", Currency{-12345}, kVarByteString, "-1.2345", ""},
      // dates
      {"date-time text", "2024-03-05 13:30:00", kVarDate, Variant::FromDate(kMarch5 + kHalfPastOne),
       ""},
      {"date text", "2024-03-05", kVarDate, Variant::FromDate(kMarch5), ""},
      {"time text", "13:30", kVarDate, Variant::FromDate(kHalfPastOne), ""},
      {"bad date",
       "2024-13-05",
       kVarDate,
       {},
       Fails("variant of type (String) \"2024-13-05\" into type (Date)")},
      {"date to text", Variant::FromDate(kMarch5 + kHalfPastOne), kVarByteString,
       "2024-03-05 13:30:00", ""},
      {"date to double", Variant::FromDate(kMarch5 + 0.5), kVarDouble, kMarch5 + 0.5, ""},
      {"double to date", kMarch5 + 0.5, kVarDate, Variant::FromDate(kMarch5 + 0.5), ""},
      {"date to integer", Variant::FromDate(kMarch5 + 0.75), kVarInteger, 45357, ""},
      // numbers to text
      {"0.1", 0.1, kVarByteString, "0.1", ""},
      {"0.1 + 0.2", 0.1 + 0.2, kVarByteString, "0.3", ""},
      {"1/3", 1.0 / 3, kVarByteString, "0.333333333333333", ""},
      {"2/3", 2.0 / 3, kVarByteString, "0.666666666666667", ""},
      {"15 digits", 123456789012345.0, kVarByteString, "123456789012345", ""},
      {"1E15", 1e15, kVarByteString, "1E15", ""},
      {"1E20", 1e20, kVarByteString, "1E20", ""},
      {"0.0001", 0.0001, kVarByteString, "0.0001", ""},
      {"small", -1.5e-5, kVarByteString, "-1.5E-5", ""},
      {"negative zero", -0.0, kVarByteString, "0", ""},
      {"single 0.1", 0.1f, kVarByteString, "0.1", ""},
      {"single 7 digits", 16777216.0f, kVarByteString, "1.677722E7", ""},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), kVarByteString,
       "-9223372036854775808", ""},
      {"shortint", std::int8_t{-5}, kVarByteString, "-5", ""},
      {"byte", std::uint8_t{200}, kVarByteString, "200", ""},
      // byte and wide strings
      {"ascii to wide", "abc", kVarWideString, u"abc", ""},
      {"host to wide", kGbkWord, kVarWideString, u"函数", ""},
      {"wide to host", u"函数", kVarByteString, kGbkWord, ""},
      {"number to wide", 42, kVarWideString, u"42", ""},
      {"same kind", 5, kVarInteger, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A passing row must raise no VariantError, give the target VarType and equal the expected
    // value. Equality alone would accept 2.0 for 2, because numbers compare across kinds, so the
    // VarType check is what pins the kind.
    if (c.error.empty()) {
      Variant got;
      EXPECT_EQ(ErrorOf([&] { got = c.source.ConvertTo(c.target); }), "no error");
      EXPECT_EQ(got.VarType(), c.target);
      EXPECT_EQ(got, c.expected);
    } else {
      // Failing rows compare the whole message, so any change to a type name or to the quoting
      // breaks them.
      EXPECT_EQ(ErrorOf([&] { (void)c.source.ConvertTo(c.target); }), c.error);
    }
  }
}

// Each named conversion reports its own target: ToInt32 says (Integer), ToInt64 says (Int64) and
// ToWideString says (WideString).
TEST_F(VariantTest, NamedConversionsNameTheirTarget) {
  const Variant text("abc");
  EXPECT_EQ(ErrorOf([&] { (void)text.ToInt32(); }),
            "could not convert variant of type (String) \"abc\" into type (Integer)");
  EXPECT_EQ(ErrorOf([&] { (void)text.ToInt64(); }),
            "could not convert variant of type (String) \"abc\" into type (Int64)");
  EXPECT_EQ(ErrorOf([&] { (void)Variant::Null().ToWideString(); }),
            "could not convert variant of type (Null) into type (WideString)");
  EXPECT_EQ(Variant("12").ToInt32(), 12);
  EXPECT_EQ(Variant("1.25").ToCurrency(), Currency{12500});
  EXPECT_EQ(Variant("2024-03-05").ToDate(), kMarch5);
  EXPECT_EQ(Variant(kGbkWord).ToWideString(), u"函数");

  // TryToDouble reports failure by returning false instead of raising, and leaves its output at 7.
  double untouched = 7;
  EXPECT_FALSE(text.TryToDouble(&untouched));
  EXPECT_EQ(untouched, 7);
}

// Bounds are inclusive, so the length is high - low + 1. High equal to low - 1, as in [5..4],
// makes an empty array. The same rows run for byte arrays and variant arrays.
TEST_F(VariantTest, ArrayBoundsAndElementAccess) {
  struct Case {
    std::int32_t low;
    std::int32_t high;
    std::size_t length;
    const char* boundsText;
  };
  const std::vector<Case> cases = {
      {0, 2, 3, "[0..2]"}, {1, 3, 3, "[1..3]"}, {-2, 0, 3, "[-2..0]"}, {5, 4, 0, "[5..4]"}};
  for (const Case& c : cases) {
    // Each array in the braced list is copied into `array`, so the writes below change only that
    // copy.
    for (Variant array :
         {Variant::MakeByteArray(c.low, c.high), Variant::MakeVariantArray(c.low, c.high)}) {
      SCOPED_TRACE(std::string(Variant::TypeName(array.VarType())) + " " + c.boundsText);
      EXPECT_EQ(array.LowBound(), c.low);
      EXPECT_EQ(array.HighBound(), c.high);
      EXPECT_EQ(array.ArrayLength(), c.length);
      // An empty array has no index to write, so for [5..4] only the out-of-range checks run.
      if (c.length > 0) {
        // Writing both ends and reading them back shows that low and high are both valid indexes.
        array.SetElement(c.low, std::uint8_t{11});
        array.SetElement(c.high, std::uint8_t{22});
        EXPECT_EQ(array.GetElement(c.low), Variant(std::uint8_t{11}));
        EXPECT_EQ(array.GetElement(c.high), Variant(std::uint8_t{22}));
      }
      // An index error names the rejected index and the bounds in the "[low..high]" form.
      const std::string outside = " is outside the bounds " + std::string(c.boundsText);
      EXPECT_EQ(ErrorOf([&] { (void)array.GetElement(c.low - 1); }),
                "variant array index " + std::to_string(c.low - 1) + outside);
      EXPECT_EQ(ErrorOf([&] { array.SetElement(c.high + 1, 0); }),
                "variant array index " + std::to_string(c.high + 1) + outside);
    }
  }
  // A low bound two or more above the high one is refused, unlike the empty [5..4].
  EXPECT_EQ(ErrorOf([] { (void)Variant::MakeByteArray(3, 1); }),
            "invalid variant array bounds [3..1]");
  const std::int32_t maxInt32 = std::numeric_limits<std::int32_t>::max();
  // A one-byte array may start at INT32_MAX. Two bytes would need a high bound of INT32_MAX + 1,
  // which int32 cannot hold, so the next call raises.
  EXPECT_EQ(Variant::FromBytes({1}, maxInt32).HighBound(), maxInt32);
  EXPECT_NE(ErrorOf([&] { (void)Variant::FromBytes({1, 2}, maxInt32); }), "no error");
}

TEST_F(VariantTest, ByteArrays) {
  // A low bound of 5 puts the three bytes at indexes 5, 6 and 7.
  Variant packet = Variant::FromBytes({1, 2, 3}, 5);
  EXPECT_EQ(packet.GetElement(5).VarType(), kVarByte);
  EXPECT_EQ(packet.GetElement(7), Variant(std::uint8_t{3}));
  // The integer is converted to Byte on the way in. 300 fails that range check with the usual
  // conversion message, and the byte stays 200.
  packet.SetElement(6, 200);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.Bytes().begin(), packet.Bytes().end()),
            (std::vector<std::uint8_t>{1, 200, 3}));
  EXPECT_EQ(ErrorOf([&] { packet.SetElement(6, 300); }),
            "could not convert variant of type (Integer) 300 into type (Byte)");
  EXPECT_EQ(packet.Bytes()[1], 200);
  // MutableBytes writes into the same storage that GetElement reads.
  packet.MutableBytes()[0] = 9;
  EXPECT_EQ(packet.GetElement(5), Variant(std::uint8_t{9}));

  // At serves only variant arrays, Bytes only byte arrays, and the bound queries refuse anything
  // that is not an array. Each message names the kind held and the kind required.
  EXPECT_EQ(ErrorOf([&] { (void)packet.At(5); }),
            "variant of type (Array of Byte) is not of type (Array of Variant)");
  EXPECT_EQ(ErrorOf([] { (void)Variant::MakeVariantArray(0, 0).Bytes(); }),
            "variant of type (Array of Variant) is not of type (Array of Byte)");
  EXPECT_EQ(ErrorOf([] { (void)Variant(1).LowBound(); }),
            "variant of type (Integer) is not of type (Array of Variant)");
}

TEST_F(VariantTest, Equality) {
  struct Case {
    const char* name;
    Variant a;
    Variant b;
    bool equal;
  };
  // Numbers compare by value across kinds, and text compares across byte and wide strings through
  // the host code page. Values of different categories never match: Empty, Null, 0 and "" all
  // differ, as do 1 and "1", true and -1, and a date and its double. uint8 255 differs from int8
  // -1, so no bits are reinterpreted. 0.1f widened is not the double 0.1. Arrays need the same
  // kind, the same bounds and equal elements, compared by these same rules, nested arrays
  // included.
  const std::vector<Case> cases = {
      {"integer and double", 1, 1.0, true},
      {"smallint and int64", std::int16_t{2}, std::int64_t{2}, true},
      {"byte 255 and shortint -1", std::uint8_t{255}, std::int8_t{-1}, false},
      {"longword and int64", std::uint32_t{4294967295}, std::int64_t{4294967295}, true},
      {"currency and double", Currency{15000}, 1.5, true},
      {"currency and integer", Currency{10000}, 1, true},
      {"currency off by one", Currency{10001}, 1, false},
      {"huge int64 and currency", std::numeric_limits<std::int64_t>::max(), Currency{0}, false},
      {"single and double", 0.5f, 0.5, true},
      {"single 0.1 and double 0.1", 0.1f, 0.1, false},
      {"doubles", 0.1, 0.1, true},
      {"different doubles", 0.1, 0.2, false},
      {"byte and wide string", "abc", u"abc", true},
      {"different texts", "abc", u"abd", false},
      {"host text and wide", kGbkWord, u"函数", true},
      {"case matters", "abc", "ABC", false},
      {"empty and empty", Variant(), Variant(), true},
      {"null and null", Variant::Null(), Variant::Null(), true},
      {"empty and null", Variant(), Variant::Null(), false},
      {"empty and zero", Variant(), 0, false},
      {"empty and empty text", Variant(), "", false},
      {"null and zero", Variant::Null(), 0, false},
      {"number and its text", 1, "1", false},
      {"true and -1", true, -1, false},
      {"booleans", true, true, true},
      {"different booleans", true, false, false},
      {"date and double", Variant::FromDate(1.0), 1.0, false},
      {"dates", Variant::FromDate(1.5), Variant::FromDate(1.5), true},
      {"byte arrays", Variant::FromBytes({1, 2}), Variant::FromBytes({1, 2}), true},
      {"byte arrays with other bounds", Variant::FromBytes({1, 2}), Variant::FromBytes({1, 2}, 1),
       false},
      {"byte arrays differ", Variant::FromBytes({1, 2}), Variant::FromBytes({1, 3}), false},
      {"byte array and variant array", Variant::FromBytes({1, 2}),
       Variant::FromVariants({std::uint8_t{1}, std::uint8_t{2}}), false},
      {"elements compare across kinds", Variant::FromVariants({1, "a"}),
       Variant::FromVariants({1.0, u"a"}), true},
      {"different lengths", Variant::FromVariants({1, "a"}), Variant::FromVariants({1}), false},
      {"variant arrays with other bounds", Variant::FromVariants({1}, 0),
       Variant::FromVariants({1}, 1), false},
      {"nested arrays", Variant::FromVariants({Variant::FromBytes({7})}),
       Variant::FromVariants({Variant::FromBytes({7})}), true},
      {"nested arrays differ", Variant::FromVariants({Variant::FromBytes({7})}),
       Variant::FromVariants({Variant::FromBytes({8})}), false},
  };
  // Each pair is checked both ways round and with !=, so the two operators must be symmetric and
  // consistent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST_F(VariantTest, CopiesAreIndependent) {
  // A variant array with low bound 1 holds a byte array at 1, text at 2 and an integer at 3.
  const Variant original = Variant::FromVariants({Variant::FromBytes({1, 2}), "text", 3}, 1);
  Variant copy = original;
  Variant assigned = 0;
  assigned = original;
  // Each copy gets its nested byte array changed, an element replaced through a reference and an
  // element set by index. The original must still compare equal afterwards, so copying reaches
  // nested arrays too.
  for (Variant* changed : {&copy, &assigned}) {
    changed->At(1).SetElement(0, 9);
    changed->At(2) = "other";
    changed->SetElement(3, 4.5);
  }
  EXPECT_EQ(original, Variant::FromVariants({Variant::FromBytes({1, 2}), "text", 3}, 1));
  EXPECT_EQ(copy, Variant::FromVariants({Variant::FromBytes({9, 2}), "other", 4.5}, 1));
  EXPECT_EQ(assigned, copy);

  Variant bytes = Variant::FromBytes({1, 2});
  Variant bytesCopy = bytes;
  // A copied byte array does not share its bytes with the source either.
  bytesCopy.MutableBytes()[0] = 5;
  EXPECT_EQ(bytes.GetElement(0), Variant(std::uint8_t{1}));

  Variant self = original;
  const Variant& alias = self;
  // Assigning a Variant to itself through a reference must keep its value.
  self = alias;
  EXPECT_EQ(self, original);
}

TEST_F(VariantTest, MovedFromIsEmpty) {
  Variant source = Variant::FromVariants({"a", 1});
  // Moving out, by construction or by assignment, leaves the source Empty rather than in some
  // unspecified state, and the test reads it on purpose.
  Variant target = std::move(source);
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): the documented state
  EXPECT_EQ(target, Variant::FromVariants({"a", 1}));
  Variant other = "x";
  other = std::move(target);
  EXPECT_TRUE(target.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(other.ArrayLength(), 2u);
}

// TakeByteString answers what ToByteString answers and leaves the Variant Empty; a value that
// does not convert raises and stays.
TEST_F(VariantTest, TakeByteString) {
  // This text is longer than a typical std::string inline buffer, so heap-held text is covered
  // along with "ab" and "".
  const std::string longText = "a byte string longer than the small-string buffer";
  const struct {
    const char* name;
    Variant value;
  } cases[] = {
      {"long byte string", Variant(longText)},
      {"short byte string", Variant("ab")},
      {"empty byte string", Variant("")},
      {"wide string", Variant(u"wide")},
      {"integer", Variant(std::int32_t{42})},
      {"boolean", Variant(true)},
      {"empty", Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variant value = c.value;
    // The expected text comes from ToByteString on the untouched case value, so 42 gives "42",
    // true gives "True" and Empty gives "" by the same rule.
    const std::string expected = c.value.ToByteString();
    EXPECT_EQ(value.TakeByteString(), expected);
    EXPECT_TRUE(value.IsEmpty());
  }
  // A Null or an array raises VariantError and keeps its value, so a failed take loses nothing.
  Variant null = Variant::Null();
  EXPECT_THROW(null.TakeByteString(), VariantError);
  EXPECT_TRUE(null.IsNull());
  Variant array = Variant::FromBytes({1, 2}, 0);
  EXPECT_THROW(array.TakeByteString(), VariantError);
  EXPECT_EQ(array, Variant::FromBytes({1, 2}, 0));
}

// TryGetWhole answers for the whole-number kinds and booleans only, with the value ToInt64
// gives, extremes of each width included; every other kind, even one ToInt64 converts (a
// double, currency, a date, text, Empty), is refused and leaves `out` alone.
TEST_F(VariantTest, TryGetWholeTakesWholeKindsOnly) {
  const struct {
    const char* name;
    Variant value;
    bool whole;
    std::int64_t expected;
  } cases[] = {
      {"smallint", Variant(std::int16_t{-32768}), true, -32768},
      {"integer", Variant(std::int32_t{-2147483647 - 1}), true, -2147483647LL - 1},
      {"shortint", Variant(std::int8_t{-128}), true, -128},
      {"byte", Variant(std::uint8_t{255}), true, 255},
      {"word", Variant(std::uint16_t{65535}), true, 65535},
      {"longword", Variant(std::uint32_t{4294967295U}), true, 4294967295LL},
      {"int64 min", Variant(std::numeric_limits<std::int64_t>::min()), true,
       std::numeric_limits<std::int64_t>::min()},
      {"int64 max", Variant(std::numeric_limits<std::int64_t>::max()), true,
       std::numeric_limits<std::int64_t>::max()},
      {"true", Variant(true), true, -1},
      {"false", Variant(false), true, 0},
      {"double", Variant(3.0), false, 0},
      {"single", Variant(3.0f), false, 0},
      {"currency", Variant(Currency{30000}), false, 0},
      {"date", Variant::FromDate(3.0), false, 0},
      {"text", Variant("3"), false, 0},
      {"wide text", Variant(u"3"), false, 0},
      {"empty", Variant(), false, 0},
      {"null", Variant::Null(), false, 0},
      {"byte array", Variant::FromBytes({3}, 0), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 12345 is among no expected values, so finding it after a refusal shows that `out` was not
    // written.
    std::int64_t out = 12345;
    EXPECT_EQ(c.value.TryGetWhole(&out), c.whole);
    EXPECT_EQ(out, c.whole ? c.expected : 12345);
    // For an accepted kind the result must also match ToInt64; true gives -1 both ways.
    if (c.whole) {
      EXPECT_EQ(out, c.value.ToInt64());
    }
  }
}

// ByteStringIf reaches a byte string in place, so that moving from it leaves the Variant a
// byte string with nothing in it; every other kind, a wide string included, gives null.
TEST_F(VariantTest, ByteStringIfReachesOnlyAByteString) {
  const std::string longText = "a byte string longer than the small-string buffer";
  Variant text(longText);
  // The pointer reaches the Variant's own string, so moving from *held changes the Variant without
  // changing its kind.
  std::string* held = text.ByteStringIf();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, longText);
  const std::string moved = std::move(*held);
  EXPECT_EQ(moved, longText);
  EXPECT_EQ(text.VarType(), kVarByteString);
  EXPECT_EQ(text.ToByteString(), "");
  const Variant constText("ab");
  // The const overload also gives a pointer for a const byte-string Variant.
  ASSERT_NE(constText.ByteStringIf(), nullptr);
  EXPECT_EQ(*constText.ByteStringIf(), "ab");
  // A wide string, Empty, Null, numbers and a byte array all give null, even a byte array holding
  // 'a'.
  for (const Variant& other : {Variant(u"wide"), Variant(), Variant::Null(), Variant(1),
                               Variant(1.5), Variant::FromBytes({'a'}, 0)}) {
    SCOPED_TRACE(Variant::TypeName(other.VarType()));
    EXPECT_EQ(other.ByteStringIf(), nullptr);
  }
}

// Every kind moved over every kind: the target takes the value whether it held the same
// alternative (moved into in place) or another one, and the source is left Empty either way.
TEST_F(VariantTest, MoveBetweenEveryPairOfKinds) {
  // One sample of each of nine kinds, with long text and both array kinds, gives 81 ordered pairs,
  // including every kind moved onto itself.
  const std::vector<Variant> samples = {
      Variant(),
      Variant::Null(),
      Variant(std::int32_t{7}),
      Variant(2.5),
      Variant::FromDate(45000.25),
      Variant("a byte string longer than the small-string buffer"),
      Variant(u"wide"),
      Variant::FromBytes({1, 2, 3}, 1),
      Variant::FromVariants({"x", 1}),
  };
  for (const Variant& from : samples) {
    for (const Variant& into : samples) {
      SCOPED_TRACE(std::string(Variant::TypeName(from.VarType())) + " into " +
                   std::string(Variant::TypeName(into.VarType())));
      // Fresh copies are made for each pair, so `from` and `into` stay unchanged for the
      // comparison.
      Variant source = from;
      Variant target = into;
      target = std::move(source);
      EXPECT_EQ(target, from);
      EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): the documented state
    }
    // Move construction is checked once for each sample, outside the pair loop.
    Variant source = from;
    Variant constructed(std::move(source));
    EXPECT_EQ(constructed, from);
    EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move)
    Variant self = from;
    Variant& alias = self;
    // A move through a reference to the same Variant must keep its value, whereas a move into
    // another Variant leaves the source Empty.
    self = std::move(alias);
    EXPECT_EQ(self, from);
  }
}

}  // namespace
}  // namespace core
