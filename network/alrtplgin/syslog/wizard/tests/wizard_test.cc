// The alert configuration wizard, run by script in each of the three languages: what the pages
// show, what they refuse, where Next and Back lead, and what Finish stores.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "network/alrtplgin/syslog/wizard/alert_mode_page.h"
#include "network/alrtplgin/syslog/wizard/alert_wizard.h"
#include "network/alrtplgin/syslog/wizard/finish_page.h"
#include "network/alrtplgin/syslog/wizard/limited_page.h"
#include "network/alrtplgin/syslog/wizard/navigator.h"
#include "network/alrtplgin/syslog/wizard/plugin_cfg_sheet.h"
#include "network/alrtplgin/syslog/wizard/sel_alert_type_page.h"
#include "network/alrtplgin/syslog/wizard/syslog_page.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/responder.h"

namespace {

// Page indexes and the controls the scripts work.
enum Page { kTypePage, kModePage, kLimitsPage, kServerPage, kFinishPage };
// Drives the real wizard under each language's resource library: a scripted responder hands each
// sheet to a Person, who works the active page's controls and buttons. The tests then compare the
// definition's keys, the message boxes shown, page titles, focus and the order of Finish saves.
// Run uses RunAlertWizard; RunRecorded builds the five pages in Recorded wrappers so that each
// page notes its index when Finish saves it. Most cases make a fresh definition, because keys left
// by an earlier case would change what the pages load.
constexpr int kDescription = 1048, kAlertType = 1046, kEventType = 1065, kEventLevel = 1004,
              kLogClass = 1077;
constexpr int kTimerMode = 1069, kWeek = 1064, kDay = 1061, kBegin = 1018, kEnd = 1019,
              kStatistic = 1020;
constexpr int kLimit = 1005, kInterval = 1072, kMaximum = 1067, kIntervalArrows = 1056;
constexpr int kServer = 1073, kPort = 1074;
constexpr int kReportExisted = 1495, kReportNote = 1022;

// A person at the wizard: works the controls of the active page and presses its buttons.
class Person {
 public:
  explicit Person(CPropertySheet& sheet) : sheet_(sheet) {}

  int Page() const { return sheet_.GetActiveIndex(); }
  // Answers false for a missing control and whenever mfc::UserInput refuses the input; the
  // modification test expects such a refusal for the disabled type list.
  bool Set(int id, const std::string& value) {
    CWnd* control = sheet_.GetActivePage()->GetDlgItem(id);
    return control != nullptr && mfc::UserInput(*control, value);
  }
  // Chooses the list item whose value is `value`.
  bool Choose(int id, int value) {
    const std::vector<int> values = Values(id);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // For a list the text set is the item index: value 4 in the list 0, 1, 4 is chosen by
      // setting "2".
      if (values[i] == value) return Set(id, std::to_string(i));
    }
    return false;
  }
  // Each press answers whether the sheet accepted it; the default test expects Next to be refused
  // on the finish page.
  bool Next() { return sheet_.PressButton(PSBTN_NEXT) != FALSE; }
  bool Back() { return sheet_.PressButton(PSBTN_BACK) != FALSE; }
  bool Finish() { return sheet_.PressButton(PSBTN_FINISH) != FALSE; }
  bool Cancel() { return sheet_.PressButton(PSBTN_CANCEL) != FALSE; }

  // The control on the active page; a page without it fails the test (and answers a blank one).
  const mfc::WindowState& Control(int id) const {
    // A static blank state gives a missing control something to return by reference, so the test
    // goes on after ADD_FAILURE.
    static const mfc::WindowState kNone;
    CWnd* control = sheet_.GetActivePage()->GetDlgItem(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id << " on page " << Page();
      return kNone;
    }
    return *control->GetSafeHwnd();
  }
  std::string Text(int id) const { return Control(id).text; }
  bool Visible(int id) const { return Control(id).visible; }
  bool Enabled(int id) const { return Control(id).enabled; }
  int Check(int id) const { return Control(id).check; }
  // The item values of a list, in item order.
  std::vector<int> Values(int id) const {
    std::vector<int> values;
    for (const mfc::ComboItem& item : Control(id).items)
      values.push_back(static_cast<int>(item.data));
    return values;
  }
  // The value of the chosen item; -1 when none is chosen.
  int Chosen(int id) const {
    const mfc::WindowState& list = Control(id);
    // A negative curSel means nothing is chosen; otherwise the item data at that index is the
    // value.
    return list.curSel < 0
               ? -1
               : static_cast<int>(list.items[static_cast<std::size_t>(list.curSel)].data);
  }
  int Focus() const {
    CWnd* focus = sheet_.GetActivePage()->GetFocusControl();
    return focus != nullptr ? focus->GetDlgCtrlID() : 0;
  }
  std::string Title() const { return sheet_.GetTitle(); }

