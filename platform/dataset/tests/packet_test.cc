// Tests of the data and change packet formats: round trips of every field type, strict refusal
// of damaged packets, and the Variant form.
#include "platform/dataset/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/code_page.h"

namespace dataset {
namespace {

using core::Variant;

// One field of every type 1 to 25 and a value for each.
struct TypedValue {
  FieldType type;
  Variant value;
};

// Twenty-five entries in FieldType order. Values sit at the edges of their types where that
// matters: the uint16 maximum, the int64 minimum, empty bytes and an empty string, and a 300-byte
// blob and 200-byte memo whose lengths exceed 127.
std::vector<TypedValue> EveryType() {
  return {
      {FieldType::kString, Variant("\xC8\xD5\xD6\xBE abc")},  // "日志 abc" in 936
      {FieldType::kSmallint, Variant(std::int16_t{-1234})},
      {FieldType::kInteger, Variant(std::int32_t{-2000000000})},
      {FieldType::kWord, Variant(std::uint16_t{65535})},
      {FieldType::kBoolean, Variant(true)},
      {FieldType::kFloat, Variant(-1.5e-300)},
      {FieldType::kCurrency, Variant(core::Currency{-123456789})},
      {FieldType::kBcd, Variant(core::Currency{99990001})},
      {FieldType::kDate, Variant::FromDate(45356.0)},
      {FieldType::kTime, Variant::FromDate(0.5625)},
      {FieldType::kDateTime, Variant::FromDate(-1.25)},
      {FieldType::kBytes, Variant::FromBytes({0, 1, 2, 255})},
      {FieldType::kVarBytes, Variant::FromBytes({})},
      {FieldType::kAutoInc, Variant(std::int32_t{7})},
      {FieldType::kBlob, Variant::FromBytes(std::vector<std::uint8_t>(300, 0xAB))},
      {FieldType::kMemo, Variant(std::string(200, 'm'))},
      {FieldType::kGraphic, Variant::FromBytes({0x89, 'P', 'N', 'G'})},
      {FieldType::kFmtMemo, Variant("{\\rtf1}")},
      {FieldType::kOleObject, Variant::FromBytes({1})},
      {FieldType::kDbaseOle, Variant::FromBytes({2})},
      {FieldType::kTypedBinary, Variant::FromBytes({3})},
      {FieldType::kCursor, Variant::FromBytes({4})},
      {FieldType::kFixedChar, Variant("AB  ")},
      {FieldType::kWideString, Variant("")},
      {FieldType::kLargeint, Variant(std::int64_t{-9223372036854775807LL - 1})},
  };
}

// Field i (0-based) is named "F" followed by i+1, with size i. The two boolean descriptor
// arguments follow i%2 and i%3, so i=0,1,2,3 give (true,true), (false,false), (true,false) and
// (false,true), covering every combination.
Packet EveryTypePacket() {
  Packet packet;
  packet.codePage = 936;
  const auto values = EveryType();
  for (std::size_t i = 0; i < values.size(); ++i) {
    packet.fields.push_back(FieldDesc{"F" + std::to_string(i + 1), values[i].type,
                                      static_cast<std::uint32_t>(i), i % 2 == 0, i % 3 == 0});
  }
  // Three rows exercise the null bitmap: every value present, every value null, and even-indexed
  // values present with odd-indexed ones null.
  PacketRow full, nulls, alternating;
  for (std::size_t i = 0; i < values.size(); ++i) {
    full.values.push_back(values[i].value);
    nulls.values.push_back(Variant::Null());
    alternating.values.push_back(i % 2 == 0 ? values[i].value : Variant::Null());
  }
  packet.rows = {full, nulls, alternating};
  return packet;
}

// A failed encode is recorded as a test failure through EXPECT_TRUE, but the bytes are still
// returned, so the calling test carries on with whatever was written.
std::vector<std::uint8_t> Encode(const Packet& packet) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodePacket(packet, &bytes, &error)) << error;
  return bytes;
}

// Returns the literal "accepted" when decoding succeeds, so callers can compare one string
// whichever way it went; an error text equal to "accepted" could not be told apart.
std::string DecodeError(const std::vector<std::uint8_t>& bytes) {
  Packet packet;
  std::string error;
  if (DecodePacket(bytes, &packet, &error)) return "accepted";
  return error;
}

TEST(PacketTest, EveryFieldTypeRoundTripsWithNulls) {
  const Packet packet = EveryTypePacket();
  Packet back;
  std::string error;
  ASSERT_TRUE(DecodePacket(Encode(packet), &back, &error)) << error;
  // The packet's kind was left as constructed, so this checks what a data packet decodes to when
  // no kind is set by the caller.
  EXPECT_EQ(back.kind, PacketKind::kData);
  EXPECT_EQ(back.codePage, 936);
  EXPECT_EQ(back.fields, packet.fields);
  ASSERT_EQ(back.rows.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(r) + " field " + packet.fields[i].name);
      const Variant& want = packet.rows[r].values[i];
      const Variant& got = back.rows[r].values[i];
      // The Variant type is compared separately from ==, so a value that comes back as a different
      // Variant type is still caught.
      EXPECT_EQ(got.VarType(), want.VarType());
      EXPECT_TRUE(got == want);
    }
  }
}

