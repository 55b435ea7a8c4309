// Property bags: text conversions, name order, and the key-table mapping to INI sections.
#include "network/alrtplgin/syslog/config/properties.h"

#include <windows.h>

#include <climits>

#include "network/alrtplgin/syslog/config/tests/config_fixture.h"

namespace {

struct IntCase {
  const char* stored;
  int expected;
};

// The cases pin the parse. Leading blanks and tabs are skipped and one optional sign is taken.
// Digits run until the first non-digit, and leading zeros drop out ("\t-0012x" gives -12). Text
// with no digits gives 0 yet still counts as found. A sign followed by a blank gives 0, and values
// beyond int clamp to INT_MAX or INT_MIN.
TEST(CPropertiesTest, GetIntParsesTheLeadingNumber) {
  const IntCase cases[] = {
      {"-1", -1},
      {" 42abc", 42},
      {"abc", 0},
      {"", 0},
      {"+7", 7},
      {"\t-0012x", -12},
      {"514", 514},
      {"- 5", 0},
      {"2147483647", INT_MAX},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const IntCase& c : cases) {
    CProperties bag;
    bag.SetString("MaxNum", c.stored);
    // The sentinel 12345 shows that GetInt overwrites the output even when the parsed number is 0.
    int value = 12345;
    EXPECT_TRUE(bag.GetInt("MaxNum", value)) << c.stored;
    EXPECT_EQ(value, c.expected) << c.stored;
  }
}

// A missing name makes both getters answer false, but they treat the output differently: GetInt
// zeroes it (7 becomes 0), while GetString leaves it as it was.
TEST(CPropertiesTest, MissingNameAnswersFalse) {
  CProperties bag;
  bag.SetString("Describe", "x");
  int number = 7;
  EXPECT_FALSE(bag.GetInt("Missing", number));
  EXPECT_EQ(number, 0);
  std::string text = "unchanged";
  EXPECT_FALSE(bag.GetString("Missing", text));
  EXPECT_EQ(text, "unchanged");
}

TEST(CPropertiesTest, SetIntStoresPlainDecimalText) {
  // INT_MIN is the one int whose negation overflows, so its text shows the conversion copes with
  // that value.
  const std::pair<int, const char*> cases[] = {
      {-1, "-1"}, {0, "0"}, {514, "514"}, {INT_MIN, "-2147483648"}};
  for (const auto& [number, text] : cases) {
    CProperties bag;
    bag.SetInt("UDPPort", number);
    std::string stored;
    ASSERT_TRUE(bag.GetString("UDPPort", stored));
    EXPECT_EQ(stored, text);
  }
}

// Names that differ only in case are kept as distinct entries. Iteration follows byte order with
// bytes taken as unsigned, so "AlertMode" (0x41) precedes the lowercase names and "\xB0" comes
// last rather than first.
TEST(CPropertiesTest, NamesAreCaseSensitiveAndSortedByteWise) {
  CProperties bag;
  for (const char* name : {"b", "alertmode", "AlertMode", "ab", "\xB0", "a"}) {
    bag.SetString(name, name);
  }
  // Setting an existing name replaces its value instead of adding a second entry, so six names
  // remain.
  bag.SetString("AlertMode", "1");
  std::vector<std::string> names;
  for (const auto& entry : bag) names.emplace_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"AlertMode", "a", "ab", "alertmode", "b", "\xB0"}));
  std::string upper;
  std::string lower;
  ASSERT_TRUE(bag.GetString("AlertMode", upper));
  ASSERT_TRUE(bag.GetString("alertmode", lower));
  EXPECT_EQ(upper, "1");
  EXPECT_EQ(lower, "alertmode");
}

// The bag keeps its own copy of each name: the source string is overwritten and destroyed, and a
// copy of the bag still finds and lists the name.
TEST(CPropertiesTest, NamesOutliveTheTextTheyCameFrom) {
  CProperties bag;
  {
    std::string name = "Temporary";
    name += "Name";
    bag.SetString(name, "kept");
    name.assign(name.size(), 'x');
  }
  CProperties copy = bag;
  std::string value;
  ASSERT_TRUE(copy.GetString("TemporaryName", value));
  EXPECT_EQ(value, "kept");
  std::vector<std::string> names;
  for (const auto& [name, text] : copy) names.emplace_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"TemporaryName"});
}

