// Registry stand-in: HKEY_LOCAL_MACHINE kept in a text file (setting SL_REGISTRY).
//
// File format, one key per section, one value per line, LF line ends:
//
//   ; lines starting with ";" or "#" and blank lines are ignored
//   [SOFTWARE\Ostrel\Nep]
//   datapath=sz:/srv/nep/data
//   Language=dword:936
//   Template=expand_sz:%25HOME%25/nep
//   Blob=hex(3):00ff10
//   =sz:text of the key's default (unnamed) value
//
// A section names a key by its full path below HKEY_LOCAL_MACHINE, levels separated by "\"
// ("/" is read as "\" too). A value line is NAME=TYPE:DATA with TYPE one of sz (REG_SZ),
// expand_sz (REG_EXPAND_SZ), dword (REG_DWORD: 0 to 4294967295, decimal or 0x-hexadecimal after
// an optional sign) or hex(N) (any type N written the same way, the data as pairs of hexadecimal
// digits; plain "hex" is REG_BINARY). In key paths, names and text data, a byte below 0x20,
// 0x7F, "%", a blank at either end and, where it would end the name, "=" or "]" are written as
// "%" and two hexadecimal digits; everything else is kept as it is, so that the file stays
// readable and editable by hand. Names compare without regard to ASCII case; the first of two
// equal names wins. Lines that do not fit these forms are skipped.
//
// The file is re-read whenever its stamp changes and rewritten whole, in one step, on every
// change (its folder is created when missing). All calls of the process share one mutex;
// changes also hold the file's FileWriteLock, taken before that mutex, and re-read the file
// under it, so that writers in several processes (slreg among them) lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/core/thread_annotations.h"
#include "platform/win32/atomic_file.h"
#include "platform/win32/file_lock.h"
#include "platform/win32/path.h"
#include "platform/win32/posix_io.h"
#include "platform/win32/settings.h"

// An open key: a handle is a pointer to one of these, owned by the registry until RegCloseKey.
struct SlRegKey {
  std::string path;  // lower-cased path below HKEY_LOCAL_MACHINE, levels joined by "\"
  REGSAM access;
};

