// Navigators of the configuration wizard.
#include "network/alrtplgin/syslog/wizard/navigator.h"

#include <utility>

namespace {

// Decides the page order for Next and Back. The plain navigator steps by one, and the statistic
// one jumps between indexes 1 and 4. A single function-local shared pointer holds the current
// navigator for the whole process.
constexpr int kModePage = 1;
constexpr int kFinishPage = 4;

CSharedPtr<CNavigator>& CurrentNavigator() {
  static CSharedPtr<CNavigator> current;
  return current;
}

}  // namespace

int CNavigator::NextPage(CPlugInPropertyPage* /*page*/, int currentIndex) {
  return currentIndex + 1;
}

int CNavigator::PrevPage(CPlugInPropertyPage* /*page*/, int currentIndex) {
  return currentIndex - 1;
}

int CStatisticNavigator::NextPage(CPlugInPropertyPage* page, int currentIndex) {
  // From any other index the plain step applies: 2 gives 3 and 4 gives 5, which the page base then
  // clamps.
  return currentIndex == kModePage ? kFinishPage : CNavigator::NextPage(page, currentIndex);
}

int CStatisticNavigator::PrevPage(CPlugInPropertyPage* page, int currentIndex) {
  return currentIndex == kFinishPage ? kModePage : CNavigator::PrevPage(page, currentIndex);
}

CSharedPtr<CNavigator> GetCurrentNavigator() { return CurrentNavigator(); }

void SetCurrentNavigator(CSharedPtr<CNavigator> navigator) {
  CurrentNavigator() = std::move(navigator);
}