  // From the type page to `page` with valid entries on the way.
  void WalkTo(int page) {
    if (Page() == kTypePage && page > kTypePage) {
      // The type page refuses an empty description, so one is filled in; a description the script
      // already set is kept.
      if (Text(kDescription).empty()) Set(kDescription, "Mail server");
      Next();
    }
    while (Page() < page) {
      // The server page likewise refuses an empty server; the port stays as loaded.
      if (Page() == kServerPage && Text(kServer).empty()) Set(kServer, "192.0.2.1");
      const int before = Page();
      Next();
      // Stops when a page refuses Next, leaving the caller on that page; a navigator jump past
      // `page` ends the loop through the condition.
      if (Page() == before) return;
    }
  }

 private:
  CPropertySheet& sheet_;
};

using Script = std::function<void(Person&)>;

// The saves that Finish makes, in order (the type page also saves on its Next, which does not
// count here).
struct SaveLog {
  // Set only while the finish page's Finish runs, so saves at other times, such as the type page's
  // own save on Next, are not logged.
  bool finishing = false;
  std::vector<int> saves;
};

// Wraps a page class so that its SaveSettings notes kIndex during Finish and then does the page's
// own save.
template <class Base, int kIndex>
class Recorded : public Base {
 public:
  Recorded(CSharedPtr<CAlertConfig> config, WORD mode, SaveLog* log)
      : Base(std::move(config), mode), log_(log) {}
  void SaveSettings() override {
    if (log_->finishing) log_->saves.push_back(kIndex);
    Base::SaveSettings();
  }

 protected:
  SaveLog* log_;
};

class RecordedFinishPage : public Recorded<CFinishPage, 4> {
 public:
  using Recorded::Recorded;
  BOOL OnWizardFinish() override {
    // Brackets the base Finish with the flag, so exactly the saves it makes are logged, in the
    // order it makes them.
    log_->finishing = true;
    const BOOL result = Recorded::OnWizardFinish();
    log_->finishing = false;
    return result;
  }
};

struct Library {
  const char* path;
  int codePage;
};

// Keeps the test names stable: the default would print the bytes of the path pointer.
void PrintTo(const Library& library, std::ostream* out) { *out << library.codePage; }

// The suffix of each test name is the code page, such as 1252.
std::string LibraryName(const ::testing::TestParamInfo<Library>& library) {
  return std::to_string(library.param.codePage);
}

