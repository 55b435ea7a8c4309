// Tests of the INI profile functions: reading rules, buffer cuts, round trips, what a write
// keeps, failing writes and the cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/profile_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = Path("a.ini");
  }
  void TearDown() override {
    std::error_code ignored;
    // Some tests leave the folder at 0555. Owner rights come back first so remove_all can delete
    // the entries.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void WriteText(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  std::string ReadText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Get(const char* section, const char* key, const char* fallback = "",
                  const std::string& file = "", DWORD size = 1024) const {
    // The buffer is one byte longer than the size passed and filled with '#'. The check below then
    // sees whether the function wrote a NUL at buffer[answer].
    std::vector<char> buffer(size + 1, '#');
    const DWORD answer = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size,
                                                  (file.empty() ? file_ : file).c_str());
    EXPECT_EQ(buffer[answer], '\0');
    return std::string(buffer.data(), answer);
  }

  // The unprivileged user of PutAsUnprivileged, when the tests run as root.
  static constexpr uid_t kNobody = 65534;

  // Makes `path` belong to the user that PutAsUnprivileged writes as, and lets that user into
  // the test folder.
  void GiveToUnprivileged(const std::string& path) const {
    // A process that is not root already writes without privileges, so nothing needs to change
    // hands.
    if (geteuid() != 0) return;
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  }

  // A write of the test file by a user without privileges: this process when it is one, else
  // a child program run as nobody. Answers "ok" or "error N".
  std::string PutAsUnprivileged(const char* section, const char* key, const char* value) const {
    if (geteuid() != 0) {
      return Put(section, key, value) ? "ok" : "error " + std::to_string(GetLastError());
    }
    // nobody must reach the file: the folder made by mkdtemp lets only its owner in.
    struct stat folder {};
    // The 0005 bits give others read and search on the folder and keep the other mode bits. Root
    // skips this when nobody already owns the folder.
    stat(dir_.c_str(), &folder);
    if (folder.st_uid != kNobody) chmod(dir_.c_str(), (folder.st_mode & 07777) | 0005);
    // Every argument is wrapped in single quotes, and stderr is merged so the tool's answer or any
    // error text comes back in output.
    const std::string command = std::string(
                                    "setpriv --reuid=nobody --regid=nogroup "
                                    "--clear-groups ") +
                                PROFILE_WRITE_TOOL + " '" + section + "' '" + key + "' '" + value +
                                "' '" + file_ + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
      pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  bool Put(const char* section, const char* key, const char* value,
           const std::string& file = "") const {
    // An empty file argument means the test's a.ini.
    return WritePrivateProfileStringA(section, key, value, (file.empty() ? file_ : file).c_str());
  }

  // A list read: the answer and the whole buffer, of which a case compares the leading bytes
  // (the list, its closing NUL and, when cut, the second NUL).
  struct ListRead {
    DWORD answer;
    std::string buffer;
  };
  ListRead SectionNames(DWORD size) const {
    // Filling with '#' shows which bytes the call left untouched beyond the list.
    std::string buffer(size, '#');
    // Null section and key ask for the section names. The "x" default never appears in any
    // expected list.
    return {GetPrivateProfileStringA(nullptr, nullptr, "x", buffer.data(), size, file_.c_str()),
            buffer};
  }
  ListRead KeyNames(const char* section, DWORD size) const {
    std::string buffer(size, '#');
    return {GetPrivateProfileStringA(section, nullptr, "x", buffer.data(), size, file_.c_str()),
            buffer};
  }
  ListRead Section(const char* section, DWORD size) const {
    std::string buffer(size, '#');
    return {GetPrivateProfileSectionA(section, buffer.data(), size, file_.c_str()), buffer};
  }

  std::string dir_;
  std::string file_;
};

using namespace std::string_literals;

// The sample mixes CRLF and LF line ends, and has comment lines, a line without "=", a key before
// any section, keys differing only in case and a second [main].
constexpr char kReadSample[] =
    "; comment before any section\n"
    "orphan=before any section\n"
    "[Main]\r\n"
    "  Name  =  Value with inner  blanks  \r\n"
    "Quoted = \"  padded  \"\n"
    "Single = '  single  '\n"
    "Mixed = 'open\"\n"
    "Inner = a 'b' c\n"
    "Empty=\n"
    "a line without equals sign\n"
    "# Hashed=comment\n"
    "; Semi=comment\n"
    "Dup=first\n"
    "dup=second\n"
    "Eq=a=b\n"
    "[main]\n"
    "Other=in the repeated section\n"
    "[  Spaced Section ]\n"
    "k=v\n";

