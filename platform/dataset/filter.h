// Filter texts of the client dataset: parsing once into a tree and testing rows against it.
//
// Syntax (keywords and field names without regard to ASCII case):
//   condition  := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | "(" condition ")" | operand comparison
//   comparison := ("=" | "<>" | "<" | "<=" | ">" | ">=") operand
//               | IS [NOT] NULL | [NOT] LIKE 'pattern'
//   operand    := field name | [field name] | 'text' (a quote inside doubled) | number
//               | TRUE | FALSE
// A field name is letters, digits, "_" and "$" and bytes from 0x80 (names in the host code page);
// brackets take any name. "!=" is read as "<>"; a number may carry a sign and an exponent. In LIKE
// patterns "%" matches any run of characters, "_" one character (of the host code page).
//
// Meaning: a comparison with a null value is false (only IS NULL sees nulls). Numbers, booleans,
// currencies and date-times compare as numbers; a text literal compared with a date field is
// read as a date-time, with a number field as a number, and refused when it is neither. Texts
// compare by the collation of collation.h; "=" and "<>" on texts compare the bytes. A number
// compared with a text field is compared as the text written. With `caseInsensitive` texts and
// patterns are case-folded first. Binary fields cannot be compared.
//
// Errors (unknown field, unexpected or missing token, a literal that does not fit its field)
// come back from Compile as a message with the position (1-based byte) where they were seen.
//
// Thread safety: a compiled filter is immutable; Matches may run from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/packet.h"

namespace dataset {

// The values of one row, by field index. Read answers false for a null field.
class RowCells {
 public:
  virtual bool Read(int field, RawValue* value) const = 0;

 protected:
  ~RowCells() = default;
};

class FilterExpression {
 public:
  FilterExpression();
  FilterExpression(FilterExpression&&) noexcept;
  FilterExpression& operator=(FilterExpression&&) noexcept;
  ~FilterExpression();

  // A blank text compiles to a filter that keeps every row.
  [[nodiscard]] static bool Compile(std::string_view text, const std::vector<FieldDesc>& fields,
                                    int codePage, bool caseInsensitive, FilterExpression* out,
                                    std::string* error);
  bool Matches(const RowCells& cells) const;
  bool KeepsAll() const { return root_ == nullptr; }

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  int codePage_ = 0;
  bool caseInsensitive_ = false;
};

// LIKE matching of one text against a pattern, by characters of the code page.
bool LikeMatch(std::string_view text, std::string_view pattern, int codePage);

}  // namespace dataset
