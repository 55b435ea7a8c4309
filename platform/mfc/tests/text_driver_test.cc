// The text-mode driver: a file of answers fills the pages of a sheet whose texts come from the
// simplified Chinese library, and the transcript shows them in UTF-8.
#include "platform/mfc/text_driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/resources.h"

namespace {

// The syslog server page of the library: server text and port number.
class ServerPage : public CPropertyPage {
 public:
  ServerPage() : CPropertyPage(1017) {}
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  CString server;
  int port = 514;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1073, server);
    DDX_Text(pDX, 1074, port);
  }
};

// The finish page of the library with its check box.
class FinishPage : public CPropertyPage {
 public:
  FinishPage() : CPropertyPage(1054) {}
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  // Finish does not leave the page, so the page takes its values itself.
  BOOL OnWizardFinish() override { return UpdateData(TRUE) && CPropertyPage::OnWizardFinish(); }
  int report = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 1495, report); }
};

class TextDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA(UIRES_936_PATH);
    ASSERT_NE(library_, nullptr);
    saved_ = AfxGetResourceHandle();
    AfxSetResourceHandle(library_);
  }
  void TearDown() override {
    AfxSetResourceHandle(saved_);
    if (library_ != nullptr) FreeLibrary(library_);
  }

  // Runs a fresh two-page wizard on `answers`; the transcript goes to `transcript`.
  INT_PTR Run(const std::string& answers, std::string* transcript) {
    std::istringstream in(answers);
    std::ostringstream out;
    mfc::TextResponder driver(in, out, /*echo=*/true);
    mfc::Responder* previous = mfc::SetResponder(&driver);
    CPropertySheet sheet;
    sheet.AddPage(&server_);
    sheet.AddPage(&finish_);
    sheet.SetWizardMode();
    const INT_PTR result = sheet.DoModal();
    mfc::SetResponder(previous);
    *transcript = out.str();
    return result;
  }

  // A text of the library as the terminal shows it.
  std::string Screen(UINT stringId) const {
    std::string text;
    EXPECT_TRUE(mfc::FindStringResource(library_, stringId, &text));
    return core::ToUtf8(text, 936);
  }
  std::string Caption(UINT templateId) const {
    mfc::DialogTemplate dialog;
    EXPECT_TRUE(mfc::FindDialogTemplate(library_, templateId, &dialog));
    return core::ToUtf8(dialog.caption, 936);
  }

  HINSTANCE library_ = nullptr;
  HINSTANCE saved_ = nullptr;
  ServerPage server_;
  FinishPage finish_;
};

TEST_F(TextDriverTest, AnswersFillThePagesAndTheTranscriptShowsThem) {
  std::string transcript;
  const INT_PTR result =
      Run("# the server page\n"
          "set 1073 日志服务器\n"
          "set 1074 5140\n"
          "\n"
          "next\n"
          "click 1495\n"
          "finish\n",
          &transcript);
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(server_.server.str(), core::FromUtf8("日志服务器", 936));
  EXPECT_EQ(server_.port, 5140);
  EXPECT_EQ(finish_.report, 1);
  const std::vector<std::string> shown = {
      "== " + Caption(1017) + " (1/2) ==", "1073  edit  \"日志服务器\"",
      "== " + Caption(1054) + " (2/2) ==", "1495  [x] ",
      "buttons: back finish cancel",
  };
  for (const std::string& line : shown) {
    EXPECT_NE(transcript.find(line), std::string::npos) << line << "\n" << transcript;
  }
}

TEST_F(TextDriverTest, RefusedCommandsAndTheEndOfInput) {
  struct Case {
    const char* answers;
    INT_PTR result;
    const char* shown;  // UTF-8
  };
  const Case cases[] = {
      {"set 1074 abc\n", IDCANCEL, "?? control 1074 does not take that now"},
      {"set 9999 1\n", IDCANCEL, "?? no control with that number on this page"},
      {"jump\n", IDCANCEL, "?? unknown command \"jump\""},
      {"finish\n", IDCANCEL, "?? finish is not offered now"},
      {"next\nback\nback\ncancel\n", IDCANCEL, "?? back is not offered now"},
      {"", IDCANCEL, "(end of input: cancel)"},
      // The platform's own message for a port that is no number, in the library's language.
      {"set 1074 \nnext\ncancel\n", IDCANCEL, "[mfc_text_driver_test] 请输入一个整数。"},
  };
  for (const Case& c : cases) {
    std::string transcript;
    EXPECT_EQ(Run(c.answers, &transcript), c.result) << c.answers;
    EXPECT_NE(transcript.find(c.shown), std::string::npos) << c.answers << "\n" << transcript;
  }
}

TEST_F(TextDriverTest, BoxesWithSeveralButtonsReadTheirAnswer) {
  struct Case {
    const char* answer;
    int result;
  };
  // Enter takes the default; an ended input or an answer that names no button is nobody's
  // choice and takes the safest button.
  const Case cases[] = {
      {"no\n", IDNO}, {"YES\n", IDYES}, {"\n", IDYES}, {"", IDNO}, {"maybe\n", IDNO}};
  for (const Case& c : cases) {
    std::istringstream in(c.answer);
    std::ostringstream out;
    mfc::TextResponder driver(in, out);
    mfc::MessageBoxRequest request;
    request.text = core::FromUtf8("保存吗？", 936);
    request.type = MB_YESNO;
    request.codePage = 936;
    EXPECT_EQ(driver.AnswerMessageBox(request), c.result) << c.answer;
    EXPECT_NE(out.str().find("保存吗？"), std::string::npos);
    EXPECT_NE(out.str().find("answer: yes no (default yes)"), std::string::npos) << out.str();
  }
}

TEST_F(TextDriverTest, UnattendedBoxesGoToTheErrorStreamWithTheSafestAnswer) {
  struct Case {
    UINT type;
    int result;
    const char* told;
  };
  const Case cases[] = {
      {MB_YESNO, IDNO, "(no terminal: no)"},
      {MB_YESNOCANCEL | MB_DEFBUTTON1, IDCANCEL, "(no terminal: cancel)"},
      {MB_OKCANCEL, IDCANCEL, "(no terminal: cancel)"},
      {MB_RETRYCANCEL, IDCANCEL, "(no terminal: cancel)"},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT, "(no terminal: abort)"},
      {MB_OK | MB_ICONERROR, IDOK, "(no terminal: ok)"},
  };
  for (const Case& c : cases) {
    std::istringstream in("yes\n");
    std::ostringstream out;
    std::ostringstream err;
    mfc::UnattendedResponder driver(in, out, err);
    mfc::MessageBoxRequest request;
    request.caption = "centre";
    request.text = core::FromUtf8("删除吗？", 936);
    request.type = c.type;
    request.codePage = 936;
    EXPECT_EQ(driver.AnswerMessageBox(request), c.result) << c.told;
    EXPECT_EQ(err.str(), std::string("[centre] 删除吗？\n") + c.told + "\n");
    EXPECT_EQ(out.str(), "");
    std::string left;
    EXPECT_TRUE(std::getline(in, left));  // the input is left for the sheet's commands
  }
}

}  // namespace
