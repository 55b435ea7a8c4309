// Two loops of the centre program inserting alerts into one installation at the same time: every
// insertion the centre reports is in SysLog.ini afterwards, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// Two threads each run the centre program forty times as separate processes, each run inserting an
// alert with a unique description into the same installation. Afterwards SysLog.ini is read once:
// every description whose run exited 0 and printed "InsertAlert answered " must appear exactly
// once, and the count line must equal the number of such runs.
TEST(CentreWritersTest, TwoCentresInsertingAtOnceKeepEveryReportedDefinition) {
  Installation product("1252");
  constexpr int kLoops = 2;
  constexpr int kInsertsPerLoop = 40;
  std::vector<std::string> reported[kLoops];
  std::vector<std::thread> loops;
  for (int loop = 0; loop < kLoops; ++loop) {
    // Capturing loop by value gives each thread its own index; reported[loop] has a single writer,
    // so no lock is needed before the joins.
    loops.emplace_back([&, loop] {
      // A folder per loop for the answers and the program's output.
      const std::string scratch = product.Root() + "/loop" + std::to_string(loop);
      std::filesystem::create_directories(scratch);
      for (int i = 0; i < kInsertsPerLoop; ++i) {
        const std::string description = "L" + std::to_string(loop) + "-" + std::to_string(i);
        const std::string answers = scratch + "/answers.txt";
        std::ofstream(answers) << "set 1048 " << description
                               << "\nnext\nnext\nnext\nset 1073 127.0.0.1\nset 1074 9\nnext\n"
                                  "finish\n";
        const ProgramRun run = RunProgram(CENTRE_PATH, {"insert", "--answers", answers}, scratch);
        if (run.status == 0 && run.out.find("InsertAlert answered ") != std::string::npos) {
          reported[loop].push_back(description);
        }
      }
    });
  }
  for (std::thread& loop : loops) loop.join();

  std::ifstream in(product.PlugInDir() + "/SysLog.ini");
  std::map<std::string, int> found;
  // count stays -1 when the file has no count= line, which fails the last check.
  int count = -1;
  for (std::string line; std::getline(in, line);) {
    // substr(6) skips "count="; substr(9) below skips "Describe=".
    if (line.rfind("count=", 0) == 0) count = std::stoi(line.substr(6));
    if (line.rfind("Describe=", 0) == 0) ++found[line.substr(9)];
  }
  std::size_t total = 0;
  for (const auto& descriptions : reported) {
    total += descriptions.size();
    for (const std::string& description : descriptions) {
      EXPECT_EQ(found[description], 1) << description;
    }
  }
  // With 2 loops of 40 runs, 80 reported runs are expected.
  EXPECT_EQ(total, static_cast<std::size_t>(kLoops * kInsertsPerLoop)) << "every run succeeded";
  EXPECT_EQ(count, static_cast<int>(total));
}

}  // namespace
}  // namespace e2e
