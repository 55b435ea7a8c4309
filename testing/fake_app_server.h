// A scripted application server for tests: listens on 127.0.0.1, speaks the wire codec, answers
// each call from a script kept per (object identifier, operation number) and records every call
// with its arguments, so that a test can check the exact sequence a client sent.
//
// Unscripted calls: the probes 307 and 309 answer the small integer 1; anything else answers an
// error reply naming the object and operation. A scripted reply (`Answer`) is given to every
// matching call; when it carries no by-reference values the fake echoes the call's own, so the
// client sees its by-reference arguments unchanged. A handler (`Handle`) builds the whole reply
// itself (the call identifier is filled in by the fake).
//
// `Stop` closes the listener and every connection (clients see their connection die);
// `Start` again listens on the same port, which is how a test restarts the server under a
// connected client. A frame that does not decode closes its connection, as the real server does.
//
// Thread safety: every member may be called from any thread; the script and the record are kept
// under a lock; handlers run on the connection's thread, one call at a time per connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/thread_annotations.h"
#include "platform/net/wire.h"

namespace sltest {

struct RecordedCall {
  std::string objectId;
  std::int32_t operation = 0;
  std::vector<net::Argument> args;
};

class FakeAppServer {
 public:
  using Handler = std::function<net::Reply(const net::Request&)>;

  FakeAppServer() = default;
  ~FakeAppServer();
  FakeAppServer(const FakeAppServer&) = delete;
  FakeAppServer& operator=(const FakeAppServer&) = delete;

  // Listens on 127.0.0.1: `port` 0 takes a free port the first time and the same port after a
  // Stop. Answers false when the port cannot be bound.
  bool Start(int port = 0);
  void Stop();
  int Port() const { return port_; }

  // Every later call of `operation` on `objectId` gets `reply`.
  void Answer(const std::string& objectId, std::int32_t operation, net::Reply reply);
  void Handle(const std::string& objectId, std::int32_t operation, Handler handler);

  std::vector<RecordedCall> Calls() const;
  // The operation numbers of the recorded calls in order, e.g. {307, 301}.
  std::vector<std::int32_t> Operations() const;
  void ClearCalls();
  // Connections accepted since construction.
  int Accepted() const;

  // Replies for the script.
  static net::Reply Result(core::Variant value, std::vector<core::Variant> byRef = {});
  static net::Reply Refusal(std::u16string text);

 private:
  void AcceptLoop(int listenFd);
  void Serve(int fd);
  net::Reply ReplyTo(const net::Request& request);

  int port_ = 0;
  mutable core::Mutex mutex_;
  int listenFd_ GUARDED_BY(mutex_) = -1;
  int wakeFds_[2] = {-1, -1};
  std::thread acceptThread_;
  std::vector<int> connectionFds_ GUARDED_BY(mutex_);
  std::vector<std::thread> connectionThreads_ GUARDED_BY(mutex_);
  std::map<std::pair<std::string, std::int32_t>, Handler> script_ GUARDED_BY(mutex_);
  std::vector<RecordedCall> calls_ GUARDED_BY(mutex_);
  int accepted_ GUARDED_BY(mutex_) = 0;
};

}  // namespace sltest
