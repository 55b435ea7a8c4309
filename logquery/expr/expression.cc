// The engine: tokenizer, both grammars, operator rules, name resolution and entry operations.
#include "logquery/expr/expression.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "logquery/expr/entity_access.h"
#include "logquery/expr/functions.h"
#include "logquery/expr/items.h"
#include "logquery/expr/messages.h"
#include "platform/core/code_page.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/collation.h"
#include "platform/vcl/message_box.h"

namespace logquery {
namespace {

using core::Variant;

// Nesting deeper than this (parentheses, "^" chains, conditions) is refused as a syntax error
// rather than run into the end of the stack: display formats are one line of a few tokens.
constexpr int kMaxDepth = 200;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHigh(unsigned char c) { return c >= 0xA0; }
bool IsNameStart(unsigned char c) { return IsLetter(c) || c == '_' || IsHigh(c); }
bool IsNamePart(unsigned char c) { return IsNameStart(c) || IsDigit(c) || c == '.'; }
bool IsMarkerPart(unsigned char c) { return c == '&' || c == '?' || IsDigit(c); }
// Whether a short token holds a ".": a plain loop, cheaper than a library search for the few
// bytes of a number or a name.
bool HasPoint(std::string_view token) {
  for (const char c : token) {
    if (c == '.') return true;
  }
  return false;
}
bool IsOperatorByte(unsigned char c) {
  switch (c) {
    case '$':
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '^':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// The value of a number token: a double when it has a point, else a whole number; text that
// does not read (too many digits) is 0.
Variant NumberValue(std::string_view token) {
  if (HasPoint(token)) {
    double number = 0;
    return core::TryStrToFloat(token, &number) ? Variant(number) : Variant(0LL);
  }
  std::int64_t number = 0;
  return Variant(static_cast<long long>(core::ParseDecimal(token, &number) ? number : 0));
}

bool IsEmptyKind(const Variant& v) { return v.IsEmpty() || v.IsNull(); }
bool IsFloatKind(const Variant& v) {
  return v.VarType() == core::kVarSingle || v.VarType() == core::kVarDouble;
}
bool IsCurrencyKind(const Variant& v) { return v.VarType() == core::kVarCurrency; }

// Arithmetic of two numeric values by the Variant type's rules: whole numbers (booleans count
// -1 and 0) stay whole while the result fits, currency stays currency, anything floating is a
// double. `op` is '+', '-' or '*'.
Variant Arithmetic(char op, const Variant& left, const Variant& right) {
  if (!IsFloatKind(left) && !IsFloatKind(right)) {
    if (!IsCurrencyKind(left) && !IsCurrencyKind(right)) {
      std::int64_t a = 0, b = 0, result = 0;
      if (left.TryToInt64(&a) && right.TryToInt64(&b)) {
        bool overflow = op == '+'   ? __builtin_add_overflow(a, b, &result)
                        : op == '-' ? __builtin_sub_overflow(a, b, &result)
                                    : __builtin_mul_overflow(a, b, &result);
        if (!overflow) return Variant(static_cast<long long>(result));
      }
    } else if (op != '*') {
      core::Currency a, b;
      std::int64_t result = 0;
      if (left.TryToCurrency(&a) && right.TryToCurrency(&b) &&
          !(op == '+' ? __builtin_add_overflow(a.scaled, b.scaled, &result)
                      : __builtin_sub_overflow(a.scaled, b.scaled, &result))) {
        return Variant(core::Currency{result});
      }
    } else {
      double a = 0, b = 0;
      core::Currency product;
      if (left.TryToDouble(&a) && right.TryToDouble(&b) && Variant(a * b).TryToCurrency(&product)) {
        return Variant(product);
      }
    }
  }
  double a = 0, b = 0;
  (void)left.TryToDouble(&a);
  (void)right.TryToDouble(&b);
  return Variant(op == '+' ? a + b : op == '-' ? a - b : a * b);
}

double DoubleOf(const Variant& v) {
  double d = 0;
  (void)v.TryToDouble(&d);
  return d;
}

// A relation's numeric side: the value times 10000, truncated toward zero, held to 64 bits.
// The product is a double on purpose: 1.0001 * 10000 rounds to 10001 there, while a wider type
// keeps 10000.99999... and truncates it to 10000.
std::int64_t Scaled(double value) {
  if (std::isnan(value)) return 0;
  const double scaled = std::trunc(value * 10000.0);
  if (scaled >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

ExpressionErrorPresenter installedPresenter = nullptr;

}  // namespace

// ---- construction and items -----------------------------------------------------------------

class TSysExpression::DepthGuard {
 public:
  explicit DepthGuard(TSysExpression* engine) : engine_(engine) {
    if (++engine_->depth_ > kMaxDepth) RaiseTooDeep();
  }
  ~DepthGuard() { --engine_->depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  [[noreturn]] void RaiseTooDeep() {
    --engine_->depth_;
    engine_->RaiseError(expr_text::ToHost(expr_text::kSyntaxError));
  }
  TSysExpression* engine_;
};

namespace {

// The item list of the engine destroyed last on this thread, cut back to the built-ins' twenty
// slots and handed to the next engine built here: the entity layer builds and drops one per
// display cell. The built-ins that engine made (bits of `made`) stay in their slots: they hold
// nothing but their name, argument count and the help text of the code page they were made
// in (`codePage`), so the next engine takes them over under the same code page.
struct SpareItemList {
  SpareItemList() = default;
  SpareItemList(const SpareItemList&) = delete;
  SpareItemList& operator=(const SpareItemList&) = delete;
  // Runs at thread exit; an engine the thread destroys after that (a static one of the main
  // thread) keeps its buffer to itself.
  ~SpareItemList() { closed = true; }
  std::vector<std::unique_ptr<TVCFItem>> items;
  std::uint32_t made = 0;
  int codePage = 0;
  // The data item that engine made for its entity: the next engine attaching the same entity,
  // still of the same class over the same data set, takes it over. It holds nothing else.
  std::unique_ptr<TDataObjItem> dataObject;
  bool closed = false;
};

thread_local SpareItemList spareItems;

constexpr std::uint32_t kAllBuiltins = (std::uint32_t{1} << kBuiltinFunctionCount) - 1;

}  // namespace

TSysExpression::TSysExpression() {
  pendingBuiltins_ = kAllBuiltins;
  // Empty, or a spare list holding the built-ins' twenty slots.
  if (!spareItems.closed) items_.swap(spareItems.items);
  if (items_.size() == kBuiltinFunctionCount) {
    const bool sameCodePage = spareItems.codePage == core::HostCodePage();
    for (std::uint32_t made = spareItems.made; made != 0; made &= made - 1) {
      const auto index = static_cast<std::size_t>(std::countr_zero(made));
      if (sameCodePage) {
        items_[index]->Rebind(this);
        pendingBuiltins_ &= ~(std::uint32_t{1} << index);
      } else {
        items_[index].reset();
      }
    }
    spareItems.made = 0;
    return;
  }
  items_.reserve(24);  // the built-ins and the few items a caller adds
  items_.resize(kBuiltinFunctionCount);
}

const std::vector<std::unique_ptr<TVCFItem>>& TSysExpression::Items() const {
  for (std::size_t i = 0; pendingBuiltins_ != 0; ++i) ItemAt(i);
  return items_;
}

TVCFItem* TSysExpression::ItemAt(std::size_t index) const {
  if (index < kBuiltinFunctionCount && (pendingBuiltins_ >> index & 1U) != 0) {
    // The engine itself is never const: only the item list is read through const calls.
    items_[index] = MakeBuiltinFunction(index, const_cast<TSysExpression*>(this));
    pendingBuiltins_ &= ~(std::uint32_t{1} << index);
  }
  return items_[index].get();
}

std::int32_t TSysExpression::FindItem(std::string_view name) const {
  // Items 0-19 are the built-ins, in their fixed order, whatever was added after them.
  const std::int32_t builtin = FindBuiltinFunction(name);
  if (builtin >= 0) return builtin;
  for (std::size_t i = kBuiltinFunctionCount; i < items_.size(); ++i) {
    const std::string& itemName = items_[i]->ItemName();
    if (itemName.size() != name.size()) continue;
    std::size_t at = 0;
    // `name` upper-cased equals the item's name: compared in place, without a copy.
    while (at < name.size()) {
      const char c = name[at];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c) != itemName[at]) break;
      ++at;
    }
    if (at == name.size()) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TSysExpression::~TSysExpression() {
  // The items go first, in list order, as the list's own destructor would take them; their
  // destructors touch nothing of the engine. Only built-ins a text needed have one; when the
  // list is kept for the next engine of the thread, they stay in it.
  const std::uint32_t made = ~pendingBuiltins_ & kAllBuiltins;
  const bool keep = !spareItems.closed && spareItems.items.capacity() < items_.capacity();
  if (!keep) {
    for (std::uint32_t left = made; left != 0; left &= left - 1) {
      items_[static_cast<std::size_t>(std::countr_zero(left))].reset();
    }
  }
  for (std::size_t i = kBuiltinFunctionCount; i < items_.size(); ++i) {
    if (keep && items_[i].get() == madeDataObject_) {
      spareItems.dataObject.reset(static_cast<TDataObjItem*>(items_[i].release()));
    } else {
      items_[i].reset();
    }
  }
  items_.resize(kBuiltinFunctionCount);
  if (keep) {
    // The list it replaces goes with this engine, built-ins and all.
    spareItems.items.swap(items_);
    spareItems.made = made;
    spareItems.codePage = core::HostCodePage();
  }
}

void TSysExpression::AddDataObject(const ExpressionEntity* entity) {
  if (entity == nullptr || !entity->DataSet().Active()) return;
  std::unique_ptr<TDataObjItem> item;
  if (!spareItems.closed && spareItems.dataObject != nullptr &&
      spareItems.dataObject->EntityPointer() == entity &&
      spareItems.dataObject->BoundDataSet() == &entity->DataSet() &&
      spareItems.dataObject->NamedClass() == entity->ClassID()) {
    item = std::move(spareItems.dataObject);
    item->Rebind(this);
  } else {
    item = std::make_unique<TDataObjItem>(this, entity);
  }
  item->SetListIndex(static_cast<std::int32_t>(items_.size()));
  if (defaultItem_ == nullptr) defaultItem_ = item.get();
  if (madeDataObject_ == nullptr) madeDataObject_ = item.get();
  items_.push_back(std::move(item));
}

void TSysExpression::AddDataSet(dataset::ClientDataSet* dataSet, std::string componentName) {
  if (dataSet == nullptr || !dataSet->Active()) return;
  auto item = std::make_unique<TDataSetItem>(this, dataSet, std::move(componentName));
  item->SetListIndex(static_cast<std::int32_t>(items_.size()));
  if (defaultItem_ == nullptr) defaultItem_ = item.get();
  items_.push_back(std::move(item));
}

void TSysExpression::AddVariable(std::string_view name, const Variant& value) {
  items_.push_back(std::make_unique<TVarItem>(this, core::AsciiUpper(name), value));
}

void TSysExpression::RegisterFunction(std::unique_ptr<TFunc> function) {
  items_.push_back(std::move(function));
}

void TSysExpression::RegisterBuiltins() { RegisterBuiltinFunctions(this); }

core::DateTime TSysExpression::Now() const { return clock_ ? clock_() : core::Now(); }

core::DateTime TSysExpression::Today() const { return std::floor(Now()); }

// ---- tokenizer ------------------------------------------------------------------------------

// One token as the scan sees it, before a name is resolved: where the read began (`entry`),
// where the token starts (after blanks) and where the cursor stands after it. Its text is
// `textSize` bytes at `textFrom` of the text, or of a side buffer (`buffered`) for a quoted
// text whose line breaks were dropped. The End token is an operator token without text.
struct ScannedToken {
  std::size_t entry = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t textFrom = 0;
  std::size_t textSize = 0;
  std::uint8_t kind = kTokenOperator;  // kTokenName for a name, resolved when it is read
  char opChar = 0;
  bool buffered = false;
  // In a kept list: the token a read after this one gives; the last (End) token itself, since
  // a read after the End gives the End again.
  const ScannedToken* following = nullptr;
  // In a kept list: the text, a view of the list's own copy of the text (or of its buffer),
  // which holds the same bytes as the caller's; empty for the End token.
  std::string_view view;
  // In a kept list, for a number token: its value as NumberValue reads it.
  bool real = false;
  double realValue = 0;
  long long wholeValue = 0;
  // In a kept list, for a name without a point: what it resolved to last on this thread, for
  // the default item's names `namesOwner` as of `namesGeneration` (0: nothing kept). A
  // built-in's index, or -1 for the default item's property `prop`.
  mutable const void* namesOwner = nullptr;
  mutable std::uint64_t namesGeneration = 0;
  mutable std::int32_t builtin = -1;
  mutable const ExpressionProperty* prop = nullptr;

  bool IsEnd() const { return kind == kTokenOperator && textSize == 0; }
};

// Every token of one text, from the start up to its End token. Tokens depend on the bytes of
// the text alone, so one scan serves every later engine that runs the same text.
class ScannedText {
 public:
  std::string text;
  std::vector<ScannedToken> tokens;
  std::string buffer;   // the texts of `buffered` tokens
  bool usable = false;  // false: kept only to remember that the text is not worth keeping
  int pins = 0;         // entry operations replaying it now; a pinned text is never replaced

  // The token a read beginning at `cursor` gives, or npos when no read began or started there.
  std::size_t TokenAt(std::size_t cursor) const {
    // Entries strictly increase: every token but the last (End) takes at least one byte.
    std::size_t low = 0, high = tokens.size();
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      if (tokens[mid].entry <= cursor) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low == 0) return kNone;
    const ScannedToken& token = tokens[low - 1];
    return cursor == token.entry || cursor == token.start ? low - 1 : kNone;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

namespace {

// Scans the token a read beginning at `at` gives. A quoted text with line breaks gets its bytes
// appended to `buffer` (cleared first when `freshBuffer`).
ScannedToken ScanRaw(std::string_view text, std::size_t at, std::string* buffer, bool freshBuffer) {
  ScannedToken token;
  token.entry = at;
  // The scan runs on locals and fills the token once at the end of each kind.
  const char* const data = text.data();
  const std::size_t size = text.size();
  auto byteAt = [data](std::size_t pos) { return static_cast<unsigned char>(data[pos]); };
  // Bytes past the token buffer are read and dropped, so that a long token stays one token.
  // Every token but a string with line breaks is one run of bytes of the text, seen in place.
  auto finishRun = [&token, &at](std::size_t from) {
    token.end = at;
    token.textFrom = from;
    token.textSize = std::min(at - from, kMaxTokenBytes);
  };
  while (at < size && (byteAt(at) == ' ' || byteAt(at) == '\t' || byteAt(at) == '\n')) ++at;
  if (at < size && byteAt(at) == ';') at = size;
  token.start = at;
  if (at >= size) {
    token.end = at;
    return token;
  }

  const unsigned char first = byteAt(at);
  const std::size_t from = at;
  if (IsNameStart(first)) {
    ++at;
    while (at < size && IsNamePart(byteAt(at))) ++at;
    finishRun(from);
    const std::string_view word(data + from, token.textSize);
    if (word != "AND" && word != "OR" && word != "NOT") token.kind = kTokenName;
    return token;
  }
  if (IsOperatorByte(first)) {
    ++at;
    finishRun(from);
    token.opChar = static_cast<char>(first);
    return token;
  }
  if (first == '"') {
    token.kind = kTokenString;
    const std::size_t textFrom = at + 1;
    // One pass to the closing quote (or the end), noting a line break on the way: quoted texts
    // are a few bytes, where a library search per question costs more than the loop.
    bool lineBreak = false;
    at = textFrom;
    while (at < size && byteAt(at) != '"') {
      lineBreak = lineBreak || byteAt(at) == '\n';
      ++at;
    }
    if (!lineBreak) {
      finishRun(textFrom);
    } else {
      // Line breaks inside the quotes are dropped; the limit counts the bytes kept.
      if (freshBuffer) buffer->clear();
      token.buffered = true;
      token.textFrom = buffer->size();
      for (std::size_t pos = textFrom; pos < at && token.textSize < kMaxTokenBytes; ++pos) {
        if (byteAt(pos) != '\n') {
          buffer->push_back(static_cast<char>(byteAt(pos)));
          ++token.textSize;
        }
      }
    }
    if (at < size) ++at;  // the closing quote
    token.end = at;
    return token;
  }
  if (first == '&' || first == '?') {
    token.kind = kTokenMarker;
    while (at < size && IsMarkerPart(byteAt(at))) ++at;
    finishRun(from);
    return token;
  }
  if (IsDigit(first)) {
    token.kind = kTokenNumber;
    bool point = false;
    while (at < size) {
      const unsigned char c = byteAt(at);
      if (c == '.' && !point) {
        point = true;
      } else if (!IsDigit(c)) {
        break;
      }
      ++at;
    }
    if (!point && at < size && (byteAt(at) == '&' || byteAt(at) == '?')) {
      token.kind = kTokenMarker;
      while (at < size && IsMarkerPart(byteAt(at))) ++at;
    }
    finishRun(from);
    return token;
  }
  // Any other byte ends the text for good: it is not consumed, so every later read stops here.
  token.end = at;
  return token;
}

// Texts longer than this, or with more tokens, are scanned as they are read and not kept.
constexpr std::size_t kMaxKeptTextBytes = 512;
constexpr std::size_t kMaxKeptTokens = 128;
constexpr std::size_t kKeptTexts = 8;

// The texts this thread ran last, scanned once each: the entity layer runs the same display
// format for every cell of a column, each time on a fresh engine.
class ScannedTextCache {
 public:
  ScannedTextCache() = default;
  ScannedTextCache(const ScannedTextCache&) = delete;
  ScannedTextCache& operator=(const ScannedTextCache&) = delete;
  // Runs at thread exit; an engine that runs a text after that (a static one of the main
  // thread) scans it as it reads.
  ~ScannedTextCache() { closed_ = true; }

  // The scanned tokens of `text`, pinned until Unpin; null when the text is not kept.
  ScannedText* Pin(std::string_view text) {
    if (closed_ || text.size() > kMaxKeptTextBytes) return nullptr;
    ScannedText* found = Same(entries_[lastHit_].get(), text) ? entries_[lastHit_].get() : nullptr;
    for (std::size_t i = 0; found == nullptr && i < kKeptTexts; ++i) {
      if (Same(entries_[i].get(), text)) {
        found = entries_[i].get();
        lastHit_ = i;
      }
    }
    if (found == nullptr) found = Scan(text);
    if (found == nullptr || !found->usable) return nullptr;
    ++found->pins;
    return found;
  }

  static void Unpin(ScannedText* scanned) {
    if (scanned != nullptr) --scanned->pins;
  }

 private:
  static bool Same(const ScannedText* scanned, std::string_view text) {
    return scanned != nullptr && scanned->text.size() == text.size() &&
           std::memcmp(scanned->text.data(), text.data(), text.size()) == 0;
  }

  // Scans `text` into the next slot no running operation holds; null when every slot is held.
  ScannedText* Scan(std::string_view text) {
    std::size_t slot = kKeptTexts;
    for (std::size_t i = 0; i < kKeptTexts; ++i) {
      const std::size_t candidate = (nextSlot_ + i) % kKeptTexts;
      if (entries_[candidate] == nullptr || entries_[candidate]->pins == 0) {
        slot = candidate;
        break;
      }
    }
    if (slot == kKeptTexts) return nullptr;
    nextSlot_ = (slot + 1) % kKeptTexts;
    lastHit_ = slot;
    if (entries_[slot] == nullptr) entries_[slot] = std::make_unique<ScannedText>();
    ScannedText& scanned = *entries_[slot];
    scanned.text.assign(text);
    scanned.tokens.clear();
    scanned.buffer.clear();
    scanned.usable = false;
    for (std::size_t at = 0; scanned.tokens.size() < kMaxKeptTokens;) {
      const ScannedToken token = ScanRaw(text, at, &scanned.buffer, false);
      scanned.tokens.push_back(token);
      if (token.IsEnd()) {
        scanned.usable = true;
        break;
      }
      at = token.end;
    }
    // The views and links last: the buffer and the list have stopped growing.
    for (ScannedToken& token : scanned.tokens) {
      token.following = &token == &scanned.tokens.back() ? &token : &token + 1;
      if (!token.IsEnd()) {
        token.view = std::string_view(
            (token.buffered ? scanned.buffer.data() : scanned.text.data()) + token.textFrom,
            token.textSize);
      }
      if (token.kind == kTokenNumber) {
        const Variant value = NumberValue(token.view);
        token.real = value.VarType() == core::kVarDouble;
        if (token.real) {
          token.realValue = value.ToDouble();
        } else {
          token.wholeValue = static_cast<long long>(value.ToInt64());
        }
      }
    }
    return &scanned;
  }

  std::unique_ptr<ScannedText> entries_[kKeptTexts];
  std::size_t lastHit_ = 0;
  std::size_t nextSlot_ = 0;
  bool closed_ = false;
};

thread_local ScannedTextCache scannedTexts;

}  // namespace

// Binds an entry operation to its text and lets the text go when the operation ends, however it
// ends (a data layer error passes through the entry operations). Holds the text's scanned
// tokens for as long, so that an operation run inside it (a function of the caller's that
// evaluates on this thread) cannot replace them.
class TSysExpression::TextScope {
 public:
  TextScope(TSysExpression* engine, std::string_view text)
      : engine_(engine), scanned_(scannedTexts.Pin(text)) {
    engine_->Reset(text, scanned_);
  }
  ~TextScope() {
    engine_->Release();
    ScannedTextCache::Unpin(scanned_);
  }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  TSysExpression* engine_;
  ScannedText* scanned_;
};

void TSysExpression::Reset(std::string_view text, const ScannedText* scanned) {
  text_ = text;
  cursor_ = 0;
  tokenStart_ = 0;
  tokenKind_ = kTokenOperator;
  itemIndex_ = -1;
  tokenText_ = {};
  tokenRef_ = {};
  skipMode_ = false;
  depth_ = 0;
  resolvedStart_ = kNoResolved;
  InvalidateMemo();
  namesChecked_ = false;
  opChar_ = 0;
  replay_ = scanned;
  replayToken_ = nullptr;
  replayTaken_ = nullptr;
  replayNext_ = scanned != nullptr ? scanned->tokens.data() : nullptr;
}

void TSysExpression::Release() {
  text_ = {};
  cursor_ = 0;
  tokenStart_ = 0;
  tokenKind_ = kTokenOperator;
  itemIndex_ = -1;
  tokenText_ = {};
  tokenRef_ = {};
  resolvedStart_ = kNoResolved;
  InvalidateMemo();
  namesChecked_ = false;
  opChar_ = 0;
  replay_ = nullptr;
  replayToken_ = nullptr;
  replayTaken_ = nullptr;
  replayNext_ = nullptr;
}

void TSysExpression::NextToken() {
  // Every read of a kept text comes here. A read takes the token after the current one, or the
  // current one again after UngetToken (replayNext_ says which), when it begins where that
  // token's read began or where it starts: a token is the only one a read beginning there can
  // give. Every other read of a kept text, and every read of a text not kept, leaves the path.
  const ScannedToken* const next = replayNext_;
  if (next != nullptr && (cursor_ == next->entry || cursor_ == next->start)) [[likely]] {
    if (next == replayTaken_ && skipMode_ == replayTakenSkip_) {
      // The current token again, after UngetToken: everything but the cursor still stands as
      // its read left it (a name resolved in the same skip mode resolves alike).
      cursor_ = next->end;
      replayNext_ = next->following;
      return;
    }
    TakeKeptToken(next);
    return;
  }
  ReadOtherToken();
}

void TSysExpression::TakeKeptToken(const ScannedToken* token) {
  replayToken_ = token;
  replayNext_ = token->following;
  cursor_ = token->end;
  tokenStart_ = token->start;
  tokenKind_ = token->kind;
  opChar_ = token->opChar;
  itemIndex_ = -1;
  tokenText_ = token->view;
  // A name whose answer for this entity's names is kept is taken here; any other is resolved.
  if (token->kind == kTokenName) {
    replayTaken_ = nullptr;  // until the read is complete: a name that fails raises
    if (!TakeKeptName(*token)) ResolveName();
  }
  replayTaken_ = token;
  replayTakenSkip_ = skipMode_;
}

void TSysExpression::ReadOtherToken() {
  if (replay_ == nullptr) {
    ReadUnkeptToken();
    return;
  }
  // Any read that begins where a token's read began or where it starts is that token; a read
  // beginning anywhere else is scanned.
  const std::size_t index = replay_->TokenAt(cursor_);
  if (index != ScannedText::kNone) {
    TakeKeptToken(&replay_->tokens[index]);
    return;
  }
  replayToken_ = nullptr;
  replayTaken_ = nullptr;
  ScanToken();
}

bool TSysExpression::TakeKeptName(const ScannedToken& token) {
  // The same test as ResolveNameUncached's for a kept answer; a name with a point is never kept
  // (namesGeneration stays 0), and neither is anything while the entity reports generation 0.
  if (token.namesGeneration == 0) return false;
  // The default item's names are asked for once per text, like the memo of ResolveName assumes
  // them not to change while the text runs; again only if the default item is another by then.
  if (!namesChecked_ || namesItem_ != defaultItem_) {
    namesOwner_ = nullptr;
    namesGeneration_ = std::numeric_limits<std::uint64_t>::max();  // no default item
    if (defaultItem_ != nullptr) namesGeneration_ = defaultItem_->NameGeneration(&namesOwner_);
    namesItem_ = defaultItem_;
    namesChecked_ = true;
  }
  if (namesGeneration_ != token.namesGeneration || namesOwner_ != token.namesOwner) return false;
  tokenKind_ = kTokenItem;
  tokenRef_ = {};
  if (token.builtin >= 0) {
    itemIndex_ = token.builtin;
  } else {
    itemIndex_ = defaultItem_->ListIndex();
    tokenRef_.prop = token.prop;
  }
  return true;
}

void TSysExpression::ReadUnkeptToken() {
  // Texts not kept: the grammars step back one token (UngetToken) and read it again three times
  // in a typical condition, so the token read last is kept and handed out again when a read
  // begins where its read began or where it starts (nothing but blanks between), as long as the
  // skip mode it was resolved in holds.
  if ((cursor_ == memo_.start || cursor_ == memo_.entry) && memo_.skip == skipMode_) {
    cursor_ = memo_.end;
    tokenStart_ = memo_.start;
    tokenKind_ = memo_.kind;
    opChar_ = memo_.opChar;
    itemIndex_ = memo_.itemIndex;
    tokenText_ = memo_.text;
    tokenRef_ = memo_.ref;
    return;
  }
  const std::size_t entry = cursor_;
  ScanToken();
  // Reached only for a complete token: an undefined name raises and is never kept.
  memo_.entry = entry;
  memo_.start = tokenStart_;
  memo_.end = cursor_;
  memo_.skip = skipMode_;
  memo_.kind = tokenKind_;
  memo_.opChar = opChar_;
  memo_.itemIndex = itemIndex_;
  memo_.text = tokenText_;
  memo_.ref = tokenRef_;
}

void TSysExpression::ScanToken() {
  const ScannedToken token = ScanRaw(text_, cursor_, &tokenBuffer_, true);
  cursor_ = token.end;
  tokenStart_ = token.start;
  tokenKind_ = token.kind;
  opChar_ = token.opChar;
  itemIndex_ = -1;
  if (token.IsEnd()) {
    tokenText_ = {};
  } else {
    tokenText_ = std::string_view(
        (token.buffered ? tokenBuffer_.data() : text_.data()) + token.textFrom, token.textSize);
  }
  if (token.kind == kTokenName) ResolveName();
}

void TSysExpression::ResolveName() {
  if (resolvedStart_ == tokenStart_ && resolvedSkip_ == skipMode_) {
    tokenKind_ = kTokenItem;
    itemIndex_ = resolvedIndex_;
    tokenRef_ = resolvedRef_;
    return;
  }
  tokenRef_ = {};
  ResolveNameUncached();
  resolvedStart_ = tokenStart_;  // reached only when resolved: failures raise
  resolvedSkip_ = skipMode_;
  resolvedIndex_ = itemIndex_;
  resolvedRef_ = tokenRef_;
}

void TSysExpression::ResolveNameUncached() {
  // A name without a point resolves to the default item's property or else to a built-in (or
  // an item the caller added, or nothing), whatever the skip mode. The first two answers
  // depend only on the name and the default item's names, so a kept token keeps them for the
  // next engine over the same entity: the entity layer resolves a format's names per cell.
  const ScannedToken* kept = nullptr;
  const void* owner = nullptr;
  std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();  // no default item
  if (replayToken_ != nullptr && !HasPoint(tokenText_)) {
    if (defaultItem_ != nullptr) generation = defaultItem_->NameGeneration(&owner);
    if (generation != 0) kept = replayToken_;
  }
  if (kept != nullptr && kept->namesGeneration == generation && kept->namesOwner == owner) {
    tokenKind_ = kTokenItem;
    if (kept->builtin >= 0) {
      itemIndex_ = kept->builtin;
    } else {
      itemIndex_ = defaultItem_->ListIndex();
      tokenRef_.prop = kept->prop;
    }
    return;
  }
  auto keep = [kept, owner, generation](std::int32_t builtin, const ExpressionProperty* prop) {
    if (kept == nullptr) return;
    kept->namesOwner = owner;
    kept->namesGeneration = generation;
    kept->builtin = builtin;
    kept->prop = prop;
  };
  if (defaultItem_ != nullptr && defaultItem_->FindField(tokenText_, &tokenRef_)) {
    tokenKind_ = kTokenItem;
    itemIndex_ = defaultItem_->ListIndex();
    keep(-1, tokenRef_.prop);
    return;
  }
  if (skipMode_ && HasPoint(tokenText_)) {
    // A qualified name in a discarded branch is not looked up; without a data item it reads as
    // Null (index -1).
    tokenKind_ = kTokenItem;
    itemIndex_ = defaultItem_ != nullptr ? defaultItem_->ListIndex() : -1;
    return;
  }
  const std::int32_t found = FindItem(tokenText_);
  if (found >= 0) {
    tokenKind_ = kTokenItem;
    itemIndex_ = found;
    if (found < static_cast<std::int32_t>(kBuiltinFunctionCount)) keep(found, nullptr);
    return;
  }
  RaiseError(expr_text::ToHost(expr_text::kUndefinedBefore) + std::string(tokenText_) +
             expr_text::ToHost(expr_text::kUndefinedAfter));
}

void TSysExpression::UngetToken() {
  cursor_ = tokenStart_;
  // The read after this one begins where the current token starts: the kept token itself.
  if (replayToken_ != nullptr) replayNext_ = replayToken_;
}

void TSysExpression::RaiseError(std::string_view message) {
  lastError_ = std::string(message);
  const std::size_t end = std::min(cursor_, text_.size());
  errorPosition_ = static_cast<std::int32_t>(
      core::CountChars(std::string_view(text_).substr(0, end), core::HostCodePage()));
  throw TExpErr(lastError_);
}

// ---- expression grammar -------------------------------------------------------------------

// Every operand of an expression goes down all three levels, and a display format's operands
// mostly stand alone: each level's first operand is read inline (SumBody, TermBody, PowerBody
// and the operand make one function of them all), the later operands of a level through the
// level's own function.

inline Variant TSysExpression::OperandValue() {
  switch (tokenKind_) {
    case kTokenNumber: {
      // A replayed token comes with its value, read when the text was scanned.
      if (replayToken_ != nullptr) {
        const ScannedToken& token = *replayToken_;
        return token.real ? Variant(token.realValue) : Variant(token.wholeValue);
      }
      return NumberValue(tokenText_);
    }
    case kTokenString:
    case kTokenMarker:
      return Variant(tokenText_);
    case kTokenItem:
      return ItemValue();
    default:
      RaiseError(expr_text::ToHost(expr_text::kSyntaxError));
  }
}

// Every operand passes through here: the value is built where the caller keeps it (OperandValue
// and ItemValue return prvalues or a single named result), since moving a Variant costs about as
// much as reading a field.
inline Variant TSysExpression::ParseOperand() {
  Variant value = OperandValue();
  NextToken();
  return value;
}

inline Variant TSysExpression::PowerBody() {
  DepthGuard guard(this);
  // At a number, text, marker or name there is no sign to read and no parenthesis to open:
  // ParseSigned and ParsePrimary would only pass the operand through, and every operand of a
  // display format comes this way. Operator tokens (the End token among them) take the full
  // path, which raises where they cannot begin an operand.
  Variant value = tokenKind_ != kTokenOperator ? ParseOperand() : ParseSigned();
  if (IsOp('^')) {
    NextToken();
    const Variant right = ParsePower();
    value = Power(value, right);
  }
  return value;
}

inline Variant TSysExpression::TermBody() {
  Variant value = PowerBody();
  while (IsOp('*') || IsOp('/')) {
    const bool times = tokenText_ == "*";
    NextToken();
    const Variant right = ParsePower();
    value = times ? Multiply(value, right) : Divide(value, right);
  }
  return value;
}

inline Variant TSysExpression::SumBody() {
  DepthGuard guard(this);
  Variant value = TermBody();
  while (IsOp('+') || IsOp('-')) {
    const bool plus = tokenText_ == "+";
    NextToken();
    const Variant right = ParseTerm();
    value = plus ? Add(value, right) : Subtract(value, right);
  }
  return value;
}

Variant TSysExpression::ParseSum() { return SumBody(); }

Variant TSysExpression::ParseTerm() { return TermBody(); }

Variant TSysExpression::ParsePower() { return PowerBody(); }

Variant TSysExpression::ParseSigned() {
  bool minus = false;
  if (IsOp('+') || IsOp('-')) {
    minus = tokenText_ == "-";
    NextToken();
  }
  // One named result, returned in place: a second return (or a conditional expression) would
  // move or copy the value on the way out of every operand.
  Variant value = ParsePrimary();
  if (minus) value = Negate(value);
  return value;
}

Variant TSysExpression::ParsePrimary() {
  if (IsOp('(')) {
    NextToken();
    Variant value = ParseSum();
    if (!IsOp(')')) RaiseError(expr_text::ToHost(expr_text::kUnbalanced));
    NextToken();
    return value;
  }
  return ParseOperand();
}

Variant TSysExpression::ItemValue() {
  Variant value;
  if (itemIndex_ < 0 || static_cast<std::size_t>(itemIndex_) >= items_.size()) {
    value = Variant::Null();
  } else {
    const auto index = static_cast<std::size_t>(itemIndex_);
    // ItemAt's work only for a built-in not made yet.
    TVCFItem* item = index < kBuiltinFunctionCount && (pendingBuiltins_ >> index & 1U) != 0
                         ? ItemAt(index)
                         : items_[index].get();
    if (item->ItemKind() == kItemData) {
      // The name is a view of the text, which outlives the read; the reference is what the
      // item found for this very name (or empty), copied before the read moves the tokens.
      const FieldRef ref = tokenRef_;
      static_cast<TDataSetItem*>(item)->GetFieldValue(ref, tokenText_, &value);
    } else {
      item->GetValue(&value);
    }
  }
  return value;
}

Variant TSysExpression::ParseArgument() {
  // Only the End token counts as a missing argument: an empty string literal is a value.
  if (AtEnd()) RaiseError(expr_text::ToHost(expr_text::kSyntaxError));
  Variant value = SumBody();
  UngetToken();
  return value;
}

// ---- operator rules -------------------------------------------------------------------------

void TSysExpression::Mismatch() {
  if (!skipMode_) RaiseError(expr_text::ToHost(expr_text::kTypeMismatch));
}

Variant TSysExpression::Add(const Variant& left, const Variant& right) {
  if (IsEmptyKind(left)) return right;
  if (IsEmptyKind(right)) {
    if (left.IsNumeric() || left.IsDate() || left.IsString()) return left;
  } else if (left.IsNumeric()) {
    if (right.IsNumber()) return Arithmetic('+', left, right);
    if (right.IsDate()) return Variant::FromDate(DoubleOf(left) + right.ToDate());
  } else if (left.IsDate()) {
    if (right.IsNumber()) return Variant::FromDate(left.ToDate() + DoubleOf(right));
  } else if (left.IsString()) {
    if (right.IsString()) return Variant(left.ToByteString() + right.ToByteString());
  }
  Mismatch();
  return left;
}

Variant TSysExpression::Subtract(const Variant& left, const Variant& right) {
  if (IsEmptyKind(left)) {
    if (IsEmptyKind(right)) return right;
    if (right.IsNumber()) return Negate(right);
  } else if (IsEmptyKind(right)) {
    if (left.IsNumeric() || left.IsDate() || left.IsString()) return left;
  } else if (left.IsNumeric()) {
    if (right.IsNumber()) return Arithmetic('-', left, right);
  } else if (left.IsDate()) {
    // A date minus a date is the number of days between them, still typed as a date.
    if (right.IsNumber() || right.IsDate()) {
      return Variant::FromDate(left.ToDate() - DoubleOf(right));
    }
  } else if (left.IsString()) {
    if (right.IsString()) {
      return Variant(std::string(core::TrimRight(left.ToByteString())) +
                     std::string(core::TrimLeft(right.ToByteString())));
    }
  }
  Mismatch();
  return left;
}

Variant TSysExpression::Multiply(const Variant& left, const Variant& right) {
  if (IsEmptyKind(left) || IsEmptyKind(right)) return Variant::Null();
  if (left.IsNumeric() && right.IsNumber()) return Arithmetic('*', left, right);
  Mismatch();
  return left;
}

Variant TSysExpression::Divide(const Variant& left, const Variant& right) {
  if (IsEmptyKind(left) || IsEmptyKind(right)) return Variant::Null();
  if (!left.IsNumeric() && !right.IsNumeric()) {
    Mismatch();
    return left;
  }
  if (skipMode_) return left;
  double a = 0, b = 0;
  // One side may be a text or a date; one that has no number in it is a mismatch too.
  if (!left.TryToDouble(&a) || !right.TryToDouble(&b)) Mismatch();
  if (std::fabs(b) < 0.01) RaiseError(expr_text::ToHost(expr_text::kDivisorZero));
  return Variant(a / b);
}

Variant TSysExpression::Power(const Variant& left, const Variant& right) {
  if (IsEmptyKind(left)) return left;
  if (!left.IsNumeric() && !right.IsNumeric()) {
    Mismatch();
    return left;
  }
  double a = 0, b = 0;
  if (!left.TryToDouble(&a) || !right.TryToDouble(&b)) {
    Mismatch();
    return Variant::Null();
  }
  return Variant(std::pow(a, b));
}

Variant TSysExpression::Negate(const Variant& value) {
  if (IsEmptyKind(value)) return Variant();
  if (value.IsString()) return Variant(std::string(core::TrimLeft(value.ToByteString())));
  if (value.IsNumber()) {
    if (IsFloatKind(value)) return Variant(-value.ToDouble());
    if (IsCurrencyKind(value)) {
      const core::Currency c = value.ToCurrency();
      if (c.scaled != std::numeric_limits<std::int64_t>::min()) {
        return Variant(core::Currency{-c.scaled});
      }
      return Variant(-value.ToDouble());
    }
    const std::int64_t whole = value.ToInt64();
    if (whole == std::numeric_limits<std::int64_t>::min()) return Variant(-value.ToDouble());
    return Variant(static_cast<long long>(-whole));
  }
  Mismatch();
  return value;
}

// ---- condition grammar --------------------------------------------------------------------

bool TSysExpression::ParseCondition() {
  DepthGuard guard(this);
  bool result = ParseAndTerm();
  while (IsOperator("OR")) {
    const bool right = ParseAndTerm();  // both sides always run
    result = result || right;
  }
  return result;
}

bool TSysExpression::ParseAndTerm() {
  bool result = ParseNotTerm();
  while (IsOperator("AND")) {
    const bool right = ParseNotTerm();
    result = result && right;
  }
  return result;
}

bool TSysExpression::ParseNotTerm() {
  NextToken();
  if (IsOperator("NOT")) {
    NextToken();
    return !ParseBoolFactor();
  }
  return ParseBoolFactor();
}

bool TSysExpression::ParseBoolFactor() {
  if (IsOp('(')) {
    const bool result = ParseCondition();
    if (!IsOp(')')) RaiseError(expr_text::ToHost(expr_text::kUnbalanced));
    NextToken();
    return result;
  }
  UngetToken();
  const bool result = ParseRelation();
  NextToken();
  return result;
}

bool TSysExpression::ParseRelation() {
  enum class Op { kContains, kEqual, kGreater, kGreaterEqual, kLess, kLessEqual, kNotEqual };
  NextToken();
  const Variant left = ParseArgument();
  NextToken();
  Op op = Op::kEqual;
  const char first = tokenKind_ == kTokenOperator && tokenText_.size() == 1 ? tokenText_[0] : 0;
  // The second byte of ">=", "<=" and "<>" is read raw, right after the first.
  const char next = cursor_ < text_.size() ? text_[cursor_] : 0;
  switch (first) {
    case '$':
      op = Op::kContains;
      break;
    case '=':
      op = Op::kEqual;
      break;
    case '>':
      op = next == '=' ? Op::kGreaterEqual : Op::kGreater;
      break;
    case '<':
      op = next == '=' ? Op::kLessEqual : next == '>' ? Op::kNotEqual : Op::kLess;
      break;
    default:
      RaiseError(expr_text::ToHost(expr_text::kBadCondition));
  }
  if (op == Op::kGreaterEqual || op == Op::kLessEqual || op == Op::kNotEqual) ++cursor_;
  NextToken();
  const Variant right = ParseArgument();

  if (!skipMode_ && !(left.IsNumeric() && right.IsNumeric()) && left.VarType() != right.VarType()) {
    RaiseError(expr_text::ToHost(expr_text::kRelationTypes));
  }
  int order = 0;
  if (left.IsString()) {
    std::string a, b;
    if (!left.TryToByteString(&a) || !right.TryToByteString(&b)) return false;
    if (op == Op::kContains) {
      return !b.empty() && core::AsciiUpper(a).find(core::AsciiUpper(b)) != std::string::npos;
    }
    order = dataset::CollateCompare(a, b, core::HostCodePage());
  } else if (left.IsNumeric()) {
    if (op == Op::kContains) return false;
    std::int64_t wholeLeft = 0, wholeRight = 0;
    if (left.TryGetWhole(&wholeLeft) && right.TryGetWhole(&wholeRight)) {
      // Exact: scaling whole numbers by 10000 keeps their order.
      order = wholeLeft < wholeRight ? -1 : wholeLeft > wholeRight ? 1 : 0;
    } else {
      double b = 0;
      if (!right.TryToDouble(&b)) return false;
      const std::int64_t sa = Scaled(DoubleOf(left)), sb = Scaled(b);
      order = sa < sb ? -1 : sa > sb ? 1 : 0;
    }
  } else {
    if (!skipMode_) RaiseError(expr_text::ToHost(expr_text::kRelationError));
    return false;
  }
  switch (op) {
    case Op::kEqual:
      return order == 0;
    case Op::kGreater:
      return order > 0;
    case Op::kGreaterEqual:
      return order >= 0;
    case Op::kLess:
      return order < 0;
    case Op::kLessEqual:
      return order <= 0;
    case Op::kNotEqual:
      return order != 0;
    case Op::kContains:
      break;
  }
  return false;
}

std::int32_t TSysExpression::ReadIntArgument(bool allowEmpty) {
  NextToken();
  if (allowEmpty && IsOp(',')) return 0;
  const Variant value = ParseSum();
  double number = 0;
  if (!value.IsNumeric() || !value.TryToDouble(&number)) return 0;
  std::int32_t result = 0;
  if (!core::ParseDecimal(core::FormatFloat("###0", number), &result)) {
    RaiseError(expr_text::ToHost(expr_text::kIntegerArgument));
  }
  return result;
}

// ---- entry operations -----------------------------------------------------------------------

Variant TSysExpression::Evaluate(std::string_view text) {
  const TextScope scope(this, text);
  NextToken();
  // One named result, built in place and returned in place.
  Variant value = AtEnd() ? Variant() : ParseArgument();
  if (!AtEnd()) RaiseError(expr_text::ToHost(expr_text::kSyntaxError));
  return value;
}

bool TSysExpression::TryEvaluate(std::string_view text, Variant* value, bool showErrors) {
  const TextScope scope(this, text);
  try {
    NextToken();
    if (AtEnd()) return true;  // nothing to evaluate: the value stays as it was
    Variant result = ParseArgument();
    if (!AtEnd()) RaiseError(expr_text::ToHost(expr_text::kSyntaxError));
    *value = std::move(result);
    return true;
  } catch (const TExpErr&) {
    skipMode_ = false;
    if (showErrors) ShowError();
    return false;
  }
}

bool TSysExpression::ExecuteAssignments(std::string_view text, bool showErrors) {
  const TextScope scope(this, text);
  try {
    NextToken();
    if (tokenKind_ == kTokenOperator) return true;
    for (;;) {
      const std::string target(tokenText_);  // the tokens move on before it is assigned
      NextToken();
      if (!IsOp('=')) RaiseError(expr_text::ToHost(expr_text::kMissingAssign));
      NextToken();
      const Variant value = ParseArgument();
      Assign(target, value);
      NextToken();
      if (IsOp(',')) {
        NextToken();
        continue;
      }
      if (tokenKind_ == kTokenOperator) return true;
      // A statement followed by a name or literal without a comma: that token is dropped and
      // the list reads on after it.
      NextToken();
    }
  } catch (const TExpErr&) {
    skipMode_ = false;
    if (showErrors) ShowError();
    return false;
  }
}

void TSysExpression::Assign(std::string_view target, const Variant& value) {
  TVCFItem* item = nullptr;
  auto byName = [this](std::string_view name) -> TVCFItem* {
    const std::int32_t found = FindItem(name);
    return found >= 0 ? ItemAt(static_cast<std::size_t>(found)) : nullptr;
  };
  const std::size_t dot = target.find('.');
  if (dot != std::string_view::npos) item = byName(target.substr(0, dot));
  if (item == nullptr) {
    if (defaultItem_ != nullptr && defaultItem_->FindField(target)) {
      item = defaultItem_;
    } else {
      item = byName(target);
    }
  }
  if (item == nullptr) {
    AddVariable(target, value);
    return;
  }
  switch (item->ItemKind()) {
    case kItemVariable:
      static_cast<TVarItem*>(item)->VarValue = value;
      break;
    case kItemData:
      static_cast<TDataSetItem*>(item)->SetFieldValue(target, value);
      break;
    default:
      RaiseError("\"" + std::string(target) + "\"" + expr_text::ToHost(expr_text::kKeywordTarget));
  }
}

void TSysExpression::ShowError() const {
  const ExpressionErrorPresenter presenter = installedPresenter;
  (presenter != nullptr ? presenter : ShowExpressionError)(lastError_);
}

void SetExpressionErrorPresenter(ExpressionErrorPresenter presenter) {
  installedPresenter = presenter;
}

void ShowExpressionError(std::string_view message) {
  // The system beep: the terminal bell, when a person may hear it.
  if (isatty(STDERR_FILENO) == 1) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
  vcl::MessageBoxRequest request;
  request.caption = expr_text::ToHost(expr_text::kCaption);
  request.text = std::string(message);
  request.icon = vcl::MsgIcon::kStop;
  vcl::CurrentResponder().AnswerMessageBox(request);
}

namespace expr_text {
std::string ToHost(std::string_view utf8) { return core::Utf8ToHost(utf8); }
}  // namespace expr_text

}  // namespace logquery
