// The server's small pieces: settings, the deciphering of general-query arguments, date-time
// texts, placeholder numbering, identifiers and result packets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "appserver/des_decipher.h"
#include "appserver/result_packet.h"
#include "appserver/settings.h"
#include "appserver/sql_values.h"
#include "logquery/crypt/des_crypt.h"
#include "platform/core/code_page.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "testing/scoped_env.h"

namespace appserver {
namespace {

// SL_APPSERVER_PORT is unset for this test so that LoadServerSettings falls back to its default
// port; the other expected values are the defaults the loader fills in when nothing overrides
// them.
TEST(ServerSettingsTest, DefaultsLoad) {
  sltest::ScopedEnv port("SL_APPSERVER_PORT", std::nullopt);
  ServerSettings settings;
  std::string error;
  ASSERT_TRUE(LoadServerSettings(&settings, &error)) << error;
  EXPECT_EQ(settings.address, "127.0.0.1");
  EXPECT_EQ(settings.port, 20416);
  EXPECT_EQ(settings.cipherKeyText, "19990415");
  EXPECT_EQ(settings.demoLogRows, 1000);
  EXPECT_TRUE(settings.postgres.empty());
}

// One environment variable paired with a value that LoadServerSettings must reject.
struct BadSetting {
  const char* name;
  const char* value;
};

class BadSettingTest : public ::testing::TestWithParam<BadSetting> {};

// Each case sets a single variable for the scope of the test. The load must fail, and its error
// text must contain the variable's name so that a user can tell which setting was wrong.
TEST_P(BadSettingTest, IsRefusedByName) {
  sltest::ScopedEnv variable(GetParam().name, std::string(GetParam().value));
  ServerSettings settings;
  std::string error;
  EXPECT_FALSE(LoadServerSettings(&settings, &error));
  EXPECT_NE(error.find(GetParam().name), std::string::npos) << error;
}

// The cases cover a port outside 0..65535, a port with trailing letters, a negative port, an
// address given as a host name, an address with an octet above 255, an address with only three
// parts, zero workers, a non-numeric row limit, zero session seconds, a flag that is neither
// accepted spelling, and a code page the loader does not take.
INSTANTIATE_TEST_SUITE_P(Cases, BadSettingTest,
                         ::testing::Values(BadSetting{"SL_APPSERVER_PORT", "65536"},
                                           BadSetting{"SL_APPSERVER_PORT", "80x"},
                                           BadSetting{"SL_APPSERVER_PORT", "-1"},
                                           BadSetting{"SL_APPSERVER_ADDRESS", "localhost"},
                                           BadSetting{"SL_APPSERVER_ADDRESS", "127.0.0.256"},
                                           BadSetting{"SL_APPSERVER_ADDRESS", "1.2.3"},
                                           BadSetting{"SL_APPSERVER_WORKERS", "0"},
                                           BadSetting{"SL_APPSERVER_ROW_LIMIT", "many"},
                                           BadSetting{"SL_APPSERVER_SESSION_SECONDS", "0"},
                                           BadSetting{"SL_APPSERVER_INIT_DEMO", "yes"},
                                           BadSetting{"SL_CODE_PAGE", "437"}));

// FIPS PUB 81 / the classic worked example: key 133457799BBCDFF1, 0123456789ABCDEF.
TEST(DesDecipherTest, KnownBlockBothWays) {
  // A single 8-byte block under a single key must encrypt to the expected cipher block, and
  // decrypting that block must give back the plain block.
  const DesBlock key = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const DesBlock plain = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const DesBlock cipher = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  EXPECT_EQ(DesEncryptBlock(key, plain), cipher);
  EXPECT_EQ(DesDecryptBlock(key, cipher), plain);
}

// Whatever the client's cipher makes of a text, the server reads back.
TEST(DesDecipherTest, RecoversWhatTheClientEnciphers) {
  // The text is converted to code page 936 bytes, so the round trip is tested on multibyte text
  // rather than on UTF-8.
  const std::string chinese = core::FromUtf8("用户名称 UserName='张三'", 936);
  const std::string texts[] = {
      "",     "A", "12345678", "123456789", "0123456789ABCDEF", "UserCode='admin' and IsActive=1",
      chinese};
  // The keys cover the usual key text, an empty key and a key longer than eight bytes. The texts
  // have lengths 0, 1, 8, 9 and 16 and more, so they fall on and around the 8-byte block
  // boundaries.
  for (const std::string keyText : {"19990415", "", "a much longer key text than eight"}) {
    for (const std::string& text : texts) {
      logquery::TUDesCrypt cipher;
      const std::string hex = cipher.EncryptTextWithKey(text, keyText);
      std::string back;
      ASSERT_TRUE(DecipherText(hex, keyText, &back)) << hex;
      EXPECT_EQ(back, text) << "key " << keyText;
      // DecipherText must accept lowercase hex as well as the uppercase hex the client produces.
      std::string lower = hex;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ASSERT_TRUE(DecipherText(lower, keyText, &back));
      EXPECT_EQ(back, text);
    }
  }
}

TEST(DesDecipherTest, WrongKeyGivesOtherText) {
  logquery::TUDesCrypt cipher;
  const std::string hex = cipher.EncryptTextWithKey("SysLogs", "19990415");
  std::string back;
  // Deciphering with the wrong key still returns true, so a successful call does not show that the
  // key was right. Only the text that comes out differs.
  ASSERT_TRUE(DecipherText(hex, "19990416", &back));
  EXPECT_NE(back, "SysLogs");
}

TEST(DesDecipherTest, RefusesWhatIsNotCipherText) {
  std::string back;
  // Each input is refused: an empty text, 4 hex digits (less than one 16-digit block), 18 digits
  // (not a whole number of blocks), a non-hex 'G', and plain words.
  for (const char* hex : {"", "0123", "0123456789ABCDEF01", "0123456789ABCDEG", "SysLogs"}) {
    EXPECT_FALSE(DecipherText(hex, "19990415", &back)) << hex;
  }
}

TEST(SqlValuesTest, DateTimeTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
  };
  // A date on its own reads as midnight. A 'T' separator is accepted. Missing seconds become :00.
  // Fractions are printed to three digits, so .25 prints as .250 and .123456 as .123. February 30,
  // slashes, hour 24 and an hour without minutes are all refused.
  const Case cases[] = {
      {"2026-12-01 00:00:00", true, "2026-12-01 00:00:00"},
      {"2026-12-01 23:59:59", true, "2026-12-01 23:59:59"},
      {"2026-12-01", true, "2026-12-01 00:00:00"},
      {"2026-12-01T08:30", true, "2026-12-01 08:30:00"},
      {"2026-12-01 08:30:15.25", true, "2026-12-01 08:30:15.250"},
      {"2026-12-01 08:30:15.123456", true, "2026-12-01 08:30:15.123"},
      {"2026-02-30", false, ""},
      {"2026/12/01", false, ""},
      {"2026-12-01 24:00:00", false, ""},
      {"2026-12-01 08", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    core::DateTime value = 0;
    EXPECT_EQ(ParseSqlDateTime(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatSqlDateTime(value), c.printed) << c.text;
    }
  }
}

TEST(SqlValuesTest, PlaceholdersAreNumberedOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* numbered;
    int count;
  };
  // A question mark is numbered only outside single-quoted literals (where a doubled quote does
  // not end the literal), double-quoted names, line comments and block comments. The numbers run
  // from $1 in order of appearance.
  const Case cases[] = {
      {"SELECT ?", "SELECT $1", 1},
      {"a = ? AND b = ?", "a = $1 AND b = $2", 2},
      {"x = '?' AND y = ?", "x = '?' AND y = $1", 1},
      {"x = 'it''s ?' AND y = ?", "x = 'it''s ?' AND y = $1", 1},
      {"\"odd?name\" = ?", "\"odd?name\" = $1", 1},
      {"? -- why?\n, ?", "$1 -- why?\n, $2", 2},
      {"? /* ? */ ?", "$1 /* ? */ $2", 2},
      {"no marks", "no marks", 0},
  };
  for (const Case& c : cases) {
    // The count starts at -1 so that the test can see NumberPlaceholders writes it, including 0
    // when the text has no marks.
    int count = -1;
    EXPECT_EQ(NumberPlaceholders(c.sql, &count), c.numbered);
    EXPECT_EQ(count, c.count) << c.sql;
  }
}

TEST(SqlValuesTest, StatementEndSkipsLiteralsAndComments) {
  struct Case {
    const char* sql;
    std::size_t end;
  };
  // StatementEnd gives the offset of the first semicolon outside literals and comments, or npos if
  // there is none. In "SELECT ';' ; x", for example, the quoted semicolon at 8 is skipped and the
  // result is 11.
  const Case cases[] = {
      {"SELECT 1", std::string::npos},
      {"SELECT 1;", 8},
      {"SELECT ';' ; x", 11},
      {"SELECT \"a;b\" FROM t", std::string::npos},
      {"SELECT 1 -- ;\n", std::string::npos},
      {"SELECT /* ; */ 1; DELETE", 16},
      {"SELECT 'it''s;' ;", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(StatementEnd(c.sql), c.end) << c.sql;
}

TEST(SqlValuesTest, PlainIdentifiers) {
  for (const char* good : {"SysLogs", "_x", "tUsrRightFunc", "a1"}) {
    EXPECT_TRUE(IsPlainIdentifier(good)) << good;
  }
  // The refused names include a leading digit, punctuation, spaces, quotes, non-ASCII letters, a
  // comma-joined list and a 64-character name.
  for (const char* bad :
       {"", "1abc", "Users;", "Users --", "a b", "\"Users\"", "用户", "Users,SysPasswords",
        "a234567890123456789012345678901234567890123456789012345678901234"}) {
    EXPECT_FALSE(IsPlainIdentifier(bad)) << bad;
  }
}

TEST(ResultPacketTest, TextsInTheCodePageAndWideIntegersWidened) {
  ResultSet rows;
  // UserName is declared with size 2, yet the decoded field is 6 bytes, so the packet sizes the
  // text field from the encoded bytes rather than from the declared size.
  rows.columns = {Column{"UserName", dataset::FieldType::kString, 2},
                  Column{"UserID", dataset::FieldType::kInteger, 0},
                  Column{"LogTime", dataset::FieldType::kDateTime, 0}};
  rows.rows.push_back(
      {core::Variant("张三丰"), core::Variant(5LL), core::Variant::FromDate(46372.25)});
  // 5000000000 does not fit in 32 bits. The integer column comes back typed as kLargeint, and the
  // value survives the round trip.
  rows.rows.push_back({core::Variant::Null(), core::Variant(5000000000LL), core::Variant::Null()});
  core::Variant compressed;
  std::string error;
  // The packet is checked by undoing both steps: first decompressing the packet, then decoding it.
  ASSERT_TRUE(BuildCompressedPacket(rows, 936, &compressed, &error)) << error;
  core::Variant bytes;
  ASSERT_TRUE(dataset::DecompressPacket(compressed, &bytes, &error)) << error;
  dataset::Packet packet;
  ASSERT_TRUE(dataset::DecodePacket(bytes.Bytes(), &packet, &error)) << error;
  EXPECT_EQ(packet.codePage, 936);
  ASSERT_EQ(packet.fields.size(), 3u);
  EXPECT_EQ(packet.fields[0].size, 6u) << "three GB18030 characters";
  EXPECT_EQ(packet.fields[1].type, dataset::FieldType::kLargeint);
  ASSERT_EQ(packet.rows.size(), 2u);
  EXPECT_EQ(packet.rows[0].values[0].ToByteString(), core::FromUtf8("张三丰", 936));
  EXPECT_EQ(packet.rows[1].values[1].ToInt64(), 5000000000LL);
  EXPECT_DOUBLE_EQ(packet.rows[0].values[2].ToDate(), 46372.25);
  EXPECT_TRUE(packet.rows[1].values[0].IsNull());
  EXPECT_TRUE(packet.rows[1].values[2].IsNull());
}

TEST(ResultPacketTest, AnswerWithoutColumnsIsRefused) {
  std::vector<std::uint8_t> packet;
  std::string error;
  // A result with no columns cannot be turned into a packet. The call fails and leaves an error
  // text.
  EXPECT_FALSE(BuildPacket(ResultSet{}, 936, &packet, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace appserver
