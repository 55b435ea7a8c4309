// Tests of the utility objects: message boxes, packet compression, date and time checks, text
// helpers, the argument cipher and the program folder.
#include "logquery/host/util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "logquery/crypt/des_crypt.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"

namespace logquery {
namespace {

using vcl::ModalResult;
using vcl::MsgButtons;
using vcl::MsgIcon;

// Fixes the host code page to 936 and the short date format to yyyy-mm-dd, so the
// character-boundary tests and the date checks behave the same on every machine. It then loads the
// module, which the message boxes need for their owner.
class LogQueryUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    core::SetShortDateFormat("yyyy-mm-dd");
    ModuleLoad();
  }
  void TearDown() override { ModuleUnload(); }

  // Byte-array variant of the text, the form CompressPacket accepts.
  static core::Variant Bytes(std::string_view text) {
    return core::Variant::FromBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  static std::string Text(const core::Variant& bytes) {
    return std::string(bytes.Bytes().begin(), bytes.Bytes().end());
  }
  // The fixed seed 7 gives the same bytes on every run; such bytes barely compress, which tests
  // streams with little repetition.
  static std::string RandomBytes(std::size_t length) {
    std::mt19937 rng(7);
    std::string bytes(length, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    return bytes;
  }
  // Pre-fills the list with a stale piece, so a SplitText that failed to clear `list` first would
  // fail the comparison.
  std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> pieces = {"left over"};
    EXPECT_TRUE(text_.SplitText(text, separator, &pieces));
    return pieces;
  }

  TUApp app_;
  TUString text_;
};

// Each Show method must produce exactly one OK box with the shared caption and its own icon;
// ShowInfo and ShowNotice share the information icon. script.Shown() lists the boxes in the order
// they were raised.
TEST_F(LogQueryUtilTest, MessageBoxesCarryTheSystemCaptionIconAndButtons) {
  const struct {
    void (TUApp::*show)(std::string_view) const;
    MsgIcon icon;
  } cases[] = {{&TUApp::ShowInfo, MsgIcon::kInformation},
               {&TUApp::ShowError, MsgIcon::kStop},
               {&TUApp::ShowWarning, MsgIcon::kExclamation},
               {&TUApp::ShowNotice, MsgIcon::kInformation}};
  vcl::ScriptedResponder script;
  for (const auto& c : cases) (app_.*c.show)("message");
  ASSERT_EQ(script.Shown().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const vcl::MessageBoxRequest& box = script.Shown()[i];
    EXPECT_EQ(box.caption, "Kavrin\xC9\xCC\xD2\xB5");  // Kavrin商业 in GB18030
    EXPECT_EQ(box.text, "message");
    EXPECT_EQ(box.icon, cases[i].icon);
    EXPECT_EQ(box.buttons, MsgButtons::kOk);
    // No SetModuleApplication has run here, so the owner is OwnApplication(); the next tests show
    // a host application taking its place.
    EXPECT_EQ(box.owner, OwnApplication());
  }
}

// Answers are queued in order: the first Confirm gets Yes and answers true, the second gets No and
// answers false.
TEST_F(LogQueryUtilTest, ConfirmIsTrueOnlyForYes) {
  vcl::ScriptedResponder script;
  script.Answer(ModalResult::kYes);
  script.Answer(ModalResult::kNo);
  EXPECT_TRUE(app_.Confirm("delete?"));
  EXPECT_FALSE(app_.Confirm("delete?"));
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_EQ(script.Shown()[0].buttons, MsgButtons::kYesNo);
  EXPECT_EQ(script.Shown()[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(script.Unscripted(), 0);
}

TEST_F(LogQueryUtilTest, BoxesAreModalOnTheApplicationTheModuleBelongsTo) {
  vcl::Application host;
  SetModuleApplication(&host);
  vcl::ScriptedResponder script;
  app_.ShowInfo("on the host");
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].owner, &host);
}

// Each packed result must open with the header bytes 0x78 0x01, which pin the fastest level. Each
// unpacked result must be zero-based with high bound size - 1, which is -1 for the empty input.
TEST_F(LogQueryUtilTest, PacketsRoundTripThroughAZlibStreamAtTheFastestLevel) {
  const std::string cases[] = {"", "a", std::string(100000, 'x'), RandomBytes(70000),
                               "descriptor\0with\0zeros"};
  for (const std::string& plain : cases) {
    const core::Variant packed = app_.CompressPacket(Bytes(plain));
    ASSERT_TRUE(packed.IsByteArray());
    EXPECT_EQ(packed.LowBound(), 0);
    ASSERT_GE(packed.ArrayLength(), 2u);
    EXPECT_EQ(packed.Bytes()[0], 0x78);  // deflate, 32 KiB window
    EXPECT_EQ(packed.Bytes()[1], 0x01);  // fastest level, check bits
    const core::Variant unpacked = app_.DecompressPacket(packed);
    ASSERT_TRUE(unpacked.IsByteArray());
    EXPECT_EQ(unpacked.LowBound(), 0);
    EXPECT_EQ(unpacked.HighBound(), static_cast<std::int32_t>(plain.size()) - 1);
    EXPECT_EQ(Text(unpacked), plain) << plain.size() << " bytes";
  }
}

TEST_F(LogQueryUtilTest, EmptyVariantPassesBothWaysUnchanged) {
  EXPECT_TRUE(app_.CompressPacket(core::Variant()).IsEmpty());
  EXPECT_TRUE(app_.DecompressPacket(core::Variant()).IsEmpty());
}

// Decompression does not depend on the level CompressPacket uses: a stream made directly by zlib
// at the best-compression level inflates as well.
TEST_F(LogQueryUtilTest, DecompressionTakesStreamsOfAnyLevel) {
  const std::string plain = RandomBytes(5000) + std::string(5000, 'z');
  // compressBound gives the worst-case size; compress2 writes the real length back into `size`,
  // and resize trims the buffer to it.
  std::vector<std::uint8_t> stream(compressBound(plain.size()));
  uLongf size = stream.size();
  ASSERT_EQ(compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), Z_BEST_COMPRESSION),
            Z_OK);
  stream.resize(size);
  EXPECT_EQ(Text(app_.DecompressPacket(core::Variant::FromBytes(stream))), plain);
}

