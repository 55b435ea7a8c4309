// The exports under concurrent calls: events handed over on many threads at once all leave, and
// a deletion racing the events neither crashes nor sends through a definition it has freed.
#include <atomic>
#include <thread>
#include <vector>

#include "testing/plugin_exports_fixture.h"

namespace exports_test {
namespace {

class ExportsConcurrencyTest : public PlugInTest {
 protected:
  // The datagrams waiting at `listener`. A datagram to 127.0.0.1 is queued at the receiving
  // socket before the send returns, so once the senders are done everything has arrived.
  static int Drain(const UdpListener& listener) {
    int count = 0;
    while (listener.Receive(100)) ++count;
    return count;
  }

  // Starts `threads` threads at once, each running `body(thread)`, and waits for them.
  template <class Body>
  static void RunTogether(int threads, Body body) {
    std::atomic<int> waiting{threads};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
      running.emplace_back([&, i] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        body(i);
      });
    }
    for (std::thread& thread : running) thread.join();
  }
};

TEST_F(ExportsConcurrencyTest, EightThreadsSendingForOneAlertLoseNoEvent) {
  UdpListener listener;
  WriteConfig({listener.Port()});
  Load();
  constexpr int kThreads = 8;
  constexpr int kEventsPerThread = 40;
  std::atomic<int> sent{0};
  RunTogether(kThreads, [&](int thread) {
    const VirusEventRecord virus = VirusEvent();
    const LogEvent log(3, 2, 200, "alice|10.0.0.5");
    for (int i = 0; i < kEventsPerThread; ++i) {
      const int result =
          thread % 2 == 0 ? Send(0, &virus, 1) : (Send(1, log.Data(), 1) > 0 ? 1 : 0);
      sent += result;
    }
  });
  EXPECT_EQ(sent.load(), kThreads * kEventsPerThread) << "every call reports its event sent";
  EXPECT_EQ(Drain(listener), kThreads * kEventsPerThread) << "every event arrived";
}

TEST_F(ExportsConcurrencyTest, DeletingWhileEventsArriveSendsOnlyThroughLiveDefinitions) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    UdpListener first;
    UdpListener second;
    WriteConfig({first.Port(), second.Port()});
    Load();
    // Definition 1 is deleted while events for 1 and 2 arrive: identifier 1 then names the
    // former second definition, and 2 names none. The freed definition is never read again
    // (the sanitizer builds see to that) and every event reported sent arrived somewhere.
    constexpr int kSenders = 4;
    constexpr int kEvents = 30;
    std::atomic<int> sentToOne{0};
    std::atomic<int> sentToTwo{0};
    RunTogether(kSenders + 1, [&](int thread) {
      if (thread == kSenders) {
        EXPECT_EQ(Delete(1), 1);
        return;
      }
      const VirusEventRecord virus = VirusEvent();
      const int alertId = thread % 2 == 0 ? 1 : 2;
      std::atomic<int>& sent = alertId == 1 ? sentToOne : sentToTwo;
      for (int i = 0; i < kEvents; ++i) sent += Send(0, &virus, alertId);
    });
    EXPECT_EQ(sentToOne.load(), kSenders / 2 * kEvents) << "identifier 1 always names a definition";
    EXPECT_EQ(Drain(first) + Drain(second), sentToOne.load() + sentToTwo.load());

    const VirusEventRecord virus = VirusEvent();
    EXPECT_EQ(Send(0, &virus, 2), 0);
    EXPECT_EQ(Send(0, &virus, 1), 1);
    EXPECT_EQ(Drain(second), 1) << "the former second definition answers to 1";
    EXPECT_EQ(IniValue(Ini(), "SysLog", "count"), "1");
    Unload();
  }
}

}  // namespace
}  // namespace exports_test
