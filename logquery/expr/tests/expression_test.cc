// The engine: tokenizer, grammar, operator rules, relations, IIF skipping, assignments, error
// messages and positions, and the error box of the try operations.
#include "logquery/expr/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logquery/expr/items.h"
#include "logquery/expr/tests/expr_fixture.h"
#include "platform/vcl/message_box.h"

namespace logquery::testing {
namespace {

using core::Variant;

// One row of a value table. The text is written in UTF-8 and Run turns it into code page 936. The
// expected type is checked on its own, so a row also pins the result's type; for example, "6/3"
// must give Double 2.0, not Int64 2.
struct ValueCase {
  const char* text;
  Variant expected;
  core::VarTypeCode type;
};

// Adds five fixed variables to the engine that ExprTest builds. They cover Empty, Null, a date, a
// boolean and a currency value, the operand kinds whose mixing rules the tables below pin down.
class ExpressionTest : public ExprTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first. It switches to code page 936 and creates engine_, so
    // AddVariable before it would use an engine that does not exist yet.
    ExprTest::SetUp();
    engine_->AddVariable("E", Variant());          // Empty
    engine_->AddVariable("NUL", Variant::Null());  // Null
    // 45000.25 is a day plus six hours, so "D - 0.25" lands exactly on 45000.0 and "D + 1" on
    // 45001.25.
    engine_->AddVariable("D", Variant::FromDate(45000.25));
    engine_->AddVariable("B", Variant(true));
    // Currency counts ten-thousandths: 25000 is 2.5, so "CUR + 1" is expected as 35000 (3.5) and
    // stays Currency, while "CUR * 2.0" becomes Double 5.0.
    engine_->AddVariable("CUR", Variant(core::Currency{25000}));  // 2.5
  }
};

TEST_F(ExpressionTest, ArithmeticPrecedenceAndTypes) {
  // Among the rules the rows pin: "+", "-" and "*" keep Int64 for integers, while "/" and "^"
  // always give Double. An Int64 overflow moves to Double. Empty or Null acts as zero under "+"
  // and "-" but gives Null under "*" and "/". Dates take a number on either side of "+". String
  // "-" trims the blanks at the join.
  const ValueCase cases[] = {
      {"(1+2)*3", Variant(9LL), core::kVarInt64},
      {"1+2*3", Variant(7LL), core::kVarInt64},
      {"7 - 2 - 1", Variant(4LL), core::kVarInt64},  // left-associative
      {"-2^2", Variant(4.0), core::kVarDouble},      // the sign binds tighter than ^
      {"2^3^2", Variant(512.0), core::kVarDouble},   // ^ is right-associative
      {"2^-1", Variant(0.5), core::kVarDouble},
      {"7/2", Variant(3.5), core::kVarDouble},
      {"6/3", Variant(2.0), core::kVarDouble},  // "/" is always floating
      {"7 * 2.0", Variant(14.0), core::kVarDouble},
      {"1.5 + 1", Variant(2.5), core::kVarDouble},
      {"10 / 0.01", Variant(1000.0), core::kVarDouble},
      {"+5", Variant(5LL), core::kVarInt64},
      {"-(2+3)", Variant(-5LL), core::kVarInt64},
      {"9223372036854775807 + 1", Variant(9223372036854775808.0), core::kVarDouble},
      {"99999999999999999999", Variant(0LL), core::kVarInt64},  // does not convert: 0
      {"CUR + 1", Variant(core::Currency{35000}), core::kVarCurrency},
      {"CUR * 2.0", Variant(5.0), core::kVarDouble},
      {"B + 1", Variant(0LL), core::kVarInt64},  // true counts -1
      {"E + 5", Variant(5LL), core::kVarInt64},
      {"5 + E", Variant(5LL), core::kVarInt64},
      {"E - 5", Variant(-5LL), core::kVarInt64},
      {"5 - NUL", Variant(5LL), core::kVarInt64},
      {"5 * E", Variant::Null(), core::kVarNull},
      {"E * 5", Variant::Null(), core::kVarNull},
      {"5 / NUL", Variant::Null(), core::kVarNull},
      {"E ^ 2", Variant(), core::kVarEmpty},
      {"-E", Variant(), core::kVarEmpty},
      {"-NUL", Variant(), core::kVarEmpty},
      {"E + \"x\"", Variant("x"), core::kVarByteString},
      {"D + 1", Variant::FromDate(45001.25), core::kVarDate},
      {"1 + D", Variant::FromDate(45001.25), core::kVarDate},
      {"D - 0.25", Variant::FromDate(45000.0), core::kVarDate},
      {"D - D", Variant::FromDate(0.0), core::kVarDate},
      {"D + E", Variant::FromDate(45000.25), core::kVarDate},
      {"\"ab\" + \"cd\"", Variant("abcd"), core::kVarByteString},
      {"\"ab  \" - \"  cd\"", Variant("abcd"), core::kVarByteString},
      {"-\"  ab \"", Variant("ab "), core::kVarByteString},
      {"\"ab\" - E", Variant("ab"), core::kVarByteString},
  };
  // Each row must succeed, match in value and match in type. The fixture's operator<< prints the
  // whole outcome when the value differs.
  for (const ValueCase& c : cases) {
    const Outcome outcome = Run(c.text);
    EXPECT_EQ(outcome.error, "") << c.text;
    EXPECT_EQ(outcome.value, c.expected) << c.text << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c.type) << c.text;
  }
}

