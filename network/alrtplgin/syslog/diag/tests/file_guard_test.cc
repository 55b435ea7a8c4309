// File guards: folders with links or open to others are refused, and neither the module log nor
// the debug trace writes, copies or changes a file through a planted link.
#include "network/alrtplgin/syslog/diag/file_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "network/alrtplgin/syslog/diag/debug_trace.h"
#include "network/alrtplgin/syslog/diag/module_log.h"
#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary folder, with a file named secret_ standing for a file that
// a planted link points at; none of the tests may change it.
class FileGuardTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_COMMON_APPDATA"};

  void SetUp() override {
    char pattern[] = "/tmp/diag-guard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Module logs made here take their default folder from this; none goes to the system's.
    setenv("SL_COMMON_APPDATA", (root_ + "/appdata-default").c_str(), 1);
    // A file of the system that a planted link points at.
    secret_ = root_ + "/secret";
    std::ofstream(secret_) << "secret";
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Folder(const std::string& name, mode_t mode) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
  }
  std::string Link(const std::string& name, const std::string& target) {
    const std::string path = root_ + "/" + name;
    fs::create_symlink(target, path);
    return path;
  }
  // Turns a check into "usable", "link <level>" or "open <level>", where the level is the folder
  // at which the check stopped. "?" means a verdict outside the enum.
  static std::string Verdict(const diag::FolderCheck& check) {
    switch (check.verdict) {
      case diag::FolderVerdict::kUsable:
        return "usable";
      case diag::FolderVerdict::kLink:
        return "link " + check.level;
      case diag::FolderVerdict::kOpenToOthers:
        return "open " + check.level;
    }
    return "?";
  }

  std::string root_;
  std::string secret_;
};

// Missing levels below a usable folder pass. Group-writable (0775) and sticky folders pass. Only a
// level writable by others without the sticky bit, or a link, is refused, and that level is named
// even when more levels follow it. "\" counts as a separator as well.
TEST_F(FileGuardTest, FolderWithALinkOrOpenToOthersIsRefused) {
  const std::string plain = Folder("plain", 0755);
  const std::string open = Folder("open", 0777);
  const std::string groupOpen = Folder("group", 0775);
  const std::string sticky = Folder("sticky", 01777);
  const std::string link = Link("link", plain);
  Folder("plain/deeper", 0777);
  struct Case {
    std::string folder;
    std::string verdict;
  } cases[] = {
      {plain, "usable"},
      {plain + "/missing/levels", "usable"},
      {plain + "/", "usable"},
      {root_ + "//plain", "usable"},
      {sticky + "/x", "usable"},
      {groupOpen, "usable"},
      {open, "open " + open},
      {open + "/missing", "open " + open},
      {plain + "/deeper/x", "open " + plain + "/deeper"},
      {link, "link " + link},
      {link + "/Nep/Log", "link " + link},
      {root_ + "\\link\\Nep", "link " + link},
      {"/", "usable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Verdict(diag::CheckFolderPath(c.folder)), c.verdict) << c.folder;
  }
}

TEST_F(FileGuardTest, EntriesThatAreNoPlainFile) {
  const std::string fifo = root_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    bool nonRegular;
  } cases[] = {
      {secret_, false},
      {root_ + "/missing", false},
      {Link("to-file", secret_), true},
      {Link("dangling", root_ + "/nowhere"), true},
      {Folder("folder", 0755), true},
      {fifo, true},
  };
  // A missing path is not reported; a link is reported even when it points at a plain file or at
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(diag::IsNonRegularEntry(c.path), c.nonRegular) << c.path;
  EXPECT_EQ(diag::FolderOfFile("/a/b/c.log"), "/a/b");
  EXPECT_EQ(diag::FolderOfFile("/c.log"), "/");
  EXPECT_EQ(diag::FolderOfFile("c.log"), ".");
}

TEST_F(FileGuardTest, ModuleLogDoesNotAppendThroughAPlantedLink) {
  const std::string folder = Folder("log", 0755);
  // A link to an existing file must be left unchanged, and a link to a missing file must not
  // create it; in both cases the link itself stays.
  for (const std::string& target : {secret_, root_ + "/created-elsewhere"}) {
    const std::string path = folder + "/centre.log";
    fs::remove(path);
    fs::create_symlink(target, path);
    _NCQlModuleLog log(0, 2, 204800);
    log.SetPath(path.c_str());
    log.Write(1, "planted");
    log.Close();
    EXPECT_EQ(Read(secret_), "secret");
    EXPECT_FALSE(fs::exists(root_ + "/created-elsewhere"));
    EXPECT_TRUE(fs::is_symlink(path));
  }
}

// The log is opened by the first Write. The second Write finds the name over the limit but now a
// link, so it must neither copy the secret into the roll-over copy nor write through the roll-over
// link.
TEST_F(FileGuardTest, RollOverNeitherCopiesNorReplacesThroughLinks) {
  const std::string folder = Folder("roll", 0755);
  const std::string path = folder + "/centre.log";
  const std::string roll = folder + "/centre.wtx";
  _NCQlModuleLog log(0, 2, 204800);
  log.SetPath(path.c_str());
  log.Write(2, "first");
  // The open file grows past the limit, and then its name is swapped for a link to a secret;
  // the roll-over copy is a link to a file outside the log as well.
  std::ofstream(path, std::ios::app) << std::string(204800, 'o');
  fs::rename(path, folder + "/moved-away");
  fs::create_symlink(secret_, path);
  const std::string other = root_ + "/other";
  std::ofstream(other) << "other";
  fs::create_symlink(other, roll);

  log.Write(2, "second");
  log.Close();
  EXPECT_EQ(Read(secret_), "secret");
  EXPECT_EQ(Read(other), "other");
  EXPECT_FALSE(fs::is_symlink(path));
  // The link at the roll-over name is removed and not replaced by a copy, and the log name becomes
  // a fresh plain file holding only the second line.
  EXPECT_FALSE(fs::exists(roll));
  const std::string fresh = Read(path);
  EXPECT_EQ(fresh.substr(fresh.size() - 13), "[WAR]second\r\n") << fresh;
  EXPECT_EQ(fresh.find("first"), std::string::npos);
}

