#include "dataset_model.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "common/interaction.h"
#include "common/platform.h"

namespace ovilar {

// The lowest byte is red, the next green, the third blue: 11206655 is 0xAAFFFF and gives red 255,
// green 255, blue 170, a light yellow.
QColor WindowsColour(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QColor RecordStateColour(LiveDataset::State state) {
    switch (state) {
        case LiveDataset::State::Edit:
            return WindowsColour(11206655);
        case LiveDataset::State::Insert:
            return WindowsColour(11206570);
        default:
            return QColor();
    }
}

// The model keeps a reference to the dataset, not a copy, so the dataset must outlive it.
DatasetTableModel::DatasetTableModel(LiveDataset& dataset, QList<GridColumn> columns,
                                     QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    // A reset makes the view forget its cursor. The dataset follows each of these three signals
    // with currentChanged, and followDataset then sets the cursor again.
    auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(&dataset_, &LiveDataset::rowsReset, this, reset);
    connect(&dataset_, &LiveDataset::rowInserted, this, reset);
    connect(&dataset_, &LiveDataset::rowRemoved, this, reset);
    connect(&dataset_, &LiveDataset::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    // Background and editability of the current row depend on the record state, so a change of
    // state repaints that row although no value changed.
    connect(&dataset_, &LiveDataset::stateChanged, this, [this] {
        if (dataset_.currentIndex() >= 0)
            emit dataChanged(index(dataset_.currentIndex(), 0),
                             index(dataset_.currentIndex(), columnCount() - 1));
    });
}

int DatasetTableModel::columnIndex(const QString& column) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].column == column)
            return i;
    return -1;
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataset_.rowCount();
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// NULL shows as an empty text. Doubles are written without an exponent and with no more decimals
// than they need, so 12.50 appears as 12,5.
QString DatasetTableModel::DisplayText(const QVariant& value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
        case QMetaType::Double: {
            QLocale german(QLocale::German);
            german.setNumberOptions(QLocale::OmitGroupSeparator);  // 1163 rings, not 1.163
            return german.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
        }
        case QMetaType::QDate:
            return FormatDate(value.toDate());
        case QMetaType::QDateTime:
            return FormatDateTime(value.toDateTime());
        default:
            return value.toString();
    }
}

