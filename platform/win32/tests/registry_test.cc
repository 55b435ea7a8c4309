// Tests of the registry stand-in: file round trip, size protocol, names without regard to
// case, missing keys and values, rights of a handle, the file's text form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Key path most tests write and read under HKEY_LOCAL_MACHINE, with backslashes as separators.
constexpr char kNep[] = "SOFTWARE\\Ostrel\\Nep";

// Each test gets its own temporary folder and its own registry file in it, named through
// SL_REGISTRY, so no test sees values another test stored.
class RegistryTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_REGISTRY"};

  // mkdtemp rewrites the XXXXXX in place, so after the call pattern names the folder it made; a
  // failure stops the test before any registry call.
  void SetUp() override {
    char pattern[] = "/tmp/registry_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A folder that does not exist yet: the first write creates it.
    UseFile(dir_ + "/var/registry.ini");
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    unsetenv("SL_REGISTRY");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // file_ is what WriteText and ReadText touch, and SL_REGISTRY makes the registry calls use the
  // same file, so both must change together.
  void UseFile(const std::string& file) {
    file_ = file;
    ASSERT_EQ(setenv("SL_REGISTRY", file.c_str(), 1), 0);
  }

  // The parent folder is made first because the file SetUp picks lies in a folder that does not
  // exist yet; binary mode keeps "\r\n" and bytes as given.
  void WriteText(const std::string& text) const {
    fs::create_directories(fs::path(file_).parent_path());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
  }
  std::string ReadText() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Creates the key with KEY_WRITE and stores data with its exact length, then closes; it returns
  // the first failing status, while a failed close only fails the test through EXPECT.
  LSTATUS Set(const char* key, const char* name, DWORD type, const std::string& data) const {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_WRITE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
    return status;
  }
  // The NUL is added here so the stored size counts it: "abc" is stored as four bytes.
  LSTATUS SetText(const char* key, const char* name, const std::string& text) const {
    return Set(key, name, REG_SZ, text + '\0');
  }
  // Copies the four bytes of the DWORD as they lie in memory.
  LSTATUS SetDword(const char* key, const char* name, DWORD number) const {
    return Set(key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4));
  }

  // A value read through the size protocol: first its size, then its data.
  struct Read {
    // Status of the open or of the query, whichever failed first.
    LSTATUS status;
    // Stays REG_NONE when the key could not be opened.
    DWORD type;
    std::string data;  // as returned, text with its NUL
  };
  // The first query, with no buffer, learns the size; the second fills a buffer of exactly that
  // size. On any failure data is empty, so tests compare data directly.
  Read Get(const char* key, const char* name) const {
    HKEY handle = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle);
    if (status != ERROR_SUCCESS) return {status, REG_NONE, ""};
    DWORD type = REG_NONE;
    DWORD size = 0;
    status = RegQueryValueExA(handle, name, nullptr, &type, nullptr, &size);
    // The '#' filler makes bytes the query did not write show up in a failed comparison.
    std::string data(size, '#');
    if (status == ERROR_SUCCESS) {
      status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                &size);
      // Cut to the size the second query reports, in case it wrote fewer bytes than the first one
      // announced.
      data.resize(size);
    }
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
    return {status, type, status == ERROR_SUCCESS ? data : ""};
  }

  // Temporary folder of this test; TearDown removes it with everything in it.
  std::string dir_;
  std::string file_;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  // Covers text with blanks, backslashes, "%" and ";", text given without a NUL (read back with
  // one added), text cut at its first NUL, the default value (empty name), a name made of
  // characters the file format uses, and a type given as a raw number.
  const struct {
    const char* name;
    DWORD type;
    std::string data;  // as given to RegSetValueExA
    std::string read;  // as RegQueryValueExA answers it
  } cases[] = {
      {"datapath", REG_SZ, "/srv/nep/data\0"s, "/srv/nep/data\0"s},
      {"blanks", REG_SZ, "  a\\b  \0"s, "  a\\b  \0"s},
      {"escapes", REG_SZ, "100%41 = [x];\n\t\0"s, "100%41 = [x];\n\t\0"s},
      {"no nul", REG_SZ, "abc"s, "abc\0"s},
      {"cut at nul", REG_SZ, "ab\0cd\0"s, "ab\0"s},
      {"", REG_SZ, "default value\0"s, "default value\0"s},
      {"template", REG_EXPAND_SZ, "%HOME%/x\0"s, "%HOME%/x\0"s},
      {"language", REG_DWORD, "\xa8\x03\0\0"s, "\xa8\x03\0\0"s},
      {"mask", REG_BINARY, "\x00\xff\x10"s, "\x00\xff\x10"s},
      {"=odd;name ", 7, "a\0b\0\0"s, "a\0b\0\0"s},
  };
  // All ten values go to the same key; every write must succeed before anything is read back.
  for (const auto& c : cases) ASSERT_EQ(Set(kNep, c.name, c.type, c.data), ERROR_SUCCESS);
  // A copy under another name is parsed afresh, so this reads what the file holds.
  const std::string copy = dir_ + "/copy.ini";
  // copy.ini does not exist yet, so copy_file has nothing to overwrite.
  fs::copy_file(file_, copy);
  UseFile(copy);
  for (const auto& c : cases) {
    const Read read = Get(kNep, c.name);
    // The name is streamed with each check so a failure shows which case broke.
    EXPECT_EQ(read.status, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(read.type, c.type) << c.name;
    EXPECT_EQ(read.data, c.read) << c.name;
  }
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
  ASSERT_EQ(SetText(kNep, "text", "abc"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(kNep, "number", 936), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNep, 0, KEY_READ, &key), ERROR_SUCCESS);
  // size is what *lpcbData holds going in, sizeAfter what it holds coming out, and data the
  // expected start of the buffer; an empty data means the contents are not checked.
  const struct {
    const char* name;
    bool withBuffer;
    DWORD size;
    LSTATUS status;
    DWORD sizeAfter;
    std::string data;
  } cases[] = {
      {"text", false, 0, ERROR_SUCCESS, 4, ""},
      {"text", true, 3, ERROR_MORE_DATA, 4, ""},
      {"text", true, 4, ERROR_SUCCESS, 4, "abc\0"s},
      {"TEXT", true, 100, ERROR_SUCCESS, 4, "abc\0"s},
      {"number", false, 0, ERROR_SUCCESS, 4, ""},
      {"number", true, 2, ERROR_MORE_DATA, 4, ""},
      {"number", true, 4, ERROR_SUCCESS, 4, "\xa8\x03\0\0"s},
      {"missing", true, 100, ERROR_FILE_NOT_FOUND, 100, ""},
  };
  for (const auto& c : cases) {
    // Fresh 100-byte buffer of '#' for each case, so no case sees what an earlier one wrote.
    std::string buffer(100, '#');
    DWORD size = c.size;
    // 99 is no type, so a passing check proves the call wrote the type.
    DWORD type = 99;
    const LSTATUS status =
        RegQueryValueExA(key, c.name, nullptr, &type,
                         c.withBuffer ? reinterpret_cast<BYTE*>(buffer.data()) : nullptr, &size);
    EXPECT_EQ(status, c.status) << c.name << " " << c.size;
    EXPECT_EQ(size, c.sizeAfter) << c.name << " " << c.size;
    // Cases with no buffer, a buffer too small, or a missing value leave the buffer's contents
    // unchecked.
    if (!c.data.empty()) {
      EXPECT_EQ(buffer.substr(0, c.data.size()), c.data) << c.name;
    }
    // A missing value gets no type check; "number" is the only name here that begins with 'n'.
    if (status != ERROR_FILE_NOT_FOUND) {
      EXPECT_EQ(type, static_cast<DWORD>(c.name[0] == 'n' ? REG_DWORD : REG_SZ)) << c.name;
    }
  }
  DWORD size = 4;
  BYTE data[4];
  // A data buffer with no size pointer is refused.
  EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, nullptr, data, nullptr),
            ERROR_INVALID_PARAMETER);
  // The fourth argument, reserved, must be null; passing any pointer there is refused.
  EXPECT_EQ(RegQueryValueExA(key, "text", &size, nullptr, data, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesCompareWithoutRegardToCase) {
  // The second write uses another case and "/" for "\", and still reaches the same key and value,
  // replacing "/data".
  ASSERT_EQ(SetText("SOFTWARE\\Ostrel\\Nep", "DataPath", "/data"), ERROR_SUCCESS);
  ASSERT_EQ(SetText("software/OSTREL/nep", "DATAPATH", "/other"), ERROR_SUCCESS);
  // Case, "/" against "\", a leading or trailing separator and a doubled separator all name the
  // one key.
  const char* const spellings[] = {"SOFTWARE\\Ostrel\\Nep", "software\\ostrel\\nep",
                                   "Software/Ostrel/NEP", "\\SOFTWARE\\\\Ostrel\\Nep\\"};
  for (const char* key : spellings) {
    const Read read = Get(key, "datapath");
    EXPECT_EQ(read.status, ERROR_SUCCESS) << key;
    EXPECT_EQ(read.data, "/other\0"s) << key;
  }
  // One key and one value, spelled as first written.
  EXPECT_EQ(ReadText(),
            "; Registry of the Win32 stand-in (HKEY_LOCAL_MACHINE).\n"
            "[SOFTWARE]\n[SOFTWARE\\Ostrel]\n[SOFTWARE\\Ostrel\\Nep]\nDataPath=sz:/other\n");
}

// Before any write, no registry file exists yet; a read then still answers ERROR_FILE_NOT_FOUND
// rather than failing otherwise.
TEST_F(RegistryTest, MissingKeysAndValuesAreFileNotFound) {
  // No registry file at all.
  EXPECT_EQ(Get(kNep, "datapath").status, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(kNep, "datapath", "/data"), ERROR_SUCCESS);
  const struct {
    const char* key;
    const char* name;
  } cases[] = {
      {"SOFTWARE\\Ostrel\\Other", "datapath"},
      {"SOFTWARE\\Ostrel\\Nep\\Deeper", "datapath"},
      {"SOFTWARE\\Ostrel\\Ne", "datapath"},
      {kNep, "installpath"},
      {kNep, ""},
      {"SOFTWARE\\Ostrel", "datapath"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.key, c.name).status, ERROR_FILE_NOT_FOUND) << c.key << " " << c.name;
  }
  // Preset to a non-null value so the test can see that a failed open writes null.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNewAndCreatesEveryLevel) {
  const struct {
    const char* key;
    DWORD disposition;
  } cases[] = {
      {"SOFTWARE\\Ostrel\\Nep", REG_CREATED_NEW_KEY},
      {"software\\ostrel\\nep", REG_OPENED_EXISTING_KEY},
      {"SOFTWARE\\Ostrel", REG_OPENED_EXISTING_KEY},
      {"SOFTWARE\\Ostrel\\Nep\\Sub", REG_CREATED_NEW_KEY},
  };
  for (const auto& c : cases) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, c.disposition) << c.key;
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
  HKEY sub = nullptr;
  // A path relative to an open handle, with mixed separators and another case, reaches the key
  // created above.
  EXPECT_EQ(RegOpenKeyExA(key, "Ostrel/Nep\\SUB", 0, KEY_READ, &sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Closing a handle a second time is refused.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// KEY_READ allows the query but not the write or the creation of a subkey; KEY_WRITE the opposite;
// KEY_ALL_ACCESS all three.
TEST_F(RegistryTest, HandleRightsAreEnforced) {
  ASSERT_EQ(SetText(kNep, "datapath", "/data"), ERROR_SUCCESS);
  const struct {
    REGSAM access;
    LSTATUS query;
    LSTATUS set;
    LSTATUS create;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNep, 0, c.access, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "datapath", nullptr, nullptr, nullptr, &size), c.query);
    const BYTE text[] = "/new";
    // sizeof text counts the NUL, so five bytes are stored.
    EXPECT_EQ(RegSetValueExA(key, "datapath", 0, REG_SZ, text, sizeof text), c.set);
    HKEY sub = nullptr;
    // The access mask is part of the subkey name, so each case creates a key of its own.
    const std::string name = "Sub" + std::to_string(c.access);
    EXPECT_EQ(RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              c.create);
    // sub stays null unless a creation returned a handle, so only that handle is closed.
    if (sub != nullptr) {
      EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  const BYTE two[2] = {1, 2};
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNep, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // A REG_DWORD of two bytes is refused.
  EXPECT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, two, 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Each line is name=type:data. Text is percent-decoded only where "%" starts a valid pair; a DWORD
// is decimal or "0x" hexadecimal with an optional "+", no blanks, from 0 to 0xFFFFFFFF; hex(N)
// stores bytes under type N. A line that does not parse reads as if the value were absent, and of
// two names that differ only in case the first is kept.
TEST_F(RegistryTest, ReadsAFileWrittenByHandAndSeesLaterEdits) {
  WriteText(
      "; written by hand\r\n"
      "orphan=sz:before any key\r\n"
      "[Software/Ostrel/Nep]\r\n"
      "installpath=sz:/opt/nep\r\n"
      "percent=sz:100%25 and 50% and %zz\n"
      "blanks=sz:%20a%20\n"
      "hexnumber=dword:0x10\n"
      "badnumber=dword:12x\n"
      "largest=dword:4294967295\n"
      "largesthex=dword:0xFFFFFFFF\n"
      "toolarge=dword:4294967296\n"
      "toolargehex=dword:0x100000000\n"
      "longzeros=dword:000000000000000000000007\n"
      "plus=dword:+7\n"
      "plushex=dword:+0x1f\n"
      "minuszero=dword:-0\n"
      "minus=dword:-1\n"
      "emptynumber=dword:\n"
      "barehex=dword:0x\n"
      "blanknumber=dword: 7\n"
      "typed=hex(4):01020304\n"
      "typedhex=hex(0x4):05060708\n"
      "typedminus=hex(-4):00\n"
      "bytes=hex:0aff\n"
      "badbytes=hex:0af\n"
      "Twice=sz:first\n"
      "twice=sz:second\n"
      "unknown=qword:1\n"
      "no type\n");
  const struct {
    const char* name;
    LSTATUS status;
    std::string data;
  } cases[] = {
      {"installpath", ERROR_SUCCESS, "/opt/nep\0"s},
      {"percent", ERROR_SUCCESS, "100% and 50% and %zz\0"s},
      {"blanks", ERROR_SUCCESS, " a \0"s},
      {"hexnumber", ERROR_SUCCESS, "\x10\0\0\0"s},
      {"badnumber", ERROR_FILE_NOT_FOUND, ""},
      {"largest", ERROR_SUCCESS, "\xff\xff\xff\xff"s},
      {"largesthex", ERROR_SUCCESS, "\xff\xff\xff\xff"s},
      {"toolarge", ERROR_FILE_NOT_FOUND, ""},
      {"toolargehex", ERROR_FILE_NOT_FOUND, ""},
      {"longzeros", ERROR_SUCCESS, "\x07\0\0\0"s},
      {"plus", ERROR_SUCCESS, "\x07\0\0\0"s},
      {"plushex", ERROR_SUCCESS, "\x1f\0\0\0"s},
      {"minuszero", ERROR_SUCCESS, "\0\0\0\0"s},
      {"minus", ERROR_FILE_NOT_FOUND, ""},
      {"emptynumber", ERROR_FILE_NOT_FOUND, ""},
      {"barehex", ERROR_FILE_NOT_FOUND, ""},
      {"blanknumber", ERROR_FILE_NOT_FOUND, ""},
      {"typed", ERROR_SUCCESS, "\x01\x02\x03\x04"s},
      {"typedhex", ERROR_SUCCESS, "\x05\x06\x07\x08"s},
      {"typedminus", ERROR_FILE_NOT_FOUND, ""},
      {"bytes", ERROR_SUCCESS, "\x0a\xff"s},
      {"badbytes", ERROR_FILE_NOT_FOUND, ""},
      {"twice", ERROR_SUCCESS, "first\0"s},
      {"unknown", ERROR_FILE_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    // Read with backslashes, though the file's section is written with "/".
    const Read read = Get("SOFTWARE\\Ostrel\\Nep", c.name);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.data, c.data) << c.name;
  }
  // The file is replaced while the process runs; the read after it must see the new text, so the
  // file is not read only once.
  WriteText("[SOFTWARE\\Ostrel\\Nep]\ninstallpath=sz:/opt/elsewhere\n");
  EXPECT_EQ(Get(kNep, "installpath").data, "/opt/elsewhere\0"s);
}

TEST_F(RegistryTest, EnumeratesValuesInFileOrder) {
  // The third line repeats "first" in another case, so only two values exist and index 2 is past
  // the end.
  WriteText("[K]\nfirst=sz:one\nSecond=dword:2\nFIRST=sz:repeated, never seen\n");
  HKEY key = nullptr;
  // "k" opens the section written as "[K]".
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ, &key), ERROR_SUCCESS);
  const struct {
    DWORD index;
    DWORD nameSize;
    LSTATUS status;
    std::string name;
    DWORD type;
  } cases[] = {
      {0, 100, ERROR_SUCCESS, "first", REG_SZ},    {1, 100, ERROR_SUCCESS, "Second", REG_DWORD},
      {1, 7, ERROR_SUCCESS, "Second", REG_DWORD},  {1, 6, ERROR_MORE_DATA, "", REG_NONE},
      {2, 100, ERROR_NO_MORE_ITEMS, "", REG_NONE},
  };
  for (const auto& c : cases) {
    char name[100] = {};
    DWORD nameSize = c.nameSize;
    DWORD type = REG_NONE;
    DWORD dataSize = 0;
    EXPECT_EQ(RegEnumValueA(key, c.index, name, &nameSize, nullptr, &type, nullptr, &dataSize),
              c.status)
        << c.index << " " << c.nameSize;
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ(std::string(name), c.name);
    // On success nameSize comes back as the name's length without the NUL.
    EXPECT_EQ(nameSize, c.name.size());
    EXPECT_EQ(type, c.type);
    // Both values are four bytes: "one" with its NUL, and a DWORD.
    EXPECT_EQ(dataSize, 4u);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, UnwritableFileFailsAndKeepsWhatWasRead) {
  WriteText("[K]\nv=sz:old\n");
  EXPECT_EQ(Get("K", "v").data, "old\0"s);
  // Removing every write permission makes the next save fail.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(SetText("K", "v", "new"), ERROR_ACCESS_DENIED);
  // The failed write leaves the value read earlier unchanged, in memory and in the file.
  EXPECT_EQ(Get("K", "v").data, "old\0"s);
  EXPECT_EQ(ReadText(), "[K]\nv=sz:old\n");

  // A registry file whose folder cannot be made: a regular file stands in its way.
  UseFile(file_ + "/registry.ini");
  // The registry file would sit under the old file, which is a regular file, so no folder can be
  // made for it.
  EXPECT_EQ(SetText("K", "v", "new"), ERROR_PATH_NOT_FOUND);
}

}  // namespace
