// Controls as a person works them: what each kind takes and refuses, what it tells its dialog,
// and the list operations the pages rely on.
#include "platform/mfc/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/property_page.h"

namespace {

constexpr const char* kTemplate = R"(
DIALOG 500 0 0 200 150 "Probe"
LTEXT      -1 5 5 40 10 "Number:"
EDITTEXT   10 50 5 40 12 "" NUMBER
EDITTEXT   11 50 20 40 12 "free"
COMBOBOX   20 50 35 40 60 ""
ITEM "a"
ITEM "b"
ITEM "c"
CHECKBOX   30 5 50 80 10 "Box"
PUSHBUTTON 31 90 50 40 12 "Go"
TIMEPICKER 40 50 65 40 12 ""
UPDOWN     50 90 80 10 12 ""
EDITTEXT   51 50 80 40 12 "" NUMBER
LTEXT      60 5 95 40 10 "hidden" HIDDEN
EDITTEXT   61 50 95 40 12 "" DISABLED
END
)";

class ProbePage : public CPropertyPage {
 public:
  ProbePage() : CPropertyPage(500) {
    mfc::DialogTemplate dialog;
    std::string error;
    EXPECT_TRUE(mfc::ParseDialogTemplate(kTemplate, &dialog, &error)) << error;
    SetTemplate(dialog);
  }
  BOOL OnControlNotify(int controlId, UINT code) override {
    notes.emplace_back(controlId, code);
    return TRUE;
  }
  std::vector<std::pair<int, UINT>> notes;
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(page_); }

  // Creates the page's window; the up-down steps edit 51 within 0..10.
  static void Open(ProbePage& page) {
    std::string error;
    ASSERT_TRUE(page.CreatePageWindow(nullptr, &error)) << error;
    CSpinButtonCtrl spin;
    spin.Attach(page.GetDlgItem(50)->GetSafeHwnd());
    spin.SetBuddy(page.GetDlgItem(51));
    spin.SetRange(0, 10);
    page.GetDlgItem(40)->GetSafeHwnd()->time = CTime(2024, 3, 31, 1, 2, 3);
  }

  // What a person sees of the control: the text, the chosen item, the check or the time.
  static std::string Shown(const ProbePage& page, int id) {
    const mfc::WindowState* window = page.GetDlgItem(id)->GetSafeHwnd();
    switch (window->kind) {
      case mfc::ControlKind::kComboBox:
        return "sel " + std::to_string(window->curSel);
      case mfc::ControlKind::kCheckBox:
        return "check " + std::to_string(window->check);
      case mfc::ControlKind::kTimePicker:
        return window->time.Format("%Y-%m-%d %H:%M:%S").str();
      case mfc::ControlKind::kUpDown:
        return "buddy " + window->buddy->text;
      default:
        return window->text;
    }
  }
  std::string Shown(int id) const { return Shown(page_, id); }

  ProbePage page_;
};

TEST_F(ControlsTest, UserInputPerKind) {
  struct Case {
    int id;
    const char* value;
    bool taken;
    const char* shown;
    UINT note;  // the notification the dialog hears when taken
  };
  const Case cases[] = {
      {10, "123", true, "123", EN_CHANGE},
      {10, "12a", false, "", 0},
      {10, "-1", false, "", 0},
      {11, "any text", true, "any text", EN_CHANGE},
      {20, "2", true, "sel 2", CBN_SELCHANGE},
      {20, "3", false, "sel -1", 0},
      {20, "b", false, "sel -1", 0},
      {30, "1", true, "check 1", BN_CLICKED},
      {30, "2", false, "check 0", 0},
      {31, "", true, "Go", BN_CLICKED},
      {40, "8:05:00", true, "2024-03-31 08:05:00", DTN_DATETIMECHANGE},
      {40, "24:00:00", false, "2024-03-31 01:02:03", 0},
      {40, "8:05", false, "2024-03-31 01:02:03", 0},
      {50, "+3", true, "buddy 3", UDN_DELTAPOS},
      {50, "+30", true, "buddy 10", UDN_DELTAPOS},
      {50, "-1", true, "buddy 0", UDN_DELTAPOS},
      {50, " +2\t", true, "buddy 2", UDN_DELTAPOS},  // blanks around a typed number
      {50, "+-1", false, "buddy ", 0},               // one sign only
      {50, "99999999999", false, "buddy ", 0},       // beyond int: refused, not wrapped
      {60, "x", false, "hidden", 0},
      {61, "5", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.value);
    ProbePage page;
    Open(page);
    EXPECT_EQ(mfc::UserInput(*page.GetDlgItem(c.id), c.value), c.taken);
    EXPECT_EQ(Shown(page, c.id), c.shown);
    using Notes = std::vector<std::pair<int, UINT>>;
    EXPECT_EQ(page.notes, (c.taken ? Notes{{c.id, c.note}} : Notes{}));
    if (c.taken) {
      ASSERT_NE(page.GetFocusControl(), nullptr);
      EXPECT_EQ(page.GetFocusControl()->GetDlgCtrlID(), c.id);
    }
  }
}

