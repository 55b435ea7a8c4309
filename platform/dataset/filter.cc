// Filter texts: a recursive-descent parser and a tree evaluator over raw row values.
#include "platform/dataset/filter.h"

#include <cmath>
#include <optional>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"
#include "platform/dataset/collation.h"

namespace dataset {

// Compiles a filter text into a tree of Nodes and tests rows against that tree. Parser reads
// tokens on demand with Advance and descends through ParseOr, ParseAnd and ParseFactor. At each
// comparison it calls Resolve, so literals already carry the class of their field, and unknown
// names or mismatched types surface in Compile rather than per row. Errors are recorded in the
// parser and thrown as Failure, which Compile catches and turns into a message. Matches builds an
// Evaluator over one row's cells and walks the tree, reading values through RowCells and folding
// case when the filter asks for it.
enum class CompareOp { kEq, kNe, kLt, kLe, kGt, kGe };

// An operand as the evaluator sees it: a field, or a literal already converted to the class of
// the field it is compared with.
struct Operand {
  // The default kind is kText. field is an index into the field list given to Compile and is valid
  // only for kField. text keeps the literal as written, which Resolve falls back to when a number
  // must be compared as text.
  enum class Kind { kField, kNumber, kText } kind = Kind::kText;
  int field = -1;
  FieldType type = FieldType::kUnknown;
  double number = 0;
  std::string text;
};

// kOr and kAnd use left and right; kNot uses left only; kCompare uses a and b. kIsNull uses only
// a, and kLike keeps its pattern in b.text. negate serves both IS NOT NULL and NOT LIKE.
struct FilterExpression::Node {
  enum class Kind { kOr, kAnd, kNot, kCompare, kIsNull, kLike } kind = Kind::kCompare;
  std::unique_ptr<Node> left, right;
  CompareOp op = CompareOp::kEq;
  Operand a, b;
  bool negate = false;
  bool numeric = false;  // kCompare: numbers, else texts
};

namespace {

using Node = FilterExpression::Node;

// pos is the byte offset where the token starts and feeds error positions, which are reported
// 1-based. bracketed marks names written in [ ], which are never taken as keywords.
struct Token {
  enum class Kind { kEnd, kName, kText, kNumber, kOperator, kOpen, kClose } kind = Kind::kEnd;
  std::string text;  // name (unbracketed), literal text, number as written, operator
  std::size_t pos = 0;
  bool bracketed = false;
};

// Bytes from 0x80 count as name bytes, so names in double-byte code pages lex whole. Digits and
// "$" are allowed only after the first byte, so "1A" lexes as the number 1 followed by the name A.
bool NameByte(unsigned char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80 ||
         (!first && ((c >= '0' && c <= '9') || c == '$'));
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldDesc>& fields, int codePage)
      : text_(text), fields_(fields), codePage_(codePage) {}

  // Reads the first token before parsing. A text holding only whitespace yields null, which
  // Compile stores as a filter that keeps every row. Anything left after a full condition is an
  // error, such as the ")" in "A = 1)".
  std::unique_ptr<Node> Parse() {
    Advance();
    if (token_.kind == Token::Kind::kEnd) return nullptr;
    auto node = ParseOr();
    if (token_.kind != Token::Kind::kEnd) Fail("unexpected " + Describe(token_));
    return node;
  }

  const std::string& Error() const { return error_; }

 private:
  struct Failure {};

  // pos defaults to the start of the current token, and the message adds 1 so positions are
  // 1-based. Compile tells a Failure apart from other exceptions by error_ being non-empty.
  [[noreturn]] void Fail(const std::string& message, std::size_t pos = std::string::npos) {
    error_ = "filter error at position " +
             std::to_string((pos == std::string::npos ? token_.pos : pos) + 1) + ": " + message;
    throw Failure{};
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Token::Kind::kEnd:
        return "end of text";
      case Token::Kind::kText:
        return "text '" + t.text + "'";
      default:
        return "\"" + t.text + "\"";
    }
  }

  // Only unbracketed names can be keywords, and ASCII case is ignored, so [and] names a field
  // called and.
  bool IsKeyword(const char* word) const {
    return token_.kind == Token::Kind::kName && !token_.bracketed &&
           core::EqualsIgnoreCase(token_.text, word);
  }

