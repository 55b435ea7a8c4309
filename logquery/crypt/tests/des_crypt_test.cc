// Tests of the DES text cipher: known answers of the block cipher, key folding, padding, the
// block layout of the hexadecimal text, the key setting and the round keys kept between texts.
#include "logquery/crypt/des_crypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "testing/scoped_env.h"

namespace logquery {
namespace {

class DesCryptTest : public ::testing::Test {
 protected:
  static TUDesCrypt::Bytes8 FromHex(std::string_view hex) {
    TUDesCrypt::Bytes8 bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
      bytes[i] =
          static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return bytes;
  }
  static std::string ToHex(const TUDesCrypt::Bytes8& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (auto b : bytes) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return hex;
  }
  static std::string AsText(const TUDesCrypt::Bytes8& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }
  // The block cipher alone under raw key bytes.
  static std::string Block(std::string_view keyHex, std::string_view plainHex) {
    TUDesCrypt des;
    des.ScheduleKeys(FromHex(keyHex));
    return ToHex(des.EncryptBlock(FromHex(plainHex)));
  }
  static std::string Text(std::string_view text, std::string_view key) {
    return TUDesCrypt().EncryptTextWithKey(text, key);
  }
  // The text the slow way: its own object scheduled directly, one zero-padded block at a time.
  static std::string BlockByBlock(std::string_view text, std::string_view keyText) {
    TUDesCrypt des;
    des.ScheduleKeys(TUDesCrypt::MakeKeyBytes(keyText));
    std::string hex;
    std::size_t pos = 0;
    do {
      TUDesCrypt::Bytes8 block{};
      for (std::size_t i = 0; i < 8 && pos + i < text.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(text[pos + i]);
      }
      hex += ToHex(des.EncryptBlock(block));
      pos += 8;
    } while (pos < text.size());
    return hex;
  }
  static std::string Bytes(std::size_t length) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 37 + 11);
    return text;
  }
};

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published known answers of the standard (FIPS 81 sample, NIST SP 800-17 tables, the widely
// used worked example and the classic validation set).
constexpr KnownAnswer kKnownAnswers[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
};

TEST_F(DesCryptTest, BlockCipherGivesThePublishedKnownAnswers) {
  for (const auto& c : kKnownAnswers) {
    EXPECT_EQ(Block(c.key, c.plain), c.cipher) << "key " << c.key << " plain " << c.plain;
  }
}

TEST_F(DesCryptTest, ParityBitsOfTheKeyDoNotMatter) {
  // Flipping every low bit: the key bytes differ, the result does not.
  EXPECT_EQ(Block("0022446688AACCEE", "4E6F772069732074"), "3FA40E8A984D4815");
  EXPECT_EQ(Block("0000000000000000", "8000000000000000"),
            Block("0101010101010101", "8000000000000000"));
  // A key bit that is not a parity bit changes the result.
  EXPECT_NE(Block("0200000000000000", "0000000000000000"), "8CA64DE9C1B123A7");
}

TEST_F(DesCryptTest, KeyTextsFoldIntoKeyBytes) {
  struct Case {
    std::string keyText;
    std::string keyBytes;
  };
  const Case cases[] = {
      {"", std::string(8, '\0')},
      {"19990415", "51999041"},  // the eighth byte first, the others one place up
      {"abc", std::string("\0abc\0\0\0\0", 8)},
      {"1234567", std::string("\0"
                              "1234567",
                              8)},
      {"123456789", std::string("8") + char('1' + '9') + "234567"},
      // Byte 16 lands on key byte 0 together with byte 8; sums keep their low 8 bits.
      {std::string("\xFF", 1) + "bcdefg" + "\x01" + "\x02" + "bcdefg" + "\x03",
       std::string("\x04\x01", 2) + char('b' + 'b') + char('c' + 'c') + char('d' + 'd') +
           char('e' + 'e') + char('f' + 'f') + char('g' + 'g')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsText(TUDesCrypt::MakeKeyBytes(c.keyText)), c.keyBytes) << c.keyText;
  }
}

TEST_F(DesCryptTest, TextOfAnEightByteKeyIsTheStandardCipherUnderTheRotatedKey) {
  // Key bytes 13 34 57 79 9B BC DF F1 come from the key text 34 57 79 9B BC DF F1 13.
  const std::string keyText = "\x34\x57\x79\x9B\xBC\xDF\xF1\x13";
  const std::string plain = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
  EXPECT_EQ(Text(plain, keyText), "85E813540F0AB405");
}

TEST_F(DesCryptTest, ResultHasSixteenDigitsPerBlockAndAtLeastOneBlock) {
  const struct {
    std::size_t length;
    std::size_t digits;
  } cases[] = {{0, 16}, {1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}, {4096, 8192}};
  for (const auto& c : cases) {
    const std::string result = Text(std::string(c.length, 'x'), "19990415");
    EXPECT_EQ(result.size(), c.digits) << c.length << " bytes";
    EXPECT_EQ(result.find_first_not_of("0123456789ABCDEF"), std::string::npos) << result;
  }
}

TEST_F(DesCryptTest, EmptyTextIsOneEncipheredZeroBlock) {
  EXPECT_EQ(Text("", "\x34\x57\x79\x9B\xBC\xDF\xF1\x13"),
            Block("133457799BBCDFF1", "0000000000000000"));
  EXPECT_EQ(Text("", "19990415"), Text(std::string(8, '\0'), "19990415"));
}

TEST_F(DesCryptTest, ShortLastBlockIsPaddedWithZeroBytesOnly) {
  EXPECT_EQ(Text("abcde", "key"), Text(std::string("abcde\0\0\0", 8), "key"));
  EXPECT_EQ(Text("abcdefghij", "key"), Text(std::string("abcdefghij\0\0\0\0\0\0", 16), "key"));
  // A full last block gets no padding block.
  EXPECT_EQ(Text("abcdefgh", "key").size(), 16u);
}

TEST_F(DesCryptTest, BlocksAreEncipheredIndependently) {
  const std::string first = Text("ABCDEFGH1", "key");
  const std::string second = Text("ABCDEFGH2", "key");
  EXPECT_EQ(first.substr(0, 16), second.substr(0, 16));
  EXPECT_NE(first.substr(16), second.substr(16));
  // The same block gives the same digits wherever it stands.
  EXPECT_EQ(Text("12345678ABCDEFGH", "key").substr(16), Text("ABCDEFGH", "key"));
}

TEST_F(DesCryptTest, KeyTextsWithTheSameFoldedBytesGiveTheSameResult) {
  const std::string text = "SELECT * FROM T";
  // '5' and '4' differ only in the parity position of key byte 0.
  EXPECT_EQ(Text(text, "19990415"), Text(text, "19990414"));
  // '5' and '7' differ in a key bit.
  EXPECT_NE(Text(text, "19990415"), Text(text, "19990417"));
  // "\x01" at position 9 adds onto key byte 1 what "1" + 1 makes "2" there.
  EXPECT_EQ(Text(text, std::string("19990415") + "\x01"), Text(text, "29990415"));
}

TEST_F(DesCryptTest, TextsOfEveryLengthMatchBlockByBlockEnciphering) {
  // Every count of whole blocks and every length of a short last block, past the few blocks
  // that are enciphered together.
  for (std::size_t length = 0; length <= 80; ++length) {
    const std::string text = Bytes(length);
    EXPECT_EQ(Text(text, "19990415"), BlockByBlock(text, "19990415")) << length << " bytes";
  }
}

TEST_F(DesCryptTest, EveryTextIsEncipheredUnderItsOwnKeyText) {
  TUDesCrypt des;
  const std::string withA = des.EncryptTextWithKey("payload", "keyA");
  EXPECT_NE(des.EncryptTextWithKey("payload", "keyB"), withA);
  EXPECT_EQ(des.EncryptTextWithKey("payload", "keyA"), withA);
}

TEST_F(DesCryptTest, KeyTextsChangingBetweenTextsAreAllSeen) {
  // Repeats, returns, the zero key of the empty text (the state of a fresh object) and two key
  // texts whose folded bytes differ only in a parity bit, on one object and on fresh ones.
  const std::string keyTexts[] = {
      "19990415", "19990415", "20240101", "19990415",           "", "", "abc",
      "",         "19990414", "19990415", std::string(8, '\0'), "x"};
  const std::string text = Bytes(21);
  TUDesCrypt kept;
  for (std::size_t i = 0; i < std::size(keyTexts); ++i) {
    const std::string expected = BlockByBlock(text, keyTexts[i]);
    EXPECT_EQ(kept.EncryptTextWithKey(text, keyTexts[i]), expected) << "kept object, step " << i;
    EXPECT_EQ(Text(text, keyTexts[i]), expected) << "fresh object, step " << i;
  }
}

TEST_F(DesCryptTest, ObjectHoldsTheRoundKeysOfItsLastKey) {
  const std::string text = Bytes(16);
  const TUDesCrypt::Bytes8 block = FromHex("0123456789ABCDEF");
  TUDesCrypt des;
  des.EncryptTextWithKey(text, "keyA");
  // After a text the object enciphers blocks under that text's key ...
  EXPECT_EQ(ToHex(des.EncryptBlock(block)), BlockByBlock(AsText(block), "keyA"));
  // ... and a key scheduled by hand in between does not stay behind for the next text.
  des.ScheduleKeys(TUDesCrypt::MakeKeyBytes("keyB"));
  EXPECT_EQ(ToHex(des.EncryptBlock(block)), BlockByBlock(AsText(block), "keyB"));
  EXPECT_EQ(des.EncryptTextWithKey(text, "keyA"), BlockByBlock(text, "keyA"));
  des.ScheduleKeys(TUDesCrypt::MakeKeyBytes("keyB"));
  EXPECT_EQ(des.EncryptTextWithKey(text, "keyB"), BlockByBlock(text, "keyB"));
  // A copy carries the round keys with it.
  TUDesCrypt copy = des;
  EXPECT_EQ(ToHex(copy.EncryptBlock(block)), BlockByBlock(AsText(block), "keyB"));
}

TEST_F(DesCryptTest, EncryptTextUsesTheConfiguredKeyTextOrItsDefault) {
  const sltest::ScopedEnv keyText("SL_CIPHER_KEY_TEXT", std::nullopt);
  EXPECT_EQ(TUDesCrypt().EncryptText("abc"), Text("abc", "19990415"));
  keyText.Set("20240101");
  EXPECT_EQ(TUDesCrypt().EncryptText("abc"), Text("abc", "20240101"));
  EXPECT_NE(TUDesCrypt().EncryptText("abc"), Text("abc", "19990415"));
}

TEST_F(DesCryptTest, EncryptTextSeesEveryChangeOfTheSetting) {
  // nullptr: the variable unset, which gives the default key text.
  const char* const settings[] = {"20240101", "20240101", "31415926", nullptr, "20240101", ""};
  const char* const keyTexts[] = {"20240101", "20240101", "31415926",
                                  "19990415", "20240101", "19990415"};
  const sltest::ScopedEnv keyText("SL_CIPHER_KEY_TEXT", std::nullopt);
  TUDesCrypt kept;
  for (std::size_t i = 0; i < std::size(settings); ++i) {
    keyText.Set(settings[i] != nullptr ? std::optional<std::string>(settings[i]) : std::nullopt);
    const std::string expected = BlockByBlock("abcdefghijk", keyTexts[i]);
    EXPECT_EQ(kept.EncryptText("abcdefghijk"), expected) << "kept object, step " << i;
    EXPECT_EQ(TUDesCrypt().EncryptText("abcdefghijk"), expected) << "fresh object, step " << i;
  }
}

}  // namespace
}  // namespace logquery
