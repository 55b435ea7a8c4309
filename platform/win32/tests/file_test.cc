// Tests of the file and folder functions of the Win32 stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Error codes the tests compare with GetLastError by number: a MoveFileExA between file systems
// without MOVEFILE_COPY_ALLOWED, a seek before the start of a file, and RemoveDirectoryA given a
// file.
constexpr DWORD kErrorNotSameDevice = 17;
constexpr DWORD kErrorNegativeSeek = 131;
constexpr DWORD kErrorDirectory = 267;

// Each test works in a fresh folder that mkdtemp makes under /tmp and TearDown removes. The
// helpers build paths in both slash styles, write files with a chosen mode, and read back content,
// mode and the folder listing, so expectations can be compared as strings.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal; if it fails, the ASSERT ends the test before dir_ is set.
    char pattern[] = "/tmp/win32_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown; remove_all
    // removes links themselves, not what they point to.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The same path written the Windows way.
  std::string WinPath(const std::string& name) const {
    // For example "/tmp/win32_file_test.Ab12Cd/a" becomes "\tmp\win32_file_test.Ab12Cd\a"; tests
    // mix the two forms to show the file functions accept either.
    std::string path = Path(name);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  void Write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    // chmod runs after the write so the requested mode holds whatever the umask is and whatever
    // mode an earlier case left on the same name.
    std::ofstream(Path(name), std::ios::binary) << text;
    chmod(Path(name).c_str(), mode);
  }
  // The file's content, or "<missing>".
  std::string Read(const std::string& name) const {
    // is_regular_file follows links, so a link to a file reads its target; a folder and a missing
    // path both answer "<missing>", which is why tests check folders separately.
    if (!fs::is_regular_file(Path(name))) return "<missing>";
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  mode_t Mode(const std::string& name) const {
    // Zero-initialised, so a failed stat answers mode 0; the 07777 mask drops the file-type bits
    // and keeps permissions with setuid, setgid and sticky.
    struct stat status {};
    stat(Path(name).c_str(), &status);
    return status.st_mode & 07777;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // Sorted so that comparisons with expected lists do not depend on directory order; only the
    // top level of dir_ is listed.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The outcome of a call: "ok" or "error N".
  static std::string Outcome(BOOL ok) {
    // GetLastError is read only on failure, so a stale code left over after a success cannot leak
    // into the outcome; FALSE with last error 2 gives "error 2".
    return ok ? "ok" : "error " + std::to_string(GetLastError());
  }
  // Building the expected text the same way as Outcome lets tests compare whole strings, so a
  // mismatch prints both codes.
  static std::string Error(DWORD code) { return "error " + std::to_string(code); }

  std::string dir_;
};

// Read-only is reported only when no class has a write bit: 0464 has none for the owner but one
// for the group, so it still reads as normal. A missing last component gives FILE_NOT_FOUND, while
// a missing or non-folder middle component, or an empty path, gives PATH_NOT_FOUND.
TEST_F(FileTest, Attributes) {
  Write("plain", "x", 0644);
  Write("group-writable", "x", 0464);
  Write("readonly", "x", 0444);
  fs::create_directory(Path("folder"));
  fs::create_directory(Path("locked"));
  chmod(Path("locked").c_str(), 0555);
  struct Case {
    std::string path;
    DWORD attributes;
    DWORD error;
  };
  const Case cases[] = {
      {Path("plain"), FILE_ATTRIBUTE_NORMAL, 0},
      {WinPath("plain"), FILE_ATTRIBUTE_NORMAL, 0},
      {Path("group-writable"), FILE_ATTRIBUTE_NORMAL, 0},
      {Path("readonly"), FILE_ATTRIBUTE_READONLY, 0},
      {Path("folder"), FILE_ATTRIBUTE_DIRECTORY, 0},
      {Path("locked"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 0},
      {Path("missing"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {Path("missing/inner"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {Path("plain/inner"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared before each call so that a success is shown to leave error 0, and a code from the
    // previous case cannot satisfy the expectation.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

// Setting read-only clears every write bit (0664 becomes 0444, 0600 becomes 0400). Clearing it on
// a file with no write bit adds only the owner's (0444 becomes 0644, 0440 becomes 0640), and a
// file already writable keeps its mode. ARCHIVE has no effect, and 0 clears like NORMAL.
TEST_F(FileTest, SetAttributesMapsReadOnlyToWriteBits) {
  struct Case {
    mode_t before;
    DWORD attributes;
    mode_t after;
  };
  const Case cases[] = {
      {0664, FILE_ATTRIBUTE_READONLY, 0444},
      {0600, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0400},
      {0444, FILE_ATTRIBUTE_NORMAL, 0644},
      {0444, FILE_ATTRIBUTE_ARCHIVE, 0644},
      {0440, 0, 0640},
      {0664, FILE_ATTRIBUTE_NORMAL, 0664},
  };
  for (const Case& c : cases) {
    Write("file", "x", c.before);
    EXPECT_TRUE(SetFileAttributesA(WinPath("file").c_str(), c.attributes));
    // std::oct stays set on the stream, so the attributes in the message print in octal as well.
    EXPECT_EQ(Mode("file"), c.after) << std::oct << c.before << " " << c.attributes;
  }
  // Read-only is not honoured on folders, which stay usable.
  fs::create_directory(Path("folder"));
  // Taken from the folder as created, so the test does not depend on the umask.
  const mode_t folderMode = Mode("folder");
  EXPECT_TRUE(SetFileAttributesA(Path("folder").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Mode("folder"), folderMode);
  EXPECT_EQ(Outcome(SetFileAttributesA(Path("missing").c_str(), FILE_ATTRIBUTE_NORMAL)),
            Error(ERROR_FILE_NOT_FOUND));
}

// The cases run in order and build on each other: "a" must exist before "a/b", and "a" can be
// removed only after "a/b" is gone. The final listing shows every folder created here was removed
// again.
TEST_F(FileTest, Folders) {
  Write("file", "x");
  struct Case {
    const char* what;
    std::string path;
    bool create;  // else remove
    std::string outcome;
  };
  const Case cases[] = {
      {"create", WinPath("a"), true, "ok"},
      {"create again", Path("a"), true, Error(ERROR_ALREADY_EXISTS)},
      {"create over a file", Path("file"), true, Error(ERROR_ALREADY_EXISTS)},
      {"create inner", Path("a/b"), true, "ok"},
      {"create below missing", Path("missing/b"), true, Error(ERROR_PATH_NOT_FOUND)},
      {"remove non-empty", Path("a"), false, Error(ERROR_DIR_NOT_EMPTY)},
      {"remove inner", WinPath("a/b"), false, "ok"},
      {"remove", Path("a"), false, "ok"},
      {"remove missing", Path("a"), false, Error(ERROR_FILE_NOT_FOUND)},
      {"remove a file", Path("file"), false, Error(kErrorDirectory)},
  };
  for (const Case& c : cases) {
    // One table drives both functions; the flag picks which one each case calls.
    const BOOL ok =
        c.create ? CreateDirectoryA(c.path.c_str(), nullptr) : RemoveDirectoryA(c.path.c_str());
    EXPECT_EQ(Outcome(ok), c.outcome) << c.what;
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"file"});
}

TEST_F(FileTest, DeleteRefusesReadOnlyFilesAndFolders) {
  struct Case {
    const char* what;
    std::string outcome;
    std::string contentAfter;
  };
  const Case cases[] = {
      {"writable", "ok", "<missing>"},
      {"readonly", Error(ERROR_ACCESS_DENIED), "keep"},
      {"folder", Error(ERROR_ACCESS_DENIED), "<missing>"},
      {"missing", Error(ERROR_FILE_NOT_FOUND), "<missing>"},
      {"missing/inner", Error(ERROR_PATH_NOT_FOUND), "<missing>"},
  };
  // The table names files by their role, and they are created here with the matching modes. Cases
  // run in order, so each file is deleted at most once.
  Write("writable", "keep");
  Write("readonly", "keep", 0444);
  fs::create_directory(Path("folder"));
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(DeleteFileA(WinPath(c.what).c_str())), c.outcome) << c.what;
    // A folder is refused yet reads as "<missing>", because Read sees only regular files; the next
    // check shows it still exists.
    EXPECT_EQ(Read(c.what), c.contentAfter) << c.what;
  }
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  // Clearing the attribute first, as Windows code must, lets the delete through.
  EXPECT_TRUE(SetFileAttributesA(Path("readonly").c_str(), FILE_ATTRIBUTE_NORMAL));
  // By the mapping tested above, clearing read-only on a 0444 file gives 0644, and the owner's
  // write bit lets the delete succeed.
  EXPECT_EQ(Outcome(DeleteFileA(Path("readonly").c_str())), "ok");
}

// On success the target takes the source's mode 0640 even when it replaces a 0644 target. A
// read-only target is refused and keeps "old". failIfExists matters only when a target is present.
TEST_F(FileTest, Copy) {
  struct Case {
    const char* what;
    const char* target;  // existing target content, or null for none
    mode_t targetMode;
    BOOL failIfExists;
    std::string outcome;
    std::string targetAfter;
  };
  const Case cases[] = {
      {"new target", nullptr, 0, FALSE, "ok", "source"},
      {"new target, fail if exists", nullptr, 0, TRUE, "ok", "source"},
      {"replace", "old", 0644, FALSE, "ok", "source"},
      {"keep existing", "old", 0644, TRUE, Error(ERROR_FILE_EXISTS), "old"},
      {"read-only target", "old", 0444, FALSE, Error(ERROR_ACCESS_DENIED), "old"},
  };
  for (const Case& c : cases) {
    Write("source", "source", 0640);
    // The target is removed at the end of each case, so only cases with a target content start
    // with one.
    if (c.target) Write("target", c.target, c.targetMode);
    EXPECT_EQ(
        Outcome(CopyFileA(WinPath("source").c_str(), WinPath("target").c_str(), c.failIfExists)),
        c.outcome)
        << c.what;
    EXPECT_EQ(Read("target"), c.targetAfter) << c.what;
    EXPECT_EQ(Read("source"), "source") << c.what;
    // The mode is checked only when the copy succeeded, because a refused copy leaves the old
    // target's mode.
    if (c.outcome == "ok") {
      EXPECT_EQ(Mode("target"), 0640u) << c.what;
    }
    // No temporary file is left behind, whatever the outcome.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"source", "target"})) << c.what;
    fs::remove(Path("target"));
  }
}

TEST_F(FileTest, CopyFailuresLeaveNoFile) {
  Write("source", "source");
  fs::create_directory(Path("folder"));
  struct Case {
    std::string from;
    std::string to;
    std::string outcome;
  };
  // A vector rather than an array, so the /proc case can be added only where it can be read.
  std::vector<Case> cases = {
      {Path("missing"), Path("target"), Error(ERROR_FILE_NOT_FOUND)},
      {Path("missing/x"), Path("target"), Error(ERROR_PATH_NOT_FOUND)},
      {Path("source"), Path("missing/target"), Error(ERROR_PATH_NOT_FOUND)},
      {Path("source"), Path("folder"), Error(ERROR_ACCESS_DENIED)},
      {Path("folder"), Path("target"), Error(ERROR_ACCESS_DENIED)},
  };
  // The kernel answers every read of this file with an I/O error, after the copy has begun.
  if (access("/proc/self/mem", R_OK) == 0) {
    // The failure comes after reading has started, so the listing check below shows that a partly
    // written target is not left behind.
    cases.push_back({"/proc/self/mem", Path("target"), Error(ERROR_READ_FAULT)});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(CopyFileA(c.from.c_str(), c.to.c_str(), FALSE)), c.outcome) << c.from;
    // Only the folder and the source may remain after any failed copy: no target and no temporary
    // file.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "source"})) << c.from;
  }
}

// The full device fails every write with ENOSPC, as a full disk does.
TEST_F(FileTest, WritesToAFullDeviceReportDiskFull) {
  // Skipped where the device is absent or cannot be written.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(full, INVALID_HANDLE_VALUE);
  // Set to a non-zero value so the check below proves a failed WriteFile resets the count to 0.
  DWORD written = 99;
  EXPECT_EQ(Outcome(WriteFile(full, "abc", 3, &written, nullptr)), Error(ERROR_DISK_FULL));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(full));
}

// MoveFileA refuses an existing target with ALREADY_EXISTS; MoveFileExA replaces only with
// MOVEFILE_REPLACE_EXISTING, and still not a read-only target. Source and target mix slash styles
// on both sides.
TEST_F(FileTest, Move) {
  struct Case {
    const char* what;
    const char* target;  // existing target content, or null for none
    mode_t targetMode;
    bool ex;
    DWORD flags;
    std::string outcome;
    std::string sourceAfter;
    std::string targetAfter;
  };
  const Case cases[] = {
      {"move", nullptr, 0, false, 0, "ok", "<missing>", "source"},
      {"onto existing", "old", 0644, false, 0, Error(ERROR_ALREADY_EXISTS), "source", "old"},
      {"ex onto existing", "old", 0644, true, 0, Error(ERROR_ALREADY_EXISTS), "source", "old"},
      {"ex replace", "old", 0644, true, MOVEFILE_REPLACE_EXISTING, "ok", "<missing>", "source"},
      {"ex replace read-only", "old", 0444, true, MOVEFILE_REPLACE_EXISTING,
       Error(ERROR_ACCESS_DENIED), "source", "old"},
      {"ex new", nullptr, 0, true, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, "ok",
       "<missing>", "source"},
  };
  for (const Case& c : cases) {
    Write("source", "source");
    if (c.target) Write("target", c.target, c.targetMode);
    const BOOL ok = c.ex ? MoveFileExA(WinPath("source").c_str(), Path("target").c_str(), c.flags)
                         : MoveFileA(Path("source").c_str(), WinPath("target").c_str());
    EXPECT_EQ(Outcome(ok), c.outcome) << c.what;
    EXPECT_EQ(Read("source"), c.sourceAfter) << c.what;
    EXPECT_EQ(Read("target"), c.targetAfter) << c.what;
    fs::remove(Path("source"));
    // Both are removed after every case, since either may survive depending on the outcome;
    // fs::remove on a missing path just answers false.
    fs::remove(Path("target"));
  }
  EXPECT_EQ(Outcome(MoveFileA(Path("missing").c_str(), Path("target").c_str())),
            Error(ERROR_FILE_NOT_FOUND));
  fs::create_directory(Path("folder"));
  Write("in-folder", "x");
  // Replacing an existing folder with a file is refused, and the file stays where it was.
  EXPECT_EQ(Outcome(MoveFileExA(Path("in-folder").c_str(), Path("folder").c_str(),
                                MOVEFILE_REPLACE_EXISTING)),
            Error(ERROR_ACCESS_DENIED));
  // A folder can be renamed with MoveFileA like a file.
  EXPECT_EQ(Outcome(MoveFileA(Path("folder").c_str(), Path("renamed").c_str())), "ok");
  EXPECT_TRUE(fs::is_directory(Path("renamed")));
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesOnlyWhenAllowed) {
  // The test needs a second file system; it is skipped when /dev/shm is missing or lies on the
  // same device as dir_.
  const std::string otherRoot = "/dev/shm";
  struct stat here {
  }, there{};
  if (stat(dir_.c_str(), &here) != 0 || stat(otherRoot.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system beside " << dir_;
  }
  // The pid keeps the name apart from other test runs that share /dev/shm.
  const std::string other = otherRoot + "/win32_file_test_" + std::to_string(getpid());
  struct Case {
    const char* what;
    bool plainMove;
    DWORD flags;
    std::string outcome;
    std::string sourceAfter;
  };
  // Without MOVEFILE_COPY_ALLOWED the move fails and the source stays. With it, and with plain
  // MoveFileA, the file is copied and the source removed; the 0604 mode checked below shows the
  // copy keeps permissions.
  const Case cases[] = {
      {"ex without copy", false, MOVEFILE_REPLACE_EXISTING, Error(kErrorNotSameDevice), "source"},
      {"ex with copy", false, MOVEFILE_COPY_ALLOWED, "ok", "<missing>"},
      {"plain move", true, 0, "ok", "<missing>"},
  };
  for (const Case& c : cases) {
    Write("source", "source", 0604);
    const BOOL ok = c.plainMove ? MoveFileA(Path("source").c_str(), other.c_str())
                                : MoveFileExA(Path("source").c_str(), other.c_str(), c.flags);
    EXPECT_EQ(Outcome(ok), c.outcome) << c.what;
    EXPECT_EQ(Read("source"), c.sourceAfter) << c.what;
    if (c.outcome == "ok") {
      std::ifstream in(other);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "source") << c.what;
      struct stat moved {};
      stat(other.c_str(), &moved);
      EXPECT_EQ(moved.st_mode & 07777, 0604u) << c.what;
    }
    fs::remove(other);
    fs::remove(Path("source"));
  }
}

// Adds a helper that opens, writes and closes in one step, so disposition cases differ only in
// their table row.
class CreateFileTest : public FileTest {
 protected:
  // Opens with the disposition, writes "xy" when the open succeeds, and answers the outcome
  // with the last error of the open ("ok 0", "ok 183", "error 2").
  std::string OpenAndWrite(const std::string& name, DWORD disposition,
                           DWORD access = GENERIC_READ | GENERIC_WRITE) {
    HANDLE file = CreateFileA(WinPath(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Captured before WriteFile and CloseHandle can change it. On success this code tells whether
    // the file already existed, as the Dispositions table expects.
    const DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE) return Error(error);
    DWORD written = 0;
    // The write happens only after a successful open, so content changes in the tables come only
    // from dispositions that opened the file.
    EXPECT_TRUE(WriteFile(file, "xy", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(CloseHandle(file));
    return "ok " + std::to_string(error);
  }
};

// Writing "xy" at position 0 over "old text" without truncating replaces "ol", giving "xyd text"
// (OPEN_EXISTING, OPEN_ALWAYS). CREATE_ALWAYS and TRUNCATE_EXISTING empty the file first, giving
// "xy". Disposition 0 is refused and leaves the file alone.
TEST_F(CreateFileTest, Dispositions) {
  struct Case {
    DWORD disposition;
    bool exists;
    std::string outcome;
    std::string contentAfter;
  };
  const Case cases[] = {
      {CREATE_NEW, false, "ok 0", "xy"},
      {CREATE_NEW, true, Error(ERROR_FILE_EXISTS), "old text"},
      {CREATE_ALWAYS, false, "ok 0", "xy"},
      {CREATE_ALWAYS, true, "ok 183", "xy"},
      {OPEN_EXISTING, false, Error(ERROR_FILE_NOT_FOUND), "<missing>"},
      {OPEN_EXISTING, true, "ok 0", "xyd text"},
      {OPEN_ALWAYS, false, "ok 0", "xy"},
      {OPEN_ALWAYS, true, "ok 183", "xyd text"},
      {TRUNCATE_EXISTING, false, Error(ERROR_FILE_NOT_FOUND), "<missing>"},
      {TRUNCATE_EXISTING, true, "ok 0", "xy"},
      {0, true, Error(ERROR_INVALID_PARAMETER), "old text"},
  };
  for (const Case& c : cases) {
    // The file is removed after each case, so a case starts from "old text" only when it asks for
    // an existing file.
    if (c.exists) Write("file", "old text");
    EXPECT_EQ(OpenAndWrite("file", c.disposition), c.outcome) << c.disposition << c.exists;
    EXPECT_EQ(Read("file"), c.contentAfter) << c.disposition << c.exists;
    fs::remove(Path("file"));
  }
}

TEST_F(CreateFileTest, RefusalsLeaveTheFileAlone) {
  Write("readonly", "old text", 0444);
  fs::create_directory(Path("folder"));
  struct Case {
    std::string name;
    DWORD disposition;
    DWORD access;
    std::string outcome;
  };
  // TRUNCATE_EXISTING with read access alone is expected to fail as an invalid parameter rather
  // than as access denied, even on a read-only file. Opening a folder, or appending to a read-only
  // file, is denied, and a missing folder gives PATH_NOT_FOUND even when creating.
  const Case cases[] = {
      {"readonly", CREATE_ALWAYS, GENERIC_WRITE, Error(ERROR_ACCESS_DENIED)},
      {"readonly", TRUNCATE_EXISTING, GENERIC_WRITE, Error(ERROR_ACCESS_DENIED)},
      {"readonly", OPEN_EXISTING, FILE_APPEND_DATA, Error(ERROR_ACCESS_DENIED)},
      {"readonly", TRUNCATE_EXISTING, GENERIC_READ, Error(ERROR_INVALID_PARAMETER)},
      {"folder", OPEN_EXISTING, GENERIC_READ, Error(ERROR_ACCESS_DENIED)},
      {"missing/file", CREATE_ALWAYS, GENERIC_WRITE, Error(ERROR_PATH_NOT_FOUND)},
      {"missing/file", OPEN_EXISTING, GENERIC_READ, Error(ERROR_PATH_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenAndWrite(c.name, c.disposition, c.access), c.outcome) << c.name;
  }
  EXPECT_EQ(Read("readonly"), "old text");
  // Nothing was created and the read-only file kept its content, so no refusal truncated or
  // created anything.
  EXPECT_EQ((std::vector<std::string>{"folder", "readonly"}), Entries());
}

// Windows finds an existing file whose name differs only in case; a new file keeps the name
// it was given.
TEST_F(CreateFileTest, NamesDifferingOnlyInCaseFindTheExistingFile) {
  fs::create_directory(Path("Data"));
  struct Case {
    std::string name;
    DWORD disposition;
    std::string outcome;
    std::vector<std::string> entries;  // of Data afterwards
  };
  // The folder name is matched without case too ("DATA", "data"). OPEN_ALWAYS under another case
  // reports the existing file and creates nothing; CREATE_NEW under another case fails as
  // existing; a new file keeps its name as given ("Other.INI").
  const Case cases[] = {
      {"Data/Nep.ini", OPEN_EXISTING, "ok 0", {"Nep.ini"}},
      {"Data/NEP.INI", OPEN_EXISTING, "ok 0", {"Nep.ini"}},
      {"DATA/nep.ini", OPEN_ALWAYS, "ok 183", {"Nep.ini"}},
      {"data/NEP.ini", CREATE_NEW, Error(ERROR_FILE_EXISTS), {"Nep.ini"}},
      {"Data/Other.INI", CREATE_NEW, "ok 0", {"Nep.ini", "Other.INI"}},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case so that earlier writes and creations do not affect the next one.
    fs::remove_all(Path("Data"));
    fs::create_directory(Path("Data"));
    Write("Data/Nep.ini", "old text");
    EXPECT_EQ(OpenAndWrite(c.name, c.disposition), c.outcome) << c.name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("Data"))) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.entries) << c.name;
  }
  // Attribute lookups match case-insensitively too. The set below clears every write bit of
  // Nep.ini (0644 becomes 0444), so masking with 0222 gives 0.
  EXPECT_EQ(GetFileAttributesA(WinPath("DATA/NEP.INI").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(SetFileAttributesA(WinPath("data/nep.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Mode("Data/Nep.ini") & 0222, 0u);
}

// A dangling link answers "exists" to an exclusive create and "no such file" to an open; the
// open must give up with an error, not retry for ever. Nothing is created through the link.
TEST_F(CreateFileTest, DanglingLinkFailsInsteadOfLooping) {
  fs::create_symlink(Path("nowhere"), Path("link"));
  alarm(10);  // a hang becomes a failure of this test program rather than of the whole run
  // Expected outcomes in the same order: the two "always" dispositions and OPEN_EXISTING answer
  // FILE_NOT_FOUND, while CREATE_NEW answers FILE_EXISTS because the link itself occupies the
  // name.
  const DWORD dispositions[] = {OPEN_ALWAYS, CREATE_ALWAYS, CREATE_NEW, OPEN_EXISTING};
  const std::string expected[] = {Error(ERROR_FILE_NOT_FOUND), Error(ERROR_FILE_NOT_FOUND),
                                  Error(ERROR_FILE_EXISTS), Error(ERROR_FILE_NOT_FOUND)};
  for (size_t i = 0; i < std::size(dispositions); ++i) {
    EXPECT_EQ(OpenAndWrite("link", dispositions[i]), expected[i]) << dispositions[i];
  }
  // Cancels the alarm so it cannot end a later test in the same program.
  alarm(0);
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

// FILE_FLAG_OPEN_REPARSE_POINT: a link in the last component is not followed, so a log opened
// that way cannot be redirected by planting a link in its place.
TEST_F(CreateFileTest, OpenReparsePointDoesNotFollowALink) {
  Write("target", "old text");
  fs::create_symlink(Path("target"), Path("link"));
  fs::create_symlink(Path("absent"), Path("dangling"));
  fs::create_directory(Path("folder"));
  Write("folder/file", "in folder");
  fs::create_directory_symlink(Path("folder"), Path("folderlink"));
  struct Case {
    std::string name;
    DWORD disposition;
    std::string outcome;
  };
  // Every open of a link in the last component is refused, dangling or not, except CREATE_NEW,
  // which reports the name as taken. A plain file, a path through a folder link and a new name all
  // open normally.
  const Case cases[] = {
      {"link", OPEN_EXISTING, Error(ERROR_ACCESS_DENIED)},
      {"link", OPEN_ALWAYS, Error(ERROR_ACCESS_DENIED)},
      {"link", CREATE_ALWAYS, Error(ERROR_ACCESS_DENIED)},
      {"link", CREATE_NEW, Error(ERROR_FILE_EXISTS)},
      {"dangling", OPEN_ALWAYS, Error(ERROR_ACCESS_DENIED)},
      {"dangling", CREATE_ALWAYS, Error(ERROR_ACCESS_DENIED)},
      {"target", OPEN_EXISTING, "ok 0"},
      {"folderlink/file", OPEN_EXISTING, "ok 0"},  // only the last component is not followed
      {"fresh", CREATE_NEW, "ok 0"},
  };
  for (const Case& c : cases) {
    HANDLE file = CreateFileA(WinPath(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              c.disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD error = GetLastError();
    // As in OpenAndWrite, a successful open is reported together with the error it left.
    const std::string outcome =
        file == INVALID_HANDLE_VALUE ? Error(error) : "ok " + std::to_string(error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(outcome, c.outcome) << c.name << " " << c.disposition;
  }
  // The refused opens changed nothing: the target keeps its content, no file appears where the
  // dangling link points, and the link is still a link.
  EXPECT_EQ(Read("target"), "old text");
  EXPECT_FALSE(fs::exists(Path("absent")));
  EXPECT_TRUE(fs::is_symlink(Path("link")));
}

// The no-follow copy of a roll-over: COPY_FILE_COPY_SYMLINK copies a link as a link, while
// CopyFileA copies what it points to.
TEST_F(FileTest, CopyExCopiesALinkAsALink) {
  Write("target", "content");
  fs::create_symlink("target", Path("link"));
  ASSERT_TRUE(CopyFileExA(WinPath("link").c_str(), WinPath("linkcopy").c_str(), nullptr, nullptr,
                          nullptr, COPY_FILE_COPY_SYMLINK))
      << GetLastError();
  EXPECT_TRUE(fs::is_symlink(Path("linkcopy")));
  // The copy keeps the link's own relative text "target", not the resolved path.
  EXPECT_EQ(fs::read_symlink(Path("linkcopy")).string(), "target");
  ASSERT_TRUE(CopyFileExA(WinPath("link").c_str(), WinPath("followed").c_str(), nullptr, nullptr,
                          nullptr, 0));
  EXPECT_FALSE(fs::is_symlink(Path("followed")));
  EXPECT_EQ(Read("followed"), "content");
  EXPECT_EQ(
      Outcome(CopyFileExA(WinPath("link").c_str(), WinPath("linkcopy").c_str(), nullptr, nullptr,
                          nullptr, COPY_FILE_COPY_SYMLINK | COPY_FILE_FAIL_IF_EXISTS)),
      Error(ERROR_FILE_EXISTS));
  // A flag value outside those tested here is refused with invalid parameter and creates nothing,
  // as the listing below confirms with no "other".
  EXPECT_EQ(Outcome(CopyFileExA(WinPath("link").c_str(), WinPath("other").c_str(), nullptr, nullptr,
                                nullptr, 0x4)),
            Error(ERROR_INVALID_PARAMETER));
  // A regular file is copied as CopyFileA copies it, whatever the flag.
  ASSERT_TRUE(CopyFileExA(WinPath("target").c_str(), WinPath("plain").c_str(), nullptr, nullptr,
                          nullptr, COPY_FILE_COPY_SYMLINK));
  EXPECT_EQ(Read("plain"), "content");
  EXPECT_EQ((std::vector<std::string>{"followed", "link", "linkcopy", "plain", "target"}),
            Entries());
}

// Append access puts every write at the end as it is at that moment, so two writers never
// overwrite each other; write access writes at each handle's own position.
TEST_F(CreateFileTest, AppendWritesGoToTheCurrentEnd) {
  struct Case {
    DWORD access;
    std::string content;
  };
  // Starting from "0123" with append access: the first handle writes "a" (0123a), the second "b"
  // (0123ab), and the first writes "c" after seeking to 0, still at the end (0123abc). With write
  // access, both handles start at 0: "a123", then "b123", then "c123".
  const Case cases[] = {
      {FILE_APPEND_DATA, "0123abc"},
      {GENERIC_READ | FILE_APPEND_DATA, "0123abc"},
      {GENERIC_WRITE, "c123"},
  };
  for (const Case& c : cases) {
    Write("log", "0123");
    // OPEN_ALWAYS on an existing file keeps its content, so both handles see "0123".
    HANDLE first = CreateFileA(Path("log").c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE second = CreateFileA(Path("log").c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(first, "a", 1, &written, nullptr));
    EXPECT_TRUE(WriteFile(second, "b", 1, &written, nullptr));
    // Moving the pointer does not move an appending write.
    SetFilePointer(first, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(WriteFile(first, "c", 1, &written, nullptr));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(Read("log"), c.content) << c.access;
  }
}

TEST_F(CreateFileTest, ReadSeekAndSize) {
  Write("file", "hello world");
  HANDLE file = CreateFileA(Path("file").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto readAll = [&](DWORD count) {
    std::string text(count, '\0');
    // Set to a non-zero value so the results prove ReadFile stores the count it actually read.
    DWORD got = 12345;
    if (!ReadFile(file, text.data(), count, &got, nullptr)) return Error(GetLastError());
    text.resize(got);
    return text;
  };
  struct Case {
    LONG distance;
    DWORD method;
    DWORD position;
    std::string text;  // read of up to 5 bytes from there
  };
  // On "hello world" (11 bytes) the reads move the pointer too: 6 from the start reads "world" and
  // leaves 11; 5 before the end gives 6; -11 from 11 gives 0 and "hello", leaving 5; +1 gives 6.
  // Seeking past the end succeeds, and the read there returns nothing.
  const Case cases[] = {
      {6, FILE_BEGIN, 6, "world"},   {-5, FILE_END, 6, "world"}, {-11, FILE_CURRENT, 0, "hello"},
      {1, FILE_CURRENT, 6, "world"}, {0, FILE_END, 11, ""},      {20, FILE_BEGIN, 20, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.position)
        << c.distance << " " << c.method;
    EXPECT_EQ(readAll(5), c.text) << c.distance << " " << c.method;
  }
  // A negative result is refused without moving the pointer, as is an unknown move method.
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Non-zero so the check proves GetFileSize writes a high part of 0 for a small file.
  DWORD high = 77;
  EXPECT_EQ(GetFileSize(file, &high), 11u);
  EXPECT_EQ(high, 0u);
  DWORD written = 5;
  // A read-only handle cannot write; the count is reset to 0.
  EXPECT_EQ(Outcome(WriteFile(file, "x", 1, &written, nullptr)), Error(ERROR_ACCESS_DENIED));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(CreateFileTest, PositionsBeyondFourGigabytesNeedTheHighPart) {
  HANDLE file = CreateFileA(Path("sparse").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // High 1 with low 2 asks for position 4294967298 (4 GiB + 2); on success the high part comes
  // back unchanged, and one byte written there makes the size 4 GiB + 3, low 3 and high 1.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "z", 1, &written, nullptr)) << GetLastError();
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(file, &sizeHigh), 3u);
  EXPECT_EQ(sizeHigh, 1u);
  // Without a high part the position must fit in 32 bits.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // High and low part make one signed distance: -(4 GiB + 1) from the end at 4 GiB + 3.
  high = -2;
  EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_END), 2u);
  EXPECT_EQ(high, 0);
  // The position 0xFFFFFFFF is a success that looks like a failure, told apart by the error.
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
  // With a high part of 0 the low part is unsigned, so the target is 4294967295, a valid position;
  // setting the error beforehand shows that the call resets it to ERROR_SUCCESS.
  high = 0;
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileTest, InvalidHandlesAreRefused) {
  char buffer[4];
  DWORD count = 0;
  // A null handle and INVALID_HANDLE_VALUE are refused alike by every handle function, each
  // setting ERROR_INVALID_HANDLE.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_EQ(Outcome(ReadFile(bad, buffer, 4, &count, nullptr)), Error(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(WriteFile(bad, buffer, 4, &count, nullptr)), Error(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(FlushFileBuffers(bad)), Error(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(CloseHandle(bad)), Error(ERROR_INVALID_HANDLE));
    // GetFileSize has no BOOL result, so it answers INVALID_FILE_SIZE and its error is checked on
    // its own.
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

}  // namespace
