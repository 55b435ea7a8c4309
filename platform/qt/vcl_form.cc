// Windows for the headless forms of the VCL stand-in.
#include "platform/qt/vcl_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#ifdef SL_QT_PDF_PREVIEW
#include "platform/qt/pdf_preview.h"
#endif
#include "platform/qt/report_designer.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace qtui {
namespace {

// Every string of the model crosses here: host-encoded text becomes UTF-8 for Qt, and what a
// person enters goes back to the host encoding.
QString ToUi(std::string_view text) { return QString::fromStdString(core::HostToUtf8(text)); }
std::string FromUi(const QString& text) { return core::Utf8ToHost(text.toStdString()); }

// Right alignment keeps text vertically centred, as left does; kLeft and any value not listed fall
// through to left.
Qt::Alignment ToAlignment(vcl::Alignment alignment) {
  switch (alignment) {
    case vcl::Alignment::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case vcl::Alignment::kCenter:
      return Qt::AlignCenter;
    case vcl::Alignment::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Tells the view when a control it shows is destroyed.
class Watcher : public vcl::Component {
 public:
  // gone_ may be empty, in which case removals are only passed on to the base class.
  explicit Watcher(std::function<void(vcl::Component*)> gone) : gone_(std::move(gone)) {}
  // FreeNotification makes the component call Notification on this watcher when it is destroyed.
  void Watch(vcl::Component* component) { component->FreeNotification(this); }

 protected:
  // Only removals reach gone_; the base class still sees every notification.
  void Notification(vcl::Component* component, vcl::Operation operation) override {
    if (operation == vcl::Operation::kRemove && gone_) gone_(component);
    vcl::Component::Notification(component, operation);
  }

 private:
  std::function<void(vcl::Component*)> gone_;
};

// ---- the grid --------------------------------------------------------------------------------

// The rows of the grid's dataset, read when the view asks for a cell: nothing is copied, so a
// grid of a hundred thousand rows shows its first screen as fast as one of ten. A cell of another
// row than the current one is read under a dataset::RowPeek (no scroll events, the cursor stays).
// While a row is inserted it is shown after the others, with the edit buffer's values.
class GridModel : public QAbstractTableModel {
 public:
  // Holds no rows or columns until the first Reload.
  explicit GridModel(vcl::DBGrid& grid) : grid_(grid) {}

  // Takes the grid's columns, rows and selection again. When only the values can have changed
  // (same columns, same number of rows) the view repaints what it shows; else it starts over.
  void Reload() {
    dataset::ClientDataSet* data = grid_.DataSet();
    const std::vector<vcl::Column*> columns = grid_.VisibleColumns();
    // Rows are the dataset's records plus one while a row is being inserted, and none without an
    // active dataset: 10 records in insert mode give 11 rows, the last being the new one.
    const int rows =
        data != nullptr && data->Active() ? data->RecordCount() + (Inserting() ? 1 : 0) : 0;
    const std::vector<dataset::Bookmark> selected = grid_.SelectedRows();
    // The column vectors compare pointer by pointer in order, so a hidden, shown or reordered
    // column counts as a change and resets the model.
    if (columns == columns_ && rows == rows_ && data == data_) {
      selected_.assign(selected.begin(), selected.end());
      // An empty grid has no valid corner index, so nothing is signalled; the selection is still
      // taken.
      if (rows_ > 0 && !columns_.empty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
      }
      return;
    }
    // A reset invalidates every index the view holds, including the persistent ones that mark
    // ellipsis buttons.
    beginResetModel();
    columns_ = columns;
    rows_ = rows;
    data_ = data;
    selected_.assign(selected.begin(), selected.end());
    endResetModel();
  }

  // A flat table: no index has children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // A row at or past rows_ gives nothing, which covers the view asking between a dataset change
    // and the next Reload.
    if (!index.isValid() || data_ == nullptr || !data_->Active() || index.row() >= rows_) return {};
    const vcl::Column* model = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
      case Qt::DisplayRole:
        // Check box columns show their state and no text; other columns show text and no check
        // state.
        if (model->Checkboxes()) return {};
        return Read(index.row(), [model] { return QVariant(ToUi(model->DisplayText())); });
      case Qt::CheckStateRole:
        if (!model->Checkboxes()) return {};
        return Read(index.row(), [model] {
          const vcl::CheckState state = model->GetCheckState();
          return QVariant(state == vcl::CheckState::kChecked  ? Qt::Checked
                          : state == vcl::CheckState::kGrayed ? Qt::PartiallyChecked
                                                              : Qt::Unchecked);
        });
      case Qt::TextAlignmentRole:
        // Alignment is the column's own, so no row needs to be read for it.
        return static_cast<int>(ToAlignment(model->GetAlignment()));
      case Qt::BackgroundRole:
        // Selected rows are painted with the palette's highlight, because the view's own selection
        // is off and the grid's bookmarks decide.
        if (Selected(index.row())) return QApplication::palette().highlight();
        return {};
      case Qt::ForegroundRole:
        if (Selected(index.row())) return QApplication::palette().highlightedText();
        return {};
      default:
        return {};
    }
  }

  // A pick-list cell of the current row is edited with a list of the picks (PickListDelegate).
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Editable only when all four hold: the column has picks, is not a check box column, the cell
    // is on the current row and the column can be modified.
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const vcl::Column* column = ColumnAt(index.column());
    if (column != nullptr && !column->PickList().empty() && !column->Checkboxes() &&
        index.row() == Current() && column->CanModify()) {
      flags |= Qt::ItemIsEditable;
    }
    return flags;
  }
  // The person's pick (its index in the pick list) goes to the column.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    vcl::Column* column = ColumnAt(index.column());
    // The value is the pick's index in the column's list, not its text; the result is whatever
    // UserPick returns.
    if (role != Qt::EditRole || column == nullptr || index.row() != Current()) return false;
    return column->UserPick(value.toInt());
  }

  // Null for an index outside the columns, such as the -1 that QTableView::columnAt gives past the
  // last column.
  vcl::Column* ColumnAt(int index) const {
    return index >= 0 && index < static_cast<int>(columns_.size())
               ? columns_[static_cast<std::size_t>(index)]
               : nullptr;
  }
  // The row of the cursor (the inserted row while inserting); -1 without one.
  int Current() const {
    if (data_ == nullptr || !data_->Active()) return -1;
    if (Inserting()) return rows_ - 1;
    // RecNo counts from 1 and rows from 0: record 3 is row 2.
    return data_->RecNo() - 1;
  }
  // kNoBookmark for the inserted row and outside the rows.
  dataset::Bookmark BookmarkOf(int row) const {
    if (data_ == nullptr || !data_->Active()) return dataset::kNoBookmark;
    // BookmarkAt also counts from 1, hence row + 1.
    return data_->BookmarkAt(row + 1);
  }

 private:
  bool Inserting() const {
    dataset::ClientDataSet* data = grid_.DataSet();
    return data != nullptr && data->State() == dataset::DataSetState::kInsert;
  }
  bool Selected(int row) const {
    // The binary search relies on selected_ being sorted; an empty selection is answered without
    // looking up a bookmark.
    if (selected_.empty()) return false;
    return std::binary_search(selected_.begin(), selected_.end(), BookmarkOf(row));
  }
  // Runs `read` with the fields on `row`: the current row and the inserted row as they are,
  // another under a peek.
  template <typename F>
  QVariant Read(int row, F read) const {
    // The current row needs no peek, and the inserted row is always Current, so it is read from
    // the edit buffer and never peeked.
    if (row == Current()) return read();
    dataset::RowPeek peek(*data_, row + 1);
    // A row the dataset cannot position on gives an empty cell.
    if (!peek.Valid()) return {};
    return read();
  }

  vcl::DBGrid& grid_;
  dataset::ClientDataSet* data_ = nullptr;
  std::vector<vcl::Column*> columns_;
  int rows_ = 0;
  std::vector<dataset::Bookmark> selected_;  // sorted, as the grid keeps them
};

