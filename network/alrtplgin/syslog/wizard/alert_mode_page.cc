// CAlertModePage: page 1 of the wizard, when the alert reports.
#include "network/alrtplgin/syslog/wizard/alert_mode_page.h"

#include <cstdio>
#include <string>
#include <utility>

#include "network/alrtplgin/syslog/wizard/navigator.h"
#include "network/alrtplgin/syslog/wizard/page_support.h"

namespace {

constexpr UINT kTemplate = 1001;
constexpr int kTimerModeList = 1069;
constexpr int kWeekList = 1064;
constexpr int kDayList = 1061;
constexpr int kBeginTime = 1018;
constexpr int kEndTime = 1019;
constexpr int kStatisticBox = 1020;
// Each list is enabled and disabled together with its companion control.
constexpr int kDayControls[] = {kDayList, 1312};
constexpr int kWeekControls[] = {kWeekList, 1286};
constexpr int kTimeLabels[] = {1119, 1494};

// Item values of the timer mode list's four items, in item order.
constexpr int kTimerModes[] = {0, 2, 3, 4};
// kEachEvent is the timer mode item value for immediate reporting. kVirusAlert is the
// "AlertContent" value for a virus alert.
constexpr int kEachEvent = 0;
constexpr int kVirusAlert = 0;

// A stored window time on today's date; `fallback` when the text is not "h:m:s" of a valid time.
CTime ReadTime(const CAlertConfig& config, const char* key, int fallbackHour, int fallbackMinute,
               int fallbackSecond) {
  const CTime today = CTime::GetCurrentTime();
  std::string text;
  config.Properties().GetString(key, text);
  int hour = 0, minute = 0, second = 0;
  // All three fields must parse and be in range, so "25:00:00" or "8:30" falls back. Text after
  // the seconds is not checked.
  const bool parsed = std::sscanf(text.c_str(), "%d:%d:%d", &hour, &minute, &second) == 3 &&
                      hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                      second <= 59;
  if (!parsed) {
    hour = fallbackHour;
    minute = fallbackMinute;
    second = fallbackSecond;
  }
  // Only the time of day matters; the date is today's.
  return CTime(today.GetYear(), today.GetMonth(), today.GetDay(), hour, minute, second);
}

}  // namespace

const mfc::CommandEntry<CAlertModePage> CAlertModePage::kMessageMap[] = {
    {CBN_SELCHANGE, kTimerModeList, &CAlertModePage::OnSelChangeTimerMode},
    {BN_CLICKED, kStatisticBox, &CAlertModePage::OnClickStatistic},
};

CAlertModePage::CAlertModePage(CSharedPtr<CAlertConfig> config, WORD wizardMode)
    : CPlugInPropertyPage(kTemplate, std::move(config), wizardMode) {}

void CAlertModePage::DoDataExchange(CDataExchange* pDX) {
  CPlugInPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, kTimerModeList, timerModeList_);
  DDX_Control(pDX, kWeekList, weekList_);
  DDX_Control(pDX, kDayList, dayList_);
  DDX_CBIndex(pDX, kTimerModeList, timerModeIndex_);
  DDX_CBIndex(pDX, kDayList, dayIndex_);
  DDX_CBIndex(pDX, kWeekList, weekIndex_);
  DDX_DateTimeCtrl(pDX, kBeginTime, beginTime_);
  DDX_DateTimeCtrl(pDX, kEndTime, endTime_);
  DDX_Check(pDX, kStatisticBox, statistic_);
}

BOOL CAlertModePage::OnInitDialog() {
  CPlugInPropertyPage::OnInitDialog();
  // Values are assigned by position, so the list's items must be in the order 0, 2, 3, 4.
  for (int i = 0; i < static_cast<int>(std::size(kTimerModes)); ++i) {
    timerModeList_.SetItemData(i, static_cast<DWORD_PTR>(kTimerModes[i]));
  }
  const CAlertConfig& config = *Config;
  int timerMode = 0;
  config.Properties().GetInt("TimerMode", timerMode);
  timerModeIndex_ = wizard::FindItemValue(timerModeList_, timerMode);
  int day = 0;
  config.Properties().GetInt("Day", day);
  // "Day" is stored one-based. For example, Day 5 selects index 4, and 0 selects the first item.
  dayIndex_ = day > 0 ? day - 1 : 0;
  config.Properties().GetInt("Week", weekIndex_);
  // With no valid stored window, the window runs from 00:00:00 to 23:59:59, the whole day.
  beginTime_ = ReadTime(config, "BeginTime", 0, 0, 0);
  endTime_ = ReadTime(config, "EndTime", 23, 59, 59);
  int alertMode = 0;
  config.Properties().GetInt("AlertMode", alertMode);
  statistic_ = alertMode != 0 ? TRUE : FALSE;
  // The loaded values must reach the controls first. ApplyTimerModeRule starts with
  // UpdateData(TRUE), which would otherwise overwrite the members with empty controls.
  UpdateData(FALSE);
  ApplyTimerModeRule();
  return TRUE;
}

