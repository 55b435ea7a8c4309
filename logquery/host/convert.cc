// Integer conversions.
#include "logquery/host/convert.h"

#include <charconv>
#include <string>

namespace logquery {

bool TryStrToInt64(std::string_view text, std::int64_t* value) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  // from_chars takes "-" but not "+".
  if (text[start] == '+') {
    ++start;
    if (start == text.size() || text[start] < '0' || text[start] > '9') return false;
  }
  std::int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + start, end, parsed);
  if (error != std::errc() || stop != end) return false;
  *value = parsed;
  return true;
}

bool TryStrToInt32(std::string_view text, std::int32_t* value) {
  std::int64_t wide = 0;
  if (!TryStrToInt64(text, &wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(wide);
  return true;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, &value)) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

}  // namespace logquery