// A log folder under a linked level must not be filled, and none must be made under a folder open
// to all.
TEST_F(FileGuardTest, LogTreeIsNotMadeBelowALinkedOrOpenFolder) {
  const std::string elsewhere = Folder("elsewhere", 0755);
  const std::string linked = Folder("linked", 0755);
  fs::create_symlink(elsewhere, linked + "/Ostrel");
  const std::string open = Folder("open", 0777);
  const std::string saved =
      getenv("SL_COMMON_APPDATA") != nullptr ? getenv("SL_COMMON_APPDATA") : "";
  for (const std::string& appdata : {linked, open}) {
    setenv("SL_COMMON_APPDATA", appdata.c_str(), 1);
    {
      // The utility is scoped so that its destructor closes the log before the file is read.
      _NCQlLogUtility utility;
      QlLogError(&utility, "not written");
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << appdata;
    EXPECT_FALSE(fs::exists(open + "/Ostrel")) << appdata;
  }
  // Sticky like /tmp: others cannot take what the log puts there.
  const std::string sticky = Folder("sticky", 01777);
  setenv("SL_COMMON_APPDATA", sticky.c_str(), 1);
  {
    _NCQlLogUtility utility;
    QlLogError(&utility, "written");
  }
  // The file is named after the base name of the running module, here the test program.
  const std::string log = sticky + "/Ostrel/Nep/Log/syslog_diag_file_guard_test.log";
  EXPECT_NE(Read(log).find("[ERR]written\r\n"), std::string::npos) << log;
  setenv("SL_COMMON_APPDATA", saved.c_str(), 1);
}

// The probe writes its arguments as warnings in a fresh process; answers its standard error.
std::string RunProbe(const std::string& appdata, const char* first, const char* second) {
  // The refusal warning is told once per process, so each run needs a fresh process to show it.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child's standard error goes into the pipe; its output is what RunProbe answers.
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    setenv("SL_COMMON_APPDATA", appdata.c_str(), 1);
    execl(MODULE_LOG_PROBE, MODULE_LOG_PROBE, first, second, static_cast<char*>(nullptr));
    // If exec fails, the child leaves at once instead of running on in the test's code.
    _exit(127);
  }
  // The parent closes its write end, or the read loop would never see end of file.
  close(pipeFds[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
    err.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The output counts only when the probe exits with status 0; otherwise it is returned marked as
  // a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? err : "probe failed: " + err;
}

TEST_F(FileGuardTest, RefusedFolderIsToldOncePerProcess) {
  const std::string elsewhere = Folder("elsewhere", 0755);
  const std::string appdata = Folder("appdata", 0755);
  fs::create_symlink(elsewhere, appdata + "/Ostrel");
  const std::string err = RunProbe(appdata, "one", "two");
  // Two warnings were written, yet the refusal is told once, naming the linked level.
  EXPECT_EQ(err, "module log: not writing to " + appdata + "/Ostrel/Nep/Log: " + appdata +
                     "/Ostrel is a symbolic link\n");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // A usable folder says nothing and gets both lines.
  const std::string good = Folder("good", 0755);
  EXPECT_EQ(RunProbe(good, "one", "two"), "");
  const std::string log = Read(good + "/Ostrel/Nep/Log/diag_module_log_probe.log");
  EXPECT_NE(log.find("[WAR]one\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WAR]two\r\n"), std::string::npos) << log;
}

// Appending through a link fails and leaves the target alone.
TEST_F(FileGuardTest, TraceFileIsNotWrittenThroughALinkAndItsBackupLinkIsOnlyRemoved) {
  const std::string folder = Folder("trace", 0755);
  const std::string file = folder + "/trace.txt";
  fs::create_symlink(secret_, file);
  EXPECT_FALSE(diag::AppendTraceLine(file, "line\r\n", 1));
  EXPECT_EQ(Read(secret_), "secret");

  // At roll-over the backup's attributes are cleared; through a link that would make a
  // read-only file writable.
  fs::remove(file);
  // With a limit argument of 1 this 1025-byte file is over the limit, as in the LOGSIZE=1 case of
  // the trace test.
  std::ofstream(file, std::ios::binary) << std::string(1025, 'o');
  chmod(secret_.c_str(), 0444);
  fs::create_symlink(secret_, folder + "/trace2.log");
  EXPECT_TRUE(diag::AppendTraceLine(file, "line\r\n", 1));
  struct stat status;
  ASSERT_EQ(stat(secret_.c_str(), &status), 0);
  // The secret keeps its read-only mode, so the backup's attributes were not cleared through the
  // link.
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(Read(secret_), "secret");
  // The backup link is replaced by a plain file holding the old trace, and the trace restarts with
  // just the new line.
  EXPECT_FALSE(fs::is_symlink(folder + "/trace2.log"));
  EXPECT_EQ(Read(folder + "/trace2.log"), std::string(1025, 'o'));
  EXPECT_EQ(Read(file), "line\r\n");
}

}  // namespace
