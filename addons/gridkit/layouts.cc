// Layout files.
#include "addons/gridkit/layouts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "addons/gridkit/atomic_file.h"
#include "addons/gridkit/settings.h"
#include "platform/vcl/db_grid.h"

namespace gridkit {

namespace {

// FormatLayouts writes this as the first line. ParseLayouts skips it like any other line that
// starts with '#', so the version in it is never checked on reading.
constexpr char kHeader[] = "# gridkit layouts 1";

// These are the bytes PercentEncode leaves as they are. Space, '[', ']', '%' and '#' are not among
// them, so an encoded name cannot split a row into extra fields or look like a section header or
// comment line.
bool Plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Both letter cases are accepted, so PercentDecode reads lower-case escapes even though
// PercentEncode writes only upper case. Any other character gives -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// At most six decimal digits, so the value stays within 0..999999 and cannot overflow int. Signs,
// spaces and an empty text give nullopt, while zero is accepted.
std::optional<int> ParseWidth(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (Plain(u)) {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: byte 0x2F ('/') becomes %2F.
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two more characters must follow the '%'. For "%4" (size 2) at i = 0, 0 + 2 >= 2, so it
    // fails, while "%41" passes. A lone '%' at the end fails too.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Any byte 0..255 can come out, NUL included. Callers that need a non-empty name check for
    // that themselves.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

Layouts ParseLayouts(std::string_view text) {
  Layouts layouts;
  std::vector<ColumnLayout>* section = nullptr;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of a CRLF line, so a file with Windows line ends parses the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      // Reset before the header is checked, so rows after a malformed header are dropped instead
      // of being added to the previous section.
      section = nullptr;
      if (line.size() < 2 || line.back() != ']') continue;
      std::optional<std::string> key =
          PercentDecode(std::string_view(line).substr(1, line.size() - 2));
      if (!key) continue;
      section = &layouts[*key];
      // operator[] reuses an existing entry, so a key repeated later in the text starts again
      // empty and keeps only its last section.
      section->clear();
      continue;
    }
    if (section == nullptr) continue;
    std::istringstream fields(line);
    std::string name, visible, width, extra;
    // A row needs exactly three whitespace-separated fields; a fourth one rejects the line.
    if (!(fields >> name >> visible >> width) || (fields >> extra)) continue;
    std::optional<std::string> field = PercentDecode(name);
    std::optional<int> w = ParseWidth(width);
    // An empty or badly escaped name, a visibility other than "0" or "1", or a bad width drops
    // only this line.
    if (!field || field->empty() || !w || (visible != "0" && visible != "1")) continue;
    section->push_back({*field, visible == "1", *w});
  }
  return layouts;
}

std::string FormatLayouts(const Layouts& layouts) {
  std::string out = std::string(kHeader) + "\n";
  // std::map iterates in key order, so sections are written sorted by key, whatever order they
  // were read or added in.
  for (const auto& [key, columns] : layouts) {
    out += "[" + PercentEncode(key) + "]\n";
    for (const ColumnLayout& c : columns) {
      out +=
          PercentEncode(c.fieldName) + (c.visible ? " 1 " : " 0 ") + std::to_string(c.width) + "\n";
    }
  }
  return out;
}

std::string LayoutDir() {
  std::string dir = core::SettingValue(kLayoutDir);
  if (!dir.empty()) return dir;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/sl/gridkit";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the folder goes under /tmp.
  return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.config/sl/gridkit";
}

std::string LayoutFilePath(std::string_view userCode) {
  // Encoding keeps '/' out of the file name: user code a/b gives a%2Fb.layout inside the folder.
  const std::string name = userCode.empty() ? std::string("_") : PercentEncode(userCode);
  return LayoutDir() + "/" + name + ".layout";
}

std::vector<ColumnLayout> CaptureLayout(const vcl::DBGrid& grid) {
  std::vector<ColumnLayout> layout;
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    const vcl::Column& c = grid.Columns(i);
    // Columns without a field are left out, because ApplyLayout finds columns again only by field
    // name.
    if (c.FieldName().empty()) continue;
    layout.push_back({c.FieldName(), c.Visible(), c.Width()});
  }
  return layout;
}

void ApplyLayout(vcl::DBGrid& grid, const std::vector<ColumnLayout>& layout) {
  grid.BeginLayout();
  for (const ColumnLayout& entry : layout) {
    vcl::Column* column = grid.FindColumn(entry.fieldName);
    // Entries for fields the grid does not have are skipped, and columns with no entry keep their
    // current visibility and width.
    if (column == nullptr) continue;
    column->SetVisible(entry.visible);
    column->SetWidth(entry.width);
  }
  grid.EndLayout();
}

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool SaveLayout(std::string_view userCode, std::string_view key,
                const std::vector<ColumnLayout>& layout, std::string* error) {
  const std::string path = LayoutFilePath(userCode);
  std::error_code ec;
  // create_directories also succeeds when the folder already exists, so only a real failure ends
  // the save here.
  std::filesystem::create_directories(LayoutDir(), ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  Layouts layouts;
  // A missing or unreadable file starts from no layouts. Lines of an existing file that do not
  // parse are lost when it is rewritten.
  if (std::optional<std::string> text = ReadWholeFile(path)) layouts = ParseLayouts(*text);
  // Only this key's section is replaced; the other sections read from the file are written back.
  layouts[std::string(key)] = layout;
  return WriteTextAtomically(path, FormatLayouts(layouts), error);
}

std::optional<std::vector<ColumnLayout>> LoadLayout(std::string_view userCode,
                                                    std::string_view key) {
  std::optional<std::string> text = ReadWholeFile(LayoutFilePath(userCode));
  // A missing file and a missing key both give nullopt, which callers can treat as nothing stored.
  if (!text) return std::nullopt;
  Layouts layouts = ParseLayouts(*text);
  auto it = layouts.find(std::string(key));
  if (it == layouts.end()) return std::nullopt;
  return it->second;
}

}  // namespace gridkit
