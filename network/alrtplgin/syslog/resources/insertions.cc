// Placeholder expansion without intermediate strings.
#include "network/alrtplgin/syslog/resources/insertions.h"

#include <climits>

#include "platform/core/code_page.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DecimalWidth(long long k) {
  std::size_t width = 1;
  for (; k >= 10; k /= 10) ++width;
  return width;
}

// The pieces of an insertion text, found from the start on each request: descriptions hold a
// handful of placeholders and the text at most a few hundred bytes.
class Insertions {
 public:
  Insertions(std::string_view text, int codePage) : text_(text), codePage_(codePage) {}

  // The k-th piece (1-based); false when there are fewer.
  bool Piece(long long k, std::string_view* out) const {
    long long index = 1;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text_.size()) {
      if (text_[pos] == '|') {
        if (index == k) break;
        ++index;
        start = ++pos;
        continue;
      }
      const auto byte = static_cast<unsigned char>(text_[pos]);
      pos += byte < 0x80 ? 1 : core::CharLength(text_, pos, codePage_);
    }
    if (index != k) return false;
    *out = text_.substr(start, (pos < text_.size() ? pos : text_.size()) - start);
    return true;
  }

 private:
  std::string_view text_;
  int codePage_;
};

// Counts what goes through, so that an expansion that came out empty can be told.
class CountingSink {
 public:
  explicit CountingSink(TextSink& out) : out_(out) {}
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    out_.Append(piece);
    written_ += piece.size();
  }
  std::size_t Written() const { return written_; }

 private:
  TextSink& out_;
  std::size_t written_ = 0;
};

}  // namespace

void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                    TextSink& out) {
  if (insertions.empty() || text.find('%') == std::string_view::npos) {
    out.Append(text);
    return;
  }
  const Insertions pieces(insertions, codePage);
  CountingSink sink(out);
  std::size_t start = 0;  // of the literal run not yet written
  std::size_t pos = text.find('%');
  while (pos != std::string_view::npos && pos + 1 < text.size()) {
    sink.Append(text.substr(start, pos - start));
    const char next = text[pos + 1];
    if (next == '%') {
      sink.Append("%");
      start = pos + 2;
    } else {
      long long k = 0;
      for (std::size_t digit = pos + 1; digit < text.size() && IsDigit(text[digit]); ++digit) {
        if (k < INT_MAX) k = k * 10 + (text[digit] - '0');
      }
      if (k > INT_MAX) k = INT_MAX;
      if (k < 1) {
        start = pos + 1;
      } else {
        std::string_view piece;
        if (pieces.Piece(k, &piece)) sink.Append(piece);
        start = pos + 1 + DecimalWidth(k);
        // The consumed width may run past the text ("%01" at its end is "%1" and a "1").
        if (start > text.size()) start = text.size();
      }
    }
    pos = text.find('%', start);
  }
  sink.Append(text.substr(start));
  if (sink.Written() == 0) out.Append(text);
}
