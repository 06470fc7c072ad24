/*
 * Keeps the rows of a select in memory with one current row, and writes changes of that row to one
 * table. open() leads to Browse, edit() and insert() lead to Edit and Insert, and a successful
 * post() or cancel() leads back. original_ holds the row as the edit found it: post() derives its
 * UPDATE from the difference and cancel() restores it. Before-hooks can veto an operation,
 * after-hooks run once it is done. A detail dataset reopens when its master's linking value
 * changes, and setCurrentIndex() and refresh() post pending details first. The select and table
 * must be set before open().
 */
#include "live_dataset.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/interaction.h"

namespace ovilar {

namespace {

// CHAR values come blank-padded from the engine ("J   "); the padding is not part of the
// value. `charColumns` are the CHAR columns of the written table and the flag columns, so a
// read-only select's flags are trimmed too.
QVariantMap readRow(const QSqlQuery& query, const QSet<QString>& charColumns) {
    QVariantMap row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        QVariant value = query.value(i);
        if (charColumns.contains(record.fieldName(i)) && !value.isNull()) {
            // Only trailing blanks go. A value of nothing but blanks ends as an empty text, which
            // is still not NULL.
            QString text = value.toString();
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            value = text;
        }
        row.insert(record.fieldName(i), value);
    }
    return row;
}

// Two values are the same for change detection when both are NULL or both equal.
bool same(const QVariant& a, const QVariant& b) {
    // NULL equals only NULL here, so changing a field from NULL to an empty text counts as a
    // change.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

}  // namespace

LiveDataset::LiveDataset(Tdm1& dm, QObject* parent) : QObject(parent), dm_(dm) {}

void LiveDataset::setSelect(const QString& selectWithoutOrderBy, const QString& orderBy) {
    select_ = selectWithoutOrderBy;
    orderBy_ = orderBy;
}

void LiveDataset::setTable(const QString& table, const QString& keyColumn,
                           std::optional<Generator> generator) {
    table_ = table;
    keyColumn_ = keyColumn;
    generator_ = generator;
}

void LiveDataset::setFlagColumns(const QStringList& columns) {
    flagColumns_ = QSet<QString>(columns.begin(), columns.end());
}

void LiveDataset::setDefaults(const QVariantMap& defaults) {
    defaults_ = defaults;
}

void LiveDataset::setParam(const QString& name, const QVariant& value) {
    params_.insert(name, value);
}

QVariant LiveDataset::param(const QString& name) const {
    return params_.value(name);
}

// `master` must not be null. The detail follows it by signals: currentChanged may reopen the
// detail, and the master's Inactive state closes it, which passes on to the detail's own details
// in the same way.
void LiveDataset::setMaster(LiveDataset* master, const QString& masterColumn,
                            const QString& paramName, const QString& detailColumn) {
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterColumn_ = masterColumn;
    masterParam_ = paramName;
    detailColumn_ = detailColumn;
    master_->details_.append(this);
    connect(master_, &LiveDataset::currentChanged, this, [this] {
        if (!isOpen())
            return;
        const QVariant link = master_->isEmpty() ? QVariant() : master_->value(masterColumn_);
        // The master emits currentChanged for every setValue() too. Comparing the link with the
        // parameter last used avoids a new query, and the loss of the cursor, while the master row
        // is merely being typed into.
        if (same(link, params_.value(masterParam_)))
            return;
        // The master posts its details before it moves; a row still in edit here belongs to a
        // master row that is gone (deleted or read anew), so it cannot be kept. No exception
        // leaves this slot.
        if (isEditing()) {
            try {
                post();
            } catch (const DatabaseError& error) {
                ShowError(error);
            }
            cancel();  // nothing left when the post went through
        }
        open();
    });
    connect(master_, &LiveDataset::stateChanged, this, [this](State state) {
        if (state == State::Inactive)
            close();
    });
}

void LiveDataset::setBeforeHook(Operation operation, BeforeHook hook) {
    beforeHooks_.insert(int(operation), std::move(hook));
}

void LiveDataset::setAfterHook(Operation operation, AfterHook hook) {
    afterHooks_.insert(int(operation), std::move(hook));
}

// An operation without a hook is allowed; a hook that returns false stops it before anything is
// changed.
bool LiveDataset::runBefore(Operation operation) {
    const auto hook = beforeHooks_.constFind(int(operation));
    return hook == beforeHooks_.cend() || (*hook)(*this);
}

void LiveDataset::runAfter(Operation operation) {
    const auto hook = afterHooks_.constFind(int(operation));
    if (hook != afterHooks_.cend())
        (*hook)(*this);
}

// Listeners hear of real changes only: reopening a dataset that is already in Browse emits
// rowsReset and currentChanged, but no stateChanged.
void LiveDataset::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

// Replaces all rows and puts the cursor on the first one, or at -1 when there is none. A row still
// in edit is dropped without a post or a hook, so callers settle it first, as refresh() does with
// postPending().
void LiveDataset::open() {
    if (master_)
        params_.insert(masterParam_,
                       master_->isEmpty() ? QVariant() : master_->value(masterColumn_));
    QString sql = select_;
    if (!orderBy_.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy_;
    QSqlQuery query = dm_.Execute(sql, params_);
    // This must come before the rows are read, because charColumns_ decides which values readRow()
    // trims. Once writable_ is filled, later opens skip the query.
    if (writable_.isEmpty() && !table_.isEmpty())
        readTableColumns();
    const QSqlRecord record = query.record();
    columns_.clear();
    for (int i = 0; i < record.count(); ++i) {
        columns_ << record.fieldName(i);
        columnTypes_.insert(record.fieldName(i), record.field(i).metaType());
    }
    rows_.clear();
    const QSet<QString> padded = charColumns_ | flagColumns_;
    while (query.next())
        rows_.append(readRow(query, padded));
    current_ = rows_.isEmpty() ? -1 : 0;
    original_.clear();
    setState(State::Browse);
    emit rowsReset();
    emit currentChanged();
}

// Fills the column sets from the system tables. The table name is compared as stored there, upper
// case for names created without quotes. Select columns that do not belong to the table, such as
// joined or computed ones under names of their own, do not get into writable_ and so stay
// read-only.
void LiveDataset::readTableColumns() {
    // Field type 14 is CHAR; the null flag sits on the column or on its domain.
    QSqlQuery query = dm_.Execute(
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                       "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS RF "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = :TABLENAME"),
        {{QStringLiteral("TABLENAME"), table_}});
    while (query.next()) {
        const QString column = query.value(0).toString();
        writable_.insert(column);
        if (query.value(1).toInt() == 14)
            charColumns_.insert(column);
        if (query.value(2).toInt() == 1)
            requiredColumns_.insert(column);
    }
}

// Drops the rows and any unposted edit without asking a hook.
void LiveDataset::close() {
    if (state_ == State::Inactive)
        return;
    rows_.clear();
    original_.clear();
    current_ = -1;
    // The state changes before currentChanged is emitted, so details are already closed by then
    // and do not query for a master that has no rows.
    setState(State::Inactive);
    emit rowsReset();
    emit currentChanged();
}

// False means that a pending row was refused and nothing was read anew. Otherwise the cursor
// returns to the row with the same key; if that row is gone, it stays on the first one, and the
// result is still true.
bool LiveDataset::refresh() {
    if (!postPending())
        return false;
    const QVariant key = isEmpty() ? QVariant() : value(keyColumn_);
    open();
    if (!key.isNull())
        locate(keyColumn_, key);
    return true;
}

// Reads one row through the dataset's own select, so joined and computed columns come along. For
// the key ID, "SELECT ID, NAME FROM T" becomes "SELECT * FROM (SELECT ID, NAME FROM T) D WHERE
// D.ID = :OVILAR_KEY". The select must therefore contain the key column. The result is nullopt
// when the row is deleted or no longer meets the select's conditions.
std::optional<QVariantMap> LiveDataset::readByKey(const QVariant& key) {
    QVariantMap params = params_;
    params.insert(QStringLiteral("OVILAR_KEY"), key);
    QSqlQuery query =
        dm_.Execute(QStringLiteral("SELECT * FROM (") + select_ + QStringLiteral(") D WHERE D.") +
                        keyColumn_ + QStringLiteral(" = :OVILAR_KEY"),
                    params);
    if (!query.next())
        return std::nullopt;
    return readRow(query, charColumns_ | flagColumns_);
}

void LiveDataset::refreshCurrent() {
    // Pending edits are never overwritten.
    if (current_ < 0 || state_ != State::Browse || value(keyColumn_).isNull())
        return;
    // A row that is not found keeps its values in memory and no signal is emitted.
    if (const auto row = readByKey(value(keyColumn_))) {
        rows_[current_] = *row;
        emit rowChanged(current_);
        emit currentChanged();
    }
}

bool LiveDataset::setCurrentIndex(int index) {
    // A navigator button posts even where it cannot move ("Nächster Datensatz" on the last row):
    // what the user typed is stored by every click that would leave the row.
    const int rowsBefore = rowCount();
    if (!postPending())
        return false;  // refused: the check has said why, the row stays in edit
    // Checked against the count before the post, because the caller chose the index from the rows
    // it saw then.
    if (index < 0 || index >= rowsBefore)
        return false;
    // New rows stand last, so dropping one shifts no other index. With 5 rows and the new one at
    // index 4, a request for 4 becomes 3; if it was the only row, the index becomes -1 and the
    // result is false.
    if (rowCount() < rowsBefore && index >= rowCount())  // an empty new row was dropped
        index = rowCount() - 1;
    if (index >= 0 && index != current_) {
        current_ = index;
        emit currentChanged();
    }
    return index >= 0;
}

// Goes down the whole chain, since each detail's postPending() posts its own details too. The
// first refusal ends the loop; details posted before it stay posted. Details that were destroyed
// are null in their QPointer and are skipped.
bool LiveDataset::postDetails() {
    for (const QPointer<LiveDataset>& detail : std::as_const(details_))
        if (detail && !detail->postPending())
            return false;
    return true;
}

// The own row goes first, so that a new master row is stored before the detail rows that refer to
// it.
bool LiveDataset::postPending() {
    if (isEditing()) {
        post();
        // The state decides, not the result of post(): when a hook has cancelled an empty new row,
        // post() returns false, yet nothing is left that could hold up the move.
        if (isEditing())
            return false;
    }
    return postDetails();
}

// Finds the first match, and a NULL finds the first row with NULL. Moving there posts pending
// edits, so false can mean either no match or a refused post.
bool LiveDataset::locate(const QString& column, const QVariant& wanted) {
    for (int i = 0; i < rows_.size(); ++i)
        if (same(rows_[i].value(column), wanted))
            return setCurrentIndex(i);
    return false;
}

QVariant LiveDataset::valueAt(int row, const QString& column) const {
    // A row out of range or an unknown column gives an invalid QVariant, which counts as NULL for
    // the callers.
    return row >= 0 && row < rows_.size() ? rows_[row].value(column) : QVariant();
}

QStringList LiveDataset::columns() const {
    return columns_;
}

bool LiveDataset::hasColumn(const QString& column) const {
    return columns_.contains(column);
}

bool LiveDataset::isWritable(const QString& column) const {
    return writable_.contains(column);
}

bool LiveDataset::isFlag(const QString& column) const {
    return flagColumns_.contains(column);
}

QVariant LiveDataset::value(const QString& column) const {
    return valueAt(current_, column);
}

bool LiveDataset::flag(const QString& column) const {
    // NULL and any text other than "J" count as off. The comparison relies on readRow() having
    // trimmed the padding.
    return value(column).toString() == QLatin1String("J");
}

bool LiveDataset::isNull(const QString& column) const {
    return value(column).isNull();
}

void LiveDataset::setValue(const QString& column, const QVariant& newValue) {
    if (!isEditing())
        throw DatabaseError(QStringLiteral("Der Datensatz ist nicht im Bearbeitungsmodus."));
    // A column must belong both to the written table and to the select; post() would not write it
    // otherwise.
    if (!isWritable(column) || !hasColumn(column))
        throw DatabaseError(
            QStringLiteral("Die Spalte %1 kann nicht geändert werden.").arg(column));
    rows_[current_].insert(column, newValue);
    emit rowChanged(current_);
    emit currentChanged();
}

void LiveDataset::setFlag(const QString& column, bool on) {
    setValue(column, on ? QStringLiteral("J") : QStringLiteral("N"));
}

bool LiveDataset::isModified(const QString& column) const {
    return isEditing() && !same(value(column), original_.value(column));
}

// A new row is compared with its prepared state, so defaults, the master link and the drawn key do
// not count as changes until something is typed.
bool LiveDataset::isRowModified() const {
    if (!isEditing())
        return false;
    for (const QString& column : columns_)
        if (isModified(column))
            return true;
    return false;
}

bool LiveDataset::edit() {
    // An edit already under way counts as success; original_ is kept and no hook runs again.
    if (isEditing())
        return true;
    if (state_ != State::Browse || current_ < 0 || !runBefore(Operation::Edit))
        return false;
    // Reread while the state is still Browse, as refreshCurrent() does nothing in an edit, and
    // before original_ is copied. If the row was loaded with 5 and the table now holds 7, the edit
    // starts from 7.
    refreshCurrent();
    original_ = rows_[current_];
    setState(State::Edit);
    runAfter(Operation::Edit);
    return true;
}

bool LiveDataset::insert() {
    // As a move does, a new row first posts the row being edited; what the user types next must
    // not go into that row.
    if (!postPending() || state_ != State::Browse || !runBefore(Operation::Insert))
        return false;
    QVariantMap row;
    // Later steps win over earlier ones: NULL or "N", then the defaults, then the link to the
    // master, then the generated key.
    for (const QString& column : std::as_const(columns_))
        row.insert(column, isFlag(column) ? QVariant(QStringLiteral("N")) : QVariant());
    for (auto it = defaults_.cbegin(); it != defaults_.cend(); ++it)
        row.insert(it.key(), it.value());
    if (master_ && !master_->isEmpty())
        row.insert(detailColumn_, master_->value(masterColumn_));
    // The key is drawn at once, so checks before the post can tell the new row from others.
    if (generator_)
        row.insert(keyColumn_, dm_.NextGeneratorValue(*generator_));
    rows_.append(row);
    // cancel() returns the cursor to this index.
    indexBeforeInsert_ = current_;
    current_ = int(rows_.size()) - 1;
    // Copied once the row is complete, so that isRowModified() starts out false.
    original_ = row;
    emit rowInserted(current_);
    setState(State::Insert);
    emit currentChanged();
    runAfter(Operation::Insert);
    return true;
}

bool LiveDataset::post() {
    if (!isEditing())
        return false;
    bool accepted = true;
    // Receivers can hand over their last input or refuse through the flag. This comes before the
    // hook, so the hook checks the final values.
    emit updatingRecord(&accepted);
    if (!accepted || !runBefore(Operation::Post))
        return false;
    QVariantMap& row = rows_[current_];
    if (state_ == State::Insert) {
        QStringList names;
        QVariantMap params;
        for (const QString& column : std::as_const(columns_)) {
            if (!isWritable(column) || row.value(column).isNull())
                continue;  // NULLs are left to the table's own defaults
            names << column;
            params.insert(QStringLiteral("P_") + column, row.value(column));
        }
        QStringList placeholders;
        for (const QString& column : std::as_const(names))
            placeholders << QStringLiteral(":P_") + column;
        dm_.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table_, names.join(QStringLiteral(", ")),
                             placeholders.join(QStringLiteral(", "))),
                    params);
    } else {
        QStringList assignments;
        // The old key finds the stored row even when the key column itself was changed.
        QVariantMap params{{QStringLiteral("OVILAR_KEY"), original_.value(keyColumn_)}};
        for (const QString& column : std::as_const(columns_)) {
            // Only changed columns are written, so what others stored meanwhile in the remaining
            // columns survives. If just NAME changed, the statement is "UPDATE T SET NAME =
            // :P_NAME WHERE ID = :OVILAR_KEY".
            if (!isWritable(column) || same(row.value(column), original_.value(column)))
                continue;
            // The driver would write a NULL into a required column as 0 instead of refusing it.
            if (row.value(column).isNull() && requiredColumns_.contains(column))
                throw DatabaseError(
                    QStringLiteral("Das Feld %1 darf nicht leer sein.").arg(column));
            assignments << column + QStringLiteral(" = :P_") + column;
            params.insert(QStringLiteral("P_") + column, row.value(column));
        }
        // An edit without changes needs no statement but still ends normally, including the
        // after-hook.
        if (!assignments.isEmpty())
            dm_.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OVILAR_KEY")
                            .arg(table_, assignments.join(QStringLiteral(", ")), keyColumn_),
                        params);
    }
    // An exception above skips this, which leaves the row in edit with its typed values and
    // original_ intact, so it can be corrected or cancelled.
    original_.clear();
    setState(State::Browse);
    // Needs the Browse state set just before. It brings in values that the table's defaults or
    // triggers filled in.
    refreshCurrent();
    // Emitted here as well, because refreshCurrent() is silent when it does not find the row.
    emit rowChanged(current_);
    runAfter(Operation::Post);
    return true;
}

