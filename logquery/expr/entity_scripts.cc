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
  core::Variant value;
  if (!engine.TryEvaluate(displayFormat.substr(1, displayFormat.size() - 2), &value, false) ||
      !value.IsString()) {
    return std::nullopt;
  }
  return value.ToByteString();
}

bool RunAssignmentScript(const ExpressionEntity* entity, std::string_view script) {
  TSysExpression engine;
  engine.AttachEntity(entity);
  return engine.ExecuteAssignments(script, true);
}

}  // namespace logquery
