// Code page conversions over the C library's iconv, with our own UTF-8 codec.
#include "platform/core/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/settings.h"
#include "platform/core/thread_annotations.h"

namespace core {
namespace {

constexpr int kDefaultCodePage = 936;
constexpr char16_t kReplacement16 = u'\uFFFD';
constexpr char kReplacement8[] = "\xEF\xBF\xBD";

int Normalise(int codePage) { return IsKnownCodePage(codePage) ? codePage : kDefaultCodePage; }

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// ---- UTF-8 -------------------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at `pos`, or of the maximal ill-formed subpart there
// (Unicode 15, section 3.9, "U+FFFD substitution of maximal subparts"), which is replaced by one
// U+FFFD. `valid` tells which of the two it is. Never 0 while pos < text.size().
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos, bool* valid) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  *valid = false;
  if (lead < 0x80) {
    *valid = true;
    return 1;
  }
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte (Table 3-7)
  if (InRange(lead, 0xC2, 0xDF)) {
    need = 1;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (InRange(lead, 0xF0, 0xF4)) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;  // continuation byte, overlong lead C0/C1, or F5..FF
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < need; ++i, ++length) {
    if (pos + length >= text.size()) return length;
    const auto byte = static_cast<unsigned char>(text[pos + length]);
    const bool ok = i == 0 ? InRange(byte, low, high) : InRange(byte, 0x80, 0xBF);
    if (!ok) return length;
  }
  *valid = true;
  return length;
}

char32_t DecodeUtf8(std::string_view text, std::size_t pos, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (length == 1) return lead;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  return cp;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool valid = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, pos, &valid);
    if (!valid) {
      out.push_back(kReplacement16);
    } else {
      const char32_t cp = DecodeUtf8(text, pos, length);
      if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
      } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      }
    }
    pos += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const bool pair =
          cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (!pair) {
        out.append(kReplacement8);
        continue;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

// Well-formed text comes back unchanged; only ill-formed subparts are replaced.
std::string SanitiseUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool valid = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, pos, &valid);
    if (valid) {
      out.append(text, pos, length);
    } else {
      out.append(kReplacement8);
    }
    pos += length;
  }
  return out;
}

// ---- iconv ---------------------------------------------------------------------------------

enum Unicode { kUtf16 = 0, kUtf8 = 1 };
enum Direction { kToUnicode = 0, kFromUnicode = 1 };

const char* IconvName(int codePage) {
  switch (codePage) {
    case 950:
      return "BIG5";
    case 1252:
      return "CP1252";
    default:
      return "GB18030";  // 936: a superset of GBK that maps every code point
  }
}

const char* UnicodeName(Unicode unicode) {
  if (unicode == kUtf8) return "UTF-8";
  // Our char16_t strings are in host order; the plain "UTF-16" name would add a byte-order mark.
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

inline const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// iconv descriptors carry shift state and are not safe to share between threads, and opening
// one costs a module lookup: a conversion borrows a descriptor from a process-wide pool and
// gives it back. (A thread-local cache would need no lock, but a thread-local object with a
// destructor pins every shared object that links this code: dlclose would never unload it.)
class IconvPool {
 public:
  IconvPool() = default;
  IconvPool(const IconvPool&) = delete;
  IconvPool& operator=(const IconvPool&) = delete;
  ~IconvPool() {
    for (auto& idle : idle_)
      for (iconv_t cd : idle) iconv_close(cd);
  }

  // Answers kNoIconv when the C library lacks the conversion.
  iconv_t Take(int slot, int codePage, Unicode unicode, Direction direction) EXCLUDES(lock_) {
    {
      const MutexLock guard(lock_);
      std::vector<iconv_t>& idle = idle_[slot];
      if (!idle.empty()) {
        iconv_t cd = idle.back();
        idle.pop_back();
        return cd;
      }
    }
    return direction == kToUnicode ? iconv_open(UnicodeName(unicode), IconvName(codePage))
                                   : iconv_open(IconvName(codePage), UnicodeName(unicode));
  }

  void Give(int slot, iconv_t cd) EXCLUDES(lock_) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    const MutexLock guard(lock_);
    idle_[slot].push_back(cd);
  }

 private:
  Mutex lock_;
  std::vector<iconv_t> idle_[3 * 2 * 2] GUARDED_BY(lock_);
};

IconvPool& Pool() {
  // Constructed on first use, so that code running from another library's start-up finds it.
  static IconvPool pool;
  return pool;
}

