// The scripted application server of the tests.
#include "testing/fake_app_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace sltest {
namespace {

// The largest request frame a connection may send (256 MiB); it is passed to ReadFrame as its
// limit.
constexpr std::size_t kMaxRequestBytes = std::size_t{256} << 20;

// Widens each byte into one UTF-16 code unit of the same value. It is used only for object ids and
// numbers in refusal texts.
std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

FakeAppServer::~FakeAppServer() { Stop(); }

// Stops any earlier run first. A port of 0 means the port bound by the previous Start; when that
// is also 0, the system picks a free one, which getsockname reads back.
bool FakeAppServer::Start(int port) {
  Stop();
  if (port == 0) port = port_;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  port_ = ntohs(address.sin_port);
  {
    // Stop reads listenFd_ under the same mutex.
    const core::MutexLock lock(mutex_);
    listenFd_ = fd;
  }
  acceptThread_ = std::thread([this, fd] { AcceptLoop(fd); });
  return true;
}

// Order matters here. The accept thread is woken through the pipe and joined first, so no new
// connection can be added. The descriptors and threads are then taken under the lock, the sockets
// shut down, the threads joined, and the descriptors closed last, so no serving thread ever
// touches a closed descriptor. Calling Stop on a server that was never started does nothing.
void FakeAppServer::Stop() {
  if (acceptThread_.joinable()) {
    const char wake = 1;
    (void)!::write(wakeFds_[1], &wake, 1);
    acceptThread_.join();
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    wakeFds_[0] = wakeFds_[1] = -1;
  }
  std::vector<int> fds;
  std::vector<std::thread> threads;
  {
    const core::MutexLock lock(mutex_);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    fds.swap(connectionFds_);
    threads.swap(connectionThreads_);
  }
  // Shutting the sockets down ends the blocked reads of the connection threads.
  for (const int fd : fds) ::shutdown(fd, SHUT_RDWR);
  for (std::thread& thread : threads) thread.join();
  for (const int fd : fds) ::close(fd);
}

void FakeAppServer::AcceptLoop(int listenFd) {
  for (;;) {
    pollfd polls[2] = {{.fd = listenFd, .events = POLLIN, .revents = 0},
                       {.fd = wakeFds_[0], .events = POLLIN, .revents = 0}};
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (::poll(polls, 2, -1) < 0) continue;
    // The wake pipe is checked before the listening socket, so Stop wins over a pending
    // connection.
    if (polls[1].revents != 0) return;
    if (polls[0].revents == 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The counter, the descriptor and its thread are added under one lock, so Stop's swap takes
    // them together.
    const core::MutexLock lock(mutex_);
    ++accepted_;
    connectionFds_.push_back(fd);
    connectionThreads_.emplace_back([this, fd] { Serve(fd); });
  }
}

// Serves one request at a time on its connection until the frame read reports anything other than
// a whole frame. A request that does not decode shuts the socket down; its descriptor is still
// closed by Stop.
void FakeAppServer::Serve(int fd) {
  for (;;) {
    std::vector<std::uint8_t> body;
    std::string error;
    if (net::ReadFrame(fd, kMaxRequestBytes, &body, &error) != net::ReadStatus::kFrame) return;
    net::Request request;
    if (!net::DecodeRequest(body, &request, &error)) {
      std::fprintf(stderr, "fake application server: closing a connection: %s\n", error.c_str());
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    net::Reply reply = ReplyTo(request);
    // The reply carries the request's call id so that the client can match the two.
    reply.callId = request.callId;
    if (!net::WriteFrame(fd, net::EncodeReply(reply), &error)) return;
  }
}

// Every call is recorded, scripted or not. The handler is copied under the lock and run after the
// lock is released, so a handler may itself call Handle or Calls. Unscripted probes answer a
// 16-bit 1; anything else is refused with a text such as "no script for object X operation 42".
net::Reply FakeAppServer::ReplyTo(const net::Request& request) {
  Handler handler;
  {
    const core::MutexLock lock(mutex_);
    calls_.push_back({request.objectId, request.operation, request.args});
    const auto found = script_.find({request.objectId, request.operation});
    if (found != script_.end()) handler = found->second;
  }
  if (handler) return handler(request);
  if (request.operation == net::kOpProbeIcomm || request.operation == net::kOpProbeIGeneral) {
    return Result(core::Variant(std::int16_t{1}));
  }
  return Refusal(u"no script for object " + Ascii16(request.objectId) + u" operation " +
                 Ascii16(std::to_string(request.operation)));
}

// When the canned reply succeeds and sets no by-reference values, the request's by-reference
// arguments are echoed back in order, so out-parameters come back unchanged; refusals are returned
// exactly as given.
void FakeAppServer::Answer(const std::string& objectId, std::int32_t operation, net::Reply reply) {
  Handle(objectId, operation, [reply](const net::Request& request) {
    net::Reply answer = reply;
    if (answer.ok && answer.byRef.empty()) {
      for (const net::Argument& arg : request.args) {
        if (arg.byRef) answer.byRef.push_back(arg.value);
      }
    }
    return answer;
  });
}

// A later script for the same object and operation replaces the earlier one.
void FakeAppServer::Handle(const std::string& objectId, std::int32_t operation, Handler handler) {
  const core::MutexLock lock(mutex_);
  script_[{objectId, operation}] = std::move(handler);
}

// Returns a copy, taken under the lock while connection threads may still be appending.
std::vector<RecordedCall> FakeAppServer::Calls() const {
  const core::MutexLock lock(mutex_);
  return calls_;
}

std::vector<std::int32_t> FakeAppServer::Operations() const {
  const core::MutexLock lock(mutex_);
  std::vector<std::int32_t> operations;
  for (const RecordedCall& call : calls_) operations.push_back(call.operation);
  return operations;
}

void FakeAppServer::ClearCalls() {
  const core::MutexLock lock(mutex_);
  calls_.clear();
}

int FakeAppServer::Accepted() const {
  const core::MutexLock lock(mutex_);
  return accepted_;
}

net::Reply FakeAppServer::Result(core::Variant value, std::vector<core::Variant> byRef) {
  return {.ok = true, .result = std::move(value), .byRef = std::move(byRef)};
}

net::Reply FakeAppServer::Refusal(std::u16string text) {
  return {.ok = false, .error = std::move(text)};
}

}  // namespace sltest