struct ReadCase {
  const char* section;
  const char* key;
  const char* fallback;
  const char* expected;
};

TEST_F(ProfileTest, ReadsValuesByTheRules) {
  WriteText(file_, kReadSample);
  // Reading rules, traced. The outer blanks of names and values are trimmed. One matching pair of
  // quotes is stripped, while mismatched or inner quotes stay. The first of duplicate keys wins.
  // Only the first of two equally named sections is searched, so "Other" is unseen. Trailing
  // blanks of the fallback are trimmed, a null fallback reads as "", and a key before any section
  // is not found under "".
  const ReadCase cases[] = {
      {"Main", "Name", "", "Value with inner  blanks"},
      {"MAIN", "name", "", "Value with inner  blanks"},
      {" main ", " NAME ", "", "Value with inner  blanks"},
      {"Main", "Quoted", "", "  padded  "},
      {"Main", "Single", "", "  single  "},
      {"Main", "Mixed", "", "'open\""},
      {"Main", "Inner", "", "a 'b' c"},
      {"Main", "Empty", "fallback", ""},
      {"Main", "Dup", "", "first"},
      {"Main", "Eq", "", "a=b"},
      {"Main", "Other", "unseen", "unseen"},
      {"Main", "# Hashed", "comment", "comment"},
      {"Main", "; Semi", "comment", "comment"},
      {"Main", "a line without equals sign", "none", "none"},
      {"Spaced Section", "K", "", "v"},
      {"Main", "Missing", "fallback  ", "fallback"},
      {"Main", "Missing", nullptr, ""},
      {"Missing", "Name", "fallback", "fallback"},
      {"", "orphan", "fallback", "fallback"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(Get(c.section, c.key, c.fallback), c.expected) << "[" << c.section << "] " << c.key;
  }
}

TEST_F(ProfileTest, MissingFileGivesDefaultAndFileNotFound) {
  // A read of a missing file answers with the fallback, sets ERROR_FILE_NOT_FOUND and creates no
  // file.
  EXPECT_EQ(Get("Main", "Name", "fallback", Path("missing.ini")), "fallback");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Name", 7, Path("missing.ini").c_str()), 7u);
  EXPECT_FALSE(fs::exists(Path("missing.ini")));
}

TEST_F(ProfileTest, IntIsTheLeadingNumberZeroForNegativeOrTextAndDefaultWhenEmpty) {
  WriteText(file_,
            "[n]\nplain=42\ntrailing=12abc\nnegative=-5\ntext=abc\nempty=\nsigned=+7\n"
            "huge=99999999999\nblank=   \nquotedEmpty=\"\"\n");
  const struct {
    const char* key;
    UINT expected;
  } cases[] = {
      {"plain", 42}, {"trailing", 12},      {"negative", 0}, {"text", 0},  {"empty", 9},
      {"signed", 7}, {"huge", 2147483647u}, {"missing", 9},  {"blank", 9}, {"quotedEmpty", 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 9, file_.c_str()), c.expected) << c.key;
  }
}

TEST_F(ProfileTest, LongValueIsCutToTheBuffer) {
  const std::string value(1500, 'v');
  ASSERT_TRUE(Put("s", "k", value.c_str()));
  const struct {
    DWORD size;
    size_t expected;
  } cases[] = {{1, 0}, {2, 1}, {1024, 1023}, {1500, 1499}, {1501, 1500}, {4096, 1500}};
  for (const auto& c : cases) {
    EXPECT_EQ(Get("s", "k", "", "", c.size), value.substr(0, c.expected)) << c.size;
  }
  // The default is cut the same way.
  EXPECT_EQ(Get("s", "missing", "abcdef", "", 4), "abc");
}

