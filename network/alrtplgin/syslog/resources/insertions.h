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

  // Appends what fits of `piece`; false once the buffer is full.
  bool Append(std::string_view piece) {
    const std::size_t left = room_ - size_;
    const std::size_t kept = piece.size() < left ? piece.size() : left;
    char* to = data_ + size_;
    const char* from = piece.data();
    // Most pieces are short: copied in two overlapping words instead of a call.
    if (kept >= 8 && kept <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + kept - 8, from + kept - 8, 8);
    } else if (kept >= 4 && kept < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + kept - 4, from + kept - 4, 4);
    } else if (kept != 0) {  // an empty view may carry no address at all
      std::memcpy(to, from, kept);
    }
    size_ += kept;
    return size_ < room_;
  }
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
