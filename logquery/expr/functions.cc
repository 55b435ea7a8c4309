// The built-in functions.
#include "logquery/expr/functions.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "logquery/expr/expression.h"
#include "logquery/expr/messages.h"
#include "platform/core/code_page.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

using core::Variant;

struct Builtin {
  std::string_view className;
  std::string_view helpText;  // UTF-8; stored in the host code page
  std::int32_t argumentCount;
  std::unique_ptr<TFunc> (*make)(TSysExpression*);
};

template <typename F>
std::unique_ptr<TFunc> Make(TSysExpression* engine) {
  return std::make_unique<F>(engine);
}

// Help texts are shown as they stand, spacing and full-width commas included.
constexpr Builtin kBuiltins[] = {
    {"TFAbs", "Abs:     Abs(数值型参数):数值型值", 1, Make<TFAbs>},
    {"TFInt", "Int:     Int(数值型参数):数值型值", 1, Make<TFInt>},
    {"TFStr", "Str:     Str(数值型参数):字符型值", 1, Make<TFStr>},
    {"TFRound", "Round:   Round(数值型参数，数值型参数):数值型值", 2, Make<TFRound>},
    {"TFDate", "Date:    Date(任意): 日期型值", 1, Make<TFDate>},
    {"TFTime", "Time:    Time(任意): 时间型值", 1, Make<TFTime>},
    {"TFYear", "Year:    Year(日期型参数/数值型参数): 数值型值", 1, Make<TFYear>},
    {"TFMonth", "Month:   Month(日期型参数/数值型参数): 数值型值", 1, Make<TFMonth>},
    {"TFDay", "Day:     Day(日期型参数/数值型参数): 数值型值", 1, Make<TFDay>},
    {"TFCToD", "CToD:    CToD(字符型参数):日期型值", 1, Make<TFCToD>},
    {"TFDToC", "DToC:    DToC(日期型参数):字符型值", 1, Make<TFDToC>},
    {"TFLen", "Len:     Len(数值型参数):数值型值", 1, Make<TFLen>},
    {"TFVal", "Val:     Val(字符型数值参数):数值型值", 1, Make<TFVal>},
    {"TFMid", "Mid:     Mid(字符型参数, 数值型参数, [数值型参数]):字符型值", 3, Make<TFMid>},
    {"TFLeft", "Left:    Left(字符型参数, 数值型参数):字符型值", 2, Make<TFLeft>},
    {"TFRight", "Right:   Right(字符型参数, 数值型参数):字符型值", 2, Make<TFRight>},
    {"TFTrim", "Trim:    Trim(字符型参数):字符型值", 1, Make<TFTrim>},
    {"TFLTrim", "LTrim:   LTrim(字符型参数):字符型值", 1, Make<TFLTrim>},
    {"TFRTrim", "RTrim:   RTrim(字符型参数):字符型值", 1, Make<TFRTrim>},
    {"TFIIF", "IIF:     IIF(逻辑表达式，表达式1，表达式2): 不定", 3, Make<TFIIF>},
};
constexpr std::size_t kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]);

// A fresh engine per display cell registers all twenty: the help texts are converted once per
// code page and kept for the life of the process, and the items refer to them.
std::string_view BuiltinHelpText(std::size_t index) {
  struct Texts {
    std::once_flag once;
    // Set once the texts are there: the check every later call makes, cheaper than call_once.
    std::atomic<bool> ready{false};
    std::string texts[kBuiltinCount];
  };
  static Texts perCodePage[4];  // 936, 950, 1252, 65001: the code pages HostCodePage answers
  const int codePage = core::HostCodePage();
  const std::size_t slot = codePage == 950 ? 1 : codePage == 1252 ? 2 : codePage == 65001 ? 3 : 0;
  Texts& entry = perCodePage[slot];
  if (!entry.ready.load(std::memory_order_acquire)) {
    std::call_once(entry.once, [&entry, codePage] {
      for (std::size_t i = 0; i < kBuiltinCount; ++i) {
        entry.texts[i] = core::FromUtf8(kBuiltins[i].helpText, codePage);
      }
      entry.ready.store(true, std::memory_order_release);
    });
  }
  return entry.texts[index];
}