TEST_F(ExpressionTest, TokenizerOddities) {
  // Characters the tokenizer does not know ("!", "#", "@", CR) end the text quietly, so whatever
  // follows them is never read or reported.
  const ValueCase cases[] = {
      {"1 + 2 ! rest", Variant(3LL), core::kVarInt64},  // "!" ends the text for good
      {"1 + 2 # 5", Variant(3LL), core::kVarInt64},
      {"1 + 2 @ 5", Variant(3LL), core::kVarInt64},
      {"1 \r+ 2", Variant(1LL), core::kVarInt64},  // CR is no blank: the text ends
      {"3\t+\n4", Variant(7LL), core::kVarInt64},  // TAB and LF are blanks
      {"1.2.3", Variant(1.2), core::kVarDouble},   // the second point ends the number
      {"1.", Variant(1.0), core::kVarDouble},
      {"&1?", Variant("&1?"), core::kVarByteString},  // markers are their own text
      {"12&", Variant("12&"), core::kVarByteString},
      {"12?3&", Variant("12?3&"), core::kVarByteString},
      {"?", Variant("?"), core::kVarByteString},
      {"\"abc", Variant("abc"), core::kVarByteString},    // unterminated: to the end
      {"\"a\nb\"", Variant("ab"), core::kVarByteString},  // LF inside a string is dropped
      {"\"a;b\"", Variant("a;b"), core::kVarByteString},
      {"\"\"", Variant(""), core::kVarByteString},
      {"5 ; 1 +", Variant(5LL), core::kVarInt64},  // a comment runs to the end
      {"; all comment", Variant(), core::kVarEmpty},
      {"", Variant(), core::kVarEmpty},
      {"   ", Variant(), core::kVarEmpty},
      {"!", Variant(), core::kVarEmpty},
  };
  for (const ValueCase& c : cases) {
    const Outcome outcome = Run(c.text);
    EXPECT_EQ(outcome.error, "") << c.text;
    EXPECT_EQ(outcome.value, c.expected) << c.text << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c.type) << c.text;
  }
}

TEST_F(ExpressionTest, KeywordsAreCapitalsOnly) {
  EXPECT_EQ(Value("LEN(\"AND\")"), Variant(3));  // a quoted keyword is a string
  EXPECT_EQ(Error("AND"), "语法错误!!");         // an operator, not an operand
  EXPECT_EQ(Error("NOT"), "语法错误!!");
  EXPECT_EQ(Error("and"), "没有定义变量[and]!!");  // only capitals are keywords
  // Only capitalised words are operators, so a lower-case "or" is an ordinary name that can be
  // added and read back.
  engine_->AddVariable("or", Variant(4));
  EXPECT_EQ(Value("or"), Variant(4));
}

TEST_F(ExpressionTest, LongTokensKeepTheirFirstBytes) {
  // 300 bytes is longer than the cap, so the string keeps only its first kMaxTokenBytes bytes. The
  // second expectation shows that the excess is swallowed rather than read as a further token.
  const std::string longText(300, 'x');
  const Variant value = Value("\"" + longText + "\"");
  EXPECT_EQ(value, Variant(std::string(kMaxTokenBytes, 'x')));
  // The rest of a long token is consumed, not read as a second token.
  EXPECT_EQ(Value("\"" + longText + "\" + \"y\""), Variant(std::string(kMaxTokenBytes, 'x') + "y"));
}

