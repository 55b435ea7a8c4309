// The expression engine: a one-line expression and assignment-list interpreter over byte texts
// in the host code page, whose names resolve against an attached class entity or data set,
// named variables and twenty built-in functions (functions.h).
//
// A text is read token by token (`NextToken`) and evaluated while it is parsed; nothing is
// compiled. Tokens depend on the bytes of the text alone: each thread keeps the tokens of the
// last few texts it ran (up to 512 bytes each) and replays them to the next engine that runs
// the same text, with the same positions, so that a display format shared by a column is
// scanned once rather than once per cell. Two grammars share the tokenizer: the expression grammar
// (`ParseSum`: + - * / ^, unary signs, parentheses, operands and function calls) and the condition
// grammar
// (`ParseCondition`: relations joined by AND, OR, NOT), which only IIF enters. Values are
// core::Variant; integer arithmetic stays integer, "/" and "^" give doubles.
//
// Errors: every error the engine detects goes through `RaiseError`, which records the message
// (`LastError`) and the position (`ErrorPosition`, in characters of the host code page, a
// double-byte character counting one) and throws `TExpErr`. `Evaluate` lets it through;
// `TryEvaluate` and `ExecuteAssignments` turn it into false and, when asked, beep and show the
// message in a modal box. Errors of the data layer while a data item reads a field are not
// `TExpErr` and pass through all three.
//
// `SkipMode` is on while IIF parses the branch it will discard: type errors, division by zero
// and missing fields are not reported there, syntax errors and undefined names still are.
//
// Dates come from the engine's clock (`SetClock`), the system's local time unless replaced.
//
// Where the rules leave room: a token longer than kMaxTokenBytes keeps its first bytes and the
// rest is skipped; an argument is missing only at the end of the text, so an empty string
// literal is a value like any other; operators are recognised in operator tokens only, never in
// quoted text; nesting deeper than 200 levels is a syntax error rather than a stack overflow; a
// qualified name in a discarded branch reads as Null when no data item is attached.
//
// Contract: single-threaded; one engine per caller. The engine owns its items; data items borrow
// their data set or entity, which must outlive the engine (or at least every call into it).
// Variables keep their values between calls; nothing else carries over. The engine reads the
// caller's text in place, without a copy, while an entry operation runs; when it returns, the
// text is let go: TokenText() is then empty, and an error an item raises outside an entry
// operation has ErrorPosition 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/expr/items.h"
#include "platform/core/date_time.h"
#include "platform/core/variant.h"

namespace dataset {
class ClientDataSet;
}

namespace logquery {

class ExpressionEntity;
class ScannedText;
struct ScannedToken;

// The engine's error: the message only (host code page).
class TExpErr : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Token kinds.
inline constexpr std::uint8_t kTokenOperator = 0;  // one-byte operator, AND, OR, NOT, End ("")
inline constexpr std::uint8_t kTokenNumber = 1;
inline constexpr std::uint8_t kTokenString = 2;  // text without its quotes
inline constexpr std::uint8_t kTokenMarker = 3;  // run of "&", "?" and digits
inline constexpr std::uint8_t kTokenName = 4;    // only while a name is being resolved
inline constexpr std::uint8_t kTokenItem = 5;    // a resolved name; ItemIndex() says which item

// The longest token text kept; the rest of a longer token is read and dropped.
inline constexpr std::size_t kMaxTokenBytes = 259;

using ExpressionClock = std::function<core::DateTime()>;

// How the try operations show an error when asked to: the system beep, then the message in a
// modal box with the module's caption. The default presenter puts the box to this binary's vcl
// responder; a module whose boxes belong to the host's application object installs a presenter
// that shows the box there (vcl::Application::MessageBox). Process-wide; user-interface thread.
using ExpressionErrorPresenter = void (*)(std::string_view message);
void SetExpressionErrorPresenter(ExpressionErrorPresenter presenter);  // null: the default
// The default presenter, for presenters that only add to it.
void ShowExpressionError(std::string_view message);

class TSysExpression {
 public:
  // Registers the twenty built-in functions at indexes 0-19.
  TSysExpression();
  TSysExpression(const TSysExpression&) = delete;
  TSysExpression& operator=(const TSysExpression&) = delete;
  virtual ~TSysExpression();

