// Tests of Linkpool: connections are shared per address, port and object, a freed connection is
// replaced by a fresh one while its holders keep it, and calls travel to a scripted server with
// their arguments, by-reference values, refusals, time limits and broken connections.
#include "hosts/client/linkpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "testing/fake_app_server.h"
#include "testing/scoped_env.h"

namespace {

using hostclient::ServerRef;

// Exercises the client's connection pool through GetServerInterface and FreeConnection, with Get
// handing each returned interface to ServerRef::Adopt. The pool is reached through free functions,
// so its state outlives a single test, and every test frees the keys it pooled so that no entry is
// handed to a later test with the same address, port and object. The call tests start a scripted
// server for each test and register a handler or a fixed answer per operation. They then invoke
// through the pooled interface and check the reply, the calls the server recorded, and how many
// connections it accepted.
ServerRef Get(const char* address, std::int32_t port, const char* objectId) {
  return ServerRef::Adopt(GetServerInterface(address, port, objectId));
}

TEST(LinkpoolTest, RequestsForTheSameObjectShareOneConnection) {
  const ServerRef first = Get("127.0.0.1", 211, "{A1}");
  ASSERT_TRUE(first);
  EXPECT_EQ(Get("127.0.0.1", 211, "{A1}").get(), first.get());
  // Each entry differs from the first key in exactly one part (address, port or object id), so
  // each part is shown to take part in the pool key on its own.
  const struct {
    const char* address;
    std::int32_t port;
    const char* objectId;
  } others[] = {{"127.0.0.2", 211, "{A1}"}, {"127.0.0.1", 212, "{A1}"}, {"127.0.0.1", 211, "{B2}"}};
  for (const auto& o : others) {
    const ServerRef other = Get(o.address, o.port, o.objectId);
    EXPECT_NE(other.get(), first.get()) << o.address << ":" << o.port << " " << o.objectId;
    // Freed while `other` still holds its interface, so no entry of this test is left in the pool
    // for another test.
    FreeConnection(o.address, o.port, o.objectId);
  }
  // Freed only after the loop, so `first` stays pooled for every comparison above.
  FreeConnection("127.0.0.1", 211, "{A1}");
}

TEST(LinkpoolTest, FreedConnectionIsReplacedAndStaysWithItsHolders) {
  const ServerRef dead = Get("127.0.0.1", 300, "{A1}");
  // The pool forgets the entry here, but `dead` keeps its reference and still compares as a
  // distinct pointer below.
  FreeConnection("127.0.0.1", 300, "{A1}");
  const ServerRef fresh = Get("127.0.0.1", 300, "{A1}");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.get(), dead.get());  // `dead` is still held, so its address cannot be reused
  // The replacement is pooled in its turn, so a further request returns it.
  EXPECT_EQ(Get("127.0.0.1", 300, "{A1}").get(), fresh.get());
  FreeConnection("127.0.0.1", 300, "{A1}");
  FreeConnection("127.0.0.1", 300, "{A1}");  // nothing pooled any more: no effect
}

TEST(LinkpoolTest, EveryOperationIsCounted) {
  // Read first rather than assumed to start at zero, because earlier tests in the same process
  // have already been counted.
  const std::uint64_t before = LinkpoolCallCount();
  // The ServerRef is a discarded temporary; only the fact that the call was counted matters here.
  Get("127.0.0.1", 400, "{A1}");
  FreeConnection("127.0.0.1", 400, "{A1}");
  // One get and one free make exactly two counted operations.
  EXPECT_EQ(LinkpoolCallCount(), before + 2);
}

}  // namespace

// ---- calls over the wire against the scripted server

namespace {

using core::Variant;
using sltest::FakeAppServer;

// The object id under which handlers are registered and the connection is pooled; TearDown frees
// by the same id.
constexpr const char* kObject = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}";

// The fixture starts a scripted server before each test, reads its port through Port(), and frees
// the pooled connection to it before stopping it.
class LinkpoolCallTest : public ::testing::Test {
 protected:
  // An ASSERT failure in SetUp stops the test before its body runs when the server cannot start.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  void TearDown() override {
    // Freed here so that no pooled entry for this port survives, however the test body ended.
    FreeConnection("127.0.0.1", server_.Port(), kObject);
    server_.Stop();
  }
  ServerRef Connect() { return Get("127.0.0.1", server_.Port(), kObject); }

  FakeAppServer server_;
};

