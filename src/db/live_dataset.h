#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "tdm1.h"

namespace ovilar {

// An editable query: the rows of a select statement, one current row, and writing back to one
// table. It stands in for the live queries of the windows (header, home rows, guest rows,
// manual evaluation rows, pass update).
//
// - The select has named parameters (":NAME"), bound with setParam; values are never pasted.
// - Columns of the select that are columns of the written table (same name) are written; the
//   others (joined columns such as the shooter's name) are read-only.
// - New rows draw their key from the generator when they are inserted.
// - States: Browse, Edit, Insert. post() writes the row (INSERT or UPDATE of changed columns)
//   and commits at once; cancel() drops the changes; remove() deletes the current row (a row
//   being edited loses its changes first; a new row that was never stored is just dropped).
// - The current row is read again from the database before an edit starts and after a post,
//   so values that triggers wrote show.
// - Hooks: a before-hook returning false refuses the operation (the row stays as it is, the
//   hook has shown its message); after-hooks run once the operation is done.
// - Moving to another row, reading the rows again, and moving the master first post what is
//   pending in edit or insert (as a data-aware navigator does); when a check refuses the post,
//   the move does not happen and the row stays in edit with its values.
// - Master–detail: a detail dataset binds a parameter to a column of its master's current
//   row, re-opens whenever the master's current row changes, and new detail rows take the
//   master's value in the link column.
// - Before a post, inputs still holding typed text (a grid's open cell editor) hand it over
//   through updatingRecord; an input whose text is no valid value refuses the post.
// - Flag columns hold "J"/"N" and are read as booleans; new rows get "N" in every flag column
//   unless a default says otherwise.
//
// Database errors are thrown as DatabaseError (already mapped by Tdm1::ErrorHandler); the
// dataset keeps its state and values, so the user can correct and post again.
class LiveDataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Operation { Edit, Insert, Post, Cancel, Delete };
    using BeforeHook = std::function<bool(LiveDataset&)>;
    using AfterHook = std::function<void(LiveDataset&)>;

    LiveDataset(Tdm1& dm, QObject* parent = nullptr);

    // Definition (before open).
    void setSelect(const QString& selectWithoutOrderBy, const QString& orderBy = QString());
    void setTable(const QString& table, const QString& keyColumn,
                  std::optional<Generator> generator);
    void setFlagColumns(const QStringList& columns);
    void setDefaults(const QVariantMap& defaults);
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    // The detail follows `master`: parameter `paramName` := master's `masterColumn`, and new rows
    // get that value in `detailColumn`.
    void setMaster(LiveDataset* master, const QString& masterColumn, const QString& paramName,
                   const QString& detailColumn);

    void setBeforeHook(Operation operation, BeforeHook hook);
    void setAfterHook(Operation operation, AfterHook hook);

    // Opening, closing, reading again.
    void open();
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    // Posts what is pending, then reads all rows again and keeps the row with the same key
    // current when it still exists. False when the post was refused (nothing was read).
    bool refresh();
    // Reads the current row again from the database (not while it is being edited).
    void refreshCurrent();

    // Rows and navigation.
    int rowCount() const { return int(rows_.size()); }
    int currentIndex() const { return current_; }
    bool isEmpty() const { return rows_.isEmpty(); }
    // Moving posts the pending edits of this dataset and of its details first, also where there
    // is no row to move to; false when a post was refused (the edited row stays current) or the
    // index is outside the rows.
    bool setCurrentIndex(int index);
    bool first() { return setCurrentIndex(0); }
    bool last() { return setCurrentIndex(rowCount() - 1); }
    bool next() { return setCurrentIndex(current_ + 1); }
    bool prior() { return setCurrentIndex(current_ - 1); }
    // Makes the first row whose `column` equals `value` current.
    bool locate(const QString& column, const QVariant& value);
    // Value of a row that is not current (for grids); the current row shows its pending edits.
    QVariant valueAt(int row, const QString& column) const;

    // Columns.
    QStringList columns() const;
    bool hasColumn(const QString& column) const;
    bool isWritable(const QString& column) const;
    bool isFlag(const QString& column) const;
    // The column's value type as the select delivers it.
    QMetaType columnType(const QString& column) const { return columnTypes_.value(column); }

    // The current row.
    QVariant value(const QString& column) const;
    bool flag(const QString& column) const;
    bool isNull(const QString& column) const;
    // Setting a value needs Edit or Insert state (call edit() first); throws DatabaseError for
    // an unknown or read-only column.
    void setValue(const QString& column, const QVariant& value);
    void setFlag(const QString& column, bool on);
    bool isModified(const QString& column) const;
    // Whether any column of the row being edited differs from the row as it was read.
    bool isRowModified() const;

    // Editing. Each returns false when a hook refused (or there is no row to edit/delete).
    State state() const { return state_; }
    bool edit();
    bool insert();  // posts pending edits, appends a new row with the defaults, makes it current
    bool post();
    void cancel();
    bool remove();
    // Posts the pending edits of this dataset and of its details; false when one was refused.
    bool postPending();
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }

signals:
    // A post is about to write the current row: inputs holding typed text hand it over now and
    // clear *accepted when their text is not a valid value.
    void updatingRecord(bool* accepted);
    void stateChanged(LiveDataset::State state);
    // The current row changed to another row, or its values changed.
    void currentChanged();
    // Rows were read anew (open, refresh, master moved).
    void rowsReset();
    // One row's values changed (post, refreshCurrent, setValue).
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);

private:
    bool runBefore(Operation operation);
    void runAfter(Operation operation);
    void setState(State state);
    std::optional<QVariantMap> readByKey(const QVariant& key);
    void readTableColumns();
    bool postDetails();

    Tdm1& dm_;
    QString select_;
    QString orderBy_;
    QString table_;
    QString keyColumn_;
    std::optional<Generator> generator_;
    QSet<QString> flagColumns_;
    QVariantMap defaults_;
    QVariantMap params_;
    LiveDataset* master_ = nullptr;
    QString masterColumn_;
    QString masterParam_;
    QString detailColumn_;
    QList<QPointer<LiveDataset>> details_;
    QHash<int, BeforeHook> beforeHooks_;
    QHash<int, AfterHook> afterHooks_;
    QStringList columns_;
    QHash<QString, QMetaType> columnTypes_;
    QSet<QString> writable_;
    QSet<QString> charColumns_;
    QSet<QString> requiredColumns_;
    QList<QVariantMap> rows_;
    QVariantMap original_;  // the current row as read, while editing
    int current_ = -1;
    int indexBeforeInsert_ = -1;
    State state_ = State::Inactive;
};

}  // namespace ovilar
