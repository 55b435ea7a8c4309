// The event catalogue: key forms, escapes, placeholders, caching per code page, and the shipped
// catalogue files.
#include "network/alrtplgin/syslog/resources/resource_holder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "testing/test_install.h"

namespace {

using catalogue::ExpandPlaceholders;
using catalogue::ParseEventNumber;
using catalogue::ReplaceEscapes;
using catalogue::SplitInsertions;

// The rows probe both edges of each form. The hex form needs exactly eight digits after 0x or 0X.
// The decimal form must be exactly what %d prints for the signed 32-bit value. So 2147483648 and
// 4294967295 fail, while -2147483648 gives 0x80000000 and -1 gives 0xFFFFFFFF.
TEST(CatalogueTextTest, AcceptsOnlyTheTwoCanonicalKeyForms) {
  struct Case {
    const char* key;
    bool accepted;
    uint32_t number;
  };
  const Case cases[] = {
      {"0x0000001A", true, 26},
      {"0x0000001a", true, 26},
      {"0X0000001A", true, 26},
      {"26", true, 26},
      {"  26\t", true, 26},
      {"0", true, 0},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"-1", true, 0xFFFFFFFFu},
      {"2147483647", true, 2147483647u},
      {"0x1A", false, 0},
      {"026", false, 0},
      {"+26", false, 0},
      {"00", false, 0},
      {"26a", false, 0},
      {"2 6", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"0x", false, 0},
      {"0x0000001G", false, 0},
      {"0x000000001A", false, 0},
      {"4294967295", false, 0},
      {"2147483648", false, 0},
      {"-2147483648", true, 0x80000000u},
      {"-2147483649", false, 0},
      {"0x-000001A", false, 0},
      {"99999999999999999999", false, 0},
      {"-0", false, 0},
      {"; 26", false, 0},
  };
  for (const Case& c : cases) {
    // Seeding 12345 lets the second expectation prove that a rejected key leaves the output
    // untouched, not just that the call answered false.
    uint32_t number = 12345;
    EXPECT_EQ(ParseEventNumber(c.key, &number), c.accepted) << "[" << c.key << "]";
    EXPECT_EQ(number, c.accepted ? c.number : 12345u) << "[" << c.key << "]";
  }
}

