// The alert wizard in windows: driven through its widgets as a person would, with the refusals'
// message boxes answered, while the model and the stored settings follow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "network/alrtplgin/syslog/wizard/alert_wizard.h"
#include "platform/core/code_page.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"
#include "platform/qt/mfc_responder.h"
#include "platform/qt/tests/gui_support.h"

namespace {

using qtui::testing::AnswerNextBox;
using qtui::testing::SaveScreenshot;
using qtui::testing::WhenModalShown;

// Code page of the resource library's strings and of the stored description; every conversion
// between them and the UTF-8 that Qt shows passes through it.
constexpr int kCodePage = 936;
// Control ids of the wizard's widgets, which Find turns into object names: 1048 is looked up as
// "ctl1048".
constexpr int kDescription = 1048, kAlertType = 1046;
constexpr int kLimit = 1005, kInterval = 1072, kMaximum = 1067;
constexpr int kServer = 1073, kPort = 1074;

// A missing control is recorded as a non-fatal failure and null comes back; callers that must not
// go on past a miss follow with ASSERT_NE.
template <class Widget>
Widget* Find(QWidget* dialog, int id) {
  Widget* widget = dialog->findChild<Widget*>(QString("ctl%1").arg(id));
  if (widget == nullptr) ADD_FAILURE() << "no widget for control " << id;
  return widget;
}

// Wizard buttons by object name ("next", "back", "finish"); unlike Find, a miss records nothing
// here.
QPushButton* Button(QWidget* dialog, const char* name) {
  return dialog->findChild<QPushButton*>(name);
}

// The text of the label named "heading", which the tests compare with a dialog template's caption
// to tell which page is showing.
QString Heading(QWidget* dialog) { return dialog->findChild<QLabel*>("heading")->text(); }

// Replaces an edit's text by typing, as a person who selected it all would.
void Retype(QLineEdit* edit, const QString& text) {
  // Focus and a full selection come first so the typed keys replace the old text instead of adding
  // to it; an empty target is a Backspace over the selection, since typing nothing would leave the
  // old text in place.
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, text);
  }
}

