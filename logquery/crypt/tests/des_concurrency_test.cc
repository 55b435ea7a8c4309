// Concurrency test of the DES text cipher: threads that encipher under key texts of their own at
// the same time must each get the digits of their own keys (the round keys kept between texts
// are per thread and per object, never shared).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "logquery/crypt/des_crypt.h"

namespace logquery {
namespace {

class DesConcurrencyTest : public ::testing::Test {
 protected:
  // The text under a key scheduled by hand, so that nothing kept between texts is involved.
  static std::string Reference(const std::string& text, const std::string& keyText) {
    static const char kDigits[] = "0123456789ABCDEF";
    TUDesCrypt des;
    des.ScheduleKeys(TUDesCrypt::MakeKeyBytes(keyText));
    std::string hex;
    for (std::size_t pos = 0; pos == 0 || pos < text.size(); pos += 8) {
      TUDesCrypt::Bytes8 block{};
      for (std::size_t i = 0; i < 8 && pos + i < text.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(text[pos + i]);
      }
      for (auto b : des.EncryptBlock(block)) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
      }
    }
    return hex;
  }
};

TEST_F(DesConcurrencyTest, ThreadsSwitchingBetweenTheirOwnKeyTextsGetTheirOwnResults) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  const std::string text = "SELECT * FROM T WHERE A = 1";
  std::vector<std::string> keyTexts;
  std::vector<std::string> expected;
  for (int t = 0; t < 2 * kThreads; ++t) {
    keyTexts.push_back("key" + std::to_string(t));
    expected.push_back(Reference(text, keyTexts.back()));
  }
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      TUDesCrypt kept;
      for (int r = 0; r < kRounds; ++r) {
        // Two keys a thread, changing every few texts, on a kept and on a fresh object.
        const int k = 2 * t + (r / 3) % 2;
        if (kept.EncryptTextWithKey(text, keyTexts[k]) != expected[k]) ++wrong;
        if (TUDesCrypt().EncryptTextWithKey(text, keyTexts[k]) != expected[k]) ++wrong;
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace logquery
