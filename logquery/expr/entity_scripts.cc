// Display formats and assignment scripts of the entity layer.
#include "logquery/expr/entity_scripts.h"

#include "logquery/expr/expression.h"

namespace logquery {

bool IsExpressionFormat(std::string_view displayFormat) {
  return displayFormat.size() >= 3 && displayFormat.front() == '@' && displayFormat.back() == '@';
}

std::optional<std::string> EvaluateFormatExpression(const ExpressionEntity* entity,
                                                    std::string_view displayFormat) {
  TSysExpression engine;
  engine.AttachEntity(entity);
  // TryEvaluate without a box, but the value is made where it is kept rather than moved into a
  // caller's Variant, and its text moved once, straight into the picture: the entity layer runs
  // this for every cell of a column. One named result for every path, returned in place.
  std::optional<std::string> picture;
  try {
    core::Variant value = engine.Evaluate(displayFormat.substr(1, displayFormat.size() - 2));
    if (std::string* text = value.ByteStringIf()) {
      picture.emplace(std::move(*text));
    } else if (value.IsString()) {
      picture.emplace(value.ToByteString());
    }
  } catch (const TExpErr&) {
    // A format that does not evaluate shows the cell without a format (the picture stays empty).
  }
  return picture;
}

bool RunAssignmentScript(const ExpressionEntity* entity, std::string_view script) {
  TSysExpression engine;
  engine.AttachEntity(entity);
  return engine.ExecuteAssignments(script, true);
}

}  // namespace logquery
