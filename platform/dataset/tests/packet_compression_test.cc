// Tests of the zlib framing of packets: empty pass-through, round trips through both deflaters,
// streams that each side's inflater reads, and refusal of damaged streams.
#include "platform/dataset/packet_compression.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace dataset {
namespace {

using core::Variant;

// Log-like bytes: repeated words with numbers, so that level 1 has something to find.
std::vector<std::uint8_t> LogBytes(std::size_t size) {
  std::mt19937 random(7);
  const char* words[] = {"LogTime",    "UserCode",         "admin",           "login", "timeout",
                         "192.168.0.", "\xB5\xC7\xC2\xBC", "\xCD\xCB\xB3\xF6"};
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const std::string word =
        std::string(words[random() % 8]) + std::to_string(random() % 100) + " ";
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> ZlibInflateWhole(const std::vector<std::uint8_t>& stream,
                                           std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  uLongf outSize = out.size();
  EXPECT_EQ(uncompress(out.data(), &outSize, stream.data(), stream.size()), Z_OK);
  out.resize(outSize);
  return out;
}

TEST(PacketCompressionTest, EmptyVariantPassesUnchangedBothWays) {
  Variant out = Variant(1);
  std::string error;
  ASSERT_TRUE(CompressPacket(Variant(), &out, &error));
  EXPECT_TRUE(out.IsEmpty());
  out = Variant(1);
  ASSERT_TRUE(DecompressPacket(Variant(), &out, &error));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(PacketCompressionTest, OtherKindsThanByteArraysAreRefused) {
  Variant out;
  std::string error;
  EXPECT_FALSE(CompressPacket(Variant("text"), &out, &error));
  EXPECT_NE(error.find("byte array"), std::string::npos);
  EXPECT_FALSE(DecompressPacket(Variant(5), &out, &error));
  EXPECT_NE(error.find("byte array"), std::string::npos);
}

TEST(PacketCompressionTest, RoundTripsOfManySizes) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{512},
                                 std::size_t{513}, std::size_t{70000}, std::size_t{1000000}}) {
    const std::vector<std::uint8_t> bytes = LogBytes(size);
    Variant compressed, back;
    std::string error;
    ASSERT_TRUE(CompressPacket(Variant::FromBytes(bytes), &compressed, &error)) << error;
    ASSERT_TRUE(compressed.IsByteArray());
    EXPECT_EQ(compressed.LowBound(), 0);
    ASSERT_TRUE(DecompressPacket(compressed, &back, &error)) << error;
    ASSERT_EQ(back.ArrayLength(), size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.Bytes().begin())) << size;
  }
}

// Zeros deflate a thousandfold, far past the first guess of the output size, so the output
// grows many times on the way.
TEST(PacketCompressionTest, HighlyCompressibleBytesGrowTheOutput) {
  const std::vector<std::uint8_t> zeros(8 << 20, 0);
  const std::vector<std::uint8_t> stream = DeflateBytes(zeros);
  ASSERT_LT(stream.size() * 100, zeros.size());
  std::vector<std::uint8_t> back;
  std::string error;
  ASSERT_TRUE(InflateBytes(stream, &back, &error)) << error;
  EXPECT_EQ(back, zeros);
}

// One thread inflates packets of very different sizes in turn; each answer has exactly its own
// bytes, whatever the packets before it left behind in the inflater's reused output. Sizes sit on
// the edges of the output's first block (4096 bytes), of the 512-byte input blocks, and around the
// most output a thread keeps between calls (16 MiB).
TEST(PacketCompressionTest, InflatingInTurnGivesEachPacketExactlyItsBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t sizes[] = {0,        1,         4095,      4096,          4097, 3 * kMiB,
                               2,        16 * kMiB, 511,       16 * kMiB + 1, 0,    65536,
                               5 * kMiB, 1,         24 * kMiB, 4096};
  std::mt19937 random(11);
  for (const std::size_t size : sizes) {
    // Each packet's bytes differ from its neighbours' (a different fill byte per packet), so
    // bytes left over from an earlier one cannot pass for its own.
    std::vector<std::uint8_t> bytes = LogBytes(std::min(size, kMiB));
    while (bytes.size() < size) {
      bytes.insert(
          bytes.end(), bytes.begin(),
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(kMiB, size - bytes.size())));
    }
    const auto mark = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < bytes.size(); i += 997) bytes[i] = mark;
    const std::vector<std::uint8_t> stream = DeflateBytes(bytes);
    std::vector<std::uint8_t> back = {1, 2, 3};  // replaced, not appended to
    std::string error;
    ASSERT_TRUE(InflateBytes(stream, &back, &error)) << size << ": " << error;
    ASSERT_EQ(back.size(), size);
    EXPECT_TRUE(back == bytes) << size;
  }
}

