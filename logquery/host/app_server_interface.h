// TAppServerInterface: the module's single way to the application server. The entity layer
// calls the server only through the module-wide instance (`AppServer()`, module_state.h),
// created at load with no owner and destroyed at unload.
//
// This part answers current values by name from the host session; the server operations join
// it with the application server.
//
// Contract: user-interface thread only; holds no state of its own between calls.
#pragma once

#include <string>
#include <string_view>

namespace logquery {

class TAppServerInterface {
 public:
  TAppServerInterface() = default;
  TAppServerInterface(const TAppServerInterface&) = delete;
  TAppServerInterface& operator=(const TAppServerInterface&) = delete;

  // The current value named `name` ("CurOrgCode", "CurUserID", "CurLoginID", ...; exact case)
  // as text, read from the session now; the user id as its decimal text. An unknown name leaves
  // `result` unchanged. Raises ConvertError when "CurUserID" is asked and the user id is not an
  // integer.
  void GetCurValue(std::string_view name, std::string* result) const;
};

}  // namespace logquery
