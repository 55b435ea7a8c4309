// Tests of the Linkpool stand-in: connections are shared per address, port and object, and a
// freed connection is replaced by a fresh one while its holders keep it.
#include "hosts/client/linkpool.h"

#include <gtest/gtest.h>

namespace {

using hostclient::ServerRef;

ServerRef Get(const char* address, std::int32_t port, const char* objectId) {
  return ServerRef::Adopt(GetServerInterface(address, port, objectId));
}

TEST(LinkpoolTest, RequestsForTheSameObjectShareOneConnection) {
  const ServerRef first = Get("127.0.0.1", 211, "{A1}");
  ASSERT_TRUE(first);
  EXPECT_EQ(Get("127.0.0.1", 211, "{A1}").get(), first.get());
  const struct {
    const char* address;
    std::int32_t port;
    const char* objectId;
  } others[] = {{"127.0.0.2", 211, "{A1}"}, {"127.0.0.1", 212, "{A1}"}, {"127.0.0.1", 211, "{B2}"}};
  for (const auto& o : others) {
    const ServerRef other = Get(o.address, o.port, o.objectId);
    EXPECT_NE(other.get(), first.get()) << o.address << ":" << o.port << " " << o.objectId;
    FreeConnection(o.address, o.port, o.objectId);
  }
  FreeConnection("127.0.0.1", 211, "{A1}");
}

TEST(LinkpoolTest, FreedConnectionIsReplacedAndStaysWithItsHolders) {
  const ServerRef dead = Get("127.0.0.1", 300, "{A1}");
  FreeConnection("127.0.0.1", 300, "{A1}");
  const ServerRef fresh = Get("127.0.0.1", 300, "{A1}");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.get(), dead.get());  // `dead` is still held, so its address cannot be reused
  EXPECT_EQ(Get("127.0.0.1", 300, "{A1}").get(), fresh.get());
  FreeConnection("127.0.0.1", 300, "{A1}");
  FreeConnection("127.0.0.1", 300, "{A1}");  // nothing pooled any more: no effect
}

TEST(LinkpoolTest, EveryOperationIsCounted) {
  const std::uint64_t before = LinkpoolCallCount();
  Get("127.0.0.1", 400, "{A1}");
  FreeConnection("127.0.0.1", 400, "{A1}");
  EXPECT_EQ(LinkpoolCallCount(), before + 2);
}

}  // namespace
