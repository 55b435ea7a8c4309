// Dialog template text form: what parses, what it gives, and what is refused with which line.
#include "platform/mfc/dialog_template.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mfc::ControlKind;
using mfc::DialogTemplate;

// The error of a text that must not parse ("" when it parsed).
std::string ErrorOf(const std::string& text) {
  DialogTemplate parsed;
  std::string error;
  // An empty result means the text parsed, so a case that expects an error fails its prefix check
  // instead of passing silently.
  return mfc::ParseDialogTemplate(text, &parsed, &error) ? "" : error;
}

DialogTemplate Parse(const std::string& text) {
  DialogTemplate parsed;
  std::string error;
  // A failed parse records a failure carrying the parser's message but does not stop the test, and
  // the template is returned as filled so far; callers guard indexing with ASSERT before reading
  // controls.
  EXPECT_TRUE(mfc::ParseDialogTemplate(text, &parsed, &error)) << error;
  return parsed;
}

TEST(DialogTemplateTest, ReadsFrameControlsFlagsAndItems) {
  // One text mixes a comment line, a blank line, leading spaces, a tab and ITEM lines, so a single
  // parse checks that each is skipped or attached where it belongs.
  const DialogTemplate parsed = Parse(
      "# the syslog page\n"
      "\n"
      "DIALOG 1017 1 2 300 120 \"Server\"\n"
      "  LTEXT -1 10 12 80 10 \"Address:\"\n"
      "\tEDITTEXT 1074 95 30 50 14 \"\" NUMBER DISABLED\n"
      "COMBOBOX 1061 95 50 60 -120 \"\"\n"
      "ITEM \"one\"\n"
      "ITEM \"two words\"\n"
      "LTEXT -1 10 70 80 10 \"Second label\" HIDDEN MULTILINE\n"
      "END\n");
  EXPECT_EQ(parsed.id, 1017);
  EXPECT_EQ(parsed.x, 1);
  EXPECT_EQ(parsed.y, 2);
  EXPECT_EQ(parsed.width, 300);
  EXPECT_EQ(parsed.height, 120);
  EXPECT_EQ(parsed.caption, "Server");
  // Only the two LTEXT lines, the EDITTEXT and the COMBOBOX count; comment, blank, ITEM and END
  // lines add no control.
  ASSERT_EQ(parsed.controls.size(), 4u);
  EXPECT_EQ(parsed.controls[0].caption, "Address:");
  const mfc::DialogControl* edit = parsed.FindControl(1074);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->kind, ControlKind::kEdit);
  EXPECT_EQ(edit->id, 1074);
  EXPECT_EQ(edit->x, 95);
  EXPECT_EQ(edit->y, 30);
  EXPECT_EQ(edit->width, 50);
  EXPECT_EQ(edit->height, 14);
  EXPECT_EQ(edit->caption, "");
  // Flags written after the caption combine by bitwise OR, here NUMBER then DISABLED.
  EXPECT_EQ(edit->flags, mfc::kControlNumber | mfc::kControlDisabled);
  const mfc::DialogControl* list = parsed.FindControl(1061);
  ASSERT_NE(list, nullptr);
  // A negative height is kept as written rather than refused.
  EXPECT_EQ(list->height, -120);
  // ITEM lines attach, in order, to the COMBOBOX directly above them, and a quoted item keeps its
  // inner blank.
  EXPECT_EQ(list->items, (std::vector<std::string>{"one", "two words"}));
  // Index 3 is the second LTEXT, which comes after the combobox's items, so ITEM lines do not
  // shift control positions.
  EXPECT_EQ(parsed.controls[3].flags, mfc::kControlHidden | mfc::kControlMultiline);
  // Both labels use -1, so a lookup by -1 must not pick either of them.
  EXPECT_EQ(parsed.FindControl(-1), nullptr) << "-1 names no single control";
  EXPECT_EQ(parsed.FindControl(9999), nullptr);
}

TEST(DialogTemplateTest, TextsKeepTheirBytes) {
  struct Case {
    const char* field;     // as written in the template
    const char* expected;  // as parsed
  };
  // Each field is a whole quoted caption; a doubled quote inside stands for one quote, and a
  // backslash is copied as is.
  const Case cases[] = {
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"\"\"\"\"", "\""},
      {"\"a  b\\t\"", "a  b\\t"},  // no backslash escapes
      // Big5 "功能" (A5 5C AF E0): the second byte of the first character is a backslash.
      {"\"\xA5\x5C\xAF\xE0\"", "\xA5\x5C\xAF\xE0"},
      // GB18030 four-byte character with digits inside, then a GBK one.
      {"\"\x81\x30\x81\x30\xC4\xE3\"", "\x81\x30\x81\x30\xC4\xE3"},
  };
  for (const Case& c : cases) {
    // The field fills the caption slot of a minimal dialog that is closed by END, so the caption
    // is the only thing that varies between cases.
    const DialogTemplate parsed = Parse(std::string("DIALOG 1 0 0 10 10 ") + c.field + "\nEND\n");
    EXPECT_EQ(parsed.caption, c.expected) << c.field;
  }
}

