// Client dataset benchmark on a packet of 100,000 log rows (the ten columns of the log class):
// inflate alone against inflate plus load, zlib against libdeflate at level 1, locate, a sort by
// two fields against std::stable_sort of the same keys in a plain vector, filters, and a delta
// of 1,000 modified rows. Prints the ratios of one run at the end, and the memory of the loaded
// dataset against the packet size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"

namespace {

using dataset::ClientDataSet;
using dataset::FieldDesc;
using dataset::FieldType;

// Number of rows in the sample packet. It also sets where targets fall: row 90,000 for BM_Locate,
// and a delta stride of 100 in BM_DeltaOf1000Rows.
constexpr int kRows = 100000;

// Built once by Data(). userCodes and logTimes hold each row's keys in row order, so benchmarks
// can pick search targets and build the plain-vector sort input without reading a dataset.
struct LogData {
  std::vector<std::uint8_t> packet;
  std::vector<std::uint8_t> compressed;  // libdeflate, level 1
  std::vector<std::string> userCodes;
  std::vector<double> logTimes;
};

// In Data every call comes after SetHostCodePage(936), so every literal is converted under that
// code page.
std::string Utf8(const char* text) { return core::Utf8ToHost(text); }

// Realistic texts: a few dozen users in a few organisations, Chinese names and messages in the
// host code page, times one to sixty seconds apart, going back from a fixed day.
const LogData& Data() {
  // A function-local static, built on the first call only. main calls Data() before any benchmark
  // runs, so building it is never timed.
  static const LogData data = [] {
    // Set before the first Utf8 call, and equal to packet.codePage below.
    core::SetHostCodePage(936);
    // A fixed seed, so every run produces the same rows and the same packet bytes.
    std::mt19937 random(1017);
    const std::vector<std::string> orgNames = {Utf8("总部"), Utf8("华东分公司"), Utf8("华南分公司"),
                                               Utf8("北京办事处"), Utf8("物流中心")};
    const std::vector<std::string> surnames = {Utf8("王"), Utf8("李"), Utf8("张"), Utf8("刘"),
                                               Utf8("陈"), Utf8("杨"), Utf8("赵"), Utf8("黄")};
    const std::vector<std::string> given = {Utf8("伟"), Utf8("芳"), Utf8("娜"), Utf8("敏"),
                                            Utf8("静"), Utf8("强"), Utf8("磊"), Utf8("洋")};
    const std::vector<std::string> positions = {
        "TfrmsysLogQuery", "TfrmSkuPlu.actSaveExecute", "TSysClassEntity.Save",
        "TfrmBillIn.actAuditExecute", "TfrmStock.actRefreshExecute"};
    const std::vector<std::string> contents = {Utf8("用户登录系统"),
                                               Utf8("用户退出系统"),
                                               Utf8("保存单据 "),
                                               Utf8("审核入库单 "),
                                               Utf8("删除商品资料 "),
                                               Utf8("查询库存，条件：仓库="),
                                               Utf8("应用服务器连接超时，已重新连接"),
                                               Utf8("打印销售单，格式：")};
    dataset::Packet packet;
    packet.codePage = 936;
    packet.fields = {{"LogTime", FieldType::kDateTime},        {"LogType", FieldType::kString, 1},
                     {"OrgCode", FieldType::kString, 10},      {"OrgName", FieldType::kString, 60},
                     {"UserCode", FieldType::kString, 20},     {"UserName", FieldType::kString, 40},
                     {"Computer", FieldType::kString, 40},     {"LoginPos", FieldType::kString, 40},
                     {"LogPosition", FieldType::kString, 100}, {"LogContent", FieldType::kMemo}};
    LogData result;
    double time = 0;
    // Aborts rather than skipping, because every benchmark needs this data.
    if (!core::TryEncodeDate(2026, 12, 1, &time)) std::abort();
    for (int r = 0; r < kRows; ++r) {
      // Times step backwards by 1 to 60 seconds, expressed as a fraction of a day. A draw of 59
      // moves back 60/86400. So logTimes strictly decrease, and every row's time is distinct.
      time -= (1 + random() % 60) / 86400.0;
      // user is 0..59 and its organisation is user % 5. User 17 gets org 2, org code "03",
      // computer PC-17 and address 192.168.2.27.
      const int user = static_cast<int>(random() % 60);
      const int org = user % 5;
      char code[16];
      // User 17 becomes "U017", the value the equal filter selects.
      std::snprintf(code, sizeof code, "U%03d", user);
      const std::string name = surnames[user % 8] + given[(user / 8) % 8];
      std::string content = contents[random() % contents.size()];
      content += std::to_string(100000 + random() % 900000);
      // On average one row in four gets the remark, followed by 0 to 39 'x' characters.
      if (random() % 4 == 0) content += Utf8("，备注：") + std::string(random() % 40, 'x');
      dataset::PacketRow row;
      // The value order must match packet.fields above, column by column.
      row.values = {
          core::Variant::FromDate(time),
          core::Variant(random() % 3 == 0 ? "E" : "P"),
          core::Variant("0" + std::to_string(org + 1)),
          core::Variant(orgNames[org]),
          core::Variant(code),
          core::Variant(name),
          core::Variant("PC-" + std::to_string(user % 40)),
          core::Variant("192.168." + std::to_string(org) + "." + std::to_string(10 + user)),
          core::Variant(positions[random() % positions.size()]),
          core::Variant(content)};
      packet.rows.push_back(std::move(row));
      result.userCodes.push_back(code);
      result.logTimes.push_back(time);
    }
    std::string error;
    // packet holds the encoded uncompressed bytes. compressed is the libdeflate stream that the
    // inflate and decompress benchmarks read.
    if (!dataset::EncodePacket(packet, &result.packet, &error)) std::abort();
    result.compressed = dataset::DeflateBytes(result.packet, dataset::Deflater::kLibdeflate);
    return result;
  }();
  return data;
}

// Aborts on failure because it is also called outside the timed loop, where a benchmark cannot be
// skipped.
void LoadInto(ClientDataSet& ds) {
  std::string error;
  if (!ds.LoadFromPacket(Data().packet, &error)) std::abort();
}

void BM_ZlibInflateAlone(benchmark::State& state) {
  const LogData& data = Data();
  // out is sized to the uncompressed packet. size is reset every iteration because uncompress
  // overwrites it with the length it produced.
  std::vector<std::uint8_t> out(data.packet.size());
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(out.data(), &size, data.compressed.data(), data.compressed.size()) != Z_OK) {
      state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts uncompressed packet bytes, as BM_DecompressAndLoad does, so main can compare their
  // rates.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.packet.size()));
}
BENCHMARK(BM_ZlibInflateAlone)->Unit(benchmark::kMillisecond);

// The two halves of the one below: the framing's inflate (512-byte blocks), and the load alone.
void BM_InflateInBlocks(benchmark::State& state) {
  const LogData& data = Data();
  for (auto _ : state) {
    // A fresh vector each iteration, so the output's allocation is part of the timing.
    std::vector<std::uint8_t> out;
    std::string error;
    if (!dataset::InflateBytes(data.compressed, &out, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.packet.size()));
}
BENCHMARK(BM_InflateInBlocks)->Unit(benchmark::kMillisecond);

void BM_LoadOnly(benchmark::State& state) {
  for (auto _ : state) {
    ClientDataSet ds;
    LoadInto(ds);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);

void BM_DecompressAndLoad(benchmark::State& state) {
  const LogData& data = Data();
  // Wrapped once outside the loop, so building the Variant is not timed.
  const core::Variant compressed = core::Variant::FromBytes(data.compressed);
  for (auto _ : state) {
    ClientDataSet ds;
    core::Variant packet;
    std::string error;
    if (!dataset::DecompressPacket(compressed, &packet, &error)) state.SkipWithError(error.c_str());
    // Unlike LoadInto, this load does not check for failure.
    ds.SetData(packet);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.packet.size()));
}
BENCHMARK(BM_DecompressAndLoad)->Unit(benchmark::kMillisecond);

void BM_Deflate(benchmark::State& state, dataset::Deflater deflater) {
  const LogData& data = Data();
  std::size_t size = 0;
  for (auto _ : state) {
    const auto stream = dataset::DeflateBytes(data.packet, deflater);
    size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  // Uses the last iteration's stream size. A stream a quarter the packet's size shows 25.
  state.counters["ratio%"] =
      100.0 * static_cast<double>(size) / static_cast<double>(data.packet.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.packet.size()));
}
BENCHMARK_CAPTURE(BM_Deflate, zlib, dataset::Deflater::kZlib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Deflate, libdeflate, dataset::Deflater::kLibdeflate)
    ->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state) {
  ClientDataSet ds;
  LoadInto(ds);
  // Each iteration starts from the first record. Times are distinct, so exactly one row matches.
  const double wanted = Data().logTimes[kRows * 9 / 10];
  for (auto _ : state) {
    ds.First();
    if (!ds.Locate("LogTime", core::Variant::FromDate(wanted))) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_Locate)->Unit(benchmark::kMillisecond);

void BM_LocateTextTwoFields(benchmark::State& state) {
  ClientDataSet ds;
  LoadInto(ds);
  // The key of the last row, the final one in row order.
  const core::Variant key =
      core::Variant::FromVariants({core::Variant(Data().userCodes[kRows - 1]),
                                   core::Variant::FromDate(Data().logTimes[kRows - 1])});
  for (auto _ : state) {
    ds.First();
    if (!ds.Locate("usercode;logtime", key, {true, false})) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_LocateTextTwoFields)->Unit(benchmark::kMillisecond);

// The grid sort: user code ascending, log time descending.
void BM_SortTwoFields(benchmark::State& state) {
  ClientDataSet ds;
  LoadInto(ds);
  // Added once, outside the loop. Each iteration times only the switch to this index. Switching
  // back to no index is untimed, so the next iteration sorts again.
  ds.AddIndex({"SortIndexEh", "UserCode;LogTime", "LogTime", ""});
  for (auto _ : state) {
    ds.SetIndexName("SortIndexEh");
    state.PauseTiming();
    ds.SetIndexName("");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortTwoFields)->Unit(benchmark::kMillisecond);

struct Key {
  std::string userCode;
  double logTime;
};

void BM_StableSortPlainVector(benchmark::State& state) {
  std::vector<Key> pristine;
  // An untouched copy. Each iteration restores it untimed, so every sort starts from the same
  // unsorted input.
  for (int r = 0; r < kRows; ++r) pristine.push_back({Data().userCodes[r], Data().logTimes[r]});
  std::vector<Key> keys;
  for (auto _ : state) {
    state.PauseTiming();
    keys = pristine;
    state.ResumeTiming();
    // User code ascending, then log time descending, matching the grid sort.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      const int c = a.userCode.compare(b.userCode);
      return c != 0 ? c < 0 : a.logTime > b.logTime;
    });
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_StableSortPlainVector)->Unit(benchmark::kMillisecond);

void BM_FilterText(benchmark::State& state, const char* filter) {
  ClientDataSet ds;
  LoadInto(ds);
  // Set once. Only turning filtering on and counting the records kept is timed.
  ds.SetFilter(filter);
  int kept = 0;
  for (auto _ : state) {
    ds.SetFiltered(true);
    kept = ds.RecordCount();
    state.PauseTiming();
    ds.SetFiltered(false);
    state.ResumeTiming();
  }
  // The count from the last iteration.
  state.counters["kept"] = kept;
}
BENCHMARK_CAPTURE(BM_FilterText, equal, "UserCode = 'U017'")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterText, like, "LogContent like '%x%' and LogType = 'E'")
    ->Unit(benchmark::kMillisecond);

// Edits 1,000 rows spread over the dataset, produces the change packet, reads it back as the
// server does, and merges the log.
void BM_DeltaOf1000Rows(benchmark::State& state) {
  ClientDataSet ds;
  LoadInto(ds);
  std::size_t deltaSize = 0;
  int round = 0;
  for (auto _ : state) {
    // The round number changes the new text every iteration, so each Post writes a value different
    // from the merged one.
    ++round;
    for (int i = 0; i < 1000; ++i) {
      // Record numbers start at 1; with a stride of 100 the edits land on rows 1, 101, ...,
      // 99,901.
      ds.SetRecNo(1 + i * (kRows / 1000));
      ds.Edit();
      ds.FieldByName("LogContent").SetAsString("edited " + std::to_string(round));
      ds.Post();
    }
    const std::vector<std::uint8_t> delta = ds.DeltaPacket();
    deltaSize = delta.size();
    dataset::Packet decoded;
    std::string error;
    // One decoded row is expected per edited record.
    if (!dataset::DecodePacket(delta, &decoded, &error) || decoded.rows.size() != 1000) {
      state.SkipWithError("delta does not read back");
    }
    // Merging empties the change log, so the next round's delta again holds only its own 1,000
    // edits. The merge is part of the timing.
    ds.MergeChangeLog();
  }
  state.counters["deltaBytes"] = static_cast<double>(deltaSize);
}
BENCHMARK(BM_DeltaOf1000Rows)->Unit(benchmark::kMillisecond);

// Heap bytes held by a loaded dataset, from the allocator's own count.
double LoadedBytes() {
  const LogData& data = Data();
  // The allocator's bytes in use, taken before the dataset exists.
  const std::size_t before = mallinfo2().uordblks;
  double held = 0;
  {
    ClientDataSet ds;
    LoadInto(ds);
    // Measured while ds is still alive inside this scope. The printout sets it beside the
    // dataset's own MemoryUsage count.
    held = static_cast<double>(mallinfo2().uordblks - before);
    std::printf(
        "memory: dataset %.1f MB by the allocator (%.1f MB by its own count), packet %.1f MB, "
        "compressed %.1f MB\n",
        held / 1e6, static_cast<double>(ds.MemoryUsage()) / 1e6,
        static_cast<double>(data.packet.size()) / 1e6,
        static_cast<double>(data.compressed.size()) / 1e6);
  }
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the data up front, so no benchmark's first run pays for it.
  Data();
  // Measured before the benchmarks run.
  const double held = LoadedBytes();
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints the fast rate over the slow one: rates of 400 and 200 give 2.00x. It prints nothing
  // when either benchmark has no positive best rate, for instance when it did not run.
  const auto ratio = [&reporter](const char* slow, const char* fast, const char* what,
                                 double target) {
    const double a = reporter.Rate(slow), b = reporter.Rate(fast);
    const double ma = reporter.MedianRate(slow), mb = reporter.MedianRate(fast);
    if (a <= 0 || b <= 0) return;
    std::printf("%s: %.2fx from the best rates, %.2fx from the medians (target at most %.1fx)\n",
                what, b / a, mb / ma, target);
  };
  ratio("BM_DecompressAndLoad", "BM_ZlibInflateAlone", "decompress + load / zlib inflate alone", 2);
  ratio("BM_SortTwoFields", "BM_StableSortPlainVector",
        "dataset sort / std::stable_sort of the keys", 2);
  // Here libdeflate is passed as the slow case. The figure is zlib's rate over libdeflate's, which
  // equals libdeflate's deflate time over zlib's. The target of 1 means libdeflate is no slower.
  ratio("BM_Deflate/libdeflate", "BM_Deflate/zlib", "libdeflate / zlib deflate time at level 1", 1);
  // Heap held by the loaded dataset over the uncompressed packet size. 80 MB held for a 40 MB
  // packet prints 2.00x.
  std::printf("memory of the loaded dataset / packet: %.2fx (target at most 2x)\n",
              held / static_cast<double>(Data().packet.size()));
  benchmark::Shutdown();
  return 0;
}
