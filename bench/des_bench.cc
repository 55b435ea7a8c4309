// Text enciphering with TUDesCrypt against the same texts enciphered with OpenSSL's EVP DES-ECB,
// for texts of 16 bytes and of 1 KiB. Our side goes the way the module does: a fresh object per
// text and `EncryptText`, which reads the key text setting. OpenSSL's side keeps one context keyed
// once, as a caller of EVP would; both zero-pad the last block and write upper-case hexadecimal
// through the same digit table, so that only the cipher work differs.
//
// The repetitions of both sides are interleaved, and every repetition gives a ratio of
// throughputs (ours / OpenSSL's); the median of these ratios is printed against the target 1.0.
// `--benchmark_repetitions` and the other Google Benchmark flags still apply.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logquery/crypt/des_crypt.h"

namespace {

using logquery::TUDesCrypt;

constexpr const char* kKeyText = "19990415";
constexpr double kTarget = 1.0;
constexpr int kDefaultRepetitions = 15;
constexpr std::int64_t kSizes[] = {16, 1024};

std::string SampleText(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + i * 7 % 26);
  return text;
}

constexpr std::array<char, 512> MakeHexPairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (int v = 0; v < 256; ++v) {
    pairs[2 * v] = kDigits[v >> 4];
    pairs[2 * v + 1] = kDigits[v & 15];
  }
  return pairs;
}

constexpr auto kHexPairs = MakeHexPairs();

// DES-ECB through EVP under the key bytes that TUDesCrypt folds from the key text. Single DES
// lives in OpenSSL 3's legacy provider, which is loaded once beside the default one.
class EvpDesEcb {
 public:
  explicit EvpDesEcb(std::string_view keyText) {
    static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* const standard = OSSL_PROVIDER_load(nullptr, "default");
    const TUDesCrypt::Bytes8 key = TUDesCrypt::MakeKeyBytes(keyText);
    ok_ = legacy != nullptr && standard != nullptr && ctx_ != nullptr &&
          EVP_EncryptInit_ex(ctx_.get(), EVP_des_ecb(), nullptr, key.data(), nullptr) == 1 &&
          EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) == 1;
  }

  bool ok() const { return ok_; }

  std::string Encipher(std::string_view text) {
    const std::size_t blocks = std::max<std::size_t>(1, (text.size() + 7) / 8);
    const std::size_t whole = text.size() / 8;
    std::string hex(blocks * 16, '\0');
    unsigned char cipher[kChunk + 8];
    char* out = hex.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t done = 0; done < whole;) {
      const std::size_t count = std::min(kChunk / 8, whole - done);
      Update(in + 8 * done, 8 * count, cipher);
      out = AppendHex(cipher, 8 * count, out);
      done += count;
    }
    if (whole < blocks) {
      unsigned char last[8] = {};
      if (text.size() > 8 * whole) std::memcpy(last, in + 8 * whole, text.size() - 8 * whole);
      Update(last, 8, cipher);
      AppendHex(cipher, 8, out);
    }
    return hex;
  }

 private:
  static constexpr std::size_t kChunk = 1024;

  void Update(const unsigned char* in, std::size_t length, unsigned char* out) {
    int written = 0;
    if (EVP_EncryptUpdate(ctx_.get(), out, &written, in, static_cast<int>(length)) != 1 ||
        written != static_cast<int>(length)) {
      std::fprintf(stderr, "EVP_EncryptUpdate failed\n");
      std::abort();
    }
  }

  static char* AppendHex(const unsigned char* bytes, std::size_t length, char* out) {
    for (std::size_t i = 0; i < length; ++i, out += 2)
      std::memcpy(out, &kHexPairs[2 * bytes[i]], 2);
    return out;
  }

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_{EVP_CIPHER_CTX_new(),
                                                                       &EVP_CIPHER_CTX_free};
  bool ok_ = false;
};

void BM_TUDesCrypt(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TUDesCrypt().EncryptText(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_EvpDesEcb(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  EvpDesEcb evp(kKeyText);
  for (auto _ : state) benchmark::DoNotOptimize(evp.Encipher(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_TUDesCrypt)->Arg(kSizes[0])->Arg(kSizes[1]);
BENCHMARK(BM_EvpDesEcb)->Arg(kSizes[0])->Arg(kSizes[1]);

// Console output as usual; keeps the time per iteration of every repetition for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.benchmark_name()][run.repetition_index] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (std::int64_t size : kSizes) {
      const auto ours = seconds_.find("BM_TUDesCrypt/" + std::to_string(size));
      const auto theirs = seconds_.find("BM_EvpDesEcb/" + std::to_string(size));
      std::vector<double> ratios;
      if (ours != seconds_.end() && theirs != seconds_.end()) {
        for (const auto& [repetition, oursSeconds] : ours->second) {
          const auto match = theirs->second.find(repetition);
          if (match != theirs->second.end() && oursSeconds > 0) {
            ratios.push_back(match->second / oursSeconds);
          }
        }
      }
      if (ratios.empty()) {
        std::printf("texts of %lld bytes: no pair of runs to compare\n",
                    static_cast<long long>(size));
        continue;
      }
      std::sort(ratios.begin(), ratios.end());
      const std::size_t n = ratios.size();
      const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
      const bool met = median >= kTarget;
      std::printf(
          "texts of %lld bytes: TUDesCrypt at %.2f of EVP DES-ECB's throughput (median of %zu "
          "repetitions, range %.2f-%.2f; target %.2f): %s\n",
          static_cast<long long>(size), median, n, ratios.front(), ratios.back(), kTarget,
          met ? "met" : "missed");
    }
  }

 private:
  // benchmark name -> repetition index -> seconds per iteration
  std::map<std::string, std::map<std::int64_t, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // The module's path reads the key text from its setting; pin it to the key of the yardstick.
  setenv("SL_CIPHER_KEY_TEXT", kKeyText, 1);
  // Both sides must give the same digits, or the ratio means nothing.
  EvpDesEcb evp(kKeyText);
  if (!evp.ok()) {
    std::fprintf(stderr, "OpenSSL has no DES-ECB here (legacy provider missing?)\n");
    return 1;
  }
  for (std::size_t length : {0, 5, 8, 16, 17, 1024, 1029, 4096}) {
    const std::string text = SampleText(length);
    if (TUDesCrypt().EncryptText(text) != evp.Encipher(text)) {
      std::fprintf(stderr, "results differ for a text of %zu bytes\n", length);
      return 1;
    }
  }
  // Defaults that the command line may override (a later flag wins): enough repetitions for a
  // median, and the two sides taking turns so that both see the same load of a shared machine.
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args{argv[0], repetitions.data(), interleave.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatios();
  return 0;
}