// Pairs a text with its expected UTF-8 message. Error returns "" when the text succeeds, so a text
// that unexpectedly works fails the comparison.
struct ErrorCase {
  const char* text;
  const char* message;
};

TEST_F(ExpressionTest, ErrorMessages) {
  // Division fails for any divisor whose size is below 0.01, not just for zero. "10 / 0.01" gives
  // 1000 in the table above, while 0.005 and -0.0099 both raise the divide-by-zero message here.
  const ErrorCase cases[] = {
      {"1 2", "语法错误!!"},
      {"1 +", "语法错误!!"},
      {"*", "语法错误!!"},
      {")", "语法错误!!"},
      {"1 \"x\"", "语法错误!!"},
      {"1 \"+\" 2", "语法错误!!"},  // quoted text is never an operator
      {"(1+2", "括号不配对!!"},
      {"((1)", "括号不配对!!"},
      {"foo + 1", "没有定义变量[foo]!!"},
      {"\"a\" + 1", "运算数据类型不匹配!!"},
      {"1 + \"a\"", "运算数据类型不匹配!!"},
      {"D + D", "运算数据类型不匹配!!"},
      {"D + \"a\"", "运算数据类型不匹配!!"},
      {"1 + B", "运算数据类型不匹配!!"},  // a boolean on the right is no Number
      {"E - D", "运算数据类型不匹配!!"},
      {"1 - D", "运算数据类型不匹配!!"},
      {"\"a\" * 2", "运算数据类型不匹配!!"},
      {"2 * \"a\"", "运算数据类型不匹配!!"},
      {"\"a\" / \"b\"", "运算数据类型不匹配!!"},
      {"\"a\" ^ \"b\"", "运算数据类型不匹配!!"},
      {"-D", "运算数据类型不匹配!!"},
      {"-B", "运算数据类型不匹配!!"},
      {"10 / 0.005", "除数为零!!"},
      {"10 / 0", "除数为零!!"},
      {"10 / -0.0099", "除数为零!!"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(Error(c.text), c.message) << c.text;
}

// Relations and AND/OR/NOT are only read as an IIF condition. Each condition is therefore wrapped
// as IIF(condition, 1, 0), and the integer result shows how it was judged.
TEST_F(ExpressionTest, RelationsThroughIif) {
  struct Case {
    const char* condition;
    bool expected;
  };
  // "=" compares numbers after cutting them to four decimals toward zero. 1.00009 becomes 1.0000
  // and equals 1, while 1.0001 stays 1.0001 and does not.
  const Case cases[] = {
      {"1.00004 = 1", true},  // equal in the first four decimals
      {"1.0001 = 1", false},
      {"-1.00004 = -1", true},
      {"1.00009 = 1", true},    // truncated, not rounded
      {"-1.00009 = -1", true},  // toward zero
      {"1.00009 > 1", false},
      {"2 >= 2", true},
      {"2 > 2", false},
      {"1 <= 2", true},
      {"3 < 2", false},
      {"2 <> 2", false},
      {"2 <> 3", true},
      {"B = -1", true},  // true counts -1
      {"CUR = 2.5", true},
      {"\"ABCD\" $ \"bc\"", true},  // contains, without regard to case
      {"\"ABCD\" $ \"x\"", false},
      {"\"ABCD\" $ \"\"", false},
      {"5 $ 5", false},
      {"\"a\" < \"b\"", true},
      {"\"a\" = \"A\"", false},  // case-sensitive
      {"\"abc\" = \"abc\"", true},
      {"\"\" = \"\"", true},
      {"NOT 1 > 2", true},
      {"NOT (1 < 2)", false},
      {"1 > 2 OR 2 > 1", true},
      {"1 < 2 AND 2 < 1", false},
      {"1 < 2 AND 2 > 1 AND 3 > 2", true},
      {"1 > 2 AND 2 > 1 OR 3 > 2", true},  // AND binds tighter than OR
      {"(1 > 2 OR 2 > 1) AND 3 > 2", true},
      {"((1 < 2))", true},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("IIF(") + c.condition + ", 1, 0)";
    EXPECT_EQ(Value(text), Variant(c.expected ? 1LL : 0LL)) << text;
  }
}

// The condition must contain a relation. A bare number or sum is refused, and a "(" right after
// "IIF(" starts a nested condition, so "(1+2) > 2" fails. Dates or Empty on both sides give the
// relation-operator message.
TEST_F(ExpressionTest, RelationErrors) {
  const ErrorCase cases[] = {
      {"IIF(1, 2, 3)", "布尔表达式错误!!"},
      {"IIF(1 2, 3)", "布尔表达式错误!!"},
      {"IIF(1 + 2, 3)", "布尔表达式错误!!"},
      {"IIF((1+2) > 2, 1, 0)", "布尔表达式错误!!"},  // "(" opens a nested condition
      {"IIF(1 >", "语法错误!!"},
      {"IIF(1 > 2 3)", "条件表达式后缺少分格符\",\""},
      {"IIF(1 > 2, 3 4)", "真值表达式值后缺少分格符\",\""},
      {"IIF(1 > 2, 3, 4", "函数[IIF]中缺少尾括号\")\"或参数太多!!"},
      {"IIF(1 > 2, 3, 4, 5)", "函数[IIF]中缺少尾括号\")\"或参数太多!!"},
      {"IIF((1 > 2, 3, 4)", "括号不配对!!"},
      {"IIF(\"a\" > 1, 1, 0)", "关系式两边的表达式类型不一致!!"},
      {"IIF(1 = \"a\", 1, 0)", "关系式两边的表达式类型不一致!!"},
      {"IIF(D > D, 1, 0)", "关系式或关系运算符有错误!!"},
      {"IIF(E = E, 1, 0)", "关系式或关系运算符有错误!!"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(Error(c.text), c.message) << c.text;
}

TEST_F(ExpressionTest, IifRunsOnlyTheChosenBranchWithErrors) {
  // The discarded branch is parsed but not computed: its division by zero, type mismatch, bad CTOD
  // text and bad nested condition raise nothing. A missing else-branch yields Empty when the
  // condition is false.
  const ValueCase cases[] = {
      {"IIF(1 > 2, 1 / 0, 5)", Variant(5LL), core::kVarInt64},
      {"IIF(1 < 2, 5, 1 / 0)", Variant(5LL), core::kVarInt64},
      {"IIF(1 < 2, 7)", Variant(7LL), core::kVarInt64},
      {"IIF(1 > 2, 7)", Variant(), core::kVarEmpty},
      {"IIF(1 > 2, \"a\" + 1, 2)", Variant(2LL), core::kVarInt64},
      {"IIF(1 > 2, CTOD(\"garbage\"), 2)", Variant(2LL), core::kVarInt64},
      {"IIF(1 > 2, IIF(\"a\" > 1, 1, 2), 3)", Variant(3LL), core::kVarInt64},
      {"IIF(1 > 2, IIF(D > D, 1, 2), 3)", Variant(3LL), core::kVarInt64},
      {"IIF(1 < 2, \"yes\", \"no\") + \"!\"", Variant("yes!"), core::kVarByteString},
      {"IIF(NOT 1 > 2, 1, 2) * 10", Variant(10LL), core::kVarInt64},
  };
  for (const ValueCase& c : cases) {
    const Outcome outcome = Run(c.text);
    EXPECT_EQ(outcome.error, "") << c.text;
    EXPECT_EQ(outcome.value, c.expected) << c.text << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c.type) << c.text;
  }
  // Syntax errors and undefined names are reported in the discarded branch as well.
  EXPECT_EQ(Error("IIF(1 > 2, foo, 2)"), "没有定义变量[foo]!!");
  EXPECT_EQ(Error("IIF(1 > 2, 1 +, 2)"), "语法错误!!");
  // The ")" closes the inner "(2", so IIF itself lacks its closing bracket.
  EXPECT_EQ(Error("IIF(1 < 2, 1, (2)"), "函数[IIF]中缺少尾括号\")\"或参数太多!!");
}

TEST_F(ExpressionTest, SkipModeIsRestoredAfterEachBranch) {
  // After an inner IIF has skipped a branch, the outer chosen branch reports errors again.
  EXPECT_EQ(Error("IIF(1 < 2, IIF(1 > 2, 1, 2) + \"a\", 0)"), "运算数据类型不匹配!!");
  EXPECT_EQ(Error("IIF(1 < 2, IIF(1 < 2, 1, 2) + \"a\", 0)"), "运算数据类型不匹配!!");
  // ... and after an error that passed through a skipped branch.
  EXPECT_THROW(engine_->Evaluate("IIF(1 > 2, (1, 2)"), TExpErr);
  // The error was thrown while a branch was being skipped. The flag must still be cleared once it
  // leaves Evaluate, so that later texts on the same engine are computed, not skipped.
  EXPECT_FALSE(engine_->SkipMode());
  EXPECT_THROW(engine_->Evaluate("IIF(1 < 2, 1, (2, 3)"), TExpErr);
  EXPECT_FALSE(engine_->SkipMode());
}

TEST_F(ExpressionTest, ErrorPositionCountsCharacters) {
  struct Case {
    const char* text;
    int position;
  };
  // Positions count characters, not bytes. In "\"中文\" + foo" the quote, the two Chinese
  // characters, the quote, blank, "+" and blank are seven, and "foo" ends at 10. For "1 2" the
  // position is 2 because the reader has stepped back before the "2".
  const Case cases[] = {
      {"1 2", 2},                               // the expression reader has put the "2" back
      {"foo", 3},      {"\"中文\" + foo", 10},  // a double-byte character counts one
      {"中文变量", 4}, {"\"中文\" + 1", 8},    {"(1 + 2", 6},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.text);
    EXPECT_NE(outcome.error, "") << c.text;
    EXPECT_EQ(outcome.position, c.position) << c.text;
  }
}

TEST_F(ExpressionTest, NamesResolveToFunctionsBeforeVariables) {
  // Names are stored upper-cased and looked up without regard to case, and the built-in function
  // is found first. So "ABS" still calls the function, and without a bracket it complains about
  // the bracket. "Total + TOTAL" reads the same variable twice: 7 + 7.
  engine_->AddVariable("abs", Variant(5));  // stored as ABS, behind the function
  EXPECT_EQ(Value("ABS(-2)"), Variant(2.0));
  EXPECT_EQ(Error("ABS"), "函数[ABS]中缺少前括号\"(\"!!");
  engine_->AddVariable("total", Variant(7));
  EXPECT_EQ(Value("Total + TOTAL"), Variant(14LL));
}

TEST_F(ExpressionTest, AssignmentLists) {
  // A quoted target creates X, which no variable holds yet. The assignments run in order, so Y = X
  // + 1 already sees 5, and X * 10 + Y is 56.
  EXPECT_TRUE(engine_->ExecuteAssignments(Host("\"X\" = 5, \"Y\" = X + 1"), false));
  EXPECT_EQ(Value("X * 10 + Y"), Variant(56LL));
  // ";" starts a comment, so "Y = 0" never runs: X doubles to 10 and Y keeps 6.
  EXPECT_TRUE(engine_->ExecuteAssignments(Host("X = X * 2 ; Y = 0"), false));
  EXPECT_EQ(Value("X"), Variant(10LL));
  EXPECT_EQ(Value("Y"), Variant(6LL));
  EXPECT_TRUE(engine_->ExecuteAssignments(Host(""), false));
  // A text that opens with an operator assigns nothing and still reports success.
  EXPECT_TRUE(engine_->ExecuteAssignments(Host("= 3"), false));  // starts with an operator
  const std::size_t itemCount = engine_->Items().size();
  // A quoted target that names nothing yet is appended as a new item, upper-cased, at the end of
  // the item list.
  EXPECT_TRUE(engine_->ExecuteAssignments(Host("\"v.w\" = 1"), false));
  EXPECT_EQ(engine_->Items().size(), itemCount + 1);
  EXPECT_EQ(engine_->Items().back()->ItemName(), "V.W");

  struct Case {
    const char* text;
    const char* message;
  };
  // Only a quoted target may create a variable; a bare unknown name is an undefined variable. A
  // quoted keyword is refused with its spelling kept as written.
  const Case failing[] = {
      {"X = 1,", "缺少赋值符号\"=\"!"},  // a trailing comma
      {"X 1", "缺少赋值符号\"=\"!"},
      {"X = 1 Y = 2", "缺少赋值符号\"=\"!"},  // Y is dropped, "=" is taken as a target
      {"ABS = 1", "\"ABS\"是一个关键字不能作为内存变量使用!!"},
      {"\"iif\" = 1", "\"iif\"是一个关键字不能作为内存变量使用!!"},
      {"foo = 1", "没有定义变量[foo]!!"},
      {"X = ", "语法错误!!"},
      {"X = 1 +", "语法错误!!"},
  };
  for (const Case& c : failing) {
    // Each failing list returns false and leaves its message in LastError, converted back to UTF-8
    // here for comparison.
    EXPECT_FALSE(engine_->ExecuteAssignments(Host(c.text), false)) << c.text;
    EXPECT_EQ(core::HostToUtf8(engine_->LastError()), c.message) << c.text;
  }
  // What ran before the error stays.
  EXPECT_EQ(Value("X"), Variant(1LL));
  // The assignments before the failing one have already taken effect. "X = 1," and "X = 1 Y = 2"
  // above left X at 1, and here X = 42 runs before Y's type error.
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("X = 42, Y = \"a\" + 1"), false));
  EXPECT_EQ(Value("X"), Variant(42LL));
}

