// The network error log viewer on a file of the test's own: read once at creation, font, print
// through a recording printer, clearing (also of a read-only file, and a file that cannot go), and
// the enabling of its three actions by text and rights.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "logquery/host/net_error_log.h"
#include "logquery/screens/sys_net_log_query.h"
#include "platform/vcl/dialogs.h"
#include "screens_fixture.h"
#include "testing/temp_dir.h"

namespace {

using logquery::TfrmsysNetLogQuery;
using screens_test::Date;
using screens_test::Host;
using screens_test::Utf8;

// A text device that keeps what it was given.
class RecordingPrinter : public vcl::Printer {
 public:
  // Each call becomes an event string, in order. WriteLine also keeps the font each line was
  // written in.
  std::string Name() const override { return "recorder"; }
  void BeginDoc(std::string_view title) override {
    // The title is recorded as UTF-8, so the expected begin event can be written in UTF-8.
    events.push_back("begin " + Utf8(std::string(title)));
  }
  void WriteLine(std::string_view line, const vcl::Font& font) override {
    events.push_back(Utf8(std::string(line)));
    fonts.push_back(font);
  }
  void NewPage() override { events.push_back("page"); }
  void EndDoc() override { events.push_back("end"); }
  void Abort() override { events.push_back("abort"); }
  std::vector<std::string> events;
  std::vector<vcl::Font> fonts;
};

// Reads the bytes as they are, with no newline translation, so contents compare exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class NetLogTest : public screens_test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // path_ names a file in the test's temporary folder. The first test shows it does not exist
    // until something writes it or opens the screen.
    path_ = dir_.Path("KvNetErr.Log");
  }
  void TearDown() override {
    // The printer is reset before the base teardown, because a test may install a RecordingPrinter
    // that lives on its stack.
    vcl::SetPrinter(nullptr);
    ScreensTest::TearDown();
  }

  void WriteEntry(const char* reasonUtf8, int minute) {
    // Entries go through the writer itself, at 13:mm:09 on 2 March 2026. The minute tells the
    // entries apart.
    logquery::AppendNetErrorLog(path_, "u07", Host("记录操作日志"), Host(reasonUtf8),
                                Date(2026, 3, 2, 13, minute, 9));
  }
  // The screen, shown, for a user with every right (IsRight off) or with `right`.
  std::unique_ptr<TfrmsysNetLogQuery> Open(std::unique_ptr<logquery::TKvRight> right = nullptr) {
    // The screen reads path_ at construction, not at Show, as the later screen in the reload test
    // shows.
    auto form = std::make_unique<TfrmsysNetLogQuery>(nullptr, path_);
    if (right != nullptr) {
      form->Right = std::move(right);
    } else {
      // With IsRight false, no rights are consulted, and the actions follow only whether the memo
      // has text.
      form->IsRight = false;
    }
    form->Show();
    EXPECT_TRUE(form->Visible()) << "closed at show";
    return form;
  }
  std::vector<std::string> MemoLines(const TfrmsysNetLogQuery& form) const {
    std::vector<std::string> out;
    for (const std::string& line : form.memError->Lines()) out.push_back(Utf8(line));
    return out;
  }

  sltest::TempDir dir_{"sl-netlog"};
  std::string path_;
};

TEST_F(NetLogTest, MissingFileIsCreatedEmptyAndTheActionsStayOff) {
  ASSERT_FALSE(std::filesystem::exists(path_));
  auto form = Open();
  // Opening on a missing file creates it, empty.
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
  EXPECT_TRUE(form->memError->Text().empty());
  EXPECT_FALSE(form->actClear->Enabled());
  EXPECT_FALSE(form->actFont->Enabled());
  EXPECT_FALSE(form->actPrint->Enabled());
  EXPECT_EQ(Utf8(form->Caption()), "网络日志查询");
}

TEST_F(NetLogTest, EntriesShowWithTheReasonOnALineOfItsOwn) {
  WriteEntry("清除系统日志成功。", 5);
  auto form = Open();
  // One entry spans six lines: the reason sits on the line after its label, and a blank line ends
  // the entry.
  EXPECT_EQ(MemoLines(*form),
            (std::vector<std::string>{"登录号：u07", "时间：2026-03-02 13:05:09",
                                      "位置：记录操作日志", "原因：", "清除系统日志成功。", ""}));
  EXPECT_TRUE(form->memError->ReadOnly());
  EXPECT_EQ(form->memError->ScrollBars(), vcl::ScrollStyle::kVertical);
  EXPECT_TRUE(form->actClear->Enabled());
  EXPECT_TRUE(form->actFont->Enabled());
  EXPECT_TRUE(form->actPrint->Enabled());
}

