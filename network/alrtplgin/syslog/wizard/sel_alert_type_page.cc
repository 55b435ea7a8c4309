// CSelAlertTypePage: page 0 of the wizard, the alert type.
#include "network/alrtplgin/syslog/wizard/sel_alert_type_page.h"

#include <string>
#include <utility>

#include "network/alrtplgin/syslog/wizard/navigator.h"
#include "network/alrtplgin/syslog/wizard/page_support.h"
#include "platform/mfc/message_box.h"

namespace {

// Fills the type, event type, event level and log class lists from string resources, preselects
// the stored values and shows the filters that belong to the chosen type. Withdrawn types leave
// the type list before selection, so the stored type is looked up among the remaining items. Next
// checks the description and writes all five keys at once. SaveSettings reads the controls through
// UpdateData(TRUE) and maps each chosen index back to its item value.
constexpr UINT kTemplate = 1000;
constexpr int kDescriptionEdit = 1048;
constexpr int kAlertTypeList = 1046;
constexpr int kEventTypeList = 1065;
constexpr int kEventLevelList = 1004;
constexpr int kLogClassList = 1077;
// Shown for event-log alerts: the two lists, their labels and their frame.
constexpr int kEventLogControls[] = {kEventTypeList, kEventLevelList, 1045, 1044, 1039};
// Shown for directory log alerts: the list, its label and its frame.
constexpr int kLogClassControls[] = {kLogClassList, 1075, 1076};

// Item values, not indexes, of the type list that reveal the event-log filters and the log class
// filter.
constexpr int kEventLogAlert = 1;
constexpr int kDirectoryLogAlert = 5;
constexpr UINT kNoDescriptionMessage = 19;

// String id and stored value of each item; ApplyVisibility and SaveSettings work with the values,
// because once types are withdrawn an item's index no longer equals its value.
constexpr wizard::ListItem kAlertTypes[] = {{14, 0}, {15, 1}, {16, 2}, {17, 3}, {18, 4}, {210, 5}};
constexpr wizard::ListItem kEventTypes[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4},
                                            {6, 5}, {7, 6}, {8, 7}, {9, 8}};
constexpr wizard::ListItem kEventLevels[] = {{10, 0}, {11, 1}, {12, 2}, {13, 3}};
constexpr wizard::ListItem kLogClasses[] = {{211, 0}, {212, 1}, {213, 2},
                                            {214, 3}, {215, 4}, {216, 5}};

// The index of the item with the stored value of `key`; the first item when none has it.
int StoredIndex(const CAlertConfig& config, const char* key, const CComboBox& list) {
  // A stored value that no item carries, such as an event level of -1, selects index 0.
  int value = 0;
  config.Properties().GetInt(key, value);
  const int index = wizard::FindItemValue(list, value);
  return index >= 0 ? index : 0;
}

}  // namespace

const mfc::CommandEntry<CSelAlertTypePage> CSelAlertTypePage::kMessageMap[] = {
    {CBN_SELCHANGE, kAlertTypeList, &CSelAlertTypePage::OnSelChangeAlertType},
};

CSelAlertTypePage::CSelAlertTypePage(CSharedPtr<CAlertConfig> config, WORD wizardMode)
    : CPlugInPropertyPage(kTemplate, std::move(config), wizardMode) {
  // A fresh plain navigator here replaces any statistic navigator left by an earlier run; the
  // previous one is released when its last handle goes.
  SetCurrentNavigator(CSharedPtr<CNavigator>(new CNavigator));
}

void CSelAlertTypePage::WithdrawType(int value) { WithdrawnTypes.push_back(value); }

void CSelAlertTypePage::DoDataExchange(CDataExchange* pDX) {
  CPlugInPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, kEventTypeList, eventTypeList_);
  DDX_Control(pDX, kEventLevelList, eventLevelList_);
  DDX_Control(pDX, kAlertTypeList, alertTypeList_);
  DDX_Control(pDX, kLogClassList, logClassList_);
  DDX_Text(pDX, kDescriptionEdit, description_);
  DDX_CBIndex(pDX, kAlertTypeList, alertTypeIndex_);
  DDX_CBIndex(pDX, kEventTypeList, eventTypeIndex_);
  DDX_CBIndex(pDX, kEventLevelList, eventLevelIndex_);
  DDX_CBIndex(pDX, kLogClassList, logClassIndex_);
}