TEST_F(ProfileTest, ListsAreDoubleNulTerminatedAndCutWithTwoNuls) {
  // Section names are listed once without case, so "A" repeats "a" and is dropped. Keys and
  // section lines come only from the first [a], and the later X=dup is dropped as a duplicate of
  // x.
  WriteText(file_, "[a]\nx=1\nyy=22\nX=dup\n[b]\n[A]\nz=3\n[c]\n");
  const struct {
    const char* what;
    ListRead read;
    ListRead expected;
  } cases[] = {
      {"sections", SectionNames(100), {6, "a\0b\0c\0\0"s}},
      {"sections cut", SectionNames(5), {3, "a\0b\0\0"s}},
      {"sections tiny", SectionNames(2), {0, "\0\0"s}},
      {"keys", KeyNames("A", 100), {5, "x\0yy\0\0"s}},
      {"keys cut", KeyNames("a", 4), {2, "x\0\0\0"s}},
      {"keys of missing section", KeyNames("none", 100), {0, "\0\0"s}},
      {"keys of empty section", KeyNames("b", 100), {0, "\0\0"s}},
      {"section", Section("a", 100), {10, "x=1\0yy=22\0\0"s}},
      {"section cut", Section("a", 8), {6, "x=1\0yy\0\0"s}},
      {"section of missing section", Section("none", 100), {0, "\0\0"s}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read.answer, c.expected.answer) << c.what;
    // Only the leading bytes are compared; the '#' bytes after them are left unchecked.
    EXPECT_EQ(c.read.buffer.substr(0, c.expected.buffer.size()), c.expected.buffer) << c.what;
  }
}

TEST_F(ProfileTest, WrittenValuesReadBackUnchanged) {
  // These values carry blanks at the ends, quotes, "=", comment and section signs and tabs. Each
  // must come back byte for byte.
  const char* const values[] = {
      "plain",
      "  leading",
      "trailing  ",
      "\"quoted\"",
      "\"",
      "\"half",
      "half\"",
      " \"both\" ",
      "\"\"",
      "",
      "a = b = c",
      ";not a comment",
      "[not a section]",
      "tab\tinside",
      "\ttab at ends\t",
      "trailing quote and blank\" ",
      "'single'",
      "''",
      "'",
      "'half",
      "half'",
      "'mixed\"",
      "\"mixed'",
      "' padded '",
  };
  // A second name for the same file has a cache slot of its own and so reads from disk.
  const std::string alias = dir_ + "/./a.ini";
  // Each value is read three ways: from the cached name, from the alias, and as a whole section
  // line through the alias.
  for (const char* value : values) {
    ASSERT_TRUE(Put("Round", "Trip", value)) << value;
    EXPECT_EQ(Get("Round", "Trip", "missing"), value);
    EXPECT_EQ(Get("Round", "Trip", "missing", alias), value);
    std::vector<char> section(256);
    GetPrivateProfileSectionA("Round", section.data(), 256, alias.c_str());
    // The section read shows the value after quote removal too, so "Trip=" plus the value as
    // written.
    EXPECT_EQ(std::string(section.data()), "Trip="s + value);
  }
}

// The sample uses CRLF line ends and has no line break after the last line.
constexpr char kKeepSample[] =
    "; settings\r\n"
    "[Foreign]\r\n"
    "keep=1\r\n"
    "\r\n"
    "[SysLog]\r\n"
    "count=1\r\n"
    "; note\r\n"
    "\r\n"
    "[1]\r\n"
    "A=x\r\n"
    "B=y";

