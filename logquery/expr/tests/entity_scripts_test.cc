// Display formats written as "@expression@" and assignment scripts, each run by a fresh engine
// against an entity.
#include "logquery/expr/entity_scripts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "logquery/expr/tests/expr_fixture.h"
#include "logquery/expr/tests/test_entity.h"
#include "platform/vcl/message_box.h"

namespace logquery::testing {
namespace {

using core::Variant;

// Fixture over one entity of class 1017 whose captions 数量 and 用户 are bound to the fields QTY and
// NAME; tests call Open before reading or writing.
class EntityScriptsTest : public ExprTest {
 protected:
  EntityScriptsTest() {
    entity_.AddProp("数量", "QTY");
    entity_.AddProp("用户", "NAME");
  }
  // Creates the entity's data set with just the two bound fields and posts one row, QTY 7 and NAME
  // "abc", so expressions have a live row to read.
  void Open() {
    entity_.DataSet().CreateDataSet(
        {{"QTY", dataset::FieldType::kInteger}, {"NAME", dataset::FieldType::kString, 20}});
    entity_.DataSet().Append();
    entity_.DataSet().FieldByName("QTY").SetValue(Variant(7));
    entity_.DataSet().FieldByName("NAME").SetValue(Variant("abc"));
    entity_.DataSet().Post();
  }
  // Converts the UTF-8 format to host text and answers what EvaluateFormatExpression gives for it,
  // nullopt when no format comes out.
  std::optional<std::string> Picture(std::string_view utf8Format) {
    return EvaluateFormatExpression(&entity_, Host(utf8Format));
  }

  TestEntity entity_{1017, "日志", "SYSLOG"};
};

TEST_F(EntityScriptsTest, WhichFormatsAreExpressions) {
  struct Case {
    const char* format;
    bool expression;
  };
  // By these cases a format is an expression when it opens and closes with '@' around at least one
  // character: "@@@" counts, "@@" does not.
  const Case cases[] = {
      {"@x@", true}, {"@@@", true},    {"@IIF(1 > 2, \"a\", \"b\")@", true},
      {"@@", false}, {"@", false},     {"@x", false},
      {"x@", false}, {"#0.00", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsExpressionFormat(c.format), c.expression) << c.format;
}

TEST_F(EntityScriptsTest, FormatsEvaluateAgainstTheLiveRow) {
  Open();
  // Records any message box instead of showing it, so the test can check that format failures show
  // nothing.
  vcl::ScriptedResponder responder;
  EXPECT_EQ(Picture("@IIF(数量 > 5, \"#0.00\", \"#0\")@"), std::optional<std::string>("#0.00"));
  EXPECT_EQ(Picture("@\"#,##0\"@"), std::optional<std::string>("#,##0"));
  EXPECT_EQ(Picture("@用户 + \"-\"@"), std::optional<std::string>("abc-"));
  entity_.DataSet().Edit();
  entity_.DataSet().FieldByName("QTY").SetValue(Variant(3));
  // The edit is not posted, yet the expression reads QTY 3 from the edit buffer: 3 > 5 is false,
  // giving "#0".
  EXPECT_EQ(Picture("@IIF(数量 > 5, \"#0.00\", \"#0\")@"), std::optional<std::string>("#0"));
  // No text, no format; failures are quiet.
  EXPECT_EQ(Picture("@数量@"), std::nullopt);
  EXPECT_EQ(Picture("@IIF(数量 > 5, \"#0.00\")@"), std::nullopt);  // Empty
  EXPECT_EQ(Picture("@nope@"), std::nullopt);
  EXPECT_EQ(Picture("@1 +@"), std::nullopt);
  EXPECT_TRUE(responder.Shown().empty());
  entity_.DataSet().Close();
  EXPECT_EQ(Picture("@用户@"), std::nullopt);  // a closed entity is not attached
}

TEST_F(EntityScriptsTest, AssignmentScriptsWriteTheEntityAndShowErrors) {
  Open();
  vcl::ScriptedResponder responder;
  // Worked: QTY 7 * 2 = 14 and NAME "x" + "abc" = "xabc".
  EXPECT_TRUE(RunAssignmentScript(&entity_, Host("数量 = 数量 * 2, 用户 = \"x\" + 用户")));
  EXPECT_EQ(entity_.DataSet().FieldByName("QTY").Value(), Variant(14));
  EXPECT_EQ(entity_.DataSet().FieldByName("NAME").Value(), Variant("xabc"));
  EXPECT_TRUE(responder.Shown().empty());
  // A failing script answers false and shows its error once through the responder.
  EXPECT_FALSE(RunAssignmentScript(&entity_, Host("数量 = 1, 用户 = ")));
  EXPECT_EQ(entity_.DataSet().FieldByName("QTY").Value(), Variant(1));  // ran before the error
  ASSERT_EQ(responder.Shown().size(), 1u);
  EXPECT_EQ(core::HostToUtf8(responder.Shown()[0].text), "语法错误!!");
  // An empty script answers true.
  EXPECT_TRUE(RunAssignmentScript(&entity_, ""));
}

}  // namespace
}  // namespace logquery::testing
