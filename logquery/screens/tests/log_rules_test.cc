// The log query's rules as tables: the fixed condition of a search, the range check and the
// 30-day rule of clearing.
#include "logquery/screens/log_rules.h"

#include <gtest/gtest.h>

#include "platform/core/code_page.h"
#include "screens_fixture.h"

namespace {

using screens_test::Date;
using screens_test::Host;

class LogRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetHostCodePage(936); }
  void TearDown() override { core::SetHostCodePage(0); }
};

TEST_F(LogRulesTest, FixedConditionOfASearch) {
  const struct {
    const char* user;  // UTF-8, as the drop-down shows it
    const char* key;
    const char* type;
    const char* expected;
  } cases[] = {
      {"", "", "E",
       "LogTime Between '2026-03-05 00:00:00' And '2026-03-05 23:59:59' And LogType = 'E'"},
      {"全部", "", "P",
       "LogTime Between '2026-03-05 00:00:00' And '2026-03-05 23:59:59' And LogType = 'P'"},
      {"u07-王五", "u07", "E",
       "UserCode = 'u07' And LogTime Between '2026-03-05 00:00:00' And '2026-03-05 23:59:59' "
       "And LogType = 'E'"},
      {"x-y", "o'k", "E",
       "UserCode = 'o''k' And LogTime Between '2026-03-05 00:00:00' And '2026-03-05 23:59:59' "
       "And LogType = 'E'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(core::HostToUtf8(logquery::LogQueryFixedWhere(
                  Host(c.user), c.key, "2026-03-05 00:00:00", "2026-03-05 23:59:59", c.type)),
              c.expected);
  }
}

TEST_F(LogRulesTest, StartAfterEndComparesTheTexts) {
  EXPECT_TRUE(logquery::SearchRangeAccepted("2026-03-05 00:00:00", "2026-03-05 23:59:59"));
  EXPECT_TRUE(logquery::SearchRangeAccepted("2026-03-05 10:00:00", "2026-03-05 10:00:00"));
  EXPECT_FALSE(logquery::SearchRangeAccepted("2026-03-06 00:00:00", "2026-03-05 23:59:59"));
  // Texts, whatever the dates mean: "9:00" sorts after "10:00".
  EXPECT_FALSE(logquery::SearchRangeAccepted("2026-03-05 9:00:00", "2026-03-05 10:00:00"));
}

TEST_F(LogRulesTest, EntriesOfTheLastThirtyDaysAreNeverCleared) {
  const core::DateTime server = Date(2026, 3, 31, 10, 15, 0);
  const struct {
    const char* end;
    bool allowed;
  } cases[] = {
      {"2026/03/02", false},  // 29 days before the server date
      {"2026/03/01", true},   // 30 days: the server date is later than end + 30 days
      {"2026/02/28", true},   // 31 days
      {"2026-02-28", true},  {"2026/03/31", false}, {"2026/04/30", false},
      {"", false},           {"not a date", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logquery::ClearingAllowed(c.end, server), c.allowed) << c.end;
  }
  // At the very first moment of day 30 the server date is not yet later.
  EXPECT_FALSE(logquery::ClearingAllowed("2026/03/01", Date(2026, 3, 31)));
}

TEST_F(LogRulesTest, KindNames) {
  EXPECT_EQ(core::HostToUtf8(logquery::LogKindName("E")), "系统日志");
  EXPECT_EQ(core::HostToUtf8(logquery::LogKindName("P")), "操作日志");
}

}  // namespace
