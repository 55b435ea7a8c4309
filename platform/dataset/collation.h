// Collation of 8-bit texts in a code page: how the client dataset orders texts (indexes, filters)
// and folds case (case-insensitive locate, indexes and filters).
//
// Order: the collation of the locale that the code page stands for (936 simplified Chinese,
// pinyin; 950 traditional Chinese, stroke; 1252 and 65001 the root order), at tertiary strength;
// texts the collator takes as equal are ordered by their bytes, so that only identical texts
// compare equal. Folding maps every character to its case-folded form (full Unicode folding for
// characters outside ASCII); a text with a folded character that the code page cannot hold is
// left as it is.
//
// Thread safety: every function may be called from any thread (each thread keeps its own
// collators).
#pragma once

#include <string>
#include <string_view>

namespace dataset {

// <0, 0 or >0.
int CollateCompare(std::string_view a, std::string_view b, int codePage);
// Bytes whose byte order (memcmp, then length) is the collation order, without the byte
// tie-break of CollateCompare.
std::string CollationKey(std::string_view text, int codePage);
std::string FoldCase(std::string_view text, int codePage);

}  // namespace dataset
