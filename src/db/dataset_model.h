#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <optional>

#include "db/live_dataset.h"

class QTableView;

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

private:
    LiveDataset& dataset_;
    QList<GridColumn> columns_;
    bool autoEdit_ = false;
};

// Shows `model` in `view` the way every editing grid of the program works: one cell selected,
// editing on typing, Tab leaves the grid, one line per row, the columns' widths.
void SetUpDatasetGrid(QTableView* view, DatasetTableModel* model);

}  // namespace ovilar
