// Placeholder expansion of catalogue descriptions, written piece by piece into the caller's text
// instead of through split and expanded strings: the insertions are views into the insertion
// text, found when a placeholder asks for them. The rules are those of CResourceHolder's
// description lookups (resource_holder.h, catalogue::ExpandPlaceholders over
// catalogue::SplitInsertions):
//   - the insertion text is split at every "|" (empty pieces count), stepping over the
//     double-byte characters of the catalogue's code page;
//   - "%%" gives "%", "%k" (k >= 1) the k-th insertion or nothing when there are fewer, and as
//     many characters as the decimal form of k has are consumed ("%01" is insertion 1, then "1");
//     a "%" before anything that reads as a number below 1 is dropped; a "%" at the very end is
//     kept;
//   - a text without "%", or whose expansion is empty, comes out unchanged;
//   - an empty insertion text leaves the text as it is.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string_view>

// Where the expanded text goes: each call appends one piece, and answers false once the sink
// keeps nothing more, which ends the expansion early (a message has room for 1023 bytes, a
// description filled with insertions can be longer).
class TextSink {
 public:
  virtual bool Append(std::string_view piece) = 0;

 protected:
  ~TextSink() = default;
};

// Appends `text` with its placeholders filled from `insertions` to `out`.
void AppendExpanded(std::string_view text, std::string_view insertions, int codePage,
                    TextSink& out);
