// Reading the server's settings: every value checked, a bad one named.
#include "appserver/settings.h"

#include <string_view>

#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace appserver {
namespace {

// The setting as a whole number in [low, high]; a text that is not one is refused rather than
// read as its default, so that a typo does not start a server on a port nobody asked for.
bool ReadInt(const core::Setting& setting, std::int64_t low, std::int64_t high, std::int64_t* value,
             std::string* error) {
  const std::string text = core::SettingValue(setting);
  std::int64_t parsed = 0;
  // The text is trimmed before parsing, so " 8080 " passes, but the message quotes the untrimmed
  // text; a number outside [low, high] is refused in the same way as a non-number.
  if (!core::ParseDecimal(core::Trim(text), &parsed) || parsed < low || parsed > high) {
    *error = std::string(setting.name) + "=\"" + text + "\" is not a whole number from " +
             std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  *value = parsed;
  return true;
}

bool IsIpv4(std::string_view text) {
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = text.find('.', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    std::int32_t number = 0;
    // Signs are refused here, whatever ParseDecimal itself would accept.
    if (part.empty() || part.size() > 3 || part[0] == '+' || part[0] == '-' ||
        !core::ParseDecimal(part, &number) || number > 255) {
      return false;
    }
    ++parts;
    if (end == text.size()) break;
    pos = end + 1;
  }
  return parts == 4;
}

}  // namespace

// The settings are filled into a local copy that is assigned only at the end, so a refused value
// leaves *settings unchanged.
bool LoadServerSettings(ServerSettings* settings, std::string* error) {
  ServerSettings s;
  s.address = std::string(core::Trim(core::SettingValue(kAddress)));
  if (!IsIpv4(s.address)) {
    *error = std::string(kAddress.name) + "=\"" + s.address + "\" is not an IPv4 address";
    return false;
  }
  std::int64_t value = 0;
  if (!ReadInt(kPort, 0, 65535, &value, error)) return false;
  s.port = static_cast<int>(value);
  s.sqliteFile = core::SettingValue(kSqliteFile);
  s.postgres = core::SettingValue(kPostgres);
  if (!ReadInt(kWorkers, 1, 256, &value, error)) return false;
  s.workers = static_cast<int>(value);
  // The upper bound 1 << 31 is 2147483648 bytes.
  if (!ReadInt(kMaxFrameBytes, 1024, std::int64_t{1} << 31, &value, error)) return false;
  s.maxFrameBytes = static_cast<std::size_t>(value);
  if (!ReadInt(kStatementTimeoutMs, 0, 3600000, &value, error)) return false;
  s.statementTimeoutMs = static_cast<int>(value);
  if (!ReadInt(kRowLimit, 0, std::int64_t{1} << 40, &value, error)) return false;
  s.rowLimit = value;
  // 366 * 86400 = 31622400 seconds.
  if (!ReadInt(kSessionSeconds, 1, 366 * 86400, &value, error)) return false;
  s.sessionSeconds = static_cast<int>(value);
  const std::string codePage = core::SettingValue(core::kHostCodePage);
  std::int32_t page = 0;
  // The code page must parse as a 32-bit number and be accepted by IsKnownCodePage; the list in
  // the message is fixed text, separate from that check.
  if (!core::ParseDecimal(core::Trim(codePage), &page) || !core::IsKnownCodePage(page)) {
    *error = std::string(core::kHostCodePage.name) + "=\"" + codePage +
             "\" is not a code page of the deployment (936, 950, 1252 or 65001)";
    return false;
  }
  s.codePage = page;
  // The key text is kept untrimmed, while the log function code is trimmed.
  s.cipherKeyText = core::SettingValue(kServerCipherKeyText);
  s.logFunctionCode = std::string(core::Trim(core::SettingValue(kLogFunctionCode)));
  if (!ReadInt(kInitDemo, 0, 1, &value, error)) return false;
  s.initDemo = value == 1;
  if (!ReadInt(kDemoLogRows, 0, 100000000, &value, error)) return false;
  s.demoLogRows = static_cast<int>(value);
  *settings = std::move(s);
  return true;
}

}  // namespace appserver