TEST_F(LinkpoolCallTest, CallCarriesOperationArgumentsAndWritesByRefValuesBack) {
  // The reply is built from the request: the result is argument 2 with "!" appended, and the list
  // gives new values for the by-reference slots in their order.
  server_.Handle(kObject, 349, [](const net::Request& request) {
    // New values for the two by-reference arguments (0 and 5), the result from argument 2.
    return FakeAppServer::Result(Variant(request.args.at(2).value.ToWideString() + u"!"),
                                 {Variant(u"无错误"), Variant::FromBytes({7, 8, 9})});
  });
  const ServerRef server = Connect();
  // Each argument is a value plus a by-reference flag. Only slots 0 and 5 are flagged, so the
  // reply's two values land there and the other slots keep their values.
  std::vector<net::Argument> args = {{Variant(u"old"), true},   {Variant(u"login"), false},
                                     {Variant(u"表"), false},   {Variant(u"cols"), false},
                                     {Variant(u"cond"), false}, {Variant(), true}};
  Variant result;
  std::string error;
  ASSERT_TRUE(server->Invoke(349, args, &result, &error)) << error;
  // The handler traced: "表" with "!" appended gives "表!".
  EXPECT_EQ(result.ToWideString(), u"表!");
  EXPECT_EQ(args[0].value.ToWideString(), u"无错误");
  EXPECT_EQ(args[1].value.ToWideString(), u"login");  // by value: untouched
  // Slot 5 went out empty and came back as the three-byte array {7, 8, 9}.
  ASSERT_TRUE(args[5].value.IsByteArray());
  EXPECT_EQ(args[5].value.ArrayLength(), 3u);

  // The server's record holds what went over the wire before the write-back, so slot 0 still reads
  // "old" there and slot 5 is empty.
  const auto calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].objectId, kObject);
  EXPECT_EQ(calls[0].operation, 349);
  ASSERT_EQ(calls[0].args.size(), 6u);
  EXPECT_TRUE(calls[0].args[0].byRef);
  EXPECT_FALSE(calls[0].args[2].byRef);
  EXPECT_EQ(calls[0].args[0].value.ToWideString(), u"old");
  EXPECT_TRUE(calls[0].args[5].value.IsEmpty());
}

TEST_F(LinkpoolCallTest, RefusalIsTheServersTextAndTheConnectionStaysUsable) {
  // Answer registers a fixed reply for operation 301, here a refusal that carries text.
  server_.Answer(kObject, 301, FakeAppServer::Refusal(u"登录已过期"));
  const ServerRef server = Connect();
  std::vector<net::Argument> args = {{Variant(u"L1"), false}};
  std::string error;
  // A null result pointer is passed for a call whose result is not wanted.
  EXPECT_FALSE(server->Invoke(301, args, nullptr, &error));
  EXPECT_EQ(error, "登录已过期");  // UTF-8
  // The probe on the same interface succeeds, so a refusal leaves the connection working.
  EXPECT_TRUE(server->Invoke(net::kOpProbeIcomm, args, nullptr, &error)) << error;
  // A single accepted connection shows that the probe reused the first one instead of opening
  // another.
  EXPECT_EQ(server_.Accepted(), 1);
}

// A dead connection keeps failing, even once the server is back, until it is freed; the fresh
// connection then works. This is what makes the module's probe fail and reconnect.
TEST_F(LinkpoolCallTest, BrokenConnectionFailsUntilFreed) {
  const ServerRef server = Connect();
  std::vector<net::Argument> none;
  std::string error;
  // The first probe opens the connection and shows that it works.
  ASSERT_TRUE(server->Invoke(net::kOpProbeIcomm, none, nullptr, &error)) << error;
  // Stopping the server cuts the connection the pool holds; the restarted server is never reached
  // by that old connection.
  server_.Stop();
  ASSERT_TRUE(server_.Start());
  // The first failure reports the transport error itself.
  EXPECT_FALSE(server->Invoke(net::kOpProbeIcomm, none, nullptr, &error));
  EXPECT_NE(error.find("failed"), std::string::npos) << error;
  // Later calls fail at once with "is broken" and never reach the server, as the Accepted count of
  // 1 below shows.
  EXPECT_FALSE(server->Invoke(net::kOpProbeIcomm, none, nullptr, &error));
  EXPECT_NE(error.find("is broken"), std::string::npos) << error;
  EXPECT_EQ(Connect().get(), server.get());  // still pooled
  EXPECT_EQ(server_.Accepted(), 1);

  // Only FreeConnection clears the broken entry; the next Connect then opens a second connection,
  // which raises Accepted to 2.
  FreeConnection("127.0.0.1", server_.Port(), kObject);
  const ServerRef fresh = Connect();
  ASSERT_NE(fresh.get(), server.get());
  EXPECT_TRUE(fresh->Invoke(net::kOpProbeIcomm, none, nullptr, &error)) << error;
  EXPECT_EQ(server_.Accepted(), 2);
}