class WizardTest : public ::testing::TestWithParam<Library> {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA(GetParam().path);
    ASSERT_NE(library_, nullptr);
    saved_ = AfxGetResourceHandle();
    // Makes the language library the resource handle, so dialogs, strings and message boxes come
    // from it; TearDown restores the handle that was in use before.
    AfxSetResourceHandle(library_);
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
  }
  void TearDown() override {
    AfxSetResourceHandle(saved_);
    // library_ stays null when loading failed, since the ASSERT_NE returns from SetUp before the
    // handle is switched.
    if (library_ != nullptr) FreeLibrary(library_);
  }

  // The wizard as the plug-in runs it, with `script` as the person.
  INT_PTR Run(WORD mode, Script script) {
    // The responder hands the script the next sheet that runs modally; each script here ends the
    // run with Finish or Cancel.
    responder_.OnNextSheet([script](CPropertySheet& sheet) {
      Person person(sheet);
      script(person);
    });
    return RunAlertWizard(config_, mode);
  }

  // The same wizard with pages that note their saves on Finish in `log_`.
  INT_PTR RunRecorded(Script script) {
    CPlgInCfgSheet sheet;
    Recorded<CSelAlertTypePage, 0> type(config_, kWizardModeNew, &log_);
    Recorded<CAlertModePage, 1> mode(config_, kWizardModeNew, &log_);
    Recorded<CLimitedPage, 2> limits(config_, kWizardModeNew, &log_);
    Recorded<CSysLogPage, 3> server(config_, kWizardModeNew, &log_);
    RecordedFinishPage finish(config_, kWizardModeNew, &log_);
    // Types 2, 3 and 5 are withdrawn here, giving the same offered values 0, 1 and 4 that the
    // default test sees from RunAlertWizard.
    for (int withdrawn : {2, 3, 5}) type.WithdrawType(withdrawn);
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{&type, &mode, &limits, &server, &finish}) {
      sheet.AddPage(page);
    }
    // Switches to wizard style before the modal run, as the plug-in's own run does with its sheet.
    sheet.SetWizardMode();
    responder_.OnNextSheet([script](CPropertySheet& running) {
      Person person(running);
      script(person);
    });
    return sheet.DoModal();
  }

  std::string Key(const char* name) const {
    std::string value = "<missing>";
    config_->Properties().GetString(name, value);
    return value;
  }
  void Store(const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) config_->Properties().SetString(key, value);
  }
  std::string String(UINT id) const {
    std::string text;
    // Strings and captions come from the same library the wizard uses, so the expectations follow
    // the language under test.
    return mfc::FindStringResource(library_, id, &text) ? text : "<missing>";
  }
  std::string Caption(UINT templateId) const {
    mfc::DialogTemplate dialog;
    return mfc::FindDialogTemplate(library_, templateId, &dialog) ? dialog.caption : "<missing>";
  }
  // The message boxes shown, as "<string number>".
  std::vector<UINT> Messages() const {
    std::vector<UINT> ids;
    // Only the string id of each box is kept; the refusal test reads the whole request for its
    // text and icon.
    for (const mfc::MessageBoxRequest& box : responder_.Boxes()) ids.push_back(box.promptId);
    return ids;
  }

  mfc::ScriptedResponder responder_;
  CSharedPtr<CAlertConfig> config_;
  SaveLog log_;
  HINSTANCE library_ = nullptr;
  HINSTANCE saved_ = nullptr;
};