TEST(CatalogueTextTest, ReplacesEscapesButNotInsideDoubleByteCharacters) {
  struct Case {
    const char* text;
    int codePage;
    const char* expected;
  };
  // The "\\\\t" row shows the scan has no escape for the backslash itself: the first backslash
  // stays, and the second together with "t" becomes a TAB. The A5 5C rows differ only in code
  // page, so the same bytes are one character in 950 but two in 1252.
  const Case cases[] = {
      {"A\\r\\nB", 1252, "A\r\nB"},
      {"a\\tb\\t", 1252, "a\tb\t"},
      {"a\\nb\\rc\\x", 1252, "a\\nb\\rc\\x"},  // only the two escapes exist
      {"\\\\t", 1252, "\\\t"},
      // Big5 A5 5C and GBK B9 5C end in a backslash; the "t" after them is text.
      {"\xA5\x5Ct", 950, "\xA5\x5Ct"},
      {"\xA5\x5Ct", 1252, "\xA5\t"},
      {"\xB9\x5Ct\\t", 936, "\xB9\x5Ct\t"},
      {"\xB9\x5Cr\\n", 936, "\xB9\x5Cr\\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceEscapes(c.text, c.codePage), c.expected) << c.text << " in " << c.codePage;
  }
}

TEST(CatalogueTextTest, ExpandsPlaceholders) {
  struct Case {
    const char* text;
    const char* insertions;
    const char* expected;
  };
  // Worked case: "%99999999999 x" reads k clamped to 2147483647, which has ten digits. So the "%"
  // and the next ten characters go, leaving "9 x", and k beyond the single insertion adds nothing.
  // Likewise "% 3" reads 3, removes "%" and one character (the blank), and keeps "3". "%+ 1" reads
  // 0, so only the "%" goes. "%2" with one insertion expands to empty, so the text comes back
  // unchanged.
  const Case cases[] = {
      {"File %1 in %2", "x|y", "File x in y"},
      {"File %1 in %2", "x", "File x in "},
      {"100%% done", "x", "100% done"},
      {"%0 and %x", "a", "0 and x"},
      {"no placeholders", "a", "no placeholders"},
      {"%1%2%3", "a||c", "ac"},  // empty pieces count
      {"%2 then %1", "a|b", "b then a"},
      {"%10 items", "a|b|c|d|e|f|g|h|i|j", "j items"},
      {"%01", "a", "a1"},  // as many characters as "1" has are consumed
      {"%-1x", "a", "-1x"},
      {"50%", "a", "50%"},  // a "%" at the very end stays
      {"%1 at 50%", "a", "a at 50%"},
      {"%2", "a", "%2"},  // an empty expansion leaves the text as it was
      {"%%", "a", "%"},
      {"%99999999999 x", "a", "9 x"},
      // The number after "%" is read as atoi reads it; as many characters as its decimal form
      // has are consumed, whatever was skipped to read it.
      {"% 1", "a", "a1"},
      {"%+1", "a", "a1"},
      {"%\t2.", "a|b", "b2."},
      {"%+2 and % 1", "a|b", "b2 and a1"},
      {"%  12|", "a|b|c|d|e|f|g|h|i|j|k|l", "l12|"},
      {"% -1", "a", " -1"},  // reads as -1, below 1: the "%" goes
      {"% +0", "a", " +0"},
      {"%+ 1", "a", "+ 1"},  // no blank after the sign
      {"% 3", "a", "3"},     // fewer insertions: dropped, and the blank with it
  };
  // Every case splits with code page 1252, where each byte is a character of its own.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandPlaceholders(c.text, SplitInsertions(c.insertions, 1252)), c.expected)
        << c.text << " with " << c.insertions;
  }
}

TEST(CatalogueTextTest, SplitsInsertionsByCharacters) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(SplitInsertions("a|b", 1252), (Pieces{"a", "b"}));
  EXPECT_EQ(SplitInsertions("|", 1252), (Pieces{"", ""}));
  EXPECT_EQ(SplitInsertions("one", 1252), (Pieces{"one"}));
  // Big5 A5 7C ends in "|": one character, not a separator.
  EXPECT_EQ(SplitInsertions("\xA5\x7C|b", 950), (Pieces{"\xA5\x7C", "b"}));
  // In 1252 the byte A5 stands alone, so the 7C after it is a separator and leaves an empty piece
  // before the real "|".
  EXPECT_EQ(SplitInsertions("\xA5\x7C|b", 1252), (Pieces{"\xA5", "", "b"}));
}

class ResourceHolderTest : public ::testing::Test {
 protected:
  // Registering the installation first lets each holder's constructor find the folder and register
  // the three catalogue files, which the tests then write into InstallDir.
  void SetUp() override { install_.Register(); }

  void WriteCatalogue(const std::string& file, const std::string& text) {
    sltest::TestInstall::Write(install_.InstallDir() + "/" + file, text);
  }

  static std::string Describe(CResourceHolder& holder, uint32_t id, const std::string& insertions,
                              int codePage = 0) {
    std::string out = "<none>";
    holder.GetEventDescription(id, out, insertions, codePage);
    return out;
  }
  static std::string TypeName(CResourceHolder& holder, uint32_t id, int codePage = 0) {
    std::string out = "<none>";
    holder.GetEventTypeName(id, out, codePage);
    return out;
  }
  static std::string Multi(CResourceHolder& holder, uint32_t id, const std::string& insertions) {
    std::string out = "<none>";
    holder.GetMultiEventDescription(id, out, insertions);
    return out;
  }

  sltest::TestInstall install_;
};

