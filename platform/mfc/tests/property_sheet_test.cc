// Property sheets in wizard style: the order of the page hooks, the buttons on offer, where Next
// and Back lead, how a run ends, and data exchange between members and controls.
#include "platform/mfc/property_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/responder.h"

namespace {

// A printf format: both %d take the template number, once as the DIALOG number and once in the
// caption, and there is one control per exchange kind used by ProbePage.
constexpr const char* kTemplate = R"(
DIALOG %d 0 0 200 100 "Page %d"
EDITTEXT   10 50 5 40 12 ""
EDITTEXT   11 50 20 40 12 ""
COMBOBOX   20 50 35 40 60 ""
ITEM "a"
ITEM "b"
CHECKBOX   30 5 50 80 10 "Box"
TIMEPICKER 40 50 65 40 12 ""
END
)";

mfc::DialogTemplate MakeTemplate(int id) {
  char text[512];
  // The caption "Page N" is how the tests tell from the sheet title which page is active.
  std::snprintf(text, sizeof text, kTemplate, id, id);
  mfc::DialogTemplate dialog;
  // A failed parse records a failure and returns an empty template.
  EXPECT_TRUE(mfc::ParseDialogTemplate(text, &dialog));
  return dialog;
}

// A page that logs its hooks as "<template>:<hook>" and exchanges one member of each kind.
class ProbePage : public CPropertyPage {
 public:
  ProbePage(int templateId, DWORD buttons, std::vector<std::string>* log)
      : CPropertyPage(templateId), buttons_(buttons), log_(log) {
    // The template is set in memory, so pages are built without any resource library being
    // current.
    SetTemplate(MakeTemplate(templateId));
  }

  BOOL OnInitDialog() override {
    Log("init");
    return CPropertyPage::OnInitDialog();
  }
  // Each activation resets the sheet's wizard buttons to this page's set, which decides what
  // PressButton accepts.
  BOOL OnSetActive() override {
    Log("set");
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(buttons_);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    Log("kill");
    return CPropertyPage::OnKillActive();
  }
  // Returns nextResult instead of the base class: 0 goes to the next page, -1 stays, and a
  // template number jumps to that page.
  LRESULT OnWizardNext() override {
    Log("next");
    return nextResult;
  }
  LRESULT OnWizardBack() override {
    Log("back");
    return CPropertyPage::OnWizardBack();
  }
  BOOL OnWizardFinish() override {
    Log("finish");
    return CPropertyPage::OnWizardFinish();
  }

  // Members are public so tests can steer Next and read what data exchange stored.
  LRESULT nextResult = 0;
  // These starting values are what the controls show after the page's first exchange.
  int number = 7;
  CString text = "start";
  int index = 1;
  int check = 1;
  CTime time{2024, 1, 2, 3, 4, 5};

 protected:
  // Each call pairs a control number with a member; the exchange stops at the first control whose
  // text fails to convert.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, number);
    DDX_Text(pDX, 11, text);
    DDX_CBIndex(pDX, 20, index);
    DDX_Check(pDX, 30, check);
    DDX_DateTimeCtrl(pDX, 40, time);
  }

 private:
  // Entries read like "101:set", so one log shows both page and hook order.
  void Log(const char* hook) { log_->push_back(std::to_string(GetTemplateId()) + ":" + hook); }

  DWORD buttons_;
  std::vector<std::string>* log_;
};

class PropertySheetTest : public ::testing::Test {
 protected:
  // Pages 100, 101 and 102 offer Next, Back and Next, and Back and Finish. Member order keeps log_
  // alive for as long as the pages write to it, and sheet_ is destroyed before the pages it holds.
  PropertySheetTest()
      : first_(100, PSWIZB_NEXT, &log_),
        middle_(101, PSWIZB_BACK | PSWIZB_NEXT, &log_),
        last_(102, PSWIZB_BACK | PSWIZB_FINISH, &log_) {
    sheet_.AddPage(&first_);
    sheet_.AddPage(&middle_);
    sheet_.AddPage(&last_);
    sheet_.SetWizardMode();
  }

  // Runs the wizard with `script` as the person.
  INT_PTR Run(mfc::ScriptedResponder::SheetScript script) {
    // The script acts as the person during the next DoModal; the result is whatever DoModal
    // returns.
    responder_.OnNextSheet(std::move(script));
    return sheet_.DoModal();
  }

  static bool Type(CPropertySheet& sheet, int id, const char* value) {
    // Puts text into a control of the active page as if typed; the result is UserInput's.
    return mfc::UserInput(*sheet.GetActivePage()->GetDlgItem(id), value);
  }

  mfc::ScriptedResponder responder_;
  std::vector<std::string> log_;
  ProbePage first_;
  ProbePage middle_;
  ProbePage last_;
  CPropertySheet sheet_{"Sheet"};
};

