#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

#include "common/clock.h"
#include "db/live_dataset.h"
#include "db/records.h"
#include "db/tdm1.h"
#include "manual/manual_evaluation.h"

namespace ovilar {

// The result reports of the logged-in club as the main window shows and edits them: the
// headers (qrHeader) with their home rows (qrHeim) and guest rows (qrGast), and every rule of
// creating, editing, checking and deleting them. Messages and questions go through the
// interaction port; nothing here needs a window.
class ResultReport : public QObject {
    Q_OBJECT
public:
    // Opens the manual evaluation for a shooter: name, ERGEBNISMELDUNGID, tenths scoring.
    using ManualEvaluation = std::function<ManualEvaluationResult(const QString&, int, bool)>;

    // The clock stamps the remark.
    explicit ResultReport(Tdm1& dm, const Clock& clock = SystemClock(), QObject* parent = nullptr);

    Tdm1& dm() { return dm_; }
    LiveDataset qrHeader;
    LiveDataset qrHeim;
    LiveDataset qrGast;
    LiveDataset& rows(Side side) { return side == Side::Heim ? qrHeim : qrGast; }

    // After a login: the club's headers (the newest current), their rows, the season and the
    // evaluation type.
    void OpenQueries();
    void CloseQueries();
    const SaisonRow& saison() const { return saison_; }
    // Evaluation type 2 shows "Auswerten" and the precision and duel columns; every other type
    // the target window ("Scheibe").
    bool evaluationActionsShown() const { return evaluationActionsShown_; }

    // A new report from the fixture the selection returned (0: nothing happens).
    bool NewReport(int wettkaempfeId);
    bool CheckGesendet();
    void ResetGesendet();
    bool ExistStammschuetzen(const QVariant& mannschaftId);
    void InsertStammschuetzen(Side side);
    bool prefillRegularShooters() const;
    void setPrefillRegularShooters(bool on);

    bool ChecksBeforePost(Side side);
    // False when the post took the row out of the team result (the caller stops); says so.
    bool ChecksAfterPost(Side side);
    int CheckPassNrInErgebnismeldung(const QVariant& passNr, const QVariant& headerId,
                                     const QVariant& rowId);
    // The rows of a side that count for the team with a result, but for `exceptRowId`.
    int GetAnzahlMannschaftswertungen(Side side, const QVariant& headerId,
                                      const QVariant& exceptRowId = QVariant());
    bool CheckPassVerein(const QVariant& passNr, const QVariant& vereinsNr);

    // The regular shooter column is shown in round 1 only.
    bool stVisible() const;
    bool isSent() const;
    // The pass number a new row starts with: the season's GAUNR followed by "0".
    int PassNrPrefix() const;
    // Leaving the pass number column of a row in edit: false when the number does not exist
    // ("PassNr nicht vorhanden"), else the row is posted (true also when a check refused it).
    bool PassNrColumnExit(Side side);
    // The shooter search may start only while the side's row is in edit or insert.
    bool CanSearchShooter(Side side);
    // Takes the search result into the side's row and posts it.
    bool ApplySearchResult(Side side, int passNr);
    void Auswerten(Side side, const ManualEvaluation& evaluation);

    // "Ergebnismeldung %s  %d    %d-%s (%d)"
    QString WindowTitle() const;

    // Posts what is being edited in the header and both row grids; false when a check refused.
    bool PostPendingEdits();
    // Reads the header and both row grids again after another window changed them.
    void Reread();

signals:
    // The header's current row or its values changed (dsHeaderDataChange).
    void headerChanged();

private:
    void defineQueries();
    bool postPending(LiveDataset& dataset);
    bool beforeRowsChange(Side side);

    Tdm1& dm_;
    const Clock& clock_;
    SaisonRow saison_;
    bool evaluationActionsShown_ = false;
    // The last checked row was taken out of the team result.
    bool teamCountRefused_ = false;
};

}  // namespace ovilar