TEST(PacketTest, ChangePacketCarriesStatesOriginalsAndChangedFields) {
  Packet packet;
  packet.kind = PacketKind::kChange;
  packet.codePage = 1252;
  packet.fields = {{"Id", FieldType::kInteger}, {"Name", FieldType::kString, 20}};
  // PacketRow is filled in the order state, values, originals, changed. An inserted row has new
  // values only, a deleted row has originals only, and a modified row has both plus one changed
  // flag per field.
  PacketRow inserted{RowState::kInserted, {Variant(1), Variant("new")}, {}, {}};
  PacketRow modified{RowState::kModified,
                     {Variant(2), Variant("after")},
                     {Variant(2), Variant("before")},
                     {false, true}};
  PacketRow deleted{RowState::kDeleted, {}, {Variant(3), Variant::Null()}, {}};
  packet.rows = {inserted, modified, deleted};
  Packet back;
  std::string error;
  ASSERT_TRUE(DecodePacket(Encode(packet), &back, &error)) << error;
  ASSERT_EQ(back.rows.size(), 3u);
  EXPECT_EQ(back.rows[0].state, RowState::kInserted);
  EXPECT_TRUE(back.rows[0].values[1] == Variant("new"));
  EXPECT_TRUE(back.rows[0].originals.empty());
  EXPECT_EQ(back.rows[1].state, RowState::kModified);
  EXPECT_TRUE(back.rows[1].originals[1] == Variant("before"));
  EXPECT_TRUE(back.rows[1].values[1] == Variant("after"));
  EXPECT_EQ(back.rows[1].changed, (std::vector<bool>{false, true}));
  EXPECT_EQ(back.rows[2].state, RowState::kDeleted);
  EXPECT_TRUE(back.rows[2].values.empty());
  // A null among a deleted row's originals has to survive, just as in data rows.
  EXPECT_TRUE(back.rows[2].originals[1].IsNull());
}

