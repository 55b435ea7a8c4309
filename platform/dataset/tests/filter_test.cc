// Tests of LIKE matching by characters of the code page and of the collation helpers.
#include "platform/dataset/filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dataset/collation.h"

namespace dataset {
namespace {

// In 936: 日 C8D5, 志 D6BE; "_" must take a whole double-byte character.
constexpr const char* kRi = "\xC8\xD5";
constexpr const char* kZhi = "\xD6\xBE";

TEST(FilterTest, LikeMatchTable) {
  struct Case {
    std::string text;
    std::string pattern;
    bool match;
  };
  const std::string rizhi = std::string(kRi) + kZhi;
  const std::vector<Case> cases = {
      {"abc", "abc", true},
      {"abc", "ab", false},
      {"abc", "a%", true},
      {"abc", "%c", true},
      {"abc", "%b%", true},
      {"abc", "%d%", false},
      {"abc", "a_c", true},
      {"abc", "a__c", false},
      {"", "%", true},
      {"", "_", false},
      {"", "", true},
      {"aXbXc", "a%b%c", true},
      {"aXbXd", "a%b%c", false},
      {"mississippi", "%iss%ppi", true},
      {"mississippi", "m%ss%ss%x", false},
      {rizhi, "__", true},
      {rizhi, "___", false},
      {rizhi, std::string(kRi) + "_", true},
      {rizhi, "_" + std::string(kZhi), true},
      {rizhi, "%" + std::string(kZhi), true},
      {rizhi + "log", std::string(kRi) + "%g", true},
      {"ABC", "abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LikeMatch(c.text, c.pattern, 936), c.match) << c.text << " like " << c.pattern;
  }
  // A long text against a pattern of many wildcards stays linear enough to finish at once.
  EXPECT_FALSE(LikeMatch(std::string(20000, 'a'), "%a%a%a%a%a%b", 936));
}

TEST(FilterTest, CollationOrdersByTheLocaleAndOnlyIdenticalTextsAreEqual) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"a", "b", -1},
      {"a", "A", -1},  // lower case first at the third level
      {"A", "b", -1},  // but case does not outweigh letters, as byte order would
      {"a", "a", 0},
      {"10", "9", -1},               // texts, not numbers
      {"\xD8\xA1", "\xC0\xEE", -1},  // 亍 (chu) before 李 (li), against byte order
      {"\xC0\xEE", "\xD5\xC5", -1},  // 李 (li) before 张 (zhang)
  };
  for (const Case& c : cases) {
    const int forward = CollateCompare(c.a, c.b, 936);
    EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << c.a << " " << c.b;
    const int backward = CollateCompare(c.b, c.a, 936);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.sign) << c.b << " " << c.a;
    if (c.sign != 0) {
      EXPECT_EQ(CollationKey(c.a, 936) < CollationKey(c.b, 936), c.sign < 0) << c.a << " " << c.b;
    }
  }
}

TEST(FilterTest, FoldCaseKeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(FoldCase("AbC", 936), "abc");
  // 936 trail bytes may look like ASCII capitals (0x41-0x5A): 丂 is 81 40, 亜 is 81 41 in GBK.
  EXPECT_EQ(FoldCase("X\x81\x41Y", 936), "x\x81\x41y");
  // 1252: É (C9) folds to é (E9).
  EXPECT_EQ(FoldCase("\xC9T\xC9", 1252), "\xE9t\xE9");
}

}  // namespace
}  // namespace dataset
