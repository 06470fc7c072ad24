/*
 * Checks a simulated user's random typing against the season file, one step at a time. beginStep()
 * photographs the visible grids, the test then declares what its action does and performs it, and
 * endStep() reads the file afresh and returns each broken promise as a text. Open editor texts and
 * unstored row values seen by one endStep() are what the next one looks for, so steps must not be
 * skipped or nested. All values are compared as the text a grid displays. Seeds and step counts
 * come from the environment, so a failed walk can be replayed from its message.
 */
#include "support/typing_walk.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace ovilar::test {

namespace {

// The kinds of interaction entries that count as telling the user something; an entry of another
// kind does not excuse a step that took or stored nothing.
const QStringList kMessageKinds = {QStringLiteral("info"), QStringLiteral("error"),
                                   QStringLiteral("message"), QStringLiteral("ask")};

// A variable that is unset or not an integer gives the fallback: OVILAR_WALK_STEPS=abc still walks
// 80 steps.
int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

}  // namespace

std::optional<int> WalkSeed(int parameter, int offset) {
    // 0 stands for "no replay", so seed 0 cannot be replayed this way. The offset is left out here
    // because the replayed number is already the final seed: first seed 1, offset 100 and
    // parameter 3 walk seed 104, and OVILAR_WALK_SEED=104 walks exactly that.
    if (const int replay = Setting("OVILAR_WALK_SEED", 0); replay != 0)
        return parameter == 0 ? std::optional<int>(replay) : std::nullopt;
    return Setting("OVILAR_WALK_FIRST_SEED", 1) + offset + parameter;
}

int WalkSteps() {
    return Setting("OVILAR_WALK_STEPS", 80);
}

const QList<WalkKey> kWalkKeys = {{Qt::Key_Up, {}, "Up"},
                                  {Qt::Key_Down, {}, "Down"},
                                  {Qt::Key_Left, {}, "Left"},
                                  {Qt::Key_Right, {}, "Right"},
                                  {Qt::Key_Tab, {}, "Tab"},
                                  {Qt::Key_Tab, Qt::ShiftModifier, "Shift+Tab"},
                                  {Qt::Key_Return, {}, "Enter"},
                                  {Qt::Key_Return, Qt::ShiftModifier, "Shift+Enter"},
                                  {Qt::Key_Escape, {}, "Escape"},
                                  {Qt::Key_F2, {}, "F2"},
                                  {Qt::Key_Backspace, {}, "Backspace"}};

// The focus is looked up again for each character, since the first key may open an editor that
// takes the focus and must get the rest. The text must be Latin-1: toLatin1() turns other
// characters into 0.
void TypeKeys(const QString& text, QWidget* fallback) {
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : fallback,
                        c.toLatin1());
}

Interaction::Answer WalkAnswers::answer(const QString& question,
                                        Interaction::Answer defaultAnswer) {
    // Asked once per question, so that the recorded answer is the returned one and a seeded walk
    // draws the same number of random values on replay.
    const bool yes = yes_();
    answers_.append({question, yes});
    // The default answer shows which pair of buttons the question has: a default of Cancel makes
    // yes mean Ok, a default of No makes it mean Yes.
    const bool okCancel =
        defaultAnswer == Interaction::Answer::Ok || defaultAnswer == Interaction::Answer::Cancel;
    return yes ? (okCancel ? Interaction::Answer::Ok : Interaction::Answer::Yes)
               : (okCancel ? Interaction::Answer::Cancel : Interaction::Answer::No);
}

// The text must match exactly. One yes since the last clear() is enough, even if the same question
// was also answered no.
bool WalkAnswers::saidYesTo(const QString& question) const {
    for (const auto& [text, yes] : answers_)
        if (text == question && yes)
            return true;
    return false;
}

std::string WalkFailure(int seed, int step, const QStringList& failures, const QString& trail,
                        const QStringList& messages) {
    // %1 stands twice and both places take the seed. Only the last five messages are shown: of 7,
    // mid() starts at 2; with fewer than five the start is held at 0.
    return QStringLiteral(
               "walk %1, step %2: %3\nthe last steps:\n%4\nmessages: %5\nreplay: "
               "OVILAR_WALK_SEED=%1 OVILAR_WALK_STEPS=%6")
        .arg(seed)
        .arg(step)
        .arg(failures.join(QStringLiteral("; ")), trail,
             messages.mid(std::max<qsizetype>(0, messages.size() - 5)).join(QLatin1Char('|')))
        .arg(WalkSteps())
        .toStdString();
}

