#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "db/dataset_model.h"
#include "support/scripted_interaction.h"

namespace ovilar::test {

// The seed of the walk a test parameter runs: OVILAR_WALK_FIRST_SEED + `offset` + parameter;
// with OVILAR_WALK_SEED set, that one walk on parameter 0 and nothing on the others.
std::optional<int> WalkSeed(int parameter, int offset = 0);
// The steps of each walk: OVILAR_WALK_STEPS, 80 without.
int WalkSteps();

// The walking user's dice: one seeded generator behind every choice of a walk.
class WalkDice {
public:
    void seed(int seed) { random_.seed(std::mt19937::result_type(seed)); }
    int pick(qsizetype below) {
        return std::uniform_int_distribution<int>(0, int(below) - 1)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

private:
    std::mt19937 random_;
};

// The keys a walking user presses besides typing.
struct WalkKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};
extern const QList<WalkKey> kWalkKeys;
// Types `text` key by key into whatever has the focus (`fallback` when nothing has).
void TypeKeys(const QString& text, QWidget* fallback);

// The walking user's answers to the program's questions: yes (or OK) when `yes` says so, each
// recorded so that the step knows what the user agreed to.
class WalkAnswers {
public:
    explicit WalkAnswers(std::function<bool()> yes) : yes_(std::move(yes)) {}
    Interaction::Answer answer(const QString& question, Interaction::Answer defaultAnswer);
    bool saidYesTo(const QString& question) const;
    void clear() { answers_.clear(); }

private:
    std::function<bool()> yes_;
    QList<std::pair<QString, bool>> answers_;
};

// The message of a failed step: what failed, the last steps, the last messages, how to replay.
std::string WalkFailure(int seed, int step, const QStringList& failures, const QString& trail,
                        const QStringList& messages);

// The user's side of a random walk through editing grids: what was typed into cell editors and
// what the grids showed, checked against the season file after every step.
//
// After each step:
// - the text an editor showed at the end of the step before is still in an editor, or in the
//   row being edited, or stored — unless the user threw it away (Escape, "Abbrechen", a deletion
//   answered "Ja");
// - a value a row being edited showed is still there or stored, unless thrown away;
// - a step that stores (a navigator, "Speichern", printing, closing…) left nothing unstored
//   without a message;
// - the file holds no value in a tracked column that the user did not type for that row (or that
//   the row held before, or that the program derives from what was typed);
// - every row a grid shows as stored shows what the file holds;
// - keys typed into a stored row that did not start an edit were answered with a message.
class TypingWalk {
public:
    // The tracked columns of every row of the file: row key → column → value as a grid shows it.
    using Stored = QHash<QString, QHash<QString, QString>>;

    TypingWalk(ScriptedInteraction& ui, QString keyColumn, QStringList columns,
               std::function<Stored()> readStored);

    // The grids on screen now (again after a window was made anew).
    void setGrids(const QList<DatasetGrid*>& grids);
    // A label whose text `hint` counts as the answer to typing that took nothing.
    void setStatusHint(QLabel* label, const QString& hint);
    // A value a new row may hold without being typed (the defaults of a new row).
    void allowInNewRows(const QString& column, const QString& value);
    // A value the program derives from the row's other values (whole row as the file holds it).
    std::function<bool(const QString& column, const QString& value,
                       const QHash<QString, QString>& row)>
        derived;
    // A value the user gave a row by other means than typing (an evaluation's result).
    void allow(const QString& key, const QString& column, const QString& value);

    // One step: begin, the user's action with its declarations, end.
    void beginStep(const QString& what);
    void typing();                       // the step types into whatever has the focus
    void storing(DatasetGrid* grid);     // the step stores the grid's row (or must say why not)
    void storingAll();                   // every grid's row
    void notStoring(DatasetGrid* grid);  // the step put the grid's row into edit itself
    void discardEditor();                // Escape in an open editor
    void discardRow(DatasetGrid* grid);  // the grid's row as the step began
    void discardAll();                   // every row the grids showed as the step began
    // The failures of the step; empty when it kept every promise.
    QStringList endStep();

    // The last steps, for the message of a failure.
    QString trail() const;
    int steps() const { return steps_; }

    // Text as a grid shows a value.
    static QString shown(const QVariant& value) { return DatasetTableModel::DisplayText(value); }

private:
    struct Editor {
        QPointer<DatasetGrid> grid;
        QString key;
        QString column;
        QString text;
        bool focused = false;
    };
    struct Cell {
        QString key;
        QString column;
        bool operator==(const Cell& other) const {
            return key == other.key && column == other.column;
        }
    };
    friend size_t qHash(const Cell& cell, size_t seed) {
        return qHash(cell.key, seed) ^ qHash(cell.column, seed);
    }

    QList<DatasetGrid*> liveGrids() const;
    // The open cell editors, one a grid at most.
    QList<Editor> openEditors() const;
    QString keyOf(DatasetGrid* grid) const;
    static QString columnAt(DatasetGrid* grid, int column);
    // The typed text as the value it stands for; nullopt for text that is no value.
    static std::optional<QString> valueOf(DatasetGrid* grid, const QString& column,
                                          const QString& text);
    bool heldByTheRowBeingEdited(const QString& key, const QString& column,
                                 const QString& value) const;
    bool storedAs(const Stored& stored, const QString& key, const QString& column,
                  const QString& value) const;
    bool told() const;
    // OVILAR_WALK_DEBUG=1: the grids, the focus and the editors after every step of a replay.
    void printState(const QList<Editor>& editors) const;

    ScriptedInteraction& ui_;
    QString keyColumn_;
    QStringList columns_;
    std::function<Stored()> readStored_;
    QList<QPointer<DatasetGrid>> grids_;
    QPointer<QLabel> statusLabel_;
    QString statusHint_;
    Stored initial_;
    QHash<QString, QSet<QString>> newRowValues_;
    QHash<Cell, QSet<QString>> given_;

    // Observed at the end of the step before.
    QList<Editor> editors_;
    QHash<Cell, QString> pending_;

    // The step being walked.
    QString what_;
    qsizetype entriesAtBegin_ = 0;
    bool typing_ = false;
    QPointer<DatasetGrid> discardedEditor_;
    QSet<QString> discardedKeys_;
    QList<QPointer<DatasetGrid>> storing_;
    QHash<DatasetGrid*, QString> keysAtBegin_;
    QHash<DatasetGrid*, QStringList> rowsAtBegin_;
    QHash<DatasetGrid*, bool> changedAtBegin_;
    std::optional<Cell> typedCell_;  // a browsing grid's writable cell the step typed into
    QPointer<DatasetGrid> typedGrid_;
    QStringList trail_;
    int steps_ = 0;
};

}  // namespace ovilar::test