  // Skips every byte up to and including space, control bytes too, then reads one token starting
  // at pos_. At the end of the text the token stays kEnd, with pos equal to the text length.
  void Advance() {
    std::size_t& i = pos_;
    while (i < text_.size() && static_cast<unsigned char>(text_[i]) <= ' ') ++i;
    token_ = Token{};
    token_.pos = i;
    if (i >= text_.size()) return;
    const char c = text_[i];
    if (c == '(' || c == ')') {
      token_.kind = c == '(' ? Token::Kind::kOpen : Token::Kind::kClose;
      token_.text = std::string(1, c);
      ++i;
      return;
    }
    if (c == '\'') {
      token_.kind = Token::Kind::kText;
      ++i;
      for (;;) {
        // The error points at the opening quote, not at the end of the text.
        if (i >= text_.size()) Fail("text not closed by a quote", token_.pos);
        if (text_[i] == '\'') {
          // Two quotes in a row stand for one quote inside the literal: 'it''s' gives it's.
          if (i + 1 < text_.size() && text_[i + 1] == '\'') {
            token_.text += '\'';
            i += 2;
            continue;
          }
          ++i;
          return;
        }
        // A trail byte of a double-byte character may look like a quote in no code page we use
        // (GBK and Big5 trail bytes start at 0x40), but step by characters all the same.
        const std::size_t length = std::max<std::size_t>(1, core::CharLength(text_, i, codePage_));
        token_.text.append(text_.substr(i, length));
        i += length;
      }
    }
    if (c == '[') {
      // Brackets take any bytes up to the first "]", so a bracketed name cannot contain "]", and
      // [] yields an empty name.
      const std::size_t close = text_.find(']', i + 1);
      if (close == std::string_view::npos) Fail("field name not closed by \"]\"", i);
      token_.kind = Token::Kind::kName;
      token_.bracketed = true;
      token_.text = std::string(text_.substr(i + 1, close - i - 1));
      i = close + 1;
      return;
    }
    if (c == '<' || c == '>' || c == '=' || c == '!') {
      token_.kind = Token::Kind::kOperator;
      token_.text = std::string(1, c);
      ++i;
      // Only a following "=", or a ">" after "<", joins the first byte. So "<=", ">=", "==", "!="
      // and "<>" form two-byte operators, while "=<" lexes as "=" then "<".
      if (i < text_.size() && (text_[i] == '=' || (c == '<' && text_[i] == '>'))) {
        token_.text += text_[i++];
      }
      if (token_.text == "!") Fail("unknown operator \"!\"", token_.pos);
      // Rewriting "!=" leaves ParseFactor only the six spellings it maps to CompareOp. A lone "!"
      // and "==" are refused here.
      if (token_.text == "!=") token_.text = "<>";
      if (token_.text == "==") Fail("unknown operator \"==\"", token_.pos);
      return;
    }
    // A sign or dot starts a number only when a digit or dot follows. So "-5" and ".5" are
    // numbers, while a lone "-" falls through to the unexpected-character error.
    if (Digit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < text_.size() &&
                     (Digit(text_[i + 1]) || text_[i + 1] == '.'))) {
      const std::size_t start = i;
      if (c == '-' || c == '+') ++i;
      // Scans greedily over digits, dots, e or E (when not the last byte) and a sign right after e
      // or E, so "1.5e-3" is one token. The whole run must then pass TryStrToFloat; "1.2.3" is
      // also one token and must pass the same test.
      while (i < text_.size() && (Digit(text_[i]) || text_[i] == '.' ||
                                  ((text_[i] == 'e' || text_[i] == 'E') && i + 1 < text_.size()) ||
                                  ((text_[i] == '-' || text_[i] == '+') &&
                                   (text_[i - 1] == 'e' || text_[i - 1] == 'E')))) {
        ++i;
      }
      token_.kind = Token::Kind::kNumber;
      token_.text = std::string(text_.substr(start, i - start));
      double value = 0;
      if (!core::TryStrToFloat(token_.text, &value))
        Fail("\"" + token_.text + "\" is not a number", start);
      return;
    }
    // An unbracketed name runs while NameByte allows, so it ends at the first space, operator,
    // quote or bracket.
    if (NameByte(static_cast<unsigned char>(c), true)) {
      const std::size_t start = i;
      while (i < text_.size() && NameByte(static_cast<unsigned char>(text_[i]), i == start)) ++i;
      token_.kind = Token::Kind::kName;
      token_.text = std::string(text_.substr(start, i - start));
      return;
    }
    // Any other byte, such as "," or a double quote, is refused with its 1-based position.
    Fail("unexpected character \"" + std::string(1, c) + "\"", i);
  }

  // OR binds loosest and associates to the left: "a or b or c" becomes Or(Or(a, b), c).
  std::unique_ptr<Node> ParseOr() {
    auto left = ParseAnd();
    while (IsKeyword("or")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::kOr;
      node->left = std::move(left);
      node->right = ParseAnd();
      left = std::move(node);
    }
    return left;
  }

  // AND binds tighter than OR, so "a or b and c" parses as Or(a, And(b, c)).
  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseFactor();
    while (IsKeyword("and")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::kAnd;
      node->left = std::move(left);
      node->right = ParseFactor();
      left = std::move(node);
    }
    return left;
  }

  // NOT applies to one factor and may repeat ("not not x"). A parenthesised condition must end in
  // ")". Anything else is an operand followed by IS [NOT] NULL, [NOT] LIKE or a comparison
  // operator.
  std::unique_ptr<Node> ParseFactor() {
    if (IsKeyword("not")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::kNot;
      node->left = ParseFactor();
      return node;
    }
    if (token_.kind == Token::Kind::kOpen) {
      Advance();
      auto node = ParseOr();
      if (token_.kind != Token::Kind::kClose) Fail("expected \")\" but found " + Describe(token_));
      Advance();
      return node;
    }
    // The first token is kept so that errors about the left operand point at its start.
    const Token first = token_;
    Operand a = ParseOperand();
    auto node = std::make_unique<Node>();
    if (IsKeyword("is")) {
      Advance();
      node->kind = Node::Kind::kIsNull;
      if (IsKeyword("not")) {
        node->negate = true;
        Advance();
      }
      if (!IsKeyword("null")) Fail("expected NULL after IS but found " + Describe(token_));
      Advance();
      // A literal before IS NULL is refused only after the keywords have been read, with the error
      // placed at the literal.
      if (a.kind != Operand::Kind::kField) Fail("IS NULL needs a field", first.pos);
      node->a = std::move(a);
      return node;
    }
    // NOT here can only begin NOT LIKE, because a NOT at the start of a factor was already taken
    // as a prefix.
    if (IsKeyword("not") || IsKeyword("like")) {
      if (IsKeyword("not")) {
        node->negate = true;
        Advance();
        if (!IsKeyword("like")) Fail("expected LIKE after NOT but found " + Describe(token_));
      }
      Advance();
      node->kind = Node::Kind::kLike;
      // The left side must be a text-class field (String, Memo, FmtMemo, FixedChar or WideString),
      // and the right side must be a quoted literal. The pattern is stored raw and is folded at
      // evaluation time when the filter is case-insensitive.
      if (a.kind != Operand::Kind::kField || StorageOf(a.type) != StorageClass::kText) {
        Fail("LIKE needs a text field on its left", first.pos);
      }
      if (token_.kind != Token::Kind::kText) Fail("LIKE needs a quoted pattern");
      node->b.text = token_.text;
      Advance();
      node->a = std::move(a);
      return node;
    }
    if (token_.kind != Token::Kind::kOperator) {
      Fail("expected a comparison after " + Describe(first) + " but found " + Describe(token_));
    }
    const std::string op = token_.text;
    const std::size_t opPos = token_.pos;
    Advance();
    node->kind = Node::Kind::kCompare;
    // Advance leaves only the six spellings, so the final branch is ">=".
    node->op = op == "="    ? CompareOp::kEq
               : op == "<>" ? CompareOp::kNe
               : op == "<"  ? CompareOp::kLt
               : op == "<=" ? CompareOp::kLe
               : op == ">"  ? CompareOp::kGt
                            : CompareOp::kGe;
    // At the end of the text the error names the operator, instead of ParseOperand's generic
    // message.
    if (token_.kind == Token::Kind::kEnd) Fail("expected a value after \"" + op + "\"");
    const Token second = token_;
    Operand b = ParseOperand();
    // Resolve sets numeric and converts literals before the node is stored, so Eval never has to
    // parse text.
    Resolve(&a, &b, first, second, opPos, &node->numeric);
    node->a = std::move(a);
    node->b = std::move(b);
    return node;
  }

  // Literals of a comparison take the class of the field they meet.
  void Resolve(Operand* a, Operand* b, const Token& ta, const Token& tb, std::size_t opPos,
               bool* numeric) {
    // Literals count as text here; only fields carry another class.
    const auto classOf = [](const Operand& o) {
      return o.kind == Operand::Kind::kField ? StorageOf(o.type) : StorageClass::kText;
    };
    // A binary field on either side is refused, and the error points at that operand's token.
    for (const auto& [o, t] : {std::pair{a, &ta}, std::pair{b, &tb}}) {
      if (o->kind == Operand::Kind::kField && StorageOf(o->type) == StorageClass::kBinary) {
        Fail("field \"" + fields_[o->field].name + "\" of type " +
                 std::string(FieldTypeName(o->type)) + " cannot be compared",
             t->pos);
      }
    }
    const bool aField = a->kind == Operand::Kind::kField;
    const bool bField = b->kind == Operand::Kind::kField;
    // Two fields must be both text or both non-text. Any two non-text fields, say a date and a
    // currency, compare as numbers.
    if (aField && bField) {
      const bool aText = classOf(*a) == StorageClass::kText;
      const bool bText = classOf(*b) == StorageClass::kText;
      if (aText != bText) {
        Fail("fields \"" + fields_[a->field].name + "\" and \"" + fields_[b->field].name +
                 "\" cannot be compared",
             opPos);
      }
      *numeric = !aText;
      return;
    }
    // Two literals compare as numbers only if both are numbers, with TRUE and FALSE counting as 1
    // and 0. Otherwise both compare as their written text: 1 = '1.0' is false, while 1 = '1' is
    // true.
    if (!aField && !bField) {
      *numeric = a->kind == Operand::Kind::kNumber && b->kind == Operand::Kind::kNumber;
      if (!*numeric) {
        if (a->kind == Operand::Kind::kNumber) a->kind = Operand::Kind::kText;
        if (b->kind == Operand::Kind::kNumber) b->kind = Operand::Kind::kText;
      }
      return;
    }
    Operand* field = aField ? a : b;
    Operand* literal = aField ? b : a;
    const Token& literalToken = aField ? tb : ta;
    // A number against a text field keeps its written form. Name = 12 compares Name with the text
    // "12", so the value 12.0 in Name would not match.
    if (classOf(*field) == StorageClass::kText) {
      *numeric = false;
      literal->kind = Operand::Kind::kText;  // a number is compared as written
      return;
    }
    *numeric = true;
    // A number literal against a non-text field is used as parsed. TRUE and FALSE arrive here as 1
    // and 0, which is how a boolean field compares with them.
    if (literal->kind == Operand::Kind::kNumber) return;
    double value = 0;
    const bool isDate = StorageOf(field->type) == StorageClass::kDate;
    // For date fields the literal is tried first as a date-time and then as a time alone. Whole,
    // float, currency and boolean fields take it through TryStrToFloat instead.
    const bool ok = isDate ? (core::TryStrToDateTime(literal->text, &value) ||
                              core::TryStrToTime(literal->text, &value))
                           : core::TryStrToFloat(literal->text, &value);
    if (!ok) {
      Fail("'" + literal->text + "' is not a valid " + (isDate ? "date" : "number") +
               " for field \"" + fields_[field->field].name + "\"",
           literalToken.pos);
    }
    // The literal becomes a number: '2.5' against a Float field is compared as 2.5.
    literal->kind = Operand::Kind::kNumber;
    literal->number = value;
  }

  // Consumes exactly one token. Field names are matched against fields_ ignoring ASCII case, and
  // the first match wins. Keywords other than TRUE and FALSE cannot be operands unless they are
  // bracketed.
  Operand ParseOperand() {
    Operand o;
    switch (token_.kind) {
      case Token::Kind::kText:
        o.kind = Operand::Kind::kText;
        o.text = token_.text;
        break;
      case Token::Kind::kNumber:
        o.kind = Operand::Kind::kNumber;
        o.text = token_.text;
        // Advance already checked this text with TryStrToFloat; parsing it again here fills
        // o.number.
        if (!core::TryStrToFloat(token_.text, &o.number)) Fail("not a number");
        break;
      case Token::Kind::kName: {
        if (!token_.bracketed && (IsKeyword("true") || IsKeyword("false"))) {
          o.kind = Operand::Kind::kNumber;
          o.number = IsKeyword("true") ? 1 : 0;
          o.text = token_.text;
          break;
        }
        if (!token_.bracketed && (IsKeyword("and") || IsKeyword("or") || IsKeyword("not") ||
                                  IsKeyword("like") || IsKeyword("is") || IsKeyword("null"))) {
          Fail("expected a field or a value but found " + Describe(token_));
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
          if (core::EqualsIgnoreCase(fields_[i].name, token_.text)) {
            o.kind = Operand::Kind::kField;
            o.field = static_cast<int>(i);
            o.type = fields_[i].type;
            break;
          }
        }
        if (o.kind != Operand::Kind::kField) Fail("unknown field \"" + token_.text + "\"");
        break;
      }
      default:
        Fail("expected a field or a value but found " + Describe(token_));
    }
    Advance();
    return o;
  }

  // text_ and fields_ refer to Compile's arguments and are used only during that call. The
  // compiled tree keeps field indexes and types, not references.
  std::string_view text_;
  const std::vector<FieldDesc>& fields_;
  int codePage_;
  std::size_t pos_ = 0;
  Token token_;
  std::string error_;
};

