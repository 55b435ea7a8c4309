// Placeholder expansion without intermediate strings.
#include "network/alrtplgin/syslog/resources/insertions.h"

#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace {

std::size_t DecimalWidth(long long k) {
  std::size_t width = 1;
  for (; k >= 10; k /= 10) ++width;
  return width;
}

// The pieces of an insertion text, split on the first request: the first kKept of them are kept
// as views, later ones (rare: an insertion text holds at most 259 bytes) are found by walking on
// from the last kept one.
class Insertions {
 public:
  Insertions(std::string_view text, int codePage) : text_(text), codePage_(codePage) {}

  // The k-th piece (1-based); false when there are fewer.
  bool Piece(long long k, std::string_view* out) {
    if (!split_) Split();
    if (k <= static_cast<long long>(kept_)) {
      *out = pieces_[static_cast<std::size_t>(k - 1)];
      return true;
    }
    if (next_ == std::string_view::npos) return false;
    long long index = static_cast<long long>(kept_) + 1;
    std::size_t start = next_;
    std::size_t end = start;
    for (;;) {
      end = PieceEnd(start);
      if (index == k || end >= text_.size()) break;
      ++index;
      start = end + 1;
    }
    if (index != k) return false;
    *out = text_.substr(start, end - start);
    return true;
  }

 private:
  static constexpr std::size_t kKept = 32;

  // Where the piece that starts at `start` ends: at the next "|" that is no second byte of a
  // double-byte character, or at the end of the text.
  std::size_t PieceEnd(std::size_t pos) const {
    while (pos < text_.size() && text_[pos] != '|') {
      const auto byte = static_cast<unsigned char>(text_[pos]);
      pos += byte < 0x80 ? 1 : core::CharLength(text_, pos, codePage_);
    }
    return pos < text_.size() ? pos : text_.size();
  }

  void Split() {
    split_ = true;
    std::size_t start = 0;
    while (kept_ < kKept) {
      const std::size_t end = PieceEnd(start);
      pieces_[kept_++] = text_.substr(start, end - start);
      if (end >= text_.size()) return;  // the last piece
      start = end + 1;
    }
    next_ = start;
  }

  std::string_view text_;
  int codePage_;
  bool split_ = false;
  std::size_t kept_ = 0;
  std::size_t next_ = std::string_view::npos;  // start of the first piece not kept
  std::string_view pieces_[kKept];
};

}  // namespace

void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                    TextSink& out) {
  std::size_t pos = text.find('%');
  if (insertions.empty() || pos == std::string_view::npos) {
    out.Append(text);
    return;
  }
  Insertions pieces(insertions, codePage);
  // Whether any non-empty piece went out: an expansion that came out empty gives the text.
  bool any = false;
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return true;
    any = true;
    return out.Append(piece);
  };
  std::size_t start = 0;  // of the literal run not yet written
  while (pos != std::string_view::npos && pos + 1 < text.size()) {
    if (!append(text.substr(start, pos - start))) return;
    if (text[pos + 1] == '%') {
      if (!append("%")) return;
      start = pos + 2;
    } else {
      int k = 0;
      static_cast<void>(core::LeadingInt(text.substr(pos + 1), &k));  // no digits: 0
      if (k < 1) {
        start = pos + 1;
      } else {
        std::string_view piece;
        if (pieces.Piece(k, &piece) && !append(piece)) return;
        start = pos + 1 + DecimalWidth(k);
        // The consumed width may run past the text ("%01" at its end is "%1" and a "1").
        if (start > text.size()) start = text.size();
      }
    }
    pos = text.find('%', start);
  }
  if (!append(text.substr(start))) return;
  if (!any) out.Append(text);
}
