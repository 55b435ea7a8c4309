// Tests of the design language: what each statement sets, the texts that are refused (with the
// line named), the round trip through FormatDesign and the page-text placeholders.
#include "addons/rptkit/design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rptkit {
namespace {

// One text using every statement. Keywords match in either case, blanks around a value are
// dropped, and blank lines, the leading # line and a leading tab do not stop the read. A column
// with no caption takes its field name, and one with no alignment aligns left.
TEST(DesignTest, AFullDesignReadsEveryStatement) {
  const Design d = ParseDesign(
      "# 销售\n"
      "TITLE  销售汇总 2026 \n"
      "page landscape 210 297\n"
      "margins 10 12 14 16\n"
      "font KaiTi 11 bold\n"
      "header left {date}\n"
      "header right 机密\n"
      "footer center 第 {page} 页，共 {pages} 页\n"
      "\n"
      "band 2\n"
      "column Region 30 left 地区\n"
      "column Amount 25.5 right 金额 (元)\n"
      "column Note 40\n"
      "group Region 地区小计\n"
      "sum Amount 3\n"
      "total 总计\n"
      "band 1\n"
      "\tcolumn 名称 20 center\n");
  EXPECT_EQ(d.title, "销售汇总 2026");
  EXPECT_TRUE(d.landscape);
  EXPECT_EQ(d.marginLeftMm, 10);
  EXPECT_EQ(d.marginBottomMm, 16);
  EXPECT_EQ(d.fontName, "KaiTi");
  EXPECT_EQ(d.fontSize, 11);
  EXPECT_TRUE(d.fontBold);
  EXPECT_EQ(d.header.left, "{date}");
  EXPECT_EQ(d.header.right, "机密");
  EXPECT_EQ(d.footer.center, "第 {page} 页，共 {pages} 页");
  ASSERT_EQ(d.bands.size(), 2u);
  const DesignBand& b = d.bands[0];
  EXPECT_EQ(b.table, 2);
  ASSERT_EQ(b.columns.size(), 3u);
  EXPECT_EQ(b.columns[0], (DesignColumn{"Region", 30, Align::kLeft, "地区"}));
  EXPECT_EQ(b.columns[1], (DesignColumn{"Amount", 25.5, Align::kRight, "金额 (元)"}));
  EXPECT_EQ(b.columns[2], (DesignColumn{"Note", 40, Align::kLeft, "Note"}));
  EXPECT_EQ(b.groupField, "Region");
  EXPECT_EQ(b.groupLabel, "地区小计");
  ASSERT_EQ(b.sums.size(), 1u);
  EXPECT_EQ(b.sums[0], (DesignBand::Sum{"Amount", 3}));
  EXPECT_TRUE(b.total);
  EXPECT_EQ(b.totalLabel, "总计");
  EXPECT_EQ(d.bands[1].columns[0], (DesignColumn{"名称", 20, Align::kCenter, "名称"}));
  // Round trip: formatting the design and reading the result back gives an equal design.
  EXPECT_EQ(ParseDesign(FormatDesign(d)), d);
}

// An empty text gives the default design: SimSun, portrait, no bands.
TEST(DesignTest, DefaultsOfAnEmptyDesign) {
  const Design d = ParseDesign("");
  EXPECT_EQ(d, Design{});
  EXPECT_EQ(d.fontName, "SimSun");
  EXPECT_FALSE(d.landscape);
  EXPECT_TRUE(d.bands.empty());
  // group, total and sum written without their optional words take the default labels and two
  // decimals.
  const Design g = ParseDesign("band 1\ncolumn A 10\ngroup A\nsum A\ntotal\n");
  EXPECT_EQ(g.bands[0].groupLabel, "小计");
  EXPECT_EQ(g.bands[0].totalLabel, "合计");
  EXPECT_EQ(g.bands[0].sums[0].decimals, 2);
  EXPECT_EQ(ParseDesign(FormatDesign(g)), g);
}

// A line of 0 marks a fault of the whole text, whose message then names no line.
struct BadCase {
  const char* text;
  int line;
  const char* reason;  // a part of the message
};

TEST(DesignTest, UnreadableDesignsAreRefusedWithTheLineAndTheReason) {
  const std::vector<BadCase> cases = {
      {"titel x", 1, "未知的关键字“titel”"},
      {"title a\npage sideways", 2, "方向不合法"},
      {"page portrait 10 297", 1, "纸宽超出范围"},
      {"page portrait 210", 1, "缺少纸高"},
      {"margins 10 10 10", 1, "缺少下边距"},
      {"margins 10 x 10 10", 1, "上边距不是数字"},
      {"margins 10 10 10 10 10", 1, "多余的内容"},
      {"margins 100 10 100 10", 0, "边距太大"},
      {"font SimSun 200", 1, "字号超出范围"},
      {"font SimSun 9 heavy", 1, "字形不合法"},
      {"header top x", 1, "位置不合法"},
      {"column A 10", 1, "必须写在 band 之后"},
      {"band 0", 1, "数据表序号超出范围"},
      {"band 1x", 1, "数据表序号不是整数"},
      {"band 1\ncolumn A 0", 2, "列宽超出范围"},
      {"band 1\ncolumn A nan", 2, "列宽不是数字"},
      {"band 1\ncolumn A 1e400", 2, "列宽不是数字"},
      {"band 1\ncolumn A;drop 10", 2, "字段名不合法"},
      {"band 1\ncolumn A 10\nsum B", 3, "不是本数据带的列"},
      {"band 1\ncolumn A 10\nsum A\nsum A", 4, "重复合计"},
      {"band 1\ncolumn A 10\nsum A 7", 3, "小数位数超出范围"},
      {"band 1\ngroup A\ngroup B", 3, "只能分一次组"},
      {"band 1\n\x80\x81", 0, "不是有效的 UTF-8"},
  };
  // Each case must raise DesignError; the test checks its line, its reason and the common prefix.
  for (const BadCase& c : cases) {
    try {
      ParseDesign(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DesignError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      const std::string message = e.what();
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << " -> " << message;
      // rfind starting at 0 checks that the message begins with the prefix.
      EXPECT_EQ(message.rfind("打印格式无法读取：", 0), 0u) << message;
      if (c.line > 0) {
        EXPECT_NE(message.find("第 " + std::to_string(c.line) + " 行"), std::string::npos);
      }
    }
  }
}

// Each case goes one past a limit: one byte over kMaxDesignBytes, a line of kMaxLineBytes plus
// "title ", kMaxColumns+1 columns and kMaxBands+1 bands.
TEST(DesignTest, LimitsKeepHostileTextsSmall) {
  struct Case {
    std::string text;
    const char* reason;
  };
  std::string manyColumns = "band 1\n";
  for (std::size_t i = 0; i <= kMaxColumns; ++i)
    manyColumns += "column F" + std::to_string(i) + " 1\n";
  std::string manyBands;
  for (std::size_t i = 0; i <= kMaxBands; ++i) manyBands += "band 1\n";
  // The last text is built with an explicit length of 9, so the NUL after "title a" stays in the
  // string.
  const std::vector<Case> cases = {
      {std::string(kMaxDesignBytes + 1, '#'), "超过 64 KB"},
      {"title " + std::string(kMaxLineBytes, 'x'), "行太长"},
      {manyColumns, "列太多"},
      {manyBands, "数据带太多"},
      {std::string("title a\0b", 9), "空字符"},
  };
  for (const Case& c : cases) {
    try {
      ParseDesign(c.text);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const DesignError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Right at the limits the text is read.
  std::string columns = "band 1\n";
  // Exactly kMaxColumns columns are accepted, so that limit is inclusive.
  for (std::size_t i = 0; i < kMaxColumns; ++i) columns += "column F" + std::to_string(i) + " 1\n";
  EXPECT_EQ(ParseDesign(columns).bands[0].columns.size(), kMaxColumns);
}

// The cases use page 3 of 7. An unknown name or an unclosed brace is copied unchanged, and in
// "{{page}}" only the inner placeholder is replaced, leaving the outer braces.
TEST(DesignTest, PageTextPlaceholders) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"第 {page} 页，共 {pages} 页", "第 3 页，共 7 页"},
      {"{title} {date}", "报表 2026-12-17"},
      {"{unknown} {page", "{unknown} {page"},
      {"{{page}}", "{3}"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandPageText(c.text, 3, 7, "2026-12-17", "报表"), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace rptkit
