// Message boxes: texts by string number from the current language library, the icon the platform
// adds, the caption, and the answers the responder may give.
#include "platform/mfc/message_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/responder.h"
#include "platform/mfc/win_app.h"

namespace {

// One resource library under test: its file and the code page its strings should report.
struct Library {
  const char* path;
  int codePage;
};

// Lets gtest print a parameter as its code page in failure messages instead of as raw bytes.
void PrintTo(const Library& library, std::ostream* out) { *out << library.codePage; }

// Names each instantiated test by code page, for example ShowsTheStringOfTheCurrentLibrary/936.
std::string LibraryName(const ::testing::TestParamInfo<Library>& library) {
  return std::to_string(library.param.codePage);
}

class MessageBoxTest : public ::testing::TestWithParam<Library> {
 protected:
  // Makes the library the current resource handle for the test; TearDown restores the saved handle
  // before freeing, so the current handle is not left on a freed library.
  void SetUp() override {
    library_ = LoadLibraryA(GetParam().path);
    ASSERT_NE(library_, nullptr);
    saved_ = AfxGetResourceHandle();
    AfxSetResourceHandle(library_);
  }
  void TearDown() override {
    AfxSetResourceHandle(saved_);
    if (library_ != nullptr) FreeLibrary(library_);
  }

  // Reads the string straight from the library, not through the current handle, so it serves as
  // the reference for what the box showed.
  std::string Text(UINT id) const {
    std::string text;
    return mfc::FindStringResource(library_, id, &text) ? text : "<missing>";
  }
  // Only meaningful after at least one box has been recorded.
  const mfc::MessageBoxRequest& Last() const { return responder_.Boxes().back(); }

  mfc::ScriptedResponder responder_;
  HINSTANCE library_ = nullptr;
  HINSTANCE saved_ = nullptr;
};

TEST_P(MessageBoxTest, ShowsTheStringOfTheCurrentLibrary) {
  // No answer is scripted, so the OK box answers with its only button.
  EXPECT_EQ(AfxMessageBox(19, MB_ICONERROR), IDOK);
  ASSERT_EQ(responder_.Boxes().size(), 1u);
  EXPECT_EQ(Last().text, Text(19));
  EXPECT_NE(Last().text, "<missing>");
  EXPECT_EQ(Last().promptId, 19u);
  EXPECT_EQ(Last().Icon(), MB_ICONERROR);
  EXPECT_EQ(Last().codePage, GetParam().codePage);
  // A number the library lacks shows an empty box.
  AfxMessageBox(424242);
  EXPECT_EQ(Last().text, "");
}

TEST_P(MessageBoxTest, TheCaptionIsTheApplicationsName) {
  // Before any CWinApp exists the caption is the program's name; while app lives its name is used
  // instead.
  AfxMessageBox("no application");
  EXPECT_EQ(Last().caption, "mfc_message_box_test");
  CWinApp app("Alert centre");
  AfxMessageBox("with application");
  EXPECT_EQ(Last().caption, "Alert centre");
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageBoxTest,
                         ::testing::Values(Library{UIRES_1252_PATH, 1252},
                                           Library{UIRES_936_PATH, 936},
                                           Library{UIRES_950_PATH, 950}),
                         LibraryName);

TEST(MessageBoxAnswerTest, IconsButtonsAndAnswers) {
  struct Case {
    UINT type;
    int scripted;  // 0: none
    UINT icon;
    int answer;
  };
  // With nothing scripted the answer is the default button, the first unless MB_DEFBUTTONn picks
  // another. Without an icon flag, MB_OK and MB_OKCANCEL get an exclamation, Yes/No boxes a
  // question, retry and abort boxes none; an explicit icon is kept. Example: ABORTRETRYIGNORE with
  // DEFBUTTON3 and scripted IDOK gives IDIGNORE.
  const Case cases[] = {
      {MB_OK, 0, MB_ICONEXCLAMATION, IDOK},
      {MB_OKCANCEL, IDCANCEL, MB_ICONEXCLAMATION, IDCANCEL},
      {MB_YESNO, 0, MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, 0, MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, IDCANCEL, MB_ICONINFORMATION, IDCANCEL},
      {MB_RETRYCANCEL, 0, 0, IDRETRY},
      // An answer that is not one of the box's buttons is its default button.
      {MB_OK | MB_ICONERROR, IDYES, MB_ICONERROR, IDOK},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDOK, 0, IDIGNORE},
  };
  for (const Case& c : cases) {
    // A fresh responder per case, so each one records exactly one box.
    mfc::ScriptedResponder responder;
    if (c.scripted != 0) responder.AnswerNextBox(c.scripted);
    EXPECT_EQ(AfxMessageBox("question", c.type), c.answer) << c.type;
    ASSERT_EQ(responder.Boxes().size(), 1u);
    EXPECT_EQ(responder.Boxes()[0].Icon(), c.icon) << c.type;
    // A box built from literal text carries prompt number 0.
    EXPECT_EQ(responder.Boxes()[0].promptId, 0u);
  }
}

TEST(MessageBoxAnswerTest, SafestButtons) {
  // The safest button is Cancel, No or Abort when the box has one, otherwise OK; neither the
  // default button nor the icon changes it, so YESNO with DEFBUTTON2 and YESNO with ICONERROR both
  // give IDNO.
  const std::pair<UINT, int> cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT},
      {MB_YESNO | MB_ICONERROR, IDNO},
  };
  for (const auto& [type, safest] : cases) {
    mfc::MessageBoxRequest request;
    request.type = type;
    EXPECT_EQ(request.SafestButton(), safest) << type;
  }
}

// With no responder installed and standard input that is no terminal, a confirmation is
// answered No and shown on standard error. Run in a child so that the program's own responder is
// made with that input.
TEST(MessageBoxAnswerTest, WithoutResponderAndTerminalAConfirmationIsNo) {
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  const pid_t pid = fork();
  // The child reads from /dev/null and writes errors into the pipe, and its exit status is the
  // answer; _exit skips the parent's exit handlers in the copied process.
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    _exit(AfxMessageBox("really delete?", MB_YESNO));
  }
  // The parent must close its write end, or read never sees end of file and the loop blocks after
  // the child exits.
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
  // The answer fits in an exit status, so the child's IDNO arrives unchanged.
  EXPECT_EQ(WEXITSTATUS(status), IDNO);
  EXPECT_EQ(err, "[mfc_message_box_test] really delete?\n(no terminal: no)\n");
}

}  // namespace
