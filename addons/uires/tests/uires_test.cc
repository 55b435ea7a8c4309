// The language resource libraries answer every string and dialog template the plug-in asks for,
// in their own code page.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/code_page.h"
#include "platform/mfc/dialog_template.h"
#include "platform/mfc/resource_library_api.h"

namespace {

// One library under test: path goes to dlopen, and codePage is both the value the code-page export
// must return and the page every answered byte string is converted from.
struct Library {
  const char* path;
  int codePage;
};

// Keeps the test names stable: the default would print the bytes of the path pointer.
void PrintTo(const Library& library, std::ostream* out) { *out << library.codePage; }

// Strings the plug-in uses by number. Formats take exactly one text argument.
enum class Use { kText, kFormat };
// One string the plug-in looks up by number; use decides whether the text must be a format with
// exactly one plain %s or a text with no conversion at all.
struct StringNeed {
  unsigned id;
  Use use;
};

// Order does not matter, because each entry is looked up on its own, and the numbers have gaps;
// MissingNumbersAnswerNull relies on 20 being one of them.
constexpr StringNeed kNeededStrings[] = {
    // list entries
    {1, Use::kText},
    {2, Use::kText},
    {3, Use::kText},
    {4, Use::kText},
    {5, Use::kText},
    {6, Use::kText},
    {7, Use::kText},
    {8, Use::kText},
    {9, Use::kText},
    {10, Use::kText},
    {11, Use::kText},
    {12, Use::kText},
    {13, Use::kText},
    {14, Use::kText},
    {15, Use::kText},
    {16, Use::kText},
    {17, Use::kText},
    {18, Use::kText},
    {210, Use::kText},
    {211, Use::kText},
    {212, Use::kText},
    {213, Use::kText},
    {214, Use::kText},
    {215, Use::kText},
    {216, Use::kText},
    // messages, description, unknown virus
    {19, Use::kText},
    {22, Use::kText},
    {23, Use::kText},
    {206, Use::kText},
    {207, Use::kText},
    {205, Use::kText},
    {159, Use::kText},
    // message line formats
    {132, Use::kFormat},
    {133, Use::kFormat},
    {134, Use::kFormat},
    {135, Use::kFormat},
    {137, Use::kFormat},
    {147, Use::kFormat},
    {180, Use::kFormat},
    {181, Use::kFormat},
    {182, Use::kFormat},
    {203, Use::kFormat},
    {204, Use::kFormat},
    {208, Use::kFormat},
    {209, Use::kFormat},
};

// The code tables of virus events: the string numbers of each table's names.
constexpr unsigned kTableA[] = {187, 82,  83,  188, 84,  85,  86, 87, 88,
                                189, 190, 191, 192, 193, 194, 89, 90};
// The test only requires each name to exist and to be distinct within its own table, so the same
// text could still appear in two different tables.
constexpr unsigned kTableB[] = {91, 92,  93,  94,  95,  96,  97,  98,
                                99, 100, 101, 102, 103, 104, 105, 106};
constexpr unsigned kTableC[] = {107, 108, 109, 110, 111, 112, 113, 114,
                                115, 116, 117, 118, 119, 185, 186};

// Controls the wizard pages address, by template; items -1: not fixed by the template.
struct ControlNeed {
  // Passed to the dialog export after a cast to unsigned in Template.
  int templateId;
  int controlId;
  mfc::ControlKind kind;
  // Compared with items.size() only when not negative, so 0 demands that the template gives the
  // control no ITEM lines.
  int items;
};

using K = mfc::ControlKind;
// Each entry parses its template again, so a template that is missing or unparsable fails once for
// every control listed here.
constexpr ControlNeed kNeededControls[] = {
    {1000, 1046, K::kComboBox, 0},    {1000, 1065, K::kComboBox, 0},
    {1000, 1004, K::kComboBox, 0},    {1000, 1077, K::kComboBox, 0},
    {1000, 1048, K::kEdit, -1},       {1000, 1039, K::kGroupBox, -1},
    {1000, 1044, K::kLabel, -1},      {1000, 1045, K::kLabel, -1},
    {1000, 1075, K::kGroupBox, -1},   {1000, 1076, K::kLabel, -1},
    {1001, 1069, K::kComboBox, 4},    {1001, 1064, K::kComboBox, 7},
    {1001, 1061, K::kComboBox, 31},   {1001, 1018, K::kTimePicker, -1},
    {1001, 1019, K::kTimePicker, -1}, {1001, 1020, K::kCheckBox, -1},
    {1001, 1119, K::kLabel, -1},      {1001, 1494, K::kLabel, -1},
    {1001, 1286, K::kLabel, -1},      {1001, 1312, K::kLabel, -1},
    {1062, 1005, K::kCheckBox, -1},   {1062, 1072, K::kEdit, -1},
    {1062, 1067, K::kEdit, -1},       {1062, 1056, K::kUpDown, -1},
    {1062, 1006, K::kUpDown, -1},     {1062, 1036, K::kLabel, -1},
    {1062, 1037, K::kLabel, -1},      {1017, 1073, K::kEdit, -1},
    {1017, 1074, K::kEdit, -1},       {1054, 1495, K::kCheckBox, -1},
    {1054, 1022, K::kLabel, -1},
};

// Number of printf conversions in a format, and whether all of them are "%s".
int Conversions(std::string_view format, bool* onlyText) {
  int count = 0;
  *onlyText = true;
  // The loop stops one byte short of the end, so a lone '%' as the last byte is not counted.
  // Examples: "100%% of %s" gives 1 with onlyText true; "%d files" gives 1 with false; "%-5s"
  // gives 1 with false, since only the byte right after '%' is looked at.
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    // A doubled percent is a literal sign; skipping its second byte keeps "%%s" from being read as
    // a conversion.
    if (format[i + 1] == '%') {
      ++i;
      continue;
    }
    ++count;
    // Flags, widths and length modifiers all count as non-text, so "%5s" or "%ls" sets onlyText to
    // false.
    if (format[i + 1] != 's') *onlyText = false;
  }
  return count;
}

