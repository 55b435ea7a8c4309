// The windows of the business client program.
#include "hosts/client/client_gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "hosts/client/screen_host.h"
#include "platform/qt/display_probe.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/printer.h"

namespace hostclient {

// One button per kScreens entry, enabled only when the module has that screen. Each button's
// lambda captures the entry by reference. A timer calls Tidy every 100 ms to catch forms hidden by
// their own handlers.
ClientWindow::ClientWindow(vcl::Application& application, ScreenHost& host, QWidget* parent)
    : QWidget(parent), application_(application), host_(host) {
  setObjectName("clientWindow");
  setWindowTitle("sl_client");
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel("Screens of the log-query module:", this));
  for (const ScreenInfo& screen : kScreens) {
    auto* button = new QPushButton(QString::fromUtf8(screen.title), this);
    button->setObjectName(QString("open_") + screen.name);
    button->setEnabled(host_.Find(screen) != nullptr);
    if (!button->isEnabled()) button->setToolTip("the module has no such screen");
    connect(button, &QPushButton::clicked, this, [this, &screen] { OpenScreen(screen); });
    column->addWidget(button);
  }
  column->addStretch(1);
  // Forms released by their own handlers (not through a window's close box) are freed here.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { Tidy(); });
  timer->start(100);
}

ClientWindow::~ClientWindow() {
  // views_ holds QPointers, so a view Qt already deleted gives null here, and deleting null does
  // nothing.
  for (const QPointer<qtui::FormView>& view : views_) delete view.data();
}

// On refusal it shows the host's error and answers null. The view gets this window as event
// filter, so its close box is routed through eventFilter.
qtui::FormView* ClientWindow::OpenScreen(const ScreenInfo& screen) {
  std::string error;
  vcl::Form* form = host_.Open(screen, FunctionCodeOf(screen), &error);
  if (form == nullptr) {
    QMessageBox::warning(this, "sl_client", QString::fromStdString(error));
    return nullptr;
  }
  // A top-level window of its own, as the screens are in the platform's main window.
  auto* view = new qtui::FormView(*form);
  view->installEventFilter(this);
  views_.emplace_back(view);
  view->show();
  view->Refresh();  // its show handlers may have changed the form after the view was made
  return view;
}

// A snapshot of the live views, so callers can close them while Tidy rewrites views_.
std::vector<qtui::FormView*> ClientWindow::Views() const {
  std::vector<qtui::FormView*> views;
  for (const QPointer<qtui::FormView>& view : views_) {
    if (!view.isNull()) views.push_back(view.data());
  }
  return views;
}

// Answers true when the form is gone or hidden after its close handlers ran; a form that refused
// stays visible and gives false.
bool ClientWindow::CloseScreen(qtui::FormView* view) {
  if (vcl::Form* form = view->Form(); form != nullptr) form->Close();
  Tidy();
  return view->Form() == nullptr || !view->Form()->Visible();
}

bool ClientWindow::CloseScreens() {
  bool all = true;
  // CloseScreen is evaluated before && so every view is tried even after one refuses.
  for (qtui::FormView* view : Views()) all = CloseScreen(view) && all;
  return all;
}

void ClientWindow::Tidy() {
  // Pending messages run first, so a form's close action has taken effect before its visibility is
  // checked.
  application_.ProcessMessages();
  for (QPointer<qtui::FormView>& view : views_) {
    if (view.isNull()) continue;
    vcl::Form* form = view->Form();
    if (form != nullptr && form->Visible()) continue;
    // Gone, or hidden by its close action: its window goes.
    view->removeEventFilter(this);
    view->hide();
    view->deleteLater();
    view.clear();
  }
  // Removes the entries cleared above and any whose view Qt already deleted.
  std::erase_if(views_, [](const QPointer<qtui::FormView>& view) { return view.isNull(); });
}

// Any screen refusing keeps the main window open; only an accepted close calls onClosed_, which
// Run sets to quit the event loop.
void ClientWindow::closeEvent(QCloseEvent* event) {
  if (!CloseScreens()) {
    event->ignore();
    return;
  }
  event->accept();
  if (onClosed_) onClosed_();
}

bool ClientWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only Close events on views still in views_ are taken over. Ignoring the event keeps Qt from
  // closing the window itself, and a refused close refreshes the view so it shows what the
  // handlers changed.
  if (event->type() == QEvent::Close) {
    for (const QPointer<qtui::FormView>& open : views_) {
      qtui::FormView* view = open.data();
      if (view == nullptr || view != watched) continue;
      // The close box is the form's Close: its handlers decide (and may refuse).
      event->ignore();
      if (!CloseScreen(view)) view->Refresh();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// QApplication keeps references to argc and argv, so they are members that live as long as app_.
QtFrontEnd::QtFrontEnd(char* program) : argv_{program, nullptr} {}

QtFrontEnd::~QtFrontEnd() = default;

// A second call reuses the existing application. PlatformLoads is checked first, so an unusable
// display answers false before any QApplication is made.
bool QtFrontEnd::Open() {
  if (app_ != nullptr) return true;
  if (!qtui::PlatformLoads(argv_[0])) return false;
  app_ = std::make_unique<QApplication>(argc_, argv_);
  return true;
}

// A modal dialog with masked input; cancelling answers false and leaves password untouched.
bool QtFrontEnd::AskPassword(const std::string& userCode, std::string* password) {
  QInputDialog dialog;
  dialog.setObjectName("passwordDialog");
  dialog.setWindowTitle("sl_client: log in");
  dialog.setLabelText(QString("Password of %1:").arg(QString::fromStdString(userCode)));
  dialog.setTextEchoMode(QLineEdit::Password);
  if (dialog.exec() != QDialog::Accepted) return false;
  *password = dialog.textValue().toStdString();
  // The dialog's copy is overwritten before it goes.
  dialog.setTextValue(QString(static_cast<qsizetype>(password->size()), QChar('*')));
  return true;
}

// The Qt responder is installed only for this run and the previous one is restored after. The
// window is scoped so it and its views are gone before that restore. A failed first screen sets
// kExitFailed, but the event loop still runs.
int QtFrontEnd::Run(vcl::Application& application, ScreenHost& host, const ScreenInfo* first) {
  qtui::VclResponder responder;
  vcl::Responder* previous = vcl::SetResponder(&responder);
  vcl::InstallConfiguredPrinter();
  int status = kExitOk;
  {
    ClientWindow window(application, host);
    window.SetOnClosed([] { QApplication::quit(); });
    window.resize(360, 160);
    window.show();
    if (first != nullptr && window.OpenScreen(*first) == nullptr) status = kExitFailed;
    // Otherwise closing the last screen window would end the loop while the main window is still
    // in use.
    app_->setQuitOnLastWindowClosed(false);  // the main window decides
    if (app_->exec() != 0) status = kExitFailed;
    // Screens still open after the loop ends get their close handlers before the window is
    // destroyed.
    window.CloseScreens();
  }
  vcl::SetResponder(previous);
  return status;
}

}  // namespace hostclient
