// The windows of sl_client against sl_appserver on SQLite with demo data and the real sysLog.so,
// without a display: the screens are opened from the main window and driven through their
// widgets (QTest), and the forms' models are checked to have followed. Screenshots (PNG) are
// left in the working folder.
#include "hosts/client/client_gui.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "hosts/client/client_session.h"
#include "hosts/client/screen_host.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qt/tests/gui_support.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/std_controls.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace hostclient {
namespace {

using qtui::testing::AnswerNextBox;
using qtui::testing::SaveScreenshot;
using qtui::testing::WhenModalShown;

// The day `daysBack` days before today in local time (the demo log lies in the last 90 days).
QDate Day(int daysBack) { return QDate::currentDate().addDays(-daysBack); }

QToolButton* ToolFor(QWidget* view, const char* action) {
  for (QToolButton* tool : view->findChildren<QToolButton*>()) {
    if (tool->property("action").toString() == action) return tool;
  }
  return nullptr;
}

template <typename T>
T* Find(vcl::Form* form, const char* name) {
  return dynamic_cast<T*>(form->FindComponent(name));
}

std::string Utf8(const std::string& host) { return core::HostToUtf8(host); }

class ClientGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtui::testing::EnsureApplication();
    core::SetHostCodePage(936);
    const std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir_.Path("server.db")},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", "40"},
    };
    std::string why;
    ASSERT_TRUE(server_.Start(APPSERVER_PATH, {"--init-demo"}, env, dir_.Path("server.err"), &why))
        << why;
    ClientSessionOptions options;
    options.port = server_.Port();
    options.userCode = "admin";
    options.password = "admin123";
    options.computerName = "gui-test";
    options.mainHandle = std::to_string(kMainWindowNumber);
    ASSERT_TRUE(session_.Open(options, &why)) << why;
    ASSERT_TRUE(host_.Load(SYSLOG_MODULE_PATH, &why)) << why;
    previous_ = vcl::SetResponder(&responder_);
    window_ = std::make_unique<ClientWindow>(application_, host_);
    window_->show();
  }
  void TearDown() override {
    if (window_ != nullptr) {
      window_->CloseScreens();
      window_.reset();
    }
    application_.ProcessMessages();
    vcl::SetResponder(previous_);
    std::string why;
    if (session_.IsOpen()) (void)session_.Close(&why);
    (void)server_.Stop();
  }

  // Opens a screen with the main window's button; its window.
  qtui::FormView* Open(const char* screen) {
    auto* button = window_->findChild<QPushButton*>(QString("open_") + screen);
    if (button == nullptr || !button->isEnabled()) return nullptr;
    const std::size_t before = window_->Views().size();
    QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<qtui::FormView*> views = window_->Views();
    if (views.size() != before + 1) return nullptr;
    // The window is laid out (its tool buttons get their size) once the events are handled, as
    // before a person can click.
    views.back()->resize(900, 560);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(views.back()));
    QApplication::processEvents();
    return views.back();
  }

  // Opens the log query and searches every user's log of the last 89 days through the widgets.
  qtui::FormView* SearchedLogQuery() {
    qtui::FormView* view = Open("log");
    if (view == nullptr) return nullptr;
    auto* begin = view->findChild<QDateTimeEdit*>("dtpBgnDate");
    auto* users = view->findChild<QComboBox*>("dcmbUserCode");
    QToolButton* refresh = ToolFor(view, "actRefresh");
    if (begin == nullptr || users == nullptr || refresh == nullptr) {
      ADD_FAILURE() << "the log query lacks its date pickers, user list or refresh button";
      return nullptr;
    }
    begin->setDateTime(QDateTime(Day(89), QTime(0, 0, 0)));
    // The first item, "全部" (every user), chosen with the keyboard.
    users->setFocus();
    if (users->currentIndex() < 0) QTest::keyClick(users, Qt::Key_Down);
    for (int guard = 0; users->currentIndex() > 0 && guard < 50; ++guard) {
      QTest::keyClick(users, Qt::Key_Up);
    }
    QTest::mouseClick(refresh, Qt::LeftButton);
    return view;
  }

  sltest::TempDir dir_{"sl-client-gui"};
  sltest::AppServerProcess server_;
  ClientSession session_;
  vcl::Application application_;
  std::ostringstream mainLog_;
  ScreenHost host_{application_, mainLog_};
  qtui::VclResponder responder_;
  vcl::Responder* previous_ = nullptr;
  std::unique_ptr<ClientWindow> window_;
};

