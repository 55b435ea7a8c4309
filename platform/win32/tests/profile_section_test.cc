// Tests of WritePrivateProfileSectionA: what replaces a section, what stays around it, the
// lists it refuses, and that a section is written in one replace of the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A list as the function takes it, from items joined by "|": "a=1|b=2" is "a=1\0b=2\0\0".
std::string List(const std::string& items) {
  // Each item gets one NUL and the whole list gets a closing NUL. An empty string yields no items,
  // so the result is a single NUL, and c_str() adds the second one.
  std::string list;
  std::istringstream in(items);
  for (std::string item; std::getline(in, item, '|');) {
    list += item;
    list += '\0';
  }
  list += '\0';
  return list;
}

class ProfileSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the name of the new folder.
    // Every test gets a fresh folder, and TearDown removes it.
    char pattern[] = "/tmp/profile_section_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = Path("a.ini");
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so a leftover file cannot make
    // teardown throw.
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Returning "<missing>" lets a check tell an absent file from an empty one.
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Get(const char* section, const char* key) const {
    char buffer[256];
    // The returned length counts the characters copied without the closing NUL, so the string is
    // built from it rather than from the buffer's NUL.
    const DWORD length =
        GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, file_.c_str());
    return std::string(buffer, length);
  }
  bool PutSection(const char* section, const std::string& list) const {
    // c_str() passes the embedded NULs through, and the string's own terminator supplies the
    // list's last NUL.
    return WritePrivateProfileSectionA(section, list.c_str(), file_.c_str()) != FALSE;
  }
  ino_t Inode(const std::string& path) const {
    struct stat status {};
    // Yields 0 when stat fails. A changed number means a new file was put in the path's place; the
    // same number means the file was left as it was.
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  }

  std::string dir_;
  std::string file_;
};

struct SectionCase {
  const char* what;
  // Only the kSectionCases entry that creates the file leaves this null.
  const char* before;  // nullptr: no file
  const char* section;
  const char* items;
  const char* after;
};

// Expected files use "\n" line ends throughout, and a section added at the end comes after the
// last existing line.
const SectionCase kSectionCases[] = {
    {"keys replaced, order of the list", "[a]\nx=1\n[s]\nk=old\ngone=1\n[b]\ny=2\n", "s",
     "new=2|k=3", "[a]\nx=1\n[s]\nnew=2\nk=3\n[b]\ny=2\n"},
    {"header spelling kept, names matched without case", "[Sec]\nk=1\n", "SEC", "k=2",
     "[Sec]\nk=2\n"},
    {"comments inside go, those behind the last key stay",
     "[s]\n; inside\nk=1\nstray line\n\n; about t\n[t]\nz=1\n", "s", "k=2",
     "[s]\nk=2\n\n; about t\n[t]\nz=1\n"},
    {"missing section appended", "[a]\nx=1\n", "s", "k=v|m=w", "[a]\nx=1\n[s]\nk=v\nm=w\n"},
    {"missing file created", nullptr, "s", "k=v", "[s]\nk=v\n"},
    {"empty list empties the section", "[s]\nk=1\n[t]\nz=1\n", "s", "", "[s]\n[t]\nz=1\n"},
    {"only the first of two equal sections", "[s]\nk=1\n[s]\nk=9\n", "s", "k=2",
     "[s]\nk=2\n[s]\nk=9\n"},
    {"values that need quotes get them, keys are trimmed", "[s]\nk=1\n", "s",
     " k = padded |q=\"x\"|e=", "[s]\nk=\" padded \"\nq=\"\"x\"\"\ne=\n"},
};

TEST_F(ProfileSectionTest, ReplacesEveryKeyOfTheSection) {
  for (const SectionCase& c : kSectionCases) {
    SCOPED_TRACE(c.what);
    // Removing first keeps each case independent. fs::remove on an absent path returns false
    // rather than throwing.
    fs::remove(file_);
    if (c.before != nullptr) WriteText(file_, c.before);
    ASSERT_TRUE(PutSection(c.section, List(c.items)));
    EXPECT_EQ(ReadText(file_), c.after);
  }
}

TEST_F(ProfileSectionTest, WrittenValuesReadBack) {
  // The keys come back trimmed, and the quotes the writer added around " padded " and "x" are
  // stripped on reading.
  ASSERT_TRUE(PutSection("s", List(" k = padded |q=\"x\"|e=")));
  EXPECT_EQ(Get("s", "k"), " padded ");
  EXPECT_EQ(Get("s", "q"), "\"x\"");
  EXPECT_EQ(Get("s", "e"), "");
}