// The editor of a pick-list cell: the column's picks, the choice handed over as soon as it is
// made.
class PickListDelegate : public QStyledItemDelegate {
 public:
  // The model is used only to find the column, and so the picks, of an edited cell.
  PickListDelegate(GridModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const vcl::Column* column = model_.ColumnAt(index.column());
    // Returning null opens no editor, for cells whose column has no picks.
    if (column == nullptr || column->PickList().empty()) return nullptr;
    auto* list = new QComboBox(parent);
    list->setObjectName("pickList");
    for (const std::string& item : column->PickList()) list->addItem(ToUi(item));
    // createEditor is const while emitting the delegate's signals is not, hence the cast.
    auto* self = const_cast<PickListDelegate*>(this);
    // activated fires only on a person's choice, so committing and closing at once hands the pick
    // to setData without waiting for the editor to lose focus.
    QObject::connect(list, &QComboBox::activated, self, [self, list] {
      emit self->commitData(list);
      emit self->closeEditor(list);
    });
    return list;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* list = static_cast<QComboBox*>(editor);
    // The cell's shown text is looked up among the picks; a text not among them gives index -1, an
    // empty choice.
    list->setCurrentIndex(list->findText(index.data().toString()));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    // The combo's current index goes to GridModel::setData as the pick.
    model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
  }

 private:
  GridModel& model_;
};

// Title rows or the footer row of a grid, painted over the table's columns.
class GridBand : public QWidget {
 public:
  enum class Kind { kTitles, kFooter };
  GridBand(Kind kind, vcl::DBGrid& grid, GridModel& model, QTableView& table, QWidget* parent,
           std::function<void()> changed)
      : QWidget(parent),
        kind_(kind),
        grid_(grid),
        model_(model),
        table_(table),
        changed_(std::move(changed)) {}

  // Six pixels above the font height, the row height GridView also gives the table, so title boxes
  // line up with rows.
  int RowHeight() const { return fontMetrics().height() + 6; }
  int Rows() const {
    // Titles take at least one row even when the grid reports none; a footer with no rows has zero
    // and GridView::Show hides it.
    if (kind_ == Kind::kTitles) return std::max(1, grid_.TitleRowCount());
    return grid_.FooterRowCount() > 0 ? grid_.FooterRowCount() : 0;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().mid().color());
    // The table's viewport starts inside its frame while the band starts at its own edge, so every
    // x is shifted by the frame width.
    const int offset = table_.frameWidth();
    if (kind_ == Kind::kTitles) {
      for (const vcl::TitleCell& cell : grid_.TitleCells()) {
        // A cell runs from the left of its first column to the right edge of its last: first
        // column 2 with span 3 runs from the left of column 2 to the end of column 4.
        const int left = Left(cell.firstColumn) + offset;
        const int right = Left(cell.firstColumn + cell.columnSpan - 1) + offset +
                          table_.columnWidth(cell.firstColumn + cell.columnSpan - 1);
        QRect box(left, cell.row * RowHeight(), right - left, cell.rowSpan * RowHeight());
        painter.setPen(palette().mid().color());
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().buttonText().color());
        QString text = ToUi(cell.text);
        // Only a one-column cell ending on the last title row is its column's own title, taking
        // the column's alignment and sort marker; wider or higher cells stay centred.
        const bool bottom = cell.row + cell.rowSpan == Rows() && cell.columnSpan == 1;
        vcl::Column* column = model_.ColumnAt(cell.firstColumn);
        Qt::Alignment alignment = Qt::AlignCenter;
        if (bottom && column != nullptr) {
          alignment = ToAlignment(column->TitleAlignment());
          text += Marker(*column);
        }
        painter.drawText(box.adjusted(3, 0, -3, 0), alignment, text);
      }
    } else {
      // The footer is one row of boxes, one per visible column, each with the grid's footer text
      // for that column.
      for (int index = 0; index < model_.columnCount({}); ++index) {
        vcl::Column* column = model_.ColumnAt(index);
        QRect box(Left(index) + offset, 0, table_.columnWidth(index), RowHeight());
        painter.setPen(palette().mid().color());
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().buttonText().color());
        painter.drawText(box.adjusted(3, 0, -3, 0), ToAlignment(column->Footer().alignment),
                         ToUi(grid_.FooterText(*column)));
      }
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Only left clicks on the title band act; footer clicks are ignored.
    if (kind_ != Kind::kTitles || event->button() != Qt::LeftButton) return;
    // The x is moved into the viewport's frame before columnAt; a click beyond the last column
    // finds no column and does nothing.
    const int x = static_cast<int>(event->position().x()) - table_.frameWidth();
    vcl::Column* column = model_.ColumnAt(table_.columnAt(x));
    if (column == nullptr) return;
    // Ctrl is handed to the grid with the title click; the refresh after it shows any new sort
    // markers.
    grid_.UserClickTitle(*column, (event->modifiers() & Qt::ControlModifier) != 0);
    changed_();
  }

 private:
  // Viewport positions already account for the horizontal scroll, which is why the bands repaint
  // whenever the scroll bar moves.
  int Left(int column) const { return table_.columnViewportPosition(column); }

  // "▲" or "▼", with the column's place in the sort when several are marked.
  QString Marker(const vcl::Column& column) const {
    const vcl::SortMarker marker = column.GetSortMarker();
    if (marker == vcl::SortMarker::kNone) return {};
    QString text =
        marker == vcl::SortMarker::kAscending ? QString::fromUtf8(" ▲") : QString::fromUtf8(" ▼");
    // The place is added only when more than one column is marked, e.g. " ▲2" for the second sort
    // column.
    if (grid_.SortMarkedColumns().size() > 1) text += QString::number(column.SortIndex());
    return text;
  }

  Kind kind_;
  vcl::DBGrid& grid_;
  GridModel& model_;
  QTableView& table_;
  std::function<void()> changed_;
};

