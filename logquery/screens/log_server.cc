/*
 * Wraps two remote operations on the host's shared server connections: reading the server's date
 * and clearing a range of log entries. Invoke sends an operation number and an argument vector,
 * and turns a failed call into EServerError carrying the server's error text. The argument vector
 * is passed by reference, so the clearing call can read the server's by-reference outputs back out
 * of it afterwards. Text goes out through Text, converted from the host code page to UTF-16, and
 * comes back through HostTextOf.
 */
#include "logquery/screens/log_server.h"

#include <exception>
#include <vector>

#include "hosts/client/server_interface.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/session.h"
#include "platform/core/code_page.h"
#include "platform/core/variant.h"
#include "platform/net/wire.h"

namespace logquery {
namespace {

constexpr std::int32_t kOpServerDate = 329;
constexpr std::int32_t kOpClearLogs = 316;

// Builds one argument from host-code-page text converted to UTF-16; byRef marks a slot the server
// may write back into.
net::Argument Text(std::string_view hostText, bool byRef = false) {
  return {core::Variant(core::HostToUtf16(hostText)), byRef};
}

// Only a false return counts as failure; the error text arrives as UTF-8 and is converted to the
// host code page before it is thrown.
core::Variant Invoke(const hostclient::ServerRef& server, std::int32_t operation,
                     std::vector<net::Argument>& args) {
  core::Variant result;
  std::string error;
  if (!server->Invoke(operation, args, &result, &error)) {
    throw EServerError(core::Utf8ToHost(error));
  }
  return result;
}

// Empty or null gives an empty string, a wide string is converted from UTF-16, and anything else
// counts only if it converts to a byte string.
std::string HostTextOf(const core::Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return {};
  if (value.VarType() == core::kVarWideString) return core::Utf16ToHost(value.ToWideString());
  std::string text;
  return value.TryToByteString(&text) ? text : std::string();
}

}  // namespace

core::DateTime ServerDate() {
  std::vector<net::Argument> none;
  const core::Variant answer = Invoke(ConnectIcomm(), kOpServerDate, none);
  core::DateTime value = 0;
  // A reply that is not a date is treated as a failure, even though the call itself got through.
  if (!answer.TryToDate(&value)) {
    throw EServerError(core::Utf8ToHost("应用服务器没有回答日期"));
  }
  return value;
}

ClearLogsResult ClearLogsOnServer(std::string_view logType, std::string_view beginText,
                                  std::string_view endText) {
  // The order matters: slots 5 and 6 are the by-reference result code and message that are read
  // back below by index.
  std::vector<net::Argument> args = {Text(GetCurLoginId()), Text(GetCurOrgCode()),
                                     Text(logType),         Text(beginText),
                                     Text(endText),         {core::Variant(std::int32_t{-1}), true},
                                     Text("", true)};
  (void)Invoke(ConnectIGeneral(), kOpClearLogs, args);
  ClearLogsResult out;
  // A server that leaves the result as it was sent has not cleared anything.
  if (!args[5].value.TryToInt32(&out.result)) out.result = -1;
  // The message is read whatever the result, and is empty when the server leaves slot 6 empty or
  // null.
  out.message = HostTextOf(args[6].value);
  return out;
}

}  // namespace logquery
