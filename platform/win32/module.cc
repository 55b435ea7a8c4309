// Modules of the Win32 stand-in: shared objects through the dynamic loader.
//
// A module handle is the loader's own handle (dlopen), so that GetProcAddress and FreeLibrary
// hand it straight back to the loader. The program's handle is dlopen(NULL): a lookup through it
// searches the program and the libraries loaded with it, as Windows searches the executable.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/text.h"
#include "platform/win32/path.h"

namespace {

// A relative path with a folder made absolute. The folder is resolved, the file name is not: a
// library reached through a link keeps the name it was asked by, as Windows reports the path
// that was loaded.
std::string AbsolutePath(std::string path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.front() == '/') return path;
  char resolved[PATH_MAX];
  if (realpath(path.substr(0, slash).c_str(), resolved) == nullptr) return path;
  std::string absolute(resolved);
  if (absolute.back() != '/') absolute += '/';
  return absolute + path.substr(slash + 1);
}

// The loader's name for a library named as on Windows: "\" read as "/", a ".dll" extension in
// any case becomes ".so", and a relative path with a folder is made absolute here, because the
// loader keeps the name as given and GetModuleFileNameA must answer a full path even after the
// current folder has changed.
std::string LoaderName(LPCSTR fileName) {
  std::string name = win32::NativePath(fileName);
  constexpr std::string_view kDll = ".dll";
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (name.size() - base > kDll.size() &&
      core::EqualsIgnoreCase(std::string_view(name).substr(name.size() - kDll.size()), kDll)) {
    name.replace(name.size() - kDll.size(), kDll.size(), ".so");
  }
  return AbsolutePath(std::move(name));
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The program's own entry has an empty name in the loader's list; a library loaded by a relative
// path outside LoadLibraryA keeps that path there, and is completed against the current folder.
std::string ModulePath(const link_map* map) {
  if (map->l_name == nullptr || map->l_name[0] == '\0') return ProgramPath();
  return AbsolutePath(map->l_name);
}

// A handle on the module described by the loader's entry. The loader finds an entry that is
// already loaded by the very name it keeps, so RTLD_NOLOAD never loads a second copy.
void* HandleOf(const link_map* map, int extraFlags) {
  if (map->l_name == nullptr || map->l_name[0] == '\0') return dlopen(nullptr, RTLD_NOW);
  return dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | extraFlags);
}

// The loaded module whose file has the given base name, for GetModuleHandleA("name.dll") of a
// library that was loaded by path: Windows matches loaded modules by base name.
const link_map* LoadedByBaseName(const std::string& name) {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return nullptr;
  link_map* map = nullptr;
  const bool ok = dlinfo(program, RTLD_DI_LINKMAP, &map) == 0;
  dlclose(program);
  if (!ok) return nullptr;
  for (; map != nullptr; map = map->l_next) {
    if (map->l_name == nullptr || map->l_name[0] == '\0') continue;
    std::string_view path(map->l_name);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (path == name) return map;
  }
  return nullptr;
}

}  // namespace

extern "C" {

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (module == nullptr) {
    path = ProgramPath();
  } else {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = ModulePath(map);
  }
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Cut as Windows cuts since XP: size-1 characters and the NUL, answering size.
  if (path.size() >= size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module)) {
    return nullptr;
  }
  return module;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                           GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (module != nullptr) *module = nullptr;
  if (module == nullptr || (flags & ~kKnown) != 0 ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0 &&
       (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int extraFlags = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0 ? RTLD_NODELETE : 0;

  void* handle = nullptr;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(moduleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
        map != nullptr) {
      handle = HandleOf(map, extraFlags);
    }
  } else if (moduleName == nullptr) {
    handle = dlopen(nullptr, RTLD_NOW);
  } else if (moduleName[0] != '\0') {  // the loader reads "" as the program
    const std::string name = LoaderName(moduleName);
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | extraFlags);
    if (handle == nullptr && name.find('/') == std::string::npos) {
      if (const link_map* map = LoadedByBaseName(name)) handle = HandleOf(map, extraFlags);
    }
  }
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // The loader counted this handle; give the count back when the caller asked for none. The
  // module stays loaded through the references that made it findable.
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0) dlclose(handle);
  *module = handle;
  return TRUE;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = LoaderName(fileName);
  // A bare name goes to the loader's search, which knows no case rule.
  if (name.find('/') != std::string::npos) name = win32::MatchCase(name);
  // RTLD_LOCAL: two plug-ins may export the same names without seeing each other's.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return handle;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  // Windows reads a "name" below 0x10000 as an export ordinal; shared objects have none.
  if (module == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(module == nullptr ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (module == nullptr || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
