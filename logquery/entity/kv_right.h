// TKvRight: the rights of one user on one function (screen), loaded once from the server with two
// named queries (Icomm 326, "GetOprRightData" and "GetOprRightExData") and kept as flags.
// A right is granted when any group of the user grants it; with an organisation other than "*"
// the user must also be allowed to work for that organisation.
//
// The user id, function code and organisation code are placed in SQL literals with their inner
// quotes doubled.
//
// Failures: a query answered with a result other than 1 raises EServerError with the texts
// below; errors of the call itself reach the caller unchanged. Contract: user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace logquery {

inline constexpr std::string_view kRightsErrorText = "取权限数据失败!";
inline constexpr std::string_view kExtRightsErrorText = "取扩展权限数据失败!";

class TKvRight {
 public:
  // Loads at once when both userId and funCode are non-empty (after trimming).
  TKvRight(std::string_view userId, std::string_view orgCode, std::string_view funCode);

  // An empty orgCode is replaced by the session's current organisation.
  static std::unique_ptr<TKvRight> CreateRight(std::string_view userId, std::string_view funCode,
                                               std::string_view orgCode);

  // The two query texts for the given (trimmed) identifiers.
  static std::string RightsSql(std::string_view userId, std::string_view funCode,
                               std::string_view orgCode);
  static std::string ExtRightsSql(std::string_view userId, std::string_view funCode);

  bool IsAccess = false;
  bool IsInsert = false;
  bool IsUpdate = false;
  bool IsDelete = false;
  bool IsQuery = false;
  bool IsPrint = false;
  bool IsConvert = false;
  bool IsChecked = false;
  bool ExtRight1 = false;
  bool ExtRight2 = false;
  bool ExtRight3 = false;
  bool ExtRight4 = false;
  bool ExtRight5 = false;
  std::string UserId;
  std::string FunCode;
  std::string OrgCode;

 private:
  void Load();
};

}  // namespace logquery