class UiresTest : public ::testing::TestWithParam<Library> {
 protected:
  // Runs before each test of each parameter, so every test gets a freshly loaded library. RTLD_NOW
  // resolves all references at load time, so an unresolved symbol fails here rather than at the
  // first call. RTLD_LOCAL keeps the exports, whose names are the same in every library, out of
  // the global scope.
  void SetUp() override {
    handle_ = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    codePage_ = reinterpret_cast<UiresGetCodePageFn>(dlsym(handle_, UIRES_GET_CODE_PAGE_NAME));
    string_ = reinterpret_cast<UiresGetStringFn>(dlsym(handle_, UIRES_GET_STRING_NAME));
    dialog_ = reinterpret_cast<UiresGetDialogFn>(dlsym(handle_, UIRES_GET_DIALOG_NAME));
    // An ASSERT in SetUp ends the test before its body, but TearDown still runs, which is why it
    // checks handle_ for null.
    ASSERT_NE(codePage_, nullptr);
    ASSERT_NE(string_, nullptr);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // The string as UTF-8 ("<missing>" when absent), for readable failure messages.
  std::string Utf8(unsigned id) const {
    // Tolerates null because SCOPED_TRACE calls it before the test asserts that the string exists.
    const char* text = string_(id);
    return text == nullptr ? "<missing>" : core::ToUtf8(text, GetParam().codePage);
  }

  // An error text when the bytes are not clean text of the library's code page, else "".
  std::string EncodingProblem(std::string_view bytes) const {
    // Relies on the conversion marking undecodable bytes with U+FFFD, searched for in its UTF-8
    // form; returning a text instead of a bool puts the reason into the EXPECT_EQ failure message.
    const std::string utf8 = core::ToUtf8(bytes, GetParam().codePage);
    return utf8.find("\xEF\xBF\xBD") == std::string::npos ? "" : "bytes not of the code page";
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. When the
  // library answers null, the result is a default-constructed template, so the caller's later
  // checks report the failure.
  mfc::DialogTemplate Template(int id) const {
    mfc::DialogTemplate parsed;
    const char* text = dialog_(static_cast<unsigned>(id));
    std::string error;
    EXPECT_NE(text, nullptr) << "template " << id;
    if (text != nullptr) {
      EXPECT_TRUE(mfc::ParseDialogTemplate(text, &parsed, &error)) << id << ": " << error;
    }
    return parsed;
  }

  void* handle_ = nullptr;
  UiresGetCodePageFn codePage_ = nullptr;
  UiresGetStringFn string_ = nullptr;
  UiresGetDialogFn dialog_ = nullptr;
};

// A library built for another page fails here, and the conversions in every other test would then
// use the wrong page.
TEST_P(UiresTest, AnswersInItsCodePage) { EXPECT_EQ(codePage_(), GetParam().codePage); }

TEST_P(UiresTest, HoldsEveryStringThePlugInNeeds) {
  std::string all;
  for (const StringNeed& need : kNeededStrings) {
    // Set before the null check, so even a missing string names its number in the failure.
    SCOPED_TRACE("string " + std::to_string(need.id) + " = " + Utf8(need.id));
    const char* text = string_(need.id);
    ASSERT_NE(text, nullptr);
    // An empty string counts as a missing translation.
    EXPECT_NE(text[0], '\0');
    EXPECT_EQ(EncodingProblem(text), "");
    all += text;
    bool onlyText = false;
    // Runs on the code-page bytes, not on UTF-8; neither GB18030 nor Big5 uses 0x25 as a trailing
    // byte, so every '%' found here is a real one.
    const int conversions = Conversions(text, &onlyText);
    if (need.use == Use::kFormat) {
      EXPECT_EQ(conversions, 1);
      EXPECT_TRUE(onlyText);
    } else {
      EXPECT_EQ(conversions, 0) << "a plain text is never used as a format";
    }
  }
  // The Chinese texts are written in UTF-8 and converted. A short GB18030 or Big5 text may happen
  // to be valid UTF-8 as well, all of them together never.
  if (GetParam().codePage != 1252) {
    // Reading the bytes as UTF-8 changes them only if some of them are invalid UTF-8. The English
    // texts are plain ASCII and so valid UTF-8, hence the 1252 exception.
    EXPECT_NE(core::ToUtf8(all, core::kCodePageUtf8), all) << "the texts are still UTF-8";
  }
}

TEST_P(UiresTest, NamesEveryCodeOfTheVirusTablesDistinctly) {
  struct Table {
    const char* name;
    const unsigned* ids;
    std::size_t count;
  };
  const Table tables[] = {{"A", kTableA, std::size(kTableA)},
                          {"B", kTableB, std::size(kTableB)},
                          {"C", kTableC, std::size(kTableC)}};
  for (const Table& table : tables) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.count; ++i) {
      SCOPED_TRACE(std::string("table ") + table.name + ", string " + std::to_string(table.ids[i]));
      const char* text = string_(table.ids[i]);
      ASSERT_NE(text, nullptr);
      EXPECT_NE(text[0], '\0');
      EXPECT_EQ(EncodingProblem(text), "");
      // insert's second member is false when the text was already in the set, which means a
      // duplicate name within this table.
      EXPECT_TRUE(names.insert(text).second) << "two codes with the same name";
    }
  }
}

