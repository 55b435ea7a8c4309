// The twenty built-in functions: registration and help texts, each function's results and
// limits, and their messages. The clock stands at 2026-01-15 10:30.
#include "logquery/expr/functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logquery/expr/expression.h"
#include "logquery/expr/tests/expr_fixture.h"
#include "platform/core/date_time.h"

namespace logquery::testing {
namespace {

using core::Variant;

class FunctionsTest : public ExprTest {};

TEST_F(FunctionsTest, RegisteredInOrderWithTheirHelpTexts) {
  struct Row {
    const char* name;
    const char* help;
    int arguments;
  };
  const Row rows[] = {
      {"ABS", "Abs:     Abs(数值型参数):数值型值", 1},
      {"INT", "Int:     Int(数值型参数):数值型值", 1},
      {"STR", "Str:     Str(数值型参数):字符型值", 1},
      {"ROUND", "Round:   Round(数值型参数，数值型参数):数值型值", 2},
      {"DATE", "Date:    Date(任意): 日期型值", 1},
      {"TIME", "Time:    Time(任意): 时间型值", 1},
      {"YEAR", "Year:    Year(日期型参数/数值型参数): 数值型值", 1},
      {"MONTH", "Month:   Month(日期型参数/数值型参数): 数值型值", 1},
      {"DAY", "Day:     Day(日期型参数/数值型参数): 数值型值", 1},
      {"CTOD", "CToD:    CToD(字符型参数):日期型值", 1},
      {"DTOC", "DToC:    DToC(日期型参数):字符型值", 1},
      {"LEN", "Len:     Len(数值型参数):数值型值", 1},
      {"VAL", "Val:     Val(字符型数值参数):数值型值", 1},
      {"MID", "Mid:     Mid(字符型参数, 数值型参数, [数值型参数]):字符型值", 3},
      {"LEFT", "Left:    Left(字符型参数, 数值型参数):字符型值", 2},
      {"RIGHT", "Right:   Right(字符型参数, 数值型参数):字符型值", 2},
      {"TRIM", "Trim:    Trim(字符型参数):字符型值", 1},
      {"LTRIM", "LTrim:   LTrim(字符型参数):字符型值", 1},
      {"RTRIM", "RTrim:   RTrim(字符型参数):字符型值", 1},
      {"IIF", "IIF:     IIF(逻辑表达式，表达式1，表达式2): 不定", 3},
  };
  ASSERT_EQ(engine_->Items().size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    const auto* function = dynamic_cast<const TFunc*>(engine_->Items()[i].get());
    ASSERT_NE(function, nullptr) << i;
    EXPECT_EQ(function->ItemName(), rows[i].name);
    EXPECT_EQ(function->ItemKind(), kItemFunction);
    EXPECT_EQ(function->HelpText(), Host(rows[i].help)) << rows[i].name;
    EXPECT_EQ(function->ArgumentCount(), rows[i].arguments) << rows[i].name;
  }
}

// A fresh engine creates a built-in only when a text names it: the names it matches before then
// must be the names the functions give themselves, and a function created for a text must be
// the one the item list shows afterwards.
TEST_F(FunctionsTest, BuiltinsCreatedOnDemandKeepTheirNamesAndPlaces) {
  for (std::size_t i = 0; i < kBuiltinFunctionCount; ++i) {
    EXPECT_EQ(BuiltinFunctionName(i), MakeBuiltinFunction(i, engine_.get())->ItemName()) << i;
  }
  TSysExpression fresh;
  EXPECT_EQ(fresh.Evaluate("len(\"abc\") + Abs(-2)"), Variant(5LL));
  fresh.Evaluate("iif(1 = 1, 1, 2)");
  const TVCFItem* len = fresh.Items()[11].get();
  const TVCFItem* iif = fresh.Items()[19].get();
  EXPECT_EQ(fresh.Evaluate("LEN(\"ab\")"), Variant(2LL));
  ASSERT_EQ(fresh.Items().size(), 20u);
  EXPECT_EQ(fresh.Items()[11].get(), len);
  EXPECT_EQ(fresh.Items()[19].get(), iif);
  EXPECT_EQ(len->ItemName(), "LEN");
  // Assigning to a built-in's name is refused even before the function exists.
  TSysExpression other;
  EXPECT_FALSE(other.ExecuteAssignments("Trim = 1", false));
  EXPECT_EQ(other.Items().size(), 20u);
}

struct Case {
  const char* text;
  Variant expected;
};

void ExpectCases(const Case* begin, const Case* end,
                 const std::function<Outcome(const char*)>& run) {
  for (const Case* c = begin; c != end; ++c) {
    const Outcome outcome = run(c->text);
    EXPECT_EQ(outcome.error, "") << c->text;
    EXPECT_EQ(outcome.value, c->expected) << c->text << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c->expected.VarType()) << c->text;
  }
}

#define EXPECT_CASES(cases) \
  ExpectCases(std::begin(cases), std::end(cases), [this](const char* t) { return Run(t); })

TEST_F(FunctionsTest, Numbers) {
  const Case cases[] = {
      {"ABS(-3)", Variant(3.0)},
      {"ABS(2 - 5.5)", Variant(3.5)},
      {"abs(4)", Variant(4.0)},        // names are matched upper-cased
      {"INT(2.99999)", Variant(3.0)},  // four decimals first
      {"INT(2.7)", Variant(2.0)},
      {"INT(-2.7)", Variant(-2.0)},  // toward zero
      {"INT(7)", Variant(7.0)},
      {"ROUND(2.675, 2)", Variant(2.68)},
      {"ROUND(1.005, 2)", Variant(1.01)},
      {"ROUND(1234.5, -2)", Variant(1200.0)},
      {"ROUND(1250, -2)", Variant(1300.0)},  // halves away from zero
      {"ROUND(-2.5)", Variant(-3.0)},
      {"ROUND(2.5)", Variant(3.0)},
      {"ROUND(2.4)", Variant(2.0)},
      {"ROUND(3.14159, 3)", Variant(3.142)},
      {"ROUND(2.675, 1.6)", Variant(2.68)},  // the count is rounded to 2
      {"STR(12)", Variant("12")},
      {"STR(-1.5)", Variant("-1.5")},
      {"STR(1/3)", Variant("0.333333333333333")},
      {"STR(10^20)", Variant("1E20")},
      {"STR(2 * 0.1)", Variant("0.2")},
      {"VAL(\"12.5\")", Variant(12.5)},
      {"VAL(\" -3 \")", Variant(-3.0)},
      {"VAL(\"1e3\")", Variant(1000.0)},
      {"LEN(\"abc\")", Variant(3)},
      {"LEN(\"中文\")", Variant(4)},  // bytes of the host code page
      {"LEN(\"\")", Variant(0)},
  };
  EXPECT_CASES(cases);
}

TEST_F(FunctionsTest, Dates) {
  const double now = FixedNow();
  const double today = FixedDay();
  const Case cases[] = {
      {"DATE()", Variant::FromDate(today)},
      {"DATE(7)", Variant::FromDate(today + 7)},
      {"DATE(-15)", Variant::FromDate(Day(2025, 12, 31))},
      {"DATE(DATE(1))", Variant::FromDate(today + 1)},  // a date is the base itself
      {"DATE(0.5)", Variant::FromDate(today)},          // halves to even
      {"DATE(1.5)", Variant::FromDate(today + 2)},
      {"DATE(2.5)", Variant::FromDate(today + 2)},
      {"DATE(-0.5)", Variant::FromDate(today)},
      {"TIME()", Variant::FromDate(now - today)},
      {"TIME(\"anything\" + \"at all\")", Variant::FromDate(now - today)},
      {"YEAR(0)", Variant(2026)},
      {"YEAR()", Variant(2026)},
      {"YEAR(1)", Variant(2027)},
      {"YEAR(-1)", Variant(2025)},
      {"YEAR(DATE(-15))", Variant(2025)},
      {"MONTH()", Variant(1)},
      {"MONTH(-1)", Variant(12)},  // months wrap without touching the year
      {"MONTH(12)", Variant(1)},
      {"MONTH(11)", Variant(12)},
      {"MONTH(-13)", Variant(12)},
      {"MONTH(25)", Variant(2)},
      {"MONTH(DATE(40))", Variant(2)},
      {"DAY()", Variant(15)},
      {"DAY(31)", Variant(15)},  // 31 days on: 2026-02-15
      {"DAY(17)", Variant(1)},   // 2026-02-01
      {"DAY(CTOD(\"2024-02-29\"))", Variant(29)},
      {"CTOD(\"2024-02-29\")", Variant::FromDate(Day(2024, 2, 29))},
      {"CTOD(\" 2024-3-5 \")", Variant::FromDate(Day(2024, 3, 5))},
      {"DTOC()", Variant("2026-01-15")},
      {"DTOC(-15)", Variant("2025-12-31")},
      {"DTOC(CTOD(\"2024-03-05\"))", Variant("2024-03-05")},
      {"DTOC(DATE() + 1)", Variant("2026-01-16")},
      {"IIF(1 > 2, CTOD(\"no date\"), 0)", Variant(0LL)},
  };
  EXPECT_CASES(cases);
}

// Records the value of its argument, also while a branch is skipped, so that tests can see what
// the discarded branch computed.
class TFPeek : public TFunc {
 public:
  TFPeek(TSysExpression* engine, std::vector<Variant>* seen)
      : TFunc(engine, "TFPeek", 1, "Peek"), seen_(seen) {}
  void Calculate(Variant* value) override {
    *value = Expression()->ParseSum();
    seen_->push_back(*value);
  }