TEST_F(ResourceHolderTest, ReadsTheThreeSectionsOfTheCurrentCodePage) {
  // Lines end in CR LF and LF alike. The keys "; 31", "0x1A", "026", the bare "27" without "=",
  // and the empty key are all skipped. "26 " with a trailing blank is accepted, and its text keeps
  // the leading blank because the value starts right after "=".
  WriteCatalogue("Kindlist.inf",
                 "[EventType]\r\n"
                 "0x00000003=Security\r\n"
                 "[EventID]\n"
                 "; 31=a comment line\n"
                 "0x1A=short hex\n"
                 "026=leading zero\n"
                 "26 = File %1 in %2\n"
                 "27\n"
                 "=empty key\n"
                 "28=A\\r\\nB\\tC\n"
                 "29=a=b\n"
                 "[MultiEventID]\n"
                 "1=%1 events\n");
  CResourceHolder holder;
  EXPECT_TRUE(holder.IsRegistered());
  EXPECT_EQ(holder.GetCodePage(), 1252);
  EXPECT_EQ(TypeName(holder, 3), "Security");
  EXPECT_EQ(Describe(holder, 26, "x|y"), " File x in y") << "the text starts after the \"=\"";
  EXPECT_EQ(Describe(holder, 26, "x"), " File x in ");
  EXPECT_EQ(Describe(holder, 26, ""), " File %1 in %2") << "no insertions: placeholders stay";
  EXPECT_EQ(Describe(holder, 28, ""), "A\r\nB\tC");
  EXPECT_EQ(Describe(holder, 29, ""), "a=b");
  // 27 had no "=", and 31 appeared only on the comment line, so both lookups fail.
  EXPECT_EQ(Describe(holder, 27, ""), "<none>");
  EXPECT_EQ(Describe(holder, 31, ""), "<none>");
  EXPECT_EQ(Multi(holder, 1, "5"), "5 events");
  // Number 26 exists only under EventID, so the multi-event and type-name lookups find nothing for
  // it.
  EXPECT_EQ(Multi(holder, 26, "5"), "<none>") << "sections do not mix";
  EXPECT_EQ(TypeName(holder, 26), "<none>");
}

TEST_F(ResourceHolderTest, LaterEntryAndLaterFileWin) {
  // The hex key 0x0000001A also stands for 26 and replaces both earlier decimal entries. The
  // second EventID header continues the same section.
  WriteCatalogue("Kindlist.inf",
                 "[EventID]\n26=first\n26=second\n0x0000001A=third\n27=own\n"
                 "[EventID]\n30=repeated section\n");
  WriteCatalogue("extra.inf", "[EventID]\n27=from the extra file\n");
  CResourceHolder holder;
  EXPECT_TRUE(holder.AddResourceFile(install_.InstallDir() + "/extra.inf", 1252));
  // Kindlist.inf is registered by the constructor, before extra.inf, so extra's 27 wins while 26
  // keeps the file's last entry.
  EXPECT_EQ(Describe(holder, 26, ""), "third");
  EXPECT_EQ(Describe(holder, 27, ""), "from the extra file");
  EXPECT_EQ(Describe(holder, 30, ""), "repeated section");
}

TEST_F(ResourceHolderTest, RegistersEachPathOncePerCodePage) {
  CResourceHolder holder;
  const std::string path = install_.InstallDir() + "/Kindlist.inf";
  // The constructor already registered this path for 1252. The same path, and the same path with
  // the file name in capitals, are refused. For 936 the path is new, and only the second add is
  // refused.
  EXPECT_FALSE(holder.AddResourceFile(path, 1252)) << "registered by the constructor";
  std::string shouted = path;
  // Overwrites the last twelve characters, the length of "Kindlist.inf", with the capitalised
  // name.
  shouted.replace(shouted.size() - 12, 12, "KINDLIST.INF");
  EXPECT_FALSE(holder.AddResourceFile(shouted, 1252));
  EXPECT_TRUE(holder.AddResourceFile(path, 936));
  EXPECT_FALSE(holder.AddResourceFile(path, 936));
}

