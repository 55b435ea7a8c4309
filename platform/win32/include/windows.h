/* A Win32 subset on POSIX.
 *
 * Code written against these functions builds unchanged against the real Windows API: names,
 * C signatures and documented behaviour are Windows', for the functions offered here only.
 * Differences that follow from the platform:
 *   - Paths use "/" where Windows writes "\"; a "\" in a path given to these functions is read
 *     as "/". The root "/" plays the part of the drive.
 *   - The registry is a text file (setting SL_REGISTRY, see the registry section below)
 *     holding HKEY_LOCAL_MACHINE only.
 *   - LoadLibraryA maps a file name ending in ".dll" (any case) to the same name ending in ".so".
 *   - GetACP derives the code page from the locale's character set (setting SL_ACP overrides).
 *   - Read-only is the absence of every write permission bit.
 *   - File names compare without regard to ASCII case where Windows finds existing files: the
 *     profile functions (reads and writes), CreateFileA, GetFileAttributesA,
 *     SetFileAttributesA and LoadLibraryA of a path with a folder look first for the exact name
 *     and, when it does not exist, for a name in the same folder that differs only in ASCII
 *     case (the first in byte order when several do); a missing folder on the way is looked for
 *     the same way. When nothing matches, the name is used as given, so a new file is created
 *     with exactly that name. Other functions (DeleteFileA, CopyFileA, MoveFileExA, the
 *     folder functions) take names as they are.
 * Every function sets the thread's last error (GetLastError) on failure.
 */
/* A C header: standard C has no "#pragma once", so it keeps a guard every C compiler honours. */
#ifndef SL_PLATFORM_WIN32_WINDOWS_H_
#define SL_PLATFORM_WIN32_WINDOWS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef uintptr_t ULONG_PTR;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HMODULE;
typedef HMODULE HINSTANCE;
typedef long (*FARPROC)(void);
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef struct SlRegKey* HKEY;
typedef HKEY* PHKEY;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

/* Error codes (GetLastError and registry results). */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_DIRECTORY 267L
#define ERROR_NO_MORE_ITEMS 259L

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);

/* ---- INI profile files ------------------------------------------------------------------- */
/* Section and key names compare without regard to ASCII case; blanks around names and values
 * are trimmed; a value enclosed in double quotes loses them on reading. So that every value
 * without line breaks reads back exactly as written, the writer encloses in double quotes a
 * value that has blanks at either end or that itself starts and ends with a double quote.
 * Lines whose first non-blank byte is ";" or "#" are comments; lines without "=" and lines
 * before the first section are no entries either. All of them are kept when a key is written.
 * Of two sections (or two keys of a section) with the same name the first is read and written.
 * LF and CRLF line ends are read; LF is written.
 * A file name without "/" is looked for in the folder of setting SL_PROFILE_DIR (default: the
 * current folder).
 *
 * Reads: a missing file, section or key gives the default (NULL: the empty text; trailing
 * blanks of the default are dropped) and last error ERROR_FILE_NOT_FOUND. Results are cut to
 * the buffer: a string to size-1 bytes and a NUL (the answer is the number of bytes copied);
 * the lists (section names for a NULL appName, key names for a NULL keyName, "key=value"
 * items of GetPrivateProfileSectionA) are NUL-separated and end with one more NUL, and a cut
 * list ends with two NULs at the end of the buffer and answers size-2. A missing section gives
 * an empty list. GetPrivateProfileIntA answers the leading decimal number of the value, the
 * default when the key is missing or its value is empty, and 0 when the value is negative or
 * not a number.
 *
 * Writes: a new key goes at the end of its section, a new section at the end of the file; the
 * file and the section are created when missing; everything else in the file stays as it was.
 * A key, section or value that could not read back as written (a line break anywhere, "=" in
 * a key or "]" in a section name, a key starting with "[", ";" or "#") is refused with
 * ERROR_INVALID_PARAMETER. Every write replaces the file in one step as win32::ReplaceFileContents
 * does (platform/win32/atomic_file.h: new file beside the file, flushed, renamed over the old
 * one, folder flushed, permission bits kept, a symbolic link followed to its target and kept);
 * writers of one file in all processes are serialised by its win32::FileWriteLock
 * (platform/win32/file_lock.h), and each write re-reads the file under that lock, so that no
 * writer puts back a copy older than another's change. A write that does not reach
 * the file answers FALSE (ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED for a
 * read-only file, ERROR_DISK_FULL, ...) and leaves the old file intact. A write that changes
 * nothing (the value is already there, the key or section to delete is missing) does not touch
 * the file.
 *
 * Parsed files are cached per full path; reads re-read them when the file's inode, size or
 * modification time changes. All functions may be called from several threads. */
DWORD WINAPI GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue,
                                      LPSTR returnedString, DWORD size, LPCSTR fileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue,
                                  LPCSTR fileName);
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size,
                                       LPCSTR fileName);
/* keyName NULL deletes the section (every section of that name); string NULL deletes the key
 * (every copy of it in the section). All three of appName, keyName and string NULL is
 * Windows' cache flush and answers TRUE: nothing waits to be written here. */