TEST_F(ClientGuiTest, TheLogQueryIsSearchedThroughItsWidgets) {
  qtui::FormView* view = SearchedLogQuery();
  ASSERT_NE(view, nullptr);
  vcl::Form* form = view->Form();
  ASSERT_NE(form, nullptr);
  EXPECT_NE(mainLog_.str().find("[main window] opened log: tag 1"), std::string::npos)
      << mainLog_.str();
  // The model took the widgets' values.
  auto* begin = Find<vcl::DateTimePicker>(form, "dtpBgnDate");
  auto* users = Find<vcl::ComboBox>(form, "dcmbUserCode");
  ASSERT_TRUE(begin != nullptr && users != nullptr);
  EXPECT_EQ(begin->Text().substr(0, 10), Day(89).toString("yyyy-MM-dd").toStdString());
  EXPECT_EQ(Utf8(users->Text()), "全部");
  // The search found the demo's rows, and the grid shows exactly the dataset's rows.
  auto* grid = Find<vcl::DBGrid>(form, "dgrdsearch");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->DataSet(), nullptr);
  ASSERT_TRUE(grid->DataSet()->Active());
  const int rows = grid->DataSet()->RecordCount();
  EXPECT_GT(rows, 1);
  auto* table = view->WidgetOf(grid)->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->rowCount(), rows);
  EXPECT_GT(table->model()->columnCount(), 3);
  EXPECT_FALSE(SaveScreenshot(view, "client_log_query").isEmpty());

  // A click on the third row makes it the dataset's current row.
  const QModelIndex third = table->model()->index(2, 0);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(third).center());
  EXPECT_EQ(grid->DataSet()->RecNo(), 3);
}

