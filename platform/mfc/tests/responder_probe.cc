// A library with dialogs of its own, for responder_test.cc: its sheet and boxes must reach the
// responder of the program that loads it.
#include <cstring>

#include "platform/mfc/message_box.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"

namespace {

class ServerPage : public CPropertyPage {
 public:
  ServerPage() : CPropertyPage(1017) {}
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnWizardFinish() override {
    UpdateData(TRUE);
    // Asked from inside the run: the box too must reach the program's responder.
    return AfxMessageBox("save?", MB_YESNO) == IDYES;
  }
  CString server;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1073, server); }
};

}  // namespace

// Runs a one-page wizard with this library's resources taken from `resources`; the server typed
// is copied into `server`. Answers the sheet's result.
extern "C" __attribute__((visibility("default"))) int ProbeRunSheet(HINSTANCE resources,
                                                                    char* server, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AfxSetResourceHandle(resources);
  ServerPage page;
  CPropertySheet sheet;
  sheet.AddPage(&page);
  sheet.SetWizardMode();
  const int result = static_cast<int>(sheet.DoModal());
  std::strncpy(server, page.server, static_cast<std::size_t>(size) - 1);
  server[size - 1] = '\0';
  return result;
}
