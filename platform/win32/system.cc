// Processes, threads, time, the code page and the shell's common data folder of the Win32
// stand-in.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/win32/path.h"
#include "platform/win32/settings.h"

namespace {

constexpr UINT kCodePageGbk = 936;
constexpr UINT kCodePageBig5 = 950;
constexpr UINT kCodePageUtf8 = 65001;
constexpr UINT kCodePageWestern = 1252;

// Folder ids may carry flags in their high byte (for example "create when missing").
constexpr int kFolderFlagMask = 0xFF00;

// The code page that stands for a character set name, compared without case, dashes or
// underscores, so that "gb2312", "GB-2312" and "GB_2312" are one name.
UINT CodePageOfCharset(std::string_view charset) {
  std::string name;
  for (char c : charset) {
    if (c != '-' && c != '_') name += c;
  }
  name = core::AsciiUpper(name);
  if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "EUCCN" ||
      name == "CP936") {
    return kCodePageGbk;
  }
  if (name == "BIG5" || name == "BIG5HKSCS" || name == "CP950") return kCodePageBig5;
  if (name == "UTF8") return kCodePageUtf8;
  return kCodePageWestern;
}

// The locale name that setlocale(LC_CTYPE, "") would take: the first non-empty of LC_ALL,
// LC_CTYPE and LANG.
std::string EnvironmentCtypeLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

// The character set of a locale name "language_TERRITORY.charset@modifier". A name without one
// has the default set of its language (zh_CN is GB2312 there); only the installed locale knows
// it, and it is asked through a locale object of its own so that the process locale stays.
std::string CharsetOfLocale(const std::string& locale) {
  const std::size_t dot = locale.find('.');
  if (dot != std::string::npos) {
    const std::size_t at = locale.find('@', dot);
    return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
  }
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::string();
  locale_t object = newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(0));
  if (object == static_cast<locale_t>(0)) return std::string();
  std::string charset = nl_langinfo_l(CODESET, object);
  freelocale(object);
  return charset;
}

}  // namespace

extern "C" {

UINT WINAPI GetACP(void) {
  const int configured = core::SettingInt(win32::kAnsiCodePage);
  if (configured > 0) return static_cast<UINT>(configured);
  return CodePageOfCharset(CharsetOfLocale(EnvironmentCtypeLocale()));
}

// Windows counts from boot and goes on counting while the machine sleeps; so does BOOTTIME.
DWORD WINAPI GetTickCount(void) {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const unsigned long long milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                                          static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
  return static_cast<DWORD>(milliseconds);
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

// The kernel's thread id, not pthread_self: it is small, unique system-wide while the thread
// lives, and equals the process id on the main thread, as trace lines expect of a thread id.
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Callers ask for the time once per event: the conversion is done once per second and thread.
  thread_local core::LocalTimeCache converted;
  static const tm kNone{};
  const tm* found = converted.Convert(now.tv_sec);
  const tm& local = found != nullptr ? *found : kNone;
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  // A leap second (tm_sec 60) has no place in SYSTEMTIME.
  time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  std::fputs(text, stderr);
}

HRESULT WINAPI SHGetFolderPathA(void* owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
  (void)owner;
  (void)token;
  (void)flags;
  if (path == nullptr) return E_INVALIDARG;
  path[0] = '\0';
  if ((folder & ~kFolderFlagMask) != CSIDL_COMMON_APPDATA) return E_INVALIDARG;
  std::string value = win32::NativePath(core::SettingValue(win32::kCommonAppData));
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  if (value.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, value.c_str(), value.size() + 1);
  return S_OK;
}

}  // extern "C"