// Reads the file at once: initial_ is what the rows held before the walk, and a row missing from
// it counts as new. The file must therefore have its starting content by now, and readStored must
// stay callable as long as this object is used.
TypingWalk::TypingWalk(ScriptedInteraction& ui, QString keyColumn, QStringList columns,
                       std::function<Stored()> readStored)
    : ui_(ui),
      keyColumn_(std::move(keyColumn)),
      columns_(std::move(columns)),
      readStored_(std::move(readStored)),
      initial_(readStored_()) {}

void TypingWalk::setGrids(const QList<DatasetGrid*>& grids) {
    grids_.clear();
    for (DatasetGrid* grid : grids)
        grids_.append(grid);
}

// beginStep() clears this label, so a hint found at the end of a step was set during that step.
void TypingWalk::setStatusHint(QLabel* label, const QString& hint) {
    statusLabel_ = label;
    statusHint_ = hint;
}

void TypingWalk::allowInNewRows(const QString& column, const QString& value) {
    newRowValues_[column].insert(value);
}

// The value must be in the form shown() gives. Permissions for a cell add up and last for the
// whole walk, so an earlier value may come back later.
void TypingWalk::allow(const QString& key, const QString& column, const QString& value) {
    given_[{key, column}].insert(value);
}

QList<DatasetGrid*> TypingWalk::liveGrids() const {
    QList<DatasetGrid*> grids;
    for (const QPointer<DatasetGrid>& grid : grids_)
        if (grid && grid->isVisible())
            grids.append(grid.data());
    return grids;
}

// Takes the dataset's current row, not the view's current index. A closed or empty dataset gives
// an empty key.
QString TypingWalk::keyOf(DatasetGrid* grid) const {
    LiveDataset& rows = grid->datasetModel()->dataset();
    return rows.isOpen() && !rows.isEmpty() ? shown(rows.value(keyColumn_)) : QString();
}

// An invalid index has column -1, which gives an empty name here.
QString TypingWalk::columnAt(DatasetGrid* grid, int column) {
    const QList<GridColumn>& columns = grid->datasetModel()->gridColumns();
    return column >= 0 && column < columns.size() ? columns[column].column : QString();
}

QList<TypingWalk::Editor> TypingWalk::openEditors() const {
    QList<Editor> editors;
    for (DatasetGrid* grid : liveGrids()) {
        for (QLineEdit* line : grid->viewport()->findChildren<QLineEdit*>()) {
            if (line->isVisible()) {
                // The line edit does not know its cell: the row comes from the dataset and the
                // column from the view's current index.
                editors.append({grid, keyOf(grid), columnAt(grid, grid->currentIndex().column()),
                                line->text(), line->hasFocus()});
                break;
            }
        }
    }
    return editors;
}

// Typed text is parsed by the column's type and formatted again, so that a different spelling of
// the same value compares equal to what the file and the grid show.
std::optional<QString> TypingWalk::valueOf(DatasetGrid* grid, const QString& column,
                                           const QString& text) {
    const std::optional<QVariant> value = DatasetTableModel::ParseInput(
        text.trimmed(), grid->datasetModel()->dataset().columnType(column));
    if (!value)
        return std::nullopt;
    return shown(*value);
}

// Looks for a visible grid that is editing this row; without one the value is not held. A
// different value in the cell is accepted only when derived is set and says that it follows from
// the row as it stands now.
bool TypingWalk::heldByTheRowBeingEdited(const QString& key, const QString& column,
                                         const QString& value) const {
    for (DatasetGrid* grid : liveGrids()) {
        LiveDataset& rows = grid->datasetModel()->dataset();
        if (!rows.isEditing() || keyOf(grid) != key)
            continue;
        if (shown(rows.value(column)) == value)
            return true;
        // The program put what follows from the row's other values in its place.
        QHash<QString, QString> row;
        for (const QString& name : columns_)
            row.insert(name, shown(rows.value(name)));
        return derived && derived(column, row.value(column), row);
    }
    return false;
}

