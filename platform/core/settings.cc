// Settings read from the environment, and their tables rendered for --help and the README.
#include "platform/core/settings.h"

#include <cstdlib>
#include <string_view>

#include "platform/core/text.h"

namespace core {

namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::string_view kHelpIndent = "      ";

// Appends `text` wrapped at kHelpWidth, every line indented; a word longer than a line gets a
// line of its own rather than being cut.
void AppendWrapped(std::string_view text, std::string* out) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && kHelpIndent.size() + line.size() + 1 + word.size() > kHelpWidth) {
      *out += std::string(kHelpIndent) + line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) *out += std::string(kHelpIndent) + line + "\n";
}

std::string WithoutBackticks(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (c != '`') plain += c;
  }
  return plain;
}

std::string EscapePipes(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string SettingValue(const Setting& setting) {
  const char* value = std::getenv(setting.name);
  if (value == nullptr || *value == '\0') return setting.defaultValue;
  return value;
}

int SettingInt(const Setting& setting) {
  const std::string value = SettingValue(setting);
  int number = 0;
  if (LeadingInt(value, &number)) return number;
  return LeadingInt(setting.defaultValue);
}

std::string SettingDefaultText(const Setting& setting) {
  if (setting.defaultText != nullptr) return setting.defaultText;
  if (*setting.defaultValue == '\0') return "(empty)";
  return setting.defaultValue;
}

std::string SettingsHelp(SettingsTable table) {
  std::string help;
  for (const Setting* setting : table) {
    help += std::string("  ") + setting->name + " = " + SettingDefaultText(*setting) + "\n";
    AppendWrapped(WithoutBackticks(setting->meaning), &help);
  }
  return help;
}

std::string SettingsMarkdownRows(SettingsTable table) {
  std::string rows;
  for (const Setting* setting : table) {
    // A display text or "(empty)" is prose; a real default is a value to type, hence code.
    const bool shownAsValue = setting->defaultText == nullptr && *setting->defaultValue != '\0';
    const std::string shown = shownAsValue ? "`" + EscapePipes(setting->defaultValue) + "`"
                                           : EscapePipes(SettingDefaultText(*setting));
    rows += std::string("| `") + setting->name + "` | " + shown + " | " +
            EscapePipes(setting->meaning) + " |\n";
  }
  return rows;
}

}  // namespace core
