// Navigators: where Next and Back lead from each page, and the lifetime of the current navigator.
#include "network/alrtplgin/syslog/wizard/navigator.h"

#include <gtest/gtest.h>

namespace {

// Checks both navigators index by index, and the current navigator's lifetime with a navigator
// that counts its living instances. The table shows that navigators answer without bounds: -1
// before 0, and 5 and 8 past 4. It also shows that only indexes 1 and 4 differ for the statistic
// navigator. The second test shows that a copied handle keeps a replaced navigator alive until it
// is reset.
TEST(NavigatorTest, NextAndPreviousPageOfEachIndex) {
  struct Case {
    int index;
    int plainNext, plainPrev;
    int statisticNext, statisticPrev;
  };
  const Case cases[] = {
      {0, 1, -1, 1, -1}, {1, 2, 0, 4, 0}, {2, 3, 1, 3, 1},
      {3, 4, 2, 4, 2},   {4, 5, 3, 5, 1}, {7, 8, 6, 8, 6},
  };
  CNavigator plain;
  CStatisticNavigator statistic;
  for (const Case& c : cases) {
    EXPECT_EQ(plain.NextPage(nullptr, c.index), c.plainNext) << c.index;
    EXPECT_EQ(plain.PrevPage(nullptr, c.index), c.plainPrev) << c.index;
    EXPECT_EQ(statistic.NextPage(nullptr, c.index), c.statisticNext) << c.index;
    EXPECT_EQ(statistic.PrevPage(nullptr, c.index), c.statisticPrev) << c.index;
  }
}

class CountedNavigator : public CNavigator {
 public:
  // Counts up on construction and down on destruction, so alive is the number of instances not yet
  // deleted.
  explicit CountedNavigator(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedNavigator() override { --*alive_; }

 private:
  int* alive_;
};

TEST(NavigatorTest, ReplacingTheCurrentNavigatorReleasesThePreviousOne) {
  int alive = 0;
  SetCurrentNavigator(CSharedPtr<CNavigator>(new CountedNavigator(&alive)));
  EXPECT_EQ(alive, 1);
  CSharedPtr<CNavigator> held = GetCurrentNavigator();
  SetCurrentNavigator(CSharedPtr<CNavigator>(new CStatisticNavigator));
  // A copy taken before keeps the old one alive until it goes.
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(GetCurrentNavigator()->NextPage(nullptr, 1), 4);
  held.Reset();
  EXPECT_EQ(alive, 0);
  SetCurrentNavigator(CSharedPtr<CNavigator>());
  EXPECT_FALSE(GetCurrentNavigator());
}

}  // namespace
