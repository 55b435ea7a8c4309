// What the GUI tests share: one application without a display, answering modal windows from a
// timer (the test code runs inside their event loops), and screenshots in the build folder.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace qtui::testing {

// The process's QApplication; the "offscreen" platform unless QT_QPA_PLATFORM names another
// (the screenshot script runs the tests under a virtual X server).
void EnsureApplication();

// Runs `work` with the next modal window that is not on screen yet, from inside its event loop.
void WhenModalShown(std::function<void(QWidget*)> work);

// Answers the next message box with `button`; its text goes to `text` when given.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr);

// Saves the widget's picture as NAME.png in the working folder; the path, empty when it failed.
QString SaveScreenshot(QWidget* widget, const QString& name);

}  // namespace qtui::testing