class GridView : public QWidget {
 public:
  // Titles band, table and footer band are stacked with no margins or spacing, so the bands' boxes
  // sit directly over the table's columns.
  GridView(vcl::DBGrid& grid, QWidget* parent, std::function<void()> changed)
      : QWidget(parent), grid_(grid), model_(grid), changed_(std::move(changed)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    table_ = new QTableView(this);
    table_->setObjectName("rows");
    table_->setModel(&model_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // The view's selection is off because selected rows are painted by GridModel from the grid's
    // bookmarks.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // Only pick-list cells of the current row edit (F2, or a click on the current row's cell).
    table_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // One delegate, parented to the table, serves every cell; whether a cell edits is still
    // decided by GridModel::flags.
    auto* picks = new PickListDelegate(model_, table_);
    table_->setItemDelegate(picks);
    // Closing a pick editor refreshes the form, so the value the column took shows.
    connect(picks, &QAbstractItemDelegate::closeEditor, this, [this] { changed_(); });
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    titles_ = new GridBand(GridBand::Kind::kTitles, grid, model_, *table_, this, changed_);
    titles_->setObjectName("titles");
    footer_ = new GridBand(GridBand::Kind::kFooter, grid, model_, *table_, this, changed_);
    footer_->setObjectName("footer");
    column->addWidget(titles_);
    column->addWidget(table_, 1);
    column->addWidget(footer_);
    // The modifiers are read when the click is handled, so a Ctrl held during the click reaches
    // the grid.
    connect(table_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { Click(index, QApplication::keyboardModifiers()); });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
      grid_.DblClick();
      changed_();
    });
    // Both bands draw from viewport positions, so each scroll step repaints them.
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, titles_,
            qOverload<>(&QWidget::update));
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_,
            qOverload<>(&QWidget::update));
  }

  void Show() {
    // Reload may reset the model, which also drops column widths, so widths are set again on every
    // Show.
    model_.Reload();
    for (int index = 0; index < model_.columnCount({}); ++index) {
      table_->setColumnWidth(index, model_.ColumnAt(index)->Width());
    }
    ShowEllipsisButtons();
    // Band height is rows times row height: two title rows with a 14-pixel font give 40 pixels.
    titles_->setFixedHeight(titles_->Rows() * titles_->RowHeight());
    footer_->setVisible(footer_->Rows() > 0);
    footer_->setFixedHeight(footer_->RowHeight());
    const int current = model_.Current();
    if (current >= 0) {
      // The current cell is on the grid's selected column; a SelectedIndex of -1 becomes column 0.
      table_->setCurrentIndex(model_.index(current, std::max(0, grid_.SelectedIndex())));
      table_->scrollTo(model_.index(current, 0));
    }
    titles_->update();
    footer_->update();
  }

  QTableView* Table() const { return table_; }

 private:
  // The ellipsis buttons sit in the current row's cells of the columns that have one, over the
  // cell's text; a click is the column's edit-button click on that row.
  void ShowEllipsisButtons() {
    // Indexes no longer valid, as after a model reset, are skipped.
    for (const QPersistentModelIndex& cell : ellipsisCells_) {
      if (!cell.isValid()) continue;
      // The view deletes the old button later (its own click may be running): until then it
      // leaves the table, so that only the current row has one.
      QWidget* old = table_->indexWidget(cell);
      table_->setIndexWidget(cell, nullptr);
      if (old != nullptr) {
        old->hide();
        old->setParent(nullptr);
      }
    }
    ellipsisCells_.clear();
    const int current = model_.Current();
    // Without a current row no buttons are made.
    if (current < 0) return;
    for (int index = 0; index < model_.columnCount({}); ++index) {
      vcl::Column* column = model_.ColumnAt(index);
      if (column->ButtonStyle() != vcl::ColumnButtonStyle::kEllipsis) continue;
      // The stretch pushes the 18-pixel button to the cell's right edge, leaving the start of the
      // cell's text visible.
      auto* holder = new QWidget;
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      row->addStretch(1);
      auto* button = new QToolButton(holder);
      button->setObjectName("ellipsis");
      button->setText("...");
      button->setFixedWidth(18);
      // A column that cannot be modified shows its button disabled.
      button->setEnabled(column->CanModify());
      row->addWidget(button);
      connect(button, &QToolButton::clicked, this, [this, column] {
        // The button's column becomes the selected one first, as a click on the cell does.
        for (int i = 0; i < grid_.ColumnCount(); ++i) {
          if (&grid_.Columns(i) == column) grid_.SetSelectedIndex(i);
        }
        (void)column->UserClickEditButton();
        changed_();
      });
      // The persistent index lets the next call find and remove this button even if rows move in
      // between.
      const QModelIndex cell = model_.index(current, index);
      table_->setIndexWidget(cell, holder);
      ellipsisCells_.emplace_back(cell);
    }
  }

  void Click(const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
    dataset::ClientDataSet* rows = grid_.DataSet();
    const dataset::Bookmark bookmark = model_.BookmarkOf(index.row());
    // Nothing happens without a dataset, on a hidden or disabled grid, on the inserted row (whose
    // bookmark is kNoBookmark) or on a row whose bookmark is no longer valid.
    if (rows == nullptr || !grid_.Showing() || !grid_.EnabledChain() ||
        bookmark == dataset::kNoBookmark || !rows->BookmarkValid(bookmark)) {
      return;
    }
    // Taken before the cursor moves, after which any clicked row is current: a first click on a
    // row moves there, and only a click on the row already current opens the pick editor.
    const bool wasCurrent = index.row() == model_.Current();
    rows->GotoBookmark(bookmark);
    vcl::Column* column = model_.ColumnAt(index.column());
    for (int i = 0; i < grid_.ColumnCount(); ++i) {
      if (&grid_.Columns(i) == column) grid_.SetSelectedIndex(i);
    }
    // Ctrl with MultiSelect toggles the current row in the selection; a plain click leaves the
    // selection as it is.
    if ((modifiers & Qt::ControlModifier) != 0 && grid_.MultiSelect()) grid_.ToggleCurrentRow();
    // A check box cell toggles on any click, including the one that brings the cursor to its row.
    if (column != nullptr && column->Checkboxes()) column->UserToggleCheck();
    changed_();
    // The flags are asked after the refresh, so they reflect the state the click left.
    if (wasCurrent && (model_.flags(index) & Qt::ItemIsEditable) != 0) table_->edit(index);
  }

  vcl::DBGrid& grid_;
  GridModel model_;
  std::function<void()> changed_;
  QTableView* table_ = nullptr;
  GridBand* titles_ = nullptr;
  GridBand* footer_ = nullptr;
  std::vector<QPersistentModelIndex> ellipsisCells_;
};

}  // namespace

// ---- the form view ---------------------------------------------------------------------------

struct FormView::State {
  vcl::Form& form;
  FormView* view = nullptr;
  // Model component to widget; the form itself maps to the FormView, and each tool button to its
  // QToolButton or separator line.
  std::map<const vcl::Component*, QWidget*> widgets;
  std::vector<vcl::Control*> order;  // parents before children
  std::unique_ptr<Watcher> watcher;
  // True during Refresh, so handlers fired by setting widget values are not taken for a person's
  // edits and Changed cannot reenter Refresh.
  bool refreshing = false;
  bool formGone = false;                      // the form was destroyed: nothing more to show
  std::set<const vcl::Component*> menuItems;  // items shown in a menu and not destroyed since

  // A person's step went to the model: show what came of it.
  void Changed() { view->Refresh(); }