TEST_F(LogQueryUtilTest, CutStreamAndGarbageRaise) {
  const std::string plain = RandomBytes(20000);
  const std::string packed = Text(app_.CompressPacket(Bytes(plain)));
  // Half a stream would pass for a shorter packet: rows lost without a word.
  EXPECT_THROW(app_.DecompressPacket(Bytes(packed.substr(0, packed.size() / 2))), PacketError);
  // One byte short cuts the end of the stream's trailing checksum; even that must be refused.
  EXPECT_THROW(app_.DecompressPacket(Bytes(packed.substr(0, packed.size() - 1))), PacketError);
  EXPECT_THROW(app_.DecompressPacket(Bytes("not a zlib stream")), PacketError);
  // A text variant fails in CompressPacket with VariantError, before any compression, not with
  // PacketError.
  EXPECT_THROW(app_.CompressPacket(core::Variant("text")), core::VariantError);
}

// "2024-02-30" fails because there is no such day, and "25:00:00" because there is no hour 25. A
// valid date is not taken as a time, nor a valid time as a date.
TEST_F(LogQueryUtilTest, DatesAndTimesAreCheckedByThePlatformParser) {
  const struct {
    const char* text;
    bool date;
    bool time;
  } cases[] = {{"2024-03-02", true, false}, {"2024-02-30", false, false}, {"13:05:09", false, true},
               {"25:00:00", false, false},  {"abc", false, false},        {"", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(app_.IsValidDate(c.text), c.date) << c.text;
    EXPECT_EQ(app_.IsValidTime(c.text), c.time) << c.text;
  }
}

// DateText and TimeText use fixed formats, so the output here does not depend on the short date
// format set in SetUp.
TEST_F(LogQueryUtilTest, DateAndTimeTexts) {
  core::DateTime when = 0;
  ASSERT_TRUE(core::TryEncodeDateTime({2024, 3, 2, 13, 5, 9, 0}, &when));
  EXPECT_EQ(text_.DateText(when), "2024-03-02");
  EXPECT_EQ(text_.TimeText(when), "13:05:09");
}

// Only the first separator counts, and separators may be longer than one character. An empty
// separator finds nothing, so the whole text is "before". The last row checks that the search
// steps by whole characters.
TEST_F(LogQueryUtilTest, TextBeforeAndAfterTheFirstSeparator) {
  const struct {
    const char* text;
    const char* separator;
    const char* before;
    const char* after;
  } cases[] = {
      {"key=value", "=", "key", "value"},
      {"a=b=c", "=", "a", "b=c"},
      {"no separator", "|", "no separator", ""},
      {"a::b", "::", "a", "b"},
      {"=lead", "=", "", "lead"},
      {"text", "", "text", ""},
      {"\x81\x7C|x", "|", "\x81\x7C", "x"},  // 0x7C inside a double-byte character is no "|"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_.TextBefore(c.text, c.separator), c.before) << c.text;
    EXPECT_EQ(text_.TextAfter(c.text, c.separator), c.after) << c.text;
  }
}

// The side must be exactly one of L, l, R or r; "LR" and "" give empty text like any other letter.
TEST_F(LogQueryUtilTest, TextSideLetterIsCaseInsensitiveAndOthersGiveNothing) {
  const struct {
    const char* side;
    const char* result;
  } cases[] = {{"L", "a"}, {"l", "a"}, {"R", "b"}, {"r", "b"}, {"X", ""}, {"", ""}, {"LR", ""}};
  for (const auto& c : cases) EXPECT_EQ(text_.TextSide("a-b", "-", c.side), c.result) << c.side;
}

// `log` is the host-code-page bytes of a two-character word. The last row removes only its second
// byte, the trail byte of its first character, which matches no whole character, so nothing is
// dropped.
TEST_F(LogQueryUtilTest, RemoveCharsDropsWholeCharacters) {
  const std::string log = core::Utf8ToHost("日志");
  const struct {
    std::string text;
    std::string chars;
    std::string result;
  } cases[] = {
      {"a-b-c", "-", "abc"},
      {"2024-03-02 13:05", "- :", "202403021305"},
      {"abc", "", "abc"},
      {core::Utf8ToHost("系统日志"), core::Utf8ToHost("日"), core::Utf8ToHost("系统志")},
      {"\x81\x7C|", "|", "\x81\x7C"},
      {log + "x", log.substr(1, 1), log + "x"},  // a lone trail byte matches no character
  };
  for (const auto& c : cases) EXPECT_EQ(text_.RemoveChars(c.text, c.chars), c.result) << c.text;
}

// Leading, trailing and doubled separators yield no empty pieces, and empty text gives an empty
// list. The last check shows that a trail byte equal to the separator does not split a character.
TEST_F(LogQueryUtilTest, SplitTextSkipsEmptyPieces) {
  using Pieces = std::vector<std::string>;
  const struct {
    const char* text;
    Pieces pieces;
  } cases[] = {
      {"a;;b", {"a", "b"}}, {"", {}},    {";a;", {"a"}},
      {"abc", {"abc"}},     {";;;", {}}, {"one;two;three", {"one", "two", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text, ';'), c.pieces) << c.text;
  EXPECT_EQ(Split("\x81\x7C|x", '|'), (Pieces{"\x81\x7C", "x"}));
}

// The cipher works on host-code-page bytes, so enciphering the UTF-8 bytes of the same text gives
// a different result.
TEST_F(LogQueryUtilTest, EncipherTextWorksOnTheHostCodePageBytes) {
  const std::u16string text = u"日志 abc";
  const std::u16string enciphered = text_.EncipherText(text);
  EXPECT_EQ(enciphered, core::HostToUtf16(TUDesCrypt().EncryptText(core::Utf8ToHost("日志 abc"))));
  EXPECT_NE(enciphered, core::HostToUtf16(TUDesCrypt().EncryptText("日志 abc")));  // not UTF-8
  EXPECT_EQ(enciphered.size(), 16u);  // 8 bytes in the host code page: one block
  EXPECT_EQ(enciphered.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
}

// ExeDir keeps the trailing slash, so appending the executable's file name rebuilds its full path.
TEST_F(LogQueryUtilTest, ExeDirIsTheProgramsFolder) {
  const std::string dir = TUSystem().ExeDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir + "logquery_util_test", vcl::ExecutablePath());
}

}  // namespace
}  // namespace logquery
