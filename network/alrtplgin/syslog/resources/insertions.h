// Placeholder expansion of catalogue descriptions, written piece by piece into the caller's text
// instead of through split and expanded strings: the insertions are views into the insertion
// text, found when a placeholder asks for them. The rules are those of CResourceHolder's
// description lookups (resource_holder.h, catalogue::ExpandPlaceholders over
// catalogue::SplitInsertions):
//   - the insertion text is split at every "|" (empty pieces count), stepping over the
//     double-byte characters of the catalogue's code page;
//   - "%%" gives "%", "%k" (k >= 1) the k-th insertion or nothing when there are fewer; k is
//     read after the "%" as core::LeadingInt reads (blanks, a sign, digits), and as many
//     characters as the decimal form of k has are consumed ("%01" and "% 1" are insertion 1,
//     then "1"); a "%" before anything that reads as a number below 1 is dropped; a "%" at the
//     very end is kept;
//   - a text without "%", or whose expansion is empty, comes out unchanged;
//   - an empty insertion text leaves the text as it is.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Where the expanded text goes: a buffer of fixed room owned by the caller; what does not fit is
// dropped, and a full buffer ends the expansion early (a message has room for 1023 bytes, a
// description filled with insertions can be longer). Appending is inline and takes no memory
// from the heap: a description is a few dozen pieces, and a call per piece through an interface
// cost more than copying their bytes.
class TextSink {
 public:
  TextSink(char* data, std::size_t room) : data_(data), room_(room) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Appends what fits of `piece`; false once the buffer is full. Always inline: the call cost
  // more than the copy of a short piece.
  [[gnu::always_inline]] bool Append(std::string_view piece) {
    char* at = data_ + size_;
    const bool more = Put(at, data_ + room_, piece.data(), piece.size());
    size_ = static_cast<std::size_t>(at - data_);
    return more;
  }
  // The same on a cursor `at` kept by the caller (in a register, across many pieces) before
  // `stop`, the end of the room; MoveTo hands the cursor back.
  [[gnu::always_inline]] static bool Put(char*& at, char* stop, const char* from,
                                         std::size_t size) {
    const std::size_t left = static_cast<std::size_t>(stop - at);
    const std::size_t kept = size < left ? size : left;
    // Most pieces are short: copied in two overlapping blocks of fixed size instead of a call.
    if (kept <= 16) {
      if (kept >= 8) {
        std::memcpy(at, from, 8);
        std::memcpy(at + kept - 8, from + kept - 8, 8);
      } else if (kept >= 4) {
        std::memcpy(at, from, 4);
        std::memcpy(at + kept - 4, from + kept - 4, 4);
      } else if (kept != 0) {  // an empty view may carry no address at all
        at[0] = from[0];
        at[kept / 2] = from[kept / 2];
        at[kept - 1] = from[kept - 1];
      }
    } else if (kept <= 32) {
      std::memcpy(at, from, 16);
      std::memcpy(at + kept - 16, from + kept - 16, 16);
    } else if (kept <= 64) {
      std::memcpy(at, from, 32);
      std::memcpy(at + kept - 32, from + kept - 32, 32);
    } else {
      std::memcpy(at, from, kept);
    }
    at += kept;
    return at < stop;
  }
  char* Cursor() { return data_ + size_; }
  char* Stop() { return data_ + room_; }
  void MoveTo(char* cursor) { size_ = static_cast<std::size_t>(cursor - data_); }
  void Push(char c) {
    if (size_ < room_) data_[size_++] = c;
  }
  [[nodiscard]] bool Full() const { return size_ >= room_; }
  [[nodiscard]] std::size_t Size() const { return size_; }
  [[nodiscard]] std::string_view View() const { return std::string_view(data_, size_); }

 private:
  char* data_;
  std::size_t room_;
  std::size_t size_ = 0;
};

// Appends `text` with its placeholders filled from `insertions` to `out`.
void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                    TextSink& out);

// A text read once for its placeholders, for a text that is filled again and again (a catalogue
// description is filled for every event of its number): filling it is then one copy per literal
// run or insertion, without looking for "%" and reading numbers each time. The template keeps
// positions, not the text, so it is filled with the text it was made from.
class PlaceholderTemplate {
 public:
  explicit PlaceholderTemplate(std::string_view text);

  // What AppendExpanded(text, insertions, codePage, out) appends, `text` being the one the
  // template was made from (a text of another length is filled as AppendExpanded does).
  void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                      TextSink& out) const;

 private:
  // A literal run of the text (insertion 0), or the insertion to put in.
  struct Step {
    std::size_t start;
    std::size_t size;
    int insertion;
  };
  std::size_t size_;
  bool percent_;
  // Whether a literal run is among the steps: then a fill that runs to the end has put out a
  // non-empty piece, and the text is never put out instead.
  bool literal_ = false;
  // The highest insertion number that a step names.
  int highestInsertion_ = 0;
  std::vector<Step> steps_;
};