TEST(DialogTemplateTest, CrLfLineEndsAndRepeatedLabelsAreFine) {
  // Both labels share -1, which the repeated-number check lets through, while the refusals below
  // reject a second use of 5.
  const DialogTemplate parsed = Parse(
      "DIALOG 5 0 0 10 10 \"x\"\r\nLTEXT -1 0 0 1 1 \"a\"\r\nLTEXT -1 0 0 1 1 \"b\"\r\nEND\r\n");
  EXPECT_EQ(parsed.controls.size(), 2u);
}

TEST(DialogTemplateTest, RefusesMalformedTextsNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;  // expected start of the error
  };
  // Errors name the last line read: 0 for empty text, 2 for a comment and a blank line, 1 when END
  // is missing after one line. A quoted word is text, never a keyword, number or flag, so a quoted
  // DIALOG, 1, LTEXT, HIDDEN or END is refused.
  const Case cases[] = {
      {"", "line 0: no DIALOG line"},
      {"DIALOG 1 0 0 10 10 \"x\"\n", "line 1: no END line"},
      {"LTEXT -1 0 0 1 1 \"a\"\nEND\n", "line 1: the template must start with DIALOG"},
      {"DIALOG 1 0 0 10 10 \"x\"\nDIALOG 2 0 0 1 1 \"y\"\nEND\n", "line 2: a second DIALOG"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEND\nLTEXT -1 0 0 1 1 \"a\"\n", "line 3: text after END"},
      {"DIALOG 1 0 0 10 \"x\"\nEND\n", "line 1: expected a number"},
      {"DIALOG 1 0 0 ten 10 \"x\"\nEND\n", "line 1: not a number: ten"},
      {"DIALOG 1 0 0 10 10 x\nEND\n", "line 1: the caption must be quoted"},
      {"DIALOG 1 0 0 10 10 \"x\nEND\n", "line 1: text without its closing quote"},
      {"DIALOG 1 0 0 10 10 \"x\"y\nEND\n", "line 1: no blank after a quoted text"},
      {"DIALOG 1 0 0 10 10 \"x\" extra\nEND\n", "line 1: unexpected field"},
      {"DIALOG 1 0 0 10 10 \"x\"\nSLIDER 5 0 0 1 1 \"\"\nEND\n", "line 2: unknown keyword"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEDITTEXT 5 0 0 1 1 \"\" BOLD\nEND\n", "line 2: unknown flag"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEDITTEXT 5 0 0 1 1 \"\"\nLTEXT 5 0 0 1 1 \"\"\nEND\n",
       "line 3: control number used twice: 5"},
      {"DIALOG 1 0 0 10 10 \"x\"\nITEM \"a\"\nEND\n", "line 2: ITEM must follow a COMBOBOX"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEDITTEXT 5 0 0 1 1 \"\"\nITEM \"a\"\nEND\n",
       "line 3: ITEM must follow a COMBOBOX"},
      {"DIALOG 1 0 0 10 10 \"x\"\nCOMBOBOX 5 0 0 1 1 \"\"\nITEM a\nEND\n",
       "line 3: ITEM takes one quoted text"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEND now\n", "line 2: unexpected field after END"},
      {"# a comment\n\n", "line 2: no DIALOG line"},
      {"\"DIALOG\" 1 0 0 10 10 \"x\"\nEND\n", "line 1: the template must start with DIALOG"},
      {"DIALOG \"1\" 0 0 10 10 \"x\"\nEND\n", "line 1: not a number: 1"},
      {"DIALOG 1 0 0 10 10 \"x\"\n\"LTEXT\" -1 0 0 1 1 \"a\"\nEND\n",
       "line 2: unknown keyword: LTEXT"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEDITTEXT 5 0 0 1 \"\"\nEND\n", "line 2: expected a number"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEDITTEXT 5 0 0 1 1 \"\" \"HIDDEN\"\nEND\n",
       "line 2: unknown flag: HIDDEN"},
      {"DIALOG 1 0 0 10 10 \"x\"\nEND\n\"END\"\n", "line 3: text after END"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(c.text);
    // rfind with start 0 returns 0 only when the error begins with the expected text, so messages
    // may carry more detail after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  gave: " << error;
  }
}

}  // namespace
