// The escapes of the text formats and the layout file parser, case by case.
#include "addons/gridkit/writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addons/gridkit/dialogs.h"
#include "addons/gridkit/layouts.h"
#include "platform/core/code_page.h"

namespace gridkit {
namespace {

// One input with its expected output under each of the three escapes: CSV quoting, HTML entities
// and RTF control words.
struct EscapeCase {
  std::string in;
  std::string csv;
  std::string html;
  std::string rtf;
};

TEST(GridkitWritersTest, EscapesEachFormat) {
  const std::vector<EscapeCase> cases = {
      {"plain", "plain", "plain", "plain"},
      {"", "", "", ""},
      {"a,b", "\"a,b\"", "a,b", "a,b"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say &quot;hi&quot;", "say \"hi\""},
      {"two\nlines", "\"two\nlines\"", "two\nlines", "two\\line lines"},
      {"cr\rhere", "\"cr\rhere\"", "cr\rhere", "crhere"},
      {"<b>&'x'", "<b>&'x'", "&lt;b&gt;&amp;&#39;x&#39;", "<b>&'x'"},
      {"{a\\b}", "{a\\b}", "{a\\b}", "\\{a\\\\b\\}"},
      {"中文", "中文", "中文", "\\u20013?\\u25991?"},
      {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E", "\\u-10188?\\u-8930?"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", "\\u-1?"},
  };
  for (const EscapeCase& c : cases) {
    std::string csv, html, rtf;
    AppendCsvField(csv, c.in);
    AppendHtmlEscaped(html, c.in);
    AppendRtfEscaped(rtf, c.in);
    EXPECT_EQ(csv, c.csv) << c.in;
    EXPECT_EQ(html, c.html) << c.in;
    EXPECT_EQ(rtf, c.rtf) << c.in;
  }
}

// Two columns of 64 and 100 pixels, a tab in one cell, a comma, quotes and LF in another, and a
// footer whose second cell is empty.
Table SmallTable() {
  Table t;
  t.columns = {{"Code", 64}, {"Note", 100}};
  t.rows = {{TextCell("1"), TextCell("x\ty")}, {TextCell("2"), TextCell("a,\"b\"\nc")}};
  t.footer = {TextCell("Sum"), TextCell("")};
  return t;
}

// The appender gives the bytes of the whole text converted at once, in every host code page, for
// ASCII, Chinese, double-byte characters whose trail byte is ASCII, four-byte characters and
// damaged text, also when the runs come again from what it remembers.
TEST(GridkitWritersTest, Utf8AppenderMatchesTheWholeConversion) {
  // The host code page is process-wide, so it is saved here and set back at the end for the tests
  // that follow.
  const int saved = core::HostCodePage();
  const std::vector<std::string> utf8Texts = {
      "plain,1.50\r\n",
      "张三",
      "张三0101,\"say \"\"hi\"\", then\"12\r\n",
      "丂@A",  // 丂: 0x81 0x40
      "備註 and 备注",
      "é ü ß",
      "\xE2\x82\xAC 5",  // the euro sign
      "",
  };
  // These host bytes are taken as they stand instead of being converted from UTF-8, so the
  // appender also meets cut and damaged sequences.
  const std::vector<std::string> rawTexts = {
      std::string("end on a lead \x81"), std::string("lead then ascii \x81,x"),
      std::string("\x81\x30\x81\x30 four"),  // a four-byte character of 936
      std::string("\x80 alone"), std::string("\xFF\xFF")};
  for (const int codePage : {936, 950, 1252}) {
    SCOPED_TRACE(codePage);
    core::SetHostCodePage(codePage);
    std::vector<std::string> hostTexts;
    for (const std::string& text : utf8Texts) hostTexts.push_back(core::Utf8ToHost(text));
    hostTexts.insert(hostTexts.end(), rawTexts.begin(), rawTexts.end());
    std::string all;
    // One appender serves the whole pass of a code page, so the second Append of each text is
    // answered from its memo and must still match the converter.
    Utf8Appender appender;
    for (const std::string& host : hostTexts) {
      SCOPED_TRACE(host);
      // The "<" prefix checks that Append adds to out instead of replacing it.
      std::string out = "<";
      appender.Append(out, host);
      EXPECT_EQ(out, "<" + core::HostToUtf8(host));
      out = "<";
      appender.Append(out, host);  // now from what it remembers
      EXPECT_EQ(out, "<" + core::HostToUtf8(host));
      all += host;
    }
    // A fresh appender over the concatenation checks that runs cut at character boundaries add up
    // to the conversion of the whole.
    std::string whole;
    Utf8Appender().Append(whole, all);
    EXPECT_EQ(whole, core::HostToUtf8(all));
  }
  // A round trip in 936: UTF-8 to host and back through the appender gives the original bytes.
  core::SetHostCodePage(936);
  std::string out;
  Utf8Appender().Append(out, core::Utf8ToHost("张三,1\r\n"));
  EXPECT_EQ(out, "张三,1\r\n");
  core::SetHostCodePage(saved);
}

// In CSV the tab of "x\ty" needs no quoting, but the comma, quotes and LF force quotes with each
// quote doubled. In tab text the tab and LF become spaces and the quotes stay. The empty footer
// cell still gets its separator, as in "Sum,".
TEST(GridkitWritersTest, CsvAndTextLines) {
  EXPECT_EQ(CsvText(SmallTable()), "Code,Note\r\n1,x\ty\r\n2,\"a,\"\"b\"\"\nc\"\r\nSum,\r\n");
  EXPECT_EQ(TabText(SmallTable()), "Code\tNote\r\n1\tx y\r\n2\ta,\"b\" c\r\nSum\t\r\n");
  // An empty footer writes no line at all.
  Table noFooter = SmallTable();
  noFooter.footer.clear();
  EXPECT_EQ(CsvText(noFooter), "Code,Note\r\n1,x\ty\r\n2,\"a,\"\"b\"\"\nc\"\r\n");
}

TEST(GridkitWritersTest, RtfRowsHaveOneCellPerColumn) {
  const std::string rtf = RtfText(SmallTable());
  // rfind from position 0 only matches at the start, so this checks that the text begins with the
  // RTF header.
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  auto count = [&](const std::string& word) {
    std::size_t n = 0;
    for (std::size_t p = rtf.find(word); p != std::string::npos; p = rtf.find(word, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\\row\n"), 4u);  // titles, two rows, footer
  EXPECT_EQ(count("\\cell\n"), 8u);
  // The cellx edges add up: 64 px × 15 = 960 twips, then 960 + 100 × 15 = 2460. Each of the four
  // rows repeats the row head, hence four of each.
  EXPECT_EQ(count("\\cellx960"), 4u);   // 64 px in twips
  EXPECT_EQ(count("\\cellx2460"), 4u);  // plus 100 px
  EXPECT_EQ(count("{\\b "), 2u);        // the titles only
}

// One filter request: the operator word, the value text, whether the column is numeric, and the
// expected expression.
struct FilterCase {
  std::string op, value;
  bool numeric;
  std::string expected;
};

// The cases show inner quotes doubled, values left bare only when numeric and readable as a number
// ("abc" and "inf" stay quoted), LIKE patterns built around the value, and the null operators
// ignoring the value.
TEST(GridkitWritersTest, FilterTexts) {
  const std::vector<FilterCase> cases = {
      {"=", "001", false, "[Code] = '001'"},
      {"=", "12.5", true, "[Code] = 12.5"},
      {">=", "abc", true, "[Code] >= 'abc'"},  // not a number: the dataset refuses it
      {"<>", "it's", false, "[Code] <> 'it''s'"},
      {"contains", "中", false, "[Code] LIKE '%中%'"},
      {"starts", "A'", false, "[Code] LIKE 'A''%'"},
      {"null", "ignored", false, "[Code] IS NULL"},
      {"notnull", "", true, "[Code] IS NOT NULL"},
      {"=", "inf", true, "[Code] = 'inf'"},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(BuildFilterText("Code", c.op, c.value, c.numeric), c.expected) << c.op << c.value;
  }
  // A column name that holds "]" comes out without brackets.
  EXPECT_EQ(BuildFilterText("a]b", "=", "1", true), "a]b = 1");
}

// Format then Parse must give back the same map, empty layouts included. Section names are
// percent-escaped in the file, with "|" as %7C and the space as %20.
TEST(GridkitWritersTest, LayoutFilesRoundTripAndSkipDamage) {
  Layouts layouts;
  layouts["frm|grid 1"] = {{"Code", true, 80}, {"名称", false, 120}};
  layouts["other"] = {};
  const std::string text = FormatLayouts(layouts);
  EXPECT_EQ(ParseLayouts(text), layouts);
  EXPECT_NE(text.find("[frm%7Cgrid%201]"), std::string::npos);

  const std::string damaged =
      "# gridkit layouts 1\n"
      "Orphan 1 10\n"  // before any section
      "[k]\r\n"
      "Code 1 80\r\n"
      "Bad 2 80\n"        // visible flag
      "Bad 1 -3\n"        // width
      "Bad 1 80 extra\n"  // too many fields
      "Bad%G1 1 80\n"     // escape
      "Bad%4 1 80\n"      // cut escape
      "Name 0 1234567\n"  // width too long
      "[broken\n"         // section without "]" ends the section
      "Lost 1 10\n"
      "[k2]\n"
      "%E4%B8%AD 0 5\n";
  // Each damaged line is skipped on its own and only k and k2 survive. The unclosed "[broken"
  // header drops the lines after it until the next good header. "%E4%B8%AD" is unescaped into the
  // bytes of the expected name.
  const Layouts parsed = ParseLayouts(damaged);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed.at("k"), (std::vector<ColumnLayout>{{"Code", true, 80}}));
  EXPECT_EQ(parsed.at("k2"), (std::vector<ColumnLayout>{{"中", false, 5}}));
}

// Every user code, including separators, parent references and the empty string, must map to one
// file name directly inside LayoutDir that ends in ".layout" and is never the bare suffix.
TEST(GridkitWritersTest, UserCodesStayInsideTheFolder) {
  for (const std::string user : {"../../etc/passwd", "a/b", "", ".", ".."}) {
    const std::string path = LayoutFilePath(user);
    // The name is what follows LayoutDir plus one separator character, so the path must start with
    // that folder.
    const std::string name = path.substr(LayoutDir().size() + 1);
    EXPECT_EQ(name.find('/'), std::string::npos) << user;
    EXPECT_NE(name, ".layout") << user;
    EXPECT_EQ(name.substr(name.size() - 7), ".layout") << user;
  }
}

}  // namespace
}  // namespace gridkit