// A row that is not in the file holds nothing, so a deleted row fails here unless the test
// declared it discarded.
bool TypingWalk::storedAs(const Stored& stored, const QString& key, const QString& column,
                          const QString& value) const {
    const auto row = stored.constFind(key);
    if (row == stored.cend())
        return false;
    return row->value(column) == value || (derived && derived(column, row->value(column), *row));
}

// Messages of earlier steps do not count. The entries must not be cleared between beginStep() and
// endStep(), or the start index would skip new ones.
bool TypingWalk::told() const {
    for (qsizetype i = entriesAtBegin_; i < ui_.entries.size(); ++i)
        if (kMessageKinds.contains(ui_.entries[i].kind))
            return true;
    return false;
}

// Call this before the action. It resets what belongs to one step but keeps editors_, pending_ and
// given_, which carry over from the steps before.
void TypingWalk::beginStep(const QString& what) {
    ++steps_;
    what_ = what;
    trail_.append(QStringLiteral("%1: %2").arg(steps_).arg(what));
    // Step 41 drops the first entry, so the trail then runs from step 2 to step 41.
    if (trail_.size() > 40)
        trail_.removeFirst();
    entriesAtBegin_ = ui_.entries.size();
    typing_ = false;
    discardedEditor_ = nullptr;
    discardedKeys_.clear();
    storing_.clear();
    keysAtBegin_.clear();
    rowsAtBegin_.clear();
    changedAtBegin_.clear();
    typedCell_.reset();
    typedGrid_ = nullptr;
    if (statusLabel_)
        statusLabel_->clear();
    for (DatasetGrid* grid : liveGrids()) {
        LiveDataset& rows = grid->datasetModel()->dataset();
        keysAtBegin_.insert(grid, keyOf(grid));
        QStringList keys;
        for (int i = 0; i < rows.rowCount(); ++i)
            keys << shown(rows.valueAt(i, keyColumn_));
        rowsAtBegin_.insert(grid, keys);
        const QString key = keyOf(grid);
        // A grid has something to store when an editor was open in it or its row showed an
        // unstored value, and the row is in edit. A row that is in edit without either need not be
        // stored or explained.
        bool changed = false;
        for (const Editor& editor : std::as_const(editors_))
            changed = changed || editor.grid == grid;
        for (auto it = pending_.cbegin(); it != pending_.cend() && !changed; ++it)
            changed = it.key().key == key;
        changedAtBegin_.insert(grid, changed && rows.isEditing());
    }
}

void TypingWalk::typing() {
    typing_ = true;
    // Typing into a stored row that is not being edited: it edits, or the user is told why not.
    auto* grid = qobject_cast<DatasetGrid*>(QApplication::focusWidget());
    // Must be called before the keys are sent, while the state is still the old one. With a cell
    // editor open the focus is on its line edit, so the cast gives null and nothing is expected
    // here.
    if (!grid || !grid->currentIndex().isValid())
        return;
    LiveDataset& rows = grid->datasetModel()->dataset();
    const QString column = columnAt(grid, grid->currentIndex().column());
    if (rows.state() == LiveDataset::State::Browse && rows.isWritable(column) &&
        !rows.isFlag(column) && !rows.isEmpty()) {
        typedCell_ = Cell{keyOf(grid), column};
        typedGrid_ = grid;
    }
}

void TypingWalk::storing(DatasetGrid* grid) {
    storing_.append(grid);
}

void TypingWalk::storingAll() {
    for (DatasetGrid* grid : liveGrids())
        storing_.append(grid);
}

// Takes back declarations made earlier in the step, such as one by storingAll(); a later storing()
// would add the grid again.
void TypingWalk::notStoring(DatasetGrid* grid) {
    storing_.removeAll(grid);
}

// Uses the editors seen at the end of the step before, so it works whether the editor is still
// open or already closed.
void TypingWalk::discardEditor() {
    for (const Editor& editor : std::as_const(editors_))
        if (editor.focused)
            discardedEditor_ = editor.grid;
}