BOOL WINAPI WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string,
                                       LPCSTR fileName);
/* Replaces every key of the section with the items of `string` ("key=value", each
 * NUL-terminated, the list closed by one more NUL; an empty list leaves the section empty),
 * creating the section at the end of the file, and the file, when missing: one replace of the
 * file, so that readers and a crash see the old section or the new one, never a mix. The lines
 * of the section that readers see are replaced up to its last line that is no comment or blank;
 * comments and blank lines behind it and the rest of the file stay. An item without "=", or one
 * whose key or value could not read back as written, refuses the whole list with
 * ERROR_INVALID_PARAMETER. A NULL `string` deletes the section. Writes otherwise as
 * WritePrivateProfileStringA: locked, re-read, permission bits and links kept, not touched when
 * the section already holds the list. */
BOOL WINAPI WritePrivateProfileSectionA(LPCSTR appName, LPCSTR string, LPCSTR fileName);

/* ---- Registry ---------------------------------------------------------------------------- */
/* HKEY_LOCAL_MACHINE only, kept in the text file named by setting SL_REGISTRY and re-read when
 * it changes. The file holds one section per key and one line per value:
 *     [SOFTWARE\Ostrel\Nep]
 *     datapath=sz:/srv/nep/data
 *     Language=dword:936
 * (types sz, expand_sz, dword and hex(N) with the data in hexadecimal; "%" with two hexadecimal
 * digits stands for a byte that could not be written as it is; see registry.cc). Every change
 * rewrites the file in one step and creates its folder when missing; changes hold the file's
 * win32::FileWriteLock and start from the file as it is under that lock, so that writers in
 * several processes (slreg among them) lose nothing.
 * Key and value names compare without regard to ASCII case; "\" and "/" separate key levels.
 * Results are Windows' error codes: a missing key or value is ERROR_FILE_NOT_FOUND, a handle
 * without KEY_QUERY_VALUE (KEY_SET_VALUE, KEY_CREATE_SUB_KEY) cannot read (write, create
 * below) and gets ERROR_ACCESS_DENIED, a file that cannot be written gives the error of the
 * write. REG_SZ and REG_EXPAND_SZ data are text up to the first NUL; their sizes count the NUL.
 * Size protocol of RegQueryValueExA and RegEnumValueA: NULL data answers the size in *dataSize;
 * a buffer smaller than the data answers ERROR_MORE_DATA and the size needed. A value name
 * NULL or "" is the key's default value. A failed open or create sets *result to NULL.
 * Handles stay valid until RegCloseKey; closing HKEY_LOCAL_MACHINE does nothing. All functions
 * may be called from several threads. */
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className,
                               DWORD options, REGSAM desired, void* security, PHKEY result,
                               LPDWORD disposition);
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataSize);
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataSize);
/* The value at `index` (0-based, in the order of the file): its name into `valueName`, whose
 * size *valueNameSize counts the NUL and on success becomes the name's length without it
 * (ERROR_MORE_DATA when the name does not fit); type and data as RegQueryValueExA. An index
 * past the last value answers ERROR_NO_MORE_ITEMS. */
LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS WINAPI RegCloseKey(HKEY key);

/* ---- Modules ----------------------------------------------------------------------------- */
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4

/* A module handle is the dynamic loader's handle; the program's handle looks up symbols in the
 * program and the libraries it was started with. Libraries load with every symbol bound at once
 * and their names kept to themselves. A file name without "/" is searched as the loader searches
 * (LD_LIBRARY_PATH, the run path, the system folders), not in the program's folder; a relative
 * path starts from the current folder. A failed load, of the file or of a library it needs, is
 * ERROR_MOD_NOT_FOUND. GetProcAddress knows names only (an ordinal is ERROR_PROC_NOT_FOUND).
 * Handles of GetModuleHandleA and of GetModuleHandleExA with
 * GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT stay valid only while the module stays loaded;
 * GetModuleHandleExA without that flag counts a reference that FreeLibrary gives back. */

/* The full path of the module's file; NULL module: the program's executable. A path that does
 * not fit is cut to size-1 characters and a NUL, answering size with ERROR_INSUFFICIENT_BUFFER. */
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
/* NULL name: the program's executable. A loaded library is found by the path it was loaded
 * from or by its file name alone. */
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
/* With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address and the answer is the
 * module that contains it (the program for an address of the program): a library asks for its
 * own file name this way. */
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

/* ---- Processes, threads, time, code page ------------------------------------------------ */
typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

/* Setting SL_ACP when it holds a number; else the character set of the locale named by the
 * environment (LC_ALL, LC_CTYPE, LANG, the first that is set and not empty, as setlocale reads
 * them; the process locale is not changed): GBK, GB2312 and GB18030 give 936, Big5 and
 * Big5-HKSCS 950, UTF-8 65001 (names compared without case, "-" or "_"), any other set and
 * the C locale 1252. A locale name without a character set asks the installed locale. */
