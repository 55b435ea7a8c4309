// The windows of the business client program (sl_client --gui): a small main window with a
// button per screen of the module, each screen in a window of its own (qtui::FormView), and the
// login's password asked in a dialog.
//
// The screens stay the headless forms of the module: the main window only opens them through
// ScreenHost and shows them. The module's modal boxes, dialogs and previews reach the program's
// responder (qtui::VclResponder), and printing goes to the printer of the settings.
//
// Released forms. A screen closed with the free action is destroyed by the application's
// ProcessMessages, which a timer of the main window calls (and every close of a window); a view
// whose form is gone is closed with it.
//
// Thread safety: the user-interface thread, with a QApplication alive.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/client/client_commands.h"
#include "platform/qt/vcl_form.h"

class QApplication;

namespace vcl {
class Application;
}

namespace hostclient {

class ScreenHost;
struct ScreenInfo;

class ClientWindow : public QWidget {
 public:
  // `application` and `host` (with its module loaded) are borrowed.
  ClientWindow(vcl::Application& application, ScreenHost& host, QWidget* parent = nullptr);
  ~ClientWindow() override;

  // Opens `screen` with its function code in a window; nullptr (after a message box) when the
  // module cannot make it.
  qtui::FormView* OpenScreen(const ScreenInfo& screen);
  // The windows of the screens still open, in opening order.
  std::vector<qtui::FormView*> Views() const;
  // Closes the screen of `view` as its close box does; true when it closed.
  bool CloseScreen(qtui::FormView* view);
  // Closes every screen; false when one refused.
  bool CloseScreens();
  // Frees the released forms and drops the windows of forms that are gone.
  void Tidy();
  // Called once the main window has closed.
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  vcl::Application& application_;
  ScreenHost& host_;
  std::vector<QPointer<qtui::FormView>> views_;
  std::function<void()> onClosed_;
};

class QtFrontEnd : public WindowFrontEnd {
 public:
  explicit QtFrontEnd(char* program);
  ~QtFrontEnd() override;
  bool Open() override;
  bool AskPassword(const std::string& userCode, std::string* password) override;
  int Run(vcl::Application& application, ScreenHost& host, const ScreenInfo* first) override;

 private:
  int argc_ = 1;
  char* argv_[2];
  std::unique_ptr<QApplication> app_;
};

}  // namespace hostclient