  QWidget* Make(vcl::Control* control, QWidget* parent);
  void MakeToolBar(vcl::ToolBar* bar, QWidget* widget);
  // The items of `parent` (visible ones; lines as separators, sub-items as sub-menus).
  void AddMenuItems(QMenu* menu, vcl::MenuItem& parent);
  // A right click on `widget` opens the popup menu of `control`.
  void AttachPopup(vcl::Control* control, QWidget* widget);
  void Show(vcl::Control* control, QWidget* widget);
  void Place(vcl::Control* parent, QWidget* parentWidget);
};

QWidget* FormView::State::Make(vcl::Control* control, QWidget* parent) {
  // The first matching cast decides, so a class tested earlier takes precedence over one tested
  // later.
  if (auto* grid = dynamic_cast<vcl::DBGrid*>(control)) {
    return new GridView(*grid, parent, [this] { Changed(); });
  }
  if (auto* bar = dynamic_cast<vcl::ToolBar*>(control)) {
    auto* widget = new QFrame(parent);
    MakeToolBar(bar, widget);
    return widget;
  }
  if (dynamic_cast<vcl::StatusBar*>(control) != nullptr) {
    auto* widget = new QFrame(parent);
    widget->setFrameShape(QFrame::StyledPanel);
    new QHBoxLayout(widget);
    widget->layout()->setContentsMargins(4, 0, 4, 0);
    return widget;
  }
  if (dynamic_cast<vcl::ToolButton*>(control) != nullptr) return nullptr;  // made with its bar
  if (auto* memo = dynamic_cast<vcl::Memo*>(control)) {
    auto* widget = new QPlainTextEdit(parent);
    // textChanged also fires when Show sets the text, hence the refreshing check; UserType's
    // result is discarded and the refresh shows what the memo kept.
    QObject::connect(widget, &QPlainTextEdit::textChanged, widget, [this, memo, widget] {
      if (!refreshing) {
        (void)memo->UserType(FromUi(widget->toPlainText()));
        Changed();
      }
    });
    return widget;
  }
  if (auto* edit = dynamic_cast<vcl::Edit*>(control)) {
    auto* widget = new QLineEdit(parent);
    // textEdited fires only on a person's edits, so no refreshing check is needed here.
    QObject::connect(widget, &QLineEdit::textEdited, widget, [this, edit](const QString& text) {
      (void)edit->UserType(FromUi(text));
      Changed();
    });
    return widget;
  }
  if (auto* combo = dynamic_cast<vcl::ComboBox*>(control)) {
    auto* widget = new QComboBox(parent);
    // Only the drop-down style gets an editable line; other styles choose from the list alone.
    widget->setEditable(combo->Style() == vcl::ComboStyle::kDropDown);
    QObject::connect(widget, &QComboBox::activated, widget, [this, combo](int index) {
      (void)combo->UserSelect(index);
      Changed();
    });
    // The line edit exists only on an editable combo; its typing reaches the model as text.
    if (widget->lineEdit() != nullptr) {
      QObject::connect(widget->lineEdit(), &QLineEdit::textEdited, widget,
                       [this, combo](const QString& text) {
                         (void)combo->UserType(FromUi(text));
                         Changed();
                       });
    }
    return widget;
  }
  if (auto* picker = dynamic_cast<vcl::DateTimePicker*>(control)) {
    auto* widget = new QDateTimeEdit(parent);
    // Dates get a calendar popup; a time-only picker has none.
    widget->setCalendarPopup(picker->Kind() != vcl::DateTimeKind::kTime);
    QObject::connect(
        widget, &QDateTimeEdit::dateTimeChanged, widget, [this, picker](const QDateTime& value) {
          if (refreshing) return;
          core::DateParts parts;
          parts.year = value.date().year();
          parts.month = value.date().month();
          parts.day = value.date().day();
          parts.hour = value.time().hour();
          parts.minute = value.time().minute();
          parts.second = value.time().second();
          core::DateTime encoded = 0;
          // A date and time that cannot be encoded is not handed over, but Changed still runs, so
          // the refresh puts back the model's value.
          if (core::TryEncodeDateTime(parts, &encoded)) {
            // The text is formatted as the picker's kind shows it and handed over as if typed: a
            // date picker gets only the date part.
            const std::string text =
                picker->Kind() == vcl::DateTimeKind::kDate   ? core::DateToStr(encoded)
                : picker->Kind() == vcl::DateTimeKind::kTime ? core::TimeToStr(encoded)
                                                             : core::DateTimeToStr(encoded);
            (void)picker->UserType(text);
          }
          Changed();
        });
    return widget;
  }
  if (dynamic_cast<vcl::CheckBox*>(control) != nullptr) {
    auto* widget = new QCheckBox(parent);
    // clicked fires only on a person's click, not on setChecked; the model's Click decides the new
    // state, which the refresh then shows.
    QObject::connect(widget, &QCheckBox::clicked, widget, [this, control] {
      control->Click();
      Changed();
    });
    return widget;
  }
  if (dynamic_cast<vcl::RadioButton*>(control) != nullptr) {
    auto* widget = new QRadioButton(parent);
    widget->setAutoExclusive(false);  // the model keeps its group
    QObject::connect(widget, &QRadioButton::clicked, widget, [this, control] {
      control->Click();
      Changed();
    });
    return widget;
  }
  if (dynamic_cast<vcl::Button*>(control) != nullptr) {
    auto* widget = new QPushButton(parent);
    // Without this a button could become the default and take an Enter pressed elsewhere in the
    // form.
    widget->setAutoDefault(false);
    QObject::connect(widget, &QPushButton::clicked, widget, [this, control] {
      control->Click();
      Changed();
    });
    return widget;
  }
  if (dynamic_cast<vcl::GroupBox*>(control) != nullptr) return new QGroupBox(parent);
  if (dynamic_cast<vcl::Label*>(control) != nullptr) return new QLabel(parent);
  auto* panel = new QFrame(parent);  // panels and anything else that holds controls
  if (dynamic_cast<vcl::Panel*>(control) != nullptr) panel->setFrameShape(QFrame::StyledPanel);
  return panel;
}

void FormView::State::AddMenuItems(QMenu* menu, vcl::MenuItem& parent) {
  // Hidden items are left out entirely; lines become separators and items with children become
  // sub-menus built by recursion.
  for (int i = 0; i < parent.Count(); ++i) {
    vcl::MenuItem* item = parent.Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      menu->addSeparator();
      continue;
    }
    if (item->Count() > 0) {
      QMenu* sub = menu->addMenu(ToUi(item->Caption()));
      sub->setObjectName(QString::fromStdString(item->Name()));
      sub->setEnabled(item->Enabled());
      AddMenuItems(sub, *item);
      continue;
    }
    QAction* action = menu->addAction(ToUi(item->Caption()));
    action->setObjectName(QString::fromStdString(item->Name()));
    action->setEnabled(item->Enabled());
    // Only a checked item is made checkable, so unchecked items show no check indicator.
    action->setCheckable(item->Checked());
    action->setChecked(item->Checked());
    // The item may be destroyed while the menu is open (the form's handlers rebuild items, or
    // the form goes): it is watched, and a gone item is not clicked.
    if (menuItems.insert(item).second) watcher->Watch(item);
    // insert().second is true only for an item not yet tracked, so an item shown in several menus
    // is watched once.
    QObject::connect(action, &QAction::triggered, menu, [this, item] {
      // The checks are made at the click, not when the menu was built.
      if (formGone || menuItems.count(item) == 0) return;
      (void)item->Click();
      Changed();
    });
  }
}