// A descriptor borrowed for one conversion.
class IconvLease {
 public:
  IconvLease(int codePage, Unicode unicode, Direction direction)
      : slot_(((codePage == 950    ? 1
                : codePage == 1252 ? 2
                                   : 0) *
                   2 +
               unicode) *
                  2 +
              direction),
        cd_(Pool().Take(slot_, codePage, unicode, direction)) {}
  IconvLease(const IconvLease&) = delete;
  IconvLease& operator=(const IconvLease&) = delete;
  ~IconvLease() {
    if (cd_ != kNoIconv) Pool().Give(slot_, cd_);
  }
  iconv_t Get() const { return cd_; }

 private:
  int slot_;
  iconv_t cd_;
};

// Runs a whole conversion. On input that iconv refuses (malformed, unmappable or cut short) the
// `skip` callback answers how many input bytes to drop at that byte offset, and `replacement`
// takes their place, so one bad character never loses the rest of the text.
template <typename Out, typename Skip>
Out Convert(iconv_t cd, const char* input, std::size_t inputBytes, std::size_t outputUnits,
            std::basic_string_view<typename Out::value_type> replacement, Skip skip) {
  using Unit = typename Out::value_type;
  Out out(outputUnits + replacement.size(), Unit{});
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputBytes;
  std::size_t used = 0;  // bytes of `out` written so far
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(out.data()) + used;
    std::size_t outLeft = out.size() * sizeof(Unit) - used;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    used = out.size() * sizeof(Unit) - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    const std::size_t drop = std::min(inLeft, skip(static_cast<std::size_t>(in - input)));
    in += drop;
    inLeft -= drop;
    const std::size_t needUnits = used / sizeof(Unit) + replacement.size();
    if (needUnits > out.size()) out.resize(needUnits * 2);
    std::memcpy(reinterpret_cast<char*>(out.data()) + used, replacement.data(),
                replacement.size() * sizeof(Unit));
    used += replacement.size() * sizeof(Unit);
  }
  out.resize(used / sizeof(Unit));
  return out;
}

template <typename Text>
bool IsAscii(Text text) {
  return std::all_of(text.begin(), text.end(),
                     [](auto unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

template <typename Out, typename In>
Out Widen(In text) {
  Out out(text.size(), typename Out::value_type{});
  std::transform(text.begin(), text.end(), out.begin(),
                 [](auto unit) { return static_cast<typename Out::value_type>(unit); });
  return out;
}

// Code page -> UTF-8 or UTF-16.
template <typename Out>
Out CodePageToUnicode(std::string_view text, int codePage, Unicode unicode,
                      std::basic_string_view<typename Out::value_type> replacement) {
  if (IsAscii(text)) return Widen<Out>(text);
  const IconvLease lease(codePage, unicode, kToUnicode);
  const iconv_t cd = lease.Get();
  auto skip = [&](std::size_t pos) { return CharLength(text, pos, codePage); };
  if (cd == kNoIconv) {
    Out out;
    for (std::size_t pos = 0; pos < text.size(); pos += skip(pos)) {
      const auto byte = static_cast<unsigned char>(text[pos]);
      if (byte < 0x80) {
        out.push_back(static_cast<typename Out::value_type>(byte));
      } else {
        out.append(replacement);
      }
    }
    return out;
  }
  // One input byte never yields more than one UTF-16 unit or three UTF-8 bytes.
  const std::size_t units = unicode == kUtf16 ? text.size() : text.size() * 3;
  return Convert<Out>(cd, text.data(), text.size(), units, replacement, skip);
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
  if (IsAscii(text)) return Widen<std::string>(text);
  auto skipUnits = [&](std::size_t unit) -> std::size_t {
    const bool pair = unit + 1 < text.size() && text[unit] >= 0xD800 && text[unit] <= 0xDBFF &&
                      text[unit + 1] >= 0xDC00 && text[unit + 1] <= 0xDFFF;
    return pair ? 2 : 1;
  };
  const IconvLease lease(codePage, kUtf16, kFromUnicode);
  const iconv_t cd = lease.Get();
  if (cd == kNoIconv) {
    std::string out;
    for (std::size_t unit = 0; unit < text.size(); unit += skipUnits(unit))
      out.push_back(text[unit] < 0x80 ? static_cast<char>(text[unit]) : '?');
    return out;
  }
  return Convert<std::string>(cd, reinterpret_cast<const char*>(text.data()),
                              text.size() * sizeof(char16_t), text.size() * 2, "?",
                              [&](std::size_t bytePos) {
                                return skipUnits(bytePos / sizeof(char16_t)) * sizeof(char16_t);
                              });
}

std::string Utf8ToCodePage(std::string_view text, int codePage) {
  if (IsAscii(text)) return std::string(text);
  auto skip = [&](std::size_t pos) {
    bool valid = false;
    return Utf8SequenceLength(text, pos, &valid);
  };
  const IconvLease lease(codePage, kUtf8, kFromUnicode);
  const iconv_t cd = lease.Get();
  if (cd == kNoIconv) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size(); pos += skip(pos))
      out.push_back(static_cast<unsigned char>(text[pos]) < 0x80 ? text[pos] : '?');
    return out;
  }
  // A first guess: two-byte UTF-8 letters such as U+00C0 take four bytes in GB18030, and
  // Convert grows the buffer for those.
  return Convert<std::string>(cd, text.data(), text.size(), text.size() + text.size() / 2, "?",
                              skip);
}

// ---- host code page ------------------------------------------------------------------------

std::atomic<int> hostOverride{0};

int ConfiguredCodePage() {
  static const int configured = Normalise(SettingInt(kHostCodePage));
  return configured;
}

}  // namespace