 private:
  std::vector<Variant>* seen_;
};

TEST_F(FunctionsTest, CtodInADiscardedBranchIsTodayUnparsed) {
  std::vector<Variant> seen;
  engine_->RegisterFunction(std::make_unique<TFPeek>(engine_.get(), &seen));
  EXPECT_EQ(engine_->Items().back()->ItemName(), "PEEK");
  engine_->AddVariable("S", Variant("no date at all"));
  EXPECT_EQ(Value("IIF(1 > 2, PEEK(CTOD(S)), 5)"), Variant(5LL));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Variant::FromDate(FixedDay()));
  EXPECT_EQ(Value("IIF(1 < 2, 5, PEEK(CTOD(\"2024-01-02\")))"), Variant(5LL));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], Variant::FromDate(FixedDay()));  // not parsed either
  EXPECT_EQ(Error("IIF(1 < 2, CTOD(S), 5)"), "函数[CTOD]中日期值有错误!!");
}

// Steps back over the first token of its argument and reads it again, in the skip mode it was
// read in or (with `flip`) in the other one, noting what the two reads made of it; then reads
// the argument as an expression.
class TFReread : public TFunc {
 public:
  struct Reads {
    std::uint8_t kind[2] = {};
    std::int32_t item[2] = {};
  };
  TFReread(TSysExpression* engine, bool flip, Reads* reads)
      : TFunc(engine, "TFReread", 1, "Reread"), flip_(flip), reads_(reads) {}
  void Calculate(Variant* value) override {
    TSysExpression& engine = *Expression();
    reads_->kind[0] = engine.TokenKind();
    reads_->item[0] = engine.ItemIndex();
    engine.UngetToken();
    if (flip_) engine.SetSkipMode(!engine.SkipMode());
    engine.NextToken();
    reads_->kind[1] = engine.TokenKind();
    reads_->item[1] = engine.ItemIndex();
    *value = engine.ParseSum();
  }