TEST_F(ClientGuiTest, DoubleClickShowsTheDetailWithNextAndPrevious) {
  qtui::FormView* view = SearchedLogQuery();
  ASSERT_NE(view, nullptr);
  auto* grid = Find<vcl::DBGrid>(view->Form(), "dgrdsearch");
  ASSERT_NE(grid, nullptr);
  dataset::ClientDataSet* rows = grid->DataSet();
  ASSERT_NE(rows, nullptr);
  ASSERT_GT(rows->RecordCount(), 2);
  auto* table = view->WidgetOf(grid)->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  const std::string firstTime = Utf8(rows->FieldByName("LogTime").AsString());
  rows->Next();
  const std::string secondTime = Utf8(rows->FieldByName("LogTime").AsString());
  rows->First();
  view->Refresh();

  bool shown = false;
  WhenModalShown([&](QWidget* modal) {
    shown = true;
    auto* time = modal->findChild<QLineEdit*>("edtLogTime");
    auto* content = modal->findChild<QPlainTextEdit*>("memLogContent");
    auto* next = modal->findChild<QPushButton*>("btnNext");
    auto* prior = modal->findChild<QPushButton*>("btnPrior");
    auto* cancel = modal->findChild<QPushButton*>("btnCancel");
    ASSERT_TRUE(time != nullptr && content != nullptr && next != nullptr && prior != nullptr &&
                cancel != nullptr);
    EXPECT_EQ(time->text().toStdString(), firstTime);
    EXPECT_FALSE(content->toPlainText().isEmpty());
    (void)SaveScreenshot(modal, "client_log_detail");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(time->text().toStdString(), secondTime) << "next shows the following row";
    EXPECT_EQ(rows->RecNo(), 2);
    QTest::mouseClick(prior, Qt::LeftButton);
    EXPECT_EQ(time->text().toStdString(), firstTime);
    EXPECT_EQ(rows->RecNo(), 1);
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  const QModelIndex first = table->model()->index(0, 0);
  // A double click is a press and release, then the double-click press (the view opens only on
  // the row that was pressed).
  const QPoint at = table->visualRect(first).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(shown) << "the double click opened no dialog";
  EXPECT_EQ(window_->Views().size(), 1u) << "the query stays open";
}

TEST_F(ClientGuiTest, TheClearingDialogIsAnsweredAndTheServerClears) {
  qtui::FormView* view = Open("log");
  ASSERT_NE(view, nullptr);
  QToolButton* clear = ToolFor(view, "actClear");
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(clear->isEnabled()) << "the demo grants the clearing right on the log query";
  QString confirmation, outcome;
  bool dialogShown = false;
  WhenModalShown([&](QWidget* modal) {
    dialogShown = true;
    auto* operation = modal->findChild<QRadioButton*>("rdoOperate");
    auto* begin = modal->findChild<QDateTimeEdit*>("dtpBgnDate");
    auto* end = modal->findChild<QDateTimeEdit*>("dtpEndDate");
    auto* ok = modal->findChild<QPushButton*>("bbtnOk");
    ASSERT_TRUE(operation != nullptr && begin != nullptr && end != nullptr && ok != nullptr);
    QTest::mouseClick(operation, Qt::LeftButton);
    EXPECT_TRUE(operation->isChecked());
    // Older than the 30 days the screen protects.
    begin->setDate(Day(400));
    end->setDate(Day(60));
    (void)SaveScreenshot(modal, "client_clear_logs");
    // The confirmation, then the outcome.
    WhenModalShown([&](QWidget* box) {
      auto* question = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(question, nullptr);
      confirmation = question->text();
      AnswerNextBox(QMessageBox::Ok, &outcome);
      QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(confirmation.contains(QString::fromUtf8("操作日志"))) << confirmation.toStdString();
  EXPECT_EQ(outcome, QString::fromUtf8("清除操作日志成功！"));
}

TEST_F(ClientGuiTest, TheNetworkLogTakesTheFontChosenInTheDialog) {
  // The demo grants its rights on the log query's function code; the network log screen opened
  // with its own code may do nothing but look.
  setenv("SL_CLIENT_NETLOG_FUNCTION_CODE", "9801", 1);
  // The screen shows KvNetErr.Log beside the program, and offers its font only with lines.
  const std::string logFile =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KvNetErr.Log";
  ASSERT_TRUE(sltest::WriteFile(logFile,
                                "2026-12-01 10:00:00 first refused entry\n"
                                "2026-12-01 10:00:05 second refused entry\n"));
  struct Removal {
    std::string path;
    ~Removal() { std::filesystem::remove(path); }
  } removal{logFile};
  qtui::FormView* view = Open("netlog");
  ASSERT_NE(view, nullptr);
  auto* memo = Find<vcl::Memo>(view->Form(), "memError");
  ASSERT_NE(memo, nullptr);
  auto* shownMemo = view->findChild<QPlainTextEdit*>("memError");
  ASSERT_NE(shownMemo, nullptr);
  QToolButton* font = ToolFor(view, "actFont");
  ASSERT_NE(font, nullptr);
  bool shown = false;
  WhenModalShown([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFontDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown = true;
    QFont chosen = dialog->currentFont();
    chosen.setPointSize(17);
    dialog->setCurrentFont(chosen);
    dialog->accept();
  });
  ASSERT_TRUE(font->isEnabled()) << "the log has lines to show in another font";
  // The tool bar sits on top, as high as its buttons.
  EXPECT_EQ(font->parentWidget()->y(), 0);
  EXPECT_GE(font->parentWidget()->height(), font->sizeHint().height());
  QTest::mouseClick(font, Qt::LeftButton);
  ASSERT_TRUE(shown);
  EXPECT_EQ(memo->GetFont().size, 17);
  EXPECT_EQ(shownMemo->font().pointSize(), 17) << "the window shows the memo's new font";
  view->resize(640, 420);
  EXPECT_FALSE(SaveScreenshot(view, "client_net_log").isEmpty());

  // The close box closes the screen and its window goes with the freed form.
  view->close();
  EXPECT_TRUE(window_->Views().empty());
  EXPECT_NE(mainLog_.str().find("[main window] closed: tag 1"), std::string::npos)
      << mainLog_.str();
}

}  // namespace
}  // namespace hostclient