// The number a non-null numeric cell stands for.
double NumberOf(FieldType type, const RawValue& raw) {
  // Booleans arrive as 0 or 1 in whole. Currency and BCD are scaled by 10000, so whole 123450
  // stands for 12.345. Floats and date-times use real.
  switch (StorageOf(type)) {
    case StorageClass::kWhole:
    case StorageClass::kBoolean:
      return static_cast<double>(raw.whole);
    case StorageClass::kCurrency:
      return static_cast<double>(raw.whole) / 10000.0;
    default:
      return raw.real;
  }
}

// c follows the sign convention of CollateCompare and of the numeric branch in Eval: negative,
// zero or positive.
bool Holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::kEq:
      return c == 0;
    case CompareOp::kNe:
      return c != 0;
    case CompareOp::kLt:
      return c < 0;
    case CompareOp::kLe:
      return c <= 0;
    case CompareOp::kGt:
      return c > 0;
    case CompareOp::kGe:
      return c >= 0;
  }
  return false;
}

}  // namespace

// Steps by characters of the code page, so "_" consumes a whole double-byte character, and a
// literal pattern character must match all of its bytes. On a mismatch it returns to just after
// the last "%", which absorbs one more text character. For example, "a%c" against "abbc" retries
// with "%" covering "b" and then "bb" before "c" matches.
bool LikeMatch(std::string_view text, std::string_view pattern, int codePage) {
  // Iterative match with one backtrack point for the last "%": linear for the patterns filters
  // use, never recursive.
  std::size_t t = 0, p = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starT = t;
      continue;
    }
    const std::size_t tl = std::max<std::size_t>(1, core::CharLength(text, t, codePage));
    if (p < pattern.size()) {
      const std::size_t pl = std::max<std::size_t>(1, core::CharLength(pattern, p, codePage));
      // "_" is a wildcard only as a single-byte pattern character. Everything else must match byte
      // for byte, so without case folding LIKE is case-sensitive.
      if ((pattern[p] == '_' && pl == 1) || pattern.substr(p, pl) == text.substr(t, tl)) {
        p += pl;
        t += tl;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    // Each retry moves starT forward by one text character, so the outer loop always ends.
    starT += std::max<std::size_t>(1, core::CharLength(text, starT, codePage));
    t = starT;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

FilterExpression::FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;
FilterExpression::~FilterExpression() = default;

// Builds into a local and moves it into *out only on success, so a failed compile leaves *out as
// it was. An exception not raised through Fail leaves error_ empty and is rethrown to the caller.
bool FilterExpression::Compile(std::string_view text, const std::vector<FieldDesc>& fields,
                               int codePage, bool caseInsensitive, FilterExpression* out,
                               std::string* error) {
  Parser parser(text, fields, codePage);
  FilterExpression result;
  try {
    result.root_ = parser.Parse();
  } catch (...) {
    if (parser.Error().empty()) throw;
    *error = parser.Error();
    return false;
  }
  result.codePage_ = codePage;
  result.caseInsensitive_ = caseInsensitive;
  *out = std::move(result);
  return true;
}

namespace {

// Built fresh for each Matches call over that row's cells, so a compiled filter holds no per-row
// state.
struct Evaluator {
  const RowCells& cells;
  int codePage;
  bool caseInsensitive;

  // Texts of an operand; false for a null field.
  bool Text(const Operand& o, std::string* scratch, std::string_view* text) const {
    if (o.kind != Operand::Kind::kField) {
      *text = o.text;
    } else {
      RawValue raw;
      if (!cells.Read(o.field, &raw)) return false;
      *text = raw.bytes;
    }
    if (caseInsensitive) {
      *scratch = FoldCase(*text, codePage);
      *text = *scratch;
    }
    return true;
  }

  bool Number(const Operand& o, double* value) const {
    if (o.kind != Operand::Kind::kField) {
      *value = o.number;
      return true;
    }
    RawValue raw;
    if (!cells.Read(o.field, &raw)) return false;
    *value = NumberOf(o.type, raw);
    return true;
  }

  bool Eval(const Node& n) const {
    switch (n.kind) {
      case Node::Kind::kOr:
        return Eval(*n.left) || Eval(*n.right);
      case Node::Kind::kAnd:
        return Eval(*n.left) && Eval(*n.right);
      case Node::Kind::kNot:
        return !Eval(*n.left);
      case Node::Kind::kIsNull: {
        RawValue raw;
        // Read returns false for a null, so IS NULL (negate false) holds exactly when Read fails,
        // and IS NOT NULL when it succeeds.
        return cells.Read(n.a.field, &raw) == n.negate;
      }
      case Node::Kind::kLike: {
        std::string scratch, patternScratch;
        std::string_view text;
        // A null field makes LIKE and NOT LIKE both false, because the early return comes before
        // negate is applied.
        if (!Text(n.a, &scratch, &text)) return false;
        std::string_view pattern = n.b.text;
        if (caseInsensitive) {
          patternScratch = FoldCase(pattern, codePage);
          pattern = patternScratch;
        }
        return LikeMatch(text, pattern, codePage) != n.negate;
      }
      case Node::Kind::kCompare:
        break;
    }
    if (n.numeric) {
      double a = 0, b = 0;
      // A null on either side makes all six operators false, "<>" included.
      if (!Number(n.a, &a) || !Number(n.b, &b)) return false;
      return Holds(n.op, a < b ? -1 : (a > b ? 1 : 0));
    }
    std::string sa, sb;
    std::string_view a, b;
    if (!Text(n.a, &sa, &a) || !Text(n.b, &sb, &b)) return false;
    // Equality compares the bytes directly, after folding when that applies. Only ordering goes
    // through CollateCompare, which also ranks texts the collator ties by their bytes.
    if (n.op == CompareOp::kEq) return a == b;
    if (n.op == CompareOp::kNe) return a != b;
    return Holds(n.op, CollateCompare(a, b, codePage));
  }
};

}  // namespace

// A blank filter has no tree and keeps every row.
bool FilterExpression::Matches(const RowCells& cells) const {
  if (!root_) return true;
  return Evaluator{cells, codePage_, caseInsensitive_}.Eval(*root_);
}

}  // namespace dataset
