// Listener, connection watcher, worker pool and dispatch.
#include "appserver/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "appserver/des_decipher.h"
#include "appserver/sessions.h"
#include "platform/core/code_page.h"

namespace appserver {
namespace {

// A client that starts a frame and stalls gives its worker back after this long.
constexpr int kReceiveTimeoutSeconds = 30;

// Holds the peer of the call this thread is dispatching. Dispatch sets it and CallPeer reads it.
// It is thread_local so that workers serving calls at the same time do not see each other's peers.
// It keeps its last value after the call ends.
thread_local std::string callPeer;

// Wide strings are converted from UTF-16 and byte strings from the host code page. Any other type
// goes through TryToByteString and gives an empty text if that fails.
std::string Utf8Of(const core::Variant& value) {
  if (value.VarType() == core::kVarWideString) {
    return core::FromUtf16(value.ToWideString(), core::kCodePageUtf8);
  }
  std::string text;
  if (value.VarType() == core::kVarByteString) return core::HostToUtf8(value.ToByteString());
  return value.TryToByteString(&text) ? text : std::string();
}

// An error reply carries only the call id and the message as UTF-16, and its result is left
// default.
net::Reply ErrorReply(std::uint32_t callId, const std::string& utf8) {
  net::Reply reply;
  reply.callId = callId;
  reply.ok = false;
  reply.error = core::ToUtf16(utf8, core::kCodePageUtf8);
  return reply;
}

// The arguments of IGeneral 349 that travel enciphered: login, table, columns, condition.
constexpr int kEncipheredArgs[] = {1, 2, 3, 4};

// Arguments at indices 1 to 4 must exist and be texts. Each one is deciphered with the configured
// key and replaced in place. The first failure stops the loop, and earlier arguments stay
// replaced. Messages count arguments from 1, so index 3 is reported as argument 4.
bool DecipherGeneralQuery(std::vector<net::Argument>& args, const ServerSettings& settings,
                          std::string* error) {
  for (const int index : kEncipheredArgs) {
    // Any argument list too short to reach index 4 is refused here.
    if (static_cast<std::size_t>(index) >= args.size()) {
      *error = "the general query needs 6 arguments";
      return false;
    }
    core::Variant& value = args[static_cast<std::size_t>(index)].value;
    if (!value.IsString()) {
      *error = "argument " + std::to_string(index + 1) + " of the general query is not a text";
      return false;
    }
    const std::string hex = Utf8Of(value);
    std::string plain;
    if (!DecipherText(hex, settings.cipherKeyText, &plain)) {
      *error =
          "argument " + std::to_string(index + 1) + " of the general query is not enciphered text";
      return false;
    }
    // The client enciphers its code page's bytes; the handler gets the text as UTF-16 like every
    // other argument.
    value = core::Variant(core::ToUtf16(plain, settings.codePage));
  }
  return true;
}

}  // namespace

// Each line goes to stderr with a local time stamp. localtime_r keeps concurrent callers from
// sharing the static buffer that localtime uses.
void LogLine(const std::string& text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s sl_appserver: %s\n", stamp, text.c_str());
}

// Only the two known object ids have names. An empty name makes Dispatch refuse the call.
std::string ObjectName(const std::string& objectId) {
  if (objectId == kIcommId) return "Icomm";
  if (objectId == kIGeneralId) return "IGeneral";
  return {};
}

const std::string& CallPeer() { return callPeer; }

// The steps run in this order: object name, operation lookup, peer, deciphering for IGeneral 349,
// session lookup, handler. Each failure becomes an error reply that carries the call id, and the
// connection stays open.
net::Reply Dispatch(const OperationTable& table, Database& db, const ServerSettings& settings,
                    net::Request& request, const std::string& peer) {
  const std::string object = ObjectName(request.objectId);
  if (object.empty()) {
    return ErrorReply(request.callId, "unknown server object " + request.objectId);
  }
  const OperationTable::Entry* entry = table.Find(object, request.operation);
  if (entry == nullptr) {
    return ErrorReply(request.callId,
                      object + " does not serve operation " + std::to_string(request.operation));
  }
  // The peer is set before the handler runs, so CallPeer is correct inside the handler. It is set
  // even when a later check refuses the call.
  callPeer = peer;
  std::string error;
  if (object == "IGeneral" && request.operation == 349 &&
      !DecipherGeneralQuery(request.args, settings, &error)) {
    return ErrorReply(request.callId, error);
  }
  Session session;
  const Session* current = nullptr;
  // A negative loginArgIndex means the operation needs no session, so current stays null for the
  // handler.
  if (entry->loginArgIndex >= 0) {
    const auto index = static_cast<std::size_t>(entry->loginArgIndex);
    if (index >= request.args.size() || !request.args[index].value.IsString()) {
      return ErrorReply(request.callId, "the call carries no login identifier");
    }
    std::string loginId = Utf8Of(request.args[index].value);
    // Searches in normal mode mark the login with "@".
    if (!loginId.empty() && loginId[0] == '@') loginId.erase(0, 1);
    if (!FindSession(db, loginId, settings.sessionSeconds, &session, &error)) {
      return ErrorReply(request.callId, error);
    }
    current = &session;
  }
  // The context points at the local session, so that pointer is valid only during this call.
  CallContext context{db, settings, current};
  net::Reply reply;
  reply.callId = request.callId;
  // Exceptions are caught from most to least specific. Each branch rolls back on this worker's own
  // Database, so a half-done transaction does not carry over into its next call.
  try {
    reply.result = entry->handler(context, request.args);
  } catch (const OperationError& refused) {
    db.Rollback();
    return ErrorReply(request.callId, refused.what());
  } catch (const core::VariantError& wrong) {
    db.Rollback();
    return ErrorReply(request.callId, std::string("malformed call: ") + wrong.what());
  } catch (const std::exception& failure) {
    db.Rollback();
    return ErrorReply(request.callId, std::string("the server failed: ") + failure.what());
  }
  // By-reference arguments go back in their original order, carrying any changes the handler made.
  // This happens only when the handler succeeds.
  for (net::Argument& arg : request.args) {
    if (arg.byRef) reply.byRef.push_back(std::move(arg.value));
  }
  return reply;
}

// A non-empty PostgreSQL connection text takes precedence over the SQLite file. The lambdas
// capture copies, so the factory does not depend on settings staying alive.
DatabaseFactory MakeDatabaseFactory(const ServerSettings& settings) {
  const QueryLimits limits{settings.statementTimeoutMs, settings.rowLimit};
  if (!settings.postgres.empty()) {
    const std::string connection = settings.postgres;
    return [connection, limits](std::string* error) {
      return OpenPostgres(connection, limits, error);
    };
  }
  const std::string file = settings.sqliteFile;
  return [file, limits](std::string* error) { return OpenSqlite(file, limits, error); };
}

Server::Server(ServerSettings settings, const OperationTable& table, DatabaseFactory factory)
    : settings_(std::move(settings)), table_(table), factory_(std::move(factory)) {}

// Stop does nothing if it has already run.
Server::~Server() { Stop(); }

// One Database is opened for each worker before the socket is made. On failure the factory's error
// is returned, and any connections already opened stay in databases_ until Stop clears them.
bool Server::Start(std::string* error) {
  for (int i = 0; i < settings_.workers; ++i) {
    std::unique_ptr<Database> db = factory_(error);
    if (db == nullptr) return false;
    databases_.push_back(std::move(db));
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  // SO_REUSEADDR lets a restarted server bind while earlier connections on the port are still
  // closing.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings_.port));
  if (inet_pton(AF_INET, settings_.address.c_str(), &address.sin_addr) != 1) {
    *error = "not an IPv4 address: " + settings_.address;
    return false;
  }
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 256) != 0) {
    *error = "cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) + ": " +
             std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  // With port 0 the kernel picks the port; reading the address back stores the real port in port_.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0) {
    *error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  epoll_event event{};
  // The listener and the wake eventfd are registered without EPOLLONESHOT, so any waiting worker
  // can receive their events.
  event.events = EPOLLIN;
  event.data.fd = listenFd_;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
  event.data.fd = wakeFd_;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  for (auto& db : databases_) {
    Database* raw = db.get();
    // Each worker gets its own Database. The pointer stays valid because Stop clears databases_
    // only after joining every worker.
    workers_.emplace_back([this, raw] { WorkerLoop(raw); });
  }
  return true;
}

void Server::Stop() {
  // The exchange makes only the first call do the work, including when the destructor follows an
  // explicit Stop.
  if (stopping_.exchange(true)) return;
  if (wakeFd_ >= 0) {
    // Never read back: the event stays ready, so every worker wakes for it in turn.
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
  }
  // Workers are joined before sockets are closed, so no worker is still serving a descriptor while
  // it is being closed.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::set<int> open;
  {
    core::MutexLock lock(mutex_);
    open.swap(connections_);
    peers_.clear();
  }
  // The set is swapped out under the lock and its descriptors are closed outside it. After the
  // swap, CloseConnection finds nothing and returns early.
  for (const int fd : open) close(fd);
  for (int* fd : {&listenFd_, &epollFd_, &wakeFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  // The databases are released last, once no worker can still use them.
  databases_.clear();
}

void Server::AcceptAll() {
  while (true) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The listener is non-blocking, so this loop takes every pending connection until accept4
    // fails. Accepted sockets are created blocking.
    const int client =
        accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) return;  // EAGAIN: another worker woke for the same listener and won
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{kReceiveTimeoutSeconds, 0};
    // Because client sockets block, this receive timeout is what bounds a read of a stalled frame.
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    {
      core::MutexLock lock(mutex_);
      // The connection is recorded before it is added to epoll, so any worker that later closes it
      // finds it in connections_.
      connections_.insert(client);
      peers_[client] = text;
    }
    epoll_event event{};
    // With EPOLLONESHOT, each event disables the descriptor until Rearm, so only one worker serves
    // a connection at a time. EPOLLRDHUP also reports a peer that has hung up.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = client;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, client, &event);
  }
}

void Server::WorkerLoop(Database* db) {
  // One event per wait: a worker takes one connection, the others stay free for the rest.
  epoll_event event{};
  while (!stopping_) {
    // Waits for at most one event and blocks without a time limit, so only Stop's wake event or a
    // connection wakes the worker.
    const int count = epoll_wait(epollFd_, &event, 1, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      LogLine(std::string("epoll_wait: ") + std::strerror(errno));
      return;
    }
    if (count == 0) continue;
    const int fd = event.data.fd;
    // The wake event is never read, so it stays ready and every other worker also returns on its
    // next wait.
    if (fd == wakeFd_ || stopping_) return;
    if (fd == listenFd_) {
      AcceptAll();
      continue;
    }
    Serve(fd, *db);
  }
}

void Server::Serve(int fd, Database& db) {
  std::vector<std::uint8_t> body;
  std::string error;
  // Reads one complete frame from the blocking socket, bounded by maxFrameBytes and by the receive
  // timeout.
  switch (net::ReadFrame(fd, settings_.maxFrameBytes, &body, &error)) {
    case net::ReadStatus::kClosed:
      // An empty reason means an orderly close is not logged.
      CloseConnection(fd, "");
      return;
    case net::ReadStatus::kError:
      // refusedFrames_ counts read errors and undecodable requests, but not failed writes.
      ++refusedFrames_;
      CloseConnection(fd, error);
      return;
    case net::ReadStatus::kFrame:
      break;
  }
  net::Request request;
  if (!net::DecodeRequest(body, &request, &error)) {
    ++refusedFrames_;
    CloseConnection(fd, "malformed request: " + error);
    return;
  }
  std::string peer;
  {
    core::MutexLock lock(mutex_);
    peer = peers_[fd];
  }
  const net::Reply reply = Dispatch(table_, db, settings_, request, peer);
  // If the reply cannot be written, the connection is closed and never rearmed.
  if (!net::WriteFrame(fd, net::EncodeReply(reply), &error)) {
    CloseConnection(fd, "cannot answer: " + error);
    return;
  }
  // Rearming only after the reply is written keeps a second request on this connection from
  // reaching another worker first.
  Rearm(fd);
}

void Server::Rearm(int fd) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.fd = fd;
  // Once armed, the next event may hand the connection to another worker, which may close it.
  // The kernel orders the two, but only this lock, which CloseConnection takes before close(),
  // shows the order to the thread checker.
  core::MutexLock lock(mutex_);
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event);
}

// Only the first closer of a descriptor gets past the erase. The descriptor is removed from epoll
// before close, so no further events arrive for it.
void Server::CloseConnection(int fd, const std::string& reason) {
  std::string peer;
  {
    core::MutexLock lock(mutex_);
    if (connections_.erase(fd) == 0) return;  // Stop closed it already
    peer = peers_[fd];
    peers_.erase(fd);
  }
  if (!reason.empty()) LogLine("connection from " + peer + " closed: " + reason);
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
}

}  // namespace appserver
