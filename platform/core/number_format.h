// Numbers as text: number pictures (`FormatFloat`) and the reading of decimal numbers
// (`TryStrToFloat`), as the platform's display formats and text fields use them.
//
// Pictures: "#" and "0" digits, one ".", "," in the integer part for thousands groups of three;
// quoted text and other characters before the first or after the last digit placeholder are
// copied, those between placeholders are dropped. The integer part has at least as many digits
// as there are placeholders from its first "0" on; decimals run to the last "0" after the point
// and, where non-zero, to the last "#". The value is first rounded in its 15-significant-digit
// decimal form, then to the picture's decimals with halves away from zero, so 2.675 shows as
// "2.68" with "#0.00". A negative value gets a leading "-" unless it rounds to zero.
//
// A picture without a "0" placeholder has no mandatory digit, so a value that rounds to zero
// prints no digits at all: "###############" and "#.##" give "" for 0, 0.4 and -0.4 (quoted
// text and other literals around the placeholders are still copied). A picture without
// placeholders gives the 15-significant-digit general form; NaN and infinities print as "NAN",
// "INF", "-INF". The point is always "." whatever the C locale.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace core {

std::string FormatFloat(std::string_view picture, double value);

// `magnitude` (finite, not negative) rounded to 15 significant digits as a correctly rounded
// conversion ("%.14e") gives them: `digits` gets exactly 15 digits, `*exponent` the power of ten
// of the first one (0 for zero).
void FifteenDigits(double magnitude, char (&digits)[15], int* exponent);

// Decimal numbers: blanks around them ignored, optional sign, digits, optional "." and digits
// (at least one digit in all), optional exponent; no thousands separators, "inf" or "nan". Out
// of range answers false. Answers false (and leaves `out` alone) on anything else.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double* out);

}  // namespace core