 private:
  bool flip_;
  Reads* reads_;
};

// A token read again right after UngetToken is the same token, resolved alike while the skip
// mode holds; read in the other skip mode, a name is resolved anew: a qualified name that a
// discarded branch reads as Null is undefined outside it. Run twice, so that the second run
// reads the tokens the first one kept.
TEST_F(FunctionsTest, ATokenReadAgainAfterUngetToken) {
  TFReread::Reads same, flipped;
  engine_->RegisterFunction(std::make_unique<TFReread>(engine_.get(), false, &same));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    same = {};
    EXPECT_EQ(Value("REREAD(7) * 2 + 1"), Variant(15LL));
    EXPECT_EQ(same.kind[0], kTokenNumber);
    EXPECT_EQ(same.kind[1], kTokenNumber);
    same = {};
    EXPECT_EQ(Value("IIF(1 > 2, REREAD(A.B), 3)"), Variant(3LL));
    EXPECT_EQ(same.kind[0], kTokenItem);
    EXPECT_EQ(same.item[0], -1);  // Null: no data item
    EXPECT_EQ(same.kind[1], kTokenItem);
    EXPECT_EQ(same.item[1], -1);
  }
  TSysExpression other;
  other.SetClock([] { return FixedNow(); });
  other.RegisterFunction(std::make_unique<TFReread>(&other, true, &flipped));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    try {
      other.Evaluate(Host("IIF(1 > 2, REREAD(A.B), 3)"));
      ADD_FAILURE() << "A.B read outside the discarded branch did not fail";
    } catch (const TExpErr& error) {
      EXPECT_EQ(core::HostToUtf8(error.what()), "没有定义变量[A.B]!!");
    }
    EXPECT_EQ(flipped.kind[0], kTokenItem);  // the first read, in the discarded branch
  }
}

