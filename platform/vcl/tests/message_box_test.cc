// Tests of the application object, message boxes and the responders that answer them.
#include "platform/vcl/message_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "platform/core/code_page.h"
#include "platform/vcl/application.h"

namespace vcl {
namespace {

using R = ModalResult;

// AskTerminal builds a TerminalResponder over string streams and returns its answer with
// everything it wrote. interactive tells the responder whether a person is at the terminal.
class MessageBoxTest : public ::testing::Test {
 protected:
  // What a terminal person typing `typed` answers to a box, and what the terminal showed.
  static std::pair<R, std::string> AskTerminal(const std::string& typed, MsgButtons buttons,
                                               bool interactive, int defaultButton = 0) {
    std::istringstream in(typed);
    std::ostringstream out;
    TerminalResponder terminal(in, out, interactive);
    MessageBoxRequest request;
    request.caption = "Title";
    request.text = "Proceed?";
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    const R answer = terminal.AnswerMessageBox(request);
    return {answer, out.str()};
  }

  Application app_;
};

// ButtonsOf lists a set's buttons in order. DefaultResult takes the button at defaultButton; an
// index past the end, such as 5 for three buttons, gives the first button. SafestResult ignores
// the default: Cancel where there is one, else No or Abort.
TEST_F(MessageBoxTest, ButtonSetsAndTheirDefaults) {
  const struct {
    MsgButtons buttons;
    std::vector<R> expected;
    int defaultButton;
    R defaultResult;
    R safest;
  } cases[] = {
      {MsgButtons::kOk, {R::kOk}, 0, R::kOk, R::kOk},
      {MsgButtons::kOkCancel, {R::kOk, R::kCancel}, 1, R::kCancel, R::kCancel},
      {MsgButtons::kYesNo, {R::kYes, R::kNo}, 1, R::kNo, R::kNo},
      {MsgButtons::kYesNoCancel, {R::kYes, R::kNo, R::kCancel}, 2, R::kCancel, R::kCancel},
      {MsgButtons::kRetryCancel, {R::kRetry, R::kCancel}, 0, R::kRetry, R::kCancel},
      {MsgButtons::kAbortRetryIgnore, {R::kAbort, R::kRetry, R::kIgnore}, 5, R::kAbort, R::kAbort},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ButtonsOf(c.buttons), c.expected);
    MessageBoxRequest request;
    request.buttons = c.buttons;
    request.defaultButton = c.defaultButton;
    EXPECT_EQ(request.DefaultResult(), c.defaultResult);
    // The safest answer does not depend on which button is the default.
    request.defaultButton = 0;
    EXPECT_EQ(request.SafestResult(), c.safest) << ButtonName(c.safest);
  }
}

// Scripted answers are used in order, and every box is recorded with its owner and details. The
// third box finds no answer left, ends as OK and counts as unscripted.
TEST_F(MessageBoxTest, ScriptedResponderRecordsEveryBoxAndAnswersInOrder) {
  ScriptedResponder script;
  script.Answer(R::kNo);
  script.Answer(R::kYes);
  EXPECT_EQ(app_.MessageBox("first?", "Caption", MsgButtons::kYesNo, MsgIcon::kQuestion), R::kNo);
  EXPECT_EQ(app_.MessageBox("second?", "Caption", MsgButtons::kYesNo, MsgIcon::kQuestion), R::kYes);
  EXPECT_EQ(app_.MessageBox("note", "Other", MsgButtons::kOk, MsgIcon::kStop), R::kOk);

  ASSERT_EQ(script.Shown().size(), 3u);
  const MessageBoxRequest& last = script.Shown()[2];
  EXPECT_EQ(last.owner, &app_);
  EXPECT_EQ(last.caption, "Other");
  EXPECT_EQ(last.text, "note");
  EXPECT_EQ(last.icon, MsgIcon::kStop);
  EXPECT_EQ(last.buttons, MsgButtons::kOk);
  EXPECT_EQ(script.Shown()[0].text, "first?");
  EXPECT_EQ(script.Unscripted(), 1);  // the third box had no answer left
}

// Yes is not a button of an OK/Cancel box, so the box falls back to its default, OK, and counts as
// unscripted. The answer is still used up, so none is pending.
TEST_F(MessageBoxTest, AnswerThatIsNotABoxButtonFallsBackToTheDefault) {
  ScriptedResponder script;
  script.Answer(R::kYes);
  EXPECT_EQ(app_.MessageBox("text", "caption", MsgButtons::kOkCancel, MsgIcon::kNone), R::kOk);
  EXPECT_EQ(script.Unscripted(), 1);
  EXPECT_EQ(script.Pending(), 0u);
}

// Each ScriptedResponder takes the slot when made and gives back the one it replaced when
// destroyed, so nested responders unwind like a stack.
TEST_F(MessageBoxTest, ScriptedResponderHoldsTheSlotForItsLifetimeOnly) {
  Responder& before = CurrentResponder();
  {
    ScriptedResponder outer;
    EXPECT_EQ(&CurrentResponder(), &outer);
    {
      ScriptedResponder inner;
      EXPECT_EQ(&CurrentResponder(), &inner);
    }
    EXPECT_EQ(&CurrentResponder(), &outer);
  }
  EXPECT_EQ(&CurrentResponder(), &before);
}

// Leading spaces and whole button words are accepted, and an empty line takes the default. Closed
// input takes the safest answer whatever the default. A key that names no button of the box makes
// the terminal ask again.
TEST_F(MessageBoxTest, TerminalAnswersFromTheTypedKeyOrTheDefault) {
  const struct {
    std::string typed;
    MsgButtons buttons;
    int defaultButton;
    R expected;
  } cases[] = {
      {"y\n", MsgButtons::kYesNo, 0, R::kYes},
      {"No\n", MsgButtons::kYesNo, 0, R::kNo},
      {"  c\n", MsgButtons::kYesNoCancel, 0, R::kCancel},
      {"\n", MsgButtons::kYesNo, 1, R::kNo},  // Enter takes the default
      {"", MsgButtons::kYesNo, 0, R::kNo},    // closed input: nobody chose
      {"", MsgButtons::kAbortRetryIgnore, 2, R::kAbort},
      {"x\nq\nr\n", MsgButtons::kRetryCancel, 1, R::kRetry},  // asks again after a stray key
      {"y\n", MsgButtons::kOkCancel, 0, R::kCancel},  // no Yes here: asked again, input ends
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AskTerminal(c.typed, c.buttons, true, c.defaultButton).first, c.expected)
        << "typed \"" << c.typed << "\"";
  }
}

