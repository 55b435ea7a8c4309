// The server operations, the shared connections and the current values by name.
#include "logquery/host/app_server_interface.h"

#include <utility>
#include <vector>

#include "hosts/client/host_share.h"
#include "hosts/client/linkpool.h"
#include "logquery/crypt/des_crypt.h"
#include "logquery/host/convert.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "platform/net/wire.h"

namespace logquery {
namespace {

using core::Variant;
using hostclient::ServerRef;

// The operation numbers the server dispatches on. The answers of 301 to 306 are checked by
// RaiseIfText, while 323 and 349 are checked in their own ways and 334's answer is not checked.
constexpr std::int32_t kOpExecSql = 301;
constexpr std::int32_t kOpGetClassDesc = 302;
constexpr std::int32_t kOpReadClass = 303;
constexpr std::int32_t kOpSearchClass = 304;
constexpr std::int32_t kOpSaveClass = 305;
constexpr std::int32_t kOpSaveClasses = 306;
constexpr std::int32_t kOpGetNewKeyValue = 323;
constexpr std::int32_t kOpWriteErrorLog = 334;
constexpr std::int32_t kOpQueryGeneral = 349;

// How the two server objects are reached through HostShare.
struct SharedObject {
  // name selects the object's GUID setting, probe is the operation that tests a held connection,
  // and get and set read and replace the connection kept in HostShare.
  const char* name;
  std::int32_t probe;
  hostclient::ServerInterface* (*get)();
  void (*set)(hostclient::ServerInterface*);
};

constexpr SharedObject kIcomm{"Icomm", net::kOpProbeIcomm, GetIcomm, SetIcomm};
constexpr SharedObject kIGeneral{"IGeneral", net::kOpProbeIGeneral, GetIGeneral, SetIGeneral};

// Written only by SearchClass and read through LastSearch; fields that a search does not reach
// keep the values of an earlier search.
SearchDiagnostics gLastSearch;

ServerRef Connect(const SharedObject& object) {
  ServerRef shared = ServerRef::Adopt(object.get());
  const std::string address = GetAppServerIp();
  const std::int32_t port = GetAppServerPort();
  const std::string objectId = hostclient::TakeHostText(UGetAppServerGUID(object.name));
  // A held connection is probed with an empty call, and only when the probe fails is it freed and
  // replaced; a missing one is opened. There is one attempt: when HostShare still holds nothing
  // afterwards, EServerError is thrown.
  bool fresh = !shared;
  if (shared) {
    std::vector<net::Argument> none;
    if (!shared->Invoke(object.probe, none, nullptr, nullptr)) {
      // The probe's error is not reported: a dead connection is simply replaced, once.
      FreeConnection(address.c_str(), port, objectId.c_str());
      fresh = true;
    }
  }
  if (fresh) {
    const ServerRef opened =
        ServerRef::Adopt(GetServerInterface(address.c_str(), port, objectId.c_str()));
    object.set(opened.get());
  }
  ServerRef now = ServerRef::Adopt(object.get());
  if (!now) throw EServerError("no connection to the application server");
  return now;
}

// Server texts travel as UTF-16, so host code page text is converted on the way out.
std::u16string Wide(std::string_view hostText) { return core::HostToUtf16(hostText); }

// byRef marks an argument whose value the server may write back.
net::Argument Text(std::string_view hostText, bool byRef = false) {
  return {Variant(Wide(hostText)), byRef};
}

std::u16string LoginText() { return Wide(GetCurLoginId()); }

// One call after the connection check; a failure raises EServerError with its text.
Variant Call(const SharedObject& object, std::int32_t operation, std::vector<net::Argument>& args) {
  // Every operation runs Connect first, so a held connection is probed before each call.
  const ServerRef server = Connect(object);
  Variant result;
  std::string error;
  if (!server->Invoke(operation, args, &result, &error)) {
    // The transport's error text is UTF-8 and is converted to the host code page for EServerError.
    throw EServerError(core::Utf8ToHost(error));
  }
  return result;
}

// The error convention of 301 to 306: a text answer is the error.
void RaiseIfText(const Variant& result) {
  if (result.IsString()) throw EServerError(result.ToByteString());
}

// Packets go to the server compressed and come back compressed; a codec failure raises
// PacketError, not EServerError.
Variant Compress(const Variant& packet) {
  Variant compressed;
  std::string error;
  if (!dataset::CompressPacket(packet, &compressed, &error)) throw PacketError(error);
  return compressed;
}

Variant Decompress(const Variant& compressed) {
  Variant packet;
  std::string error;
  if (!dataset::DecompressPacket(compressed, &packet, &error)) throw PacketError(error);
  return packet;
}

// Texts for the general query are enciphered with TUDesCrypt while still in the host code page,
// and only then widened.
std::u16string Encipher(std::string_view hostText) {
  return Wide(TUDesCrypt().EncryptText(hostText));
}

struct CurrentValue {
  std::string_view name;
  std::string (*read)();
};

// The numeric user id is given as decimal text so that every entry can share the string reader.
std::string CurUserIdText() { return std::to_string(GetCurUserId()); }

constexpr CurrentValue kCurrentValues[] = {
    {"CurOrgCode", GetCurOrgCode},     {"CurOrgName", GetCurOrgName},
    {"CurInOrgCode", GetCurInOrgCode}, {"CurDepCode", GetCurDepCode},
    {"CurDepName", GetCurDepName},     {"CurUserID", CurUserIdText},
    {"CurUserCode", GetCurUserCode},   {"CurUserName", GetCurUserName},
    {"CurKvOrgCode", GetCurKvOrgCode}, {"CurKvOrgName", GetCurKvOrgName},
    {"CurCkCode", GetCurCkCode},       {"CurCkName", GetCurCkName},
    {"CurDutyCode", GetCurDutyCode},   {"CurOrgType", GetCurOrgType},
    {"CurLoginID", GetCurLoginId},
};

}  // namespace

// A linear search by exact, case-sensitive name. An unknown name leaves *result as it was, so
// callers must preset it.
void TAppServerInterface::GetCurValue(std::string_view name, std::string* result) const {
  for (const CurrentValue& value : kCurrentValues) {
    if (value.name == name) {
      *result = value.read();
      return;
    }
  }
}

const SearchDiagnostics& LastSearch() { return gLastSearch; }

ServerRef ConnectIcomm() { return Connect(kIcomm); }
ServerRef ConnectIGeneral() { return Connect(kIGeneral); }

Variant TAppServerInterface::ExecSql(std::string_view sql) const {
  std::vector<net::Argument> args = {{Variant(LoginText())}, Text(sql)};
  const Variant result = Call(kIcomm, kOpExecSql, args);
  RaiseIfText(result);
  // A text answer has already been thrown by RaiseIfText, so what reaches here is treated as a
  // compressed packet and returned decompressed.
  return Decompress(result);
}

std::int64_t TAppServerInterface::GetNewKeyValue(std::int32_t classNumber,
                                                 std::int32_t propertyNumber) const {
  std::vector<net::Argument> args = {
      {Variant(LoginText())}, {Variant(classNumber)}, {Variant(propertyNumber)}};
  const std::string text = Call(kIcomm, kOpGetNewKeyValue, args).ToByteString();
  // The error marker is the two-character word in the host code page, compared byte-wise.
  static const std::string kFunctionWord = core::Utf8ToHost("函数");
  // An answer that begins with the marker word is the server's error text and is thrown as it is;
  // any other answer is parsed by StrToInt64.
  if (text.compare(0, kFunctionWord.size(), kFunctionWord) == 0) throw EServerError(text);
  return StrToInt64(text);
}

Variant TAppServerInterface::GetClassDesc(std::int32_t classNumber, std::int32_t langType) const {
  std::vector<net::Argument> args = {
      {Variant(LoginText())}, {Variant(classNumber)}, {Variant(langType)}};
  const Variant result = Call(kIcomm, kOpGetClassDesc, args);
  RaiseIfText(result);
  return Decompress(result);
}

Variant TAppServerInterface::ReadClass(const Variant& descriptor,
                                       std::string_view condition) const {
  std::vector<net::Argument> args = {
      {Variant(LoginText())}, {Compress(descriptor)}, Text(condition)};
  const Variant result = Call(kIcomm, kOpReadClass, args);
  RaiseIfText(result);
  return Decompress(result);
}

Variant TAppServerInterface::SearchClass(const Variant& descriptor, std::string_view columns,
                                         std::string_view condition, std::string_view order) const {
  const bool timing = columns == kSearchTimingColumns;
  // Only the timing column list asks for the timed answer. Any other search sends the login with a
  // leading "@", so login L becomes "@L", and receives the count form.
  std::u16string login = timing ? LoginText() : std::u16string(u"@").append(LoginText());
  std::vector<net::Argument> args = {{Variant(std::move(login))},
                                     {Compress(descriptor)},
                                     Text(columns),
                                     Text(condition),
                                     Text(order)};
  Variant result;
  try {
    result = Call(kIcomm, kOpSearchClass, args);
  } catch (...) {
    // The return time is stamped whether the call succeeds or throws, so the record of a failed
    // search still shows when it ended.
    gLastSearch.callReturned = core::Now();
    throw;
  }
  gLastSearch.callReturned = core::Now();
  RaiseIfText(result);
  if (!timing) {
    // The count form is an array with the packet at index 0 and the row count at index 1. A bare
    // packet means no count, which is recorded as -1.
    if (result.IsVariantArray()) {
      gLastSearch.lastSearchCount = result.At(1).ToInt32();
      return Decompress(result.At(0));
    }
    gLastSearch.lastSearchCount = -1;
    return Decompress(result);
  }
  // The timed answer must cover indexes 0 to 5: the packet, then five server times.
  if (!result.IsVariantArray() || result.LowBound() > 0 || result.HighBound() < 5) {
    throw EServerError("the timed search answer is not an array of the packet and five times");
  }
  const Variant& compressed = result.At(0);
  // Here the count is the upper bound of the compressed packet when it is an array, not a count
  // sent by the server.
  gLastSearch.lastSearchCount = compressed.IsArray() ? compressed.HighBound() : -1;
  Variant packet = Decompress(compressed);
  gLastSearch.decompressed = core::Now();
  // serverTimes[0..4] take answer elements 1..5 in order; decompressed is stamped after
  // decompression and before these times are read.
  for (std::int32_t i = 0; i < 5; ++i) gLastSearch.serverTimes[i] = result.At(i + 1).ToDate();
  return packet;
}

bool TAppServerInterface::SaveClass(const Variant& descriptor, const Variant& changes,
                                    std::string_view text) const {
  std::vector<net::Argument> args = {
      {Variant(LoginText())}, {Compress(descriptor)}, {Compress(changes)}, Text(text)};
  const Variant result = Call(kIcomm, kOpSaveClass, args);
  RaiseIfText(result);
  std::int32_t saved = 0;
  // True only when the answer converts to the integer 1; any other number, or a non-numeric
  // answer, gives false without an exception.
  return result.TryToInt32(&saved) && saved == 1;
}

bool TAppServerInterface::SaveClasses(const Variant& descriptors, const Variant& changes,
                                      std::string_view text) const {
  // changes must have at least the bounds of descriptors. Each element of both is compressed on
  // its own into new arrays with the same bounds.
  const std::int32_t low = descriptors.LowBound();
  const std::int32_t high = descriptors.HighBound();
  Variant packedDescriptors = Variant::MakeVariantArray(low, high);
  Variant packedChanges = Variant::MakeVariantArray(low, high);
  // The index runs in 64 bits so that i <= high still ends when high is the largest 32-bit value.
  for (std::int64_t i = low; i <= high; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    packedDescriptors.At(index) = Compress(descriptors.GetElement(index));
    packedChanges.At(index) = Compress(changes.GetElement(index));
  }
  std::vector<net::Argument> args = {{Variant(LoginText())},
                                     {std::move(packedDescriptors)},
                                     {std::move(packedChanges)},
                                     Text(text)};
  const Variant result = Call(kIcomm, kOpSaveClasses, args);
  RaiseIfText(result);
  std::int32_t saved = 0;
  return result.TryToInt32(&saved) && saved == 1;
}

void TAppServerInterface::WriteErrorLog(std::string_view login, std::string_view location,
                                        std::string_view message) const {
  // The login is the one passed in, not the session's, and the answer is not examined; only a
  // failure in Call throws.
  std::vector<net::Argument> args = {Text(login), Text(location), Text(message)};
  (void)Call(kIcomm, kOpWriteErrorLog, args);
}

std::int32_t QueryGeneral(std::string_view table, std::string_view columns,
                          std::string_view condition, std::string* errorText, core::Variant* data) {
  // Slots 0 and 5 are passed by reference: after the call, slot 0 holds the error text and slot 5
  // the compressed data. The login and the three query texts are enciphered.
  std::vector<net::Argument> args = {
      {Variant(u""), true},           {Variant(Encipher(GetCurLoginId()))},
      {Variant(Encipher(table))},     {Variant(Encipher(columns))},
      {Variant(Encipher(condition))}, {Variant(), true}};
  const Variant result = Call(kIGeneral, kOpQueryGeneral, args);
  std::int32_t code = 0;
  // The result code must be an integer; errorText and data are read only after that check.
  if (!result.TryToInt32(&code)) {
    throw EServerError("the general query answered no result code");
  }
  if (errorText != nullptr) *errorText = args[0].value.ToByteString();
  if (data != nullptr) *data = Decompress(args[5].value);
  return code;
}

Variant LookupRow(std::string_view table, std::string_view columns, std::string_view condition,
                  std::int32_t* resultCode) {
  std::string errorText;
  Variant data;
  const std::int32_t code = QueryGeneral(table, columns, condition, &errorText, &data);
  if (resultCode != nullptr) *resultCode = code;
  // A negative code throws with the server's error text after the prefix, and zero means no row,
  // which gives an empty Variant.
  if (code < 0) throw EServerError(core::Utf8ToHost("发生错误:") + errorText);
  if (code == 0) return Variant();
  // Only the first row is read: the text of each field, in field order, becomes one element of the
  // returned array.
  dataset::ClientDataSet rows;
  rows.SetData(data);
  rows.First();
  std::vector<Variant> texts;
  for (int i = 0; i < rows.FieldCount(); ++i) texts.emplace_back(rows.Fields(i).AsString());
  return Variant::FromVariants(std::move(texts));
}

}  // namespace logquery
