// The text driver of headless forms: what it prints, what each command does to the controls, how
// message boxes and modal forms are answered, and how a script stops at a refused command.
#include "platform/vcl/text_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"

namespace {

using vcl::TextDriver;

// Tests vcl::TextDriver against a Screen form shown in its own vcl::Application under host code
// page 936, checking both the printed text in out_ and the counters and vectors that the screen's
// handlers fill. Screen has one control of each kind the driver works, a disabled edit, two
// actions of which actDelete is disabled, a button that raises a yes/no message box, a button that
// shows Dialog modally, and a grid over a three-row ClientDataSet with a summed footer. RunScript
// runs in script mode, which stops at the first refusal; the terminal-mode tests build their own
// driver. SplitCommandLine is tested separately from a table. H turns UTF-8 literals into host
// text.
std::string H(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// A dialog with a memo and an OK button, shown modally by the screen.
class Dialog : public vcl::Form {
 public:
  explicit Dialog(vcl::Component* owner) : vcl::Form(owner) {
    SetName("dlgNote");
    note = vcl::Create<vcl::Edit>(this, "edtNote", this);
    auto* ok = vcl::Create<vcl::Button>(this, "btnOK", this);
    ok->SetModalResult(vcl::ModalResult::kOk);
    // okClicks shows whether the button's own onClick ran when a queued answer ended the dialog.
    ok->onClick = [this](vcl::Control&) { okClicks++; };
  }
  vcl::Edit* note = nullptr;
  int okClicks = 0;
};

// A screen with one control of each kind, an action list, a grid over a small dataset.
class Screen : public vcl::Form {
 public:
  explicit Screen(vcl::Component* owner) : vcl::Form(owner) {
    SetName("frmScreen");
    SetCaption(H("日志"));
    auto* box = vcl::Create<vcl::GroupBox>(this, "gbSearch", this);
    edit = vcl::Create<vcl::Edit>(this, "edtUser", box);
    combo = vcl::Create<vcl::ComboBox>(this, "cbType", box);
    combo->SetStyle(vcl::ComboStyle::kDropDownList);
    combo->Items() = {H("系统日志"), H("操作日志")};
    // Counts onChange, which a choose command must fire exactly once.
    combo->onChange = [this](vcl::ComboBox&) { comboChanges++; };
    check = vcl::Create<vcl::CheckBox>(this, "chkAll", box);
    check->SetCaption("all");
    radio = vcl::Create<vcl::RadioButton>(this, "rdoOperate", box);
    picker = vcl::Create<vcl::DateTimePicker>(this, "dtpFrom", box);
    picker->SetKind(vcl::DateTimeKind::kDate);
    picker->SetFormat("yyyy-mm-dd");
    hidden = vcl::Create<vcl::Edit>(this, "edtHidden", box);
    // Disabled so that a set command on it must be refused.
    hidden->SetEnabled(false);
    auto* list = vcl::Create<vcl::ActionList>(this, "aclBase");
    refresh = vcl::Create<vcl::Action>(this, "actRefresh");
    refresh->SetActionList(list);
    refresh->SetCaption(H("刷新"));
    refresh->onExecute = [this](vcl::Action&) { refreshes++; };
    del = vcl::Create<vcl::Action>(this, "actDelete");
    del->SetActionList(list);
    del->SetCaption(H("删除"));
    // Disabled so that clicking it must be refused and deletes stays at 0.
    del->SetEnabled(false);
    del->onExecute = [this](vcl::Action&) { deletes++; };
    auto* ask = vcl::Create<vcl::Button>(this, "btnAsk", this);
    ask->SetCaption(H("询问"));
    // Each box's result is recorded in order, whether it came from a queued answer or from the
    // driver's own choice.
    ask->onClick = [this](vcl::Control&) {
      answers.push_back(vcl::OwningApplication(this)->MessageBox(
          H("确定吗?"), "box", vcl::MsgButtons::kYesNo, vcl::MsgIcon::kQuestion));
    };
    auto* note = vcl::Create<vcl::Button>(this, "btnNote", this);
    note->onClick = [this](vcl::Control&) {
      // The dialog lives on the stack for one ShowModal; its result, text and OK clicks are copied
      // out before it is destroyed.
      Dialog dialog(this);
      dialogResults.push_back(dialog.ShowModal());
      dialogTexts.push_back(dialog.note->Text());
      dialogOkClicks += dialog.okClicks;
    };
    data.CreateDataSet(
        {{"Code", dataset::FieldType::kString, 10}, {"Amount", dataset::FieldType::kInteger}});
    // The rows are c1/10, c2/20 and c3/30, so the Amount footer sums to 60.
    for (int i = 1; i <= 3; ++i) {
      data.Append();
      data.FieldByName("Code").SetAsString("c" + std::to_string(i));
      data.FieldByName("Amount").SetAsInteger(i * 10);
      data.Post();
    }
    // First puts the cursor on row 1, which show prints as the current row.
    data.First();
    source = vcl::Create<vcl::DataSource>(this, "DSMaster");
    source->SetDataSet(&data);
    grid = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", this);
    grid->SetDataSource(source);
    grid->AddColumn().SetFieldName("Code");
    grid->Columns(0).SetTitle(H("代码"));
    grid->AddColumn().SetFieldName("Amount");
    grid->Columns(1).SetTitle("Amount");
    grid->SetFooterRowCount(1);
    grid->SetSumListActive(true);
    // With a footer row, the sum list active and kSum on column 1, the footer shows 10 + 20 + 30 =
    // 60.
    grid->Columns(1).Footer().valueType = vcl::FooterValueType::kSum;
    // RecNo at the moment of the double click shows which row the driver moved to.
    grid->onDblClick = [this](vcl::Control&) { dblClickRows.push_back(data.RecNo()); };
    status = vcl::Create<vcl::StatusBar>(this, "StatusBar1", this);
    status->Panels() = {{H("共3条"), 100}, {"ready", 100}};
  }
  // DestroyComponents runs in the destructor body, before members such as data are destroyed, so
  // the source and grid that point at data go first.
  ~Screen() override { DestroyComponents(); }

  dataset::ClientDataSet data;
  vcl::Edit* edit;
  vcl::ComboBox* combo;
  vcl::CheckBox* check;
  vcl::RadioButton* radio;
  vcl::DateTimePicker* picker;
  vcl::Edit* hidden;
  vcl::Action* refresh;
  vcl::Action* del;
  vcl::DataSource* source;
  vcl::DBGrid* grid;
  vcl::StatusBar* status;
  int refreshes = 0, deletes = 0, comboChanges = 0, dialogOkClicks = 0;
  std::vector<vcl::ModalResult> answers;
  std::vector<vcl::ModalResult> dialogResults;
  std::vector<std::string> dialogTexts;
  std::vector<int> dblClickRows;
};

class VclTextDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetHostCodePage(936); }
  void TearDown() override { core::SetHostCodePage(0); }

