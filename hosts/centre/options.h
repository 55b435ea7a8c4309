// Command-line options of the security centre program: a small table-driven parser.
//
// A command declares its options in a table (name, value placeholder, meaning). Arguments are
// "--name value" or "--name=value"; "--help" (or "-h") asks for the command's usage; anything
// that does not start with "--" is a positional argument. Parsing fails with a message naming the
// offending argument for an unknown option, a missing value or a repeated option.
//
// Numbers accept decimal, "0x" hexadecimal, and a leading "-" where the range allows it.
//
// Thread safety: plain values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace centre {

struct OptionDef {
  const char* name;         // without "--"
  const char* placeholder;  // e.g. "N"; nullptr for a flag without value
  const char* meaning;
};

struct ParsedArgs {
  bool help = false;
  std::map<std::string, std::string, std::less<>> values;  // flags hold ""
  std::vector<std::string> positional;

  bool Has(std::string_view name) const { return values.find(name) != values.end(); }
  // The option's value, or `fallback` when it was not given.
  std::string Value(std::string_view name, std::string_view fallback = {}) const;
};

// Parses `args` against `options`; false with `error` set when they do not fit.
[[nodiscard]] bool ParseArgs(std::span<const std::string> args, std::span<const OptionDef> options,
                             ParsedArgs* out, std::string* error);

// The options table as help lines ("  --name N   meaning"), one per option.
std::string OptionsHelp(std::span<const OptionDef> options);

// An integer in [minimum, maximum], decimal or "0x" hexadecimal with an optional sign (see
// core::ParseDecimalOrHex); nothing when `text` is not one (or out of range).
std::optional<int64_t> ParseInteger(std::string_view text, int64_t minimum, int64_t maximum);

// A dotted IPv4 address as the four bytes in order (network byte order in memory).
std::optional<uint32_t> ParseIpv4(std::string_view text);

// Seconds since 1970 UTC: a number, or "YYYY-MM-DD HH:MM:SS" / "YYYY-MM-DDTHH:MM:SS" in local
// time (TZ); nothing when it is neither or out of the 32-bit unsigned range.
std::optional<uint32_t> ParseEventTime(std::string_view text);

// Splits a line into words: blanks separate; "..." groups with \" and \\ as escapes inside;
// '...' groups literally. False with `error` set for an unterminated quote.
[[nodiscard]] bool SplitWords(std::string_view line, std::vector<std::string>* words,
                              std::string* error);

}  // namespace centre
