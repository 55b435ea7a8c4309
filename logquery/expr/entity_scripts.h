// The two uses the entity layer makes of the expression engine, each with a fresh engine that has
// the entity attached: display formats written as "@" + expression + "@", whose text result is
// the picture, and a property's assignment script, run after a value was entered.
//
// Contract: user-interface thread; the entity must be open for its properties to be reachable
// (a closed entity is not attached, so its names are undefined).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace logquery {

class ExpressionEntity;

// True for a format of at least three bytes that begins and ends with "@".
bool IsExpressionFormat(std::string_view displayFormat);

// The picture of an expression format: the text between the two "@" evaluated against the
// entity without messages; its result when that is a text, std::nullopt (no format) otherwise,
// a failed evaluation included. Errors of the data layer while reading a field pass through.
// Precondition: IsExpressionFormat(displayFormat).
std::optional<std::string> EvaluateFormatExpression(const ExpressionEntity* entity,
                                                    std::string_view displayFormat);

// Runs an assignment script against the entity, errors shown to the user; false when one
// stopped it (the assignments before it stay).
bool RunAssignmentScript(const ExpressionEntity* entity, std::string_view script);

}  // namespace logquery
