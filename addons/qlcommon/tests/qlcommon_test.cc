// The common service library: its data file format, and the services as a plug-in reaches them
// (loaded by path, objects by interface type), in each code page.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "addons/qlcommon/qlcommon_api.h"
#include "addons/qlcommon/virus_names.h"
#include "platform/core/code_page.h"

namespace {

// The expectations show an identifier with surrounding spaces accepted, a name keeping any later
// "=", hex, negative, above-32-bit, empty-name and partial lines skipped, 4294967295 accepted as
// the largest value, and a repeated identifier keeping its last name.
TEST(VirusNamesTest, ParsesOnlyWellFormedLines) {
  const qlcommon::VirusNames names = qlcommon::ParseVirusNames(
      "; note\n"
      "1=EICAR\r\n"
      " 22 =Worm.a=b\n"
      "0x10=hex\n"
      "-3=negative\n"
      "4294967296=too big\n"
      "4294967295=largest\n"
      "7=\n"
      "no equals\n"
      "=no id\n"
      "5=first\n"
      "5=second");
  const qlcommon::VirusNames expected = {
      {1, "EICAR"}, {22, "Worm.a=b"}, {4294967295u, "largest"}, {5, "second"}};
  EXPECT_EQ(names, expected);
}

// The limit is in bytes. In 936 and 950 a cut that would split a two-byte character stops before
// it; in 1252 any byte may end the cut.
TEST(VirusNamesTest, CutsNamesOutsideDoubleByteCharacters) {
  struct Case {
    const char* name;
    std::size_t limit;
    int codePage;
    const char* kept;
  };
  const Case cases[] = {
      {"abcdef", 4, 1252, "abcd"},
      {"abc", 4, 936, "abc"},
      {"a\xC4\xE3\xBA\xC3", 4, 936, "a\xC4\xE3"},
      {"ab\xC4\xE3", 3, 950, "ab"},
      {"ab\xC4\xE3", 3, 1252, "ab\xC4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qlcommon::CutName(c.name, c.limit, c.codePage), c.kept) << c.name;
  }
}

// The library is loaded once for the whole suite from QLCOMMON_PATH, and its one export is looked
// up by name, as a plug-in would.
class QlCommonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = dlopen(QLCOMMON_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    getObject_ = reinterpret_cast<QlGetDllObjectFn>(dlsym(library_, kQlCommonObjectExport));
    ASSERT_NE(getObject_, nullptr);
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
  }

  static IQlLanguageService* Language() {
    return static_cast<IQlLanguageService*>(getObject_(kQlLanguageService, 0));
  }
  static IQlVirusNameService* VirusNames() {
    return static_cast<IQlVirusNameService*>(getObject_(kQlVirusNameService, 0));
  }
  // The name of an identifier in a code page, or "<none>".
  static std::string Name(uint32_t id, int codePage) {
    Language()->SetCodePage(codePage);
    QlVirusEntry entry{};
    if (!VirusNames()->GetVirusEntry(id, &entry, sizeof(entry))) return "<none>";
    EXPECT_EQ(entry.virusId, id);
    EXPECT_EQ(entry.known, 1);
    return entry.name;
  }
  // A data file as the library reads it.
  static qlcommon::VirusNames DataFile(int codePage) {
    const std::filesystem::path folder = std::filesystem::path(QLCOMMON_PATH).parent_path();
    std::ifstream in(folder / qlcommon::VirusNameFile(codePage), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return qlcommon::ParseVirusNames(text.str());
  }

  static void* library_;
  static QlGetDllObjectFn getObject_;
};

void* QlCommonTest::library_ = nullptr;
QlGetDllObjectFn QlCommonTest::getObject_ = nullptr;

// Each call returns the same object per type, and every other type, including negatives and the
// neighbours of 10 and 16, gives null.
TEST_F(QlCommonTest, HandsOutOneObjectPerServiceType) {
  ASSERT_NE(Language(), nullptr);
  ASSERT_NE(VirusNames(), nullptr);
  EXPECT_EQ(Language(), getObject_(kQlLanguageService, 0));
  EXPECT_EQ(VirusNames(), getObject_(kQlVirusNameService, 0));
  for (int other : {0, 1, 11, 15, 17, -1}) EXPECT_EQ(getObject_(other, 0), nullptr) << other;
}

// Any value other than 936 or 950 normalizes to 1252.
TEST_F(QlCommonTest, LanguageServiceKnowsThreeCodePages) {
  const struct {
    int set;
    int got;
  } cases[] = {{936, 936}, {950, 950}, {1252, 1252}, {932, 1252}, {0, 1252}};
  for (const auto& c : cases) {
    Language()->SetCodePage(c.set);
    EXPECT_EQ(Language()->GetCodePage(), c.got) << c.set;
  }
}

TEST_F(QlCommonTest, NamesComeInTheCodePageOfTheLanguageService) {
  const struct {
    int codePage;
    uint32_t id;
    const char* utf8;
  } cases[] = {
      {1252, 1, "EICAR-Test-File"},         {936, 1, "EICAR-测试文件"},
      {950, 1, "EICAR-測試檔案"},           {1252, 100, "Worm.Win32.Quillwort.a"},
      {936, 100, "蠕虫.Win32.Quillwort.a"}, {950, 399, "撥號程式.Win32.Ostrich.c"},
      {932, 100, "Worm.Win32.Quillwort.a"},
  };
  for (const auto& c : cases) {
    // The expected bytes come from converting the UTF-8 text into the code page. 932 is compared
    // in 1252, since the service normalizes it to that.
    EXPECT_EQ(Name(c.id, c.codePage), core::FromUtf8(c.utf8, c.codePage == 932 ? 1252 : c.codePage))
        << c.codePage << " " << c.id;
  }
}

TEST_F(QlCommonTest, UnknownIdentifiersAndShortBuffersAnswerFalse) {
  Language()->SetCodePage(1252);
  // The buffer is filled with 'x', and index 5 is where the name starts, so an unchanged byte
  // there shows the call left the buffer alone.
  char buffer[sizeof(QlVirusEntry)];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_FALSE(VirusNames()->GetVirusEntry(99, buffer, sizeof(buffer)));
  EXPECT_EQ(buffer[5], 'x') << "the buffer is left alone";
  // A buffer one byte short of the entry is refused, just like an unknown identifier or a null
  // buffer.
  EXPECT_FALSE(VirusNames()->GetVirusEntry(1, buffer, sizeof(buffer) - 1));
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_FALSE(VirusNames()->GetVirusEntry(1, nullptr, sizeof(buffer)));
}

// Each translated file must hold exactly the identifiers of the 1252 file, checked by equal counts
// and by each identifier being found there.
TEST_F(QlCommonTest, EveryCodePageNamesTheSameFewHundredViruses) {
  const qlcommon::VirusNames english = DataFile(1252);
  EXPECT_GE(english.size(), 300u);
  for (int codePage : {936, 950}) {
    const qlcommon::VirusNames other = DataFile(codePage);
    ASSERT_EQ(other.size(), english.size()) << codePage;
    for (const auto& [id, name] : other) {
      EXPECT_EQ(english.count(id), 1u) << codePage << " " << id;
      // The converted file holds the name, undamaged, in its own code page.
      EXPECT_EQ(core::ToUtf8(name, codePage).find("\xEF\xBF\xBD"), std::string::npos)
          << codePage << " " << id;
    }
  }
}

}  // namespace
