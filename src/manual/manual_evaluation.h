#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>

#include "db/live_dataset.h"
#include "db/tdm1.h"

namespace ovilar {

// What the manual evaluation hands back to the result row: each value -1 when not given.
struct ManualEvaluationResult {
    double praezision = -1;
    double duell = -1;
    double total = -1;
    bool confirmed = false;
};

// The pass a HANDAUSWERTUNG row belongs to (its DURCHGANG).
enum class Durchgang { Einzel = 0, Praezision = 1, Duell = 2 };

// Background of a sum field: below its target, on it, above it.
enum class SumColour { White, Green, Red };

struct SumColours {
    SumColour schuss = SumColour::White;
    SumColour ringe = SumColour::White;
};

// Shots against the target shots, rings (as a whole number) against the maximum rings.
SumColours ColourSums(int shots, double rings, int targetShots, int maxRings);

// The sums of one scope (one pass or all passes) with what they are measured against.
struct ScopeSums {
    int schuss = 0;
    double ringe = 0;
    int vorgabeSchuss = 0;  // target shots
    int maxRinge = 0;       // highest possible rings
    bool empty = true;      // no rows in this scope: the fields stay blank

    SumColours colours() const { return ColourSums(schuss, ringe, vorgabeSchuss, maxRinge); }
    QString schussText() const;
    QString ringeText() const;
};

// Texts of the manual evaluation shown to the user.
namespace manual_texts {
inline const QString kAnzahl = QStringLiteral("Anzahl gleicher Ringe");
inline const QString kRinge = QStringLiteral("Ringe");
inline const QString kAnzahlGroesserNull =
    QStringLiteral("\"Anzahl gleicher Ringe\" muss größer 0 sein");
inline const QString kOhneZehntel = QStringLiteral("Der Wettkampf ist ohne Zentelwertung!");
inline const QString kMaximalRinge =
    QStringLiteral("Die Maximalzahl der Ringe wurde überschritten");
inline const QString kPositionLoeschen =
    QStringLiteral("Wollen Sie wirklich die aktuelle Position löschen?");
inline const QString kVerwerfen = QStringLiteral("Wollen Sie die Ergebnisse wirklich verwerfen?");
// A row with only one of its two values: the table refuses it.
inline const QString kZeileUnvollstaendig = QStringLiteral(
    "Die Zeile ist unvollständig: Bitte \"Anzahl gleicher Ringe\" und \"Ringe\" ausfüllen.");
QString GroessterRing(double grossterRing);  // "Der größte Ring darf nicht über %8.1f sein"
QString SchussVorgabe(int vorgabe);  // "Die Anzahl Schuss entspricht nicht der Vorgabe von %d"
}  // namespace manual_texts

// The manual evaluation of one shooter without its window: the row queries of the passes, the
// checks of a saved row, the sums against the season's limits, accepting and discarding the
// tally and the result record. Every message and question goes through the interaction port.
class ManualEvaluation : public QObject {
    Q_OBJECT
public:
    // What Enter in the "Ringe" column did.
    enum class EnterOutcome {
        Refused,   // the row could not be saved; it stays in edit
        Saved,     // saved (or nothing to save), the pass has its shots: no new row
        Appended,  // a new row was appended to the pass
    };

    ManualEvaluation(Tdm1& dm, int ergebnismeldungId, bool zehntelwertung,
                     QObject* parent = nullptr);

    // Reads EINSTELLUNGEN, opens the row queries of the season's passes and shows the sums.
    void Open();

    int ergebnismeldungId() const { return ergebnismeldungId_; }
    bool zehntelwertung() const { return zehntelwertung_; }
    const EinstellungenRow& einstellungen() const { return einstellungen_; }
    int auswertTyp() const { return einstellungen_.auswertTyp; }
    // The passes of the season: one for type 1, precision and duel for type 2, none otherwise.
    QList<Durchgang> passes() const;
    // The row query of a pass; nullptr for a pass the season does not have.
    LiveDataset* rows(Durchgang pass);

    // Reads the sums again (after every saved or deleted row) and announces them.
    void ShowSums();
    const HandAuswertungSummen& sums() const { return sums_; }
    ScopeSums gesamt() const;
    ScopeSums scope(Durchgang pass) const;  // precision or duel (type 2)
    int vorgabeSchuss(Durchgang pass) const;
    int gespeicherteSchuss(Durchgang pass) const;  // stored shots of the pass, as last shown

    // Edit bar and keyboard. Each shows its own messages; false when refused.
    bool Insert(Durchgang pass);
    bool Post(Durchgang pass);  // database refusals become a message, the row stays in edit
    void Cancel(Durchgang pass);
    bool Delete(Durchgang pass);  // asks first
    EnterOutcome EnterInRinge(Durchgang pass);
    // Saves the rows being edited (leaving the dialog); false when one was refused and stays
    // in edit with its message.
    bool PostPending();
    // Drops edits that were not saved ("Verwerfen").
    void CancelPending();

    // "Übernehmen": saves the row being edited, then true when the tally may be accepted.
    bool Uebernehmen();
    // "Verwerfen": asks, then deletes the whole tally of the shooter; true when deleted.
    bool Verwerfen();
    // The result record of a dialog that ended with `ok`.
    ManualEvaluationResult Result(bool ok);

signals:
    void sumsShown();

private:
    bool CheckRow(LiveDataset& rows);
    int maxRinge(int schuss) const;

    Tdm1& dm_;
    int ergebnismeldungId_;
    bool zehntelwertung_;
    EinstellungenRow einstellungen_;
    HandAuswertungSummen sums_;
    std::array<LiveDataset*, 3> rows_{};
};

}  // namespace ovilar
