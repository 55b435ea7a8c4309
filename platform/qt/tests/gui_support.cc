// What the GUI tests share.
#include "platform/qt/tests/gui_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

// The system's font configuration library and cairo (which draws the previews' PDFs) keep
// process-wide caches until the process ends and never free them; the leak checker of the
// sanitizer builds is told so, and only that.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace qtui::testing {

namespace {

int waiting = 0;  // WhenModalShown calls not answered yet

// Closes a modal window that nothing of the test will answer (the code under test opened one
// the test did not expect), so that a fault fails the test instead of hanging it.
void StartWatchdog() {
  auto* timer = new QTimer(QApplication::instance());
  auto stuck = std::make_shared<int>(0);
  auto last = std::make_shared<QPointer<QWidget>>();
  QObject::connect(timer, &QTimer::timeout, [timer, stuck, last] {
    (void)timer;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || waiting > 0 || modal != last->data()) {
      *last = modal;
      *stuck = 0;
      return;
    }
    if (++*stuck < 20) return;  // ten seconds
    *stuck = 0;
    ADD_FAILURE() << "a " << modal->metaObject()->className() << " (\""
                  << modal->windowTitle().toStdString() << "\") waited for a person; closing it";
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  timer->start(500);
}

}  // namespace

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: destroying it among the other statics at exit crashes the
  // X11 platform plug-in, whose own statics may already be gone.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  StartWatchdog();
}

void WhenModalShown(std::function<void(QWidget*)> work) {
  // The modal window now on top, if any, is not the one awaited.
  QPointer<QWidget> before = QApplication::activeModalWidget();
  ++waiting;
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, before, work, waited] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == before.data()) {
      if (++*waited > 2000) {  // ten seconds
        timer->stop();
        timer->deleteLater();
        --waiting;
        ADD_FAILURE() << "no modal window was shown";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    --waiting;
    QPointer<QWidget> shown = modal;
    work(modal);
    // A fatal failure left the work half done: close the window so that the test ends instead
    // of waiting for a person.
    if (::testing::Test::HasFatalFailure() && shown != nullptr &&
        QApplication::activeModalWidget() == shown.data()) {
      if (auto* dialog = qobject_cast<QDialog*>(shown.data())) {
        dialog->reject();
      } else {
        shown->close();
      }
    }
  });
  timer->start();
}

void AnswerNextBox(QMessageBox::StandardButton button, QString* text) {
  WhenModalShown([button, text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      ADD_FAILURE() << "the modal window is no message box: " << modal->metaObject()->className();
      return;
    }
    if (text != nullptr) *text = box->text();
    QAbstractButton* push = box->button(button);
    if (push == nullptr) {
      ADD_FAILURE() << "the message box lacks the button asked for";
      box->reject();
      return;
    }
    QTest::mouseClick(push, Qt::LeftButton);
  });
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
  const QString path = QDir::current().absoluteFilePath(name + ".png");
  const QPixmap picture = widget->grab();
  if (picture.isNull() || !picture.save(path, "PNG")) return QString();
  return path;
}

}  // namespace qtui::testing
