// CPlgInCfgSheet: the property sheet of the alert configuration wizard. It adds nothing to the
// platform's sheet but its own class; the caller creates it with a placeholder caption (wizard
// style shows the active page's caption), no parent and start page 0, and switches it to wizard
// style before the modal run.
#pragma once

#include "platform/mfc/property_sheet.h"

class CPlgInCfgSheet : public CPropertySheet {
 public:
  explicit CPlgInCfgSheet(LPCSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0)
      : CPropertySheet(caption, parent, selectPage) {}
};
