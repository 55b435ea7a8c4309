// One responder per process: a library's wizard and message boxes are answered by the responder
// of the program that loaded it, and the library's pages are built from the library's resources.
#include "platform/mfc/responder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/text_driver.h"

namespace {

using ProbeRunSheetFn = int (*)(HINSTANCE, char*, int);

class ResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = LoadLibraryA(RESPONDER_PROBE_PATH);
    resources_ = LoadLibraryA(UIRES_1252_PATH);
    ASSERT_NE(probe_, nullptr);
    ASSERT_NE(resources_, nullptr);
    run_ = reinterpret_cast<ProbeRunSheetFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(probe_, "ProbeRunSheet")));
    ASSERT_NE(run_, nullptr);
  }
  void TearDown() override {
    if (probe_ != nullptr) FreeLibrary(probe_);
    if (resources_ != nullptr) FreeLibrary(resources_);
  }

  // The probe's run: its result and the server it saw.
  std::string Run() {
    char server[64] = "";
    const int result = run_(resources_, server, sizeof server);
    return std::to_string(result) + " " + server;
  }

  HINSTANCE probe_ = nullptr;
  HINSTANCE resources_ = nullptr;
  ProbeRunSheetFn run_ = nullptr;
};

TEST_F(ResponderTest, ALoadedLibrarysWizardReachesTheProgramsResponder) {
  mfc::ScriptedResponder responder;
  // This program has no resource library: what the script sees came from the probe's.
  ASSERT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  const auto script = [](CPropertySheet& sheet) {
    EXPECT_EQ(sheet.GetTitle(), "Syslog server");
    EXPECT_TRUE(mfc::UserInput(*sheet.GetActivePage()->GetDlgItem(1073), "192.0.2.7"));
    EXPECT_TRUE(sheet.PressButton(PSBTN_FINISH));
  };
  responder.OnNextSheet(script);
  responder.AnswerNextBox(IDNO);
  responder.OnNextSheet(script);
  // The first Finish is refused by the box, so that run ends by the script's return: cancel.
  EXPECT_EQ(Run(), "2 192.0.2.7");
  EXPECT_EQ(Run(), std::to_string(ID_WIZFINISH) + " 192.0.2.7");
  ASSERT_EQ(responder.Boxes().size(), 2u);
  EXPECT_EQ(responder.Boxes()[0].text, "save?");
  EXPECT_EQ(responder.Boxes()[0].caption, "mfc_responder_probe");
  EXPECT_EQ(responder.UnscriptedSheets(), 0);
}

TEST_F(ResponderTest, TheTextDriverFillsALoadedLibrarysPages) {
  std::istringstream in("set 1073 host.example\nfinish\nyes\n");
  std::ostringstream out;
  mfc::TextResponder driver(in, out);
  mfc::Responder* previous = mfc::SetResponder(&driver);
  EXPECT_EQ(Run(), std::to_string(ID_WIZFINISH) + " host.example");
  mfc::SetResponder(previous);
  EXPECT_NE(out.str().find("== Syslog server (1/1) =="), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("[mfc_responder_probe] save?"), std::string::npos) << out.str();
}

}  // namespace