BOOL CAlertModePage::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // Reads what the operator left before the rule runs again, since the type page may have changed
  // "AlertContent".
  UpdateData(TRUE);
  ApplyTimerModeRule();
  return CPlugInPropertyPage::OnSetActive();
}

LRESULT CAlertModePage::OnWizardNext() {
  // Returning -1 keeps the wizard on this page when the controls fail validation.
  if (!UpdateData(TRUE)) return -1;
  if (StoredAlertType() == kVirusAlert && statistic_) {
    SetCurrentNavigator(CSharedPtr<CNavigator>(new CStatisticNavigator));
    Config->Properties().SetInt("AlertMode", 1);
  } else {
    SetCurrentNavigator(CSharedPtr<CNavigator>(new CNavigator));
  }
  return CPlugInPropertyPage::OnWizardNext();
}

BOOL CAlertModePage::OnControlNotify(int controlId, UINT notifyCode) {
  return mfc::DispatchCommand(this, kMessageMap, controlId, notifyCode) ||
         CPlugInPropertyPage::OnControlNotify(controlId, notifyCode);
}

void CAlertModePage::OnSelChangeTimerMode() { ApplyTimerModeRule(); }

void CAlertModePage::OnClickStatistic() { ApplyStatisticRule(); }

void CAlertModePage::ApplyTimerModeRule() {
  UpdateData(TRUE);
  const int mode = wizard::ItemValue(timerModeList_, timerModeIndex_);
  bool scheduled = true;
  // Any other item value returns early and leaves every control as it is.
  switch (mode) {
    case kEachEvent:
      scheduled = false;
      break;
    case 2:
    case 3:
    case 4:
      break;
    default:
      return;
  }
  // Mode 4 enables only the day list and mode 3 only the weekday list. Mode 2 enables neither.
  wizard::EnableControls(*this, kDayControls, mode == 4);
  wizard::EnableControls(*this, kWeekControls, mode == 3);
  wizard::EnableControls(*this, kTimeLabels, scheduled);
  wizard::EnableControl(*this, kBeginTime, scheduled);
  if (scheduled) {
    ApplyStatisticRule();
  } else {
    statistic_ = FALSE;
    wizard::ShowControl(*this, kStatisticBox, false);
    wizard::EnableControl(*this, kEndTime, false);
  }
  // Pushes a statistic_ cleared above back into the check box.
  UpdateData(FALSE);
}

void CAlertModePage::ApplyStatisticRule() {
  // Takes the current check state before deciding, so a click is seen.
  UpdateData(TRUE);
  const bool virus = StoredAlertType() == kVirusAlert;
  if (!virus) statistic_ = FALSE;
  wizard::ShowControl(*this, kStatisticBox, virus);
  wizard::EnableControl(*this, kEndTime, !statistic_);
  UpdateData(FALSE);
}

int CAlertModePage::StoredAlertType() const {
  int type = 0;
  // The result starts at 0, the virus type, and stays so when GetInt leaves it unchanged.
  Config->Properties().GetInt("AlertContent", type);
  return type;
}

void CAlertModePage::SaveSettings() {
  CProperties& properties = Config->Properties();
  properties.SetInt("TimerMode", wizard::ItemValue(timerModeList_, timerModeIndex_));
  // Converts the index back to one-based, for example index 4 is stored as 5.
  properties.SetInt("Day", dayIndex_ + 1);
  properties.SetInt("Week", weekIndex_);
  // Stored in the same "h:m:s" shape that ReadTime parses back.
  properties.SetString("BeginTime", beginTime_.Format("%H:%M:%S").str());
  properties.SetString("EndTime", endTime_.Format("%H:%M:%S").str());
  properties.SetInt("AlertMode", statistic_ ? 1 : 0);
}