struct WriteCase {
  const char* what;
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

TEST_F(ProfileTest, WriteKeepsTheRestOfTheFile) {
  // A rewrite puts "\n" line ends everywhere and ends the file with one. A new key goes after the
  // section's last key, before its trailing comment and blank line. Deleting a section also drops
  // the blank line that followed it.
  const WriteCase cases[] = {
      {"change a key", "syslog", "COUNT", "2",
       "; settings\n[Foreign]\nkeep=1\n\n[SysLog]\ncount=2\n; note\n\n[1]\nA=x\nB=y\n"},
      {"add a key", "SysLog", "New", "v",
       "; settings\n[Foreign]\nkeep=1\n\n[SysLog]\ncount=1\nNew=v\n; note\n\n[1]\nA=x\nB=y\n"},
      {"add a key to the last section", "1", "C", "z",
       "; settings\n[Foreign]\nkeep=1\n\n[SysLog]\ncount=1\n; note\n\n[1]\nA=x\nB=y\nC=z\n"},
      {"add a section", "Fresh", "k", " v ",
       "; settings\n[Foreign]\nkeep=1\n\n[SysLog]\ncount=1\n; note\n\n[1]\nA=x\nB=y\n"
       "[Fresh]\nk=\" v \"\n"},
      {"delete a key", "1", "a", nullptr,
       "; settings\n[Foreign]\nkeep=1\n\n[SysLog]\ncount=1\n; note\n\n[1]\nB=y\n"},
      {"delete a section", "FOREIGN", nullptr, nullptr,
       "; settings\n[SysLog]\ncount=1\n; note\n\n[1]\nA=x\nB=y\n"},
      // Writes that change nothing leave even the line ends alone.
      {"delete a missing key", "1", "Z", nullptr, kKeepSample},
      {"delete a missing section", "Z", nullptr, nullptr, kKeepSample},
      {"write the same value", "1", "A", "x", kKeepSample},
  };
  for (const WriteCase& c : cases) {
    // Every case starts from the same text, so the cases do not depend on each other.
    WriteText(file_, kKeepSample);
    EXPECT_TRUE(Put(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(ReadText(file_), c.expected) << c.what;
  }
}

TEST_F(ProfileTest, DuplicatesChangeWhatReadersSee) {
  // [s] and [S] are one section name, and k and K are one key name.
  WriteText(file_, "[s]\nk=1\nK=2\n[S]\nk=3\nj=4\n");
  ASSERT_TRUE(Put("s", "k", "new"));
  // Only the first matching key in the first matching section changes.
  EXPECT_EQ(ReadText(file_), "[s]\nk=new\nK=2\n[S]\nk=3\nj=4\n");
  ASSERT_TRUE(Put("s", "k", nullptr));
  // Deleting a key removes every match in that first section: both k and K go, while [S] keeps its
  // k.
  EXPECT_EQ(ReadText(file_), "[s]\n[S]\nk=3\nj=4\n");
  ASSERT_TRUE(Put("s", nullptr, nullptr));
  // Deleting the section removes [s] and [S] with all their keys, which leaves the file empty.
  EXPECT_EQ(ReadText(file_), "");
  EXPECT_EQ(Get("s", "j", "gone"), "gone");
}

TEST_F(ProfileTest, CreatesTheFileAndTheSection) {
  const std::string file = Path("new.ini");
  ASSERT_TRUE(Put("One", "a", "1", file));
  ASSERT_TRUE(Put("Two", "b", "2", file));
  // "one" finds the existing [One] and keeps its spelling, so c is added below a.
  ASSERT_TRUE(Put("one", "c", "3", file));
  EXPECT_EQ(ReadText(file), "[One]\na=1\nc=3\n[Two]\nb=2\n");
}

TEST_F(ProfileTest, RefusesNamesAndValuesThatCannotReadBack) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"s", "k", "two\nlines"}, {"s", "k", "cr\r"},  {"s", "a=b", "v"}, {"s", ";k", "v"},
      {"s", "#k", "v"},         {"s", "[k", "v"},    {"s", "  ", "v"},  {"a]b", "k", "v"},
      {"a\nb", "k", "v"},       {nullptr, "k", "v"},
  };
  for (const auto& c : cases) {
    // The error is cleared so the check proves each refused call set ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Put(c.section, c.key, c.value)) << (c.key ? c.key : "") << "=" << c.value;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Every case is refused before the file is touched, so the file never comes into being.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ProfileTest, WriteThatCannotReachTheFileFailsAndKeepsTheOldOne) {
  WriteText(Path("plain.ini"), "[s]\nk=old\n");
  const struct {
    const char* what;
    std::string file;
    DWORD error;
  } cases[] = {
      {"missing folder", Path("missing/a.ini"), ERROR_PATH_NOT_FOUND},
      {"parent is a file", Path("plain.ini/a.ini"), ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(ERROR_SUCCESS);
    // Each path fails with ERROR_PATH_NOT_FOUND: one through a missing folder, one through a plain
    // file used as a folder.
    EXPECT_FALSE(Put("s", "k", "new", c.file)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(ReadText(Path("plain.ini")), "[s]\nk=old\n");
  // The writer creates no folders on its way.
  EXPECT_FALSE(fs::exists(Path("missing")));
}

// A file without write permission bits is read-only in the Windows sense and refused for
// every user, root included.
TEST_F(ProfileTest, ReadOnlyFileIsRefusedAndKept) {
  WriteText(file_, "[s]\nk=old\n");
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  EXPECT_FALSE(Put("s", "k", "new"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadText(file_), "[s]\nk=old\n");
  // A read after the refused write still sees the old value.
  EXPECT_EQ(Get("s", "k"), "old");
}

// Root writes into a folder without write permission and reads a file without read
// permission: as root, these writes run as nobody in a child program.
TEST_F(ProfileTest, ReadOnlyFolderFailsAndKeepsTheFile) {
  WriteText(file_, "[s]\nk=old\n");
  // The file is writable by anyone, so only the folder's 0555 stands in the way of a replacement
  // file.
  ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  // The number 5 is ERROR_ACCESS_DENIED.
  EXPECT_EQ(PutAsUnprivileged("s", "k", "new"), "error 5");
  EXPECT_EQ(ReadText(file_), "[s]\nk=old\n");
  // The folder is opened again so it can be listed. The single entry shows that no temporary file
  // was left behind.
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ElementsAre("a.ini"));
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNotOverwritten) {
  WriteText(file_, "[s]\nk=old\n");
  // Mode 0200 is write-only. The writer must read the whole file before it replaces it, so a file
  // it cannot read is refused instead of being rewritten with the new key only.
  ASSERT_EQ(chmod(file_.c_str(), 0200), 0);
  GiveToUnprivileged(file_);
  EXPECT_EQ(PutAsUnprivileged("s", "other", "new"), "error 5");
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  EXPECT_EQ(ReadText(file_), "[s]\nk=old\n");
}

TEST_F(ProfileTest, RewriteKeepsPermissionBitsAndLeavesNoTemporaryFile) {
  WriteText(file_, "[s]\nk=old\n");
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(Put("s", "k", "new"));
  // The replacement file takes over the old file's 0640 mode.
  EXPECT_EQ(fs::status(file_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ElementsAre("a.ini"));
}

TEST_F(ProfileTest, CacheSeesAnotherWriter) {
  const struct {
    const char* what;
    bool inPlace;  // edit the file itself; otherwise rename a new file over it
    const char* text;
    const char* value;
  } cases[] = {
      {"in-place edit of another size", true, "[s]\nk=longer value\n", "longer value"},
      {"new file of the same size renamed over it", false, "[s]\nk=v2\n", "v2"},
  };
  for (const auto& c : cases) {
    WriteText(file_, "[s]\nk=v1\n");
    ASSERT_EQ(Get("s", "k"), "v1") << c.what;
    if (c.inPlace) {
      WriteText(file_, c.text);
    } else {
      WriteText(Path("other"), c.text);
      ASSERT_EQ(std::rename(Path("other").c_str(), file_.c_str()), 0);
    }
    EXPECT_EQ(Get("s", "k"), c.value) << c.what;
  }
  ASSERT_EQ(unlink(file_.c_str()), 0);
  // After the file is removed, the read falls back to the default instead of answering from the
  // cache.
  EXPECT_EQ(Get("s", "k", "gone"), "gone");
}

TEST_F(ProfileTest, BareNameIsTakenInTheProfileFolder) {
  bool written = false;
  std::string read;
  {
    // ScopedEnv sets SL_PROFILE_DIR only inside this block. The results are kept in variables and
    // checked after it.
    const sltest::ScopedEnv profileDir("SL_PROFILE_DIR", dir_);
    written = Put("s", "k", "v", "bare.ini");
    read = Get("s", "k", "", "bare.ini");
  }
  EXPECT_TRUE(written);
  EXPECT_EQ(read, "v");
  EXPECT_EQ(ReadText(Path("bare.ini")), "[s]\nk=v\n");
}

// The plug-in reads "NEP.INI" where the data folder holds "Nep.ini": one file, as on Windows.
TEST_F(ProfileTest, NamesDifferingOnlyInCaseAreOneFile) {
  WriteText(Path("Nep.ini"), "[NetLanguage]\nLanguage=936\n");
  // Reads through "NEP.INI" and "nep.ini" both reach Nep.ini.
  EXPECT_EQ(Get("NetLanguage", "Language", "", Path("NEP.INI")), "936");
  EXPECT_EQ(GetPrivateProfileIntA("NetLanguage", "Language", 0, Path("nep.ini").c_str()), 936u);
  ASSERT_TRUE(Put("Debug", "Trace", "1", Path("NEP.INI")));
  ASSERT_TRUE(Put("NetLanguage", "Language", "950", Path("nEP.ini")));
  // Both writes land in Nep.ini, the one existing file, and no second file is made.
  EXPECT_EQ(ReadText(Path("Nep.ini")), "[NetLanguage]\nLanguage=950\n[Debug]\nTrace=1\n");
  // An exact match wins over one that differs in case.
  WriteText(Path("NEP.INI"), "[NetLanguage]\nLanguage=1252\n");
  // Once NEP.INI exists, the exact name is read and Nep.ini keeps its own value.
  EXPECT_EQ(Get("NetLanguage", "Language", "", Path("NEP.INI")), "1252");
  EXPECT_EQ(Get("NetLanguage", "Language", "", Path("Nep.ini")), "950");
  // A folder differing in case is found too.
  fs::create_directory(Path("Data"));
  WriteText(Path("Data/Nep.ini"), "[s]\nk=v\n");
  EXPECT_EQ(Get("s", "k", "", Path("DATA/NEP.INI")), "v");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Sorted because directory_iterator gives no fixed order. Exactly these three entries show that
  // no other file was made.
  EXPECT_THAT(names, ElementsAre("Data", "NEP.INI", "Nep.ini"));
}

TEST_F(ProfileTest, NewFileIsCreatedWithTheNameAsGiven) {
  ASSERT_TRUE(Put("s", "k", "v", Path("New.INI")));
  EXPECT_EQ(ReadText(Path("New.INI")), "[s]\nk=v\n");
  // The file is created with the spelling "New.INI", not a lowered one.
  EXPECT_FALSE(fs::exists(Path("new.ini")));
  EXPECT_EQ(Get("s", "k", "", Path("NEW.ini")), "v");
}

// The writer replaces the file a link points to, beside that file; the link stays a link.
TEST_F(ProfileTest, WriteThroughASymbolicLinkReplacesItsTarget) {
  fs::create_directory(Path("real"));
  WriteText(Path("real/SysLog.ini"), "[s]\nk=old\n");
  const struct {
    const char* what;
    std::string link;
    std::string linkText;
  } cases[] = {
      {"absolute link", Path("abs.ini"), Path("real/SysLog.ini")},
      {"relative link", Path("rel.ini"), "real/SysLog.ini"},
      {"link to a link", Path("chain.ini"), "rel.ini"},
  };
  // Each round writes its own value, so every case proves its own write through its own link.
  int round = 0;
  for (const auto& c : cases) {
    // The relative links resolve against the link's folder. "chain.ini" points at "rel.ini", which
    // points at the real file.
    fs::create_symlink(c.linkText, c.link);
    const std::string value = "v" + std::to_string(++round);
    ASSERT_TRUE(Put("s", "k", value.c_str(), c.link)) << c.what;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    EXPECT_EQ(ReadText(Path("real/SysLog.ini")), "[s]\nk=" + value + "\n") << c.what;
    EXPECT_EQ(Get("s", "k", "", c.link), value) << c.what;
  }
  // A dangling link gets its target created, beside the target.
  fs::create_symlink("real/Created.ini", Path("dangling.ini"));
  // The target of a dangling link is created where the link points, and the link stays.
  ASSERT_TRUE(Put("s", "k", "new", Path("dangling.ini")));
  EXPECT_TRUE(fs::is_symlink(Path("dangling.ini")));
  EXPECT_EQ(ReadText(Path("real/Created.ini")), "[s]\nk=new\n");
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Four threads each write eight keys to the same file and read each key straight back.
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        EXPECT_TRUE(Put("s", key.c_str(), key.c_str()));
        EXPECT_EQ(Get("s", key.c_str()), key);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      // The alias has its own cache slot, so this final check reads the file from disk. Every key
      // from every thread must be there.
      EXPECT_EQ(Get("s", key.c_str(), "lost", dir_ + "/./a.ini"), key);
    }
  }
}

}  // namespace
