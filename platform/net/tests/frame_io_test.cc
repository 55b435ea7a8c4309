// Frame reading and writing over a connected socket pair: frames arriving in pieces, a clean end
// between frames, an end inside a frame, a length prefix over the limit, a receive time-out and a
// write to a closed peer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/net/wire.h"

namespace {

class SocketPair {
 public:
  SocketPair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    a_ = fds[0];
    b_ = fds[1];
    // Nothing in these tests may wait for ever: a read that should have failed at once times out.
    timeval timeout{.tv_sec = 5, .tv_usec = 0};
    ::setsockopt(a_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(b_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~SocketPair() {
    CloseA();
    CloseB();
  }
  int a() const { return a_; }
  int b() const { return b_; }
  void CloseA() {
    if (a_ >= 0) ::close(a_);
    a_ = -1;
  }
  void CloseB() {
    if (b_ >= 0) ::close(b_);
    b_ = -1;
  }

 private:
  int a_ = -1;
  int b_ = -1;
};

void SendRaw(int fd, const std::vector<std::uint8_t>& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

net::Request SampleRequest() {
  return {.callId = 3,
          .objectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}",
          .operation = 301,
          .args = {{core::Variant(u"login"), false},
                   {core::Variant(u"select 1"), false},
                   {core::Variant::FromBytes(std::vector<std::uint8_t>(70000, 0x5A)), true}}};
}

TEST(FrameIoTest, TwoFramesThenOrderlyClose) {
  SocketPair pair;
  const auto first = net::EncodeRequest(SampleRequest());
  const auto second = net::EncodeReply({.callId = 8, .result = core::Variant(u"结果")});
  std::thread writer([&] {
    std::string error;
    EXPECT_TRUE(net::WriteFrame(pair.a(), first, &error)) << error;
    EXPECT_TRUE(net::WriteFrame(pair.a(), second, &error)) << error;
    pair.CloseA();
  });
  std::vector<std::uint8_t> body;
  std::string error;
  ASSERT_EQ(net::ReadFrame(pair.b(), 1 << 20, &body, &error), net::ReadStatus::kFrame) << error;
  net::Request request;
  ASSERT_TRUE(net::DecodeRequest(body, &request, &error)) << error;
  EXPECT_EQ(request.operation, 301);
  EXPECT_EQ(request.args.at(2).value.ArrayLength(), 70000U);
  ASSERT_EQ(net::ReadFrame(pair.b(), 1 << 20, &body, &error), net::ReadStatus::kFrame) << error;
  net::Reply reply;
  ASSERT_TRUE(net::DecodeReply(body, &reply, &error)) << error;
  EXPECT_EQ(reply.result.ToWideString(), u"结果");
  EXPECT_EQ(net::ReadFrame(pair.b(), 1 << 20, &body, &error), net::ReadStatus::kClosed);
  writer.join();
}

// The frame dribbles in one byte at a time, header included: the reader must put it together.
TEST(FrameIoTest, FrameArrivingByteByByte) {
  SocketPair pair;
  const auto frame = net::EncodeRequest(SampleRequest());
  std::thread writer([&] {
    for (std::size_t i = 0; i < 64; ++i) {
      SendRaw(pair.a(), {frame[i]});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SendRaw(pair.a(), std::vector<std::uint8_t>(frame.begin() + 64, frame.end()));
  });
  std::vector<std::uint8_t> body;
  std::string error;
  ASSERT_EQ(net::ReadFrame(pair.b(), 1 << 20, &body, &error), net::ReadStatus::kFrame) << error;
  writer.join();
  EXPECT_EQ(body, std::vector<std::uint8_t>(frame.begin() + net::kFrameHeaderBytes, frame.end()));
}

struct CutCase {
  const char* name;
  std::size_t keep;  // bytes of the frame sent before the peer closes
  const char* message;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutFrame : public testing::TestWithParam<CutCase> {};

TEST_P(CutFrame, IsAnErrorNotAClose) {
  SocketPair pair;
  const auto frame = net::EncodeRequest(SampleRequest());
  SendRaw(pair.a(), std::vector<std::uint8_t>(frame.begin(), frame.begin() + GetParam().keep));
  pair.CloseA();
  std::vector<std::uint8_t> body;
  std::string error;
  EXPECT_EQ(net::ReadFrame(pair.b(), 1 << 20, &body, &error), net::ReadStatus::kError);
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, CutFrame,
                         testing::Values(CutCase{"inside_header", 2, "frame header"},
                                         CutCase{"after_header", 4, "of"},
                                         CutCase{"inside_body", 1000, "frame bytes"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A prefix above the limit is refused at once: the reader neither allocates the body nor waits
// for it (the peer never sends it, so waiting would end only with the 5 s time-out).
TEST(FrameIoTest, OversizedPrefixRefusedBeforeReadingTheBody) {
  SocketPair pair;
  SendRaw(pair.a(), {0xFF, 0xFF, 0xFF, 0xFF});
  std::vector<std::uint8_t> body;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net::ReadFrame(pair.b(), 1024, &body, &error), net::ReadStatus::kError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(error.find("4294967295 bytes exceeds the limit of 1024"), std::string::npos) << error;
  EXPECT_TRUE(body.empty());

  // Exactly at the limit is accepted.
  SendRaw(pair.a(), {4, 0, 0, 0, 1, 2, 3, 4});
  EXPECT_EQ(net::ReadFrame(pair.b(), 4, &body, &error), net::ReadStatus::kFrame) << error;
  EXPECT_EQ(body, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(FrameIoTest, ReceiveTimeOutIsAnError) {
  SocketPair pair;
  timeval timeout{.tv_sec = 0, .tv_usec = 100000};
  ASSERT_EQ(::setsockopt(pair.b(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);
  std::vector<std::uint8_t> body;
  std::string error;
  EXPECT_EQ(net::ReadFrame(pair.b(), 1024, &body, &error), net::ReadStatus::kError);
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST(FrameIoTest, WriteToClosedPeerFailsWithoutSignal) {
  SocketPair pair;
  pair.CloseB();
  std::string error;
  EXPECT_FALSE(net::WriteFrame(pair.a(), net::EncodeRequest(SampleRequest()), &error));
  EXPECT_NE(error.find("send failed"), std::string::npos) << error;
}

}  // namespace