// A refused stream between two good ones leaves nothing behind for the next call.
TEST(PacketCompressionTest, ARefusedStreamDoesNotSpoilTheNextInflate) {
  const std::vector<std::uint8_t> big = LogBytes(300000);
  const std::vector<std::uint8_t> small = LogBytes(1000);
  std::vector<std::uint8_t> cut = DeflateBytes(big);
  cut.resize(cut.size() / 2);
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(InflateBytes(cut, &out, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  ASSERT_TRUE(InflateBytes(DeflateBytes(small), &out, &error)) << error;
  EXPECT_EQ(out, small);
  ASSERT_TRUE(InflateBytes(DeflateBytes(big), &out, &error)) << error;
  EXPECT_EQ(out, big);
}

// What follows the end of a stream is not read, by either inflater: small and large packets
// with stray bytes behind them inflate to exactly their own bytes.
TEST(PacketCompressionTest, BytesAfterTheEndOfTheStreamAreLeftAlone) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{400000}}) {
    const std::vector<std::uint8_t> bytes = LogBytes(size);
    for (const Deflater deflater : {Deflater::kZlib, Deflater::kLibdeflate}) {
      std::vector<std::uint8_t> stream = DeflateBytes(bytes, deflater);
      stream.insert(stream.end(), {0x78, 0x01, 0xFF, 0x00, 0x12});
      std::vector<std::uint8_t> out;
      std::string error;
      ASSERT_TRUE(InflateBytes(stream, &out, &error)) << size << ": " << error;
      EXPECT_EQ(out, bytes) << size;
    }
  }
}

// The peers must not notice which deflater made a stream: zlib inflates libdeflate's streams and
// libdeflate inflates zlib's, and both are zlib streams at level 1 (header 78 01).
TEST(PacketCompressionTest, StreamsOfBothDeflatersAreReadByBothInflaters) {
  const std::vector<std::uint8_t> bytes = LogBytes(200000);
  for (const Deflater deflater : {Deflater::kZlib, Deflater::kLibdeflate}) {
    const std::vector<std::uint8_t> stream = DeflateBytes(bytes, deflater);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x01);
    EXPECT_EQ(ZlibInflateWhole(stream, bytes.size()), bytes);
    std::vector<std::uint8_t> out(bytes.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t actual = 0;
    EXPECT_EQ(libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(),
                                         &actual),
              LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(actual, bytes.size());
    EXPECT_EQ(out, bytes);
    std::vector<std::uint8_t> ours;
    std::string error;
    ASSERT_TRUE(InflateBytes(stream, &ours, &error)) << error;
    EXPECT_EQ(ours, bytes);
  }
}

TEST(PacketCompressionTest, DamagedStreamsAreRefused) {
  const std::vector<std::uint8_t> stream = DeflateBytes(LogBytes(5000));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<std::uint8_t> badHeader = stream;
  badHeader[0] = 0x00;
  std::vector<std::uint8_t> badChecksum = stream;
  badChecksum.back() ^= 1;
  const std::vector<Case> cases = {
      {"empty", {}, "truncated"},
      {"header only", {stream.begin(), stream.begin() + 2}, "truncated"},
      {"cut in the middle", {stream.begin(), stream.begin() + stream.size() / 2}, "truncated"},
      {"cut before the checksum", {stream.begin(), stream.end() - 1}, "truncated"},
      {"bad header", badHeader, "corrupt"},
      {"bad checksum", badChecksum, "corrupt"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(InflateBytes(c.bytes, &out, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace dataset
