// Settings: reading them from the environment, and rendering a table as --help lines and as
// README rows.
#include "platform/core/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/scoped_env.h"

namespace core {
namespace {

constexpr Setting kNumber{"SL_TEST_SETTINGS_NUMBER", "415", "a number"};
constexpr Setting kEmpty{"SL_TEST_SETTINGS_EMPTY", "", "empty by default"};
constexpr Setting kDerived{"SL_TEST_SETTINGS_DERIVED", "", "empty means `derived`", "(derived)"};
constexpr Setting kPiped{"SL_TEST_SETTINGS_PIPED", "a|b", "one | two"};

TEST(SettingsTest, UnsetOrEmptyGivesTheDefault) {
  const struct {
    std::optional<std::string> environment;
    const char* value;
    int number;
  } cases[] = {
      {std::nullopt, "415", 415}, {"", "415", 415},      {"20415", "20415", 20415},
      {"80x", "80x", 80},         {"port", "port", 415},  // not a number: the default's number
  };
  for (const auto& c : cases) {
    sltest::ScopedEnv env(kNumber.name, c.environment);
    EXPECT_EQ(SettingValue(kNumber), c.value) << c.environment.value_or("(unset)");
    EXPECT_EQ(SettingInt(kNumber), c.number) << c.environment.value_or("(unset)");
  }
}

TEST(SettingsTest, DefaultsAreShownAsValuesEmptyOrTheirDisplayText) {
  const struct {
    const Setting* setting;
    const char* shown;
    const char* help;
    const char* row;
  } cases[] = {
      {&kNumber, "415", "  SL_TEST_SETTINGS_NUMBER = 415\n      a number\n",
       "| `SL_TEST_SETTINGS_NUMBER` | `415` | a number |\n"},
      {&kEmpty, "(empty)", "  SL_TEST_SETTINGS_EMPTY = (empty)\n      empty by default\n",
       "| `SL_TEST_SETTINGS_EMPTY` | (empty) | empty by default |\n"},
      // Backticks mark names for Markdown and are dropped from help lines.
      {&kDerived, "(derived)",
       "  SL_TEST_SETTINGS_DERIVED = (derived)\n      empty means derived\n",
       "| `SL_TEST_SETTINGS_DERIVED` | (derived) | empty means `derived` |\n"},
      // A "|" would end the cell.
      {&kPiped, "a|b", "  SL_TEST_SETTINGS_PIPED = a|b\n      one | two\n",
       "| `SL_TEST_SETTINGS_PIPED` | `a\\|b` | one \\| two |\n"},
  };
  for (const auto& c : cases) {
    const Setting* const table[] = {c.setting};
    EXPECT_EQ(SettingDefaultText(*c.setting), c.shown) << c.setting->name;
    EXPECT_EQ(SettingsHelp(table), c.help) << c.setting->name;
    EXPECT_EQ(SettingsMarkdownRows(table), c.row) << c.setting->name;
  }
}

TEST(SettingsTest, TablesRenderInTheirOrder) {
  const Setting* const table[] = {&kEmpty, &kNumber};
  EXPECT_EQ(SettingsMarkdownRows(table),
            "| `SL_TEST_SETTINGS_EMPTY` | (empty) | empty by default |\n"
            "| `SL_TEST_SETTINGS_NUMBER` | `415` | a number |\n");
  EXPECT_EQ(SettingsHelp({}), "");
}

TEST(SettingsTest, HelpWrapsLongMeaningsAtEightyColumns) {
  // 74 columns of words fit beside the indent of six; the next word goes to a new line, and a
  // word longer than a line stands alone on one.
  const std::string fits = std::string(36, 'a') + " " + std::string(37, 'b');
  const std::string wide(90, 'w');
  const std::string meaning = fits + " c " + wide + " d  e";
  const Setting setting{"SL_TEST_SETTINGS_WIDE", "1", meaning.c_str()};
  const Setting* const table[] = {&setting};
  const std::string expected =
      "  SL_TEST_SETTINGS_WIDE = 1\n      " + fits + "\n      c\n      " + wide + "\n      d e\n";
  EXPECT_EQ(SettingsHelp(table), expected);
}

}  // namespace
}  // namespace core
