// Start and end of a module: the hooks run at the right moments, in the module's own state, and
// a failed start leaves the application not running.
#include "platform/mfc/win_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/module_state.h"

namespace {

class RecordingApp : public CWinApp {
 public:
  explicit RecordingApp(BOOL startResult) : startResult_(startResult) {}

  BOOL InitInstance() override {
    Record("start");
    return startResult_;
  }
  int ExitInstance() override {
    Record("end");
    return CWinApp::ExitInstance();
  }

  std::vector<std::string> events;

 private:
  // Notes the hook and whether it ran in this module's own state with this app registered.
  void Record(const std::string& hook) {
    const bool ownState = AfxGetModuleState() == AfxGetStaticModuleState();
    const bool registered = AfxGetApp() == this;
    events.push_back(hook + (ownState ? "" : " in a foreign state") +
                     (registered ? "" : " unregistered") + (IsRunning() ? " running" : ""));
  }

  BOOL startResult_;
};

TEST(WinAppTest, HooksRunAtStartAndEndInTheModulesOwnState) {
  struct Case {
    BOOL startResult;
    bool runningAfterStart;
  };
  for (const Case& c : {Case{TRUE, true}, Case{FALSE, false}}) {
    SCOPED_TRACE(c.startResult);
    RecordingApp app(c.startResult);
    // The loader may run the hooks while a caller has another module's state current.
    AFX_MODULE_STATE foreign;
    AFX_MANAGE_STATE(&foreign);
    {
      mfc::ModuleLifetime lifetime(app);
      EXPECT_EQ(app.IsRunning(), c.runningAfterStart);
      EXPECT_EQ(app.events, (std::vector<std::string>{"start"}));
    }
    EXPECT_FALSE(app.IsRunning());
    // Entry points refuse work from the moment the end begins; the end runs after a failed start
    // too, to undo whatever part of the start was done.
    EXPECT_EQ(app.events, (std::vector<std::string>{"start", "end"}));
  }
}

TEST(WinAppTest, TheLatestApplicationObjectIsTheModulesUntilDestroyed) {
  auto first = std::make_unique<CWinApp>();
  EXPECT_EQ(AfxGetApp(), first.get());
  {
    CWinApp second;
    EXPECT_EQ(AfxGetApp(), &second);
    first.reset();
    EXPECT_EQ(AfxGetApp(), &second) << "an older object must not unregister the current one";
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}

}  // namespace
