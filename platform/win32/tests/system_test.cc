// Tests of the modules, process, time, code page and shell folder functions of the Win32
// stand-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Restoring in reverse order leaves a variable Set twice at the value it had before the first
  // Set; tzset makes the C library read TZ again.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    tzset();
  }
  // A null value unsets the variable.
  void Set(const char* name, const char* value) {
    // The old value is copied into saved_ before setenv, which may invalidate the pointer getenv
    // returned.
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  // Each name with its earlier value, nullopt when it was unset, in the order Set was called.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string FileNameOf(HMODULE module) {
  char buffer[MAX_PATH * 4];
  // length is the count of characters written without the NUL, and buffer is large enough for any
  // path these tests use.
  const DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, length);
}

// The kernel's absolute path of the running program, what the module functions should answer for
// it.
std::string ProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }

// The module that contains an address, as a library asks for its own file name.
std::string FileNameAtAddress(const void* address) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT keeps the lookup from taking a reference, so nothing needs freeing; a
  // failure comes back as "error N" so tests compare one string.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    return "error " + std::to_string(GetLastError());
  }
  return FileNameOf(module);
}

// Defined in the test program itself, so its address lies inside the program.
int LocalFunction() { return 42; }

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/win32_system_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ModuleTest, FileNamesOfTheProgram) {
  const std::string program = ProgramPath();
  EXPECT_EQ(FileNameOf(nullptr), program);
  EXPECT_EQ(FileNameOf(GetModuleHandleA(nullptr)), program);
  EXPECT_EQ(FileNameAtAddress(reinterpret_cast<const void*>(&LocalFunction)), program);
  // The stand-in itself is linked into the program.
  EXPECT_EQ(FileNameAtAddress(reinterpret_cast<const void*>(&GetModuleFileNameA)), program);
}