void LiveDataset::cancel() {
    if (!isEditing())
        return;
    // A veto leaves the row in edit, so callers that need it ended must check isEditing()
    // afterwards.
    if (!runBefore(Operation::Cancel))
        return;
    if (state_ == State::Insert) {
        const int removed = current_;
        rows_.removeAt(removed);
        // With 5 stored rows and the cursor on 2 before the insert, the cursor goes back to 2. If
        // there were no rows before, it becomes -1.
        current_ = rows_.isEmpty() ? -1 : qBound(0, indexBeforeInsert_, rowCount() - 1);
        emit rowRemoved(removed);
    } else {
        rows_[current_] = original_;
        emit rowChanged(current_);
    }
    original_.clear();
    setState(State::Browse);
    emit currentChanged();
    runAfter(Operation::Cancel);
}

bool LiveDataset::remove() {
    // Pending detail rows are posted first, and one that is refused stops the deletion.
    if (state_ == State::Inactive || current_ < 0 || !postDetails() ||
        !runBefore(Operation::Delete))
        return false;
    // The user asked for the row to go: what was typed into it goes with it, and a new row that
    // was never stored is gone once its edit is dropped.
    if (isEditing()) {
        // Noted before cancel(), which sets the state to Browse in both cases.
        const bool stored = state_ == State::Edit;
        cancel();
        if (isEditing())
            return false;
        // cancel() has already removed the new row and moved the cursor; a DELETE has nothing to
        // find.
        if (!stored) {
            runAfter(Operation::Delete);
            return true;
        }
    }
    // Runs before the row leaves the list, so an exception keeps the list in step with the table.
    dm_.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :OVILAR_KEY").arg(table_, keyColumn_),
                {{QStringLiteral("OVILAR_KEY"), value(keyColumn_)}});
    const int removed = current_;
    rows_.removeAt(removed);
    // The cursor goes to the row that followed, or to the new last one: of 5 rows, deleting index
    // 1 keeps 1, deleting 4 gives 3.
    current_ = rows_.isEmpty() ? -1 : qMin(removed, rowCount() - 1);
    emit rowRemoved(removed);
    emit currentChanged();
    runAfter(Operation::Delete);
    return true;
}

}  // namespace ovilar
