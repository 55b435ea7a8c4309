// The server: a TCP listener and a pool of worker threads, each with its own Database, that read
// one request frame at a time from whichever connection has one, dispatch it through the
// OperationTable and write the reply.
//
// The workers themselves wait on one epoll set holding the listening socket and every idle
// connection (one-shot); the worker that wakes for a connection serves one frame from it and puts
// it back under watch after its reply. So many clients share few workers, and a slow client holds
// a worker only for one frame, never longer than the receive time-out. No thread sits between the
// kernel and the workers: a request costs one wake-up, and since the kernel wakes the worker that
// waited last, a lightly loaded server keeps serving from the same warm thread and connection. A
// frame that is too large, truncated or malformed closes its connection with a logged reason;
// everyone else keeps being served.
//
// Dispatch (`Dispatch`): the object identifier names Icomm or IGeneral; the operation must be in
// the table; the login identifier (when the operation has one) must belong to a live session:
// a leading "@" is dropped first, and the arguments of IGeneral 349 are deciphered first.
//
// Thread safety: Start and Stop from one controlling thread; everything else is internal.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "appserver/database.h"
#include "appserver/operations.h"
#include "appserver/settings.h"
#include "platform/core/thread_annotations.h"
#include "platform/net/wire.h"

namespace appserver {

inline constexpr const char* kIcommId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}";
inline constexpr const char* kIGeneralId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D302}";

// "Icomm" or "IGeneral" for a server object identifier; empty for anything else.
std::string ObjectName(const std::string& objectId);

// The peer address of the call running on this thread ("" outside a call), for log rows.
const std::string& CallPeer();

// Runs one call on `db`; never throws. `peer` is the client's address text.
net::Reply Dispatch(const OperationTable& table, Database& db, const ServerSettings& settings,
                    net::Request& request, const std::string& peer);

using DatabaseFactory = std::function<std::unique_ptr<Database>(std::string* error)>;

// The factory of the store the settings name (PostgreSQL when a connection string is set).
DatabaseFactory MakeDatabaseFactory(const ServerSettings& settings);

class Server {
 public:
  Server(ServerSettings settings, const OperationTable& table, DatabaseFactory factory);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds (port 0: any free port), opens one database connection per worker and starts the
  // threads; false with a message when any of it fails.
  [[nodiscard]] bool Start(std::string* error);
  // The bound port (after Start).
  int Port() const { return port_; }
  // Closes the listener and every connection, lets running calls finish and joins the threads.
  void Stop();

  // Connections closed for a bad frame so far (for tests and the log).
  std::uint64_t RefusedFrames() const { return refusedFrames_; }

 private:
  void AcceptAll();
  void WorkerLoop(Database* db);
  void Serve(int fd, Database& db);
  void CloseConnection(int fd, const std::string& reason);
  void Rearm(int fd);

  const ServerSettings settings_;
  const OperationTable& table_;
  DatabaseFactory factory_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> refusedFrames_{0};
  std::vector<std::unique_ptr<Database>> databases_;
  std::vector<std::thread> workers_;

  core::Mutex mutex_;
  std::set<int> connections_ GUARDED_BY(mutex_);
  std::map<int, std::string> peers_ GUARDED_BY(mutex_);
};

// Writes a time-stamped line to standard error (the server's log).
void LogLine(const std::string& text);

}  // namespace appserver
