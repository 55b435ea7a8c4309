// The session of the business client program: the login to the application server and what the
// program puts in HostShare for the modules it loads.
//
// `OpenClientSession` logs in (hostclient::LoginToAppServer: the shared Icomm, the login
// identifier and the user's values), then connects the shared IGeneral and sets the style values
// the screens read at creation: caption language, toolbar style, face colours, print-settings
// right, database kind (all from the options, whose defaults are the settings of settings.h: the
// server keeps none of them), the "ColRight" dataset of hidden columns (fields "ClassID" and
// "PropId"; empty unless the options name columns) and "MainHandle", the number of the program's
// main-window stand-in that receives the screens' notices.
//
// Texts are UTF-8 here and converted to the host code page for HostShare.
//
// Contract: one session at a time, on the user-interface thread. The session owns the
// "ColRight" dataset and unregisters it when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dataset {
class ClientDataSet;
}

namespace hostclient {

struct ClientSessionOptions {
  std::string address = "127.0.0.1";
  std::int32_t port = 0;
  std::string userCode;
  std::string password;
  std::string computerName;
  std::int32_t language = 0;
  std::int32_t buttonType[2] = {0, 0};
  std::int32_t faceStyle[5] = {0, 0, 0, 0, 0};
  std::int32_t printSetRight = 1;
  std::int32_t databaseType = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> hiddenColumns;  // (ClassID, PropId)
  std::string mainHandle = "1";
};

class ClientSession {
 public:
  ClientSession();
  ~ClientSession();  // closes the session when still open
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Logs in and fills HostShare; false with `*error` (UTF-8) when the server cannot be reached
  // or refuses, and HostShare is then left as it was.
  [[nodiscard]] bool Open(const ClientSessionOptions& options, std::string* error);
  // Logs out, drops the shared interfaces and the pooled connections and unregisters the
  // datasets. False with `*error` when the server could not be told.
  bool Close(std::string* error);
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
  std::string address_;
  std::int32_t port_ = 0;
  std::unique_ptr<dataset::ClientDataSet> colRight_;
};

// Parses "a,b,..." into exactly `count` integers; false when the text is not that.
[[nodiscard]] bool ParseIntegerList(const std::string& text, std::int32_t* values,
                                    std::size_t count);

}  // namespace hostclient
