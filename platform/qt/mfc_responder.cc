// Windows for the dialogs of the MFC stand-in.
#include "platform/qt/mfc_responder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/property_sheet.h"

namespace qtui {
namespace {

// Dialog units to pixels for the default font: a quarter of the average character width across,
// an eighth of the character height down.
constexpr double kUnitX = 1.5;
// BuildPage truncates after scaling. A control at template (20, 10) sized 40 by 12 units lands at
// pixel (30, 17) sized 60 by 20.
constexpr double kUnitY = 1.7;
// A drop-down list's template height includes its open list; shown closed it is one line.
constexpr int kComboHeightUnits = 14;

// Code page 0 passes the model's text through as UTF-8 unchanged. Any other code page is converted
// to UTF-8 for Qt.
QString ToUi(const std::string& text, int codePage) {
  return QString::fromStdString(codePage != 0 ? core::ToUtf8(text, codePage) : text);
}

// Mirror of ToUi: widget text goes back into the page's code page, or stays UTF-8 when the code
// page is 0.
std::string FromUi(const QString& text, int codePage) {
  const std::string utf8 = text.toStdString();
  return codePage != 0 ? core::FromUtf8(utf8, codePage) : utf8;
}

// Pairs a model control with the widget made for it on the page now shown. Show and the focus step
// read these pairs, and BuildPage replaces them all.
struct Binding {
  CWnd* control;
  QWidget* widget;
};

// Keeps a reference to the sheet, so the sheet must outlive the dialog. The heading, rule and
// buttons are made once; the page area is rebuilt whenever the active page changes.
class SheetDialog : public QDialog {
 public:
  explicit SheetDialog(CPropertySheet& sheet) : sheet_(sheet) {
    setObjectName(kSheetObjectName);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setObjectName("heading");
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    layout->addWidget(heading_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    holder_ = new QWidget(this);
    layout->addWidget(holder_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    back_ = AddButton(buttons, "back", "< &Back", PSBTN_BACK);
    next_ = AddButton(buttons, "next", "&Next >", PSBTN_NEXT);
    finish_ = AddButton(buttons, "finish", "&Finish", PSBTN_FINISH);
    ok_ = AddButton(buttons, "ok", "OK", PSBTN_OK);
    cancel_ = AddButton(buttons, "cancel", "Cancel", PSBTN_CANCEL);
    layout->addLayout(buttons);
    // This first Refresh builds the first page. If the sheet is already over, it calls done(0)
    // before any exec, which is why RunPropertySheet checks the sheet again.
    Refresh();
  }

  // Escape and the window's close box: Cancel, which the page may refuse.
  void reject() override { Press(PSBTN_CANCEL); }

 private:
  QPushButton* AddButton(QHBoxLayout* row, const char* name, const char* text, int button) {
    auto* push = new QPushButton(QString::fromUtf8(text), this);
    push->setObjectName(name);
    // With auto-default off, a focused sheet button does not become the dialog's default for
    // Return. Presses come only from clicks or reject, both through Press.
    push->setAutoDefault(false);
    connect(push, &QPushButton::clicked, this, [this, button] { Press(button); });
    row->addWidget(push);
    return push;
  }

  void Press(int button) {
    // A press after the modal loop has ended is dropped. The Refresh that follows closes the
    // dialog once the press has ended the sheet.
    if (sheet_.IsModalRunning()) sheet_.PressButton(button);
    Refresh();
  }

  // A person worked `control`: the model decides, then the widgets show what it made of it.
  void Forward(CWnd* control, const std::string& value) {
    // Input for a control without window state is dropped. The result of UserInput is ignored
    // because Refresh rewrites every widget from the model, so a refused value snaps back.
    if (sheet_.IsModalRunning() && control->GetSafeHwnd() != nullptr) {
      (void)mfc::UserInput(*control, value);
    }
    Refresh();
  }

  void BuildPage(CPropertyPage* page) {
    // The old page is hidden at once so it never shows beside the new one. BuildPage can be
    // reached from that page's own signal through Forward and Refresh.
    if (pageWidget_ != nullptr) {
      pageWidget_->hide();
      pageWidget_->deleteLater();  // may hold the widget whose signal is running now
    }
    // The old bindings point at widgets about to be deleted, so they go before any new ones are
    // added.
    bindings_.clear();
    shown_ = page;
    // The code page is taken per page and used by every later conversion until the next page is
    // built.
    codePage_ = page->GetCodePage();
    pageWidget_ = new QWidget(holder_);
    int width = 0, height = 0, labels = 0;
    // A control without window state, or of a kind MakeWidget does not handle, gets no widget and
    // no binding.
    for (const std::unique_ptr<CWnd>& object : page->GetControls()) {
      const mfc::WindowState* window = object->GetSafeHwnd();
      if (window == nullptr) continue;
      QWidget* widget = MakeWidget(object.get(), *window);
      if (widget == nullptr) continue;
      // Numbered controls keep their id. Labels with id -1 are counted in this page's control
      // order, so the third such label is "label2".
      widget->setObjectName(window->id != -1 ? QString("ctl%1").arg(window->id)
                                             : QString("label%1").arg(labels++));
      const int unitsHigh =
          window->kind == mfc::ControlKind::kComboBox ? kComboHeightUnits : window->height;
      widget->setGeometry(
          static_cast<int>(window->x * kUnitX), static_cast<int>(window->y * kUnitY),
          static_cast<int>(window->width * kUnitX), static_cast<int>(unitsHigh * kUnitY));
      // Lowering a group box keeps its frame behind the controls placed inside it.
      if (window->kind == mfc::ControlKind::kGroupBox) widget->lower();
      // The page is sized to the furthest edge plus 8 pixels. A widget at x 30 with width 60 has
      // right() 89, so the page is at least 97 wide.
      width = std::max(width, widget->geometry().right() + 8);
      height = std::max(height, widget->geometry().bottom() + 8);
      bindings_.push_back({object.get(), widget});
    }
    pageWidget_->setFixedSize(width, height);
    // The holder only grows. Moving to a smaller page keeps the dialog at its largest size so far.
    holder_->setMinimumSize(std::max(width, holder_->minimumWidth()),
                            std::max(height, holder_->minimumHeight()));
    pageWidget_->show();
  }

  // Widgets are made empty here; Show fills them. Each signal captures the model control and
  // converts with codePage_ as it stands when the signal fires.
  QWidget* MakeWidget(CWnd* control, const mfc::WindowState& window) {
    switch (window.kind) {
      case mfc::ControlKind::kLabel: {
        auto* label = new QLabel(pageWidget_);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
      }
      case mfc::ControlKind::kGroupBox:
        return new QGroupBox(pageWidget_);
      case mfc::ControlKind::kEdit: {
        auto* edit = new QLineEdit(pageWidget_);
        connect(edit, &QLineEdit::textEdited, this, [this, control](const QString& text) {
          // textEdited fires only for typing, not for setText, so Show's own updates are never
          // sent back.
          Forward(control, FromUi(text, codePage_));
        });
        return edit;
      }
      case mfc::ControlKind::kComboBox: {
        auto* list = new QComboBox(pageWidget_);
        connect(list, &QComboBox::activated, this,
                [this, control](int index) { Forward(control, std::to_string(index)); });
        return list;
      }
      case mfc::ControlKind::kCheckBox: {
        auto* box = new QCheckBox(pageWidget_);
        connect(box, &QCheckBox::clicked, this,
                [this, control](bool checked) { Forward(control, checked ? "1" : "0"); });
        return box;
      }
      case mfc::ControlKind::kPushButton: {
        auto* push = new QPushButton(pageWidget_);
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this, control] { Forward(control, ""); });
        return push;
      }
      case mfc::ControlKind::kTimePicker: {
        auto* time = new QTimeEdit(pageWidget_);
        time->setDisplayFormat("HH:mm:ss");
        // timeChanged also fires on setTime, hence the signal blocker in Show. Parts are sent
        // without zero padding, so 09:05:00 goes out as "9:5:0".
        connect(time, &QTimeEdit::timeChanged, this, [this, control](QTime value) {
          Forward(control, std::to_string(value.hour()) + ":" + std::to_string(value.minute()) +
                               ":" + std::to_string(value.second()));
        });
        return time;
      }
      // Two stacked arrow buttons send "+1" and "-1". They are named ctl<id>_up and ctl<id>_down
      // because the container itself takes ctl<id>.
      case mfc::ControlKind::kUpDown: {
        auto* arrows = new QWidget(pageWidget_);
        auto* column = new QVBoxLayout(arrows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& [name, arrow, steps] :
             {std::tuple{"up", Qt::UpArrow, "+1"}, std::tuple{"down", Qt::DownArrow, "-1"}}) {
          auto* button = new QToolButton(arrows);
          button->setObjectName(QString("ctl%1_%2").arg(window.id).arg(name));
          button->setArrowType(arrow);
          button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
          const std::string step = steps;
          connect(button, &QToolButton::clicked, this,
                  [this, control, step] { Forward(control, step); });
          column->addWidget(button);
        }
        return arrows;
      }
    }
    // Reached only for a kind the switch does not list; BuildPage skips the control.
    return nullptr;
  }