  // ---- items
  // Adds an open entity as a data item named "C" + its class number; the first data item added
  // becomes DefaultItem. A null or closed entity adds nothing.
  virtual void AddDataObject(const ExpressionEntity* entity);
  // Adds an open data set as a data item named "DataSet" (reached only as DefaultItem).
  // `componentName` is the name its messages show. A null or closed data set adds nothing.
  virtual void AddDataSet(dataset::ClientDataSet* dataSet, std::string componentName = "");
  // Appends a variable (name upper-cased) holding a copy of `value`.
  virtual void AddVariable(std::string_view name, const core::Variant& value);
  // Appends a function item.
  virtual void RegisterFunction(std::unique_ptr<TFunc> function);
  virtual void RegisterBuiltins();
  // What the entity layer calls: AddDataObject.
  void AttachEntity(const ExpressionEntity* entity) { AddDataObject(entity); }

  // ---- entry operations
  // The value of one expression; Empty for a text without tokens. Raises TExpErr.
  core::Variant Evaluate(std::string_view text);
  // Evaluate; true and `*value` set on success. On TExpErr false, `*value` untouched, and with
  // `showErrors` a beep and the message in a modal box. Other exceptions pass through.
  bool TryEvaluate(std::string_view text, core::Variant* value, bool showErrors);
  // Runs a comma-separated list of `name = expression`; errors as TryEvaluate. Assignments made
  // before an error stay.
  bool ExecuteAssignments(std::string_view text, bool showErrors);

  // ---- state
  // Every item, the built-ins created first if no text has needed them yet.
  const std::vector<std::unique_ptr<TVCFItem>>& Items() const;
  TDataSetItem* DefaultItem() const { return defaultItem_; }
  std::uint8_t TokenKind() const { return tokenKind_; }
  std::int32_t ItemIndex() const { return itemIndex_; }
  // The current token's text; it lives as long as the entry operation that reads it runs.
  std::string_view TokenText() const { return tokenText_; }
  bool SkipMode() const { return skipMode_; }
  void SetSkipMode(bool value) { skipMode_ = value; }
  const std::string& LastError() const { return lastError_; }
  std::int32_t ErrorPosition() const { return errorPosition_; }

  // The clock behind DATE(), TIME() and the date defaults of data items.
  void SetClock(ExpressionClock clock) { clock_ = std::move(clock); }
  core::DateTime Now() const;
  core::DateTime Today() const;  // Now() without its time of day

  // ---- parsing operations used by the items
  void NextToken();
  void UngetToken();
  core::Variant ParseSum();
  bool ParseCondition();
  // NextToken, then an expression turned into a 32-bit integer ("###0"); a value that is not
  // numeric gives 0. The token after it is current on return.
  std::int32_t ReadIntArgument(bool allowEmpty);
  [[noreturn]] void RaiseError(std::string_view message);
  // True when the current token is the operator `op` (an operator token, never a literal).
  bool IsOperator(std::string_view op) const {
    return op.size() == 1 ? IsOp(op[0]) : IsWordOperator(op);
  }
  // True at the End token.
  bool AtEnd() const { return tokenKind_ == kTokenOperator && tokenText_.empty(); }

 private:
  class DepthGuard;
  class TextScope;

  void Reset(std::string_view text, const ScannedText* scanned);
  void ScanToken();  // NextToken without the memo and the scanned tokens
  // NextToken's longer paths: a kept token the short path did not expect (or a read there that
  // no kept token gives), and a text that is not kept.
  [[gnu::noinline]] void ReadOtherToken();
  [[gnu::noinline]] void ReadUnkeptToken();
  // The answer a kept name token holds for the default item's current names, if it has one.
  bool TakeKeptName(const ScannedToken& token);
  // Makes the kept `token` the current token.
  void TakeKeptToken(const ScannedToken* token);
  // The current token is the one-byte operator `op`.
  bool IsOp(char op) const { return opChar_ == op; }
  bool IsWordOperator(std::string_view op) const {
    return tokenKind_ == kTokenOperator && tokenText_ == op;
  }
  // Lets the caller's text go (see the contract above).
  void Release();
  // The item at `index`, creating it if it is a built-in not yet needed.
  TVCFItem* ItemAt(std::size_t index) const;
  // The first item whose name is `name` upper-cased (ASCII letters), or -1.
  std::int32_t FindItem(std::string_view name) const;
  void ResolveName();
  void ResolveNameUncached();
  core::Variant ParseTerm();
  core::Variant ParsePower();
  // ParseSum's, ParseTerm's and ParsePower's bodies, inlined where a level reads its first
  // operand.
  [[gnu::always_inline]] inline core::Variant SumBody();
  [[gnu::always_inline]] inline core::Variant TermBody();
  [[gnu::always_inline]] inline core::Variant PowerBody();
  core::Variant ParseSigned();
  core::Variant ParsePrimary();
  [[gnu::always_inline]] inline core::Variant ParseOperand();
  // The current operand token's value.
  [[gnu::always_inline]] inline core::Variant OperandValue();
  core::Variant ItemValue();  // the value of the item token kTokenItem names
  core::Variant ParseArgument();
  bool ParseAndTerm();
  bool ParseNotTerm();
  bool ParseBoolFactor();
  bool ParseRelation();
  core::Variant Add(const core::Variant& left, const core::Variant& right);
  core::Variant Subtract(const core::Variant& left, const core::Variant& right);
  core::Variant Multiply(const core::Variant& left, const core::Variant& right);
  core::Variant Divide(const core::Variant& left, const core::Variant& right);
  core::Variant Power(const core::Variant& left, const core::Variant& right);
  core::Variant Negate(const core::Variant& value);
  void Mismatch();  // raises unless in SkipMode
  void Assign(std::string_view target, const core::Variant& value);
  void ShowError() const;