double DoubleOf(const Variant& v) {
  double d = 0;
  (void)v.TryToDouble(&d);
  return d;
}

std::string StringOf(const Variant& v) {
  std::string s;
  (void)v.TryToByteString(&s);
  return s;
}

// The value printed with `picture` and read back; the value itself when the text is no number
// (infinities and NaN).
double ThroughPicture(std::string_view picture, double value) {
  double result = value;
  (void)core::TryStrToFloat(core::FormatFloat(picture, value), &result);
  return result;
}

Variant WholeValue(std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<std::int32_t>(value));
  return Variant(static_cast<long long>(value));
}

// Bytes of `text` from the 1-based `start`, at most `count` of them (all when count < 0 is not
// given: `toEnd`). A start below 1 counts as 1; past the end, or a count of 0 or less, gives "".
std::string Substring(const std::string& text, std::int64_t start, std::int64_t count, bool toEnd) {
  if (start < 1) start = 1;
  const auto size = static_cast<std::int64_t>(text.size());
  if (start > size) return "";
  const std::int64_t available = size - (start - 1);
  if (toEnd) count = available;
  if (count <= 0) return "";
  return text.substr(static_cast<std::size_t>(start - 1),
                     static_cast<std::size_t>(std::min(count, available)));
}

// Sets SkipMode for the life of the object when `skip`, and always puts the previous value back,
// errors included.
class SkipScope {
 public:
  SkipScope(TSysExpression* engine, bool skip) : engine_(engine), saved_(engine->SkipMode()) {
    if (skip) engine_->SetSkipMode(true);
  }
  ~SkipScope() { engine_->SetSkipMode(saved_); }
  SkipScope(const SkipScope&) = delete;
  SkipScope& operator=(const SkipScope&) = delete;

 private:
  TSysExpression* engine_;
  bool saved_;
};

// The class names without their "TF", upper-cased, as TFunc derives them.
constexpr std::string_view kBuiltinNames[] = {
    "ABS",  "INT", "STR", "ROUND", "DATE", "TIME",  "YEAR", "MONTH", "DAY",   "CTOD",
    "DTOC", "LEN", "VAL", "MID",   "LEFT", "RIGHT", "TRIM", "LTRIM", "RTRIM", "IIF"};
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) == kBuiltinCount);

// Whether `name` is what TFunc would derive from `className`: without the first two bytes,
// ASCII letters upper-cased.
constexpr bool DerivedName(std::string_view className, std::string_view name) {
  if (className.size() != name.size() + 2) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = className[i + 2];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c) != name[i]) return false;
  }
  return true;
}

}  // namespace

