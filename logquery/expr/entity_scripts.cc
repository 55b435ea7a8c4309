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
  // caller's Variant: the entity layer runs this for every cell of a column.
  try {
    core::Variant value = engine.Evaluate(displayFormat.substr(1, displayFormat.size() - 2));
    if (!value.IsString()) return std::nullopt;
    return value.TakeByteString();
  } catch (const TExpErr&) {
    return std::nullopt;
  }
}

bool RunAssignmentScript(const ExpressionEntity* entity, std::string_view script) {
  TSysExpression engine;
  engine.AttachEntity(entity);
  return engine.ExecuteAssignments(script, true);
}

}  // namespace logquery
