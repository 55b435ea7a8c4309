/*
 * Loads one user's rights on one function from the server and keeps them as public flags. The
 * constructor trims its identifiers and calls Load only when both user and function are set. Load
 * runs two named queries through NamedQuery. The first returns one row of '1'/'0' columns built
 * over all of the user's groups; the second returns a list of extended right codes. Each
 * decompressed packet is read through a ClientDataSet, and any flag whose column or row is absent
 * stays false.
 */
#include "logquery/entity/kv_right.h"

#include <cstdlib>
#include <vector>

#include "logquery/entity/sys_class_entity.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/session.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "platform/net/wire.h"

namespace logquery {

namespace {

constexpr std::int32_t kOpNamedQuery = 326;

// Icomm 326: the query's packet (decompressed), or EServerError with `failure` when the server
// answers anything but 1.
core::Variant NamedQuery(std::string_view name, const std::string& sql, std::string_view failure) {
  hostclient::ServerRef server = ConnectIcomm();
  // The fourth argument starts empty and is read after the call as the compressed result packet.
  // The login id, query name and SQL text are sent as UTF-16 converted from the host code page.
  std::vector<net::Argument> args = {
      {core::Variant(core::HostToUtf16(GetCurLoginId()))},
      {core::Variant(core::HostToUtf16(name)), true},
      {core::Variant(core::HostToUtf16(sql))},
      {core::Variant(), true},
      {core::Variant(false)},
  };
  core::Variant result;
  std::string error;
  // A failed invocation becomes EServerError carrying the error text returned by Invoke, converted
  // from UTF-8.
  if (!server->Invoke(kOpNamedQuery, args, &result, &error)) {
    throw EServerError(core::Utf8ToHost(error));
  }
  std::int32_t code = 0;
  // A result that is not an integer, or any integer other than 1, raises EServerError with the
  // caller's failure text. A packet that will not decompress raises the same text.
  if (!result.TryToInt32(&code) || code != 1) throw EServerError(core::Utf8ToHost(failure));
  core::Variant packet;
  if (!dataset::DecompressPacket(args[3].value, &packet, &error)) {
    throw EServerError(core::Utf8ToHost(failure));
  }
  return packet;
}

std::string Trimmed(std::string_view text) { return std::string(core::Trim(text)); }

}  // namespace

TKvRight::TKvRight(std::string_view userId, std::string_view orgCode, std::string_view funCode)
    : UserId(Trimmed(userId)), FunCode(Trimmed(funCode)), OrgCode(Trimmed(orgCode)) {
  if (!UserId.empty() && !FunCode.empty()) Load();
}

std::unique_ptr<TKvRight> TKvRight::CreateRight(std::string_view userId, std::string_view funCode,
                                                std::string_view orgCode) {
  // Only an empty orgCode is replaced. "*" passes through unchanged, and RightsSql then leaves out
  // the organisation check.
  const std::string org = orgCode.empty() ? GetCurOrgCode() : std::string(orgCode);
  return std::make_unique<TKvRight>(userId, org, funCode);
}

std::string TKvRight::RightsSql(std::string_view userId, std::string_view funCode,
                                std::string_view orgCode) {
  // Each column is the Sum of the flag cast to int over every group row of the user for this
  // function, so one granting group yields '1'. With no matching row the Sum is null and the Case
  // yields '0'.
  std::string sql = " select ";
  const char* const kColumns[] = {"IsAccess", "IsInsert", "IsUpdate",  "IsDelete",
                                  "IsQuery",  "IsPrint",  "IsConvert", "IsChecked"};
  bool first = true;
  for (const char* column : kColumns) {
    if (!first) sql += ",   ";
    sql += std::string("(Case When Sum(Cast(R.") + column +
           " as int))>0 then '1' else '0' end) as " + column;
    first = false;
  }
  sql +=
      "  from tUsrRightFunc R, tUsrUserSub S, tUsrUserGrp G where R.UGrpCode=S.UGrpCode and "
      "R.UGrpCode=G.UGrpCode and S.UserID='" +
      DoubleQuotes(userId) + "' " + " and R.FunCode='" + DoubleQuotes(funCode) + "' ";
  // Any organisation except "*" adds an exists test, so a user not listed for that organisation in
  // tUsrRightOrg gets no group rows and every flag reads '0'.
  if (orgCode != "*") {
    sql += " and exists(select UserID from tUsrRightOrg where UserID='" + DoubleQuotes(userId) +
           "' and OrgCode='" + DoubleQuotes(orgCode) + "') ";
  }
  return sql;
}

std::string TKvRight::ExtRightsSql(std::string_view userId, std::string_view funCode) {
  return " select R.FunExCode from tUsrRightFuncEx R, tUsrUserSub S, tUsrUserGrp G where "
         "R.UGrpCode=S.UGrpCode and R.UGrpCode=G.UGrpCode and S.UserID='" +
         DoubleQuotes(userId) + "' " + " and R.FunCode='" + DoubleQuotes(funCode) + "' ";
}

void TKvRight::Load() {
  {
    dataset::ClientDataSet rows;
    rows.SetData(
        NamedQuery("GetOprRightData", RightsSql(UserId, FunCode, OrgCode), kRightsErrorText));
    // An empty result leaves all eight flags false. Only the first row is read.
    if (!rows.IsEmpty()) {
      rows.First();
      const struct {
        const char* column;
        bool* flag;
      } flags[] = {{"IsAccess", &IsAccess},   {"IsInsert", &IsInsert},  {"IsUpdate", &IsUpdate},
                   {"IsDelete", &IsDelete},   {"IsQuery", &IsQuery},    {"IsPrint", &IsPrint},
                   {"IsConvert", &IsConvert}, {"IsChecked", &IsChecked}};
      // A column missing from the packet leaves its flag false. atoi turns '1' into 1 and any
      // non-numeric text into 0.
      for (const auto& entry : flags) {
        const dataset::Field* field = rows.FindField(entry.column);
        *entry.flag = field != nullptr && std::atoi(field->AsString().c_str()) > 0;
      }
    }
  }
  dataset::ClientDataSet ext;
  ext.SetData(NamedQuery("GetOprRightExData", ExtRightsSql(UserId, FunCode), kExtRightsErrorText));
  // Trimmed codes "1" to "5" set ExtRight1 to ExtRight5, and any other code is ignored. When the
  // FunExCode column is missing, the loop does not run.
  bool* const extFlags[] = {&ExtRight1, &ExtRight2, &ExtRight3, &ExtRight4, &ExtRight5};
  const dataset::Field* code = ext.FindField("FunExCode");
  for (ext.First(); code != nullptr && !ext.Eof(); ext.Next()) {
    const std::string value = Trimmed(code->AsString());
    for (int n = 1; n <= 5; ++n) {
      if (value == std::to_string(n)) *extFlags[n - 1] = true;
    }
  }
}

}  // namespace logquery