  // Runs `script` as a script on a shown screen; answers the exit status.
  int RunScript(const std::string& script) {
    std::istringstream in(script);
    // The driver reads from `in`, writes to out_ (which the test reads afterwards) and works the
    // forms of application_.
    TextDriver driver(in, out_, TextDriver::Mode::kScript, &application_);
    // Hands screen_ to the driver as a form for its commands to work.
    driver.Track(screen_);
    return driver.Run();
  }

  vcl::Application application_;
  // Initialized after application_, which is declared first, so the screen has its owner; it is
  // shown so the driver sees an open form.
  Screen* screen_ = [this] {
    auto* screen = new Screen(&application_);
    screen->Show();
    return screen;
  }();
  std::ostringstream out_;
};

TEST_F(VclTextDriverTest, ShowPrintsControlsActionsGridFootersAndStatus) {
  ASSERT_EQ(RunScript("show\n"), TextDriver::kExitOk) << out_.str();
  const std::string text = out_.str();
  // Each expected line is searched for as a substring, so other lines between them do not matter.
  for (const char* expected : {
           "== form frmScreen \"日志\"",
           "actions: actRefresh(刷新) actDelete(删除, disabled)",
           "group gbSearch",
           "  edit edtUser = \"\"",
           "  combo cbType = \"\" items: \"系统日志\" \"操作日志\"",
           "  check chkAll \"all\" [ ]",
           "  edit edtHidden = \"\" [disabled]",
           "grid dgrdsearch",
           "  titles: 代码 | Amount",
           "> 1: c1 | 10",
           "  2: c2 | 20",
           "  rows: 3, current: 1",
           "  footer:  | 60",
           "status StatusBar1: 共3条 | ready",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
}

TEST_F(VclTextDriverTest, CommandsWorkTheControlsAsAPerson) {
  // Each command works a control as a person would: quoted text keeps its space, a combo item is
  // chosen by its text, the check box and radio take 1, the date follows the picker's format, the
  // action is clicked first by name and then by caption, and a grid row is picked by number.
  ASSERT_EQ(RunScript("set edtUser \"zhang san\"\n"
                      "choose cbType 操作日志\n"
                      "set chkAll 1\n"
                      "set rdoOperate 1\n"
                      "set dtpFrom 2026-01-31\n"
                      "click actRefresh\n"
                      "click 刷新\n"
                      "dblclick dgrdsearch 3\n"),
            TextDriver::kExitOk)
      << out_.str();
  EXPECT_EQ(screen_->edit->Text(), "zhang san");
  EXPECT_EQ(screen_->combo->ItemIndex(), 1);
  EXPECT_EQ(screen_->comboChanges, 1) << "a person's choice fires onChange";
  EXPECT_TRUE(screen_->check->Checked());
  EXPECT_TRUE(screen_->radio->Checked());
  EXPECT_EQ(screen_->picker->Text(), "2026-01-31");
  EXPECT_EQ(screen_->refreshes, 2) << "by name and by caption";
  EXPECT_EQ(screen_->dblClickRows, std::vector<int>{3});
}

struct RefusalCase {
  const char* line;
  int exit;
  const char* message;
};

class VclTextDriverRefusalTest : public VclTextDriverTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VclTextDriverRefusalTest, ScriptStopsAtTheFirstRefusal) {
  const RefusalCase& c = GetParam();
  // A click on actRefresh follows the line under test; it must not run.
  EXPECT_EQ(RunScript(std::string(c.line) + "\nclick actRefresh\n"), c.exit) << out_.str();
  EXPECT_NE(out_.str().find(std::string("?? ") + c.message), std::string::npos) << out_.str();
  EXPECT_EQ(screen_->refreshes, 0) << "nothing runs after the refused command";
  EXPECT_EQ(screen_->deletes, 0);
}

// Refusals about a control's state or value exit with kExitRefused; malformed commands exit with
// kExitUsage.
INSTANTIATE_TEST_SUITE_P(
    Cases, VclTextDriverRefusalTest,
    ::testing::Values(
        RefusalCase{"click actDelete", TextDriver::kExitRefused,
                    "click actDelete: the action is disabled"},
        RefusalCase{"set edtHidden x", TextDriver::kExitRefused, "set edtHidden: it is disabled"},
        RefusalCase{"set nothing x", TextDriver::kExitRefused,
                    "set: the form frmScreen has nothing called \"nothing\""},
        RefusalCase{"choose cbType nope", TextDriver::kExitRefused,
                    "choose cbType: no item \"nope\""},
        RefusalCase{"set dtpFrom yesterday", TextDriver::kExitRefused,
                    "set dtpFrom: \"yesterday\" is no date"},
        RefusalCase{"set chkAll maybe", TextDriver::kExitRefused,
                    "set chkAll: a check box takes 1 or 0"},
        RefusalCase{"dblclick dgrdsearch 4", TextDriver::kExitRefused,
                    "dblclick dgrdsearch: there is no row 4 (the grid has 3)"},
        RefusalCase{"frobnicate", TextDriver::kExitUsage, "unknown command \"frobnicate\""},
        RefusalCase{"set edtUser", TextDriver::kExitUsage, "usage: set CONTROL VALUE"},
        RefusalCase{"set edtUser \"open", TextDriver::kExitUsage, "a quote is not closed"},
        RefusalCase{"answer maybe", TextDriver::kExitUsage, "answer: \"maybe\" is no button"}));

TEST_F(VclTextDriverTest, QueuedAnswersGoToBoxesInOrderAndUnansweredBoxesGetTheSafestButton) {
  // Trace of the queue: yes goes to the first box; the second box finds the queue empty and gets
  // No, the safest button; the queued no then goes to the third box.
  ASSERT_EQ(RunScript("answer yes\nclick btnAsk\nclick btnAsk\nanswer no\nclick btnAsk\n"),
            TextDriver::kExitOk)
      << out_.str();
  EXPECT_EQ(screen_->answers,
            (std::vector<vcl::ModalResult>{vcl::ModalResult::kYes, vcl::ModalResult::kNo,
                                           vcl::ModalResult::kNo}));
  EXPECT_NE(out_.str().find("[message] box: 确定吗?"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("answer: no (nobody answered: the safest button)"), std::string::npos);
}

TEST_F(VclTextDriverTest, AnAnswerTheBoxDoesNotOfferFailsTheScript) {
  // A queued ok does not fit a yes/no box: the box still returns No, the script exits with
  // kExitRefused, and the later refresh never runs.
  EXPECT_EQ(RunScript("answer ok\nclick btnAsk\nclick actRefresh\n"), TextDriver::kExitRefused);
  EXPECT_EQ(screen_->answers, std::vector<vcl::ModalResult>{vcl::ModalResult::kNo});
  EXPECT_EQ(screen_->refreshes, 0);
}

TEST_F(VclTextDriverTest, AModalFormIsDrivenByTheFollowingCommandsUntilItEnds) {
  // While the dialog is modal, show, set and click go to it; its OK button's modal result ends
  // ShowModal, and the remaining commands go to the screen again.
  ASSERT_EQ(RunScript("click btnNote\nshow\nset edtNote hello\nclick btnOK\nclick actRefresh\n"),
            TextDriver::kExitOk)
      << out_.str();
  EXPECT_EQ(screen_->dialogResults, std::vector<vcl::ModalResult>{vcl::ModalResult::kOk});
  EXPECT_EQ(screen_->dialogTexts, std::vector<std::string>{"hello"});
  EXPECT_EQ(screen_->refreshes, 1) << "commands after the dialog go to the screen again";
  EXPECT_NE(out_.str().find("== form dlgNote \"\" (modal)"), std::string::npos) << out_.str();
}

TEST_F(VclTextDriverTest, AQueuedAnswerEndsAModalFormThroughItsButton) {
  // The queued ok presses the dialog's OK button, so the button's onClick runs as well as ending
  // the dialog.
  ASSERT_EQ(RunScript("answer ok\nclick btnNote\n"), TextDriver::kExitOk) << out_.str();
  EXPECT_EQ(screen_->dialogResults, std::vector<vcl::ModalResult>{vcl::ModalResult::kOk});
  EXPECT_EQ(screen_->dialogOkClicks, 1) << "the OK button's own work is done";
}

TEST_F(VclTextDriverTest, TheEndOfTheInputCancelsAModalForm) {
  // The input ends while the dialog is still open; the driver cancels it and the run still exits
  // with kExitOk.
  ASSERT_EQ(RunScript("click btnNote\nset edtNote x\n"), TextDriver::kExitOk) << out_.str();
  EXPECT_EQ(screen_->dialogResults, std::vector<vcl::ModalResult>{vcl::ModalResult::kCancel});
}

TEST_F(VclTextDriverTest, ATerminalGoesOnAfterARefusal) {
  std::istringstream in("click actDelete\nclick actRefresh\n");
  // Terminal mode reports the refusal and reads on, so the run exits ok and the later refresh
  // runs.
  TextDriver driver(in, out_, TextDriver::Mode::kTerminal, &application_);
  driver.Track(screen_);
  EXPECT_EQ(driver.Run(), TextDriver::kExitOk);
  EXPECT_EQ(screen_->refreshes, 1);
  EXPECT_NE(out_.str().find("?? click actDelete: the action is disabled"), std::string::npos);
}

TEST_F(VclTextDriverTest, CloseFreesTheScreenAndTheDriverForgetsIt) {
  bool destroyed = false;
  // kFree asks for the form to be released when it closes; onDestroy shows that it really is
  // destroyed.
  screen_->onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  screen_->onDestroy = [&](vcl::Form&) { destroyed = true; };
  std::istringstream in("close\nshow\n");
  TextDriver driver(in, out_, TextDriver::Mode::kScript, &application_);
  driver.Track(screen_);
  // After the close, show has no form to work on and is refused, which ends the script with
  // kExitRefused.
  EXPECT_EQ(driver.Run(), TextDriver::kExitRefused);
  EXPECT_TRUE(destroyed) << "released forms are destroyed after the command";
  EXPECT_EQ(driver.Current(), nullptr);
  EXPECT_NE(out_.str().find("?? show: no form is open"), std::string::npos) << out_.str();
}

TEST_F(VclTextDriverTest, ProgramCommandsAndHelp) {
  // open --help prints the usage instead of calling the handler, which is why calls holds only {a,
  // b}.
  std::istringstream in("help\nopen --help\nopen a b\nquit\nclick actRefresh\n");
  TextDriver driver(in, out_, TextDriver::Mode::kTerminal, &application_);
  driver.Track(screen_);
  std::vector<std::vector<std::string>> calls;
  // Program commands are added beside the driver's own: open records its arguments, and quit
  // returns kQuit to end the run.
  driver.AddCommand(
      {"open", "SCREEN", "open a screen", [&](const TextDriver::Args& args, std::string*) {
         calls.push_back(args);
         return TextDriver::Status::kOk;
       }});
  driver.AddCommand({"quit", "", "end", [](const TextDriver::Args&, std::string*) {
                       return TextDriver::Status::kQuit;
                     }});
  EXPECT_EQ(driver.Run(), TextDriver::kExitOk);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  EXPECT_EQ(screen_->refreshes, 0) << "quit ends the run";
  EXPECT_NE(out_.str().find("usage: open SCREEN\n  open a screen"), std::string::npos);
  // help also lists the driver's built-in commands, dblclick among them.
  EXPECT_NE(out_.str().find("  dblclick CONTROL [ROW]"), std::string::npos);
}

TEST(SplitCommandLineTest, Table) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Quotes group words, a backslash escapes a quote or a backslash inside quotes, a pair of quotes
  // gives an empty word, tabs separate words, and a trailing carriage return is dropped.
  const Case cases[] = {
      {"", {}},
      {"  show  ", {"show"}},
      {"set edt \"a b\"", {"set", "edt", "a b"}},
      {"set edt \"say \\\"hi\\\" \\\\\"", {"set", "edt", "say \"hi\" \\"}},
      {"set edt \"\"", {"set", "edt", ""}},
      {"a\tb\r", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(vcl::SplitCommandLine(c.line, &words, &error)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string error;
  // An unclosed quote makes the split fail.
  EXPECT_FALSE(vcl::SplitCommandLine("set \"x", &words, &error));
}

}  // namespace
