// The utility objects.
#include "logquery/host/util.h"

#include <cassert>

#include "logquery/crypt/des_crypt.h"
#include "logquery/host/module_state.h"
#include "logquery/host/net_error_log.h"
#include "platform/core/code_page.h"
#include "platform/dataset/packet_compression.h"
#include "platform/vcl/application.h"

namespace logquery {
namespace {

// Position of the first `separator` that starts at a character boundary, or npos.
std::size_t FindAtCharacter(std::string_view text, std::string_view separator) {
  // An empty separator would otherwise match at position 0; npos instead makes TextSide give the
  // whole text on the left and "" on the right.
  if (separator.empty()) return std::string_view::npos;
  const int codePage = core::HostCodePage();
  // Stepping by CharLength tries the separator only where a character starts, so a trail byte
  // equal to a separator byte is never matched.
  for (std::size_t pos = 0; pos < text.size(); pos += core::CharLength(text, pos, codePage)) {
    if (text.substr(pos, separator.size()) == separator) return pos;
  }
  return std::string_view::npos;
}

}  // namespace

// The caption is converted to the host code page once, and every box from this object reuses it.
TUApp::TUApp() : caption_(core::Utf8ToHost("Kavrin商业")) {}

// Shared path of the four Show methods, differing only in the icon. The owner is read from
// ModuleApplication at each call, so a later SetModuleApplication also applies to TUApp objects
// that already exist.
void TUApp::Show(std::string_view text, vcl::MsgIcon icon) const {
  vcl::Application* application = ModuleApplication();
  assert(application != nullptr && "message boxes need a loaded module");
  application->MessageBox(text, caption_, vcl::MsgButtons::kOk, icon);
}

void TUApp::ShowInfo(std::string_view text) const { Show(text, vcl::MsgIcon::kInformation); }
void TUApp::ShowError(std::string_view text) const { Show(text, vcl::MsgIcon::kStop); }
void TUApp::ShowWarning(std::string_view text) const { Show(text, vcl::MsgIcon::kExclamation); }
void TUApp::ShowNotice(std::string_view text) const { Show(text, vcl::MsgIcon::kInformation); }

bool TUApp::Confirm(std::string_view text) const {
  vcl::Application* application = ModuleApplication();
  assert(application != nullptr && "message boxes need a loaded module");
  // Any result other than kYes gives false.
  return application->MessageBox(text, caption_, vcl::MsgButtons::kYesNo,
                                 vcl::MsgIcon::kQuestion) == vcl::ModalResult::kYes;
}

// Checks the type before compressing. A variant that is neither Empty nor a byte array has Bytes()
// called on it only for the VariantError that raises, so that input fails with VariantError rather
// than PacketError.
core::Variant TUApp::CompressPacket(const core::Variant& packet) const {
  if (!packet.IsEmpty() && !packet.IsByteArray()) (void)packet.Bytes();  // raises VariantError
  core::Variant compressed;
  std::string error;
  // A failure reported by the platform routine is rethrown as PacketError, keeping its message.
  if (!dataset::CompressPacket(packet, &compressed, &error)) throw PacketError(error);
  return compressed;
}

// There is no type check on this side: every failure, including bytes that are not a zlib stream,
// comes back as PacketError.
core::Variant TUApp::DecompressPacket(const core::Variant& packet) const {
  core::Variant plain;
  std::string error;
  if (!dataset::DecompressPacket(packet, &plain, &error)) throw PacketError(error);
  return plain;
}

// The parsed value is thrown away; only whether parsing succeeds matters, under the short date
// format in force at the call.
bool TUApp::IsValidDate(std::string_view text) const {
  core::DateTime value = 0;
  return core::TryStrToDate(text, &value);
}

bool TUApp::IsValidTime(std::string_view text) const {
  core::DateTime value = 0;
  return core::TryStrToTime(text, &value);
}

void TUApp::WriteNetErrorLog(std::string_view user, std::string_view location,
                             std::string_view reason) const {
  // The log path is rebuilt on every call from ExeDir and kNetErrorLogName, and the entry is
  // stamped with the current time.
  AppendNetErrorLog(TUSystem().ExeDir() + kNetErrorLogName, user, location, reason, core::Now());
}

std::string TUString::DateText(core::DateTime value) const {
  return core::FormatDateTime("yyyy-mm-dd", value);
}

std::string TUString::TimeText(core::DateTime value) const {
  return core::FormatDateTime("hh:nn:ss", value);
}

std::string TUString::TextBefore(std::string_view text, std::string_view separator) const {
  return TextSide(text, separator, "L");
}

std::string TUString::TextAfter(std::string_view text, std::string_view separator) const {
  return TextSide(text, separator, "R");
}

// TextBefore and TextAfter both go through this one search, so they agree on which separator
// counts. Example: "a=b=c" with "=" finds position 1, giving "a" on the left and "b=c" on the
// right.
std::string TUString::TextSide(std::string_view text, std::string_view separator,
                               std::string_view side) const {
  const std::size_t pos = FindAtCharacter(text, separator);
  if (side == "L" || side == "l") {
    return std::string(pos == std::string_view::npos ? text : text.substr(0, pos));
  }
  if (side == "R" || side == "r") {
    return pos == std::string_view::npos ? std::string()
                                         : std::string(text.substr(pos + separator.size()));
  }
  return {};
}

// Splits `chars` into whole characters first, then walks `text` character by character and keeps
// each one that equals none of them, so a byte in `chars` removes only characters made of exactly
// that byte.
std::string TUString::RemoveChars(std::string_view text, std::string_view chars) const {
  const int codePage = core::HostCodePage();
  std::vector<std::string_view> removed;
  for (std::size_t pos = 0; pos < chars.size();) {
    const std::size_t length = core::CharLength(chars, pos, codePage);
    removed.push_back(chars.substr(pos, length));
    pos += length;
  }
  std::string result;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string_view character = text.substr(pos, core::CharLength(text, pos, codePage));
    bool drop = false;
    // Each character of `text` is compared with every removed character, so the cost grows with
    // the size of both texts.
    for (std::string_view r : removed) drop = drop || r == character;
    if (!drop) result += character;
    pos += character.size();
  }
  return result;
}

// Only one-byte characters can act as separators. `start` moves past each separator, and a piece
// is stored only when it is non-empty, which drops doubled, leading and trailing separators.
bool TUString::SplitText(std::string_view text, char separator,
                         std::vector<std::string>* list) const {
  list->clear();
  const int codePage = core::HostCodePage();
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = core::CharLength(text, pos, codePage);
    if (length == 1 && text[pos] == separator) {
      if (pos > start) list->emplace_back(text.substr(start, pos - start));
      start = pos + 1;
    }
    pos += length;
  }
  // Stores the tail after the last separator, or the whole text when there is no separator.
  if (text.size() > start) list->emplace_back(text.substr(start));
  return true;
}

// Converts to the host code page first, so the cipher sees the same bytes an 8-bit caller would
// pass, then widens the result back to UTF-16.
std::u16string TUString::EncipherText(std::u16string_view text) const {
  return core::HostToUtf16(TUDesCrypt().EncryptText(core::Utf16ToHost(text)));
}

std::string TUSystem::ExeDir() const {
  const std::string exe = vcl::ExecutablePath();
  // Keeps everything up to and including the last slash. With no slash, rfind gives npos, npos + 1
  // wraps to 0 and the answer is "".
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace logquery