// Uses the key noted at the start, because after a deletion the grid already stands on another
// row. A grid that was not visible then is ignored.
void TypingWalk::discardRow(DatasetGrid* grid) {
    if (keysAtBegin_.contains(grid))
        discardedKeys_.insert(keysAtBegin_.value(grid));
}

void TypingWalk::discardAll() {
    for (const QStringList& keys : std::as_const(rowsAtBegin_))
        for (const QString& key : keys)
            discardedKeys_.insert(key);
}

// The order matters: old texts and values are checked first, then the texts now open are added to
// given_, then the file is checked, and last pending_ and editors_ are replaced for the next step.
// Failures are collected, not returned at the first one.
QStringList TypingWalk::endStep() {
    QStringList failures;
    const Stored stored = readStored_();
    const QList<Editor> editors = openEditors();
    const bool userWasTold = told();
    if (qEnvironmentVariableIsSet("OVILAR_WALK_DEBUG"))
        printState(editors);

    // The texts the editors showed before the step.
    for (const Editor& before : std::as_const(editors_)) {
        if (before.grid == discardedEditor_ || discardedKeys_.contains(before.key))
            continue;
        bool stillOpen = false;
        // Only the cell is compared, not the text, since the step may have typed more into the
        // same editor.
        for (const Editor& now : editors)
            stillOpen = stillOpen || (now.key == before.key && now.column == before.column);
        // An empty editor in a row that was never stored held nothing (an empty new row goes).
        if (stillOpen || (before.text.isEmpty() && !stored.contains(before.key)))
            continue;
        const std::optional<QString> value =
            before.grid ? valueOf(before.grid, before.column, before.text) : std::nullopt;
        // Text that stands for no value can be neither stored nor held, so it counts as vanished
        // once its editor has closed.
        if (!value || !(storedAs(stored, before.key, before.column, *value) ||
                        heldByTheRowBeingEdited(before.key, before.column, *value)))
            failures << QStringLiteral("the text \"%1\" typed into %2 of row %3 vanished")
                            .arg(before.text, before.column, before.key);
    }

    // Values the rows being edited showed before the step.
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
        const Cell& cell = it.key();
        if (discardedKeys_.contains(cell.key) || storedAs(stored, cell.key, cell.column, *it))
            continue;
        // An editor on the cell holds newer text: that text is what counts now.
        bool retyped = false;
        // The loop above has already checked that editor's text, and the older value may rightly
        // have been replaced by it.
        for (const Editor& before : std::as_const(editors_))
            retyped = retyped || (before.key == cell.key && before.column == cell.column);
        if (retyped)
            continue;
        if (!heldByTheRowBeingEdited(cell.key, cell.column, *it))
            failures << QStringLiteral(
                            "the value %1 shown in %2 of row %3 was neither stored nor "
                            "kept")
                            .arg(*it, cell.column, cell.key);
    }

    // A step that stores: what stays unstored was refused with a message.
    for (const QPointer<DatasetGrid>& grid : std::as_const(storing_)) {
        // A grid that was not visible at the start has no entry and counts as unchanged. One
        // message in the step excuses all the grids.
        if (!grid || !changedAtBegin_.value(grid) || userWasTold)
            continue;
        LiveDataset& rows = grid->datasetModel()->dataset();
        // Only a grid still editing the same row is at fault here. If it moved on, the loop over
        // pending_ has checked what became of the values it left.
        if (grid->isVisible() && rows.isEditing() && keyOf(grid) == keysAtBegin_.value(grid))
            failures << QStringLiteral("%1 left row %2 unstored without a word")
                            .arg(what_, keysAtBegin_.value(grid));
    }

    // Typing that took nothing says why.
    if (typedCell_ && typedGrid_ && editors.isEmpty() &&
        typedGrid_->datasetModel()->dataset().state() == LiveDataset::State::Browse &&
        !userWasTold && !(statusLabel_ && statusLabel_->text() == statusHint_))
        failures << QStringLiteral("typing into %1 of row %2 took nothing and said nothing")
                        .arg(typedCell_->column, typedCell_->key);

    // What was typed: the editor's text now, for the checks of the next step and for the file.
    for (const Editor& editor : editors)
        if (const std::optional<QString> value = valueOf(editor.grid, editor.column, editor.text))
            given_[{editor.key, editor.column}].insert(*value);

    // The file holds only what was there, what was typed, or what follows from it.
    for (auto row = stored.cbegin(); row != stored.cend(); ++row) {
        // Text counts as typed once an editor shows it at the end of a step. An action that types
        // and stores within one step must name its value with allow(), or it is reported here.
        const bool isNew = !initial_.contains(row.key());
        for (const QString& column : std::as_const(columns_)) {
            const QString value = row->value(column);
            // A stored row is measured against its own old value, a new one against the permitted
            // defaults. Typed and derived values are accepted for both.
            if ((!isNew && initial_[row.key()].value(column) == value) ||
                (isNew && newRowValues_.value(column).contains(value)) ||
                given_.value({row.key(), column}).contains(value) ||
                (derived && derived(column, value, *row)))
                continue;
            failures << QStringLiteral("row %1 holds %2 = %3, which nobody typed")
                            .arg(row.key(), column, value);
        }
    }

    // What the grids show as stored is stored.
    pending_.clear();
    for (DatasetGrid* grid : liveGrids()) {
        DatasetTableModel* model = grid->datasetModel();
        LiveDataset& rows = model->dataset();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QString key = shown(rows.valueAt(i, keyColumn_));
            // Only the current row can differ from the file for good reason; the grid's other rows
            // must match it.
            const bool beingEdited = rows.isEditing() && i == rows.currentIndex();
            for (const QString& column : std::as_const(columns_)) {
                const int index = model->columnIndex(column);
                if (index < 0)
                    continue;
                const QString onScreen = model->index(i, index).data().toString();
                if (beingEdited) {
                    // If the file holds 5 and the row in edit shows 7, 7 is noted and the next
                    // endStep() expects it stored or still in the row. A null text means the model
                    // shows none, so there is nothing to keep; an empty one is noted.
                    if (!storedAs(stored, key, column, onScreen) && !onScreen.isNull())
                        pending_.insert({key, column}, onScreen);
                    continue;
                }
                // Rows the file does not have and hidden columns are passed over, as the user is
                // shown no stored value there.
                if (stored.contains(key) && !grid->isColumnHidden(index) &&
                    stored[key].value(column) != onScreen)
                    failures << QStringLiteral("row %1 shows %2 = %3 as stored, the file holds %4")
                                    .arg(key, column, onScreen, stored[key].value(column));
            }
        }
    }
    // From here on these are the texts the next step must not lose.
    editors_ = editors;
    return failures;
}

