// slreg: reads and writes the registry stand-in (HKEY_LOCAL_MACHINE in the file of SL_REGISTRY)
// through the Reg* functions, so that what it shows is what a plug-in would read.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/win32/settings.h"

namespace {

constexpr int kFailed = 1;    // the registry answered an error (missing key or value, I/O)
constexpr int kBadUsage = 2;  // the command line was wrong

// Prints to standard output; the last line shows the registry file setting's name, its meaning and
// its current value as core::SettingValue reports it.
void PrintUsage() {
  std::printf(
      "usage: slreg set KEY NAME VALUE        store a text value (REG_SZ)\n"
      "       slreg set-dword KEY NAME NUMBER store a number (REG_DWORD; decimal or 0x..)\n"
      "       slreg get KEY NAME              print one value\n"
      "       slreg show KEY                  print every value of a key\n"
      "       slreg --help\n"
      "KEY is a path below HKEY_LOCAL_MACHINE, levels separated by \"\\\" or \"/\";\n"
      "NAME \"\" is the key's default value. Keys are created by set when missing.\n"
      "%s: %s (now %s)\n",
      win32::kRegistryFile.name, win32::kRegistryFile.meaning,
      core::SettingValue(win32::kRegistryFile).c_str());
}

// Only a few Win32 codes get their own text and any other reads "failed"; Fail prints the number
// beside it, so the exact code is still shown.
const char* Describe(LSTATUS status) {
  switch (status) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_PATH_NOT_FOUND:
      return "folder of the registry file not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
      return "disk full";
    case ERROR_INVALID_PARAMETER:
      return "invalid parameter";
    default:
      return "failed";
  }
}

// Prints "slreg: WHAT: TEXT (error N)" to standard error and returns kFailed, so a command can end
// with `return Fail(...)`; a missing key, for example, gives "slreg: key Software\X: not found
// (error 2)".
int Fail(const std::string& what, LSTATUS status) {
  std::fprintf(stderr, "slreg: %s: %s (error %ld)\n", what.c_str(), Describe(status),
               static_cast<long>(status));
  return kFailed;
}

// Returns kBadUsage (2) rather than kFailed (1), so the exit status tells a wrong command line
// apart from a registry error.
int Usage(const char* problem) {
  std::fprintf(stderr, "slreg: %s (slreg --help lists the commands)\n", problem);
  return kBadUsage;
}

// Closes the key when the command is done with it.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // Closes only a handle that an open or create call filled in through Out(); copying is deleted
  // so that each handle is closed exactly once, on every return path of the commands.
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Decimal, or hexadecimal after "0x" (a leading zero does not mean octal), from 0 to 4294967295.
bool ParseNumber(std::string_view text, DWORD* number) {
  // The 64-bit value can hold negatives and values past 32 bits, so the range check can reject
  // them before the cast; "4294967296" (0x100000000) fails the `value > 0xFFFFFFFF` test instead
  // of wrapping to 0.
  int64_t value = 0;
  if (!core::ParseDecimalOrHex(text, &value) || value < 0 || value > 0xFFFFFFFF) return false;
  *number = static_cast<DWORD>(value);
  return true;
}

// Text types drop the last byte, taken as the terminating NUL: "abc" stored with size 4 prints as
// three characters, and size 0 prints "".
std::string FormatData(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    return std::string(reinterpret_cast<const char*>(data.data()), size > 0 ? size - 1 : 0);
  }
  // Only exactly 4 bytes are read as a number, least significant byte first: bytes 10 27 00 00
  // give 0x2710 = 10000. Other sizes fall through to the hex dump.
  if (type == REG_DWORD && size == 4) {
    const DWORD number =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    return std::to_string(number);
  }
  // Each byte becomes two lowercase hex digits: bytes 0x0a 0xff give "0aff", and zero bytes give
  // "".
  std::string hex;
  for (DWORD i = 0; i < size; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", data[i]);
    hex += pair;
  }
  return hex;
}

// Any type not listed, such as REG_QWORD or REG_MULTI_SZ, is shown as REG_NONE.
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_BINARY:
      return "REG_BINARY";
    default:
      return "REG_NONE";
  }
}

