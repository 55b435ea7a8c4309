// Small helpers that the wizard's pages share: list items from string resources, item values,
// and the focus on a control that a refused entry concerns.
#pragma once

#include <span>

#include "platform/mfc/controls.h"
#include "platform/mfc/property_page.h"

namespace wizard {

// A list entry: the text is the string `stringId` of the resource library.
struct ListItem {
  UINT stringId;
  int value;
};

// Appends the items in order, each with its value as item data.
void FillList(CComboBox& list, std::span<const ListItem> items);
// The index of the first item whose value is `value`; -1 when there is none.
int FindItemValue(const CComboBox& list, int value);
// The value of the item at `index`; -1 for no selection or a wrong index.
int ItemValue(const CComboBox& list, int index);
// Shows or hides, enables or disables the page's controls with these numbers (missing ones are
// passed over).
void ShowControls(const CPropertyPage& page, std::span<const int> ids, bool show);
void EnableControls(const CPropertyPage& page, std::span<const int> ids, bool enable);
void ShowControl(const CPropertyPage& page, int id, bool show);
void EnableControl(const CPropertyPage& page, int id, bool enable);
// Puts the focus on the page's control `id`, when it has one.
void FocusControl(const CPropertyPage& page, int id);

}  // namespace wizard
