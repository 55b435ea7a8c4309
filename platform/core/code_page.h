// Code pages: conversion of 8-bit text between the code pages of the deployment and Unicode.
//
// The deployment's 8-bit text is in the host code page (setting SL_CODE_PAGE, default 936).
// Code page numbers are the Windows ones: 936 is converted as GB18030 so that no character is
// lost, 950 as Big5, 1252 as Windows-1252, 65001 is UTF-8. Any other number is taken as 936.
//
// Replacement: output in UTF-16 or UTF-8 (including code page 65001) gets one U+FFFD for each
// malformed or unassigned input sequence (for UTF-8 input, each maximal ill-formed subpart);
// output in 936, 950 or 1252 gets one "?" for each character it cannot hold and for each lone
// surrogate or ill-formed UTF-8 subpart. A bad character never loses the rest of the text.
// Text that is plain ASCII is copied without a converter.
//
// Thread safety: all functions may be called from any thread (each thread keeps its own
// converters). `SetHostCodePage` is an atomic store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kCodePageUtf8 = 65001;

// The host code page: the value set by `SetHostCodePage`, else the setting (read once; a value
// that is not a known code page gives 936). Always a known code page.
int HostCodePage();
// Replaces the host code page for this process (tests, hosts that know better); an unknown
// code page is taken as 936, and 0 goes back to the setting.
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
// Number of bytes of the character that starts at `pos`; 0 when `pos` is at or past the end.
// 936: 2 for a lead byte with a trail of 0x40-0xFE (not 0x7F), 4 for the GB18030 four-byte form
// (lead, 0x30-0x39, lead, 0x30-0x39), else 1. 950: 2 for a lead byte with a trail of 0x40-0x7E
// or 0xA1-0xFE, else 1. 65001: the length of the sequence or of its ill-formed part. A lead
// byte whose character is cut short by the end of the text, or followed by a byte that cannot
// continue it, counts 1: a byte that cannot belong to the character is never swallowed.
std::size_t CharLength(std::string_view text, std::size_t pos, int codePage);
// Number of characters of the text in the code page (steps of `CharLength`).
std::size_t CountChars(std::string_view text, int codePage);

}  // namespace core