// `index` is the class's row in kBuiltins (checked below). The name is handed over ready-made,
// checked here against the class name it stands for.
#define SL_EXPR_CONSTRUCTOR(Class, Base, index)                                           \
  static_assert(kBuiltins[index].className == #Class);                                    \
  static_assert(DerivedName(#Class, kBuiltinNames[index]));                               \
  Class::Class(TSysExpression* expression)                                                \
      : Base(expression, ReadyName{kBuiltinNames[index]}, kBuiltins[index].argumentCount, \
             StaticHelpText{BuiltinHelpText(index)}) {}

SL_EXPR_CONSTRUCTOR(TFAbs, TFunc, 0)
SL_EXPR_CONSTRUCTOR(TFInt, TFunc, 1)
SL_EXPR_CONSTRUCTOR(TFStr, TFunc, 2)
SL_EXPR_CONSTRUCTOR(TFRound, TFunc, 3)
SL_EXPR_CONSTRUCTOR(TFDate, TDateArgFunc, 4)
SL_EXPR_CONSTRUCTOR(TFTime, TFunc, 5)
SL_EXPR_CONSTRUCTOR(TFYear, TDateArgFunc, 6)
SL_EXPR_CONSTRUCTOR(TFMonth, TDateArgFunc, 7)
SL_EXPR_CONSTRUCTOR(TFDay, TDateArgFunc, 8)
SL_EXPR_CONSTRUCTOR(TFCToD, TFunc, 9)
SL_EXPR_CONSTRUCTOR(TFDToC, TDateArgFunc, 10)
SL_EXPR_CONSTRUCTOR(TFLen, TFunc, 11)
SL_EXPR_CONSTRUCTOR(TFVal, TFunc, 12)
SL_EXPR_CONSTRUCTOR(TFMid, TFunc, 13)
SL_EXPR_CONSTRUCTOR(TFLeft, TFunc, 14)
SL_EXPR_CONSTRUCTOR(TFRight, TFunc, 15)
SL_EXPR_CONSTRUCTOR(TFTrim, TFunc, 16)
SL_EXPR_CONSTRUCTOR(TFLTrim, TFunc, 17)
SL_EXPR_CONSTRUCTOR(TFRTrim, TFunc, 18)
SL_EXPR_CONSTRUCTOR(TFIIF, TFunc, 19)

#undef SL_EXPR_CONSTRUCTOR

void RegisterBuiltinFunctions(TSysExpression* engine) {
  for (std::size_t i = 0; i < kBuiltinCount; ++i)
    engine->RegisterFunction(kBuiltins[i].make(engine));
}

static_assert(kBuiltinCount == kBuiltinFunctionCount);

std::string_view BuiltinFunctionName(std::size_t index) { return kBuiltinNames[index]; }

namespace {

// Bit i of entry c set: the built-in i's name starts with the letter 'A' + c.
constexpr std::array<std::uint32_t, 26> BuiltinsByFirstLetter() {
  std::array<std::uint32_t, 26> table{};
  for (std::size_t i = 0; i < kBuiltinCount; ++i) {
    table[static_cast<std::size_t>(kBuiltinNames[i][0] - 'A')] |= std::uint32_t{1} << i;
  }
  return table;
}
constexpr std::array<std::uint32_t, 26> kBuiltinsByFirstLetter = BuiltinsByFirstLetter();

}  // namespace

std::int32_t FindBuiltinFunction(std::string_view name) {
  if (name.size() < 3 || name.size() > 5) return -1;  // the lengths of the names above
  const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
  if (first < 'A' || first > 'Z') return -1;
  // Every name is resolved this way before the items a caller added are searched: only the
  // two or three built-ins with the right first letter are compared.
  for (std::uint32_t candidates = kBuiltinsByFirstLetter[static_cast<std::size_t>(first - 'A')];
       candidates != 0; candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    const std::string_view builtin = kBuiltinNames[i];
    if (builtin.size() != name.size()) continue;
    std::size_t at = 1;
    // The names are upper-case ASCII letters: a byte matches itself or its lower-case letter.
    while (at < name.size() && (name[at] == builtin[at] || name[at] == builtin[at] + ('a' - 'A'))) {
      ++at;
    }
    if (at == name.size()) return i;
  }
  return -1;
}

std::unique_ptr<TFunc> MakeBuiltinFunction(std::size_t index, TSysExpression* engine) {
  return kBuiltins[index].make(engine);
}

// ---- arguments ------------------------------------------------------------------------------

void TDateArgFunc::ReadDateArgument(core::DateTime* base, std::int32_t* offset) {
  TSysExpression& engine = *Expression();
  *base = engine.Today();
  *offset = 0;
  if (engine.IsOperator(")")) return;
  const Variant value = engine.ParseSum();
  if (value.IsDate()) {
    *base = value.ToDate();
    return;
  }
  // TryToInt32 rounds halves to even and refuses values outside 32 bits.
  if (!value.IsNumeric() || !value.TryToInt32(offset)) {
    *offset = 0;
    FunctionError(expr_text::kArgumentType);
  }
}

// ---- numbers --------------------------------------------------------------------------------

void TFAbs::Calculate(Variant* value) {
  const Variant x = Expression()->ParseSum();
  CheckNumber(x);
  *value = Variant(std::fabs(DoubleOf(x)));
}

void TFInt::Calculate(Variant* value) {
  const Variant x = Expression()->ParseSum();
  CheckNumber(x);
  // Four decimals first, so that 2.99999 is 3 and not 2.
  *value = Variant(std::trunc(ThroughPicture("#0.0000", DoubleOf(x))));
}

void TFStr::Calculate(Variant* value) {
  const Variant x = Expression()->ParseSum();
  CheckNumber(x);
  const bool whole = x.VarType() != core::kVarSingle && x.VarType() != core::kVarDouble &&
                     x.VarType() != core::kVarCurrency;
  std::int64_t number = 0;
  if (whole && x.TryToInt64(&number)) {
    *value = Variant(std::to_string(number));
  } else {
    *value = Variant(Variant(DoubleOf(x)).ToByteString());
  }
}

void TFRound::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  const Variant x = engine.ParseSum();
  CheckNumber(x);
  std::int32_t digits = 0;
  if (engine.IsOperator(",")) digits = engine.ReadIntArgument(false);
  const int magnitude = std::abs(static_cast<std::int64_t>(digits)) > 400
                            ? 400
                            : static_cast<int>(std::abs(static_cast<std::int64_t>(digits)));
  // 10^n exactly while it fits 64 bits; beyond that a double, which is exact up to 10^22.
  double power = 1;
  for (int i = 0; i < magnitude; ++i) power *= 10;
  const double x0 = DoubleOf(x);
  const double v = digits < 0 ? x0 / power : digits > 0 ? x0 * power : x0;
  // Six decimals absorb binary representation error (2.675 is 2.67499999...), then the
  // integer rounding takes halves away from zero.
  const double r = ThroughPicture("#0", ThroughPicture("#0.000000", v));
  *value = Variant(digits < 0 ? r * power : digits > 0 ? r / power : r);
}

// ---- dates ----------------------------------------------------------------------------------

void TFDate::Calculate(Variant* value) {
  core::DateTime base = 0;
  std::int32_t offset = 0;
  ReadDateArgument(&base, &offset);
  *value = Variant::FromDate(base + offset);
}

void TFTime::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  if (!engine.IsOperator(")")) (void)engine.ParseSum();
  *value = Variant::FromDate(engine.Now() - engine.Today());
}

void TFYear::Calculate(Variant* value) {
  core::DateTime base = 0;
  std::int32_t offset = 0;
  ReadDateArgument(&base, &offset);
  *value = WholeValue(static_cast<std::int64_t>(core::DecodeDateTime(base).year) + offset);
}

void TFMonth::Calculate(Variant* value) {
  core::DateTime base = 0;
  std::int32_t offset = 0;
  ReadDateArgument(&base, &offset);
  // Months wrap without touching the year: 0 is 12, 13 is 1.
  const std::int64_t month = static_cast<std::int64_t>(core::DecodeDateTime(base).month) + offset;
  *value = Variant(static_cast<std::int32_t>((((month - 1) % 12) + 12) % 12 + 1));
}

void TFDay::Calculate(Variant* value) {
  core::DateTime base = 0;
  std::int32_t offset = 0;
  ReadDateArgument(&base, &offset);
  *value = Variant(static_cast<std::int32_t>(core::DecodeDateTime(base + offset).day));
}

void TFCToD::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  const Variant s = engine.ParseSum();
  CheckString(s);
  if (engine.SkipMode()) {
    *value = Variant::FromDate(engine.Today());
    return;
  }
  core::DateTime date = 0;
  if (!core::TryStrToDate(StringOf(s), &date)) FunctionError(expr_text::kBadDate);
  *value = Variant::FromDate(date);
}