TEST_F(NetLogTest, AFileWrittenWhileTheScreenIsOpenIsNotReloaded) {
  WriteEntry("first", 1);
  auto form = Open();
  const std::string before = form->memError->Text();
  WriteEntry("second", 2);
  // Neither a status update nor hiding and showing again rereads the file.
  form->SetActionStatus();
  form->Hide();
  form->Show();
  EXPECT_EQ(form->memError->Text(), before);
  EXPECT_EQ(form->memError->Text().find("second"), std::string::npos);
  // A screen opened afterwards reads it.
  auto later = std::make_unique<TfrmsysNetLogQuery>(nullptr, path_);
  EXPECT_NE(later->memError->Text().find("second"), std::string::npos);
}

TEST_F(NetLogTest, ClearingAReadOnlyFileLeavesAnEmptyFile) {
  WriteEntry("kept", 1);
  // The file is made read-only. Clearing still leaves an empty file, and the new file accepts
  // appends.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  auto form = Open();
  boxes_.Answer(vcl::ModalResult::kYes);
  ASSERT_TRUE(form->actClear->Execute());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"确实要清除全部网络异常日志吗？"});
  EXPECT_EQ(boxes_.Shown()[0].buttons, vcl::MsgButtons::kYesNo);
  ASSERT_TRUE(std::filesystem::exists(path_)) << "clearing must leave an empty file";
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
  // The new file is writable: the writer appends to it again.
  WriteEntry("after", 2);
  EXPECT_NE(ReadFile(path_).find("after"), std::string::npos);
  // After clearing, the memo is empty, so all three actions turn off.
  EXPECT_TRUE(form->memError->Text().empty());
  EXPECT_FALSE(form->actClear->Enabled());
  EXPECT_FALSE(form->actFont->Enabled());
  EXPECT_FALSE(form->actPrint->Enabled());
}

TEST_F(NetLogTest, AnsweringNoClearsNothing) {
  WriteEntry("kept", 1);
  const std::string content = ReadFile(path_);
  auto form = Open();
  boxes_.Answer(vcl::ModalResult::kNo);
  form->actClear->Execute();
  // Answering No leaves the file unchanged, byte for byte.
  EXPECT_EQ(ReadFile(path_), content);
  EXPECT_FALSE(form->memError->Text().empty());
  EXPECT_TRUE(form->actClear->Enabled());
}

TEST_F(NetLogTest, AFileThatCannotBeDeletedReportsAndKeepsTheText) {
  WriteEntry("kept", 1);
  auto form = Open();
  // Something that is not a removable file now stands in the file's place.
  std::filesystem::remove(path_);
  // A directory with content at path_ cannot be removed like a file, so the clearing fails.
  std::filesystem::create_directories(path_ + "/busy");
  boxes_.Answer(vcl::ModalResult::kYes);
  form->actClear->Execute();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"确实要清除全部网络异常日志吗？", "清除失败！"}));
  // The failure shows as an information box, and the memo keeps its text.
  EXPECT_EQ(boxes_.Shown()[1].icon, vcl::MsgIcon::kInformation);
  EXPECT_NE(Utf8(form->memError->Text()).find("kept"), std::string::npos);
  EXPECT_TRUE(form->actClear->Enabled());
}

TEST_F(NetLogTest, TheFontChosenInTheDialogBecomesTheMemosFont) {
  WriteEntry("x", 1);
  auto form = Open();
  // The memo's font before any choice. A cancelled dialog must leave it unchanged.
  const vcl::Font designed = form->memError->GetFont();
  boxes_.OnNextFontDialog([](vcl::FontDialog& dialog) {
    dialog.GetFont().size = 14;
    dialog.GetFont().name = "Noto Sans CJK SC";
    return false;  // cancelled
  });
  form->actFont->Execute();
  EXPECT_EQ(form->memError->GetFont(), designed);
  boxes_.OnNextFontDialog([](vcl::FontDialog& dialog) {
    dialog.GetFont().size = 14;
    // Only size and style are changed, and only those two are checked.
    dialog.GetFont().style = vcl::kFsBold;
    return true;
  });
  form->actFont->Execute();
  EXPECT_EQ(form->memError->GetFont().size, 14);
  EXPECT_EQ(form->memError->GetFont().style, vcl::kFsBold);
}

