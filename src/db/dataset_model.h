#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QTableView>
#include <optional>

#include "db/live_dataset.h"

namespace ovilar {

// A Windows colour value (red in the lowest byte) as a QColor.
QColor WindowsColour(int bgr);
// Background of controls bound to a dataset in `state`; invalid for browsing (window colour).
QColor RecordStateColour(LiveDataset::State state);

// One grid column over a dataset column.
struct GridColumn {
    QString column;
    QString title;
    QString hint;
    int width = -1;  // -1: the view decides
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Table model of a dataset for QTableView: one line per row, flag columns as check boxes, the
// current row coloured by its record state. Editing goes through the dataset: a cell of another
// row makes it current first; typing in a browsing row starts an edit only when autoEdit is on.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetTableModel(LiveDataset& dataset, QList<GridColumn> columns, QObject* parent = nullptr);

    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool autoEdit() const { return autoEdit_; }
    const QList<GridColumn>& gridColumns() const { return columns_; }
    int columnIndex(const QString& column) const;
    LiveDataset& dataset() { return dataset_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Text of a value as the grids and fields show it (German numbers, dd.MM.yyyy dates).
    static QString DisplayText(const QVariant& value);
    // A typed text as a value of `type`: German numbers, dd.MM.yyyy dates; nullopt when it is
    // not one (letters in a number field). The empty text is NULL.
    static std::optional<QVariant> ParseInput(const QString& text, QMetaType type);

    // Whether the last typed text handed to setData was refused (not a value of its column).
    bool lastInputRefused() const { return lastInputRefused_; }

private:
    LiveDataset& dataset_;
    QList<GridColumn> columns_;
    bool autoEdit_ = false;
    bool lastInputRefused_ = false;
};

// A grid over a dataset, the way every editing grid of the program works: one cell selected,
// editing on typing, Tab leaves the grid, one line per row, the columns' widths.
//
// An open cell editor is part of the row being edited: opening one (typing, F2, a double
// click) puts its row into edit first, so every post, wherever it starts (a move, a toolbar
// button, printing, closing the window), takes the editor's text. Escape in the editor puts the
// cell's value back and ends an edit that the editor started when the row holds no change.
// Its cursor is always on the dataset's current row. Moving to another row (arrow keys, mouse,
// navigator) first hands the open cell editor's text to the row and posts it; when a check
// refuses, the cursor stays on the row being edited, which keeps its typed values.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    explicit DatasetGrid(DatasetTableModel* model, QWidget* parent = nullptr);

    DatasetTableModel* datasetModel() const { return model_; }
    // Hands the open cell editor's text to the dataset and closes the editor; false when the
    // text is not a value of its column (the editor stays open with it).
    bool commitEditor();
    // Moves the cursor to the next shown column of its row (the one before when `backwards`);
    // false when there is none.
    bool moveToNextColumn(bool backwards);
    // Tab and Shift+Tab move through the row's columns and leave the grid only from its last
    // (first) column; otherwise they leave the grid at once.
    void setTabThroughColumns(bool on) { tabThroughColumns_ = on; }

signals:
    // A key was typed into a writable cell of a row that is not being edited and that typing
    // does not edit (autoEdit off): nothing was taken.
    void typedWithoutEdit();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool focusNextPrevChild(bool next) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;

private:
    class RowGuard;
    class EditorTracker;
    void followDataset();

    DatasetTableModel* model_;
    EditorTracker* delegate_;
    bool tabThroughColumns_ = false;
    bool editStartedByEditor_ = false;  // the row's edit began with opening a cell editor
};

}  // namespace ovilar