// MergeFrom overwrites entries of the same name with the source's values and keeps names the
// source lacks. Listings come out in name order, whatever order the entries were set in.
TEST(CPropertiesTest, MergeFromCopiesEveryEntryAndKeepsTheRest) {
  const struct {
    std::vector<std::pair<std::string, std::string>> target;
    std::vector<std::pair<std::string, std::string>> source;
    std::string expected;
  } cases[] = {
      {{{"a", "1"}, {"b", "2"}}, {{"a", "x"}, {"b", "y"}}, "a=x b=y "},
      {{{"a", "1"}, {"c", "3"}}, {{"b", "y"}}, "a=1 b=y c=3 "},
      {{}, {{"b", "y"}, {"a", "x"}}, "a=x b=y "},
      {{{"a", "1"}}, {}, "a=1 "},
  };
  for (const auto& c : cases) {
    CProperties target;
    for (const auto& [name, value] : c.target) target.SetString(name, value);
    CProperties source;
    for (const auto& [name, value] : c.source) source.SetString(name, value);
    target.MergeFrom(source);
    // Merging a bag into itself must leave it as it was.
    target.MergeFrom(target);
    std::string listing;
    // One "name=value " piece per entry in iteration order, so the expected strings also check the
    // order.
    for (const auto& [name, value] : target) listing += std::string(name) + "=" + value + " ";
    EXPECT_EQ(listing, c.expected);
  }
}

// When a key appears twice in the table, the later default wins (b gets 3, not 1). An empty
// default still creates the entry, and names outside the table, such as z, are kept.
TEST(CPropertiesTest, DefaultsOfARepeatedKeyAreThoseOfItsLastEntry) {
  static constexpr KeyTableEntry kRepeated[] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"c", ""}};
  for (bool startEmpty : {true, false}) {
    CProperties bag;
    if (!startEmpty) bag.SetString("z", "kept");
    ApplyKeyDefaults(bag, kRepeated);
    std::string listing;
    for (const auto& [name, value] : bag) listing += std::string(name) + "=" + value + " ";
    EXPECT_EQ(listing, startEmpty ? "a=2 b=3 c= " : "a=2 b=3 c= z=kept ") << startEmpty;
  }
}

// Three keys, one with an empty default, so a value that is present but empty can be told from an
// absent one.
constexpr KeyTableEntry kTable[] = {{"Describe", "none"}, {"UDPPort", "514"}, {"Empty", ""}};

class KeyTableTest : public ConfigFileTest {
 protected:
  // The bag's values of the table keys, "|"-joined in table order.
  static std::string Values(const CProperties& bag) {
    // Each value starts as "<absent>" because GetString leaves its output alone on a miss. With
    // only the defaults "none", "514" and "" set, the result is "none|514||".
    std::string joined;
    for (const KeyTableEntry& entry : kTable) {
      std::string value = "<absent>";
      bag.GetString(entry.key, value);
      joined += value + "|";
    }
    return joined;
  }
};

// Section "1" overrides only Describe. Section "2" and a missing file give the defaults and
// replace the stale Describe, so reading sets every table key. "MIXED" shows that section and key
// names match regardless of case, that the first of two spellings of a key wins (udpport=1), and
// that surrounding quotes are removed from "x".
TEST_F(KeyTableTest, AbsentSectionsKeysAndFilesReadAsDefaults) {
  const std::string file = WriteText("a.ini",
                                     "[1]\nDescribe=set\n[other]\nUDPPort=9\n"
                                     "[mixed]\nudpport=1\nUDPPort=2\nempty=\"x\"\n");
  const struct {
    std::string section;
    std::string file;
    std::string expected;
  } cases[] = {
      {"1", file, "set|514||"},
      {"2", file, "none|514||"},
      {"1", Path("missing.ini"), "none|514||"},
      {"MIXED", file, "none|1|x|"},
  };
  for (const auto& c : cases) {
    CProperties bag;
    bag.SetString("Describe", "stale");
    ReadKeyTable(bag, kTable, c.section.c_str(), c.file.c_str());
    EXPECT_EQ(Values(bag), c.expected) << c.section << " of " << c.file;
  }
}

// Keys the file has but the table lacks are not loaded, and entries the bag has but the table
// lacks are not written. The written section lists the table keys in table order.
TEST_F(KeyTableTest, OnlyTableKeysAreReadAndWritten) {
  const std::string file = WriteText("a.ini", "[1]\nForeign=kept out\nDescribe=d\n");
  CProperties bag;
  ReadKeyTable(bag, kTable, "1", file.c_str());
  std::string ignored;
  EXPECT_FALSE(bag.GetString("Foreign", ignored));

  bag.SetString("Extra", "not in the table");
  ASSERT_TRUE(WriteKeyTable(bag, kTable, "2", file.c_str()));
  EXPECT_EQ(KeysOfSection(file, "2"), (std::vector<std::string>{"Describe", "UDPPort", "Empty"}));
}