TEST(PacketTest, EncodingRefusesValuesThatDoNotFit) {
  struct Case {
    FieldType type;
    Variant value;
    const char* message;  // a part of the error
  };
  // 40000 is above the int16 maximum of 32767 and -1 is below the word minimum of 0; the other
  // three are text that no conversion to the field's type accepts.
  const std::vector<Case> cases = {
      {FieldType::kSmallint, Variant(40000), "out of range"},
      {FieldType::kWord, Variant(-1), "out of range"},
      {FieldType::kInteger, Variant("abc"), "could not convert"},
      {FieldType::kDate, Variant("not a date"), "could not convert"},
      {FieldType::kBoolean, Variant("maybe"), "could not convert"},
  };
  for (const Case& c : cases) {
    Packet packet;
    packet.codePage = 936;
    packet.fields = {{"F", c.type}};
    packet.rows = {PacketRow{RowState::kUnmodified, {c.value}, {}, {}}};
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(EncodePacket(packet, &bytes, &error)) << FieldTypeName(c.type);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(PacketTest, EncodingRefusesBadDescriptors) {
  // A name of 0 bytes and one of 256 bytes both fall outside 1..255. "A" and "a" are refused as
  // the same name, so names are compared without regard to case.
  const std::vector<std::pair<std::vector<FieldDesc>, const char*>> cases = {
      {{{"", FieldType::kString}}, "1 to 255 bytes"},
      {{{std::string(256, 'x'), FieldType::kString}}, "1 to 255 bytes"},
      {{{"A", FieldType::kString}, {"a", FieldType::kInteger}}, "appears twice"},
      {{{"A", FieldType::kUnknown}}, "unknown type"},
  };
  for (const auto& [fields, message] : cases) {
    Packet packet;
    packet.codePage = 936;
    packet.fields = fields;
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(EncodePacket(packet, &bytes, &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// Damaged packets: each case changes a good packet and names a part of the message expected.
TEST(PacketTest, DamagedPacketsAreRefusedWithAClearMessage) {
  Packet small;
  small.codePage = 936;
  small.fields = {
      {"Id", FieldType::kInteger}, {"Name", FieldType::kString}, {"Ok", FieldType::kBoolean}};
  small.rows = {
      PacketRow{RowState::kUnmodified, {Variant(1), Variant("abc"), Variant(true)}, {}, {}}};
  const std::vector<std::uint8_t> good = Encode(small);
  // Offsets in `good`: header 12; "Id" descriptor 1+2+1+1+4 = 9 (12..20); "Name" 11 (21..31);
  // "Ok" 9 (32..40); row count 41..44; the row: bitmap 45, Id 46..49, length 50, "abc" 51..53,
  // Ok 54.
  ASSERT_EQ(good.size(), 55u);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  // Header bytes: 0..3 magic, 4 version, 6 kind, 7 flags, 8.. code page read little-endian. Each
  // descriptor starts with a name-length byte, and for "Id" byte 15 is the type and 16 the field
  // flags.
  const std::vector<Case> cases = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "wrong magic"},
      {"version", [](auto& b) { b[4] = 2; }, "version 2 is not supported"},
      {"kind", [](auto& b) { b[6] = 9; }, "kind 9"},
      {"flags", [](auto& b) { b[7] = 1; }, "flags"},
      {"code page",
       [](auto& b) {
         // Bytes 8 and 9 become 1 and 0, which makes the code page read as 1.
         b[8] = 1;
         b[9] = 0;
       },
       "code page 1"},
      {"type", [](auto& b) { b[15] = 26; }, "unknown type 26"},
      {"field flags", [](auto& b) { b[16] = 4; }, "unknown flags"},
      {"empty name", [](auto& b) { b[12] = 0; }, "empty field name"},
      {"row count", [](auto& b) { b[41] = 200; }, "cannot fit"},
      {"boolean", [](auto& b) { b[54] = 2; }, "boolean value 2"},
      {"length past end", [](auto& b) { b[50] = 100; }, "truncated"},
      {"padding bits", [](auto& b) { b[45] = 0x80; }, "padding"},
      {"trailing byte", [](auto& b) { b.push_back(0); }, "after the last row"},
      {"length not minimal",
       [](auto& b) {
         // 0x83 sets the continuation bit with value 3, and the inserted 0x00 ends it. That spells
         // the same 3 in two bytes, which is a non-minimal form.
         b[50] = 0x83;
         b.insert(b.begin() + 51, 0x00);
       },
       "not minimal"},
      {"overlong length",
       [](auto& b) {
         // Five bytes with the continuation bit set exceed the longest length the reader takes.
         b[50] = 0xFF;
         b.insert(b.begin() + 51, {0xFF, 0xFF, 0xFF, 0xFF});
       },
       "too long"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    const std::string error = DecodeError(bytes);
    EXPECT_NE(error, "accepted") << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

// The encoder refuses names that differ only in case (see above), so the bytes are patched after
// encoding to reach the decoder's own check.
TEST(PacketTest, DuplicateFieldNamesDifferingInCaseAreRefused) {
  Packet packet;
  packet.codePage = 936;
  packet.fields = {{"Code", FieldType::kString}, {"Name", FieldType::kString}};
  std::vector<std::uint8_t> bytes = Encode(packet);
  // Rename "Name" (4 bytes) to "CODE".
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin("Name"), std::end("Name") - 1);
  ASSERT_NE(at, bytes.end());
  std::memcpy(&*at, "CODE", 4);
  EXPECT_NE(DecodeError(bytes).find("appears twice"), std::string::npos);
}

// Every proper prefix, from 0 bytes up to one short of the whole, must be refused with a message.
TEST(PacketTest, EveryTruncationIsRefused) {
  const std::vector<std::uint8_t> good = Encode(EveryTypePacket());
  for (std::size_t size = 0; size < good.size(); ++size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past it.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + size);
    Packet packet;
    std::string error;
    EXPECT_FALSE(DecodePacket(cut, &packet, &error)) << size;
    EXPECT_FALSE(error.empty());
  }
}

TEST(PacketTest, RandomAndMutatedPacketsNeverCrash) {
  // A fixed seed makes each run the same.
  std::mt19937 random(15);
  const std::vector<std::uint8_t> good = Encode(EveryTypePacket());
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> bytes;
    // One round in four decodes up to 63 random bytes. Every other one of those gets the magic and
    // version 1 so it passes the first header checks. The rest flip 1 to 4 bits of the good
    // packet, and every third round also cuts it to a random shorter length, possibly 0.
    if (round % 4 == 0) {
      bytes.resize(random() % 64);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      if (bytes.size() >= 6 && round % 8 == 0) {
        std::memcpy(bytes.data(), kPacketMagic, 4);
        bytes[4] = 1;
        bytes[5] = 0;
      }
    } else {
      bytes = good;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f)
        bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      if (round % 3 == 0) bytes.resize(random() % bytes.size());
    }
    Packet packet;
    std::string error;
    if (DecodePacket(bytes, &packet, &error)) {
      ++accepted;
      // What is accepted must encode back to the same bytes: the reader is strict enough that
      // every packet has one form.
      std::vector<std::uint8_t> again;
      ASSERT_TRUE(EncodePacket(packet, &again, &error)) << error;
      EXPECT_EQ(again, bytes);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // Flipped bits inside values leave valid packets; most damage is refused.
  EXPECT_GT(accepted, 0);
  // At least one mutation must be refused, so a reader that accepts everything fails.
  EXPECT_LT(accepted, 20000);
}

}  // namespace
}  // namespace dataset