TEST_F(ExpressionTest, TryEvaluateKeepsTheValueOnErrorAndShowsWhenAsked) {
  // The responder records the message boxes that are shown instead of displaying them. Its Shown
  // list tells whether and how each error reached the user.
  vcl::ScriptedResponder responder;
  Variant value("before");
  // On failure the target keeps its old value. With the last argument false nothing is shown.
  EXPECT_FALSE(engine_->TryEvaluate(Host("1 +"), &value, false));
  EXPECT_EQ(value, Variant("before"));
  EXPECT_TRUE(responder.Shown().empty());

  EXPECT_FALSE(engine_->TryEvaluate(Host("\"中\" + 1"), &value, true));
  EXPECT_EQ(value, Variant("before"));
  ASSERT_EQ(responder.Shown().size(), 1u);
  EXPECT_EQ(core::HostToUtf8(responder.Shown()[0].text), "运算数据类型不匹配!!");
  EXPECT_EQ(core::HostToUtf8(responder.Shown()[0].caption), "Kavrin商业");
  EXPECT_EQ(responder.Shown()[0].icon, vcl::MsgIcon::kStop);

  EXPECT_TRUE(engine_->TryEvaluate(Host("2 * 21"), &value, true));
  EXPECT_EQ(value, Variant(42LL));
  // Empty text succeeds without overwriting the target, so 42 stays rather than becoming Empty.
  EXPECT_TRUE(engine_->TryEvaluate(Host(""), &value, true));  // nothing to evaluate
  EXPECT_EQ(value, Variant(42LL));

  // ExecuteAssignments shows its errors through the same box when asked.
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("\"X\" = 1,"), true));
  ASSERT_EQ(responder.Shown().size(), 2u);
  EXPECT_EQ(core::HostToUtf8(responder.Shown()[1].text), "缺少赋值符号\"=\"!");
}

