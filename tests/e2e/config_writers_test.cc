// SysLog.ini under several writer processes: children forked from this program call the
// plug-in's exports at once, and children are killed at random moments in the middle of their
// changes. Every acknowledged change must be in the file afterwards, and every file a killed
// writer leaves must be the old or the new one, never a mix, with no temporary file left once
// the next save ran.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "testing/plugin_exports_fixture.h"

namespace exports_test {
namespace {

namespace fs = std::filesystem;

// The sections of an INI text in file order, each as its "key=value" lines; `parses` is false
// when a line is neither a section header nor such a line, or a section comes twice.
struct IniSections {
  bool parses = true;
  std::vector<std::string> names;
  std::map<std::string, std::string> bodies;
};

IniSections SplitSections(const std::string& text) {
  IniSections ini;
  std::istringstream lines(text);
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      if (ini.bodies.count(current) != 0) ini.parses = false;
      ini.names.push_back(current);
      ini.bodies[current];
    } else if (current.empty() || line.find('=') == std::string::npos) {
      ini.parses = false;
    } else {
      ini.bodies[current] += line + "\n";
    }
  }
  return ini;
}

// What is wrong with a configuration file whose definitions must each be one of `allowed`
// (section text by description): "" when nothing is.
std::string CheckDefinitions(const std::string& text, const std::set<std::string>& allowed) {
  const IniSections ini = SplitSections(text);
  if (!ini.parses) return "does not parse:\n" + text;
  if (ini.names.empty() || ini.names.front() != "SysLog") return "no plug-in section first";
  const std::string countLine = ini.bodies.at("SysLog");
  if (countLine.rfind("count=", 0) != 0) return "no count";
  const int count = std::stoi(countLine.substr(6));
  if (static_cast<int>(ini.names.size()) != count + 1) {
    return "count " + std::to_string(count) + " but " + std::to_string(ini.names.size() - 1) +
           " definitions:\n" + text;
  }
  for (int i = 1; i <= count; ++i) {
    if (ini.names[static_cast<std::size_t>(i)] != std::to_string(i)) return "section order";
    if (allowed.count(ini.bodies.at(std::to_string(i))) == 0) {
      return "section " + std::to_string(i) + " is no whole version:\n" +
             ini.bodies.at(std::to_string(i));
    }
  }
  return "";
}

// The wizard's commands that give a definition a description, a server and a port; for an
// existing definition the type page keeps its other values.
std::string VersionAnswers(const std::string& description, const std::string& server, int port) {
  return "set 1048 " + description + "\nnext\nnext\nnext\nset 1073 " + server + "\nset 1074 " +
         std::to_string(port) + "\nnext\nfinish\n";
}

class ConfigWritersTest : public PlugInTest {
 protected:
  // Forks a child that runs `body` and ends with its answer; the child never returns here.
  static pid_t Fork(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
  }
  // The exit status of `pid`, -1 when it did not exit by itself.
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Forks a child that runs `step(i)` for i = 0, 1, ... until it is killed, writing one byte to
  // a pipe after its first step; waits for that byte, lets the child run on for a random time
  // and kills it. Answers false when the child failed a step or never got through its first.
  bool KillWhileRunning(const std::function<bool(int)>& step, std::mt19937& random) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      for (int i = 0;; ++i) {
        if (!step(i)) _exit(3);
        if (i == 0 && write(ready[1], "r", 1) != 1) _exit(4);
      }
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    const bool started = poll(&wait, 1, 20000) == 1;
    char byte = 0;
    const bool readied = started && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (readied) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 25000));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return readied && WIFSIGNALED(status);
  }

  // Every file in the plug-in folder that is neither a library nor the configuration.
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(install_.PlugInDir())) {
      const std::string name = entry.path().filename();
      if (name != "SysLog.ini" && name != "SysLog.so" && name != "Uires.so") {
        stray.push_back(name);
      }
    }
    return stray;
  }

  // The section text of the definition `alertId` now has.
  std::string Section(int alertId) const {
    return SplitSections(Ini()).bodies[std::to_string(alertId)];
  }
};

