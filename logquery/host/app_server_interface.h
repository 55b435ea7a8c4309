// TAppServerInterface: the module's single way to the application server. The entity layer
// calls the server only through the module-wide instance (`AppServer()`, module_state.h),
// created at load with no owner and destroyed at unload.
//
// Connections. The host holds one shared reference to each server object ("Icomm" and
// "IGeneral") in HostShare. Every call first runs `ConnectIcomm` / `ConnectIGeneral`: with no
// shared reference it asks Linkpool for one; with one it sends the probe (307 / 309), and when
// the probe fails it frees that pooled connection, asks Linkpool for a fresh one and shares it.
// There is exactly one such reconnect per call; a call that then fails raises its error.
//
// Texts are 8-bit texts in the host code page; they travel as UTF-16 and come back converted.
// Data packets and descriptor streams travel compressed (platform/dataset/packet_compression.h);
// an Empty variant travels as it is.
//
// Errors. Every failure reaching the server (no connection, a refused call) and every error text
// the server answers raises EServerError with the text in the host code page. Operations 301 to
// 306 report errors by answering a text instead of their result; 323 by a text that starts with
// "函数". A packet that does not decompress raises PacketError (util.h), a number that does not
// convert ConvertError (convert.h).
//
// Contract: user-interface thread only; calls are synchronous. The search diagnostics are
// module-wide values that each SearchClass overwrites.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hosts/client/server_interface.h"
#include "platform/core/date_time.h"
#include "platform/core/variant.h"

namespace logquery {

// An error of the application server or of the way to it; the message is 8-bit host text.
class EServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The timing of the last SearchClass call.
struct SearchDiagnostics {
  core::DateTime callReturned = 0;  // when 304 returned (also when it failed)
  core::DateTime decompressed = 0;  // when the packet was decompressed (timing mode only)
  std::array<core::DateTime, 5> serverTimes = {};  // the server's stamps (timing mode only)
  // Normal mode: the row count the server sent beside the packet, or -1 for a bare packet.
  // Timing mode: the compressed packet's size minus one.
  std::int32_t lastSearchCount = 0;
};

const SearchDiagnostics& LastSearch();

// The column list that asks SearchClass for the server's timing.
inline constexpr std::string_view kSearchTimingColumns = "@TIME@";

class TAppServerInterface {
 public:
  TAppServerInterface() = default;
  TAppServerInterface(const TAppServerInterface&) = delete;
  TAppServerInterface& operator=(const TAppServerInterface&) = delete;

  // 301: the decompressed data packet of the SQL text.
  core::Variant ExecSql(std::string_view sql) const;
  // 323: the next key value of the class's property.
  std::int64_t GetNewKeyValue(std::int32_t classNumber, std::int32_t propertyNumber) const;
  // 302: the decompressed descriptor stream in the language kind.
  core::Variant GetClassDesc(std::int32_t classNumber, std::int32_t langType) const;
  // 303: the decompressed data packet of the class's rows that meet the condition.
  core::Variant ReadClass(const core::Variant& descriptor, std::string_view condition) const;
  // 304: the decompressed data packet; sets the search diagnostics. In timing mode (`columns`
  // exactly "@TIME@") the login goes bare, otherwise with "@" in front.
  core::Variant SearchClass(const core::Variant& descriptor, std::string_view columns,
                            std::string_view condition, std::string_view order) const;
  // 305: true when the server answers 1.
  bool SaveClass(const core::Variant& descriptor, const core::Variant& changes,
                 std::string_view text) const;
  // 306: the descriptors and change packets as two variant arrays with the bounds of
  // `descriptors`, each element compressed on its own; true when the server answers 1.
  bool SaveClasses(const core::Variant& descriptors, const core::Variant& changes,
                   std::string_view text) const;

  // The current value named `name` ("CurOrgCode", "CurUserID", "CurLoginID", ...; exact case)
  // as text, read from the session now; the user id as its decimal text. An unknown name leaves
  // `result` unchanged. Raises ConvertError when "CurUserID" is asked and the user id is not an
  // integer.
  void GetCurValue(std::string_view name, std::string* result) const;

  // 334: records an error in the server's log; the answer is not looked at, failures raise.
  void WriteErrorLog(std::string_view login, std::string_view location,
                     std::string_view message) const;
};

// The shared interfaces, connected and probed as described above (never null).
hostclient::ServerRef ConnectIcomm();
hostclient::ServerRef ConnectIGeneral();

// IGeneral 349 with the login, table, column list and condition enciphered (TUDesCrypt under
// the deployment's key text). Answers the server's result: negative = error (`*errorText` says
// why), 0 = no rows, positive = rows found; `*data` is the decompressed packet.
std::int32_t QueryGeneral(std::string_view table, std::string_view columns,
                          std::string_view condition, std::string* errorText, core::Variant* data);

// QueryGeneral's first row: a variant array (bounds 0 to field count - 1) of the fields' texts
// when rows were found, Empty when none; `*resultCode` (when not null) gets QueryGeneral's
// result. A negative result raises EServerError "发生错误:" followed by the server's text.
core::Variant LookupRow(std::string_view table, std::string_view columns,
                        std::string_view condition, std::int32_t* resultCode = nullptr);

}  // namespace logquery
