// Settings: every program and library declares its settings once, in one table of `Setting`
// entries (name, default, one-line meaning). A setting is read from the environment variable of
// its name; an unset or empty variable gives the default.
//
// Each component's `settings.h` declares one constant per setting, which its code reads, and a
// table `kSettings` that lists those constants in the order they are documented. The tables are
// what programs print in --help and what the README's settings table is checked against
// (tests/settings), so a setting that is missing from its table is missing from both.
//
// Meanings may mark names with `backticks`: Markdown keeps them, help lines drop them.
//
// Thread safety: reading is safe from any thread as long as nobody changes the environment; the
// tables and the renderers are constant data and pure functions.
#pragma once

#include <span>
#include <string>

namespace core {

struct Setting {
  const char* name;          // environment variable
  const char* defaultValue;  // used when the variable is unset or empty
  const char* meaning;       // one line, for the README and --help texts
  // What the documentation shows as the default when the value alone would not say it (e.g.
  // "(locale)" where an empty default means "derived"); null: the default itself, "(empty)"
  // when that is empty.
  const char* defaultText = nullptr;
};

// A component's settings, in the order they are documented. The entries point at the
// component's named constants, so the table and the code cannot disagree on a default.
using SettingsTable = std::span<const Setting* const>;

// The value of the setting: the environment variable, or the default.
std::string SettingValue(const Setting& setting);

// The value parsed as a leading decimal integer (see text.h `LeadingInt`); the default's
// number when the variable is unset, empty or not a number.
int SettingInt(const Setting& setting);

// The default as documentation shows it: `defaultText`, "(empty)", or the value.
std::string SettingDefaultText(const Setting& setting);

// The table as --help lines: "  NAME = DEFAULT", then the meaning (without backticks) indented
// by six and wrapped at 80 columns.
std::string SettingsHelp(SettingsTable table);

// The table as rows of a Markdown table with the columns variable, default, meaning:
// "| `NAME` | `DEFAULT` | meaning |", one line each. A display text is shown without backticks;
// a "|" in a meaning is escaped.
std::string SettingsMarkdownRows(SettingsTable table);

// Settings of the platform core.
inline constexpr Setting kHostCodePage{
    "SL_CODE_PAGE", "936", "code page of the 8-bit text of the deployment (936, 950 or 1252)"};
inline constexpr Setting kShortDateFormat{
    "SL_SHORT_DATE_FORMAT", "yyyy-mm-dd",
    "short date picture used to print and parse dates (day, month and year order and separator)"};

inline constexpr const Setting* kSettings[] = {&kHostCodePage, &kShortDateFormat};

}  // namespace core