// RegCreateKeyExA opens the key or creates it, together with any missing levels of the path,
// before the value is written.
int Set(const char* keyPath, const char* name, DWORD type, const BYTE* data, DWORD size) {
  OpenKey key;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_WRITE, nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) return Fail(std::string("key ") + keyPath, status);
  status = RegSetValueExA(key.Get(), name, 0, type, data, size);
  if (status != ERROR_SUCCESS) return Fail(std::string("value ") + name, status);
  return 0;
}

// Queries twice: first with no buffer to learn the type and size, then into a buffer of that size.
// If the value grows in between, the second call fails (ERROR_MORE_DATA) and the failure is
// reported through Fail.
int Get(const char* keyPath, const char* name) {
  OpenKey key;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, key.Out());
  if (status != ERROR_SUCCESS) return Fail(std::string("key ") + keyPath, status);
  DWORD type = REG_NONE;
  DWORD size = 0;
  status = RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size);
  // The extra byte keeps the buffer non-empty even for a zero-length value, so data.data() is a
  // real buffer.
  std::vector<BYTE> data(size + 1);
  if (status == ERROR_SUCCESS) {
    status = RegQueryValueExA(key.Get(), name, nullptr, &type, data.data(), &size);
  }
  if (status != ERROR_SUCCESS) return Fail(std::string("value ") + name, status);
  std::printf("%s\n", FormatData(type, data, size).c_str());
  return 0;
}

// Walks the values by index until ERROR_NO_MORE_ITEMS. Each index is asked once for its data size
// and then read; the name buffer is reused for every value.
int Show(const char* keyPath) {
  OpenKey key;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, key.Out());
  if (status != ERROR_SUCCESS) return Fail(std::string("key ") + keyPath, status);
  std::printf("%s\n", keyPath);
  std::vector<char> name(16384);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD type = REG_NONE;
    DWORD size = 0;
    status =
        RegEnumValueA(key.Get(), index, name.data(), &nameSize, nullptr, &type, nullptr, &size);
    // Only the first call of an index can end the loop; any other error from either call stops the
    // command with Fail, after the earlier values have already been printed.
    if (status == ERROR_NO_MORE_ITEMS) break;
    std::vector<BYTE> data(size + 1);
    if (status == ERROR_SUCCESS) {
      // The first call overwrote nameSize with the name's length, so the full buffer size must be
      // passed again.
      nameSize = static_cast<DWORD>(name.size());
      status = RegEnumValueA(key.Get(), index, name.data(), &nameSize, nullptr, &type, data.data(),
                             &size);
    }
    if (status != ERROR_SUCCESS) return Fail(std::string("values of ") + keyPath, status);
    // An empty name is the key's default value.
    std::printf("    %s    %s    %s\n", nameSize == 0 ? "(default)" : name.data(), TypeName(type),
                FormatData(type, data, size).c_str());
  }
  return 0;
}

}  // namespace

// Exit status is 0 on success, 1 for a registry error and 2 for a wrong command line. The operands
// are the arguments after the command: "slreg get Software\X Name" has argc 4, so operands is 2.
int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    PrintUsage();
    return 0;
  }
  const int operands = argc - 2;
  if (command == "set") {
    if (operands != 3) return Usage("set takes KEY NAME VALUE");
    const std::string_view value = argv[4];
    // The REG_SZ size counts the terminating NUL, so "abc" is stored as 4 bytes; argv strings end
    // in NUL, so that byte is there to read.
    return Set(argv[2], argv[3], REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
               static_cast<DWORD>(value.size() + 1));
  }
  if (command == "set-dword") {
    if (operands != 3) return Usage("set-dword takes KEY NAME NUMBER");
    DWORD number = 0;
    if (!ParseNumber(argv[4], &number)) {
      return Usage("NUMBER must be a decimal or 0x-hexadecimal number from 0 to 4294967295");
    }
    // The bytes are laid out least significant first, the order FormatData reads back: 0x12345678
    // is stored as 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                           static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
    return Set(argv[2], argv[3], REG_DWORD, bytes, 4);
  }
  if (command == "get") {
    if (operands != 2) return Usage("get takes KEY NAME");
    return Get(argv[2], argv[3]);
  }
  if (command == "show") {
    if (operands != 1) return Usage("show takes KEY");
    return Show(argv[2]);
  }
  // The temporary string lives until the end of the full expression, so its c_str() stays valid
  // while Usage prints it.
  return Usage(("unknown command " + std::string(command)).c_str());
}
