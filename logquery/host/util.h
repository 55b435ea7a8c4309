// The module's utility objects: `TUApp` (message boxes, date and time checks, packet
// compression, the network error log), `TUString` (text helpers and the argument cipher) and
// `TUSystem` (the program's folder).
//
// They hold no state beyond fixed texts; the module keeps one of each from load to unload
// (module_state.h), and a local one serves as well. Texts are 8-bit text in the host code page
// and split at character boundaries of that code page, so a trail byte that equals an ASCII
// separator is never taken for one.
//
// Contract: user-interface thread only. TUApp's boxes require a loaded module: they are modal
// on `ModuleApplication()` and carry the caption "Kavrin商业".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/core/variant.h"
#include "platform/vcl/message_box.h"

namespace logquery {

// A compressed packet that does not inflate.
class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TUApp {
 public:
  TUApp();

  void ShowInfo(std::string_view text) const;     // OK, information icon
  void ShowError(std::string_view text) const;    // OK, stop icon
  void ShowWarning(std::string_view text) const;  // OK, exclamation icon
  void ShowNotice(std::string_view text) const;   // OK, information icon
  // Yes and No, question icon; true when Yes is chosen.
  bool Confirm(std::string_view text) const;

  // A byte array deflated into a zlib stream at the fastest level, as a new byte array with
  // bounds 0 to size - 1; an Empty variant comes back unchanged. Anything else raises
  // core::VariantError. (platform/dataset/packet_compression.h does the work.)
  core::Variant CompressPacket(const core::Variant& packet) const;
  // The reverse: a zlib stream inflated in 512-byte blocks until the inflater gives no more; an
  // Empty variant comes back unchanged. Raises PacketError when the bytes are not a whole zlib
  // stream: a cut stream is refused rather than taken for a shorter packet.
  core::Variant DecompressPacket(const core::Variant& packet) const;

  // Whether the platform's date (time) parser takes the text (short date format of the user).
  bool IsValidDate(std::string_view text) const;
  bool IsValidTime(std::string_view text) const;

  // Appends an entry to KvNetErr.Log in the program's folder (net_error_log.h); never fails.
  void WriteNetErrorLog(std::string_view user, std::string_view location,
                        std::string_view reason) const;

 private:
  void Show(std::string_view text, vcl::MsgIcon icon) const;

  std::string caption_;
};

class TUString {
 public:
  std::string DateText(core::DateTime value) const;  // "YYYY-MM-DD"
  std::string TimeText(core::DateTime value) const;  // "HH:MM:SS"

  // The part before the first `separator`; the whole text when there is none.
  std::string TextBefore(std::string_view text, std::string_view separator) const;
  // The part after the first `separator`; empty when there is none.
  std::string TextAfter(std::string_view text, std::string_view separator) const;
  // The two in one: side "L" gives TextBefore, "R" TextAfter (either case), anything else "".
  // An empty separator never occurs.
  std::string TextSide(std::string_view text, std::string_view separator,
                       std::string_view side) const;

  // The text without every character that occurs in `chars`.
  std::string RemoveChars(std::string_view text, std::string_view chars) const;

  // Clears `list`, then adds the non-empty pieces between separators in order; answers true.
  bool SplitText(std::string_view text, char separator, std::vector<std::string>* list) const;

  // The text in the host code page, enciphered with TUDesCrypt under the deployment's key text,
  // as wide text: upper-case hexadecimal digits.
  std::u16string EncipherText(std::u16string_view text) const;
};

class TUSystem {
 public:
  // The folder of the running program's executable, ending with "/".
  std::string ExeDir() const;
};

}  // namespace logquery