// The presenter lambda captures nothing and reaches the test's vector through this pointer. The
// test clears it again before it ends.
std::vector<std::string>* presented = nullptr;

TEST_F(ExpressionTest, AnInstalledPresenterShowsTheErrors) {
  vcl::ScriptedResponder responder;
  std::vector<std::string> messages;
  presented = &messages;
  // An installed presenter replaces the box, and it is used only when showing was asked for. "(2"
  // with false is therefore not collected.
  SetExpressionErrorPresenter(
      [](std::string_view message) { presented->push_back(core::HostToUtf8(message)); });
  Variant value;
  EXPECT_FALSE(engine_->TryEvaluate(Host("(1"), &value, true));
  EXPECT_FALSE(engine_->TryEvaluate(Host("(2"), &value, false));
  // Passing nullptr restores the default presenter, so "(3" reaches the responder's box again.
  SetExpressionErrorPresenter(nullptr);
  EXPECT_FALSE(engine_->TryEvaluate(Host("(3"), &value, true));
  presented = nullptr;
  EXPECT_EQ(messages, std::vector<std::string>{"括号不配对!!"});
  EXPECT_EQ(responder.Shown().size(), 1u);  // the default presenter is back
}

// Nesting is cut off with a syntax error long before 5000 levels. A chain of right-associative "^"
// nests just as deeply, while 50 levels are still evaluated.
TEST_F(ExpressionTest, DeepNestingIsRefusedNotOverflowed) {
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(Error(deep), "语法错误!!");
  std::string powers = "2";
  for (int i = 0; i < 5000; ++i) powers += "^1";
  EXPECT_EQ(Error(powers), "语法错误!!");
  const std::string shallow = std::string(50, '(') + "1" + std::string(50, ')');
  EXPECT_EQ(Value(shallow), Variant(1LL));
}

}  // namespace
}  // namespace logquery::testing
