// Placeholder expansion without intermediate strings.
#include "network/alrtplgin/syslog/resources/insertions.h"

#include <cstdint>
#include <cstring>

#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first "%" in [from, end), or null.
const char* FindPercent(const char* from, const char* end) {
  if (from >= end) return nullptr;
  return static_cast<const char*>(std::memchr(from, '%', static_cast<std::size_t>(end - from)));
}

std::size_t DecimalWidth(long long k) {
  std::size_t width = 1;
  for (; k >= 10; k /= 10) ++width;
  return width;
}

// Whether no byte of `text` is above 0x7F, eight bytes a step.
bool AllAscii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::uint64_t seen = 0;
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof(word));
    seen |= word;
  }
  for (; pos < text.size(); ++pos) seen |= static_cast<unsigned char>(text[pos]);
  return (seen & kHighBits) == 0;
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
      const Span& piece = pieces_[static_cast<std::size_t>(k - 1)];
      *out = std::string_view(text_.data() + piece.start, piece.size);
      return true;
    }
    return FarPiece(k, out);
  }

 private:
  // A piece beyond the kept ones, found by walking on.
  bool FarPiece(long long k, std::string_view* out) const {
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

  static constexpr std::size_t kKept = 32;

  // Where the piece that starts at `start` ends: at the next "|" that is no second byte of a
  // double-byte character, or at the end of the text.
  std::size_t PieceEnd(std::size_t pos) const {
    const std::size_t size = text_.size();
    const char* const data = text_.data();
    if (pos >= size) return size;
    // Up to the next "|": when no byte before it is above 0x7F, no double-byte character can
    // hide it, and it ends the piece.
    const void* bar = std::memchr(data + pos, '|', size - pos);
    const std::size_t found =
        bar != nullptr ? static_cast<std::size_t>(static_cast<const char*>(bar) - data) : size;
    if (ascii_) return found;
    while (pos < found && static_cast<unsigned char>(data[pos]) < 0x80) ++pos;
    if (pos == found) return found;
    // A byte above 0x7F: from there on, character by character up to the next "|".
    while (pos < size && data[pos] != '|') {
      const auto byte = static_cast<unsigned char>(data[pos]);
      pos += byte < 0x80 ? 1 : core::CharLength(text_, pos, codePage_);
    }
    return pos < size ? pos : size;
  }

  void Split() {
    split_ = true;
    ascii_ = AllAscii(text_);
    std::size_t start = 0;
    while (kept_ < kKept) {
      const std::size_t end = PieceEnd(start);
      pieces_[kept_++] = Span{start, end - start};
      if (end >= text_.size()) return;  // the last piece
      start = end + 1;
    }
    next_ = start;
  }

  std::string_view text_;
  int codePage_;
  bool split_ = false;
  // No byte above 0x7F: every "|" ends a piece (the common case, looked at once).
  bool ascii_ = false;
  std::size_t kept_ = 0;
  std::size_t next_ = std::string_view::npos;  // start of the first piece not kept
  // Where the kept pieces are in the text; left uninitialised until split, since a description
  // without placeholders never needs them.
  struct Span {
    std::size_t start;
    std::size_t size;
  };
  Span pieces_[kKept];
};

// Walks the placeholders of `text` (which holds a "%" at `percent`) as the rules above read
// them: `literal(from, size)` for each run of text that is copied, `insertion(k)` for each
// placeholder that names insertion k. Either may answer false to end the walk; answers false
// then. Walked with pointers: a description is dozens of pieces, and the checks of a view's
// substr for each of them cost as much as copying the piece.
template <class Literal, class Insertion>
bool WalkPlaceholders(std::string_view text, const char* percent, Literal literal,
                      Insertion insertion) {
  const char* const end = text.data() + text.size();
  const char* start = text.data();  // of the literal run not yet handed out
  while (percent != nullptr && percent + 1 < end) {
    if (percent > start && !literal(start, static_cast<std::size_t>(percent - start))) {
      return false;
    }
    const char next = percent[1];
    if (next == '%') {
      if (!literal(percent, 1)) return false;
      start = percent + 2;
    } else {
      int k = 0;
      if (next >= '1' && next <= '9' && (percent + 2 == end || !IsDigit(percent[2]))) {
        k = next - '0';  // the common "%1" to "%9", read as LeadingInt would
      } else {
        const std::string_view rest(percent + 1, static_cast<std::size_t>(end - percent - 1));
        static_cast<void>(core::LeadingInt(rest, &k));  // no digits: 0
      }
      if (k < 1) {
        start = percent + 1;
      } else {
        if (!insertion(k)) return false;
        // The consumed width may run past the text ("%01" at its end is "%1" and a "1").
        const std::size_t width = DecimalWidth(k);
        start = static_cast<std::size_t>(end - percent - 1) < width ? end : percent + 1 + width;
      }
    }
    percent = FindPercent(start, end);
  }
  return start >= end || literal(start, static_cast<std::size_t>(end - start));
}