TEST(ModuleTest, AddressOutsideEveryModuleIsNotFound) {
  std::vector<char> heap(16);
  EXPECT_EQ(FileNameAtAddress(heap.data()), "error " + std::to_string(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleTest, FileNameIsCutAsWindowsCutsIt) {
  const std::string program = ProgramPath();
  const DWORD full = static_cast<DWORD>(program.size());
  struct Case {
    DWORD size;
    DWORD answer;
    std::string text;
    DWORD error;
  };
  // With the full length F: a size of F+1 fits with its NUL and returns F; a size of F gets F-1
  // characters and a NUL and returns F; size 1 gets only the NUL; size 0 writes nothing at all.
  const Case cases[] = {
      {full + 1, full, program, ERROR_SUCCESS},
      {full, full, program.substr(0, full - 1), ERROR_INSUFFICIENT_BUFFER},
      {2, 2, program.substr(0, 1), ERROR_INSUFFICIENT_BUFFER},
      {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
      {0, 0, "untouched", ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    // "untouched" and its NUL, then '#', so c_str shows where the call stopped writing.
    std::string buffer = std::string("untouched") + '\0';
    buffer.resize(program.size() + 16, '#');
    // Cleared first, so the success case proves the call set no error.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.answer) << c.size;
    EXPECT_EQ(std::string(buffer.c_str()), c.text) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
  }
}

TEST(ModuleTest, LoadsASystemLibraryByNameAndFindsItByAddress) {
  HMODULE zlib = LoadLibraryA("libz.so.1");
  ASSERT_NE(zlib, nullptr);
  const std::string path = FileNameOf(zlib);
  // A library loaded by its bare name is answered with a full path to a file that exists.
  EXPECT_EQ(path.front(), '/') << path;
  EXPECT_EQ(fs::path(path).filename().string(), "libz.so.1");
  EXPECT_TRUE(fs::exists(path)) << path;

  FARPROC version = GetProcAddress(zlib, "zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(FileNameAtAddress(reinterpret_cast<const void*>(version)), path);
  // Asking by the same bare name gives back the handle LoadLibraryA returned.
  EXPECT_EQ(GetModuleHandleA("libz.so.1"), zlib);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetProcAddress(zlib, "noSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(zlib));
}

TEST(ModuleTest, MissingLibrariesAreNotFound) {
  struct Case {
    const char* name;
    DWORD error;
  };
  const Case cases[] = {
      {"nothere.dll", ERROR_MOD_NOT_FOUND},
      {"/nowhere/nothere.DLL", ERROR_MOD_NOT_FOUND},
      {"sub\\nothere.dll", ERROR_MOD_NOT_FOUND},
      {"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // A name that failed to load is not found as loaded either.
    EXPECT_EQ(GetModuleHandleA(c.name), nullptr) << c.name;
  }
}

// Windows names end in ".dll"; the same file here ends in ".so", whatever the case of the
// extension, with "\" read as "/" and a relative path answered as a full one.
TEST(ModuleTest, DllNamesLoadSharedObjects) {
  HMODULE zlib = LoadLibraryA("libz.so.1");
  ASSERT_NE(zlib, nullptr);
  TempDir dir;
  const std::string copy = dir.path() + "/zcopy.so";
  // A copy in the temporary folder lets the cases vary its name and extension; the first handle is
  // freed before the cases load the copy.
  fs::copy_file(FileNameOf(zlib), copy);
  ASSERT_TRUE(FreeLibrary(zlib));

  // Relative names in the cases resolve against the temporary folder.
  const sltest::ScopedChdir inDir(dir.path());
  ASSERT_TRUE(inDir.ok());
  struct Case {
    std::string name;
    std::string fileName;
  };
  const Case cases[] = {
      {copy, copy},
      {dir.path() + "/zcopy.DLL", copy},
      {dir.path() + "\\zcopy.Dll", copy},
      {".\\zcopy.dll", copy},
      {"../" + fs::path(dir.path()).filename().string() + "/zcopy.dll", copy},
      // A full path finds the file whose name differs only in case, as on Windows.
      {dir.path() + "/ZCOPY.DLL", copy},
      {dir.path() + "\\ZCopy.so", copy},
  };
  for (const Case& c : cases) {
    HMODULE module = LoadLibraryA(c.name.c_str());
    EXPECT_NE(module, nullptr) << c.name;
    if (module == nullptr) continue;
    EXPECT_EQ(FileNameOf(module), c.fileName) << c.name;
    EXPECT_NE(GetProcAddress(module, "zlibVersion"), nullptr) << c.name;
    EXPECT_TRUE(FreeLibrary(module)) << c.name;
  }
  // Loaded by a relative path behind the stand-in's back: still answered as a full path.
  void* direct = dlopen("./zcopy.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(direct, nullptr);
  // A handle from dlopen directly, opened by a relative path, also gets a full path.
  EXPECT_EQ(FileNameOf(direct), copy);
  dlclose(direct);
}

TEST(ModuleTest, HandleFromAddressHoldsTheLibraryUntilFreed) {
  HMODULE zlib = LoadLibraryA("libz.so.1");
  ASSERT_NE(zlib, nullptr);
  TempDir dir;
  const std::string copy = dir.path() + "/zheld.so";
  fs::copy_file(FileNameOf(zlib), copy);
  ASSERT_TRUE(FreeLibrary(zlib));

  HMODULE loaded = LoadLibraryA(copy.c_str());
  ASSERT_NE(loaded, nullptr);
  FARPROC inside = GetProcAddress(loaded, "zlibVersion");
  HMODULE counted = nullptr;
  // Without UNCHANGED_REFCOUNT this lookup takes a reference of its own, as a second load would.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(inside), &counted));
  EXPECT_EQ(counted, loaded);
  // A ".dll" name without a path finds the loaded copy by its base name.
  EXPECT_EQ(GetModuleHandleA("zheld.dll"), loaded);

  EXPECT_TRUE(FreeLibrary(loaded));
  // One FreeLibrary is spent, but the reference taken by the lookup still keeps the library
  // loaded.
  EXPECT_EQ(GetModuleHandleA(copy.c_str()), loaded) << "the counted handle keeps it loaded";
  EXPECT_TRUE(FreeLibrary(counted));
  EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleTest, HandleExRejectsBadArguments) {
  HMODULE module = reinterpret_cast<HMODULE>(1);
  // PIN and UNCHANGED_REFCOUNT together are refused, and the output handle is still set to null.
  EXPECT_FALSE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr,
      &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(module, nullptr);
  // A null output pointer is refused.
  EXPECT_FALSE(GetModuleHandleExA(0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ModuleTest, ProgramHandleLooksUpTheProgramsSymbols) {
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  FARPROC found = GetProcAddress(program, "getpid");
  ASSERT_NE(found, nullptr);
  // The program's handle finds the same address dlsym finds in the global scope.
  EXPECT_EQ(reinterpret_cast<void*>(found), dlsym(RTLD_DEFAULT, "getpid"));
  EXPECT_EQ(GetProcAddress(program, "noSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // An ordinal is no name here.
  EXPECT_EQ(GetProcAddress(program, reinterpret_cast<LPCSTR>(uintptr_t{7})), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

class CodePageTest : public testing::Test {
 protected:
  // The code page for the given locale variables; null unsets one.
  UINT CodePage(const char* lcAll, const char* lcCtype, const char* lang,
                const char* acp = nullptr) {
    ScopedEnv env;
    env.Set("LC_ALL", lcAll);
    env.Set("LC_CTYPE", lcCtype);
    env.Set("LANG", lang);
    env.Set("SL_ACP", acp);
    return GetACP();
  }
};

TEST_F(CodePageTest, FollowsTheCharacterSetOfTheLocale) {
  struct Case {
    const char* locale;
    UINT codePage;
  };
  // GBK, GB2312 and GB18030 in any spelling give 936, Big5 with or without HKSCS 950, UTF-8 or
  // utf8 65001, and any other set, or none, 1252; each is tried as LC_ALL alone and as LANG alone.
  const Case cases[] = {
      {"zh_CN.GBK", 936},        {"zh_CN.gbk", 936},
      {"zh_CN.GB2312", 936},     {"zh_CN.gb-2312", 936},
      {"zh_CN.GB18030", 936},    {"zh_CN.gb18030@stroke", 936},
      {"zh_SG.GB_2312", 936},    {"zh_TW.Big5", 950},
      {"zh_HK.BIG5-HKSCS", 950}, {"zh_HK.big5hkscs", 950},
      {"en_US.UTF-8", 65001},    {"zh_CN.utf8", 65001},
      {"C.UTF-8", 65001},        {"de_DE.ISO-8859-1", 1252},
      {"ja_JP.EUC-JP", 1252},    {"C", 1252},
      {"POSIX", 1252},           {"", 1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePage(c.locale, nullptr, nullptr), c.codePage) << "LC_ALL=" << c.locale;
    EXPECT_EQ(CodePage(nullptr, nullptr, c.locale), c.codePage) << "LANG=" << c.locale;
  }
}

TEST_F(CodePageTest, VariablesTakeTurnsAsSetlocaleReadsThem) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    UINT codePage;
  };
  // A non-empty LC_ALL wins even when it is "C"; an empty one hands over to LC_CTYPE, an empty
  // LC_CTYPE to LANG, and with none set the answer is 1252.
  const Case cases[] = {
      {"C", "zh_CN.GBK", "zh_TW.Big5", 1252},
      {"", "zh_CN.GBK", "zh_TW.Big5", 936},
      {nullptr, "", "zh_TW.Big5", 950},
      {nullptr, nullptr, nullptr, 1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePage(c.lcAll, c.lcCtype, c.lang), c.codePage)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST_F(CodePageTest, SettingOverridesTheLocale) {
  // SL_ACP, when it holds a number, overrides the locale.
  EXPECT_EQ(CodePage(nullptr, nullptr, "en_US.UTF-8", "950"), 950u);
  EXPECT_EQ(CodePage("zh_CN.GBK", nullptr, nullptr, "1252"), 1252u);
  // An empty or non-numeric SL_ACP is ignored and the locale decides.
  EXPECT_EQ(CodePage("zh_CN.GBK", nullptr, nullptr, ""), 936u);
  EXPECT_EQ(CodePage("zh_CN.GBK", nullptr, nullptr, "none"), 936u);
}

TEST(ClockTest, LocalTimeIsNowInTheLocalZone) {
  ScopedEnv env;
  // Eight hours east of UTC, no daylight saving: a local time that differs from UTC every day.
  env.Set("TZ", "XST-8");
  // Makes the C library read the new TZ now, before the local time is taken.
  tzset();
  // The same clock as GetLocalTime: time() reads the coarse clock, which may still show the
  // previous second just after the fine one has passed into the next.
  const auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  // One reading before GetLocalTime and one after, so the check holds even when the second changes
  // during the call.
  const time_t before = seconds();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const time_t after = seconds();

  auto fields = [](const SYSTEMTIME& st) {
    return std::vector<int>{st.wYear, st.wMonth,  st.wDay,   st.wDayOfWeek,
                            st.wHour, st.wMinute, st.wSecond};
  };
  auto expected = [](time_t t) {
    // In a zone eight hours east with no daylight saving, local time is UTC shifted by eight
    // hours, so gmtime_r of the shifted time gives the expected fields.
    const time_t shifted = t + 8 * 3600;
    tm utc{};
    gmtime_r(&shifted, &utc);
    // tm counts years from 1900 and months from 0, SYSTEMTIME from the year 0 and from 1; both
    // count weekdays from Sunday as 0.
    return std::vector<int>{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_wday,
                            utc.tm_hour,        utc.tm_min,     utc.tm_sec};
  };
  const std::vector<int> got = fields(now);
  EXPECT_TRUE(got == expected(before) || got == expected(after))
      << testing::PrintToString(got) << " vs " << testing::PrintToString(expected(before));
  // wMilliseconds must be a part of one second, below 1000.
  EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(ClockTest, TickCountAdvancesAtLeastAsLongAsSleep) {
  const DWORD start = GetTickCount();
  Sleep(30);
  // Unsigned difference: correct across the 49.7-day wrap.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 30u);
}

TEST(ProcessTest, IdsAreTheKernelsProcessAndThreadIds) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  // On Linux the main thread's id is the process id; another thread's is not.
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());
  DWORD other = 0;
  // The id is read inside the other thread, and join finishes before other is compared.
  std::thread([&other] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, GetCurrentThreadId());
}

TEST(DebugOutputTest, TextGoesToStandardErrorAsIs) {
  testing::internal::CaptureStderr();
  OutputDebugStringA("line one\r\n");
  OutputDebugStringA("no newline");
  OutputDebugStringA(nullptr);
  // Text is written unchanged with no newline added, and a null pointer writes nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line one\r\nno newline");
}

TEST(ShellFolderTest, CommonApplicationDataComesFromTheSetting) {
  const std::string tooLong = "/" + std::string(MAX_PATH, 'x');
  struct Case {
    const char* setting;
    int folder;
    HRESULT result;
    std::string path;
  };
  // Unset or empty gives "/var/lib"; trailing separators are dropped, "\" becomes "/", and "/"
  // alone is kept; the 0x8000 flag changes nothing; any other folder is refused; a setting longer
  // than MAX_PATH fails.
  const Case cases[] = {
      {nullptr, CSIDL_COMMON_APPDATA, S_OK, "/var/lib"},
      {"", CSIDL_COMMON_APPDATA, S_OK, "/var/lib"},
      {"/srv/data", CSIDL_COMMON_APPDATA, S_OK, "/srv/data"},
      {"/srv/data//", CSIDL_COMMON_APPDATA, S_OK, "/srv/data"},
      {"\\srv\\data\\", CSIDL_COMMON_APPDATA, S_OK, "/srv/data"},
      {"/", CSIDL_COMMON_APPDATA, S_OK, "/"},
      {"/srv/data", CSIDL_COMMON_APPDATA | 0x8000, S_OK, "/srv/data"},  // "create" flag
      {"/srv/data", 0x001a, E_INVALIDARG, ""},  // the user's own application data
      {tooLong.c_str(), CSIDL_COMMON_APPDATA, E_FAIL, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("SL_COMMON_APPDATA", c.setting);
    // "stale" shows that every failing case empties the buffer instead of leaving it as it was.
    char path[MAX_PATH] = "stale";
    EXPECT_EQ(SHGetFolderPathA(nullptr, c.folder, nullptr, SHGFP_TYPE_DEFAULT, path), c.result)
        << (c.setting ? c.setting : "unset");
    EXPECT_EQ(std::string(path), c.path) << (c.setting ? c.setting : "unset");
  }
  // A null output buffer is refused.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}

}  // namespace