BOOL CSelAlertTypePage::OnInitDialog() {
  CPlugInPropertyPage::OnInitDialog();
  const CAlertConfig& config = *Config;
  int storedType = 0;
  config.Properties().GetInt("AlertContent", storedType);

  wizard::FillList(alertTypeList_, kAlertTypes);
  for (int value : WithdrawnTypes) {
    // An existing alert keeps its own type, which the disabled list then shows.
    if (WizardMode == kWizardModeModify && value == storedType) continue;
    // Each type is looked up again by value because a deletion shifts later items up; a withdrawn
    // value not in the list is passed over.
    const int index = wizard::FindItemValue(alertTypeList_, value);
    if (index >= 0) alertTypeList_.DeleteString(static_cast<UINT>(index));
  }
  wizard::FillList(eventTypeList_, kEventTypes);
  wizard::FillList(eventLevelList_, kEventLevels);
  wizard::FillList(logClassList_, kLogClasses);

  std::string description;
  config.Properties().GetString("Describe", description);
  description_ = CString(description);
  // Found after withdrawal, so in a new alert a stored type that was withdrawn is absent from the
  // list and falls back to index 0.
  alertTypeIndex_ = StoredIndex(config, "AlertContent", alertTypeList_);
  eventTypeIndex_ = StoredIndex(config, "EventType", eventTypeList_);
  eventLevelIndex_ = StoredIndex(config, "EventLevel", eventLevelList_);
  logClassIndex_ = StoredIndex(config, "ADLogClass", logClassList_);
  // Pushes the indexes and the text into the controls before ApplyVisibility reads the current
  // selection.
  UpdateData(FALSE);
  ApplyVisibility();
  return TRUE;
}

BOOL CSelAlertTypePage::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_NEXT);
  return CPlugInPropertyPage::OnSetActive();
}

LRESULT CSelAlertTypePage::OnWizardNext() {
  // A failing exchange keeps the page without a message of this page's own.
  if (!UpdateData(TRUE)) return -1;
  if (description_.IsEmpty()) {
    AfxMessageBox(kNoDescriptionMessage, MB_ICONERROR);
    wizard::FocusControl(*this, kDescriptionEdit);
    return -1;
  }
  // Saving here puts the keys into the definition as soon as the page is left with Next; the
  // finish page saves this page again on Finish.
  SaveSettings();
  return CPlugInPropertyPage::OnWizardNext();
}

BOOL CSelAlertTypePage::OnControlNotify(int controlId, UINT notifyCode) {
  return mfc::DispatchCommand(this, kMessageMap, controlId, notifyCode) ||
         CPlugInPropertyPage::OnControlNotify(controlId, notifyCode);
}

void CSelAlertTypePage::OnSelChangeAlertType() { ApplyVisibility(); }

void CSelAlertTypePage::ApplyVisibility() {
  // Disabled in a modification, so only a new alert can change the type; the selection still
  // decides which filters are shown.
  alertTypeList_.EnableWindow(WizardMode != kWizardModeModify);
  // Uses the item value, not the index: with types 2 and 3 withdrawn, index 2 holds value 4.
  const int type = wizard::ItemValue(alertTypeList_, alertTypeList_.GetCurSel());
  wizard::ShowControls(*this, kEventLogControls, type == kEventLogAlert);
  wizard::ShowControls(*this, kLogClassControls, type == kDirectoryLogAlert);
}

void CSelAlertTypePage::SaveSettings() {
  UpdateData(TRUE);
  CProperties& properties = Config->Properties();
  properties.SetString("Describe", description_.str());
  // With no selection ItemValue answers -1, and that -1 is what gets stored.
  properties.SetInt("AlertContent", wizard::ItemValue(alertTypeList_, alertTypeIndex_));
  properties.SetInt("EventType", wizard::ItemValue(eventTypeList_, eventTypeIndex_));
  properties.SetInt("EventLevel", wizard::ItemValue(eventLevelList_, eventLevelIndex_));
  properties.SetInt("ADLogClass", wizard::ItemValue(logClassList_, logClassIndex_));
}