// Chinese text arrives through the input method, as a person's composed characters do.
void Compose(QWidget* widget, const QString& text) {
  // The event's commit string is inserted as finished text, which lets the edit receive characters
  // that key clicks cannot produce.
  widget->setFocus();
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

class QtWizardTest : public ::testing::Test {
 protected:
  // The resource library must load before its handle is installed, and the responder is swapped in
  // so the wizard's message boxes and pages run as Qt windows; the config is made fresh for every
  // test, so stored keys never carry over between tests.
  void SetUp() override {
    qtui::testing::EnsureApplication();
    library_ = LoadLibraryA(UIRES_936_PATH);
    ASSERT_NE(library_, nullptr);
    saved_ = AfxGetResourceHandle();
    AfxSetResourceHandle(library_);
    previous_ = mfc::SetResponder(&responder_);
    config_ = CSharedPtr<CAlertConfig>(new CSysLogAlertConfig);
  }
  // Undoes SetUp in reverse order; the library is freed only when it was loaded, since a failed
  // ASSERT in SetUp leaves it null.
  void TearDown() override {
    mfc::SetResponder(previous_);
    AfxSetResourceHandle(saved_);
    if (library_ != nullptr) FreeLibrary(library_);
  }

  std::string Key(const char* name) const {
    // "<missing>" stays when the key is absent, so an unset key is told apart from one stored
    // empty.
    std::string value = "<missing>";
    config_->Properties().GetString(name, value);
    return value;
  }
  // A string of the resource library as the window shows it.
  QString String(UINT id) const {
    // The resource's bytes are in kCodePage; converted to UTF-8 they compare equal to the text a
    // Qt message box shows.
    std::string text;
    EXPECT_TRUE(mfc::FindStringResource(library_, id, &text)) << id;
    return QString::fromStdString(core::ToUtf8(text, kCodePage));
  }
  QString Caption(UINT templateId) const {
    mfc::DialogTemplate dialog;
    EXPECT_TRUE(mfc::FindDialogTemplate(library_, templateId, &dialog)) << templateId;
    return QString::fromStdString(core::ToUtf8(dialog.caption, kCodePage));
  }
  // Presses Next on a page that must refuse it with string `message`.
  void ExpectRefusal(QWidget* dialog, UINT message) {
    // The heading is read and the box's answer armed before the click, because the click does not
    // return until the modal box is answered; an unchanged heading afterwards shows the page kept
    // its place.
    const QString before = Heading(dialog);
    QString shown;
    AnswerNextBox(QMessageBox::Ok, &shown);
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    EXPECT_EQ(shown.toStdString(), String(message).toStdString());
    EXPECT_EQ(Heading(dialog).toStdString(), before.toStdString()) << message;
  }

  // Receives the MFC calls during a test; previous_ holds the responder it displaced, put back in
  // TearDown.
  qtui::MfcResponder responder_;
  mfc::Responder* previous_ = nullptr;
  CSharedPtr<CAlertConfig> config_;
  HINSTANCE library_ = nullptr;
  HINSTANCE saved_ = nullptr;
};

TEST_F(QtWizardTest, NewAlertThroughTheWidgetsWithRefusalsAnswered) {
  // The whole dialog is driven from this callback, because RunAlertWizard blocks in its modal
  // loop; driven proves the callback ran at all.
  bool driven = false;
  WhenModalShown([&](QWidget* dialog) {
    driven = true;
    ASSERT_EQ(dialog->objectName(), qtui::kSheetObjectName);
    EXPECT_EQ(Heading(dialog).toStdString(), Caption(1000).toStdString());
    EXPECT_FALSE(Button(dialog, "back")->isEnabled());
    EXPECT_FALSE(Button(dialog, "finish")->isVisible());
    EXPECT_FALSE(SaveScreenshot(dialog, "qt_wizard_page1").isEmpty());

    // Type page: no description is refused; the alert type list follows the keyboard.
    ExpectRefusal(dialog, 19);
    auto* type = Find<QComboBox>(dialog, kAlertType);
    ASSERT_NE(type, nullptr);
    // Three entries; Down then Up goes 0 to 1 and back to 0, so the first type stays chosen, and
    // the test expects it stored as AlertContent "0".
    EXPECT_EQ(type->count(), 3);
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(type->currentIndex(), 1);
    QTest::keyClick(type, Qt::Key_Up);
    EXPECT_EQ(type->currentIndex(), 0);
    Compose(Find<QLineEdit>(dialog, kDescription), QString::fromUtf8("邮件服务器"));
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    EXPECT_EQ(Heading(dialog).toStdString(), Caption(1001).toStdString());

    // Mode page as it is; limits page: the check box enables the interval, which takes digits
    // only, and a limit without interval or maximum is refused.
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    ASSERT_EQ(Heading(dialog).toStdString(), Caption(1062).toStdString());
    auto* interval = Find<QLineEdit>(dialog, kInterval);
    ASSERT_NE(interval, nullptr);
    EXPECT_FALSE(interval->isEnabled());
    auto* limit = Find<QCheckBox>(dialog, kLimit);
    ASSERT_NE(limit, nullptr);
    // A click at x = 6, halfway down, lands on the indicator at the left edge, which toggles the
    // box.
    QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(6, limit->height() / 2));  // the box
    EXPECT_TRUE(limit->isChecked());
    EXPECT_TRUE(interval->isEnabled());
    // With the interval emptied Next is refused with string 23; the digits kept from "5x" are what
    // the test expects stored as AlertInterval.
    Retype(interval, "");
    ExpectRefusal(dialog, 23);
    Retype(interval, "5x");
    EXPECT_EQ(interval->text().toStdString(), "5");  // the letter is refused and snaps back
    // An emptied maximum is refused with string 22; "3" then passes and is expected as MaxNum.
    Retype(Find<QLineEdit>(dialog, kMaximum), "");
    ExpectRefusal(dialog, 22);
    Retype(Find<QLineEdit>(dialog, kMaximum), "3");
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);

    // Server page: no server, then a port out of range, are refused.
    ASSERT_EQ(Heading(dialog).toStdString(), Caption(1017).toStdString());
    // The server is checked first: with it empty, Next is refused whatever the port holds.
    ExpectRefusal(dialog, 206);
    QTest::keyClicks(Find<QLineEdit>(dialog, kServer), "192.0.2.7");
    // Port 0 is refused with string 207, while 600 passes and is expected as UDPPort.
    Retype(Find<QLineEdit>(dialog, kPort), "0");
    ExpectRefusal(dialog, 207);
    Retype(Find<QLineEdit>(dialog, kPort), "600");
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);

    ASSERT_EQ(Heading(dialog).toStdString(), Caption(1054).toStdString());
    // On the last page Finish takes the place of Next.
    EXPECT_TRUE(Button(dialog, "finish")->isVisible());
    EXPECT_FALSE(Button(dialog, "next")->isVisible());
    EXPECT_FALSE(SaveScreenshot(dialog, "qt_wizard_finish").isEmpty());
    QTest::mouseClick(Button(dialog, "finish"), Qt::LeftButton);
  });
  // Returns only after the callback has clicked Finish and the modal loop has ended.
  const INT_PTR result = RunAlertWizard(config_, kWizardModeNew);
  ASSERT_TRUE(driven);
  EXPECT_EQ(result, ID_WIZFINISH);
  // The description is stored as the code page's bytes, so the expected value is converted the
  // same way.
  EXPECT_EQ(Key("Describe"), core::FromUtf8("邮件服务器", kCodePage));
  EXPECT_EQ(Key("AlertContent"), "0");
  EXPECT_EQ(Key("AlertInterval"), "5");
  EXPECT_EQ(Key("MaxNum"), "3");
  EXPECT_EQ(Key("SysLogServer"), "192.0.2.7");
  EXPECT_EQ(Key("UDPPort"), "600");
}