namespace win32 {
namespace {

struct RegValue {
  std::string name;
  DWORD type;
  std::string data;  // text without its NUL for the text types, 4 little-endian bytes for DWORD
};

struct RegKeyData {
  std::string path;  // as first written, levels joined by "\"
  std::vector<RegValue> values;
};

// Keyed by the lower-cased path, so that a parent sorts before its children in the file.
using KeyMap = std::map<std::string, RegKeyData>;

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// ---- Text form -----------------------------------------------------------------------------

constexpr char kHex[] = "0123456789abcdef";

std::string Escape(std::string_view text, std::string_view special) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool atEnd = i == 0 || i + 1 == text.size();
    if (c < 0x20 || c == 0x7F || c == '%' || (atEnd && c == ' ') ||
        special.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hexadecimal digits stands for itself, so hand edits do not break.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LowerPath(std::string_view path) { return core::AsciiLower(path); }

// Joins a key path and a sub-key given by a caller: "\" and "/" separate levels, empty levels
// (a leading, doubled or trailing separator) are dropped.
std::string JoinPath(std::string_view base, std::string_view subKey) {
  std::string path(base);
  size_t begin = 0;
  while (begin <= subKey.size()) {
    size_t end = subKey.find_first_of("\\/", begin);
    if (end == std::string_view::npos) end = subKey.size();
    if (end > begin) {
      if (!path.empty()) path += '\\';
      path.append(subKey.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return path;
}

std::string DwordData(uint32_t number) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return data;
}

uint32_t DwordOf(std::string_view data) {
  uint32_t number = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i) {
    number |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return number;
}

// A DWORD as people type it in the file: decimal or "0x" hexadecimal, from 0 to 4294967295.
std::optional<uint32_t> ParseDword(std::string_view text) {
  int64_t number = 0;
  if (!core::ParseDecimalOrHex(text, &number) || number < 0 || number > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(number);
}

std::optional<RegValue> ParseValue(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view form = line.substr(equals + 1);
  const size_t colon = form.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view type = form.substr(0, colon);
  const std::string_view data = form.substr(colon + 1);
  RegValue value{Unescape(line.substr(0, equals)), REG_NONE, {}};
  if (type == "sz" || type == "expand_sz") {
    value.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    value.data = Unescape(data);
    return value;
  }
  if (type == "dword") {
    const std::optional<uint32_t> number = ParseDword(data);
    if (!number) return std::nullopt;
    value.type = REG_DWORD;
    value.data = DwordData(*number);
    return value;
  }
  if (type == "hex") {
    value.type = REG_BINARY;
  } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
    const std::optional<uint32_t> number = ParseDword(type.substr(4, type.size() - 5));
    if (!number) return std::nullopt;
    value.type = *number;
  } else {
    return std::nullopt;
  }
  if (data.size() % 2 != 0) return std::nullopt;
  for (size_t i = 0; i < data.size(); i += 2) {
    const int high = HexDigit(data[i]);
    const int low = HexDigit(data[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    value.data += static_cast<char>(high * 16 + low);
  }
  return value;
}

RegKeyData& EnsureKey(KeyMap& keys, std::string_view path) {
  // Every level of a path exists as a key of its own, as in the real registry.
  size_t end = path.find('\\');
  while (end != std::string_view::npos) {
    const std::string_view level = path.substr(0, end);
    keys.try_emplace(LowerPath(level), RegKeyData{std::string(level), {}});
    end = path.find('\\', end + 1);
  }
  return keys.try_emplace(LowerPath(path), RegKeyData{std::string(path), {}}).first->second;
}

KeyMap ParseFile(std::string_view text) {
  KeyMap keys;
  RegKeyData* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      const std::string path = JoinPath("", Unescape(line.substr(1, line.size() - 2)));
      current = path.empty() ? nullptr : &EnsureKey(keys, path);
      continue;
    }
    if (current == nullptr) continue;
    std::optional<RegValue> value = ParseValue(line);
    if (!value) continue;
    bool repeated = false;
    for (const RegValue& old : current->values) {
      repeated = repeated || core::EqualsIgnoreCase(old.name, value->name);
    }
    if (!repeated) current->values.push_back(std::move(*value));
  }
  return keys;
}

std::string FormatFile(const KeyMap& keys) {
  std::string text = "; Registry of the Win32 stand-in (HKEY_LOCAL_MACHINE).\n";
  for (const auto& [lower, key] : keys) {
    text += "[" + Escape(key.path, "]") + "]\n";
    for (const RegValue& value : key.values) {
      text += Escape(value.name, "=[;#");
      text += '=';
      if (IsTextType(value.type)) {
        text += value.type == REG_SZ ? "sz:" : "expand_sz:";
        text += Escape(value.data, "");
      } else if (value.type == REG_DWORD && value.data.size() == 4) {
        text += "dword:" + std::to_string(DwordOf(value.data));
      } else {
        text += value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
        for (unsigned char c : value.data) {
          text += kHex[c >> 4];
          text += kHex[c & 0xF];
        }
      }
      text += '\n';
    }
  }
  return text;
}

// Creates the folders leading to `file`, as mkdir -p would.
void CreateFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    mkdir(file.substr(0, slash).c_str(), 0777);
  }
}

// The cross-process lock of a change. Its lock file lies beside the registry file, so the
// folder is made first (a change would make it anyway).
class RegistryWriteLock {
 public:
  RegistryWriteLock() : lock_(FileWithFolders()) {}

 private:
  static std::string FileWithFolders() {
    std::string file = core::SettingValue(kRegistryFile);
    CreateFolders(file);
    return file;
  }

  FileWriteLock lock_;
};

// ---- The registry ------------------------------------------------------------------------

class Registry {
 public:
  core::Mutex& Mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

  // Brings the keys up to date with the file named by SL_REGISTRY. A missing file is an empty
  // registry; an unreadable one an error.
  // `fresh` re-reads even an unchanged stamp, for a writer under the file lock (a stamp can
  // repeat when a freed inode is reused).
  LSTATUS Refresh(bool fresh = false) REQUIRES(mutex_) {
    std::string file = core::SettingValue(kRegistryFile);
    struct stat status {};
    FileStamp stamp;
    if (stat(file.c_str(), &status) == 0) {
      if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
      stamp = FileStamp::Of(status);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return static_cast<LSTATUS>(ErrorFromErrno(errno));
    }
    if (!fresh && file == file_ && stamp == stamp_) return ERROR_SUCCESS;
    KeyMap keys;
    if (stamp.exists) {
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      std::string text;
      const bool ok = fd >= 0 && ReadAll(fd, &text);
      if (fd >= 0) close(fd);
      if (!ok) return ERROR_ACCESS_DENIED;
      keys = ParseFile(text);
    }
    file_ = std::move(file);
    stamp_ = stamp;
    keys_ = std::move(keys);
    return ERROR_SUCCESS;
  }

  const KeyMap& Keys() const REQUIRES(mutex_) { return keys_; }

  bool Exists(const std::string& lowerPath) const REQUIRES(mutex_) {
    return lowerPath.empty() || keys_.count(lowerPath) != 0;
  }

  // Replaces the file with `keys` and keeps them when that worked.
  LSTATUS Commit(KeyMap keys) REQUIRES(mutex_) {
    CreateFolders(file_);
    FileStamp stamp;
    if (!ReplaceFileContents(file_, FormatFile(keys), &stamp)) {
      return static_cast<LSTATUS>(GetLastError());
    }
    keys_ = std::move(keys);
    stamp_ = stamp;
    return ERROR_SUCCESS;
  }

  HKEY NewHandle(std::string lowerPath, REGSAM access) REQUIRES(mutex_) {
    auto* key = new SlRegKey{std::move(lowerPath), access};
    handles_.insert(key);
    return key;
  }

  // The open key behind a handle; HKEY_LOCAL_MACHINE has every right.
  const SlRegKey* Find(HKEY handle) const REQUIRES(mutex_) {
    static const SlRegKey root{"", KEY_ALL_ACCESS};
    if (handle == HKEY_LOCAL_MACHINE) return &root;
    return handles_.count(handle) != 0 ? handle : nullptr;
  }

  bool Close(HKEY handle) REQUIRES(mutex_) {
    if (handles_.erase(handle) == 0) return false;
    delete handle;
    return true;
  }

 private:
  core::Mutex mutex_;
  std::string file_ GUARDED_BY(mutex_);
  FileStamp stamp_ GUARDED_BY(mutex_);
  KeyMap keys_ GUARDED_BY(mutex_);
  std::unordered_set<HKEY> handles_ GUARDED_BY(mutex_);
};

// Never destroyed: exports of a plug-in may still run while static objects are torn down.
// Function-local statics rather than leaked heap objects: a plug-in that links this code is
// loaded and unloaded by its host, and each unload must give the memory back.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

const RegValue* FindValue(const RegKeyData& key, LPCSTR name) {
  const std::string_view wanted = name == nullptr ? "" : name;
  for (const RegValue& value : key.values) {
    if (core::EqualsIgnoreCase(value.name, wanted)) return &value;
  }
  return nullptr;
}

// The size protocol shared by RegQueryValueExA and RegEnumValueA.
LSTATUS ReturnData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (type != nullptr) *type = value.type;
  const bool text = IsTextType(value.type);
  const auto needed = static_cast<DWORD>(value.data.size() + (text ? 1 : 0));
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = needed;
    return ERROR_SUCCESS;
  }
  const DWORD room = *dataSize;
  *dataSize = needed;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(data, value.data.data(), value.data.size());
  if (text) data[value.data.size()] = '\0';
  return ERROR_SUCCESS;
}

// Looks up the key of an open handle after bringing the registry up to date.
LSTATUS OpenKeyData(Registry& registry, HKEY handle, REGSAM needed, const RegKeyData** key,
                    bool fresh = false) REQUIRES(registry.Mutex()) {
  const SlRegKey* open = registry.Find(handle);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & needed) != needed) return ERROR_ACCESS_DENIED;
  if (const LSTATUS status = registry.Refresh(fresh); status != ERROR_SUCCESS) return status;
  if (open->path.empty()) {
    static const RegKeyData root;
    *key = &root;
    return ERROR_SUCCESS;
  }
  auto found = registry.Keys().find(open->path);
  if (found == registry.Keys().end()) return ERROR_FILE_NOT_FOUND;  // removed by another writer
  *key = &found->second;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace win32

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired,
                             PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  const SlRegKey* parent = registry.Find(key);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  if (const LSTATUS status = registry.Refresh(); status != ERROR_SUCCESS) return status;
  std::string path = win32::JoinPath(parent->path, subKey == nullptr ? "" : subKey);
  path = win32::LowerPath(path);
  if (!registry.Exists(path)) return ERROR_FILE_NOT_FOUND;
  *result = registry.NewHandle(std::move(path), desired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR /*className*/,
                               DWORD /*options*/, REGSAM desired, void* /*security*/, PHKEY result,
                               LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const win32::RegistryWriteLock fileLock;
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  const SlRegKey* parent = registry.Find(key);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  if (const LSTATUS status = registry.Refresh(/*fresh=*/true); status != ERROR_SUCCESS) {
    return status;
  }
  // The parent's spelling is kept for the levels that exist already.
  std::string base;
  if (!parent->path.empty()) {
    auto found = registry.Keys().find(parent->path);
    if (found == registry.Keys().end()) return ERROR_FILE_NOT_FOUND;
    base = found->second.path;
  }
  const std::string path = win32::JoinPath(base, subKey);
  std::string lower = win32::LowerPath(path);
  const bool exists = registry.Exists(lower);
  if (!exists) {
    if ((parent->access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    win32::KeyMap keys = registry.Keys();
    win32::EnsureKey(keys, path);
    if (const LSTATUS status = registry.Commit(std::move(keys)); status != ERROR_SUCCESS) {
      return status;
    }
  }
  if (disposition != nullptr) {
    *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  }
  *result = registry.NewHandle(std::move(lower), desired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  const win32::RegKeyData* keyData = nullptr;
  if (const LSTATUS status = win32::OpenKeyData(registry, key, KEY_QUERY_VALUE, &keyData);
      status != ERROR_SUCCESS) {
    return status;
  }
  const win32::RegValue* value = win32::FindValue(*keyData, valueName);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  return win32::ReturnData(*value, type, data, dataSize);
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr ||
      (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  const win32::RegKeyData* keyData = nullptr;
  if (const LSTATUS status = win32::OpenKeyData(registry, key, KEY_QUERY_VALUE, &keyData);
      status != ERROR_SUCCESS) {
    return status;
  }
  if (index >= keyData->values.size()) return ERROR_NO_MORE_ITEMS;
  const win32::RegValue& value = keyData->values[index];
  if (value.name.size() + 1 > *valueNameSize) return ERROR_MORE_DATA;
  std::memcpy(valueName, value.name.c_str(), value.name.size() + 1);
  *valueNameSize = static_cast<DWORD>(value.name.size());
  return win32::ReturnData(value, type, data, dataSize);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataSize) {
  if (reserved != 0 || (data == nullptr && dataSize != 0)) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && dataSize != 4) return ERROR_INVALID_PARAMETER;
  std::string bytes =
      data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), dataSize);
  // Text is kept up to its first NUL: the file holds text, and readers add the NUL back.
  if (win32::IsTextType(type)) bytes.resize(std::strlen(bytes.c_str()));
  const win32::RegistryWriteLock fileLock;
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  const win32::RegKeyData* keyData = nullptr;
  if (const LSTATUS status =
          win32::OpenKeyData(registry, key, KEY_SET_VALUE, &keyData, /*fresh=*/true);
      status != ERROR_SUCCESS) {
    return status;
  }
  if (keyData->path.empty()) return ERROR_ACCESS_DENIED;  // no values at the root
  win32::KeyMap keys = registry.Keys();
  win32::RegKeyData& changed = keys.at(win32::LowerPath(keyData->path));
  const std::string name = valueName == nullptr ? "" : valueName;
  win32::RegValue* value = nullptr;
  for (win32::RegValue& old : changed.values) {
    if (core::EqualsIgnoreCase(old.name, name)) {
      value = &old;
      break;
    }
  }
  if (value == nullptr) value = &changed.values.emplace_back(win32::RegValue{name, type, {}});
  value->type = type;
  value->data = std::move(bytes);
  return registry.Commit(std::move(keys));
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  win32::Registry& registry = win32::TheRegistry();
  const core::MutexLock lock(registry.Mutex());
  return registry.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
