// Integer conversions.
#include "logquery/host/convert.h"

#include <string>

#include "platform/core/text.h"

namespace logquery {

namespace {

// Blanks and tabs before the number are skipped, as the platform's conversion does; anything
// after it, blanks included, makes the text no number.
std::string_view SkipLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

bool TryStrToInt64(std::string_view text, std::int64_t* value) {
  return core::ParseDecimal(SkipLeadingBlanks(text), value);
}

bool TryStrToInt32(std::string_view text, std::int32_t* value) {
  return core::ParseDecimal(SkipLeadingBlanks(text), value);
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, &value)) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

}  // namespace logquery