TEST_F(MessageBoxTest, TerminalWithoutAPersonShowsTheBoxAndTakesTheSafestWithoutReading) {
  const struct {
    MsgButtons buttons;
    R expected;
    const char* told;
  } cases[] = {
      {MsgButtons::kYesNo, R::kNo, "(no terminal: No)"},
      {MsgButtons::kYesNoCancel, R::kCancel, "(no terminal: Cancel)"},
      {MsgButtons::kOkCancel, R::kCancel, "(no terminal: Cancel)"},
      {MsgButtons::kRetryCancel, R::kCancel, "(no terminal: Cancel)"},
      {MsgButtons::kAbortRetryIgnore, R::kAbort, "(no terminal: Abort)"},
      {MsgButtons::kOk, R::kOk, "(no terminal: OK)"},
  };
  // Without a person the terminal writes the box and the safest answer and reads nothing, so the
  // "y" on the input never counts.
  for (const auto& c : cases) {
    // "y" is on the input but nobody typed it at a terminal: it is not read.
    const auto [answer, shown] = AskTerminal("y\n", c.buttons, false, 0);
    EXPECT_EQ(answer, c.expected) << c.told;
    EXPECT_EQ(shown, std::string("[Title] Proceed?\n") + c.told + "\n");
  }
}

// The program's own responder, with standard input that is no terminal: the box goes to
// standard error and a confirmation is answered No. Run in a child so that the responder is made
// with that input.
TEST_F(MessageBoxTest, DefaultResponderWithoutTerminalConfirmsNothing) {
  // The child reads from /dev/null and writes standard error into the pipe, so the default
  // responder it makes sees input that is no terminal.
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    Application app;
    const R answer =
        app.MessageBox("really delete?", "Client", MsgButtons::kYesNo, MsgIcon::kQuestion);
    // _exit skips destructors and stream flushing, so standard error is flushed first; the exit
    // status then carries the answer back to the parent.
    std::cerr.flush();
    _exit(static_cast<int>(answer));
  }
  // The parent closes its write end so that read returns end of file once the child exits.
  close(errPipe[1]);
  std::string err;
  char buffer[256];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof(buffer))) > 0;) {
    err.append(buffer, static_cast<size_t>(n));
  }
  close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(R::kNo));
  EXPECT_EQ(err, "[Client] really delete?\n(no terminal: No)\n");
}

// Caption and text are given in the host code page, and the terminal writes them back as UTF-8.
// Enter takes the default first button, Yes, and the prompt lists the keys with the default in
// brackets.
TEST_F(MessageBoxTest, TerminalShowsHostTextAsUtf8) {
  core::SetHostCodePage(936);
  std::istringstream in("\n");
  std::ostringstream out;
  TerminalResponder terminal(in, out, true);
  MessageBoxRequest request;
  request.caption = core::Utf8ToHost("Kavrin商业");
  request.text = core::Utf8ToHost("删除吗?");
  request.buttons = MsgButtons::kYesNo;
  EXPECT_EQ(terminal.AnswerMessageBox(request), R::kYes);
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "[Kavrin商业] 删除吗?");
  EXPECT_NE(out.str().find("(y) Yes / (n) No [Yes]: "), std::string::npos) << out.str();
}

// ExeName is the path of the running executable, and the title defaults to that path's last
// component until SetTitle replaces it.
TEST_F(MessageBoxTest, ApplicationKnowsItsExecutable) {
  EXPECT_EQ(app_.ExeName(), ExecutablePath());
  EXPECT_EQ(app_.ExeName().substr(app_.ExeName().rfind('/') + 1), "vcl_message_box_test");
  EXPECT_EQ(app_.Title(), "vcl_message_box_test");
  app_.SetTitle("Client");
  EXPECT_EQ(app_.Title(), "Client");
}

}  // namespace
}  // namespace vcl
