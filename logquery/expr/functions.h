// The twenty built-in functions of the expression engine. Each parses its own arguments with the
// engine's tokenizer and grammar, from the first token after "(" up to the token after its last
// argument, which the call protocol (TFunc::GetValue) then expects to be ")".
//
// Registered in this order, so that their indexes in the engine's items are 0-19: ABS, INT,
// STR, ROUND, DATE, TIME, YEAR, MONTH, DAY, CTOD, DTOC, LEN, VAL, MID, LEFT, RIGHT, TRIM, LTRIM,
// RTRIM, IIF. Texts count bytes of the host code page: MID, LEFT and RIGHT may cut a double-byte
// character in two. Dates come from the engine's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "logquery/expr/items.h"
#include "platform/core/date_time.h"

namespace logquery {

// A function whose argument is an optional date or day count (DATE, YEAR, MONTH, DAY, DTOC).
class TDateArgFunc : public TFunc {
 public:
  using TFunc::TFunc;

 protected:
  // Base today and offset 0; a Date argument replaces the base, a numeric one is the offset
  // (rounded, halves to even). Any other value raises the argument-type message.
  void ReadDateArgument(core::DateTime* base, std::int32_t* offset);
};

#define SL_EXPR_FUNCTION(Class, Base)              \
  class Class : public Base {                      \
   public:                                         \
    explicit Class(TSysExpression* expression);    \
    void Calculate(core::Variant* value) override; \
  };

SL_EXPR_FUNCTION(TFAbs, TFunc)
SL_EXPR_FUNCTION(TFInt, TFunc)
SL_EXPR_FUNCTION(TFStr, TFunc)
SL_EXPR_FUNCTION(TFRound, TFunc)
SL_EXPR_FUNCTION(TFDate, TDateArgFunc)
SL_EXPR_FUNCTION(TFTime, TFunc)
SL_EXPR_FUNCTION(TFYear, TDateArgFunc)
SL_EXPR_FUNCTION(TFMonth, TDateArgFunc)
SL_EXPR_FUNCTION(TFDay, TDateArgFunc)
SL_EXPR_FUNCTION(TFCToD, TFunc)
SL_EXPR_FUNCTION(TFDToC, TDateArgFunc)
SL_EXPR_FUNCTION(TFLen, TFunc)
SL_EXPR_FUNCTION(TFVal, TFunc)
SL_EXPR_FUNCTION(TFMid, TFunc)
SL_EXPR_FUNCTION(TFLeft, TFunc)
SL_EXPR_FUNCTION(TFRight, TFunc)
SL_EXPR_FUNCTION(TFTrim, TFunc)
SL_EXPR_FUNCTION(TFLTrim, TFunc)
SL_EXPR_FUNCTION(TFRTrim, TFunc)
SL_EXPR_FUNCTION(TFIIF, TFunc)

#undef SL_EXPR_FUNCTION

// Registers the twenty functions above, in order, with their help texts.
void RegisterBuiltinFunctions(TSysExpression* engine);

// The same twenty one at a time, for an engine that creates a built-in only when a text names
// it (or its items are listed): `index` 0-19 in the order above.
inline constexpr std::size_t kBuiltinFunctionCount = 20;
// The item name ("ABS", ..., "IIF") without creating the function.
std::string_view BuiltinFunctionName(std::size_t index);
// The index of the built-in named `name` upper-cased (ASCII letters only), or -1.
std::int32_t FindBuiltinFunction(std::string_view name);
std::unique_ptr<TFunc> MakeBuiltinFunction(std::size_t index, TSysExpression* engine);

}  // namespace logquery