TEST_F(ControlsTest, CheckBoxIsClickedOnlyWhenItsStateChanges) {
  EXPECT_TRUE(mfc::UserInput(*page_.GetDlgItem(30), "0"));
  EXPECT_TRUE(page_.notes.empty());
  EXPECT_TRUE(mfc::UserInput(*page_.GetDlgItem(30), "1"));
  EXPECT_TRUE(mfc::UserInput(*page_.GetDlgItem(30), "1"));
  EXPECT_EQ(Shown(30), "check 1");
  EXPECT_EQ(page_.notes.size(), 1u);
}

TEST_F(ControlsTest, ArrowsStopAtTheRangeButTypingDoesNot) {
  CSpinButtonCtrl spin;
  spin.Attach(page_.GetDlgItem(50)->GetSafeHwnd());
  ASSERT_TRUE(mfc::UserInput(*page_.GetDlgItem(51), "1500"));
  EXPECT_EQ(spin.GetPos(), 10);
  EXPECT_EQ(Shown(51), "1500");
  EXPECT_TRUE(spin.UserStep(-2));
  EXPECT_EQ(Shown(51), "8");
  int lower = -1, upper = -1;
  spin.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 10);
  // A reversed range turns the arrows round.
  spin.SetRange(10, 0);
  EXPECT_TRUE(spin.UserStep(1));
  EXPECT_EQ(Shown(51), "7");
}

TEST_F(ControlsTest, ListItemsKeepTheirDataAndSelection) {
  CComboBox list;
  list.Attach(page_.GetDlgItem(20)->GetSafeHwnd());
  for (int i = 0; i < list.GetCount(); ++i) list.SetItemData(i, static_cast<DWORD_PTR>(10 * i));
  EXPECT_EQ(list.AddString("d"), 3);
  list.SetItemData(3, 30);
  EXPECT_EQ(list.SetCurSel(2), 2);
  EXPECT_EQ(list.DeleteString(1), 3);
  EXPECT_EQ(list.GetCurSel(), 1);  // the chosen item moved up
  EXPECT_EQ(list.GetItemData(1), 20u);
  CString text;
  list.GetLBText(1, text);
  EXPECT_EQ(text, "c");
  EXPECT_EQ(list.DeleteString(1), 2);
  EXPECT_EQ(list.GetCurSel(), CB_ERR);  // its item went
  EXPECT_EQ(list.DeleteString(7), CB_ERR);
  EXPECT_EQ(static_cast<int>(list.GetItemData(CB_ERR)), CB_ERR);
  EXPECT_EQ(list.SetItemData(9, 1), CB_ERR);
  EXPECT_EQ(list.SetCurSel(1), 1);
  EXPECT_EQ(list.SetCurSel(5), CB_ERR);
  EXPECT_EQ(list.GetCurSel(), CB_ERR);
  list.ResetContent();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ControlsTest, WindowPropertiesAndFocus) {
  CWnd* edit = page_.GetDlgItem(11);
  EXPECT_EQ(page_.GetDlgItem(-1), nullptr);
  EXPECT_EQ(page_.GetDlgItem(99), nullptr);
  EXPECT_TRUE(edit->ShowWindow(SW_HIDE));
  EXPECT_FALSE(edit->IsWindowVisible());
  EXPECT_FALSE(mfc::UserInput(*edit, "x"));
  EXPECT_FALSE(edit->ShowWindow(SW_SHOW));
  EXPECT_FALSE(edit->EnableWindow(FALSE));
  EXPECT_TRUE(edit->EnableWindow(TRUE));
  // The first control a person can reach had the focus after creation.
  EXPECT_EQ(page_.GetFocusControl(), page_.GetDlgItem(10));
  EXPECT_EQ(edit->SetFocus(), page_.GetDlgItem(10));
  EXPECT_EQ(page_.GetFocusControl(), edit);
  // An object that stands for no window does nothing.
  CEdit loose;
  EXPECT_FALSE(loose.UserType("x"));
  EXPECT_EQ(loose.SetFocus(), nullptr);
  EXPECT_FALSE(mfc::UserInput(loose, "x"));
}

TEST(CTimeTest, FormatsItsWallClockFields) {
  EXPECT_EQ(CTime(2024, 3, 31, 8, 5, 0).Format("%H:%M:%S"), "08:05:00");
  EXPECT_EQ(CTime(2024, 3, 31, 23, 59, 59).Format("%Y-%m-%d %a %H:%M:%S"),
            "2024-03-31 Sun 23:59:59");
  EXPECT_EQ(CTime().Format("%Y-%m-%d %H:%M:%S"), "1970-01-01 00:00:00");
}

}  // namespace
