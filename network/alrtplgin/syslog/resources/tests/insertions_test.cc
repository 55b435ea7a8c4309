// Placeholder expansion piece by piece gives exactly what the catalogue's own expansion gives.
#include "network/alrtplgin/syslog/resources/insertions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/resources/resource_holder.h"

namespace {

// The expansion appended behind "<", with `room` bytes for all; the same through a template of
// the text, which must agree.
std::string Expanded(std::string_view text, std::string_view insertions, int codePage,
                     std::size_t room = 1 << 20) {
  std::string buffer(room, '\0');
  TextSink sink(buffer.data(), room);
  sink.Append("<");  // what was there before stays in front
  AppendExpanded(text, insertions, codePage, sink);
  std::string templated(room, '\0');
  TextSink templatedSink(templated.data(), room);
  templatedSink.Append("<");
  PlaceholderTemplate(text).AppendExpanded(text, insertions, codePage, templatedSink);
  EXPECT_EQ(templatedSink.View(), sink.View()) << "through a template";
  return std::string(sink.View());
}

// What the catalogue's lookup makes of the same description.
std::string CatalogueExpanded(std::string_view text, std::string_view insertions, int codePage) {
  if (insertions.empty()) return "<" + std::string(text);
  return "<" +
         catalogue::ExpandPlaceholders(text, catalogue::SplitInsertions(insertions, codePage));
}

TEST(InsertionsTest, ExpandsAsTheCatalogueDoes) {
  struct Case {
    const char* text;
    const char* insertions;
    int codePage;
    const char* expected;  // after the "<" in front
  };
  const Case cases[] = {
      {"File %1 in %2", "x|y", 1252, "File x in y"},
      {"File %1 in %2", "x", 1252, "File x in "},
      {"100%% done", "x", 1252, "100% done"},
      {"lose %0 and %x", "x", 1252, "lose 0 and x"},
      {"%1 and %1", "a", 1252, "a and a"},
      {"%2%1%3", "a|b|c", 1252, "bac"},
      {"%01", "a", 1252, "a1"},
      {"%10 of ten", "1|2|3|4|5|6|7|8|9|ten", 1252, "ten of ten"},
      {"%11", "1|2|3|4|5|6|7|8|9|ten", 1252, ""},  // nothing: unchanged below
      {"ends with %", "x", 1252, "ends with %"},
      {"%", "x", 1252, "%"},
      {"%1", "", 1252, "%1"},
      {"%1", "|", 1252, "%1"},
      {"%2", "a||c", 1252, "%2"},
      {"[%3]", "a||c", 1252, "[c]"},
      {"no placeholder", "x|y", 1252, "no placeholder"},
      {"%-1 minus", "x", 1252, "-1 minus"},
      {"%99999999999 big", "x", 1252, "9 big"},  // clamped to INT_MAX: ten digits go
      // The number is read as atoi reads it; the "%" and as many characters as its decimal
      // form has go.
      {"% 1", "a", 1252, "a1"},
      {"%+1", "a", 1252, "a1"},
      {"%\t2|", "a|b", 1252, "b2|"},
      {"%+2 and % 1", "a|b", 1252, "b2 and a1"},
      {"%+ 1", "a", 1252, "+ 1"},  // no blank after the sign
      {"% -1", "a", 1252, " -1"},
      {"%  12", "1|2|3|4|5|6|7|8|9|10|11|twelve", 1252, "twelve12"},
      // A "|" that is the second byte of a double-byte character does not split.
      {"%1/%2", "\x81|a|b", 936, "\x81|a/b"},
      {"%1/%2", "\x81|a|b", 1252, "\x81/a"},
      {"%1/%2", "\xA4|a|b", 950, "\xA4|a/b"},
      {"%1", "ab\x81", 936, "ab\x81"},
  };
  // Many pieces, past those the expansion keeps at hand.
  std::string many;
  for (int i = 1; i <= 40; ++i) many += (i > 1 ? "|" : "") + std::string("p") + std::to_string(i);
  const Case manyCases[] = {
      {"%1 %32 %33 %40", many.c_str(), 1252, "p1 p32 p33 p40"},
      {"[%41]", many.c_str(), 1252, "[]"},
      {"%40%39%34", many.c_str(), 936, "p40p39p34"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(manyCases), std::end(manyCases));
  for (const Case& c : all) {
    SCOPED_TRACE(c.text + std::string(" with ") + c.insertions);
    const std::string expected =
        std::string(c.expected).empty() ? std::string("<") + c.text : std::string("<") + c.expected;
    EXPECT_EQ(Expanded(c.text, c.insertions, c.codePage), expected);
    EXPECT_EQ(Expanded(c.text, c.insertions, c.codePage),
              CatalogueExpanded(c.text, c.insertions, c.codePage));
  }
}

// A sink that fills up ends the expansion; what it kept is the start of the whole expansion.
TEST(InsertionsTest, AFullSinkKeepsTheStartOfTheExpansion) {
  const std::string text = "%1 and %2, %3%% done: %1";
  const std::string whole = Expanded(text, "alpha|beta|gamma", 1252);
  ASSERT_EQ(whole, "<alpha and beta, gamma% done: alpha");
  for (std::size_t room = 1; room <= whole.size() + 2; ++room) {
    EXPECT_EQ(Expanded(text, "alpha|beta|gamma", 1252, room), whole.substr(0, room)) << room;
  }
}

// Pieces of every length from 1 to 70 bytes, in every room up to the whole: each copy ends
// where it should and leaves the bytes around it alone.
TEST(InsertionsTest, PiecesOfEveryLengthAreCopiedWhole) {
  std::string insertions;
  std::string text;
  for (int length = 1; length <= 70; ++length) {
    if (length > 1) insertions += '|';
    for (int i = 0; i < length; ++i) insertions += static_cast<char>('a' + (length + i) % 26);
    text += "%" + std::to_string(length) + (length % 3 == 0 ? "" : "-");
  }
  const std::string whole = Expanded(text, insertions, 1252);
  ASSERT_EQ(whole, CatalogueExpanded(text, insertions, 1252));
  for (std::size_t room = 1; room <= whole.size(); room += 7) {
    EXPECT_EQ(Expanded(text, insertions, 1252, room), whole.substr(0, room)) << room;
  }
}

// The same with the fifteen insertions a description names at most in practice, each used
// twice and out of order, lengths around every copy size: filled from pieces looked up once.
TEST(InsertionsTest, FewInsertionsOfEveryCopySizeAreCopiedWhole) {
  const int lengths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
  std::string insertions;
  std::string text = "[";
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    if (i > 0) insertions += '|';
    for (int j = 0; j < lengths[i]; ++j)
      insertions += static_cast<char>('a' + (j + static_cast<int>(i)) % 26);
    text += "%" + std::to_string(std::size(lengths) - i) + "," + "%" + std::to_string(i + 1) + ";";
  }
  const std::string whole = Expanded(text, insertions, 1252);
  ASSERT_EQ(whole, CatalogueExpanded(text, insertions, 1252));
  for (std::size_t room = 1; room <= whole.size(); room += 5) {
    EXPECT_EQ(Expanded(text, insertions, 1252, room), whole.substr(0, room)) << room;
  }
}

// A template filled with a text of another length fills that text as it stands.
TEST(InsertionsTest, ATemplateOfAnotherTextFillsTheGivenText) {
  const PlaceholderTemplate filling("%1 and %2");
  std::string buffer(64, '\0');
  TextSink sink(buffer.data(), buffer.size());
  filling.AppendExpanded("[%2]", "a|b", 1252, sink);
  EXPECT_EQ(sink.View(), "[b]");
}

}  // namespace
