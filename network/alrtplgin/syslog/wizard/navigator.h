// Navigators of the configuration wizard: the objects that decide which page Next and Back show,
// and the process-wide current navigator that every page asks.
//
// CNavigator steps to the neighbouring page. CStatisticNavigator jumps from the alert mode page
// (index 1) straight to the finish page (index 4) and back, so that a statistic alert never shows
// the limits and syslog server pages.
//
// The current navigator starts empty; every run of the wizard installs a plain one when its alert
// type page is constructed, and the alert mode page replaces it when left with Next. Replacing it
// releases the previous one, which is deleted with its last handle.
//
// Thread safety: the current navigator is a CSharedPtr, so taking a copy while another thread
// replaces it is safe; the wizard itself runs on one thread.
#pragma once

#include "network/alrtplgin/syslog/config/shared_ptr.h"

class CPlugInPropertyPage;

class CNavigator {
 public:
  CNavigator() = default;
  CNavigator(const CNavigator&) = delete;
  CNavigator& operator=(const CNavigator&) = delete;
  virtual ~CNavigator() = default;

  // The index of the page after / before the page at `currentIndex`.
  virtual int NextPage(CPlugInPropertyPage* page, int currentIndex);
  virtual int PrevPage(CPlugInPropertyPage* page, int currentIndex);
};

class CStatisticNavigator : public CNavigator {
 public:
  int NextPage(CPlugInPropertyPage* page, int currentIndex) override;
  int PrevPage(CPlugInPropertyPage* page, int currentIndex) override;
};

// A handle to the current navigator (empty before the first wizard).
CSharedPtr<CNavigator> GetCurrentNavigator();
// Makes `navigator` the current one and releases the previous one.
void SetCurrentNavigator(CSharedPtr<CNavigator> navigator);