// Values up to 1023 characters come back whole; lengths 1024 and 2000 come back as their first
// 1023 characters.
TEST_F(KeyTableTest, LongValuesReadBackCutTo1023Characters) {
  const std::string file = Path("long.ini");
  for (std::size_t length : {1022u, 1023u, 1024u, 2000u}) {
    CProperties bag;
    bag.SetString("Describe", std::string(length, 'x'));
    ASSERT_TRUE(WriteKeyTable(bag, kTable, "1", file.c_str()));
    CProperties back;
    ReadKeyTable(back, kTable, "1", file.c_str());
    std::string value;
    ASSERT_TRUE(back.GetString("Describe", value));
    EXPECT_EQ(value.size(), std::min<std::size_t>(length, 1023)) << length;
  }
}

// Values that the reader's trimming, quote removal or comment rule could change.
const char* const kAwkwardValues[] = {
    "",
    " lead",
    "trail ",
    " both ",
    "\"quoted\"",
    "\"",
    "\"half",
    "a=b",
    "; not a comment",
    "# neither",
    "[not a section]",
    "\xD6\xD0\xCE\xC4",
    "tab\tinside",
};

// Each value is written once by WriteKeyTable and once through AppendSectionText plus a plain file
// write. It is then read back from both files and must equal the original.
TEST_F(KeyTableTest, ValuesSurviveBothWritersUnchanged) {
  // A file per value: the reader's cache must not see two contents under one name.
  int index = 0;
  for (const char* value : kAwkwardValues) {
    ++index;
    CProperties bag;
    bag.SetString("Describe", value);

    const std::string keyByKey = Path("keys" + std::to_string(index) + ".ini");
    ASSERT_TRUE(WriteKeyTable(bag, kTable, "1", keyByKey.c_str()));
    std::string whole;
    ASSERT_TRUE(AppendSectionText(whole, bag, kTable, "1"));
    const std::string wholeFile = WriteText("whole" + std::to_string(index) + ".ini", whole);

    for (const std::string& file : {keyByKey, wholeFile}) {
      CProperties back;
      ReadKeyTable(back, kTable, "1", file.c_str());
      std::string read;
      ASSERT_TRUE(back.GetString("Describe", read));
      EXPECT_EQ(read, value) << "written to " << file;
    }
  }
}

// AppendSectionText keeps text already in the string, then adds the section header and one
// key=value line per table key in table order. An empty value gives a bare "Empty=" line.
TEST_F(KeyTableTest, SectionTextHasOneLinePerKeyInTableOrder) {
  CProperties bag;
  ApplyKeyDefaults(bag, kTable);
  bag.SetString("UDPPort", "1514");
  std::string text = "before\n";
  ASSERT_TRUE(AppendSectionText(text, bag, kTable, "7"));
  EXPECT_EQ(text, "before\n[7]\nDescribe=none\nUDPPort=1514\nEmpty=\n");
}

// A line feed or carriage return anywhere in a value makes both writers answer false.
TEST_F(KeyTableTest, LineBreaksAreRefusedByBothWriters) {
  for (const char* value : {"two\nlines", "carriage\rreturn", "\n"}) {
    CProperties bag;
    ApplyKeyDefaults(bag, kTable);
    bag.SetString("UDPPort", value);
    std::string text;
    EXPECT_FALSE(AppendSectionText(text, bag, kTable, "1"));
    EXPECT_FALSE(WriteKeyTable(bag, kTable, "1", Path("b.ini").c_str()));
  }
  // A line break in the section name is refused too, even with an empty bag.
  CProperties bag;
  std::string text;
  EXPECT_FALSE(AppendSectionText(text, bag, kTable, "a\nb"));
}

// Writing into a folder that does not exist answers false and leaves no file behind.
TEST_F(KeyTableTest, WriteIntoMissingFolderAnswersFalse) {
  CProperties bag;
  ApplyKeyDefaults(bag, kTable);
  const std::string file = Path("no/such/folder/a.ini");
  EXPECT_FALSE(WriteKeyTable(bag, kTable, "1", file.c_str()));
  EXPECT_EQ(ReadText(file), "<missing>");
}

}  // namespace
