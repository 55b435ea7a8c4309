// Column layouts: the visibility and width of a grid's columns, stored by layout key in one file
// per user under the layout folder (setting SL_GRIDKIT_LAYOUT_DIR).
//
// File format (text; names are bytes of the host code page, percent-encoded so that any byte
// outside A-Z a-z 0-9 "_" "-" "." becomes %XX):
//
//   # gridkit layouts 1
//   [<layout key>]
//   <field name> <visible: 0 or 1> <width in pixels>
//
// Lines that do not parse are skipped, so a damaged file loses only its damaged lines. A key seen
// twice keeps its last section. The user's file name is the percent-encoded user code with
// ".layout" ("_.layout" for an empty code), so no user code can name a path outside the folder.
//
// Thread safety: the functions over texts are pure; the file functions race as files do.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {
class DBGrid;
}

namespace gridkit {

struct ColumnLayout {
  std::string fieldName;
  bool visible = true;
  int width = 64;
  friend bool operator==(const ColumnLayout&, const ColumnLayout&) = default;
};

using Layouts = std::map<std::string, std::vector<ColumnLayout>>;

std::string PercentEncode(std::string_view bytes);
// Answers nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);

Layouts ParseLayouts(std::string_view text);
std::string FormatLayouts(const Layouts& layouts);

// The layout folder: the setting, else sl/gridkit in $XDG_CONFIG_HOME or $HOME/.config.
std::string LayoutDir();
std::string LayoutFilePath(std::string_view userCode);

std::vector<ColumnLayout> CaptureLayout(const vcl::DBGrid& grid);
// Applies the entries whose field the grid has (first column of that field).
void ApplyLayout(vcl::DBGrid& grid, const std::vector<ColumnLayout>& layout);

// Replaces the key's section of the user's file (creating folder and file as needed).
[[nodiscard]] bool SaveLayout(std::string_view userCode, std::string_view key,
                              const std::vector<ColumnLayout>& layout, std::string* error);
// The key's section of the user's file; nullopt when there is none.
std::optional<std::vector<ColumnLayout>> LoadLayout(std::string_view userCode,
                                                    std::string_view key);

}  // namespace gridkit