std::optional<QVariant> DatasetTableModel::ParseInput(const QString& text, QMetaType type) {
    if (text.isEmpty())
        return QVariant(type);
    const QLocale german(QLocale::German);
    bool ok = false;
    switch (type.id()) {
        case QMetaType::Int: {
            // Beyond the column's range is no value either: the driver would write it cut.
            const int number = german.toInt(text, &ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        case QMetaType::LongLong: {
            const qlonglong number = german.toLongLong(text, &ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        case QMetaType::Double: {
            const double number = german.toDouble(text, &ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        case QMetaType::QDate: {
            const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
            return date.isValid() ? std::optional<QVariant>(date) : std::nullopt;
        }
        default:
            return QVariant(text);
    }
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const GridColumn& spec = columns_[index.column()];
    const QVariant value = dataset_.valueAt(index.row(), spec.column);
    const bool flag = dataset_.isFlag(spec.column);
    switch (role) {
        case Qt::DisplayRole:
            // Flag cells give no text, only a check state; otherwise the stored letter would stand
            // beside the check box.
            return flag ? QVariant() : QVariant(DisplayText(value));
        case Qt::EditRole:
            // The editor starts with the text the cell shows, in the German form that ParseInput
            // reads.
            return flag ? QVariant() : QVariant(DisplayText(value));
        case Qt::CheckStateRole:
            if (!flag)
                return {};
            // NULL and every text other than "J" show as unchecked.
            return value.toString() == QLatin1String("J") ? Qt::Checked : Qt::Unchecked;
        case Qt::BackgroundRole:
            // While browsing, RecordStateColour returns an invalid colour, so even the current row
            // falls through to the view's own background.
            if (index.row() == dataset_.currentIndex()) {
                const QColor colour = RecordStateColour(dataset_.state());
                if (colour.isValid())
                    return colour;
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(spec.alignment);
        default:
            return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The row header and sections out of range go to the base class, which numbers the rows.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    if (role == Qt::ToolTipRole && !columns_[section].hint.isEmpty())
        return columns_[section].hint;
    return {};
}

// Columns that the written table lacks, such as joined ones, can be selected but not edited.
Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QString& column = columns_[index.column()].column;
    if (!dataset_.isWritable(column))
        return result;
    const bool editing = dataset_.state() == LiveDataset::State::Edit ||
                         dataset_.state() == LiveDataset::State::Insert;
    // During an edit only the row being edited takes input. While browsing with autoEdit on, all
    // rows do, because the grid makes a row current before its cell is edited. Flag cells become
    // checkable, not editable, so no text editor opens on them.
    if ((editing && index.row() == dataset_.currentIndex()) || (!editing && autoEdit_))
        result |= dataset_.isFlag(column) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    lastInputRefused_ = false;
    // Values go into the current row only: the grid makes a row current before it edits it.
    if (!index.isValid() || index.row() != dataset_.currentIndex() ||
        !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const QString& column = columns_[index.column()].column;
    try {
        if (dataset_.state() == LiveDataset::State::Browse && !(autoEdit_ && dataset_.edit()))
            return false;
        if (dataset_.isFlag(column)) {
            if (role != Qt::CheckStateRole)
                return false;
            dataset_.setFlag(column, value.toInt() == Qt::Checked);
            return true;
        }
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString().trimmed();
        std::optional<QVariant> typed = ParseInput(text, dataset_.columnType(column));
        if (!typed) {
            lastInputRefused_ = true;
            // "Präz." ends the sentence itself.
            QString title = columns_[index.column()].title;
            if (!title.endsWith(QLatin1Char('.')))
                title += QLatin1Char('.');
            ShowInfo(QStringLiteral("\"%1\" ist kein gültiger Wert für %2").arg(text, title));
            return false;
        }
        dataset_.setValue(column, *typed);
        return true;
    } catch (const DatabaseError& error) {
        lastInputRefused_ = true;
        ShowError(error);
        return false;
    }
}

// Remembers the cell editor that is open, so its text can be handed over before a post, and
// keeps a refused text in its editor where Qt would close it: when the focus moves on within
// the window, and on Tab or Enter.
class DatasetGrid::EditorTracker : public QStyledItemDelegate {
public:
    explicit EditorTracker(DatasetGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        return editor;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // The editor being destroyed may be an older one than the editor tracked now; clearing the
        // pointer without this test would lose the newer one.
        if (editor_ == editor)
            editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    QWidget* editor() const { return editor_; }

protected:
    // Events of the tracked editor that are dealt with here must not reach the base delegate,
    // which commits and closes the editor on a lost focus, Tab or Enter, even when the model has
    // refused the text.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!editor_ || object != editor_)
            return QStyledItemDelegate::eventFilter(object, event);
        if (event->type() == QEvent::FocusOut) {
            // A message box or a menu takes the focus for a moment: the editor stays open.
            // Moving within the grid hands the text over as the cursor moves.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            QWidget* focus = QApplication::focusWidget();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                focus != grid_ && focus != editor_ && !editor_->isAncestorOf(focus)) {
                // Once the focus has moved: a message and a focus change in the middle of
                // Qt's own focus change would break it.
                QTimer::singleShot(0, grid_, [grid = grid_] { grid->commitEditor(); });
            }
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // On a refusal the key is swallowed and the editor stays. On success the editor is
            // already closed when the grid receives Tab, so the grid moves on as if no editor had
            // been open.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                key == Qt::Key_Enter) {
                // Tab goes on from the grid: to the next column or the next control.
                if (grid_->commitEditor() && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
                    QCoreApplication::sendEvent(grid_, event);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DatasetGrid* grid_;
    mutable QPointer<QWidget> editor_;
};

// Every move of the cursor hands the open editor's text over first, and a move to another row
// goes through the dataset, which posts the row being left; a refusal keeps the cursor.
class DatasetGrid::RowGuard : public QItemSelectionModel {
public:
    // Reads grid->model_, so the grid must have set that member before it creates the guard.
    RowGuard(DatasetGrid* grid) : QItemSelectionModel(grid->model_, grid), grid_(grid) {}

    // Moving from row 2, column 1 to row 5, column 3 runs through here twice: the dataset's move
    // to row 5 raises currentChanged, followDataset calls this method for row 5, column 1, and
    // then the outer call goes on to column 3. The inner call does not ask the dataset again, as
    // its row is already current there.
    void setCurrentIndex(const QModelIndex& index,
                         QItemSelectionModel::SelectionFlags command) override {
        LiveDataset& rows = grid_->model_->dataset();
        if (index.isValid() && index != currentIndex()) {
            // Stays false unless the lambda gets to its end, so an exception that breaks off the
            // commit or the post counts as a refusal.
            bool moved = false;
            RunGuarded([&] {
                moved = grid_->commitEditor() &&
                        (rows.currentIndex() < 0 || index.row() == rows.currentIndex() ||
                         rows.setCurrentIndex(index.row()));
            });
            if (!moved) {
                // Applying the command to the old cell keeps the selection on the row that could
                // not be left.
                QItemSelectionModel::setCurrentIndex(currentIndex(), command);
                return;
            }
        }
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    DatasetGrid* grid_;
};

DatasetGrid::DatasetGrid(DatasetTableModel* model, QWidget* parent)
    : QTableView(parent), model_(model), delegate_(new EditorTracker(this)) {
    setModel(model);
    QItemSelectionModel* defaultSelection = selectionModel();
    setSelectionModel(new RowGuard(this));
    delete defaultSelection;
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    const QList<GridColumn>& columns = model->gridColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    }
    LiveDataset& rows = model->dataset();
    connect(&rows, &LiveDataset::currentChanged, this, &DatasetGrid::followDataset);
    connect(&rows, &LiveDataset::updatingRecord, this, [this](bool* accepted) {
        if (!commitEditor())
            *accepted = false;
    });
    // A cancelled edit takes the open editor's text with it.
    connect(&rows, &LiveDataset::stateChanged, this, [this](LiveDataset::State state) {
        if (state != LiveDataset::State::Edit)
            editStartedByEditor_ = false;
        if (QWidget* editor = delegate_->editor(); editor && state == LiveDataset::State::Browse)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    });
}

bool DatasetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    LiveDataset& rows = model_->dataset();
    // A key typed while the grid has the focus and its editor is open (a click beside a refused
    // text) goes on into the editor; Qt would only give the editor the focus and drop the key.
    if (QWidget* editor = delegate_->editor();
        editor && state() == QAbstractItemView::EditingState && index == currentIndex() &&
        trigger == AnyKeyPressed && event) {
        editor->setFocus();
        QCoreApplication::sendEvent(editor, event);
        return true;
    }
    const bool opensEditor = index.isValid() && state() != QAbstractItemView::EditingState &&
                             (trigger == AllEditTriggers || (editTriggers() & trigger)) &&
                             !rows.isFlag(model_->gridColumns()[index.column()].column);
    // An editor opens on the cursor's cell only: a click whose move was refused leaves the
    // cursor on the row being edited, and its double click must not edit the cell clicked.
    if (opensEditor && index != currentIndex())
        return false;
    if (!opensEditor || rows.state() != LiveDataset::State::Browse)
        return QTableView::edit(index, trigger, event);
    if (!(model_->flags(index) & Qt::ItemIsEditable)) {
        if (rows.isWritable(model_->gridColumns()[index.column()].column))
            emit typedWithoutEdit();
        return false;
    }
    // The editor belongs to the row being edited: the edit starts before the editor opens (a
    // sent report asks first), so every later post takes what is typed into it.
    if (index.row() != rows.currentIndex())
        return false;
    const QPersistentModelIndex cell(index);
    bool started = false;
    RunGuarded([&] { started = rows.edit(); });
    if (!started || !cell.isValid())
        return false;
    const bool opened = QTableView::edit(cell, trigger, event);
    if (!opened)
        RunGuarded([&] { rows.cancel(); });
    editStartedByEditor_ = opened;
    return opened;
}

void DatasetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // Escape put the cell's value back; an edit the editor started and that holds no change
    // ends with it ("Bearbeiten" keeps its edit).
    LiveDataset& rows = model_->dataset();
    if (hint == QAbstractItemDelegate::RevertModelCache && editStartedByEditor_ &&
        rows.state() == LiveDataset::State::Edit && !rows.isRowModified())
        RunGuarded([&] { rows.cancel(); });
}

// Compares rows only. The dataset also raises currentChanged when a value of the same row changes,
// and the cursor must then stay in its column.
void DatasetGrid::followDataset() {
    const int row = model_->dataset().currentIndex();
    const QModelIndex current = currentIndex();
    if (row >= 0 && current.row() != row)
        selectionModel()->setCurrentIndex(
            model_->index(row, current.isValid() ? current.column() : 0),
            QItemSelectionModel::ClearAndSelect);
}

// commitData runs through the delegate into setData before it returns, so lastInputRefused
// describes this very text. With no editor open there is nothing to hand over, which counts as
// success.
bool DatasetGrid::commitEditor() {
    QWidget* editor = delegate_->editor();
    if (!editor || state() != QAbstractItemView::EditingState)
        return true;
    commitData(editor);
    if (model_->lastInputRefused()) {
        editor->setFocus();
        return false;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Hidden columns and columns of width 0 are skipped: with columns 0 to 3 and column 2 at width 0,
// Tab goes from 1 to 3, and from 3 the result is false. Once a column is found the result is true,
// even if RowGuard holds the cursor back, so the focus stays in the grid.
bool DatasetGrid::moveToNextColumn(bool backwards) {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    const int step = backwards ? -1 : 1;
    for (int column = current.column() + step; column >= 0 && column < model_->columnCount();
         column += step) {
        if (!isColumnHidden(column) && columnWidth(column) > 0) {
            setCurrentIndex(model_->index(current.row(), column));
            return true;
        }
    }
    return false;
}

bool DatasetGrid::focusNextPrevChild(bool next) {
    if (tabThroughColumns_ && moveToNextColumn(!next))
        return true;
    return QTableView::focusNextPrevChild(next);
}

QModelIndex DatasetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The open editor's text goes into the row before the cursor leaves the cell; a refused
    // text keeps the cursor and the editor where they are.
    if (!commitEditor())
        return currentIndex();
    return QTableView::moveCursor(action, modifiers);
}

void DatasetGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    // A click on a row the cursor could not move to selects nothing there.
    const int row = model_->dataset().currentIndex();
    // After a refused click on row 5 with the dataset still on row 2, the corners lie in row 5,
    // and the selection is put on the centre of the current cell instead.
    const QRect area = rect.normalized();
    const QModelIndex top = indexAt(area.topLeft());
    const QModelIndex bottom = indexAt(area.bottomRight());
    if (row >= 0 &&
        ((top.isValid() && top.row() != row) || (bottom.isValid() && bottom.row() != row))) {
        const QRect current = visualRect(currentIndex());
        QTableView::setSelection(QRect(current.center(), current.center()), command);
        return;
    }
    QTableView::setSelection(rect, command);
}

}  // namespace ovilar
