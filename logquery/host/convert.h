// Text to integer conversions of the module, and the error that a failed strict conversion
// raises.
//
// An integer text is: optional blanks, an optional sign, one or more decimal digits, and nothing
// after them; its value must fit the target type. Anything else is not an integer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace logquery {

// A text that had to be a number was not one.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[nodiscard]] bool TryStrToInt32(std::string_view text, std::int32_t* value);
[[nodiscard]] bool TryStrToInt64(std::string_view text, std::int64_t* value);

// The value of an integer text; raises ConvertError naming the text otherwise.
std::int64_t StrToInt64(std::string_view text);

}  // namespace logquery
