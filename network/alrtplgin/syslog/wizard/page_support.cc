// Helpers shared by the wizard's pages.
#include "network/alrtplgin/syslog/wizard/page_support.h"

namespace wizard {

// Implements the page helpers: lists filled from string resources with each item's value as item
// data, and lookups from value to index and back. It also has show, enable and focus helpers that
// pass over ids the page lacks. The single-control forms wrap the id in a one-element span and
// call the list forms.
void FillList(CComboBox& list, std::span<const ListItem> items) {
  for (const ListItem& item : items) {
    CString text;
    text.LoadString(item.stringId);
    const int index = list.AddString(text);
    list.SetItemData(index, static_cast<DWORD_PTR>(item.value));
  }
}

int FindItemValue(const CComboBox& list, int value) {
  for (int i = 0; i < list.GetCount(); ++i) {
    if (ItemValue(list, i) == value) return i;
  }
  return -1;
}

int ItemValue(const CComboBox& list, int index) {
  // Answers -1 for any index out of range, including the -1 of no selection, before asking for
  // item data.
  if (index < 0 || index >= list.GetCount()) return -1;
  return static_cast<int>(list.GetItemData(index));
}

void ShowControls(const CPropertyPage& page, std::span<const int> ids, bool show) {
  for (int id : ids) {
    if (CWnd* control = page.GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
}

void EnableControls(const CPropertyPage& page, std::span<const int> ids, bool enable) {
  for (int id : ids) {
    if (CWnd* control = page.GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
  }
}

void ShowControl(const CPropertyPage& page, int id, bool show) {
  ShowControls(page, std::span<const int>(&id, 1), show);
}

void EnableControl(const CPropertyPage& page, int id, bool enable) {
  EnableControls(page, std::span<const int>(&id, 1), enable);
}

void FocusControl(const CPropertyPage& page, int id) {
  if (CWnd* control = page.GetDlgItem(id)) control->SetFocus();
}

}  // namespace wizard
