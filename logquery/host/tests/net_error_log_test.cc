// Tests of the network error log writer: the entry byte for byte, creation, appending, a
// read-only file, swallowed failures and the file beside the program.
#include "logquery/host/net_error_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logquery/host/util.h"
#include "platform/core/code_page.h"

namespace logquery {
namespace {

// The entry for user U01 at 2024-03-02 13:05:09, "记录操作日志", reason "保存单据" in GB18030.
const std::string kEntry =
    "\xB5\xC7\xC2\xBC\xBA\xC5\xA3\xBA"
    "U01\r\n"
    "\xCA\xB1\xBC\xE4\xA3\xBA"
    "2024-03-02 13:05:09\r\n"
    "\xCE\xBB\xD6\xC3\xA3\xBA"
    "\xBC\xC7\xC2\xBC\xB2\xD9\xD7\xF7\xC8\xD5\xD6\xBE\r\n"
    "\xD4\xAD\xD2\xF2\xA3\xBA"
    "\r"
    "\xB1\xA3\xB4\xE6\xB5\xA5\xBE\xDD\r\n"
    "\r\n";

// Each test gets its own folder made by mkdtemp and removed in TearDown; when_ is a fixed time, so
// entries can be compared with kEntry byte for byte.
class NetErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    std::string pattern = (std::filesystem::temp_directory_path() / "neterr_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/KvNetErr.Log";
    // A failed encode aborts SetUp, and the test body does not run.
    ASSERT_TRUE(core::TryEncodeDateTime({2024, 3, 2, 13, 5, 9, 0}, &when_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Append(const std::string& path) {
    AppendNetErrorLog(path, "U01", core::Utf8ToHost("记录操作日志"), core::Utf8ToHost("保存单据"),
                      when_);
  }
  // Binary mode keeps the CR LF pairs intact; a missing file reads as the empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Writes the bytes with no newline translation, so an existing file holds exactly what the test
  // chose.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string path_;
  core::DateTime when_ = 0;
};

TEST_F(NetErrorLogTest, MissingFileIsCreatedWithTheEntryByteForByte) {
  ASSERT_FALSE(std::filesystem::exists(path_));
  Append(path_);
  EXPECT_EQ(Read(path_), kEntry);
}

TEST_F(NetErrorLogTest, EntriesAreAppendedAfterWhatIsThere) {
  Write(path_, "earlier\r\n");
  Append(path_);
  Append(path_);
  EXPECT_EQ(Read(path_), "earlier\r\n" + kEntry + kEntry);
}

// Mode 0444 removes the write bits; the writer must set the owner's write bit again and append
// after the existing line.
TEST_F(NetErrorLogTest, ReadOnlyFileIsMadeWritableAndAppended) {
  Write(path_, "old\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  Append(path_);
  struct stat status {};
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(Read(path_), "old\r\n" + kEntry);
}

// The reason follows a lone CR after its label and ends with CR LF; one more CR LF ends the entry,
// which is why the reason line sits two bytes before the end.
TEST_F(NetErrorLogTest, ReasonFollowsALoneCarriageReturn) {
  const std::string entry = NetErrorLogEntry("U", "L", "why", when_);
  const std::string reasonLine = core::Utf8ToHost("原因：") + "\rwhy\r\n";
  EXPECT_NE(entry.find(reasonLine), std::string::npos);
  EXPECT_EQ(entry.substr(entry.size() - 2 - reasonLine.size()), reasonLine + "\r\n");
}

// Neither a missing parent folder nor a folder at the path raises: the missing folder is not
// created, and the append fails silently.
TEST_F(NetErrorLogTest, FailureIsSwallowed) {
  const std::string unreachable = dir_ + "/missing/KvNetErr.Log";
  EXPECT_NO_THROW(Append(unreachable));
  EXPECT_FALSE(std::filesystem::exists(unreachable));
  const std::string folder = dir_ + "/folder";
  std::filesystem::create_directory(folder);
  EXPECT_NO_THROW(Append(folder));  // a folder of that name cannot be appended to
}

// The path is built by plain concatenation, so ExeDir() ends with a separator. The file is shared,
// so the test compares only what it added and then puts the file back as it found it.
TEST_F(NetErrorLogTest, TUAppWritesBesideTheProgram) {
  const std::string path = TUSystem().ExeDir() + "KvNetErr.Log";
  const bool existed = std::filesystem::exists(path);
  const std::string before = Read(path);
  TUApp().WriteNetErrorLog("U01", core::Utf8ToHost("记录操作日志"), core::Utf8ToHost("保存单据"));
  const std::string after = Read(path);
  ASSERT_EQ(after.substr(0, before.size()), before);
  const std::string added = after.substr(before.size());
  // Everything but the time of writing, which is now.
  const std::string timePrefix = "\xCA\xB1\xBC\xE4\xA3\xBA";
  // Everything up to the time label and everything after the time line must match kEntry; only the
  // time text differs, and its length must stay the same.
  const std::size_t timeLine = kEntry.find(timePrefix);
  const std::size_t nextLine = kEntry.find("\r\n", timeLine) + 2;
  EXPECT_EQ(added.size(), kEntry.size());
  EXPECT_EQ(added.substr(0, timeLine + timePrefix.size()),
            kEntry.substr(0, timeLine + timePrefix.size()));
  EXPECT_EQ(added.substr(nextLine), kEntry.substr(nextLine));
  if (existed) {
    std::filesystem::resize_file(path, before.size());
  } else {
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace logquery