TEST_F(QtWizardTest, ClosingTheWindowCancelsAndStoresNothing) {
  // Values stored before the wizard runs; after a cancel they must be unchanged despite the new
  // ones typed on the limits page.
  config_->Properties().SetString("AlertInterval", "10");
  config_->Properties().SetString("MaxNum", "5");
  WhenModalShown([&](QWidget* dialog) {
    QTest::keyClicks(Find<QLineEdit>(dialog, kDescription), "Mail");
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    ASSERT_EQ(Heading(dialog).toStdString(), Caption(1001).toStdString());
    QTest::mouseClick(Button(dialog, "back"), Qt::LeftButton);
    EXPECT_EQ(Heading(dialog).toStdString(), Caption(1000).toStdString());
    // The entry made before is still there when the page comes back.
    EXPECT_EQ(Find<QLineEdit>(dialog, kDescription)->text().toStdString(), "Mail");
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    QTest::mouseClick(Button(dialog, "next"), Qt::LeftButton);
    ASSERT_EQ(Heading(dialog).toStdString(), Caption(1062).toStdString());
    auto* limit = Find<QCheckBox>(dialog, kLimit);
    ASSERT_NE(limit, nullptr);
    // Clicked only when unchecked, since a second click would clear the box and disable the
    // interval edit.
    if (!limit->isChecked()) {
      QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(6, limit->height() / 2));
    }
    Retype(Find<QLineEdit>(dialog, kInterval), "7");
    Retype(Find<QLineEdit>(dialog, kMaximum), "2");
    // Escape on the dialog cancels the wizard, which RunAlertWizard reports as IDCANCEL.
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(RunAlertWizard(config_, kWizardModeNew), IDCANCEL);
  EXPECT_EQ(Key("AlertInterval"), "10");
  EXPECT_EQ(Key("MaxNum"), "5");
}

TEST_F(QtWizardTest, MessageBoxAnswersFollowTheButtonsChosen) {
  // Each case: the MFC box style, the Qt button clicked in the box, and the MFC answer expected
  // back.
  struct Case {
    UINT type;
    QMessageBox::StandardButton click;
    int answer;
  };
  const Case cases[] = {
      {MB_YESNO, QMessageBox::Yes, IDYES},
      {MB_YESNO, QMessageBox::No, IDNO},
      {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
      {MB_ABORTRETRYIGNORE, QMessageBox::Retry, IDRETRY},
      {MB_YESNOCANCEL | MB_ICONHAND, QMessageBox::Cancel, IDCANCEL},
  };
  for (const Case& c : cases) {
    QString shown;
    AnswerNextBox(c.click, &shown);
    // The text goes in as code-page bytes, as MFC callers pass it, and must show as UTF-8 in the
    // box.
    EXPECT_EQ(AfxMessageBox(core::FromUtf8("删除吗？", kCodePage).c_str(), c.type), c.answer);
    EXPECT_EQ(shown.toStdString(), "删除吗？");
  }
  // Escape takes the answer that changes nothing.
  WhenModalShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(AfxMessageBox("Go on?", MB_YESNO), IDNO);
}

}  // namespace
