// CAlertModePage: page 1 of the wizard. The operator chooses when the alert reports: each event
// at once (timer mode 0), or within a daily time window (2), on a weekday (3) or on a day of the
// month (4). A virus alert on a schedule may be a statistic alert instead, for which the wizard
// skips the limits and syslog server pages.
//
// Keys: "TimerMode" (item value of the timer mode list: 0, 2, 3, 4), "Day" (day list index + 1),
// "Week" (weekday list index), "BeginTime" and "EndTime" ("%H:%M:%S"), "AlertMode" (the statistic
// check box). The page also reads "AlertContent", which the alert type page writes on its Next.
//
// Rules. The timer mode decides which of the day list, weekday list, time labels and begin time
// are enabled; mode 0 also clears and hides the statistic box and disables the end time. For the
// other modes the statistic rule follows: the box is shown only for virus alerts (type 0) and
// cleared otherwise, and the end time is enabled exactly when the box is clear. The rules are
// applied when the page is created, when it is shown again (the type may have changed), and when
// the operator changes the timer mode or clicks the box.
//
// Next installs the navigator for the rest of the run: a statistic one (and "AlertMode" 1 stored
// at once) for a virus alert with the box checked, else a plain one.
#pragma once

#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

class CAlertModePage : public CPlugInPropertyPage {
 public:
  CAlertModePage(CSharedPtr<CAlertConfig> config, WORD wizardMode);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnControlNotify(int controlId, UINT notifyCode) override;
  // Writes the values last taken from the controls (the page took them when it was left).
  void SaveSettings() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnSelChangeTimerMode();
  void OnClickStatistic();
  void ApplyTimerModeRule();
  void ApplyStatisticRule();
  int StoredAlertType() const;

  static const mfc::CommandEntry<CAlertModePage> kMessageMap[];

  CComboBox timerModeList_;
  CComboBox weekList_;
  CComboBox dayList_;
  int timerModeIndex_ = -1;
  int dayIndex_ = -1;
  int weekIndex_ = -1;
  CTime beginTime_;
  CTime endTime_;
  int statistic_ = FALSE;
};
