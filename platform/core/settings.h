// Settings: every program and library declares its settings once, in one table of `Setting`
// entries (name, default, one-line meaning). A setting is read from the environment variable of
// its name; an unset or empty variable gives the default. The README lists every table.
//
// Thread safety: reading is safe from any thread as long as nobody changes the environment.
#pragma once

#include <string>

namespace core {

struct Setting {
  const char* name;          // environment variable
  const char* defaultValue;  // used when the variable is unset or empty
  const char* meaning;       // one line, for the README and --help texts
};

// The value of the setting: the environment variable, or the default.
std::string SettingValue(const Setting& setting);

// The value parsed as a leading decimal integer (see text.h `LeadingInt`); the default's
// number when the variable is unset, empty or not a number.
int SettingInt(const Setting& setting);

// Settings of the platform core.
inline constexpr Setting kHostCodePage{
    "SL_CODE_PAGE", "936", "code page of the 8-bit text of the deployment (936, 950 or 1252)"};
inline constexpr Setting kShortDateFormat{
    "SL_SHORT_DATE_FORMAT", "yyyy-mm-dd",
    "short date picture used to print and parse dates (day, month and year order and separator)"};

}  // namespace core