TEST_F(ResourceHolderTest, OtherCodePagesAreReadEachTimeAndNeverCached) {
  WriteCatalogue("Kindlist.inf", "[EventID]\n26=english\n[EventType]\n1=System\n");
  WriteCatalogue("Kindlist936.inf", "[EventID]\n26=chinese %1\n[EventType]\n1=\xCF\xB5\xCD\xB3\n");
  CResourceHolder holder;
  EXPECT_EQ(Describe(holder, 26, ""), "english");
  // Lookups in 936 read Kindlist936.inf on the spot and leave the current page at 1252.
  EXPECT_EQ(Describe(holder, 26, "a", 936), "chinese a");
  EXPECT_EQ(TypeName(holder, 1, 936), "\xCF\xB5\xCD\xB3");
  EXPECT_EQ(holder.GetCodePage(), 1252);

  // The current page's texts are cached, the other page's are read again.
  WriteCatalogue("Kindlist.inf", "[EventID]\n26=changed\n");
  WriteCatalogue("Kindlist936.inf", "[EventID]\n26=changed too\n");
  // Both files were rewritten: 1252 still answers from the cache filled by the first lookup, while
  // 936 shows the new file.
  EXPECT_EQ(Describe(holder, 26, ""), "english");
  EXPECT_EQ(Describe(holder, 26, "", 936), "changed too");
  // Kindlist950.inf is registered by the constructor but never written, so reading it finds
  // nothing.
  EXPECT_EQ(Describe(holder, 26, "", 950), "<none>") << "no 950 file";

  // Loading another page makes it current.
  EXPECT_TRUE(holder.LoadCodePage(936));
  EXPECT_EQ(holder.GetCodePage(), 936);
  // Once 936 is current, 1252 is the other page and is read on every lookup, so it now shows
  // "changed".
  EXPECT_EQ(Describe(holder, 26, ""), "changed too");
  EXPECT_EQ(Describe(holder, 26, "", 1252), "changed");
}

TEST_F(ResourceHolderTest, EmptyDescriptionsAreLoadedAgainOnEveryLookup) {
  CResourceHolder holder;
  std::string out = "unchanged";
  // With no file at all, the descriptions stay empty and every later lookup reads again.
  EXPECT_FALSE(holder.GetEventDescription(26, out, "x"));
  EXPECT_EQ(out, "unchanged");

  // A file with type names but no descriptions still counts as not loaded.
  WriteCatalogue("Kindlist.inf", "[EventType]\n1=System\n");
  // The type name fails here even though the file names type 1, since no description was read.
  EXPECT_EQ(TypeName(holder, 1), "<none>");

  WriteCatalogue("Kindlist.inf", "[EventType]\n1=System\n[EventID]\n26=now there\n");
  // Once an EventID section exists, the read done by this lookup is kept, and the type name from
  // the same read is found.
  EXPECT_EQ(Describe(holder, 26, ""), "now there");
  EXPECT_EQ(TypeName(holder, 1), "System");
}

// What UseEventTexts hands to its caller, as "name/description/filled with x|y/code page";
// "<not called>" when it does not call.
std::string EventTexts(CResourceHolder& holder, uint32_t type, uint32_t id, bool* found) {
  // The text stays "<not called>" when UseEventTexts declines, telling a refusal apart from a
  // call.
  std::string seen = "<not called>";
  *found = holder.UseEventTexts(type, id,
                                [&](std::string_view name, std::string_view description,
                                    const PlaceholderTemplate& filling, int codePage) {
                                  // The handed template fills the raw description with "x|y" into
                                  // a 256-byte buffer. The name, the raw description, the filled
                                  // text and the code page are joined with "/".
                                  std::string filled(256, '\0');
                                  TextSink sink(filled.data(), filled.size());
                                  filling.AppendExpanded(description, "x|y", codePage, sink);
                                  seen = std::string(name) + "/" + std::string(description) + "/" +
                                         std::string(sink.View()) + "/" + std::to_string(codePage);
                                });
  return seen;
}

