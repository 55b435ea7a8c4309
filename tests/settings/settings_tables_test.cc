// The settings tables as a whole: the README lists exactly their rows, and every SL_ variable
// that the code names is declared in one of them, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addons/gridkit/settings.h"
#include "appserver/settings.h"
#include "hosts/centre/settings.h"
#include "hosts/client/settings.h"
#include "logquery/settings.h"
#include "network/alrtplgin/syslog/delivery/settings.h"
#include "network/alrtplgin/syslog/diag/settings.h"
#include "platform/core/settings.h"
#include "platform/vcl/printer_settings.h"
#include "platform/win32/settings.h"

namespace {

namespace fs = std::filesystem;

// Every table of the project, in the order of the README's rows. A new component's table goes
// here too, or the source scan below reports its names as undeclared.
const core::SettingsTable kAllTables[] = {
    core::kSettings,    win32::kSettings,    delivery::kSettings,   diag::kSettings,
    centre::kSettings,  logquery::kSettings, hostclient::kSettings, appserver::kSettings,
    gridkit::kSettings, vcl::kSettings,
};

std::set<std::string> DeclaredNames() {
  std::set<std::string> names;
  for (const core::SettingsTable& table : kAllTables) {
    for (const core::Setting* setting : table) names.insert(setting->name);
  }
  return names;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rows of the first Markdown table under "## Settings" (header and separator excluded), or
// a note on what is missing.
std::string ReadmeSettingsRows(const std::string& readme) {
  std::istringstream in(readme);
  std::string line;
  bool inSection = false;
  bool inTable = false;
  bool headerSeen = false;
  std::string rows;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == "## Settings";
      continue;
    }
    if (!inSection) continue;
    const bool isRow = line.rfind("|", 0) == 0;
    if (!isRow) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    if (!headerSeen) {
      if (line != "| variable | default | meaning |") return "unexpected header: " + line + "\n";
      headerSeen = true;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    rows += line + "\n";
  }
  if (!inTable) return "no table under \"## Settings\"\n";
  return rows;
}

TEST(SettingsTablesTest, ReadmeListsTheRowsOfEveryTable) {
  std::string expected;
  for (const core::SettingsTable& table : kAllTables) expected += core::SettingsMarkdownRows(table);
  const std::string readme = ReadFile(fs::path(SL_SOURCE_DIR) / "README.md");
  ASSERT_FALSE(readme.empty()) << "cannot read " << SL_SOURCE_DIR << "/README.md";
  EXPECT_EQ(ReadmeSettingsRows(readme), expected)
      << "The rows of the README's settings table (below the header) should read:\n"
      << expected;
}

TEST(SettingsTablesTest, EveryNameIsDeclaredOnceWithAOneLineMeaning) {
  std::set<std::string> seen;
  for (const core::SettingsTable& table : kAllTables) {
    ASSERT_FALSE(table.empty());
    for (const core::Setting* setting : table) {
      ASSERT_NE(setting, nullptr);
      const std::string name = setting->name;
      EXPECT_TRUE(std::regex_match(name, std::regex("SL_[A-Z0-9_]+"))) << name;
      EXPECT_TRUE(seen.insert(name).second) << name << " is declared twice";
      ASSERT_NE(setting->defaultValue, nullptr) << name;
      const std::string meaning = setting->meaning != nullptr ? setting->meaning : "";
      EXPECT_FALSE(meaning.empty()) << name;
      EXPECT_EQ(meaning.find('\n'), std::string::npos) << name;
    }
  }
}

// Folders left out of the scan: tests set variables of their own making (and the settings'
// variables by name), build folders hold generated files.
bool IsSkippedFolder(const std::string& folder) {
  return folder == "tests" || folder == "testing" || folder.rfind("build", 0) == 0 ||
         folder.rfind(".", 0) == 0;
}

// "file:line: NAME" for every SL_ name inside a string literal of the code of the libraries,
// programs, tools and benchmarks that is in no table: a getenv, a setting constant left out of
// its table, a help text naming a setting that does not exist.
std::vector<std::string> UndeclaredNames(const fs::path& root) {
  const std::set<std::string> declared = DeclaredNames();
  // Character literals go first, so that '"' does not open a string.
  const std::regex character(R"re('(?:[^'\\]|\\[^']{1,3})')re");
  const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  const std::regex name("(?:^|[^A-Za-z0-9_])(SL_[A-Za-z0-9_]*)");
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (it->is_directory()) {
      if (IsSkippedFolder(relative.filename().string())) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = relative.extension().string();
    if (!it->is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
    std::istringstream in(ReadFile(it->path()));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = std::regex_replace(line, character, "' '");
      for (std::sregex_iterator text(code.begin(), code.end(), literal), end; text != end; ++text) {
        const std::string contents = (*text)[1];
        for (std::sregex_iterator match(contents.begin(), contents.end(), name); match != end;
             ++match) {
          const std::string variable = (*match)[1];
          if (declared.count(variable) == 0) {
            found.push_back(relative.string() + ":" + std::to_string(number) + ": " + variable);
          }
        }
      }
    }
  }
  return found;
}

TEST(SettingsTablesTest, CodeNamesOnlyDeclaredSettings) {
  const fs::path root = SL_SOURCE_DIR;
  ASSERT_TRUE(fs::is_regular_file(root / "platform/core/settings.h")) << root;
  const std::vector<std::string> undeclared = UndeclaredNames(root);
  std::string list;
  for (const std::string& entry : undeclared) list += "  " + entry + "\n";
  EXPECT_TRUE(undeclared.empty()) << "SL_ variables named in the code but declared in no "
                                     "settings table (platform/core/settings.h):\n"
                                  << list;
}

}  // namespace