void FormView::State::AttachPopup(vcl::Control* control, QWidget* widget) {
  // The view's Popup decides which menu opens, walking up from this control.
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                   [this, control, widget](const QPoint& where) {
                     (void)view->Popup(control, widget->mapToGlobal(where));
                   });
}

void FormView::State::MakeToolBar(vcl::ToolBar* bar, QWidget* widget) {
  // Buttons are laid out left to right in the bar's order.
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(1);
  for (vcl::ToolButton* button : bar->Buttons()) {
    // Separators become vertical lines, kept in widgets and watched like buttons, so Show can hide
    // them and a destroyed one is removed.
    if (button->Style() == vcl::ToolButtonStyle::kSeparator) {
      auto* line = new QFrame(widget);
      line->setFrameShape(QFrame::VLine);
      line->setObjectName(QString::fromStdString(button->Name()));
      row->addWidget(line);
      widgets[button] = line;
      watcher->Watch(button);
      continue;
    }
    auto* tool = new QToolButton(widget);
    tool->setObjectName(QString::fromStdString(button->Name()));
    // The buttons are numbered; what they do is their action, which tests and tools look for.
    if (vcl::Action* action = button->GetAction(); action != nullptr) {
      tool->setProperty("action", QString::fromStdString(action->Name()));
    }
    // Flat bars get auto-raised buttons.
    tool->setAutoRaise(bar->Flat());
    QObject::connect(tool, &QToolButton::clicked, tool, [this, button] {
      button->Click();
      Changed();
    });
    if (button->Style() == vcl::ToolButtonStyle::kDropDown) {
      // The arrow opens the button's drop-down menu, made afresh each time (its onPopup may
      // change the items).
      auto* menu = new QMenu(tool);
      menu->setObjectName("dropDown");
      tool->setMenu(menu);
      tool->setPopupMode(QToolButton::MenuButtonPopup);
      QObject::connect(menu, &QMenu::aboutToShow, menu, [this, button, menu] {
        menu->clear();
        // Once the form is gone the menu opens empty.
        if (formGone) return;
        if (vcl::PopupMenu* popup = button->DropDown()) AddMenuItems(menu, popup->Items());
      });
    }
    row->addWidget(tool);
    widgets[button] = tool;
    watcher->Watch(button);
  }
  // The stretch keeps the buttons packed at the left.
  row->addStretch(1);
}