void TFDToC::Calculate(Variant* value) {
  core::DateTime base = 0;
  std::int32_t offset = 0;
  ReadDateArgument(&base, &offset);
  *value = Variant(core::FormatDateTime("yyyy-mm-dd", base + offset));
}

// ---- texts ----------------------------------------------------------------------------------

void TFLen::Calculate(Variant* value) {
  const Variant s = Expression()->ParseSum();
  CheckString(s);
  *value = WholeValue(static_cast<std::int64_t>(StringOf(s).size()));
}

void TFVal::Calculate(Variant* value) {
  const Variant s = Expression()->ParseSum();
  CheckString(s);
  double number = 0;
  if (!core::TryStrToFloat(StringOf(s), &number)) FunctionError(expr_text::kBadNumber);
  *value = Variant(number);
}

void TFMid::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  const Variant s = engine.ParseSum();
  CheckString(s);
  if (!engine.IsOperator(",")) FunctionError(expr_text::kMissingArgument);
  const std::int32_t start = engine.ReadIntArgument(false);
  std::int32_t count = 0;
  const bool toEnd = !engine.IsOperator(",");
  if (!toEnd) count = engine.ReadIntArgument(false);
  *value = Variant(Substring(StringOf(s), start, count, toEnd));
}

void TFLeft::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  const Variant s = engine.ParseSum();
  CheckString(s);
  std::string text = StringOf(s);
  if (engine.IsOperator(",")) text = Substring(text, 1, engine.ReadIntArgument(false), false);
  *value = Variant(std::move(text));
}

