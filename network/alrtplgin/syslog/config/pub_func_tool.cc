// Path and language helpers: registry look-ups of the product's folders and the code page rule.
#include "network/alrtplgin/syslog/config/pub_func_tool.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr char kProductKeyPrefix[] = "SOFTWARE\\Ostrel\\";
constexpr char kDataPathValue[] = "datapath";
constexpr char kInstallKey[] = "Software\\Ostrel\\Nep";
constexpr char kInstallPathValue[] = "installpath";
constexpr char kProduct[] = "Nep";
constexpr char kProductIni[] = "Nep.ini";

// Registry text values may or may not carry their terminating NUL; the text ends at the first.
bool QueryText(HKEY key, const char* valueName, std::string& out) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string data(size, '\0');
  if (size > 0 && RegQueryValueExA(key, valueName, nullptr, &type,
                                   reinterpret_cast<LPBYTE>(data.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  data.resize(std::min<std::size_t>(size, data.size()));
  out.assign(data.c_str());
  return true;
}

// Copies as much of `text` as fits, always NUL-terminated.
void CopyBounded(std::string_view text, char* out, int size) {
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int CPubFuncTool::GetDataPath(const char* product, char* out, int size) {
  if (product == nullptr || out == nullptr || size <= 0) return 0;
  const std::string keyName = std::string(kProductKeyPrefix) + product;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::string folder;
    if (QueryText(key, kDataPathValue, folder)) {
      // "/" where Windows writes "\": the data folder is joined with plain file names.
      if (!folder.empty()) folder += '/';
      CopyBounded(folder, out, size);
    }
    RegCloseKey(key);
  }
  return static_cast<int>(strnlen(out, static_cast<std::size_t>(size)));
}

bool CPubFuncTool::ResolveDataFile(const char* product, const char* name, char* out, int size) {
  if (name == nullptr || name[0] == '\0' || name[1] == '\0') return false;
  if (out == nullptr || size <= 0) return false;
  // A full path is used as it is: "/..." here, "X:..." as Windows writes it.
  if (name[0] == '/' || name[1] == ':') {
    CopyBounded(name, out, size);
    return true;
  }
  // Without a data folder the bare name stays, and the INI reader looks for it in its default
  // folder.
  out[0] = '\0';
  int length = GetDataPath(product, out, size);
  CopyBounded(std::string(out, static_cast<std::size_t>(length)) + name, out, size);
  return true;
}

int CPubFuncTool::ReadDataIniInt(const char* section, const char* key, int defaultValue,
                                 const char* name, const char* product) {
  char path[MAX_PATH];
  if (!ResolveDataFile(product, name, path, sizeof path)) return -1;
  return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

int CPubFuncTool::GetLanguageCodePage() {
  int codePage = ReadDataIniInt("NetLanguage", "Language", 0, kProductIni, kProduct);
  if (codePage == 0) codePage = static_cast<int>(GetACP());
  return codePage == 936 || codePage == 950 ? codePage : 1252;
}

bool CPubFuncTool::GetInstallPath(std::string& out) {
  out.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  std::string folder;
  bool found = QueryText(key, kInstallPathValue, folder);
  RegCloseKey(key);
  if (!found) return false;
  std::string_view text(folder);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  out.assign(text);
  return true;
}
