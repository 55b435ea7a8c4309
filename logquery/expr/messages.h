// The engine's fixed texts, written here in UTF-8 and converted to the host code page where they
// are raised or stored (`ToHost`). dq stands for one double-quote character.
#pragma once

#include <string>
#include <string_view>

namespace logquery::expr_text {

inline constexpr std::string_view kSyntaxError = "语法错误!!";
inline constexpr std::string_view kUndefinedBefore = "没有定义变量[";
inline constexpr std::string_view kUndefinedAfter = "]!!";
inline constexpr std::string_view kTypeMismatch = "运算数据类型不匹配!!";
inline constexpr std::string_view kDivisorZero = "除数为零!!";
inline constexpr std::string_view kUnbalanced = "括号不配对!!";
inline constexpr std::string_view kBadCondition = "布尔表达式错误!!";
inline constexpr std::string_view kRelationTypes = "关系式两边的表达式类型不一致!!";
inline constexpr std::string_view kRelationError = "关系式或关系运算符有错误!!";
inline constexpr std::string_view kIntegerArgument = "参数类型应是整型数!!";
inline constexpr std::string_view kMissingAssign = "缺少赋值符号\"=\"!";
inline constexpr std::string_view kKeywordTarget = "是一个关键字不能作为内存变量使用!!";

// Functions: "函数[" + name + "]" + one of the tails.
inline constexpr std::string_view kFunctionBefore = "函数[";
inline constexpr std::string_view kFunctionAfter = "]";
inline constexpr std::string_view kArgumentType = "的参数数据类型错!!";
inline constexpr std::string_view kMissingOpen = "中缺少前括号\"(\"!!";
inline constexpr std::string_view kMissingArgument = "中缺少参数!!";
inline constexpr std::string_view kMissingClose = "中缺少尾括号\")\"或参数太多!!";
inline constexpr std::string_view kBadDate = "中日期值有错误!!";
inline constexpr std::string_view kBadNumber = "中数字字符串有错误!!";
inline constexpr std::string_view kIifNoSeparator = "条件表达式后缺少分格符\",\"";
inline constexpr std::string_view kIifNoSecondSeparator = "真值表达式值后缺少分格符\",\"";

// Data items.
inline constexpr std::string_view kNoFieldBefore = "没有名称为[";
inline constexpr std::string_view kNoFieldAfter = "]数据的字段!!";
inline constexpr std::string_view kDataObject = "数据对象\"";
inline constexpr std::string_view kNotOpen = "\"没有打开!!";
inline constexpr std::string_view kNoData = "\"没有数据!!";
inline constexpr std::string_view kNoPropAfter = "]数据对象的属性!!";
inline constexpr std::string_view kDataClass = "数据对象类\"";
inline constexpr std::string_view kNotSearched = "\"没有执行Search或Read!!";
// A default text means true when it occurs within these truth letters.
inline constexpr std::string_view kTruthLetters = "1YyTt是真";

// The caption of the module's message boxes.
inline constexpr std::string_view kCaption = "Kavrin商业";

std::string ToHost(std::string_view utf8);

}  // namespace logquery::expr_text
