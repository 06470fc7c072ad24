#include "dataset_model.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include "common/interaction.h"
#include "common/platform.h"

namespace ovilar {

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

DatasetTableModel::DatasetTableModel(LiveDataset& dataset, QList<GridColumn> columns,
                                     QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(&dataset_, &LiveDataset::rowsReset, this, reset);
    connect(&dataset_, &LiveDataset::rowInserted, this, reset);
    connect(&dataset_, &LiveDataset::rowRemoved, this, reset);
    connect(&dataset_, &LiveDataset::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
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
        case QMetaType::Int:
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
            return flag ? QVariant() : QVariant(DisplayText(value));
        case Qt::EditRole:
            return flag ? QVariant() : QVariant(DisplayText(value));
        case Qt::CheckStateRole:
            if (!flag)
                return {};
            return value.toString() == QLatin1String("J") ? Qt::Checked : Qt::Unchecked;
        case Qt::BackgroundRole:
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
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    if (role == Qt::ToolTipRole && !columns_[section].hint.isEmpty())
        return columns_[section].hint;
    return {};
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QString& column = columns_[index.column()].column;
    if (!dataset_.isWritable(column))
        return result;
    const bool editing = dataset_.state() == LiveDataset::State::Edit ||
                         dataset_.state() == LiveDataset::State::Insert;
    if ((editing && index.row() == dataset_.currentIndex()) || (!editing && autoEdit_))
        result |= dataset_.isFlag(column) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const QString& column = columns_[index.column()].column;
    try {
        if (index.row() != dataset_.currentIndex() && !dataset_.setCurrentIndex(index.row()))
            return false;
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
            ShowInfo(QStringLiteral("\"%1\" ist kein gültiger Wert für %2.")
                         .arg(text, columns_[index.column()].title));
            return false;
        }
        dataset_.setValue(column, *typed);
        return true;
    } catch (const DatabaseError& error) {
        interaction().showError(error.message());
        return false;
    }
}

void SetUpDatasetGrid(QTableView* view, DatasetTableModel* model) {
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setTabKeyNavigation(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    const QList<GridColumn>& columns = model->gridColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width > 0)
            view->setColumnWidth(i, columns[i].width);
    }
}

}  // namespace ovilar
