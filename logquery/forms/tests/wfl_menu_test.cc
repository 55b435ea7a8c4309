// The workflow menu record copied from the host's byte array, its condition text, and the
// events of the workflow menu component.
#include "logquery/forms/wfl_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(WflMenuTest, RecordIsCopiedFromTheArrayAndItsConditionRead) {
  std::vector<std::uint8_t> bytes(300, 0);
  const std::string condition = "FlowState='2'";
  bytes[46] = static_cast<std::uint8_t>(condition.size());
  std::copy(condition.begin(), condition.end(), bytes.begin() + 47);
  logquery::TWflMenuRecord record{};
  record.fill(0xEE);
  ASSERT_TRUE(logquery::DecodeWflMenu(core::Variant::FromBytes(bytes, 5), &record));
  EXPECT_EQ(logquery::WflMenuCondition(record), condition);
  EXPECT_EQ(record[271], 0);

  // A short array leaves the rest of the record as it was.
  record.fill(0xEE);
  ASSERT_TRUE(logquery::DecodeWflMenu(core::Variant::FromBytes({1, 2, 3}), &record));
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[2], 3);
  EXPECT_EQ(record[3], 0xEE);
  // A length past the record's end is cut there.
  EXPECT_EQ(logquery::WflMenuCondition(record).size(), 272u - 47u);
  EXPECT_FALSE(logquery::DecodeWflMenu(core::Variant(std::string("x")), &record));

  logquery::TWflMenuInterface menu;
  std::vector<int> notified;
  logquery::TWflMenuClick clicked{};
  menu.OnMenuNotify = [&](logquery::TWflMenuInterface&, int a, int b, int c) {
    notified = {a, b, c};
  };
  menu.OnMenuClick = [&](logquery::TWflMenuInterface&, const logquery::TWflMenuClick& r) {
    clicked = r;
  };
  menu.DoMenuNotify(1, 2, 3);
  logquery::TWflMenuClick sent{};
  sent[31] = 9;
  menu.DoMenuClick(sent);
  EXPECT_EQ(notified, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(clicked[31], 9);
}

}  // namespace
