// Command-line options of the security centre program.
#include "hosts/centre/options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/text.h"

namespace centre {
namespace {

// Exact whole-name match, so "al" does not find "alert"; nullptr makes the caller report an
// unknown option.
const OptionDef* FindOption(std::span<const OptionDef> options, std::string_view name) {
  for (const OptionDef& option : options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

std::string ParsedArgs::Value(std::string_view name, std::string_view fallback) const {
  const auto found = values.find(name);
  return found == values.end() ? std::string(fallback) : found->second;
}

// One left-to-right pass; "--help" only sets the flag, so later errors still fail the call.
// Anything not starting with "--", and "--" itself, is positional, so "-1" lands there.
bool ParseArgs(std::span<const std::string> args, std::span<const OptionDef> options,
               ParsedArgs* out, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      out->positional.push_back(arg);
      continue;
    }
    // For "--alert=-1" equals is 7, so the name is arg.substr(2, 5) = "alert" and the value "-1".
    const std::size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionDef* option = FindOption(options, name);
    if (option == nullptr) {
      *error = "unknown option --" + name;
      return false;
    }
    if (out->Has(name)) {
      *error = "option --" + name + " is given twice";
      return false;
    }
    std::string value;
    if (option->placeholder == nullptr) {
      if (equals != std::string::npos) {
        *error = "option --" + name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is the value whatever it looks like: "--alert --echo" stores "--echo" as
      // the value and skips it.
      value = args[++i];
    } else {
      *error = "option --" + name + " needs a value (" + option->placeholder + ")";
      return false;
    }
    out->values.emplace(name, std::move(value));
  }
  return true;
}

std::string OptionsHelp(std::span<const OptionDef> options) {
  std::string help;
  for (const OptionDef& option : options) {
    std::string left = std::string("  --") + option.name;
    if (option.placeholder != nullptr) left += std::string(" ") + option.placeholder;
    // "  --alert ID" (12 characters) is padded to 26; a 30-character column gets 32, keeping two
    // spaces before the meaning.
    left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
    help += left + option.meaning + "\n";
  }
  return help;
}

std::optional<int64_t> ParseInteger(std::string_view text, int64_t minimum, int64_t maximum) {
  int64_t value = 0;
  if (!core::ParseDecimalOrHex(text, &value) || value < minimum || value > maximum) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  // inet_pton needs a NUL-terminated string; it returns 1 only for a full dotted quad and leaves
  // the bytes in network order.
  const std::string copy(text);
  in_addr address{};
  if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
  return address.s_addr;
}

std::optional<uint32_t> ParseEventTime(std::string_view text) {
  // A plain number is tried first, so "0x10" is also read as 16 seconds.
  if (const std::optional<int64_t> seconds = ParseInteger(text, 0, UINT32_MAX)) {
    return static_cast<uint32_t>(*seconds);
  }
  const std::string copy(text);
  std::tm local{};
  char separator = 0;
  char rest = 0;
  // Exactly seven conversions are required: a bare date gives 3, and any character after the
  // seconds fills `rest` and gives 8.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &local.tm_year, &local.tm_mon,
                  &local.tm_mday, &separator, &local.tm_hour, &local.tm_min, &local.tm_sec,
                  &rest) != 7 ||
      (separator != ' ' && separator != 'T')) {
    return std::nullopt;
  }
  // tm counts years from 1900 and months from 0; tm_isdst -1 lets mktime decide on summer time.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  const std::tm asGiven = local;
  const std::time_t seconds = std::mktime(&local);
  // mktime normalises impossible dates (Feb 30 becomes Mar 2); those are typing errors here.
  if (seconds < 0 || seconds > static_cast<std::time_t>(UINT32_MAX) ||
      local.tm_mday != asGiven.tm_mday || local.tm_mon != asGiven.tm_mon) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(seconds);
}

// Blanks are spaces and tabs; quoted and unquoted pieces that touch join into one word, so a"b c"d
// gives "ab cd" and "" gives an empty word. Words found before an error stay in `words`.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      const char c = line[i];
      if (c == '"' || c == '\'') {
        // open is kept for the 1-based column in the error: a quote at offset 4 reports column 5.
        const std::size_t open = i++;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == c) {
            closed = true;
            ++i;
            break;
          }
          if (c == '"' && line[i] == '\\' && i + 1 < line.size() &&
              (line[i + 1] == '"' || line[i + 1] == '\\')) {
            ++i;
          }
          word += line[i++];
        }
        if (!closed) {
          *error = "unterminated quote at column " + std::to_string(open + 1);
          return false;
        }
      } else {
        word += c;
        ++i;
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

}  // namespace centre