// The cursor of a sink kept in a local while the pieces go out: written through the sink, every
// copy would make the compiler load the sink's fields again.
class Cursor {
 public:
  explicit Cursor(TextSink& sink) : sink_(sink), at_(sink.Cursor()), stop_(sink.Stop()) {}
  ~Cursor() { sink_.MoveTo(at_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  bool Put(const char* from, std::size_t size) { return TextSink::Put(at_, stop_, from, size); }

 private:
  TextSink& sink_;
  char* at_;
  char* stop_;
};

}  // namespace

void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                    TextSink& out) {
  const char* percent = FindPercent(text.data(), text.data() + text.size());
  if (insertions.empty() || percent == nullptr) {
    out.Append(text);
    return;
  }
  Insertions pieces(insertions, codePage);
  Cursor cursor(out);
  // Whether any non-empty piece went out: an expansion that came out empty gives the text.
  bool any = false;
  const bool whole = WalkPlaceholders(
      text, percent,
      [&](const char* from, std::size_t size) {
        any = true;
        return cursor.Put(from, size);
      },
      [&](int k) {
        std::string_view piece;
        if (!pieces.Piece(k, &piece) || piece.empty()) return true;
        any = true;
        return cursor.Put(piece.data(), piece.size());
      });
  if (whole && !any) cursor.Put(text.data(), text.size());
}

PlaceholderTemplate::PlaceholderTemplate(std::string_view text)
    : size_(text.size()), percent_(text.find('%') != std::string_view::npos) {
  if (!percent_) return;
  WalkPlaceholders(
      text, FindPercent(text.data(), text.data() + text.size()),
      [&](const char* from, std::size_t size) {
        steps_.push_back(Step{static_cast<std::size_t>(from - text.data()), size, 0});
        literal_ = true;
        return true;
      },
      [&](int k) {
        steps_.push_back(Step{0, 0, k});
        if (k > highestInsertion_) highestInsertion_ = k;
        return true;
      });
}

void PlaceholderTemplate::AppendExpanded(std::string_view text, std::string_view insertions,
                                         int codePage, TextSink& out) const {
  // A template of another text would read the wrong bytes: that text is filled the long way.
  if (text.size() != size_) {
    ::AppendExpanded(text, insertions, codePage, out);
    return;
  }
  if (insertions.empty() || !percent_) {
    out.Append(text);
    return;
  }
  Insertions pieces(insertions, codePage);
  // The pieces that the steps name, looked up once: a description names a few insertions many
  // times over, and each step is then one load of a piece before its copy. A missing piece is
  // an empty one, which is skipped like a missing one.
  constexpr int kSlots = 16;
  if (highestInsertion_ >= kSlots) {
    // Insertion numbers this high are rare: each is looked up where it stands.
    Cursor cursor(out);
    bool any = false;
    for (const Step& step : steps_) {
      std::string_view piece;
      if (step.insertion == 0) {
        piece = std::string_view(text.data() + step.start, step.size);
      } else if (!pieces.Piece(step.insertion, &piece) || piece.empty()) {
        continue;
      }
      any = true;
      if (!cursor.Put(piece.data(), piece.size())) return;
    }
    if (!any) cursor.Put(text.data(), text.size());
    return;
  }
  std::string_view slots[kSlots];
  for (int k = 1; k <= highestInsertion_; ++k) {
    if (!pieces.Piece(k, &slots[k])) slots[k] = std::string_view();
  }
  const char* const base = text.data();
  const Step* step = steps_.data();
  const Step* const last = step + steps_.size();
  // Kept in locals, so that the copies into the sink (char stores, which may alias anything
  // reachable) do not make the compiler reload them.
  char* at = out.Cursor();
  char* const stop = out.Stop();
  bool any = literal_;
  for (; step != last; ++step) {
    const char* from;
    std::size_t size;
    if (step->insertion == 0) {
      from = base + step->start;
      size = step->size;
    } else {
      const std::string_view piece = slots[step->insertion];
      if (piece.empty()) continue;
      from = piece.data();
      size = piece.size();
      any = true;
    }
    if (!TextSink::Put(at, stop, from, size)) {
      out.MoveTo(at);
      return;
    }
  }
  if (!any) TextSink::Put(at, stop, base, text.size());
  out.MoveTo(at);
}