// The one-lock lookup of a log event answers what the separate lookups answer, in the current
// code page, and fails when either text is missing.
TEST_F(ResourceHolderTest, EventTextsAreTheNameAndTheUnfilledDescriptionOfTheCurrentPage) {
  WriteCatalogue("Kindlist.inf",
                 "[EventType]\n3=Security\n-1=Negative\n[EventID]\n26=File %1 in %2\n");
  WriteCatalogue("Kindlist936.inf", "[EventType]\n3=\xB0\xB2\xC8\xAB\n[EventID]\n26=%1 936\n");
  struct Case {
    uint32_t type;
    uint32_t id;
    bool found;
    const char* name;
    const char* description;
  } cases[] = {
      {3, 26, true, "Security", "File %1 in %2"},
      {0xFFFFFFFF, 26, true, "Negative", "File %1 in %2"},
      {4, 26, false, "", ""},
      {3, 27, false, "", ""},
  };
  CResourceHolder holder;
  for (const Case& c : cases) {
    bool found = false;
    const std::string seen = EventTexts(holder, c.type, c.id, &found);
    EXPECT_EQ(found, c.found) << c.id;
    if (!c.found) {
      EXPECT_EQ(seen, "<not called>");
      continue;
    }
    // The filled text must match GetEventDescription with the same insertions, for example "File x
    // in y" for 26. The page is 1252 because no other page was made current.
    EXPECT_EQ(seen, std::string(c.name) + "/" + c.description + "/" +
                        Describe(holder, c.id, "x|y") + "/1252");
    EXPECT_EQ(std::string(c.name), TypeName(holder, c.type));
  }
  // After 936 is loaded, it supplies both texts and the code page handed to use: "%1 936" filled
  // with "x|y" gives "x 936".
  ASSERT_TRUE(holder.LoadCodePage(936));
  bool found = false;
  EXPECT_EQ(EventTexts(holder, 3, 26, &found), "\xB0\xB2\xC8\xAB/%1 936/x 936/936");
  EXPECT_TRUE(found);
}

// Texts read again replace what was handed out before: the type name found before a read that
// the missing descriptions caused, and the template of a description of the same length.
TEST_F(ResourceHolderTest, EventTextsFollowTheFilesReadAgain) {
  WriteCatalogue("Kindlist.inf", "[EventType]\n1=System\n");
  CResourceHolder holder;
  bool found = true;
  // Only names are read; finding no descriptions, the lookup fails before use is called.
  EXPECT_EQ(EventTexts(holder, 1, 26, &found), "<not called>");
  EXPECT_FALSE(found);

  // The names are still those of the first read; the descriptions, empty, are read again.
  WriteCatalogue("Kindlist.inf", "[EventType]\n1=Renamed\n[EventID]\n26=a %1 b %2\n");
  // The description lookup finds the cache empty and reads the files again, which also replaces
  // the names. The name is looked up again and shows "Renamed".
  EXPECT_EQ(EventTexts(holder, 1, 26, &found), "Renamed/a %1 b %2/a x b y/1252");
  EXPECT_TRUE(found);

  WriteCatalogue("Kindlist.inf", "[EventType]\n1=Renamed\n[EventID]\n26=%2%% %1 z\n");
  // "%2%% %1 z" has the same nine characters as "a %1 b %2". A template kept from the old text
  // would place the pieces wrongly, so "y% x z" shows the reload emptied the templates.
  ASSERT_TRUE(holder.LoadCodePage(1252));
  EXPECT_EQ(EventTexts(holder, 1, 26, &found), "Renamed/%2%% %1 z/y% x z/1252");
}

TEST_F(ResourceHolderTest, WithoutInstallationFolderNothingIsRegistered) {
  sltest::TestInstall bare;  // its own registry, without any value
  // Made while bare's empty registry is in place, the holder finds no installation folder and
  // registers no file. Every lookup then fails, and so does LoadCodePage(0).
  CResourceHolder holder;
  EXPECT_FALSE(holder.IsRegistered());
  EXPECT_EQ(Describe(holder, 26, ""), "<none>");
  EXPECT_FALSE(holder.LoadCodePage(0));
}