// Walks a new alert through with the defaults. It checks what each page shows first, that each
// page's title is its dialog caption, that Next is refused on the finish page, and that all
// sixteen keys are stored.
TEST_P(WizardTest, NewAlertDefaultsThroughToFinish) {
  std::vector<std::string> titles;
  const INT_PTR result = Run(kWizardModeNew, [&](Person& person) {
    titles.push_back(person.Title());
    EXPECT_EQ(person.Values(kAlertType), (std::vector<int>{0, 1, 4}));
    EXPECT_TRUE(person.Enabled(kAlertType));
    EXPECT_EQ(person.Chosen(kAlertType), 0);
    EXPECT_FALSE(person.Visible(kEventType));
    EXPECT_FALSE(person.Visible(kLogClass));
    EXPECT_EQ(person.Focus(), kDescription);
    ASSERT_TRUE(person.Set(kDescription, "Mail server"));
    ASSERT_TRUE(person.Next());

    ASSERT_EQ(person.Page(), kModePage);
    titles.push_back(person.Title());
    EXPECT_EQ(person.Chosen(kTimerMode), 0);
    for (int id : {kDay, 1312, kWeek, 1286, 1119, 1494, kBegin, kEnd}) {
      EXPECT_FALSE(person.Enabled(id)) << id;
    }
    EXPECT_FALSE(person.Visible(kStatistic));
    EXPECT_EQ(person.Control(kBegin).time.Format("%H:%M:%S"), "00:00:00");
    EXPECT_EQ(person.Control(kEnd).time.Format("%H:%M:%S"), "23:59:59");
    ASSERT_TRUE(person.Next());

    ASSERT_EQ(person.Page(), kLimitsPage);
    titles.push_back(person.Title());
    EXPECT_EQ(person.Check(kLimit), 0);
    EXPECT_EQ(person.Text(kInterval), "0");
    EXPECT_EQ(person.Text(kMaximum), "0");
    EXPECT_FALSE(person.Enabled(kInterval));
    ASSERT_TRUE(person.Next());

    ASSERT_EQ(person.Page(), kServerPage);
    titles.push_back(person.Title());
    EXPECT_EQ(person.Text(kServer), "");
    EXPECT_EQ(person.Text(kPort), "514");
    ASSERT_TRUE(person.Set(kServer, "192.0.2.1"));
    ASSERT_TRUE(person.Next());

    ASSERT_EQ(person.Page(), kFinishPage);
    titles.push_back(person.Title());
    EXPECT_TRUE(person.Visible(kReportExisted));
    // The finish page offers no Next, so the press is refused and the page stays.
    EXPECT_FALSE(person.Next());
    ASSERT_TRUE(person.Finish());
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_TRUE(responder_.Boxes().empty());
  EXPECT_EQ(titles, (std::vector<std::string>{Caption(1000), Caption(1001), Caption(1062),
                                              Caption(1017), Caption(1054)}));
  const std::map<std::string, std::string> expected = {
      {"Describe", "Mail server"},
      {"AlertContent", "0"},
      {"EventType", "0"},
      {"EventLevel", "0"},
      {"ADLogClass", "0"},
      {"TimerMode", "0"},
      {"Day", "1"},
      {"Week", "0"},
      {"BeginTime", "00:00:00"},
      {"EndTime", "23:59:59"},
      {"AlertMode", "0"},
      {"AlertInterval", "0"},
      {"MaxNum", "-1"},
      {"SysLogServer", "192.0.2.1"},
      {"UDPPort", "514"},
      {"ReportExistedLogs", "0"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key(key.c_str()), value) << key;
}

// A statistic alert with a stored limit and server goes from the mode page to the finish page and
// back. Finish saves only pages 0, 1 and 4, so the stored values of pages 2 and 3 survive.
TEST_P(WizardTest, StatisticAlertSkipsLimitsAndServerAndKeepsTheirSettings) {
  Store({{"MaxNum", "5"},
         {"AlertInterval", "10"},
         {"SysLogServer", "192.0.2.9"},
         {"UDPPort", "600"}});
  std::vector<int> shown;
  const INT_PTR result = RunRecorded([&](Person& person) {
    person.WalkTo(kModePage);
    ASSERT_TRUE(person.Choose(kTimerMode, 2));
    ASSERT_TRUE(person.Visible(kStatistic));
    ASSERT_TRUE(person.Set(kStatistic, "1"));
    EXPECT_FALSE(person.Enabled(kEnd));
    // Pointer-to-member steps record the page reached after each of Next, Back and Next.
    for (auto step : {&Person::Next, &Person::Back, &Person::Next}) {
      EXPECT_TRUE((person.*step)());
      shown.push_back(person.Page());
    }
    EXPECT_TRUE(person.Finish());
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(shown, (std::vector<int>{kFinishPage, kModePage, kFinishPage}));
  EXPECT_EQ(log_.saves, (std::vector<int>{0, 1, 4}));
  // The statistic navigator is still current after the run; the next run's type page replaces it.
  EXPECT_NE(dynamic_cast<CStatisticNavigator*>(GetCurrentNavigator().Get()), nullptr);
  const std::map<std::string, std::string> expected = {
      {"TimerMode", "2"},
      {"AlertMode", "1"},
      {"MaxNum", "5"},
      {"AlertInterval", "10"},
      {"SysLogServer", "192.0.2.9"},
      {"UDPPort", "600"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key(key.c_str()), value) << key;
}

// Finish saves every page whose window exists, in sheet order, however the pages were reached; a
// cancelled run saves none.
TEST_P(WizardTest, FinishSavesTheVisitedPagesInSheetOrder) {
  struct Case {
    const char* name;
    Script script;
    std::vector<int> saves;
  };
  const Case cases[] = {
      {"all pages",
       [](Person& person) {
         person.WalkTo(kFinishPage);
         person.Finish();
       },
       {0, 1, 2, 3, 4}},
      {"finish page shown before the limits and server pages",
       [](Person& person) {
         // Shows the finish page by the statistic jump first and reaches pages 2 and 3 later, yet
         // the saves still come in sheet order 0 to 4.
         person.WalkTo(kModePage);
         person.Choose(kTimerMode, 3);
         person.Set(kStatistic, "1");
         person.Next();
         person.Back();
         person.Set(kStatistic, "0");
         person.WalkTo(kFinishPage);
         person.Finish();
       },
       {0, 1, 2, 3, 4}},
      {"back to the first page and finish from there on",
       [](Person& person) {
         person.WalkTo(kLimitsPage);
         person.Back();
         person.Back();
         person.Choose(kAlertType, 1);
         person.WalkTo(kFinishPage);
         person.Finish();
       },
       {0, 1, 2, 3, 4}},
      {"cancelled",
       [](Person& person) {
         person.WalkTo(kFinishPage);
         person.Cancel();
       },
       {}},
  };
  for (const Case& c : cases) {
    log_.saves.clear();
    // A fresh definition per case, so values saved by an earlier case do not change what the pages
    // load.
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    const INT_PTR result = RunRecorded(c.script);
    EXPECT_EQ(result, c.saves.empty() ? IDCANCEL : ID_WIZFINISH) << c.name;
    EXPECT_EQ(log_.saves, c.saves) << c.name;
  }
}

// Each refusal shows one error box with the page's message text from the library, keeps the page
// and focuses the edit concerned.
TEST_P(WizardTest, RefusedEntriesKeepThePageWithTheirMessage) {
  struct Case {
    int page;
    std::vector<std::pair<int, std::string>> inputs;
    UINT message;
    int focus;
  };
  // The limits cases show the order of the checks: the interval before the maximum, with an
  // emptied edit taken as 0.
  const Case cases[] = {
      {kTypePage, {}, 19, kDescription},
      {kLimitsPage, {{kLimit, "1"}, {kMaximum, "3"}}, 23, kInterval},
      {kLimitsPage, {{kLimit, "1"}, {kInterval, ""}, {kMaximum, "3"}}, 23, kInterval},
      {kLimitsPage, {{kLimit, "1"}, {kInterval, "5"}}, 22, kMaximum},
      {kLimitsPage, {{kLimit, "1"}, {kInterval, "5"}, {kMaximum, ""}}, 22, kMaximum},
      {kServerPage, {}, 206, kServer},
      {kServerPage, {{kServer, "   "}}, 206, kServer},
      {kServerPage, {{kServer, "192.0.2.1"}, {kPort, "0"}}, 207, kPort},
      {kServerPage, {{kServer, "192.0.2.1"}, {kPort, "65536"}}, 207, kPort},
  };
  for (const Case& c : cases) {
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    const std::size_t before = responder_.Boxes().size();
    std::map<int, std::string> after;
    Run(kWizardModeNew, [&](Person& person) {
      person.WalkTo(c.page);
      ASSERT_EQ(person.Page(), c.page);
      for (const auto& [id, value] : c.inputs) ASSERT_TRUE(person.Set(id, value)) << id;
      EXPECT_TRUE(person.Next());
      EXPECT_EQ(person.Page(), c.page) << c.message;
      EXPECT_EQ(person.Focus(), c.focus) << c.message;
      for (const auto& input : c.inputs) after[input.first] = person.Text(input.first);
      person.Cancel();
    });
    // Exactly one new box per case, counted from the size before the run because the responder
    // keeps boxes across runs.
    ASSERT_EQ(responder_.Boxes().size(), before + 1) << c.message;
    const mfc::MessageBoxRequest& box = responder_.Boxes().back();
    EXPECT_EQ(box.promptId, c.message);
    EXPECT_EQ(box.text, String(c.message));
    EXPECT_EQ(box.Icon(), MB_ICONERROR);
    // An emptied limit edit is filled with 0 before the checks.
    for (const auto& [id, value] : c.inputs) {
      if (c.page == kLimitsPage && value.empty()) {
        EXPECT_EQ(after[id], "0") << id;
      }
    }
    // A refused page writes nothing.
    if (c.page == kTypePage) {
      // The type page saves only after its check passes, so the description stays as the new
      // definition had it.
      EXPECT_EQ(Key("Describe"), "");
    }
  }
}

// Accepted values reach the definition unchanged: blanks around a description or server are kept,
// both ends of the port range pass, and limits typed above the arrows' 1000 are kept.
TEST_P(WizardTest, AcceptedEntriesAreStoredAsTyped) {
  struct Case {
    int page;
    int id;
    const char* typed;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {kTypePage, kDescription, " ", "Describe", " "},
      {kServerPage, kServer, " host.example ", "SysLogServer", " host.example "},
      {kServerPage, kPort, "1", "UDPPort", "1"},
      {kServerPage, kPort, "65535", "UDPPort", "65535"},
      {kServerPage, kPort, "514", "UDPPort", "514"},
      // Typing is not held to the arrows' range.
      {kLimitsPage, kInterval, "1500", "AlertInterval", "1500"},
      {kLimitsPage, kMaximum, "2000", "MaxNum", "2000"},
  };
  for (const Case& c : cases) {
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    const INT_PTR result = Run(kWizardModeNew, [&](Person& person) {
      // The description is typed before WalkTo so that WalkTo does not fill in its own.
      if (c.page == kTypePage) person.Set(c.id, c.typed);
      person.WalkTo(c.page);
      if (c.page == kLimitsPage) {
        // The limit is turned on with valid numbers first; the case then overwrites one of them.
        person.Set(kLimit, "1");
        person.Set(kInterval, "7");
        person.Set(kMaximum, "7");
      }
      EXPECT_TRUE(person.Set(c.id, c.typed));
      person.WalkTo(kFinishPage);
      EXPECT_EQ(person.Page(), kFinishPage) << c.typed;
      person.Finish();
    });
    EXPECT_EQ(result, ID_WIZFINISH) << c.typed;
    EXPECT_EQ(Key(c.key), c.stored) << c.typed;
  }
  EXPECT_TRUE(responder_.Boxes().empty());
}

// Checks which schedule controls each timer mode enables, and when the statistic box is offered:
// in these cases only for alert type 0 in modes 2, 3 and 4.
TEST_P(WizardTest, TimerModeRuleEnablesTheScheduleControls) {
  struct Case {
    int alertType;
    int timerMode;
    bool day, week, window, statisticShown;
  };
  const Case cases[] = {
      {0, 0, false, false, false, false}, {0, 2, false, false, true, true},
      {0, 3, false, true, true, true},    {0, 4, true, false, true, true},
      {1, 2, false, false, true, false},  {4, 4, true, false, true, false},
  };
  for (const Case& c : cases) {
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    Run(kWizardModeNew, [&](Person& person) {
      ASSERT_TRUE(person.Choose(kAlertType, c.alertType));
      person.WalkTo(kModePage);
      ASSERT_TRUE(person.Choose(kTimerMode, c.timerMode));
      SCOPED_TRACE("type " + std::to_string(c.alertType) + " mode " + std::to_string(c.timerMode));
      EXPECT_EQ(person.Enabled(kDay), c.day);
      EXPECT_EQ(person.Enabled(1312), c.day);
      EXPECT_EQ(person.Enabled(kWeek), c.week);
      EXPECT_EQ(person.Enabled(1286), c.week);
      for (int id : {1119, 1494, kBegin, kEnd}) EXPECT_EQ(person.Enabled(id), c.window) << id;
      EXPECT_EQ(person.Visible(kStatistic), c.statisticShown);
      if (c.statisticShown) {
        // The statistic box takes the end time; back to mode 0 clears and hides it.
        ASSERT_TRUE(person.Set(kStatistic, "1"));
        EXPECT_FALSE(person.Enabled(kEnd));
        ASSERT_TRUE(person.Choose(kTimerMode, 0));
        EXPECT_EQ(person.Check(kStatistic), 0);
        EXPECT_FALSE(person.Visible(kStatistic));
        ASSERT_TRUE(person.Choose(kTimerMode, c.timerMode));
        EXPECT_TRUE(person.Enabled(kEnd));
      }
      person.WalkTo(kFinishPage);
      person.Finish();
    });
    // AlertMode is 0 in every case, because the box was either never offered or cleared by the
    // return to mode 0.
    EXPECT_EQ(Key("TimerMode"), std::to_string(c.timerMode));
    EXPECT_EQ(Key("AlertMode"), "0");
  }
}

// Shows how stored schedule values appear on the mode page and what is saved back. Days out of
// range fall to the first item and save as 1, and times that do not parse or are out of range fall
// to the defaults. TimerMode 1 matches no item and saves as -1.
TEST_P(WizardTest, StoredScheduleValuesShowAndComeBack) {
  struct Case {
    const char* key;
    const char* stored;
    int control;
    std::string shown;  // chosen item index, or the time
    const char* saved;
  };
  // For lists, shown is the item index: day 31 is index 30 and timer mode 3 is index 2.
  const Case cases[] = {
      {"Day", "31", kDay, "30", "31"},
      {"Day", "0", kDay, "0", "1"},
      {"Day", "-3", kDay, "0", "1"},
      {"Week", "6", kWeek, "6", "6"},
      {"TimerMode", "3", kTimerMode, "2", "3"},
      {"TimerMode", "1", kTimerMode, "-1", "-1"},
      {"BeginTime", "8:5:0", kBegin, "08:05:00", "08:05:00"},
      {"BeginTime", "late", kBegin, "00:00:00", "00:00:00"},
      {"EndTime", "25:00:00", kEnd, "23:59:59", "23:59:59"},
      {"EndTime", "7:30:15", kEnd, "07:30:15", "07:30:15"},
  };
  for (const Case& c : cases) {
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    Store({{c.key, c.stored}});
    Run(kWizardModeNew, [&](Person& person) {
      person.WalkTo(kModePage);
      const mfc::WindowState& control = person.Control(c.control);
      const std::string shown = control.kind == mfc::ControlKind::kTimePicker
                                    ? control.time.Format("%H:%M:%S").str()
                                    : std::to_string(control.curSel);
      EXPECT_EQ(shown, c.shown) << c.key << "=" << c.stored;
      person.WalkTo(kFinishPage);
      person.Finish();
    });
    EXPECT_EQ(Key(c.key), c.saved) << c.key << "=" << c.stored;
  }
}

// Only type 1 shows the event-log filters; types 0 and 4 show no filter, and type 5, the only one
// with the log class filter, is withdrawn.
TEST_P(WizardTest, TypePageShowsTheFiltersOfTheChosenType) {
  struct Case {
    int alertType;
    bool eventLog, logClass;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {4, false, false}};
  Run(kWizardModeNew, [&](Person& person) {
    for (const Case& c : cases) {
      ASSERT_TRUE(person.Choose(kAlertType, c.alertType));
      for (int id : {kEventType, kEventLevel, 1045, 1044, 1039}) {
        EXPECT_EQ(person.Visible(id), c.eventLog) << c.alertType << " " << id;
      }
      for (int id : {kLogClass, 1075, 1076}) {
        EXPECT_EQ(person.Visible(id), c.logClass) << c.alertType << " " << id;
      }
    }
    person.Cancel();
  });
}

// Going back and changing the type rewrites its keys on the next Next, before any Finish; a stored
// event level of -1 matches no item and shows the first.
TEST_P(WizardTest, TypeChangedAfterGoingBackIsWrittenAgain) {
  Store({{"EventLevel", "-1"}, {"EventType", "8"}});
  Run(kWizardModeNew, [&](Person& person) {
    EXPECT_EQ(person.Chosen(kEventLevel), 0);
    EXPECT_EQ(person.Chosen(kEventType), 8);
    person.WalkTo(kModePage);
    EXPECT_EQ(Key("AlertContent"), "0");
    ASSERT_TRUE(person.Back());
    ASSERT_TRUE(person.Choose(kAlertType, 1));
    ASSERT_TRUE(person.Choose(kEventLevel, 2));
    ASSERT_TRUE(person.Next());
    // Written again on Next, before any Finish.
    EXPECT_EQ(Key("AlertContent"), "1");
    EXPECT_EQ(Key("EventLevel"), "2");
    ASSERT_TRUE(person.Choose(kTimerMode, 2));
    // With type 1 the statistic box is not offered in mode 2.
    EXPECT_FALSE(person.Visible(kStatistic));
    person.Cancel();
  });
}

// A stored maximum above 0 turns the limit on with the stored numbers, and the arrows step the
// interval by one. Clearing the box disables the limit controls and stores 0 and -1.
TEST_P(WizardTest, LimitsPageLoadsAndClearsTheLimit) {
  Store({{"MaxNum", "5"}, {"AlertInterval", "10"}});
  Run(kWizardModeNew, [&](Person& person) {
    person.WalkTo(kLimitsPage);
    EXPECT_EQ(person.Check(kLimit), 1);
    EXPECT_EQ(person.Text(kInterval), "10");
    EXPECT_EQ(person.Text(kMaximum), "5");
    for (int id : {kInterval, kMaximum, kIntervalArrows, 1006, 1036, 1037}) {
      EXPECT_TRUE(person.Enabled(id)) << id;
    }
    ASSERT_TRUE(person.Set(kIntervalArrows, "+1"));
    EXPECT_EQ(person.Text(kInterval), "11");
    ASSERT_TRUE(person.Set(kLimit, "0"));
    for (int id : {kInterval, kMaximum, kIntervalArrows, 1006, 1036, 1037}) {
      EXPECT_FALSE(person.Enabled(id)) << id;
    }
    person.WalkTo(kFinishPage);
    person.Finish();
  });
  EXPECT_EQ(Key("AlertInterval"), "0");
  EXPECT_EQ(Key("MaxNum"), "-1");
}

// A run that ends with the statistic navigator current does not carry it into the next run, which
// steps from 0 to 1 and then to 2.
TEST_P(WizardTest, SecondRunStartsWithPlainNavigation) {
  Run(kWizardModeNew, [](Person& person) {
    person.WalkTo(kModePage);
    person.Choose(kTimerMode, 2);
    person.Set(kStatistic, "1");
    person.Next();
    ASSERT_EQ(person.Page(), kFinishPage);
    person.Cancel();
  });
  ASSERT_NE(dynamic_cast<CStatisticNavigator*>(GetCurrentNavigator().Get()), nullptr);
  config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
  std::vector<int> shown;
  Run(kWizardModeNew, [&](Person& person) {
    EXPECT_EQ(dynamic_cast<CStatisticNavigator*>(GetCurrentNavigator().Get()), nullptr);
    ASSERT_NE(GetCurrentNavigator().Get(), nullptr);
    person.Set(kDescription, "second");
    for (int i = 0; i < 2; ++i) {
      person.Next();
      shown.push_back(person.Page());
    }
    person.Cancel();
  });
  EXPECT_EQ(shown, (std::vector<int>{kModePage, kLimitsPage}));
}

TEST_P(WizardTest, NavigatorAnswerPastTheEndShowsTheLastPage) {
  class Far : public CNavigator {
   public:
    // Answers 99 from any page; the page base clamps it to the last index, 4.
    int NextPage(CPlugInPropertyPage*, int) override { return 99; }
  };
  Run(kWizardModeNew, [](Person& person) {
    // Installed after the type page's constructor has run, so it is still the current navigator at
    // the first Next.
    SetCurrentNavigator(CSharedPtr<CNavigator>(new Far));
    person.Set(kDescription, "far");
    person.Next();
    EXPECT_EQ(person.Page(), kFinishPage);
    person.Cancel();
  });
}

// In a modification the stored type is shown, locked and kept, even the withdrawn type 4. The
// finish page hides its box and note, and the stored ReportExistedLogs of 1 survives.
TEST_P(WizardTest, ModificationKeepsTheTypeOfAFirewallAlert) {
  struct Case {
    int storedType;
    std::vector<int> offered;
  };
  const Case cases[] = {{4, {0, 1, 4}}, {1, {0, 1}}, {0, {0, 1}}};
  for (const Case& c : cases) {
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
    Store({{"AlertContent", std::to_string(c.storedType)},
           {"Describe", "existing"},
           {"SysLogServer", "192.0.2.5"},
           {"ReportExistedLogs", "1"}});
    const INT_PTR result = Run(kWizardModeModify, [&](Person& person) {
      EXPECT_EQ(person.Values(kAlertType), c.offered);
      EXPECT_EQ(person.Chosen(kAlertType), c.storedType);
      EXPECT_FALSE(person.Enabled(kAlertType));
      EXPECT_FALSE(person.Set(kAlertType, "0"));
      EXPECT_EQ(person.Visible(kEventType), c.storedType == 1);
      person.WalkTo(kFinishPage);
      ASSERT_EQ(person.Page(), kFinishPage);
      EXPECT_FALSE(person.Visible(kReportExisted));
      EXPECT_FALSE(person.Visible(kReportNote));
      person.Finish();
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(Key("AlertContent"), std::to_string(c.storedType));
    EXPECT_EQ(Key("ReportExistedLogs"), "1");
  }
}

// One instantiation per language library; UIRES_1252_PATH, UIRES_936_PATH and UIRES_950_PATH give
// the library paths.
INSTANTIATE_TEST_SUITE_P(Languages, WizardTest,
                         ::testing::Values(Library{UIRES_1252_PATH, 1252},
                                           Library{UIRES_936_PATH, 936},
                                           Library{UIRES_950_PATH, 950}),
                         LibraryName);

}  // namespace