  // Sets every widget from the model; ends the dialog when the sheet has ended.
  void Refresh() {
    // done(0) is called directly because reject is overridden to press Cancel, which would feed a
    // press to a sheet that has already ended.
    if (!sheet_.IsModalRunning()) {
      QDialog::done(0);
      return;
    }
    CPropertyPage* page = sheet_.GetActivePage();
    // With no active page the widgets are left as they were.
    if (page == nullptr) return;
    if (page != shown_) BuildPage(page);
    for (const Binding& binding : bindings_) Show(binding);

    const QString title = ToUi(sheet_.GetTitle(), codePage_);
    setWindowTitle(title);
    heading_->setText(title);
    heading_->setVisible(sheet_.IsWizardMode());
    const bool wizard = sheet_.IsWizardMode();
    // Finish takes Next's place when the wizard flags include either finish flag. With the
    // disabled-finish flag, Finish shows and IsButtonEnabled decides whether it is usable.
    const bool finishOffered =
        wizard && (sheet_.GetWizardButtons() & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    back_->setVisible(wizard);
    next_->setVisible(wizard && !finishOffered);
    finish_->setVisible(finishOffered);
    ok_->setVisible(!wizard);
    back_->setEnabled(sheet_.IsButtonEnabled(PSBTN_BACK));
    next_->setEnabled(sheet_.IsButtonEnabled(PSBTN_NEXT));
    finish_->setEnabled(sheet_.IsButtonEnabled(PSBTN_FINISH));
    ok_->setEnabled(sheet_.IsButtonEnabled(PSBTN_OK));
    cancel_->setEnabled(sheet_.IsButtonEnabled(PSBTN_CANCEL));

    // Focus follows the page's focus control, and only a widget that lacks focus is given it.
    if (CWnd* focus = page->GetFocusControl(); focus != nullptr) {
      for (const Binding& binding : bindings_) {
        if (binding.control == focus && !binding.widget->hasFocus()) binding.widget->setFocus();
      }
    }
  }

  void Show(const Binding& binding) {
    const mfc::WindowState* window = binding.control->GetSafeHwnd();
    if (window == nullptr) return;
    QWidget* widget = binding.widget;
    // Signals are blocked while values are set, so the model's own values are not sent back to it
    // as user input.
    const QSignalBlocker quiet(widget);
    widget->setVisible(window->visible);
    widget->setEnabled(window->enabled);
    const QString text = ToUi(window->text, codePage_);
    switch (window->kind) {
      case mfc::ControlKind::kLabel:
        static_cast<QLabel*>(widget)->setText(text);
        break;
      case mfc::ControlKind::kGroupBox:
        static_cast<QGroupBox*>(widget)->setTitle(text);
        break;
      case mfc::ControlKind::kEdit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        // Text is set only when it differs; setText would move the cursor while a person is
        // typing.
        if (edit->text() != text) edit->setText(text);
        break;
      }
      case mfc::ControlKind::kComboBox: {
        auto* list = static_cast<QComboBox*>(widget);
        QStringList items;
        for (const mfc::ComboItem& item : window->items) items << ToUi(item.text, codePage_);
        QStringList current;
        for (int i = 0; i < list->count(); ++i) current << list->itemText(i);
        // The list is refilled only when its texts differ from the model's. A curSel of -1 leaves
        // no item selected.
        if (current != items) {
          list->clear();
          list->addItems(items);
        }
        list->setCurrentIndex(window->curSel);
        break;
      }
      case mfc::ControlKind::kCheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(text);
        // Check value 2 turns on the third state and shows it as partly checked. 1 is checked, and
        // any other value is unchecked.
        box->setTristate(window->check == 2);
        box->setCheckState(window->check == 1   ? Qt::Checked
                           : window->check == 2 ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
        break;
      }
      case mfc::ControlKind::kPushButton:
        static_cast<QPushButton*>(widget)->setText(text);
        break;
      case mfc::ControlKind::kTimePicker:
        static_cast<QTimeEdit*>(widget)->setTime(
            QTime(window->time.GetHour(), window->time.GetMinute(), window->time.GetSecond()));
        break;
      // The arrows have no text or value; only visibility and enabled state apply.
      case mfc::ControlKind::kUpDown:
        break;
    }
  }

