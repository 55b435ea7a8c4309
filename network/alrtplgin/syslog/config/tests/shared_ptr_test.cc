// Shared handles: counting, conversions, and copies and releases racing on several threads.
#include "network/alrtplgin/syslog/config/shared_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "network/alrtplgin/syslog/config/alert_config.h"

namespace {

std::atomic<int> liveObjects{0};
std::atomic<int> destroyedObjects{0};

class Tracked : public CObjectWithProperty {
 public:
  Tracked() { ++liveObjects; }
  ~Tracked() override {
    --liveObjects;
    ++destroyedObjects;
  }
};

class TrackedChild : public Tracked {};

class SharedPtrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveObjects = 0;
    destroyedObjects = 0;
  }
};

TEST_F(SharedPtrTest, LastReleaseDeletesTheObjectOnce) {
  {
    CSharedPtr<Tracked> first(new Tracked);
    EXPECT_EQ(first.UseCount(), 1);
    CSharedPtr<Tracked> second = first;
    CSharedPtr<Tracked> third;
    third = second;
    EXPECT_EQ(first.UseCount(), 3);
    EXPECT_TRUE(first == third);
    second.Reset();
    EXPECT_FALSE(second);
    EXPECT_EQ(second.UseCount(), 0);
    EXPECT_EQ(first.UseCount(), 2);
    CSharedPtr<Tracked> moved = std::move(first);
    EXPECT_FALSE(first);  // NOLINT: a moved-from handle is empty by contract
    EXPECT_EQ(moved.UseCount(), 2);
    // Through an alias, as self-assignment happens in real code (and as compilers leave
    // unflagged): it must keep the object.
    const CSharedPtr<Tracked>& alsoThird = third;
    third = alsoThird;
    EXPECT_EQ(third.UseCount(), 2);
    EXPECT_EQ(liveObjects, 1);
  }
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(destroyedObjects, 1);
}

TEST_F(SharedPtrTest, AssignmentReleasesTheOldObject) {
  CSharedPtr<Tracked> handle(new Tracked);
  CSharedPtr<Tracked> other(new Tracked);
  handle = other;
  EXPECT_EQ(destroyedObjects, 1);
  EXPECT_EQ(other.UseCount(), 2);
  handle = CSharedPtr<Tracked>();
  EXPECT_EQ(other.UseCount(), 1);
  EXPECT_EQ(liveObjects, 1);
}

TEST_F(SharedPtrTest, BaseAndDerivedHandlesShareOneCount) {
  CSharedPtr<TrackedChild> child(new TrackedChild);
  CSharedPtr<Tracked> base = child;
  CSharedPtr<CObjectWithProperty> root(base);
  EXPECT_EQ(child.UseCount(), 3);
  EXPECT_EQ(root.Get(), static_cast<CObjectWithProperty*>(child.Get()));

  CSharedPtr<TrackedChild> back = root.DynamicCast<TrackedChild>();
  EXPECT_EQ(back.Get(), child.Get());
  EXPECT_EQ(child.UseCount(), 4);
  EXPECT_FALSE(root.DynamicCast<CAlertConfig>());
  EXPECT_EQ(child.UseCount(), 4);

  child.Reset();
  base.Reset();
  back.Reset();
  EXPECT_EQ(liveObjects, 1);
  root.Reset();
  EXPECT_EQ(liveObjects, 0) << "deleted through the root's virtual destructor";
}

TEST_F(SharedPtrTest, ConfigurationHandlesConvert) {
  CSharedPtr<CSysLogAlertConfig> sysLog(new CSysLogAlertConfig);
  CSharedPtr<CAlertConfig> alert = sysLog;
  alert->Properties().SetString("UDPPort", "1514");
  std::string port;
  ASSERT_TRUE(sysLog->Properties().GetString("UDPPort", port));
  EXPECT_EQ(port, "1514");
  EXPECT_EQ(alert.DynamicCast<CSysLogAlertConfig>().Get(), sysLog.Get());
}

// Every thread copies the shared handle, passes copies by value, converts them and drops them,
// while some threads replace the object the shared handle holds. Under ThreadSanitizer this
// shows the locking; in any build the counts show that each object died exactly once.
TEST_F(SharedPtrTest, CopiesAndReleasesRaceSafely) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 5000;
  std::atomic<int> created{1};
  CSharedPtr<TrackedChild> shared(new TrackedChild);
  std::atomic<bool> start{false};
  auto consume = [](CSharedPtr<Tracked> handle) { return handle.UseCount() >= 1; };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!start) std::this_thread::yield();
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        CSharedPtr<TrackedChild> copy = shared;
        if (!copy || !consume(copy)) ++failures;
        CSharedPtr<Tracked> base;
        base = copy;
        CSharedPtr<TrackedChild> again = base.DynamicCast<TrackedChild>();
        if (again.Get() != copy.Get()) ++failures;
        if (t % 4 == 0 && round % 16 == 0) {
          shared = CSharedPtr<TrackedChild>(new TrackedChild);
          ++created;
        }
      }
      EXPECT_EQ(failures, 0);
    });
  }
  start = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(shared.UseCount(), 1);
  EXPECT_EQ(liveObjects, 1);
  shared.Reset();
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(destroyedObjects, created);
}

}  // namespace
