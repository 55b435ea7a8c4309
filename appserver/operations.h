// Operations: the table through which the server dispatches a call by (object, operation number)
// to its handler, and what a handler sees of the call.
//
// The dispatcher checks the login identifier of a call (at `loginArgIndex`, when not -1) before
// the handler runs and hands the session to it; an unknown or expired login never reaches a
// handler. A handler answers the result, changes by-reference arguments in place (the dispatcher
// returns them in the reply) and refuses a call by throwing OperationError, whose text goes back
// as the reply's error. Operations whose errors the client expects as a result value (301 to 306
// answer a wide-string result) return that text instead of throwing.
//
// Thread safety: the table is filled before the server starts and only read afterwards; handlers
// run on many worker threads at once, each with its own CallContext and Database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/variant.h"
#include "platform/net/wire.h"

namespace appserver {

class Database;
struct ServerSettings;

struct Session {
  std::string loginId;
  std::int64_t userId = 0;
  std::string userCode, userName, orgCode, orgName, depCode, computer;
  bool administrator = false;
};

struct CallContext {
  Database& db;
  const ServerSettings& settings;
  const Session* session;  // null for operations without a login argument
};

// A refused call: the text goes back as the reply's error (ok=false).
class OperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Handler = std::function<core::Variant(CallContext&, std::vector<net::Argument>& args)>;

class OperationTable {
 public:
  struct Entry {
    int loginArgIndex = -1;  // -1: the operation carries no login identifier
    Handler handler;
  };

  // `objectName` is "Icomm" or "IGeneral". A second Add for the same operation replaces the first.
  void Add(std::string objectName, std::int32_t number, int loginArgIndex, Handler handler);

  // The entry for (object name, number), or null.
  const Entry* Find(const std::string& objectName, std::int32_t number) const;

 private:
  std::map<std::pair<std::string, std::int32_t>, Entry> entries_;
};

}  // namespace appserver
