/*
 * Checks the syslog receiver's two parts: how DatagramLine renders raw bytes as one line, and how
 * UdpListener binds, receives and refuses a port. The receive test sends from a second loopback
 * socket, so the source port it reports can be compared with a known one.
 */
#include "hosts/syslog_listen/udp_listener.h"

#include <gtest/gtest.h>

#include <string>

namespace syslog_listen {
namespace {

// Only one trailing NUL is dropped, so an inner NUL or the second of two shows as #000. Bytes from
// 0x80 up are left alone, since only bytes below 0x20 and 0x7F are escaped; "\r" is 13, octal 015.
TEST(DatagramLineTest, EscapesControlBytesAndDropsTheTrailingNul) {
  const struct {
    std::string bytes, line;
  } cases[] = {
      {"<14>Jan  5 13:07:09 host tag: text", "<14>Jan  5 13:07:09 host tag: text"},
      {std::string("text\0", 5), "text"},
      {std::string("a\0b", 3), "a#000b"},  // only the last NUL is the terminator
      {std::string("a\0\0", 3), "a#000"},
      {"line\none", "line#012one"},
      {"cr\r\ntab\t", "cr#015#012tab#011"},
      {"del\x7F", "del#177"},
      {"\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},  // 8-bit text passes as it came
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DatagramLine(c.bytes), c.line) << c.line;
}

// A datagram sent to the listener's port on 127.0.0.1 comes out whole, with its source port.
TEST(UdpListenerTest, ReceivesADatagramSentToItsPort) {
  UdpListener listener;
  ASSERT_TRUE(listener.IsOpen());
  ASSERT_GT(listener.Port(), 0);

  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sender, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The sender is bound to port 0 first, so getsockname learns the port the system chose, which
  // the listener must report as sourcePort.
  ASSERT_EQ(::bind(sender, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 0);
  socklen_t length = sizeof(self);
  ASSERT_EQ(::getsockname(sender, reinterpret_cast<sockaddr*>(&self), &length), 0);

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(static_cast<uint16_t>(listener.Port()));
  // The listener hands out the bytes whole, with the trailing NUL kept; only DatagramLine drops
  // it.
  const std::string payload("<13>hello\0", 10);
  ASSERT_EQ(::sendto(sender, payload.data(), payload.size(), 0,
                     reinterpret_cast<const sockaddr*>(&target), sizeof(target)),
            static_cast<ssize_t>(payload.size()));
  ::close(sender);

  const std::optional<Received> datagram = listener.Receive(5000);
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->bytes, payload);
  EXPECT_EQ(datagram->sourcePort, ntohs(self.sin_port));
  EXPECT_FALSE(listener.Receive(0).has_value());  // nothing else is waiting
}

TEST(UdpListenerTest, APortInUseIsRefused) {
  UdpListener first;
  ASSERT_TRUE(first.IsOpen());
  // Binding the same port fails, so the listener stays closed and Receive returns nothing without
  // polling.
  UdpListener second(first.Port());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_FALSE(second.Receive(0).has_value());
}

}  // namespace
}  // namespace syslog_listen