void TypingWalk::printState(const QList<Editor>& editors) const {
    QStringList state;
    for (DatasetGrid* grid : liveGrids()) {
        LiveDataset& rows = grid->datasetModel()->dataset();
        QStringList values;
        // The columns are tracked for the walk as a whole, so a grid's dataset may lack some of
        // them; those are left out.
        for (const QString& column : columns_)
            if (!rows.isEmpty() && rows.hasColumn(column))
                values << column + QLatin1Char('=') + shown(rows.value(column));
        state << QStringLiteral("%1 state %2 row %3 cell %4,%5 %6")
                     .arg(grid->objectName())
                     .arg(int(rows.state()))
                     .arg(rows.currentIndex())
                     .arg(grid->currentIndex().row())
                     .arg(grid->currentIndex().column())
                     .arg(values.join(QLatin1Char(' ')));
    }
    const QWidget* focus = QApplication::focusWidget();
    state << QStringLiteral("focus %1 %2")
                 .arg(focus ? QString::fromLatin1(focus->metaObject()->className())
                            : QStringLiteral("-"),
                      focus ? focus->objectName() : QString());
    for (const Editor& editor : editors)
        state << QStringLiteral("editor %1 %2 '%3'").arg(editor.key, editor.column, editor.text);
    qWarning("%d %s: %s", steps_, qPrintable(what_), qPrintable(state.join(QStringLiteral(" | "))));
}

QString TypingWalk::trail() const {
    return trail_.join(QLatin1Char('\n'));
}

}  // namespace ovilar::test