TEST_F(ProfileSectionTest, AListThatCannotReadBackIsRefusedWhole) {
  // Each refused list must leave these bytes exactly as they were.
  const std::string before = "[s]\nk=1\n";
  const struct {
    const char* what;
    std::string list;
  } cases[] = {
      {"item without =", List("a=1|novalue")},     {"empty key", List("a=1|=2")},
      {"key starting with [", List("[a=1")},       {"comment as key", List(";a=1")},
      {"line break in a value", List("a=1\nb=2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(file_, before);
    // The error is cleared first so the check below proves the failing call set it.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PutSection("s", c.list));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ReadText(file_), before);
  }
  WriteText(file_, before);
  EXPECT_FALSE(PutSection("a]b", List("k=1"))) << "a section name that cannot read back";
  // A null section name is refused as well, not taken as a request for section names.
  EXPECT_FALSE(WritePrivateProfileSectionA(nullptr, List("k=1").c_str(), file_.c_str()));
  EXPECT_EQ(ReadText(file_), before);
}

TEST_F(ProfileSectionTest, NullListDeletesTheSection) {
  WriteText(file_, "[s]\nk=1\n[t]\nz=1\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("s", nullptr, file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[t]\nz=1\n");
}

// An unchanged section must not rewrite the file, so the inode stays. A changed value makes the
// writer put a new file in place, which gives a new inode.
TEST_F(ProfileSectionTest, AnUnchangedSectionDoesNotTouchTheFile) {
  WriteText(file_, "[s]\nk=1\nm=2\n");
  const ino_t before = Inode(file_);
  ASSERT_TRUE(PutSection("s", List("k=1|m=2")));
  EXPECT_EQ(Inode(file_), before);
  ASSERT_TRUE(PutSection("s", List("k=1|m=3")));
  EXPECT_NE(Inode(file_), before) << "a change replaces the file";
}

TEST_F(ProfileSectionTest, ReadOnlyFileIsRefusedAndKept) {
  WriteText(file_, "[s]\nk=1\n");
  // Mode 0444 leaves no write bit, and the write is refused with ERROR_ACCESS_DENIED.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  EXPECT_FALSE(PutSection("s", List("k=2")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadText(file_), "[s]\nk=1\n");
}

TEST_F(ProfileSectionTest, ALinkKeepsBeingALinkAndItsTargetIsReplaced) {
  fs::create_directory(Path("real"));
  WriteText(Path("real/x.ini"), "[s]\nk=1\n");
  // The relative target "real/x.ini" resolves against the link's folder.
  fs::create_symlink("real/x.ini", file_);
  ASSERT_TRUE(PutSection("s", List("k=2|m=3")));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(ReadText(Path("real/x.ini")), "[s]\nk=2\nm=3\n");
}

// A writer killed at random moments while it rewrites a section of 30 keys again and again:
// every file it leaves holds the section wholly in one of its two versions.
TEST_F(ProfileSectionTest, AKilledWriterLeavesTheOldOrTheNewSection) {
  // Version v gives key k the value "v-k", for example key7=1-7, so the two versions differ in all
  // 30 values.
  std::string versions[2];
  for (int v = 0; v < 2; ++v) {
    std::string items;
    for (int k = 0; k < 30; ++k) {
      if (!items.empty()) items += '|';
      items += "key" + std::to_string(k) + "=" + std::to_string(v) + "-" + std::to_string(k);
    }
    versions[v] = List(items);
  }
  std::string texts[2];
  // The texts are taken from the file itself, so each is compared exactly as the writer lays it
  // out. Version 0 is written last and is on disk when the first child starts.
  for (int v : {1, 0}) {
    ASSERT_TRUE(PutSection("s", versions[v]));
    texts[v] = ReadText(file_);
  }
  ASSERT_NE(texts[0], texts[1]);
  // The fixed seed makes every run use the same sleeps.
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes the two versions alternately until killed. It exits by itself only when a
    // write fails, which the WIFSIGNALED check catches.
    if (child == 0) {
      for (int i = 0;; ++i) {
        if (!PutSection("s", versions[i % 2])) _exit(1);
      }
    }
    // Each round kills the writer after somewhere between 2 and about 22 milliseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";
    const std::string now = ReadText(file_);
    // Any mix of the two versions, or a cut file, matches neither text.
    EXPECT_TRUE(now == texts[0] || now == texts[1]) << now;
  }
}

}  // namespace