// The catalogue files as built for installation.
class ShippedCatalogueTest : public ResourceHolderTest {
 protected:
  struct File {
    const char* name;
    int codePage;
  };
  static constexpr File kFiles[] = {
      {"Kindlist.inf", 1252}, {"Kindlist936.inf", 936}, {"Kindlist950.inf", 950}};

  void SetUp() override {
    ResourceHolderTest::SetUp();
    for (const File& file : kFiles) {
      // Copies the built catalogue files from KINDLIST_DIR into the test installation, under the
      // names the constructor registers.
      WriteCatalogue(file.name,
                     sltest::TestInstall::Read(std::string(KINDLIST_DIR) + "/" + file.name));
    }
  }

  // The numbers of a section, as the catalogue reads it.
  static std::set<uint32_t> Numbers(const File& file, const char* section) {
    std::map<uint32_t, std::string> texts;
    // ParseSection is called directly, so the numbers are the ones a holder would read, with no
    // holder involved.
    catalogue::ParseSection(sltest::TestInstall::Read(std::string(KINDLIST_DIR) + "/" + file.name),
                            section, file.codePage, &texts);
    std::set<uint32_t> numbers;
    std::string all;
    for (const auto& [number, text] : texts) {
      const std::string utf8 = core::ToUtf8(text, file.codePage);
      // A byte the code page cannot convert shows up as the UTF-8 replacement character, so no
      // text may contain it.
      EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << file.name << " " << number;
      numbers.insert(number);
      all += text;
    }
    // A short text in 936 or 950 may happen to be valid UTF-8 as well, a whole section never.
    if (file.codePage != 1252) {
      EXPECT_NE(core::ToUtf8(all, core::kCodePageUtf8), all) << file.name << " is still UTF-8";
    }
    return numbers;
  }
};

TEST_F(ShippedCatalogueTest, EveryLanguageNamesTheSameEvents) {
  for (const char* section : {"EventType", "EventID", "MultiEventID"}) {
    const std::set<uint32_t> english = Numbers(kFiles[0], section);
    // Requiring at least three numbers keeps three empty sections from passing the comparison
    // below.
    EXPECT_GE(english.size(), 3u) << section;
    for (const File& file : kFiles) {
      // Each language must define exactly the numbers of the 1252 file, section by section.
      EXPECT_EQ(Numbers(file, section), english) << file.name << " [" << section << "]";
    }
  }
}

TEST_F(ShippedCatalogueTest, DescriptionsExpandInEveryCodePage) {
  // Every lookup names its page, so only 1252 is served from the cache; 936 and 950 are read per
  // lookup.
  CResourceHolder holder;
  for (const File& file : kFiles) {
    SCOPED_TRACE(file.name);
    for (uint32_t type = 1; type <= 8; ++type)
      EXPECT_NE(TypeName(holder, type, file.codePage), "<none>");
    // Converting to UTF-8 lets the ASCII pieces be searched the same way in every page.
    // Description 120 must show the first insertion, and the second followed by a "%".
    const std::string full =
        core::ToUtf8(Describe(holder, 120, "C:|93", file.codePage), file.codePage);
    EXPECT_NE(full.find("C:"), std::string::npos) << full;
    EXPECT_NE(full.find("93%"), std::string::npos) << full;
    // The "\r\n" in front of the second insertion must come from an escape in the file, proving
    // escapes are replaced in every page.
    const std::string broken = Describe(holder, 103, "svc|disk full", file.codePage);
    EXPECT_NE(broken.find("\r\ndisk full"), std::string::npos) << "line break from the file";
    // 0xC0000005 is above 0x7FFFFFFF, so its key works only as eight hex digits or as a negative
    // decimal; every page must name it.
    EXPECT_NE(Describe(holder, 0xC0000005u, "", file.codePage), "<none>");
  }
}

}  // namespace