TEST_F(PropertySheetTest, HooksRunInTheOrderOfARun) {
  const INT_PTR result = Run([](CPropertySheet& sheet) {
    EXPECT_TRUE(sheet.PressButton(PSBTN_NEXT));
    EXPECT_TRUE(sheet.PressButton(PSBTN_NEXT));
    EXPECT_TRUE(sheet.PressButton(PSBTN_BACK));
    EXPECT_TRUE(sheet.PressButton(PSBTN_NEXT));
    EXPECT_TRUE(sheet.PressButton(PSBTN_FINISH));
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  // init appears once per page, on its first visit only; kill precedes the next page's init or
  // set; after Back, 101 gets set without a second init; Finish logs no kill.
  const std::vector<std::string> expected = {
      "100:init", "100:set",  "100:next", "100:kill", "101:init",  "101:set",
      "101:next", "101:kill", "102:init", "102:set",  "102:back",  "102:kill",
      "101:set",  "101:next", "101:kill", "102:set",  "102:finish"};
  EXPECT_EQ(log_, expected);
  // The windows went with the run; the members kept what the controls held.
  EXPECT_EQ(first_.GetSafeHwnd(), nullptr);
  EXPECT_EQ(last_.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(sheet_.IsModalRunning());
}

TEST_F(PropertySheetTest, OnlyOfferedButtonsCanBePressed) {
  struct Case {
    int page;
    int button;
    bool enabled;
  };
  // A disabled button returns FALSE and runs no hook, so the log does not grow; Cancel is always
  // on and OK is never on in wizard mode.
  const Case cases[] = {
      {0, PSBTN_BACK, false},  {0, PSBTN_NEXT, true},    {0, PSBTN_FINISH, false},
      {1, PSBTN_BACK, true},   {1, PSBTN_FINISH, false}, {2, PSBTN_NEXT, false},
      {2, PSBTN_FINISH, true}, {2, PSBTN_CANCEL, true},  {2, PSBTN_OK, false},
  };
  for (const Case& c : cases) {
    Run([&](CPropertySheet& sheet) {
      // Every page's nextResult is 0 here, so each Next moves forward one page.
      for (int i = 0; i < c.page; ++i) sheet.PressButton(PSBTN_NEXT);
      ASSERT_EQ(sheet.GetActiveIndex(), c.page);
      EXPECT_EQ(sheet.IsButtonEnabled(c.button), c.enabled) << c.page << " " << c.button;
      const std::size_t before = log_.size();
      EXPECT_EQ(sheet.PressButton(c.button) != FALSE, c.enabled) << c.page << " " << c.button;
      if (!c.enabled) {
        EXPECT_EQ(log_.size(), before);
      }
    });
  }
}

TEST_F(PropertySheetTest, WizardNextResultChoosesThePage) {
  struct Case {
    LRESULT result;
    int page;
  };
  // 0 moves to index 1, -1 stays on 0, 102 jumps to index 2 past 101, 100 names the current page,
  // and 555 names none and keeps page 0.
  const Case cases[] = {{0, 1}, {-1, 0}, {102, 2}, {100, 0}, {555, 0}};
  for (const Case& c : cases) {
    first_.nextResult = c.result;
    Run([&](CPropertySheet& sheet) {
      sheet.PressButton(PSBTN_NEXT);
      EXPECT_EQ(sheet.GetActiveIndex(), c.page) << c.result;
      EXPECT_EQ(sheet.GetTitle(), "Page " + std::to_string(100 + c.page));
      sheet.PressButton(PSBTN_CANCEL);
    });
  }
}

TEST_F(PropertySheetTest, HowARunEnds) {
  // A sheet cancelled from the script ends with IDCANCEL.
  EXPECT_EQ(Run([](CPropertySheet& sheet) { sheet.PressButton(PSBTN_CANCEL); }), IDCANCEL);
  EXPECT_EQ(IDCANCEL, 2);
  // A person who walks away cancels.
  EXPECT_EQ(Run([](CPropertySheet& sheet) { sheet.PressButton(PSBTN_NEXT); }), IDCANCEL);
  // No script is queued for this run, so it cancels by itself and is the single unscripted sheet
  // counted; the two runs before it used their scripts.
  EXPECT_EQ(sheet_.DoModal(), IDCANCEL);
  EXPECT_EQ(responder_.UnscriptedSheets(), 1);
  // Runs may start on another page.
  ASSERT_TRUE(sheet_.SetActivePage(2));
  EXPECT_EQ(Run([](CPropertySheet& sheet) {
              EXPECT_EQ(sheet.GetActiveIndex(), 2);
              sheet.PressButton(PSBTN_FINISH);
            }),
            ID_WIZFINISH);
  // A sheet with no pages refuses to run and leaves an error text.
  CPropertySheet empty;
  EXPECT_EQ(empty.DoModal(), -1);
  EXPECT_FALSE(empty.GetLastError().empty());
}

TEST_F(PropertySheetTest, MissingTemplateStopsTheRun) {
  CPropertyPage missing(4711);  // no in-memory template, and no resource library is current
  CPropertySheet sheet;
  sheet.AddPage(&missing);
  EXPECT_EQ(sheet.DoModal(), -1);
  // The error names the template number that could not be found.
  EXPECT_NE(sheet.GetLastError().find("4711"), std::string::npos) << sheet.GetLastError();
  EXPECT_EQ(responder_.PendingScripts(), 0u);
}

TEST_F(PropertySheetTest, PlainSheetEndsWithOk) {
  CPropertySheet plain("Plain");
  plain.AddPage(&first_);
  responder_.OnNextSheet([](CPropertySheet& sheet) {
    // Outside wizard mode the title stays the sheet's own, not the page caption, and Next is never
    // offered.
    EXPECT_EQ(sheet.GetTitle(), "Plain");
    EXPECT_FALSE(sheet.IsButtonEnabled(PSBTN_NEXT));
    EXPECT_TRUE(sheet.PressButton(PSBTN_OK));
  });
  EXPECT_EQ(plain.DoModal(), IDOK);
}

TEST_F(PropertySheetTest, MembersGoIntoControlsAndBack) {
  Run([](CPropertySheet& sheet) {
    const CPropertyPage* page = sheet.GetActivePage();
    EXPECT_EQ(page->GetDlgItem(10)->GetSafeHwnd()->text, "7");
    EXPECT_EQ(page->GetDlgItem(11)->GetSafeHwnd()->text, "start");
    EXPECT_EQ(page->GetDlgItem(20)->GetSafeHwnd()->curSel, 1);
    EXPECT_EQ(page->GetDlgItem(30)->GetSafeHwnd()->check, 1);
    EXPECT_EQ(page->GetDlgItem(40)->GetSafeHwnd()->time, CTime(2024, 1, 2, 3, 4, 5));
    // Blanks around -12 are accepted, and a time text replaces only the time of day while the date
    // is kept.
    EXPECT_TRUE(Type(sheet, 10, " -12 "));
    EXPECT_TRUE(Type(sheet, 11, "typed"));
    EXPECT_TRUE(Type(sheet, 20, "0"));
    EXPECT_TRUE(Type(sheet, 30, "0"));
    EXPECT_TRUE(Type(sheet, 40, "23:59:59"));
    // Next exchanges controls into members, so the Cancel after it keeps them.
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_CANCEL);
  });
  EXPECT_EQ(first_.number, -12);
  EXPECT_EQ(first_.text, "typed");
  EXPECT_EQ(first_.index, 0);
  EXPECT_EQ(first_.check, 0);
  EXPECT_EQ(first_.time, CTime(2024, 1, 2, 23, 59, 59));
  EXPECT_TRUE(responder_.Boxes().empty());
}

TEST_F(PropertySheetTest, AnIntegerThatDoesNotParseKeepsThePage) {
  // Refused are empty text, letters, trailing characters, a value beyond int and an inner blank,
  // unlike " -12 " which parses.
  const char* const refused[] = {"", "abc", "12x", "99999999999", "1 2"};
  for (const char* text : refused) {
    const std::size_t boxes = responder_.Boxes().size();
    Run([&](CPropertySheet& sheet) {
      // Control 11 is changed before and after the bad number, yet its member keeps "start",
      // showing 10 is exchanged first and stops the rest.
      ASSERT_TRUE(Type(sheet, 11, "changed"));
      ASSERT_TRUE(Type(sheet, 10, text));
      ASSERT_TRUE(Type(sheet, 11, "again"));
      sheet.PressButton(PSBTN_NEXT);
      EXPECT_EQ(sheet.GetActiveIndex(), 0) << '"' << text << '"';
      // After the refusal, focus is on the control that failed.
      const CWnd* focus = sheet.GetActivePage()->GetFocusControl();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->GetDlgCtrlID(), 10);
      sheet.PressButton(PSBTN_CANCEL);
    });
    // Each refused text shows exactly one box.
    ASSERT_EQ(responder_.Boxes().size(), boxes + 1) << '"' << text << '"';
    EXPECT_EQ(responder_.Boxes().back().text, "Please enter an integer.");
    EXPECT_EQ(responder_.Boxes().back().Icon(), MB_ICONEXCLAMATION);
    // The exchange stopped at the failing control: the text after it was not taken.
    EXPECT_EQ(first_.text, "start");
    EXPECT_EQ(first_.number, 7);
  }
}

TEST_F(PropertySheetTest, ReturningToAPageShowsItsMembersAgain) {
  Run([this](CPropertySheet& sheet) {
    ASSERT_TRUE(Type(sheet, 11, "typed"));
    sheet.PressButton(PSBTN_NEXT);
    // Changed by code while page 101 is active, so only the return to 100 can bring it into the
    // control.
    first_.text = "set by code";
    sheet.PressButton(PSBTN_BACK);
    EXPECT_EQ(sheet.GetActivePage()->GetDlgItem(11)->GetSafeHwnd()->text, "set by code");
    sheet.PressButton(PSBTN_CANCEL);
  });
  // Returning to the page refreshed the controls from its members without a second init.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "100:init"), 1);
}

}  // namespace
