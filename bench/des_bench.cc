// Text enciphering with TUDesCrypt against the same work done with OpenSSL's DES in ECB mode
// (key folding, key schedule, zero-padded blocks, upper-case hexadecimal), for texts of 16 bytes
// and of 4 KiB. Prints the throughput of ours as a share of OpenSSL's; the target is 0.8.
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "logquery/crypt/des_crypt.h"

namespace {

using logquery::TUDesCrypt;

constexpr const char* kKeyText = "19990415";

std::string SampleText(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + i * 7 % 26);
  return text;
}

// OpenSSL 3 marks its single-DES functions deprecated; they are the yardstick here on purpose,
// so the warning is silenced for these calls only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string OpenSslEncipher(std::string_view text, std::string_view keyText) {
  static const char kDigits[] = "0123456789ABCDEF";
  const TUDesCrypt::Bytes8 key = TUDesCrypt::MakeKeyBytes(keyText);
  DES_cblock keyBlock;
  std::memcpy(keyBlock, key.data(), 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBlock, &schedule);
  const std::size_t blocks = text.empty() ? 1 : (text.size() + 7) / 8;
  std::string hex(blocks * 16, '\0');
  char* out = hex.data();
  for (std::size_t i = 0; i < blocks; ++i) {
    DES_cblock in = {};
    DES_cblock cipher;
    const std::size_t take = std::min<std::size_t>(8, text.size() - 8 * i);
    if (take > 0) std::memcpy(in, text.data() + 8 * i, take);
    DES_ecb_encrypt(&in, &cipher, &schedule, DES_ENCRYPT);
    for (unsigned char b : cipher) {
      *out++ = kDigits[b >> 4];
      *out++ = kDigits[b & 15];
    }
  }
  return hex;
}
#pragma GCC diagnostic pop

void BM_TUDesCrypt(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  TUDesCrypt des;
  for (auto _ : state) benchmark::DoNotOptimize(des.EncryptTextWithKey(text, kKeyText));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_OpenSsl(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslEncipher(text, kKeyText));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_TUDesCrypt)->Arg(16)->Arg(4096);
BENCHMARK(BM_OpenSsl)->Arg(16)->Arg(4096);

// Console output as usual, plus the time per iteration of every run, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const char* size : {"16", "4096"}) {
      const auto ours = seconds_.find(std::string("BM_TUDesCrypt/") + size);
      const auto theirs = seconds_.find(std::string("BM_OpenSsl/") + size);
      if (ours == seconds_.end() || theirs == seconds_.end() || ours->second <= 0) continue;
      const double ratio = theirs->second / ours->second;
      std::printf("texts of %s bytes: TUDesCrypt at %.2f of OpenSSL's throughput (target 0.80): %s\n",
                  size, ratio, ratio >= 0.8 ? "met" : "missed");
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // Both sides must do the same work, or the ratio means nothing.
  for (std::size_t length : {0, 5, 16, 4096}) {
    const std::string text = SampleText(length);
    if (TUDesCrypt().EncryptTextWithKey(text, kKeyText) != OpenSslEncipher(text, kKeyText)) {
      std::fprintf(stderr, "results differ for a text of %zu bytes\n", length);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatios();
  return 0;
}