  CPropertySheet& sheet_;
  QLabel* heading_ = nullptr;
  QWidget* holder_ = nullptr;
  QWidget* pageWidget_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* finish_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  CPropertyPage* shown_ = nullptr;
  int codePage_ = 0;
  std::vector<Binding> bindings_;
};

struct ButtonPair {
  int answer;
  QMessageBox::StandardButton button;
};
constexpr ButtonPair kAnswers[] = {
    {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
};

// Linear search of kAnswers; an answer not in the table maps to NoButton.
QMessageBox::StandardButton ToButton(int answer) {
  for (const ButtonPair& pair : kAnswers) {
    if (pair.answer == answer) return pair.button;
  }
  return QMessageBox::NoButton;
}

// Only these four exact values map to an icon; anything else, including combined flags, shows
// none.
QMessageBox::Icon ToIcon(UINT icon) {
  switch (icon) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

// The dialog lives on the stack for the whole modal run. If its constructor's Refresh found the
// sheet already ended, exec is skipped.
void MfcResponder::RunPropertySheet(CPropertySheet& sheet) {
  SheetDialog dialog(sheet);
  if (!sheet.IsModalRunning()) return;
  dialog.exec();
}

int MfcResponder::AnswerMessageBox(const mfc::MessageBoxRequest& request) {
  // The box's parent is the active modal widget, such as a running sheet dialog, so the box stays
  // above it.
  QMessageBox box(QApplication::activeModalWidget());
  box.setObjectName("messageBox");
  box.setWindowTitle(ToUi(request.caption, request.codePage));
  box.setText(ToUi(request.text, request.codePage));
  box.setIcon(ToIcon(request.Icon()));
  const std::vector<int> answers = request.Buttons();
  for (int answer : answers) box.addButton(ToButton(answer));
  box.setDefaultButton(ToButton(request.DefaultButton()));
  // Escape and the close box act as the safest button.
  box.setEscapeButton(box.button(ToButton(request.SafestButton())));
  box.exec();
  // The clicked standard button is mapped back through the request's own answers. If none matches,
  // the safest answer is returned.
  const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  for (int answer : answers) {
    if (ToButton(answer) == chosen) return answer;
  }
  return request.SafestButton();
}

}  // namespace qtui