  // The entity layer builds an engine per display cell and most texts call one function or
  // none: the constructor's twenty built-ins (indexes 0-19) are null slots here, and bit i of
  // pendingBuiltins_ set, until a text names one or Items() lists them. Mutable because
  // creating them changes nothing a caller can see.
  mutable std::vector<std::unique_ptr<TVCFItem>> items_;
  mutable std::uint32_t pendingBuiltins_ = 0;
  std::string_view text_;  // the caller's, while an entry operation runs
  std::size_t cursor_ = 0;
  std::size_t tokenStart_ = 0;
  std::uint8_t tokenKind_ = kTokenOperator;
  char opChar_ = 0;  // the byte of a one-byte operator token, else 0
  std::int32_t itemIndex_ = -1;
  // A view of text_, or of tokenBuffer_ for a quoted text whose line breaks were dropped.
  std::string_view tokenText_;
  std::string tokenBuffer_;
  // What the default item found for the current name token (kTokenItem), so that reading it
  // does not search again.
  FieldRef tokenRef_;
  bool skipMode_ = false;
  std::string lastError_;
  std::int32_t errorPosition_ = 0;
  TDataSetItem* defaultItem_ = nullptr;
  // The first data item AddDataObject made, which a dropped engine leaves to the next one.
  const TVCFItem* madeDataObject_ = nullptr;
  int depth_ = 0;
  ExpressionClock clock_;
  // The grammars read a name again after UngetToken (a condition reads its first operand three
  // times), and resolving it asks the entity for every property twice. The last name resolved
  // in this text, by where it starts and the skip mode it was resolved in: the same bytes give
  // the same answer while the text runs, since items are only ever appended and a name resolves
  // to its first match. Cleared by Reset.
  std::size_t resolvedStart_ = kNoResolved;
  bool resolvedSkip_ = false;
  std::int32_t resolvedIndex_ = -1;
  FieldRef resolvedRef_;
  // The text's tokens as a scan of the same text found them before (kept per thread), which
  // NextToken replays instead of scanning; null for a text too long to keep. Set by Reset.
  const ScannedText* replay_ = nullptr;
  // The kept token that is current (null when the current token was scanned) and the one the
  // next read is expected to give (null without kept tokens).
  const ScannedToken* replayToken_ = nullptr;
  const ScannedToken* replayNext_ = nullptr;
  // replayToken_ once its read has completed, and the skip mode of that read: NextToken hands
  // the token out again without a second read. Null while a read runs or after a scanned one.
  const ScannedToken* replayTaken_ = nullptr;
  bool replayTakenSkip_ = false;
  // Without scanned tokens: the token read last, for NextToken to hand out again after
  // UngetToken. Cleared by Reset.
  struct TokenMemo {
    std::size_t entry = static_cast<std::size_t>(-1);  // the cursor its read began at
    std::size_t start = static_cast<std::size_t>(-1);  // none kept: matches no cursor
    std::size_t end = 0;
    bool skip = false;
    std::uint8_t kind = kTokenOperator;
    char opChar = 0;
    std::int32_t itemIndex = -1;
    std::string_view text;
    FieldRef ref;
  };
  TokenMemo memo_;
  // A read hands the memo out only when it begins at one of these two (see ReadUnkeptToken).
  void InvalidateMemo() { memo_.entry = memo_.start = static_cast<std::size_t>(-1); }
  // What the default item (`namesItem_` when checked) said of its names in this text, for
  // TakeKeptName. Cleared by Reset.
  bool namesChecked_ = false;
  const TDataSetItem* namesItem_ = nullptr;
  const void* namesOwner_ = nullptr;
  std::uint64_t namesGeneration_ = 0;
  static constexpr std::size_t kNoResolved = static_cast<std::size_t>(-1);
};

}  // namespace logquery
