// Peer test: the text cipher against OpenSSL's DES in ECB mode on the same key bytes, for many
// random keys and texts of random length.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <random>
#include <string>

#include "logquery/crypt/des_crypt.h"

namespace logquery {
namespace {

// OpenSSL 3 marks its single-DES functions deprecated; they are the reference here on purpose,
// so the warning is silenced for these calls only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string PeerEncipher(std::string_view text, const TUDesCrypt::Bytes8& key) {
  DES_cblock keyBlock;
  std::memcpy(keyBlock, key.data(), 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBlock, &schedule);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  std::size_t pos = 0;
  do {
    DES_cblock in = {};
    DES_cblock out;
    std::memcpy(in, text.data() + pos, std::min<std::size_t>(8, text.size() - pos));
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    for (unsigned char b : out) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    pos += 8;
  } while (pos < text.size());
  return hex;
}
#pragma GCC diagnostic pop

class DesPeerTest : public ::testing::Test {
 protected:
  std::string RandomBytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (auto& b : bytes) b = static_cast<char>(byte_(rng_));
    return bytes;
  }
  TUDesCrypt::Bytes8 RandomBlock() {
    TUDesCrypt::Bytes8 block;
    for (auto& b : block) b = static_cast<std::uint8_t>(byte_(rng_));
    return block;
  }
  static std::string Hex(const TUDesCrypt::Bytes8& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (auto b : bytes) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return hex;
  }
  std::size_t RandomLength(std::size_t max) {
    return std::uniform_int_distribution<std::size_t>(0, max)(rng_);
  }

  std::mt19937 rng_{20240415};
  std::uniform_int_distribution<int> byte_{0, 255};
};

TEST_F(DesPeerTest, BlockCipherMatchesForRandomKeysAndBlocks) {
  for (int i = 0; i < 2000; ++i) {
    const TUDesCrypt::Bytes8 key = RandomBlock();
    const TUDesCrypt::Bytes8 plain = RandomBlock();
    TUDesCrypt des;
    des.ScheduleKeys(key);
    ASSERT_EQ(Hex(des.EncryptBlock(plain)),
              PeerEncipher(std::string(plain.begin(), plain.end()), key))
        << "case " << i;
  }
}

TEST_F(DesPeerTest, TextsMatchUnderEightByteKeyTextsRotatedIntoKeyBytes) {
  for (int i = 0; i < 2000; ++i) {
    const std::string keyText = RandomBytes(8);
    const std::string text = RandomBytes(RandomLength(100));
    // The eighth byte of the key text leads, the others move up one place.
    TUDesCrypt::Bytes8 key;
    key[0] = static_cast<std::uint8_t>(keyText[7]);
    for (int k = 1; k < 8; ++k) key[k] = static_cast<std::uint8_t>(keyText[k - 1]);
    ASSERT_EQ(TUDesCrypt().EncryptTextWithKey(text, keyText), PeerEncipher(text, key))
        << "case " << i << ", " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace logquery
