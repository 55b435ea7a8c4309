#include "platform/core/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace core {
namespace {

using namespace std::string_view_literals;

// Failure messages in hex: the bytes of a code page do not print on a UTF-8 terminal.
std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X ", byte);
    out += buffer;
  }
  return out;
}

std::string Hex16(std::u16string_view units) {
  std::string out;
  for (char16_t unit : units) {
    char buffer[6];
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

struct RoundTrip {
  int codePage;
  std::string_view bytes;
  std::string_view utf8;
  std::u16string_view utf16;
};

TEST(CodePageTest, ConvertsBothWaysWithoutLoss) {
  const RoundTrip cases[] = {
      {936, "abc", "abc", u"abc"},
      {936, "\xD6\xD0\xCE\xC4", "中文", u"中文"},
      {936, "\xA2\xE3", "€", u"€"},            // GB18030 two-byte euro (not GBK's single 0x80)
      {936, "\x81\x30\x86\x38", "À", u"À"},    // four-byte form inside the BMP
      {936, "\x95\x32\x82\x36", "𠀀", u"𠀀"},  // U+20000, outside GBK, a surrogate pair
      {936,
       "a\xD6\xD0"
       "b\x95\x32\x82\x36"
       "c",
       "a中b𠀀c", u"a中b𠀀c"},
      {950, "\xA4\xA4\xA4\xE5", "中文", u"中文"},
      {950,
       "\xB3\x5C"
       "x",
       "許x", u"許x"},  // trail byte 0x5C is the backslash
      {950, "\xA3\xE1", "€", u"€"},
      {1252, "\x80\xE9\xDF", "€éß", u"€éß"},
      {1252, "\x9F", "Ÿ", u"Ÿ"},
      {kCodePageUtf8, "中€😀", "中€😀", u"中€😀"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << ": " << Hex(c.bytes));
    EXPECT_EQ(Hex(ToUtf8(c.bytes, c.codePage)), Hex(c.utf8));
    EXPECT_EQ(Hex16(ToUtf16(c.bytes, c.codePage)), Hex16(c.utf16));
    EXPECT_EQ(Hex(FromUtf8(c.utf8, c.codePage)), Hex(c.bytes));
    EXPECT_EQ(Hex(FromUtf16(c.utf16, c.codePage)), Hex(c.bytes));
  }
}

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
  const struct {
    int codePage;
    std::string_view utf8;
    std::string_view bytes;
  } cases[] = {
      {1252, "a中b", "a?b"},
      {1252, "😀!", "?!"},  // one mark for the whole surrogate pair
      {950, "𠀀x", "?x"},
      {950, "a€😀中", "a\xA3\xE1?\xA4\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << ": " << c.utf8);
    EXPECT_EQ(Hex(FromUtf8(c.utf8, c.codePage)), Hex(c.bytes));
    EXPECT_EQ(Hex(FromUtf16(ToUtf16(c.utf8, kCodePageUtf8), c.codePage)), Hex(c.bytes));
  }
}

TEST(CodePageTest, LoneSurrogatesAndBadUtf8DoNotStopTheConversion) {
  const std::u16string loneHigh = {u'a', char16_t{0xD800}, u'b'};
  const std::u16string loneLowAtEnd = {u'a', char16_t{0xDC00}};
  const std::u16string highAtEnd = {u'a', char16_t{0xDBFF}};
  for (int codePage : {936, 950, 1252}) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(FromUtf16(loneHigh, codePage), "a?b");
    EXPECT_EQ(FromUtf16(loneLowAtEnd, codePage), "a?");
    EXPECT_EQ(FromUtf16(highAtEnd, codePage), "a?");
    EXPECT_EQ(FromUtf8("a\xC3(b\xE4\xB8", codePage), "a?(b?");
  }
  EXPECT_EQ(FromUtf16(loneHigh, kCodePageUtf8), "a\uFFFDb");
  EXPECT_EQ(FromUtf16(highAtEnd, kCodePageUtf8), "a\uFFFD");
}

TEST(CodePageTest, MalformedInputBecomesReplacementCharacter) {
  const struct {
    int codePage;
    std::string_view bytes;
    std::string_view utf8;
  } cases[] = {
      {936, "\x80", "\uFFFD"},
      {936, "a\x81", "a\uFFFD"},  // lead byte cut off by the end
      {936,
       "\x81\x30"
       "x",
       "\uFFFD"
       "0x"},  // four-byte form cut short
      {936, "\xD6\xD0\xD6", "中\uFFFD"},
      {950, "\xA4", "\uFFFD"},
      {950,
       "\x81\x40"
       "a",
       "\uFFFD"
       "a"},  // well-formed pair that Big5 leaves unassigned
      {1252,
       "\x81"
       "a",
       "\uFFFD"
       "a"},
      {kCodePageUtf8, "\xC3(", "\uFFFD("},
      {kCodePageUtf8, "\xE4\xB8", "\uFFFD"},                  // one mark for a cut-short sequence
      {kCodePageUtf8, "\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {kCodePageUtf8, "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {kCodePageUtf8, "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << ": " << Hex(c.bytes));
    EXPECT_EQ(Hex(ToUtf8(c.bytes, c.codePage)), Hex(c.utf8));
    EXPECT_EQ(Hex16(ToUtf16(c.bytes, c.codePage)), Hex16(ToUtf16(c.utf8, kCodePageUtf8)));
  }
}

TEST(CodePageTest, LongTextsGrowTheOutput) {
  // "À" is two bytes in UTF-8, one unit in UTF-16 and four bytes in GB18030.
  std::string utf8;
  for (int i = 0; i < 1000; ++i) utf8 += "À";
  const std::string gb = FromUtf8(utf8, 936);
  ASSERT_EQ(gb.size(), 4000u);
  EXPECT_EQ(gb.substr(3996), "\x81\x30\x86\x38");
  EXPECT_EQ(FromUtf16(ToUtf16(utf8, kCodePageUtf8), 936), gb);
  EXPECT_EQ(ToUtf8(gb, 936), utf8);
  EXPECT_EQ(ToUtf16(gb, 936).size(), 1000u);
}

TEST(CodePageTest, CountCharsStepsOverMultiByteCharacters) {
  const struct {
    int codePage;
    std::string_view bytes;
    std::size_t count;
  } cases[] = {
      {936, "", 0},
      {936, "ab", 2},
      {936,
       "a\xD6\xD0"
       "b",
       3},
      {936,
       "a\x95\x32\x82\x36"
       "b",
       3},
      {936,
       "\xD6\xD0\x81\x30\x86\x38\xA2\xE3"
       "1",
       4},
      {936, "\xD6\xD0\xD6", 2},  // truncated lead byte
      {936, "\x81\x30", 2},      // four-byte form cut short: lead alone, then "0"
      {936, "\x81\x30\x81", 3},
      {936, "\x81\x7F", 2},  // 0x7F is no trail byte
      {936,
       "\x80"
       "a",
       2},
      {950,
       "\xB3\x5C"
       "x",
       2},
      {950, "\xA4\x30", 2},  // 0x30 is no Big5 trail byte
      {1252, "\x80\xE9\xFE", 3},
      {kCodePageUtf8, "a中😀", 3},
      {kCodePageUtf8, "\xE4\xB8", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountChars(c.bytes, c.codePage), c.count) << c.codePage << ": " << Hex(c.bytes);
  }
}

TEST(CodePageTest, CharLengthAndLeadBytes) {
  // Positions inside a character read the bytes as they come: 0xD0 0x95 looks like a pair.
  const std::string_view text = "a\xD6\xD0\x95\x32\x82\x36";
  const std::size_t expected[] = {1, 2, 2, 4, 1, 1, 1, 0, 0};
  for (std::size_t pos = 0; pos < std::size(expected); ++pos) {
    EXPECT_EQ(CharLength(text, pos, 936), expected[pos]) << pos;
  }
  const struct {
    unsigned char byte;
    int codePage;
    bool lead;
  } leads[] = {
      {0x80, 936, false},  {0x81, 936, true},           {0xFE, 936, true},
      {0xFF, 936, false},  {0x40, 950, false},          {0xA4, 950, true},
      {0xE9, 1252, false}, {0x80, kCodePageUtf8, true}, {0x7F, kCodePageUtf8, false},
  };
  for (const auto& c : leads) {
    EXPECT_EQ(IsLeadByte(c.byte, c.codePage), c.lead) << c.codePage << ": " << int{c.byte};
  }
}

class HostCodePageTest : public testing::Test {
 protected:
  void TearDown() override { SetHostCodePage(0); }
};

TEST_F(HostCodePageTest, HostConversionsFollowTheChosenCodePage) {
  SetHostCodePage(950);
  EXPECT_EQ(HostCodePage(), 950);
  EXPECT_EQ(HostToUtf8("\xA4\xA4"), "中");
  EXPECT_EQ(Utf8ToHost("中"), "\xA4\xA4");
  EXPECT_EQ(HostToUtf16("\xA4\xA4"), u"中");
  EXPECT_EQ(Utf16ToHost(u"中"), "\xA4\xA4");

  SetHostCodePage(1252);
  EXPECT_EQ(Utf8ToHost("中é"), "?\xE9");

  SetHostCodePage(437);  // not one we convert: taken as the default
  EXPECT_EQ(HostCodePage(), 936);
  EXPECT_EQ(Utf8ToHost("中"), "\xD6\xD0");

  SetHostCodePage(0);
  EXPECT_TRUE(IsKnownCodePage(HostCodePage()));
}

TEST(CodePageTest, KnownCodePages) {
  for (int codePage : {936, 950, 1252, kCodePageUtf8}) EXPECT_TRUE(IsKnownCodePage(codePage));
  for (int codePage : {0, 437, 932, 1200}) EXPECT_FALSE(IsKnownCodePage(codePage));
  EXPECT_EQ(ToUtf8("\xD6\xD0", 437), "中");  // unknown numbers convert as 936
}

}  // namespace
}  // namespace core