// Three processes insert definitions while a fourth modifies definition 1, all at once: the
// file holds every definition whose insertion was acknowledged, once, and the last acknowledged
// port of definition 1.
TEST_F(ConfigWritersTest, SeveralProcessesLoseNoAcknowledgedChange) {
  WriteConfig({9});
  Load();
  constexpr int kInserters = 3;
  constexpr int kRounds = 12;
  const std::string acked = install_.Root() + "/acked";
  std::vector<pid_t> children;
  for (int p = 0; p < kInserters; ++p) {
    children.push_back(Fork([&, p] {
      std::ofstream out(acked + std::to_string(p));
      for (int i = 0; i < kRounds; ++i) {
        const std::string description = "P" + std::to_string(p) + "-" + std::to_string(i);
        if (Insert(NewAlertAnswers(description, 9)) > 0) out << description << std::endl;
      }
      return 0;
    }));
  }
  children.push_back(Fork([&] {
    std::ofstream out(acked + "-port");
    for (int i = 0; i < kRounds; ++i) {
      if (Modify(1, ModifyAnswers(2000 + i)) == 1) out << 2000 + i << std::endl;
    }
    return 0;
  }));
  for (pid_t child : children) EXPECT_EQ(Wait(child), 0);

  std::vector<std::string> acknowledged;
  for (int p = 0; p < kInserters; ++p) {
    std::ifstream in(acked + std::to_string(p));
    for (std::string line; std::getline(in, line);) acknowledged.push_back(line);
  }
  std::string lastPort = "<none>";
  std::ifstream ports(acked + "-port");
  for (std::string line; std::getline(ports, line);) lastPort = line;
  EXPECT_EQ(acknowledged.size(), static_cast<std::size_t>(kInserters * kRounds));
  EXPECT_EQ(lastPort, std::to_string(2000 + kRounds - 1));

  const std::string text = Ini();
  EXPECT_EQ(IniValue(text, "SysLog", "count"), std::to_string(1 + acknowledged.size()));
  for (const std::string& description : acknowledged) {
    std::size_t found = 0;
    for (std::size_t at = text.find("Describe=" + description + "\n"); at != std::string::npos;
         at = text.find("Describe=" + description + "\n", at + 1)) {
      ++found;
    }
    EXPECT_EQ(found, 1u) << description;
  }
  EXPECT_EQ(IniValue(text, "1", "UDPPort"), lastPort);
}

// A process killed while it modifies a definition again and again, at random moments: the
// definition is wholly one version or the other, the rest of the file untouched.
TEST_F(ConfigWritersTest, AKilledModificationLeavesTheOldOrTheNewDefinition) {
  WriteConfig({9, 9, 9});
  Load();
  const std::string versions[2] = {VersionAnswers("version A", "127.0.0.1", 1111),
                                   VersionAnswers("version B", "127.0.0.2", 2222)};
  std::set<std::string> allowed;
  for (const std::string& answers : {versions[1], versions[0]}) {
    ASSERT_EQ(Modify(2, answers), 1) << transcript_;
    allowed.insert(Section(2));
  }
  allowed.insert(Section(1));
  allowed.insert(Section(3));
  ASSERT_EQ(allowed.size(), 4u) << "two versions and the two definitions around them";
  std::mt19937 random(20061);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(
        KillWhileRunning([&](int i) { return Modify(2, versions[(i + 1) % 2]) == 1; }, random));
    EXPECT_EQ(CheckDefinitions(Ini(), allowed), "");
  }
}

// A process killed while it inserts and deletes definitions: the file always counts exactly
// the definitions it holds, each of them whole.
TEST_F(ConfigWritersTest, AKilledInsertionLeavesNoSectionBeyondTheCount) {
  WriteConfig({9});
  Load();
  const std::string versions[2] = {VersionAnswers("version A", "127.0.0.1", 1111),
                                   VersionAnswers("version B", "127.0.0.2", 2222)};
  for (const std::string& answers : versions) ASSERT_GT(Insert(answers), 0) << transcript_;
  // Read once both are in: a whole-file save writes every key of the first definition too.
  const std::set<std::string> allowed = {Section(1), Section(2), Section(3)};
  ASSERT_EQ(allowed.size(), 3u);
  std::mt19937 random(20062);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(KillWhileRunning(
        [&](int i) {
          const int alertId = Insert(versions[i % 2]);
          return alertId > 0 && (alertId < 8 || Delete(1) == 1);
        },
        random));
    EXPECT_EQ(CheckDefinitions(Ini(), allowed), "");
  }
}

// A process killed while it rewrites a large file again and again leaves temporary files
// behind; the next save, in any process, removes them.
TEST_F(ConfigWritersTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
  constexpr int kDefinitions = 400;
  std::mt19937 random(20063);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    WriteConfig(std::vector<int>(kDefinitions, 9));
    Load();
    ASSERT_TRUE(KillWhileRunning([&](int) { return Delete(1) == 1; }, random));
    const std::string text = Ini();
    const int count = std::stoi(IniValue(text, "SysLog", "count"));
    EXPECT_LT(count, kDefinitions);
    EXPECT_EQ(IniValue(text, std::to_string(count), "Describe"),
              "alert " + std::to_string(kDefinitions))
        << "a whole file, its last definition the last one written";
    Unload();
  }
  Load();
  ASSERT_EQ(Delete(1), 1);
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace exports_test