TEST_F(LinkpoolCallTest, NoServerGivesAnInterfaceWhoseCallsSayWhy) {
  // The port is read before Stop, so the request names a port where nothing listens any more.
  const int port = server_.Port();
  server_.Stop();
  const ServerRef server = Get("127.0.0.1", port, kObject);
  // Getting an interface succeeds even with no server; the connect failure shows up at the first
  // call.
  ASSERT_TRUE(server);
  std::vector<net::Argument> none;
  std::string error;
  EXPECT_FALSE(server->Invoke(net::kOpProbeIcomm, none, nullptr, &error));
  EXPECT_NE(error.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << error;
  // Freed by key so that this interface, which never connected, does not stay pooled.
  FreeConnection("127.0.0.1", port, kObject);
}

// One way a reply breaks the connection: the environment setting tuned for the case, the handler
// that misbehaves, and the text the failed call's error must contain.
struct BrokenReplyCase {
  const char* name;
  const char* env;  // setting changed for the case
  const char* value;
  FakeAppServer::Handler handler;
  const char* message;
};

// gtest finds this PrintTo through argument-dependent lookup; printing only the name keeps the
// handler out of test names and failure output.
void PrintTo(const BrokenReplyCase& c, std::ostream* os) { *os << c.name; }

class LinkpoolBrokenReply : public LinkpoolCallTest,
                            public ::testing::WithParamInterface<BrokenReplyCase> {};

TEST_P(LinkpoolBrokenReply, BreaksTheConnection) {
  // The variable is set for this case only, before the connection is made and before any call.
  const sltest::ScopedEnv env(GetParam().env, std::string(GetParam().value));
  server_.Handle(kObject, 301, GetParam().handler);
  const ServerRef server = Connect();
  // One by-reference argument, so a reply that carries two by-reference values does not match it.
  std::vector<net::Argument> args = {{Variant(u"L1"), true}};
  std::string error;
  EXPECT_FALSE(server->Invoke(301, args, nullptr, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  // Whatever went wrong, the connection is left broken: the next probe fails with "is broken".
  EXPECT_FALSE(server->Invoke(net::kOpProbeIcomm, args, nullptr, &error));
  EXPECT_NE(error.find("is broken"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkpoolBrokenReply,
    ::testing::Values(BrokenReplyCase{"slow_server", "SL_LINKPOOL_CALL_TIMEOUT_MS", "200",
                                      [](const net::Request&) {
                                        // 700 ms of sleep against the 200 ms call limit set for
                                        // this case.
                                        std::this_thread::sleep_for(std::chrono::milliseconds(700));
                                        return FakeAppServer::Result(Variant(1), {Variant(1)});
                                      },
                                      "timed out"},
                      BrokenReplyCase{"reply_too_large", "SL_LINKPOOL_MAX_REPLY_MIB", "1",
                                      [](const net::Request&) {
                                        // 2 << 20 bytes is 2 MiB, twice the 1 MiB limit set for
                                        // this case.
                                        return FakeAppServer::Result(
                                            Variant::FromBytes(std::vector<std::uint8_t>(2 << 20)),
                                            {Variant()});
                                      },
                                      "exceeds the limit"},
                      BrokenReplyCase{
                          "by_ref_count_wrong", "SL_LINKPOOL_MAX_REPLY_MIB", "",
                          [](const net::Request&) {
                            // Two by-reference values answer a call that sent only one.
                            return FakeAppServer::Result(Variant(1), {Variant(1), Variant(2)});
                          },
                          "2 by-reference values for 1"}),
    [](const auto& p) { return std::string(p.param.name); });

// Calls of several threads on one connection are served one at a time: every caller gets the
// answer to its own call.
TEST_F(LinkpoolCallTest, CallsOfManyThreadsOnOneConnectionEachGetTheirOwnAnswer) {
  // Each reply doubles argument 1, so every caller can check its own answer: thread 3's call 7
  // sends 3007 and must get 6014.
  server_.Handle(kObject, 323, [](const net::Request& request) {
    return FakeAppServer::Result(Variant(request.args.at(1).value.ToInt32() * 2));
  });
  const ServerRef server = Connect();
  // Atomic because all eight threads may increment it at once.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value and the rest by reference; every thread is joined before server and
    // wrong go out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::int32_t n = t * 1000 + i;
        std::vector<net::Argument> args = {{Variant(u"L"), false}, {Variant(n), false}};
        Variant result;
        std::string error;
        // A failed call and a mixed-up answer both count as wrong.
        if (!server->Invoke(323, args, &result, &error) || result.ToInt32() != 2 * n) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads times 50 calls gives 400 calls, all recorded by the server.
  EXPECT_EQ(server_.Calls().size(), 400u);
  // Every call went over the one pooled connection.
  EXPECT_EQ(server_.Accepted(), 1);
}

}  // namespace