TEST_P(UiresTest, MissingNumbersAnswerNull) {
  // 20 falls in a gap of the string numbers, 1000 is a dialog number and 65535 the largest 16-bit
  // value, so string lookups must not answer dialog numbers or anything outside the table.
  for (unsigned id : {0u, 20u, 999u, 1000u, 65535u}) {
    EXPECT_EQ(string_(id), nullptr) << id;
  }
  // 205 is a string number and 1002 lies between dialog numbers, so a dialog lookup must not fall
  // through to strings or to a neighbouring template.
  for (unsigned id : {0u, 205u, 1002u}) {
    EXPECT_EQ(dialog_(id), nullptr) << id;
  }
}

TEST_P(UiresTest, TemplatesHoldEveryAddressedControl) {
  // Comparing parsed.id with the requested number catches a template answered under the wrong
  // number.
  for (int id : {1000, 1001, 1062, 1017, 1054}) {
    const mfc::DialogTemplate parsed = Template(id);
    EXPECT_EQ(parsed.id, id);
    EXPECT_FALSE(parsed.caption.empty()) << id;
    EXPECT_EQ(EncodingProblem(parsed.caption), "") << id;
  }
  for (const ControlNeed& need : kNeededControls) {
    SCOPED_TRACE("template " + std::to_string(need.templateId) + ", control " +
                 std::to_string(need.controlId));
    const mfc::DialogTemplate parsed = Template(need.templateId);
    const mfc::DialogControl* control = parsed.FindControl(need.controlId);
    // Asserted because the checks below dereference the control.
    ASSERT_NE(control, nullptr);
    // Compares keyword texts rather than enum values, so a mismatch prints readable names.
    EXPECT_STREQ(mfc::ControlKindKeyword(control->kind), mfc::ControlKindKeyword(need.kind));
    EXPECT_GT(control->width, 0);
    EXPECT_GT(control->height, 0);
    if (need.items >= 0) {
      EXPECT_EQ(static_cast<int>(control->items.size()), need.items);
    }
    // Item texts are checked for every control, including those whose item count is not fixed.
    for (const std::string& item : control->items) EXPECT_EQ(EncodingProblem(item), "");
  }
}

// Each test runs once per library. The name generator makes the suffix the code page, as in
// Languages/UiresTest.AnswersInItsCodePage/936, so the code pages listed here must stay distinct
// for the test names to be unique.
INSTANTIATE_TEST_SUITE_P(Languages, UiresTest,
                         ::testing::Values(Library{UIRES_1252_PATH, 1252},
                                           Library{UIRES_936_PATH, 936},
                                           Library{UIRES_950_PATH, 950}),
                         [](const auto& testInfo) {
                           return std::to_string(testInfo.param.codePage);
                         });

}  // namespace
