// Placeholder expansion piece by piece gives exactly what the catalogue's own expansion gives.
#include "network/alrtplgin/syslog/resources/insertions.h"

#include <gtest/gtest.h>

#include <string>

#include "network/alrtplgin/syslog/resources/resource_holder.h"

namespace {

class StringSink final : public TextSink {
 public:
  virtual ~StringSink() = default;
  void Append(std::string_view piece) override { text.append(piece); }
  std::string text;
};

std::string Expanded(std::string_view text, std::string_view insertions, int codePage) {
  StringSink sink;
  sink.text = "<";  // what was there before stays in front
  AppendExpanded(text, insertions, codePage, sink);
  return sink.text;
}

// What the catalogue's lookup makes of the same description.
std::string CatalogueExpanded(std::string_view text, std::string_view insertions, int codePage) {
  if (insertions.empty()) return "<" + std::string(text);
  return "<" + catalogue::ExpandPlaceholders(text, catalogue::SplitInsertions(insertions, codePage));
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
      // A "|" that is the second byte of a double-byte character does not split.
      {"%1/%2", "\x81|a|b", 936, "\x81|a/b"},
      {"%1/%2", "\x81|a|b", 1252, "\x81/a"},
      {"%1/%2", "\xA4|a|b", 950, "\xA4|a/b"},
      {"%1", "ab\x81", 936, "ab\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" with ") + c.insertions);
    const std::string expected = std::string(c.expected).empty() ? std::string("<") + c.text
                                                                 : std::string("<") + c.expected;
    EXPECT_EQ(Expanded(c.text, c.insertions, c.codePage), expected);
    EXPECT_EQ(Expanded(c.text, c.insertions, c.codePage),
              CatalogueExpanded(c.text, c.insertions, c.codePage));
  }
}

}  // namespace
