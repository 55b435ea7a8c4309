// Whole-file INI reading: it must see every file as the profile reader does, and tell a missing
// file from one that cannot be read.
#include "network/alrtplgin/syslog/config/ini_text.h"

#include <windows.h>

#include <filesystem>

#include "network/alrtplgin/syslog/config/tests/config_fixture.h"

namespace {

// Files whose every section and key the two readers must see alike.
const char* const kFiles[] = {
    "",
    "no section at all\nkey=value\n",
    "[a]\nk=1\n[A]\nk=2\nj=3\n",
    "[ spaced ]\n  key  =  value with blanks  \nquoted=\" kept \"\nhalf=\"open\nempty=\n",
    "[s]\r\ncrlf=yes\r\n; k=comment\r\n# k=comment\r\nk=after comments\r\n",
    "[s]\nk=first\nK=second\n=no key\nno equals\nk2=a=b\n",
    "[unclosed\nk=1\n[x]y]\nk=2\n[]\nk=3\n",
    "[s]\nk=\"\"\nl=\"\"\"\nm= \"x\" \n",
    "[\xD6\xD0]\n\xCE\xC4=\xD7\xD6\n",
    "[last]\nk=no line end",
};

// The keys a reader is asked for in every section.
const char* const kKeys[] = {"k",    "K",  "j", "key", "quoted",  "half",    "empty",
                             "crlf", "k2", "l", "m",   "missing", "\xCE\xC4"};

// The fixture alone gives each test its own fresh folder.
class IniTextTest : public ConfigFileTest {};

// For every text in kFiles, IniText must agree with GetPrivateProfileStringA on each section the
// profile reader lists and on each key of kKeys within it. An extra section, "absent", must not be
// found. Size must equal the text's byte length.
TEST_F(IniTextTest, SeesEveryFileAsTheProfileReaderDoes) {
  int index = 0;
  for (const char* content : kFiles) {
    SCOPED_TRACE(content);
    // A file per text: the profile reader keeps what it parsed per path.
    const std::string file = WriteText("f" + std::to_string(++index) + ".ini", content);
    IniText text;
    ASSERT_TRUE(text.ReadFile(file));
    EXPECT_EQ(text.Size(), std::string(content).size());

    // With a null section and key, the profile reader fills the buffer with the section names,
    // separated by NULs.
    std::vector<char> names(4096);
    const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", names.data(),
                                                  static_cast<DWORD>(names.size()), file.c_str());
    std::vector<std::string> sections;
    // Splits that list at each NUL. The std::min keeps remove_prefix in range when the last name
    // has no NUL after it.
    for (std::string_view rest(names.data(), length); !rest.empty();) {
      sections.emplace_back(rest.substr(0, rest.find('\0')));
      rest.remove_prefix(std::min(rest.size(), sections.back().size() + 1));
    }
    sections.push_back("absent");
    for (const std::string& section : sections) {
      EXPECT_EQ(text.HasSection(section), section != "absent") << section;
      for (const char* key : kKeys) {
        char expected[256];
        GetPrivateProfileStringA(section.c_str(), key, "<none>", expected, sizeof(expected),
                                 file.c_str());
        std::string_view value;
        const std::string got = text.Value(section, key, &value) ? std::string(value) : "<none>";
        EXPECT_EQ(got, expected) << "[" << section << "] " << key;
      }
    }
  }
}

// Section lookup ignores case, so "S" finds [s]. Entries keep file order and their own key case.
// The later [S] section does not add its d=5 to the listing.
TEST_F(IniTextTest, ListsEveryLineOfASectionInFileOrder) {
  IniText text;
  text.Parse("[s]\nb=1\na=2\nB=3\n[t]\nc=4\n[S]\nd=5\n");
  std::string listing;
  for (const SectionEntry& entry : text.Section("S")) {
    listing += std::string(entry.key) + "=" + std::string(entry.value) + " ";
  }
  EXPECT_EQ(listing, "b=1 a=2 B=3 ");
  EXPECT_TRUE(text.Section("u").empty());
}

// A missing file reads as empty and succeeds, as does a path below a missing folder or below a
// regular file. A folder of the file's name fails. In every case ReadFile drops the text parsed
// before.
TEST_F(IniTextTest, AMissingFileIsEmptyAFileThatCannotBeReadFails) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder.ini")));
  WriteText("plain", "a file, not a folder");
  const struct {
    const char* name;
    bool read;
  } cases[] = {
      {"missing.ini", true},
      {"missing/a.ini", true},
      {"plain/a.ini", true},
      {"folder.ini", false},
  };
  for (const auto& c : cases) {
    IniText text;
    text.Parse("[left]\nover=1\n");
    EXPECT_EQ(text.ReadFile(Path(c.name)), c.read) << c.name;
    EXPECT_EQ(text.Size(), 0u) << c.name;
    EXPECT_FALSE(text.HasSection("left")) << c.name;
  }
}

}  // namespace
