/* Resource libraries of the MFC stand-in: the C API through which a library of strings and dialog
 * templates hands them out by number. The stand-in's resource lookups (resources.h) consume it;
 * the language libraries of addons/uires implement it.
 *
 * A resource library is a shared object (Uires.so for code page 1252, Uires936.so for 936,
 * Uires950.so for 950) that exports the three functions below with C linkage and nothing else.
 * Whoever loads it looks them up by name (GetProcAddress) with the UIRES_*_NAME constants and
 * calls them through the function pointer types below.
 *
 * Texts. Every text is NUL-terminated, in the library's code page (UiresGetCodePage: GB18030
 * bytes for 936, Big5 for 950, Windows-1252 for 1252), and stays valid and unchanged while the
 * library is loaded. A number the library does not hold answers NULL. Format strings take their
 * arguments with printf conversions; the formats of syslog message lines take exactly one "%s".
 *
 * Dialog templates come as text in the form described in dialog_template.h beside this file.
 *
 * Thread safety: all three functions may be called from any thread at any time while the
 * library is loaded; the first call prepares the tables, later calls only look up.
 */
/* A C header: standard C has no "#pragma once", so it keeps a guard every C compiler honours. */
#ifndef SL_PLATFORM_MFC_RESOURCE_LIBRARY_API_H_
#define SL_PLATFORM_MFC_RESOURCE_LIBRARY_API_H_

#ifdef __cplusplus
extern "C" {
#endif

#define UIRES_EXPORT __attribute__((visibility("default")))

/* The code page of every text of the library: 1252, 936 or 950. */
UIRES_EXPORT int UiresGetCodePage(void);
/* The string resource `id`, or NULL. */
UIRES_EXPORT const char* UiresGetString(unsigned int id);
/* The dialog template `id` as text, or NULL. */
UIRES_EXPORT const char* UiresGetDialog(unsigned int id);

typedef int (*UiresGetCodePageFn)(void);
typedef const char* (*UiresGetStringFn)(unsigned int id);
typedef const char* (*UiresGetDialogFn)(unsigned int id);

#define UIRES_GET_CODE_PAGE_NAME "UiresGetCodePage"
#define UIRES_GET_STRING_NAME "UiresGetString"
#define UIRES_GET_DIALOG_NAME "UiresGetDialog"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SL_PLATFORM_MFC_RESOURCE_LIBRARY_API_H_ */