TEST_F(NetLogTest, PrintingWritesEveryLineInTheMemosFont) {
  WriteEntry("第一", 1);
  WriteEntry("second", 2);
  RecordingPrinter printer;
  vcl::SetPrinter(&printer);
  auto form = Open();
  // Set before printing: each printed line must carry the memo's font as it is at that moment.
  form->memError->GetFont().size = 12;
  // A false return from the print dialog means cancel.
  boxes_.OnNextPrintDialog([](vcl::PrintDialog&) { return false; });
  form->actPrint->Execute();
  EXPECT_TRUE(printer.events.empty()) << "a cancelled print dialog prints nothing";

  boxes_.OnNextPrintDialog([](vcl::PrintDialog&) { return true; });
  form->actPrint->Execute();
  std::vector<std::string> expected = {"begin 网络日志查询"};
  // Expected events: the caption as title, each memo line in order, then end. No page event is
  // expected for this short text.
  for (const std::string& line : MemoLines(*form)) expected.push_back(line);
  expected.push_back("end");
  EXPECT_EQ(printer.events, expected);
  ASSERT_FALSE(printer.fonts.empty());
  for (const vcl::Font& font : printer.fonts) EXPECT_EQ(font.size, 12);
  // The reason of the first entry is printed exactly once.
  EXPECT_EQ(std::count(printer.events.begin(), printer.events.end(), "第一"), 1);
}

TEST_F(NetLogTest, PrintingWithoutPrinterSaysSo) {
  WriteEntry("x", 1);
  // With no printer set, the print action shows a message once the dialog is confirmed.
  vcl::SetPrinter(nullptr);
  auto form = Open();
  boxes_.OnNextPrintDialog([](vcl::PrintDialog&) { return true; });
  form->actPrint->Execute();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"没有装载打印机，请安装打印机！！！"});
}

TEST_F(NetLogTest, RightsDecideTheThreeActions) {
  WriteEntry("x", 1);
  const struct {
    bool ext1, query, print;
  } cases[] = {
      {false, true, true}, {true, false, false}, {true, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    auto right = std::make_unique<logquery::TKvRight>("", "", "");
    right->IsAccess = true;
    right->ExtRight1 = c.ext1;
    right->IsQuery = c.query;
    right->IsPrint = c.print;
    auto form = Open(std::move(right));
    SCOPED_TRACE(testing::Message() << c.ext1 << c.query << c.print);
    EXPECT_EQ(form->actClear->Enabled(), c.ext1);
    EXPECT_EQ(form->actFont->Enabled(), c.query);
    EXPECT_EQ(form->actPrint->Enabled(), c.print);
  }
}

TEST_F(NetLogTest, OnlyTheViewersActionsAndButtonsShow) {
  auto form = Open();
  for (vcl::Action* hidden : {form->actAdd, form->actEdit, form->actDelete, form->actCancel,
                              form->actSave, form->actFirst, form->actNext, form->actPrior,
                              form->actLast, form->actRefresh, form->actPreview}) {
    EXPECT_FALSE(hidden->Visible()) << hidden->Name();
  }
  EXPECT_TRUE(form->actPrint->Visible());
  EXPECT_EQ(Utf8(form->actFont->Caption()), "字体");
  EXPECT_EQ(Utf8(form->actClear->Caption()), "清除");
  EXPECT_EQ(form->actClear->Category(), "Operate");
  // Font and Clear are the last two buttons. A separator just before the Add or the Save button
  // must be hidden too.
  const std::vector<vcl::ToolButton*> buttons = form->tlbBase->Buttons();
  ASSERT_GE(buttons.size(), 2u);
  EXPECT_EQ(buttons[buttons.size() - 2]->GetAction(), form->actFont);
  EXPECT_EQ(buttons.back()->GetAction(), form->actClear);
  for (std::size_t i = 0; i + 1 < buttons.size(); ++i) {
    if (buttons[i + 1]->GetAction() == form->actAdd ||
        buttons[i + 1]->GetAction() == form->actSave) {
      EXPECT_EQ(buttons[i]->Style(), vcl::ToolButtonStyle::kSeparator);
      EXPECT_FALSE(buttons[i]->Visible());
    }
  }
}

TEST_F(NetLogTest, ClosingCallsTheCallbackWithTheTagOnce) {
  auto form = Open();
  std::vector<std::intptr_t> tags;
  form->SetTag(21);
  // The callback receives the form's tag, 21, once, when Close runs.
  form->CloseCallback = [&tags](std::intptr_t tag) { tags.push_back(tag); };
  form->actClose->Execute();
  EXPECT_EQ(tags, std::vector<std::intptr_t>{21});
  EXPECT_TRUE(form->Released());
  // The form is released, so ownership passes from the unique_ptr to the framework, which frees it
  // in FreeReleasedForms.
  form.release();
  vcl::FreeReleasedForms();
}

TEST(NetLogPath, TheFileSitsInTheProgramsFolder) {
  // The folder part keeps its trailing slash. A bare program name gives the file name alone.
  EXPECT_EQ(logquery::NetLogPathFor("/opt/kv/bin/sl_client"), "/opt/kv/bin/KvNetErr.Log");
  EXPECT_EQ(logquery::NetLogPathFor("/sl_client"), "/KvNetErr.Log");
  EXPECT_EQ(logquery::NetLogPathFor("sl_client"), "KvNetErr.Log");
}

}  // namespace