UINT WINAPI GetACP(void);
/* Milliseconds since the system started, sleep included; wraps after 49.7 days. */
DWORD WINAPI GetTickCount(void);
DWORD WINAPI GetCurrentProcessId(void);
/* The kernel's thread id (the process id on the main thread). */
DWORD WINAPI GetCurrentThreadId(void);
/* Local time of the TZ time zone, with milliseconds; wDayOfWeek 0 is Sunday. */
void WINAPI GetLocalTime(LPSYSTEMTIME time);
void WINAPI Sleep(DWORD milliseconds);
/* Debugger output goes to standard error. */
void WINAPI OutputDebugStringA(LPCSTR text);

/* ---- Shell folders ----------------------------------------------------------------------- */
#define CSIDL_COMMON_APPDATA 0x0023
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
/* Only CSIDL_COMMON_APPDATA is known (flags in the high byte of `folder` are ignored): the
 * folder of setting SL_COMMON_APPDATA (default /var/lib), without a trailing "/". `path` holds
 * at least MAX_PATH bytes; it is set empty on failure (E_INVALIDARG for another folder, E_FAIL
 * for a folder name of MAX_PATH bytes or more). */
HRESULT WINAPI SHGetFolderPathA(void* owner, int folder, HANDLE token, DWORD flags, LPSTR path);

/* ---- Files and folders ------------------------------------------------------------------- */
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_APPEND_DATA 0x0004
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x1
#define MOVEFILE_COPY_ALLOWED 0x2
#define MOVEFILE_WRITE_THROUGH 0x8
#define COPY_FILE_FAIL_IF_EXISTS 0x00000001
#define COPY_FILE_COPY_SYMLINK 0x00000800
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000

/* Attributes: FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY when no write
 * permission bit is set, FILE_ATTRIBUTE_NORMAL alone for a writable file. Setting
 * FILE_ATTRIBUTE_READONLY clears every write bit, setting attributes without it sets the
 * owner's write bit; other attributes are ignored, and so is read-only on folders (Windows
 * does not honour it there either). As on Windows, and for root too, a read-only file is not
 * opened for writing, deleted or replaced (ERROR_ACCESS_DENIED): clear the attribute first.
 * A missing file is ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND. */
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, void* security);
BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
BOOL WINAPI DeleteFileA(LPCSTR fileName);
/* Copies content, permission bits and times through a temporary file beside the target that
 * is renamed over it, so that a failed copy leaves no partial file. An existing target with
 * failIfExists is ERROR_FILE_EXISTS. Symbolic links: the source is followed (its target's
 * content is copied); a link at the target's name is judged by the file it points to (a
 * read-only one refuses) and is then replaced by the copy itself, the file it pointed to stays. */
BOOL WINAPI CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
/* CopyFileA with flags: COPY_FILE_FAIL_IF_EXISTS is failIfExists; COPY_FILE_COPY_SYMLINK copies
 * a source that is a symbolic link as a link with the same text instead of following it (the
 * no-follow copy, e.g. for rolling over a file opened with FILE_FLAG_OPEN_REPARSE_POINT). No
 * progress routine is offered (non-NULL, or another flag, is ERROR_INVALID_PARAMETER); `data`
 * and `cancel` are ignored. */
BOOL WINAPI CopyFileExA(LPCSTR existingFileName, LPCSTR newFileName, void* progressRoutine,
                        LPVOID data, BOOL* cancel, DWORD copyFlags);
/* An existing target is ERROR_ALREADY_EXISTS; MOVEFILE_REPLACE_EXISTING replaces a file in one
 * step. Between file systems a file is copied and then deleted: always by MoveFileA, by
 * MoveFileExA only with MOVEFILE_COPY_ALLOWED (else error 17, not the same device). A move
 * never follows symbolic links: a link is moved as the link, and a link at the target's name
 * is replaced; a link is not copied between file systems (error 17). */
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

/* File handles. Sharing flags are accepted and not enforced (POSIX files are always shared).
 * FILE_APPEND_DATA without GENERIC_WRITE puts every write at the end the file has at that
 * moment, even when another writer has extended it; GENERIC_WRITE writes at the file pointer.
 * CREATE_ALWAYS and OPEN_ALWAYS set the last error to ERROR_ALREADY_EXISTS when the file was
 * there and to 0 otherwise; CREATE_NEW on an existing file is ERROR_FILE_EXISTS. A folder is
 * not opened (ERROR_ACCESS_DENIED) unless flag 0x02000000 (backup semantics) is given.
 * Symbolic links are followed, except in the last component with FILE_FLAG_OPEN_REPARSE_POINT:
 * a link there is neither opened nor followed (POSIX cannot open the link itself as Windows
 * does), so the open fails with ERROR_ACCESS_DENIED and nothing is created through the link.
 * A dangling link is not followed to create its target either: OPEN_ALWAYS and CREATE_ALWAYS
 * on it fail with ERROR_FILE_NOT_FOUND. Overlapped
 * I/O is not offered. A handle is no longer valid once CloseHandle has closed it. */
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     void* overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      void* overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI CloseHandle(HANDLE object);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SL_PLATFORM_WIN32_WINDOWS_H_ */