void FormView::State::Show(vcl::Control* control, QWidget* widget) {
  // Signals are blocked for the whole call, so setting checked states, texts or dates does not
  // reach the model's handlers.
  const QSignalBlocker quiet(widget);
  widget->setVisible(control->Visible());
  widget->setEnabled(control->Enabled());
  widget->setToolTip(control->ShowHint() ? ToUi(control->Hint()) : QString());
  const QString text = ToUi(control->Text());
  if (dynamic_cast<vcl::DBGrid*>(control) != nullptr) {
    static_cast<GridView*>(widget)->Show();
  } else if (auto* bar = dynamic_cast<vcl::ToolBar*>(control)) {
    for (vcl::ToolButton* button : bar->Buttons()) {
      auto found = widgets.find(button);
      if (found == widgets.end()) continue;
      // Visibility applies to separators too; the other settings only to tool buttons.
      found->second->setVisible(button->EffectiveVisible());
      auto* tool = qobject_cast<QToolButton*>(found->second);
      if (tool == nullptr) continue;
      tool->setEnabled(button->EffectiveEnabled());
      tool->setText(ToUi(button->Text()));
      tool->setCheckable(button->Style() == vcl::ToolButtonStyle::kCheck);
      tool->setChecked(button->Down());
      const int image = button->ImageIndex();
      vcl::ImageList* images = bar->Images();
      // An image index outside the image list gives no icon.
      const bool hasIcon = images != nullptr && image >= 0 && image < images->Count();
      if (hasIcon) tool->setIcon(QIcon::fromTheme(QString::fromStdString(images->Icon(image))));
      // Text only when there is no icon or the theme has none for the name; else the icon alone,
      // or with its caption under it when the bar shows captions.
      tool->setToolButtonStyle(!hasIcon || tool->icon().isNull() ? Qt::ToolButtonTextOnly
                               : bar->ShowCaptions()             ? Qt::ToolButtonTextUnderIcon
                                                                 : Qt::ToolButtonIconOnly);
      // A button's own hint replaces the tooltip only when it is not empty.
      if (!button->Hint().empty()) tool->setToolTip(ToUi(button->Hint()));
    }
  } else if (auto* status = dynamic_cast<vcl::StatusBar*>(control)) {
    QLayout* row = widget->layout();
    // A simple status bar has one label showing the control's text; otherwise one label per panel.
    const std::size_t wanted = status->SimplePanel() ? 1 : status->Panels().size();
    while (static_cast<std::size_t>(row->count()) > wanted) delete row->takeAt(0)->widget();
    // Surplus labels are removed from the front and missing ones added at the end, each named by
    // the label count at that moment.
    while (static_cast<std::size_t>(row->count()) < wanted) {
      auto* label = new QLabel(widget);
      label->setObjectName(QString("panel%1").arg(row->count()));
      row->addWidget(label);
    }
    for (std::size_t i = 0; i < wanted; ++i) {
      auto* label = static_cast<QLabel*>(row->itemAt(static_cast<int>(i))->widget());
      label->setText(status->SimplePanel() ? text : ToUi(status->Panels()[i].text));
      // Only panel labels get a fixed width; the simple label keeps its natural one.
      if (!status->SimplePanel()) label->setFixedWidth(status->Panels()[i].width);
    }
  } else if (auto* memo = dynamic_cast<vcl::Memo*>(control)) {
    auto* edit = static_cast<QPlainTextEdit*>(widget);
    QString lines;
    // Lines are joined with '\n', with none after the last.
    for (std::size_t i = 0; i < memo->Lines().size(); ++i) {
      if (i > 0) lines += '\n';
      lines += ToUi(memo->Lines()[i]);
    }
    // Set only when different, since setPlainText resets the cursor and undo history while a
    // person may be typing.
    if (edit->toPlainText() != lines) edit->setPlainText(lines);
    edit->setReadOnly(memo->ReadOnly());
    // A memo's font is the person's choice (the network log screen's font dialog).
    const vcl::Font& font = memo->GetFont();
    // A size of zero or less becomes -1, which leaves the point size unset.
    QFont shown(ToUi(font.name), font.size > 0 ? font.size : -1);
    shown.setBold((font.style & vcl::kFsBold) != 0);
    shown.setItalic((font.style & vcl::kFsItalic) != 0);
    shown.setUnderline((font.style & vcl::kFsUnderline) != 0);
    shown.setStrikeOut((font.style & vcl::kFsStrikeOut) != 0);
    // The font is set only on change, so refreshes do not relayout the text.
    if (edit->font() != shown) edit->setFont(shown);
    edit->setLineWrapMode(memo->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  } else if (auto* edit = dynamic_cast<vcl::Edit*>(control)) {
    auto* line = static_cast<QLineEdit*>(widget);
    // Set only when different, since setText would move the cursor of a person typing.
    if (line->text() != text) line->setText(text);
    line->setReadOnly(edit->ReadOnly());
  } else if (auto* combo = dynamic_cast<vcl::ComboBox*>(control)) {
    auto* list = static_cast<QComboBox*>(widget);
    QStringList items;
    for (const std::string& item : combo->Items()) items << ToUi(item);
    QStringList current;
    for (int i = 0; i < list->count(); ++i) current << list->itemText(i);
    // Items are rebuilt only when the texts differ, as clearing also resets the current index and
    // the edit text.
    if (current != items) {
      list->clear();
      list->addItems(items);
    }
    // An ItemIndex of -1 leaves no item chosen.
    list->setCurrentIndex(combo->ItemIndex());
    // The edit line shows the control's text, which need not be one of the items.
    if (list->isEditable() && list->currentText() != text) list->setEditText(text);
  } else if (auto* picker = dynamic_cast<vcl::DateTimePicker*>(control)) {
    auto* when = static_cast<QDateTimeEdit*>(widget);
    when->setDisplayFormat(picker->Kind() == vcl::DateTimeKind::kDate   ? "yyyy-MM-dd"
                           : picker->Kind() == vcl::DateTimeKind::kTime ? "HH:mm:ss"
                                                                        : "yyyy-MM-dd HH:mm:ss");
    // A picker with no value leaves the widget's last date in place.
    if (picker->Value()) {
      const core::DateParts parts = core::DecodeDateTime(*picker->Value());
      when->setDateTime(QDateTime(QDate(parts.year, parts.month, parts.day),
                                  QTime(parts.hour, parts.minute, parts.second)));
    }
  } else if (auto* box = dynamic_cast<vcl::CheckBox*>(control)) {
    static_cast<QCheckBox*>(widget)->setText(text);
    static_cast<QCheckBox*>(widget)->setChecked(box->Checked());
  } else if (auto* radio = dynamic_cast<vcl::RadioButton*>(control)) {
    static_cast<QRadioButton*>(widget)->setText(text);
    static_cast<QRadioButton*>(widget)->setChecked(radio->Checked());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  }
}

// Bounds of the children of `parent`, with the platform's align rules: top and bottom bars
// first, then left and right, then the client control takes what is left.
void FormView::State::Place(vcl::Control* parent, QWidget* parentWidget) {
  // The free rect starts as the whole parent and shrinks as each aligned child takes its edge.
  QRect free(0, 0, parentWidget->width(), parentWidget->height());
  if (auto* group = qobject_cast<QGroupBox*>(parentWidget)) {
    // In a group box the title and frame are left out.
    free = group->contentsRect();
  }
  std::vector<std::pair<vcl::Control*, QWidget*>> children;
  for (vcl::Control* child : parent->Controls()) {
    auto found = widgets.find(child);
    // Tool buttons are skipped because the bar's own layout places them.
    if (found != widgets.end() && dynamic_cast<vcl::ToolButton*>(child) == nullptr) {
      children.emplace_back(child, found->second);
    }
  }
  // A tool bar left unaligned is a top bar, as the platform's tool bars are made; a tool bar or
  // status bar of no height is as high as its contents need.
  const auto alignOf = [](vcl::Control* child) {
    if (dynamic_cast<vcl::ToolBar*>(child) != nullptr && child->GetAlign() == vcl::Align::kNone) {
      return vcl::Align::kTop;
    }
    return child->GetAlign();
  };
  const auto heightOf = [](vcl::Control* child, QWidget* widget) {
    const bool bar = dynamic_cast<vcl::ToolBar*>(child) != nullptr ||
                     dynamic_cast<vcl::StatusBar*>(child) != nullptr;
    // A bar whose height is zero or less takes its size hint; any other control keeps its own
    // height.
    if (bar && child->Height() <= 0) return widget->sizeHint().height();
    return child->Height();
  };
  // Each pass places only the children of one alignment, in the parent's control order, so two top
  // bars stack in that order.
  for (const vcl::Align pass : {vcl::Align::kTop, vcl::Align::kBottom, vcl::Align::kLeft,
                                vcl::Align::kRight, vcl::Align::kClient, vcl::Align::kNone}) {
    for (auto& [child, widget] : children) {
      if (alignOf(child) != pass) continue;
      // Hidden children take no space; unaligned ones are placed even when hidden.
      if (!child->Visible() && pass != vcl::Align::kNone) continue;
      switch (pass) {
        case vcl::Align::kTop: {
          const int height = heightOf(child, widget);
          widget->setGeometry(free.left(), free.top(), free.width(), height);
          free.setTop(free.top() + height);
          break;
        }
        case vcl::Align::kBottom: {
          const int height = heightOf(child, widget);
          // QRect's bottom is inclusive, hence the + 1: with free rows 0 to 399, a 20-pixel bar
          // goes at 380 and free then ends at 379.
          widget->setGeometry(free.left(), free.bottom() + 1 - height, free.width(), height);
          free.setBottom(free.bottom() - height);
          break;
        }
        case vcl::Align::kLeft:
          widget->setGeometry(free.left(), free.top(), child->Width(), free.height());
          free.setLeft(free.left() + child->Width());
          break;
        case vcl::Align::kRight:
          // The right edge is inclusive too: free columns 0 to 599 and width 100 put the control
          // at x 500.
          widget->setGeometry(free.right() + 1 - child->Width(), free.top(), child->Width(),
                              free.height());
          free.setRight(free.right() - child->Width());
          break;
        case vcl::Align::kClient:
          // The client control takes whatever is left; a second client control gets the same rect.
          widget->setGeometry(free);
          break;
        case vcl::Align::kNone:
          // Unaligned controls keep their own coordinates in the parent, whatever the aligned ones
          // took.
          widget->setGeometry(child->Left(), child->Top(), child->Width(), child->Height());
          break;
      }
    }
  }
  // Children are placed after their parent's widget has its size, so their free rect starts from
  // it.
  for (auto& [child, widget] : children) Place(child, widget);
}

FormView::FormView(vcl::Form& form, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<State>(State{form})) {
  // The state needs the view for Changed and Popup.
  state_->view = this;
  // The form and every watched child report here when destroyed.
  state_->watcher = std::make_unique<Watcher>([this](vcl::Component* gone) {
    if (gone == &state_->form) {
      // Everything it owned goes with it; the view stays, empty, until its owner closes it.
      state_->formGone = true;
      state_->menuItems.clear();
      for (auto& [component, widget] : state_->widgets) {
        // The form's own entry is the view, which stays shown.
        if (widget != this) widget->hide();
      }
      state_->widgets.clear();
      state_->order.clear();
      return;
    }
    state_->menuItems.erase(gone);
    auto found = state_->widgets.find(gone);
    if (found == state_->widgets.end()) return;
    found->second->hide();
    // deleteLater, as the notification may come while a handler of that same widget runs.
    found->second->deleteLater();
    state_->widgets.erase(found);
    // Removed from order so Refresh no longer shows it.
    std::erase(state_->order, gone);
  });
  setObjectName(QString::fromStdString(form.Name()));
  // The form maps to the view so its direct children find their parent widget.
  state_->widgets[&form] = this;
  state_->watcher->Watch(&form);
  // Parents before children: walk the parent tree from the form.
  std::vector<vcl::Control*> pending{&form};
  // Breadth first, taking from the front, so a parent's widget is in widgets before its children
  // are made under it.
  while (!pending.empty()) {
    vcl::Control* control = pending.front();
    pending.erase(pending.begin());
    for (vcl::Control* child : control->Controls()) {
      QWidget* widget = state_->Make(child, state_->widgets.at(control));
      // A control without a widget, a tool button, is neither named, recorded nor walked into.
      if (widget == nullptr) continue;
      widget->setObjectName(QString::fromStdString(child->Name()));
      state_->AttachPopup(child, widget);
      // The grid's table covers the GridView, so the right click must be caught there too.
      if (auto* grid = dynamic_cast<GridView*>(widget)) state_->AttachPopup(child, grid->Table());
      state_->widgets[child] = widget;
      state_->order.push_back(child);
      state_->watcher->Watch(child);
      pending.push_back(child);
    }
  }
  // The view starts at the form's size, then shows everything once.
  resize(form.Width(), form.Height());
  Refresh();
}

FormView::~FormView() = default;

QWidget* FormView::WidgetOf(const vcl::Control* control) const {
  // Null for a control with no widget, as after its destruction.
  auto found = state_->widgets.find(control);
  return found != state_->widgets.end() ? found->second : nullptr;
}

// Null once the form has been destroyed.
vcl::Form* FormView::Form() const { return state_->formGone ? nullptr : &state_->form; }

QMenu* FormView::Popup(vcl::Control* control, const QPoint& where) {
  if (state_->formGone) return nullptr;
  // The control's own menu, else the nearest parent's, as the platform hands the request up.
  vcl::PopupMenu* popup = nullptr;
  // The first control up the parent chain with a popup menu supplies it; none at all, or one
  // without AutoPopup, opens nothing.
  for (vcl::Control* at = control; at != nullptr && popup == nullptr; at = at->Parent()) {
    popup = at->GetPopupMenu();
  }
  if (popup == nullptr || !popup->AutoPopup()) return nullptr;
  // The items follow their actions' state, which the platform updates before a menu shows.
  for (vcl::ActionList* list : state_->form.ComponentsOf<vcl::ActionList>()) {
    list->UpdateActions();
  }
  // The model's Popup runs before the items are read, so changes its handlers make to them show in
  // this menu.
  popup->Popup(control);
  auto* menu = new QMenu(this);
  menu->setObjectName(QString::fromStdString(popup->Name()));
  // The menu deletes itself when closed; the returned pointer is good only until then.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  state_->AddMenuItems(menu, popup->Items());
  menu->popup(where);
  return menu;
}

void FormView::Refresh() {
  // Reentry is refused: a handler run by this refresh that calls Changed does nothing, and so does
  // any refresh after the form is gone.
  if (state_->refreshing || state_->formGone) return;
  state_->refreshing = true;
  vcl::Form& form = state_->form;
  // Actions update first, so controls bound to them show the new state.
  for (vcl::ActionList* list : form.ComponentsOf<vcl::ActionList>()) list->UpdateActions();
  setWindowTitle(ToUi(form.Caption()));
  // order keeps parents before children, so each parent is shown before its children.
  for (vcl::Control* control : state_->order) state_->Show(control, state_->widgets.at(control));
  // Placement follows the show pass, since visibility decides whether a child takes space.
  state_->Place(&form, this);
  if (vcl::Control* active = form.ActiveControl(); active != nullptr) {
    // Focus is set only when elsewhere, so repeated refreshes do not keep sending focus events.
    if (QWidget* widget = WidgetOf(active); widget != nullptr && !widget->hasFocus()) {
      widget->setFocus();
    }
  }
  state_->refreshing = false;
}

void FormView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The person resized the window: the form's size follows, and so do its aligned controls.
  if (state_->formGone) return;
  state_->form.SetWidth(event->size().width());
  state_->form.SetHeight(event->size().height());
  // During a refresh the placing is left to Refresh itself.
  if (!state_->refreshing) state_->Place(&state_->form, this);
}