int HostCodePage() {
  const int chosen = hostOverride.load(std::memory_order_relaxed);
  return chosen != 0 ? chosen : ConfiguredCodePage();
}

void SetHostCodePage(int codePage) {
  hostOverride.store(codePage == 0 ? 0 : Normalise(codePage), std::memory_order_relaxed);
}

bool IsKnownCodePage(int codePage) {
  return codePage == 936 || codePage == 950 || codePage == 1252 || codePage == kCodePageUtf8;
}

std::u16string ToUtf16(std::string_view text, int codePage) {
  codePage = Normalise(codePage);
  if (codePage == kCodePageUtf8) return Utf8ToUtf16(text);
  return CodePageToUnicode<std::u16string>(text, codePage, kUtf16,
                                           std::u16string_view(&kReplacement16, 1));
}

std::string FromUtf16(std::u16string_view text, int codePage) {
  codePage = Normalise(codePage);
  if (codePage == kCodePageUtf8) return Utf16ToUtf8(text);
  return Utf16ToCodePage(text, codePage);
}

std::string ToUtf8(std::string_view text, int codePage) {
  codePage = Normalise(codePage);
  if (codePage == kCodePageUtf8) return SanitiseUtf8(text);
  return CodePageToUnicode<std::string>(text, codePage, kUtf8, kReplacement8);
}

std::string FromUtf8(std::string_view text, int codePage) {
  codePage = Normalise(codePage);
  if (codePage == kCodePageUtf8) return SanitiseUtf8(text);
  return Utf8ToCodePage(text, codePage);
}

std::u16string HostToUtf16(std::string_view text) { return ToUtf16(text, HostCodePage()); }
std::string Utf16ToHost(std::u16string_view text) { return FromUtf16(text, HostCodePage()); }
std::string HostToUtf8(std::string_view text) { return ToUtf8(text, HostCodePage()); }
std::string Utf8ToHost(std::string_view text) { return FromUtf8(text, HostCodePage()); }

bool IsLeadByte(unsigned char byte, int codePage) {
  switch (Normalise(codePage)) {
    case 1252:
      return false;
    case kCodePageUtf8:
      return byte >= 0x80;
    default:
      return InRange(byte, 0x81, 0xFE);
  }
}

std::size_t CharLength(std::string_view text, std::size_t pos, int codePage) {
  if (pos >= text.size()) return 0;
  codePage = Normalise(codePage);
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (codePage == kCodePageUtf8) {
    bool valid = false;
    return Utf8SequenceLength(text, pos, &valid);
  }
  if (!IsLeadByte(lead, codePage) || pos + 1 >= text.size()) return 1;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (codePage == 950) {
    return (InRange(second, 0x40, 0x7E) || InRange(second, 0xA1, 0xFE)) ? 2 : 1;
  }
  // GB18030: two bytes with a trail of 0x40-0xFE except 0x7F, or four bytes lead, digit,
  // lead, digit. A four-byte form that is cut short counts its lead byte alone.
  if (InRange(second, 0x40, 0xFE) && second != 0x7F) return 2;
  if (InRange(second, 0x30, 0x39) && pos + 3 < text.size() &&
      InRange(static_cast<unsigned char>(text[pos + 2]), 0x81, 0xFE) &&
      InRange(static_cast<unsigned char>(text[pos + 3]), 0x30, 0x39)) {
    return 4;
  }
  return 1;
}

std::size_t CountChars(std::string_view text, int codePage) {
  codePage = Normalise(codePage);
  if (codePage == 1252) return text.size();
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos, codePage)) ++count;
  return count;
}

}  // namespace core
