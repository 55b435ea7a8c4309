// Code pages: conversion of 8-bit text between the code pages of the deployment and Unicode.
//
// The deployment's 8-bit text is in the host code page (setting SL_CODE_PAGE, default 936).
// Code page numbers are the Windows ones: 936 is converted as GB18030 so that no character is
// lost, 950 as Big5, 1252 as Windows-1252, 65001 is UTF-8. Characters that a target code page
// cannot hold become "?"; malformed input bytes become U+FFFD (towards Unicode) or "?".
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kCodePageUtf8 = 65001;

// The host code page: the value set by `SetHostCodePage`, else the setting.
int HostCodePage();
// Replaces the host code page for this process (tests, hosts that know better).
void SetHostCodePage(int codePage);

// True when the code page is one this layer converts (936, 950, 1252, 65001).
bool IsKnownCodePage(int codePage);

std::u16string ToUtf16(std::string_view text, int codePage);
std::string FromUtf16(std::u16string_view text, int codePage);
std::string ToUtf8(std::string_view text, int codePage);
std::string FromUtf8(std::string_view text, int codePage);

// The same against the host code page.
std::u16string HostToUtf16(std::string_view text);
std::string Utf16ToHost(std::u16string_view text);
std::string HostToUtf8(std::string_view text);
std::string Utf8ToHost(std::string_view text);

// Double-byte stepping: true when `byte` starts a multi-byte character in the code page
// (936: 0x81-0xFE, 950: 0x81-0xFE, 1252: never; 65001: any byte above 0x7F).
bool IsLeadByte(unsigned char byte, int codePage);
// Number of bytes of the character that starts at `pos` (1 at the end of a truncated text).
std::size_t CharLength(std::string_view text, std::size_t pos, int codePage);
// Number of characters of the text in the code page.
std::size_t CountChars(std::string_view text, int codePage);

}  // namespace core