// ---- the responder ---------------------------------------------------------------------------

namespace {

struct ResultButton {
  vcl::ModalResult result;
  QMessageBox::StandardButton button;
};
// One table serves both directions, results to buttons and buttons back to results.
constexpr ResultButton kResults[] = {
    {vcl::ModalResult::kOk, QMessageBox::Ok},
    {vcl::ModalResult::kCancel, QMessageBox::Cancel},
    {vcl::ModalResult::kAbort, QMessageBox::Abort},
    {vcl::ModalResult::kRetry, QMessageBox::Retry},
    {vcl::ModalResult::kIgnore, QMessageBox::Ignore},
    {vcl::ModalResult::kYes, QMessageBox::Yes},
    {vcl::ModalResult::kNo, QMessageBox::No},
};

QMessageBox::StandardButton ToButton(vcl::ModalResult result) {
  for (const ResultButton& pair : kResults) {
    if (pair.result == result) return pair.button;
  }
  // A result without a button gives NoButton.
  return QMessageBox::NoButton;
}

// kStop shows as Critical and kExclamation as Warning; kNone and any value not listed show no
// icon.
QMessageBox::Icon ToIcon(vcl::MsgIcon icon) {
  switch (icon) {
    case vcl::MsgIcon::kInformation:
      return QMessageBox::Information;
    case vcl::MsgIcon::kStop:
      return QMessageBox::Critical;
    case vcl::MsgIcon::kExclamation:
      return QMessageBox::Warning;
    case vcl::MsgIcon::kQuestion:
      return QMessageBox::Question;
    case vcl::MsgIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The modal window of a form: ends when the form has a modal result.
class FormDialog : public QDialog {
 public:
  // The form's own view fills the dialog with no margins; the timer checks the result every 50 ms
  // even when no event reaches this dialog.
  explicit FormDialog(vcl::Form& form) : form_(form) {
    setObjectName("modalForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new FormView(form, this);
    layout->addWidget(view_);
    setWindowTitle(view_->windowTitle());
    resize(form.Width(), form.Height());
    timer_ = startTimer(50);
  }
  // The close box and Escape: the form's Close (a modal form then cancels).
  void reject() override {
    // Close only while no result is set; the base reject is not called, so a form whose Close
    // leaves no result stays open.
    if (form_.GetModalResult() == vcl::ModalResult::kNone) form_.Close();
    Check();
  }

 protected:
  // A button's click sets the result through the view; check after every event round.
  void timerEvent(QTimerEvent*) override { Check(); }
  // Every event but a timer checks the result right after the base handles it; timers go through
  // timerEvent.
  bool event(QEvent* event) override {
    const bool handled = QDialog::event(event);
    if (event->type() != QEvent::Timer) Check();
    return handled;
  }

 private:
  void Check() {
    // The return code is not used: callers read the form's modal result.
    if (form_.GetModalResult() != vcl::ModalResult::kNone && isVisible()) QDialog::done(0);
  }

  vcl::Form& form_;
  FormView* view_ = nullptr;
  int timer_ = 0;
};

}  // namespace

vcl::ModalResult VclResponder::AnswerMessageBox(const vcl::MessageBoxRequest& request) {
  // Parented to the active modal window, so the box sits over a running dialog.
  QMessageBox box(QApplication::activeModalWidget());
  box.setObjectName("messageBox");
  box.setWindowTitle(ToUi(request.caption));
  box.setText(ToUi(request.text));
  box.setIcon(ToIcon(request.icon));
  const std::vector<vcl::ModalResult> results = vcl::ButtonsOf(request.buttons);
  // Only the request's buttons are added, in the order ButtonsOf gives.
  for (vcl::ModalResult result : results) box.addButton(ToButton(result));
  box.setDefaultButton(ToButton(request.DefaultResult()));
  // Escape and the close box give the safest result's button.
  box.setEscapeButton(box.button(ToButton(request.SafestResult())));
  box.exec();
  // A box closed without a button gives NoButton, which matches no result, so the safest result is
  // returned.
  const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  for (vcl::ModalResult result : results) {
    if (ToButton(result) == chosen) return result;
  }
  return request.SafestResult();
}

void VclResponder::RunModalForm(vcl::Form& form) {
  // The report designer gets the form first while no result is set; when it takes it, no dialog is
  // made.
  if (form.GetModalResult() == vcl::ModalResult::kNone && RunReportDesigner(form)) return;
  FormDialog dialog(form);
  // A result set while the dialog and its view were made ends here without showing anything.
  if (form.GetModalResult() != vcl::ModalResult::kNone) return;
  dialog.exec();
}

bool VclResponder::RunFontDialog(vcl::FontDialog& dialog) {
  const vcl::Font& model = dialog.GetFont();
  QFont font(ToUi(model.name), model.size);
  font.setBold((model.style & vcl::kFsBold) != 0);
  font.setItalic((model.style & vcl::kFsItalic) != 0);
  font.setUnderline((model.style & vcl::kFsUnderline) != 0);
  font.setStrikeOut((model.style & vcl::kFsStrikeOut) != 0);
  // Non-native, so the font window is a Qt widget under the active modal one.
  QFontDialog window(font, QApplication::activeModalWidget());
  window.setObjectName("fontDialog");
  window.setOption(QFontDialog::DontUseNativeDialog);
  // Cancel leaves the dialog's font unchanged.
  if (window.exec() != QDialog::Accepted) return false;
  const QFont chosen = window.selectedFont();
  vcl::Font result = model;  // colour and character set are not the dialog's
  result.name = FromUi(chosen.family());
  // A font sized in pixels reports -1 points, so the old size is kept.
  if (chosen.pointSize() > 0) result.size = chosen.pointSize();
  // The style is rebuilt from the four flags, so any other bit the model's style held is dropped:
  // a bold italic choice gives kFsBold | kFsItalic.
  result.style = (chosen.bold() ? vcl::kFsBold : 0u) | (chosen.italic() ? vcl::kFsItalic : 0u) |
                 (chosen.underline() ? vcl::kFsUnderline : 0u) |
                 (chosen.strikeOut() ? vcl::kFsStrikeOut : 0u);
  dialog.SetFont(result);
  return true;
}

bool VclResponder::RunPrintDialog(vcl::PrintDialog& dialog) {
  QDialog window(QApplication::activeModalWidget());
  window.setObjectName("printDialog");
  auto* form = new QFormLayout(&window);
  auto* copies = new QSpinBox(&window);
  copies->setObjectName("copies");
  // Counts run from 1 to 999; a model count below 1 shows as 1.
  copies->setRange(1, 999);
  copies->setValue(std::max(1, dialog.Copies()));
  auto* collate = new QCheckBox(&window);
  collate->setObjectName("collate");
  collate->setChecked(dialog.Collate());
  form->addRow(QObject::tr("Copies"), copies);
  form->addRow(QObject::tr("Collate"), collate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  form->addRow(buttons);
  // Cancel leaves the print settings as they were.
  if (window.exec() != QDialog::Accepted) return false;
  dialog.SetCopies(copies->value());
  dialog.SetCollate(collate->isChecked());
  return true;
}

bool VclResponder::RunSaveDialog(vcl::SaveDialog& dialog) {
  QFileDialog window(QApplication::activeModalWidget(), ToUi(dialog.Title()),
                     ToUi(dialog.InitialDir()));
  window.setObjectName("saveDialog");
  window.setOption(QFileDialog::DontUseNativeDialog);
  window.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's overwrite confirmation follows the model's prompt flag.
  window.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt());
  window.setDefaultSuffix(ToUi(dialog.DefaultExt()));
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*": the shown names carry their patterns.
  const QStringList parts = ToUi(dialog.Filter()).split('|');
  // The filter alternates names and patterns; only the names at even places are kept, since Qt
  // reads the patterns from the parentheses in each name, and a trailing name without a pattern is
  // dropped.
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
  if (!filters.isEmpty()) window.setNameFilters(filters);
  if (!dialog.FileName().empty()) window.selectFile(ToUi(dialog.FileName()));
  // Cancel, or no file chosen, leaves the file name as it was.
  if (window.exec() != QDialog::Accepted || window.selectedFiles().isEmpty()) return false;
  dialog.SetFileName(FromUi(window.selectedFiles().front()));
  return true;
}

void VclResponder::ShowPreview(const vcl::PreviewRequest& request) {
#ifdef SL_QT_PDF_PREVIEW
  // The report's own PDF; text pages are drawn into one first, removed when the window closes.
  std::string path = request.file;
  // The temporary folder lives until the function returns, so the drawn PDF is removed once the
  // preview closes.
  std::unique_ptr<QTemporaryDir> folder;
  if (path.empty()) {
    folder = std::make_unique<QTemporaryDir>();
    path = folder->isValid() ? folder->filePath("preview.pdf").toStdString() : std::string();
    // If the folder or the drawing fails, the text tabs are shown instead.
    if (path.empty() || !WriteTextPagesPdf(request.pages, path)) path.clear();
  }
  if (!path.empty()) {
    PdfPreview window(QString::fromStdString(path), request.title,
                      QApplication::activeModalWidget());
    // A PDF that does not load falls through to the text pages too.
    if (window.Loaded()) {
      window.exec();
      return;
    }
  }
#endif
  // Without a page picture: the text pages, one tab a page.
  QDialog window(QApplication::activeModalWidget());
  window.setObjectName("preview");
  window.setWindowTitle(ToUi(request.title));
  auto* layout = new QVBoxLayout(&window);
  auto* pages = new QTabWidget(&window);
  pages->setObjectName("pages");
  for (std::size_t i = 0; i < request.pages.size(); ++i) {
    auto* page = new QPlainTextEdit(ToUi(request.pages[i]), pages);
    page->setReadOnly(true);
    page->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tabs are numbered from 1.
    pages->addTab(page, QString::number(i + 1));
  }
  layout->addWidget(pages);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &window);
  QObject::connect(close, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  layout->addWidget(close);
  window.resize(640, 480);
  window.exec();
}

}  // namespace qtui