TEST_F(FunctionsTest, Substrings) {
  const std::string zhong = Host("中");  // two bytes in code page 936
  const Case cases[] = {
      {"MID(\"abcde\", 2)", Variant("bcde")},  // without a length: to the end
      {"MID(\"abcde\", 2, 2)", Variant("bc")},
      {"MID(\"abcde\", 0, 2)", Variant("ab")},  // a start below 1 counts as 1
      {"MID(\"abcde\", -3, 2)", Variant("ab")},
      {"MID(\"abcde\", 5)", Variant("e")},
      {"MID(\"abcde\", 6)", Variant("")},  // past the end
      {"MID(\"abcde\", 2, 0)", Variant("")},
      {"MID(\"abcde\", 2, -1)", Variant("")},
      {"MID(\"abcde\", 4, 10)", Variant("de")},     // stops at the end
      {"MID(\"abcde\", 1.5, 1.5)", Variant("bc")},  // halves away from zero
      {"LEFT(\"abc\")", Variant("abc")},
      {"LEFT(\"abc\", 0)", Variant("")},
      {"LEFT(\"abc\", 2)", Variant("ab")},
      {"LEFT(\"abc\", 9)", Variant("abc")},
      {"LEFT(\"abc\", -1)", Variant("")},
      {"RIGHT(\"abc\")", Variant("abc")},
      {"RIGHT(\"abc\", 2)", Variant("bc")},
      {"RIGHT(\"abc\", 9)", Variant("abc")},
      {"RIGHT(\"abc\", 0)", Variant("")},
      {"RIGHT(\"abc\", -2)", Variant("")},
      {"LEFT(\"中文\", 1)", Variant(zhong.substr(0, 1))},  // cuts the character in two
      {"MID(\"中文\", 3)", Variant(Host("文"))},
      {"RIGHT(\"中文\", 3)", Variant(zhong.substr(1) + Host("文"))},
      {"TRIM(\"  a b \t\")", Variant("a b")},
      {"LTRIM(\"  a b  \")", Variant("a b  ")},
      {"RTRIM(\"  a b  \")", Variant("  a b")},
      {"TRIM(\"\")", Variant("")},
  };
  EXPECT_CASES(cases);
}

TEST_F(FunctionsTest, Messages) {
  struct ErrorCase {
    const char* text;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"ABS(\"a\")", "函数[ABS]的参数数据类型错!!"},
      {"INT(DATE())", "函数[INT]的参数数据类型错!!"},
      {"LEN(5)", "函数[LEN]的参数数据类型错!!"},
      {"TRIM(1)", "函数[TRIM]的参数数据类型错!!"},
      {"YEAR(\"2024\")", "函数[YEAR]的参数数据类型错!!"},
      {"DATE(3000000000)", "函数[DATE]的参数数据类型错!!"},
      {"ABS 5", "函数[ABS]中缺少前括号\"(\"!!"},
      {"ABS", "函数[ABS]中缺少前括号\"(\"!!"},
      {"ABS(", "函数[ABS]中缺少参数!!"},
      {"ABS()", "语法错误!!"},
      {"ABS(1", "函数[ABS]中缺少尾括号\")\"或参数太多!!"},
      {"ABS(1, 2)", "函数[ABS]中缺少尾括号\")\"或参数太多!!"},
      {"DATE(1, 2)", "函数[DATE]中缺少尾括号\")\"或参数太多!!"},
      {"MID(\"abc\")", "函数[MID]中缺少参数!!"},
      {"MID(\"abc\", 1, 2, 3)", "函数[MID]中缺少尾括号\")\"或参数太多!!"},
      {"ROUND(1, 2^40)", "参数类型应是整型数!!"},
      {"LEFT(\"a\", 10^10)", "参数类型应是整型数!!"},
      {"VAL(\"x\")", "函数[VAL]中数字字符串有错误!!"},
      {"VAL(\"\")", "函数[VAL]中数字字符串有错误!!"},
      {"CTOD(\"2023-02-29\")", "函数[CTOD]中日期值有错误!!"},
      {"CTOD(\"\")", "函数[CTOD]中日期值有错误!!"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(Error(c.text), c.message) << c.text;
}

TEST_F(FunctionsTest, IntegerArgumentsThatAreNoNumbersCountZero) {
  EXPECT_EQ(Value("LEFT(\"abc\", \"2\")"), Variant(""));
  EXPECT_EQ(Value("MID(\"abc\", \"x\", 2)"), Variant("ab"));
}

}  // namespace
}  // namespace logquery::testing