void TFRight::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  const Variant s = engine.ParseSum();
  CheckString(s);
  std::string text = StringOf(s);
  if (engine.IsOperator(",")) {
    const std::int64_t count = engine.ReadIntArgument(false);
    const auto size = static_cast<std::int64_t>(text.size());
    text = Substring(text, size - count + 1, count, false);
  }
  *value = Variant(std::move(text));
}

void TFTrim::Calculate(Variant* value) {
  const Variant s = Expression()->ParseSum();
  CheckString(s);
  *value = Variant(std::string(core::Trim(StringOf(s))));
}

void TFLTrim::Calculate(Variant* value) {
  const Variant s = Expression()->ParseSum();
  CheckString(s);
  *value = Variant(std::string(core::TrimLeft(StringOf(s))));
}

void TFRTrim::Calculate(Variant* value) {
  const Variant s = Expression()->ParseSum();
  CheckString(s);
  *value = Variant(std::string(core::TrimRight(StringOf(s))));
}

// ---- IIF ------------------------------------------------------------------------------------

void TFIIF::Calculate(Variant* value) {
  TSysExpression& engine = *Expression();
  engine.UngetToken();
  const bool condition = engine.ParseCondition();
  if (!engine.IsOperator(",")) engine.RaiseError(expr_text::ToHost(expr_text::kIifNoSeparator));
  engine.NextToken();
  // Both branches are parsed; the one not taken runs in SkipMode, where only syntax errors and
  // undefined names are reported. Each is built in place (no Variant moves but the result's).
  auto branch = [&engine](bool skip) {
    SkipScope scope(&engine, skip);
    return engine.ParseSum();
  };
  Variant whenTrue = branch(!condition);
  if (engine.IsOperator(")")) {  // no second branch: Empty when the condition is false
    if (condition) {
      *value = std::move(whenTrue);
    } else {
      *value = Variant();
    }
    return;
  }
  if (!engine.IsOperator(",")) {
    engine.RaiseError(expr_text::ToHost(expr_text::kIifNoSecondSeparator));
  }
  engine.NextToken();
  Variant whenFalse = branch(condition);
  *value = condition ? std::move(whenTrue) : std::move(whenFalse);
}

}  // namespace logquery
