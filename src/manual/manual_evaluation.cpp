/*
 * Keeps the hand-scored rows of one result report: shots and rings per pass, their sums against
 * the set targets, and the checks before a row or the whole tally is accepted. Open() has to run
 * first, because it reads the settings that decide which passes exist and builds one dataset per
 * pass. Saving or deleting a row runs hooks set there, which check or confirm beforehand and
 * afterwards read the sums again from the database. Limits, colours and the final result therefore
 * rest on saved rows, not on what is still being typed. Uebernehmen() saves and checks the tally,
 * Verwerfen() deletes it, and Result() hands over the rings.
 */
#include "manual_evaluation.h"

#include <QLocale>
#include <cmath>

#include "common/interaction.h"
#include "common/utils.h"
#include "db/records.h"

namespace ovilar {

namespace {

// Firebird's SQL code of a NOT NULL validation error.
constexpr int kSqlCodeValidation = -625;

// Below the target is white, exactly on it green, above it red.
SumColour Compare(qint64 value, qint64 target) {
    if (value < target)
        return SumColour::White;
    return value == target ? SumColour::Green : SumColour::Red;
}

// Either sign is enough: the SQL code, or the null marker in one of the message lines when the
// error carries another code.
bool IsNotNullViolation(const DatabaseError& error) {
    if (error.code() == kSqlCodeValidation)
        return true;
    for (const QString& line : error.lines())
        if (line.contains(QLatin1String("*** null ***")))
            return true;
    return false;
}

}  // namespace

// Shots and rings are coloured independently. With a maximum of 400, 399,9 rings are cut to 399
// and stay white, while 401 turn red.
SumColours ColourSums(int shots, double rings, int targetShots, int maxRings) {
    // Rings count as whole rings here: 400,5 rings against a maximum of 400 are "on target".
    return {Compare(shots, targetShots), Compare(qint64(std::trunc(rings)), maxRings)};
}

QString ScopeSums::schussText() const {
    return empty ? QString() : QString::number(schuss);
}

QString ScopeSums::ringeText() const {
    if (empty)
        return QString();
    // German decimal comma, no thousands separator and only as many decimals as needed: 1234.5
    // reads "1234,5" and 400 reads "400".
    QLocale german(QLocale::German);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(ringe, 'f', QLocale::FloatingPointShortest);
}

QString manual_texts::GroessterRing(double grossterRing) {
    return QStringLiteral("Der größte Ring darf nicht über %1 sein")
        .arg(FormatFixed(grossterRing, 8, 1));
}

QString manual_texts::SchussVorgabe(int vorgabe) {
    return QStringLiteral("Die Anzahl Schuss entspricht nicht der Vorgabe von %1").arg(vorgabe);
}

ManualEvaluation::ManualEvaluation(Tdm1& dm, int ergebnismeldungId, bool zehntelwertung,
                                   QObject* parent)
    : QObject(parent),
      dm_(dm),
      ergebnismeldungId_(ergebnismeldungId),
      zehntelwertung_(zehntelwertung) {}

// The settings come first, since passes() depends on them. Hooks, parameters and defaults are in
// place before a dataset is opened.
void ManualEvaluation::Open() {
    einstellungen_ = dm_.ReadEinstellungen();
    for (const Durchgang pass : passes()) {
        auto* rows = new LiveDataset(dm_, this);
        rows->setObjectName(QStringLiteral("qrDurchgang%1").arg(int(pass)));
        rows->setSelect(
            QStringLiteral("SELECT HANDAUSWERTUNGID, ERGEBNISMELDUNGID, DURCHGANG, ANZAHL, RINGE "
                           "FROM HANDAUSWERTUNG WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID AND "
                           "DURCHGANG = :DURCHGANG"),
            column::HANDAUSWERTUNGID);
        // The key is drawn at insert time so the saved row can be read back by it.
        rows->setTable(table::HANDAUSWERTUNG, column::HANDAUSWERTUNGID, Generator::Handauswertung);
        rows->setParam(column::ERGEBNISMELDUNGID, ergebnismeldungId_);
        rows->setParam(column::DURCHGANG, int(pass));
        // A new row gets the same two keys the SELECT filters by, so it belongs to this report and
        // pass without the user entering them.
        rows->setDefaults(
            {{column::ERGEBNISMELDUNGID, ergebnismeldungId_}, {column::DURCHGANG, int(pass)}});
        rows->setBeforeHook(LiveDataset::Operation::Post,
                            [this](LiveDataset& dataset) { return CheckRow(dataset); });
        rows->setBeforeHook(LiveDataset::Operation::Delete, [](LiveDataset&) {
            return interaction().ask(manual_texts::kPositionLoeschen, Interaction::Buttons::YesNo,
                                     Interaction::Answer::No) == Interaction::Answer::Yes;
        });
        rows->setAfterHook(LiveDataset::Operation::Post, [this](LiveDataset&) { ShowSums(); });
        rows->setAfterHook(LiveDataset::Operation::Delete, [this](LiveDataset&) { ShowSums(); });
        rows->open();
        rows_[int(pass)] = rows;
    }
    ShowSums();
}

// Scoring type 1 has a single pass, type 2 has precision and duel. Any other type yields an empty
// list, so Open() creates no datasets; this is why callers test rows() for null.
QList<Durchgang> ManualEvaluation::passes() const {
    switch (einstellungen_.auswertTyp) {
        case 1:
            return {Durchgang::Einzel};
        case 2:
            return {Durchgang::Praezision, Durchgang::Duell};
        default:
            return {};
    }
}

LiveDataset* ManualEvaluation::rows(Durchgang pass) {
    return rows_[int(pass)];
}

// Reads the sums from the database and only then emits the signal, so a receiver that calls
// scope() or gesamt() gets the new figures.
void ManualEvaluation::ShowSums() {
    sums_ = dm_.SummeHandAuswertung(ergebnismeldungId_, einstellungen_.auswertTyp);
    emit sumsShown();
}

// With a highest ring of 10,9, 20 shots allow 10 * 20 = 200 rings, not 218.
int ManualEvaluation::maxRinge(int schuss) const {
    // The highest ring enters as a whole number: 10,9 allows 10 rings per shot.
    return int(std::trunc(einstellungen_.grossterRing)) * schuss;
}

ScopeSums ManualEvaluation::gesamt() const {
    ScopeSums whole;
    whole.schuss = sums_.summeSchuss;
    whole.ringe = sums_.summeRinge;
    whole.vorgabeSchuss = einstellungen_.schusszahlDurchgang1 + einstellungen_.schusszahlDurchgang2;
    whole.maxRinge = maxRinge(einstellungen_.schusszahlDurchgang1) +
                     maxRinge(einstellungen_.schusszahlDurchgang2);
    // Both sums must be 0: ten saved shots that scored nothing still show as 10 and 0 instead of
    // blank.
    whole.empty = whole.schuss == 0 && whole.ringe == 0;
    return whole;
}

// The single pass is the whole tally, so it shares gesamt(); the other two take their own sums and
// their own shot target.
ScopeSums ManualEvaluation::scope(Durchgang pass) const {
    if (pass == Durchgang::Einzel)
        return gesamt();
    ScopeSums sums;
    const bool duel = pass == Durchgang::Duell;
    sums.schuss = duel ? sums_.duellSchuss : sums_.praezissionSchuss;
    sums.ringe = duel ? sums_.duellRinge : sums_.praezissionRinge;
    sums.vorgabeSchuss = vorgabeSchuss(pass);
    sums.maxRinge = maxRinge(sums.vorgabeSchuss);
    sums.empty = sums.schuss == 0 && sums.ringe == 0;
    return sums;
}

int ManualEvaluation::vorgabeSchuss(Durchgang pass) const {
    return pass == Durchgang::Duell ? einstellungen_.schusszahlDurchgang2
                                    : einstellungen_.schusszahlDurchgang1;
}

int ManualEvaluation::gespeicherteSchuss(Durchgang pass) const {
    switch (pass) {
        case Durchgang::Praezision:
            return sums_.praezissionSchuss;
        case Durchgang::Duell:
            return sums_.duellSchuss;
        default:
            return sums_.summeSchuss;
    }
}

// Runs before every save of a row; false refuses it. The range checks skip null values, so an
// untouched new row reaches the silent cancel below, while an emptied saved row falls through to
// the last check.
bool ManualEvaluation::CheckRow(LiveDataset& rows) {
    const QVariant anzahl = rows.value(column::ANZAHL);
    const QVariant ringe = rows.value(column::RINGE);
    // RINGE is held against the highest single ring, whatever ANZAHL says.
    if (!ringe.isNull() && ringe.toDouble() > einstellungen_.grossterRing) {
        ShowInfo(manual_texts::GroessterRing(einstellungen_.grossterRing));
        return false;
    }
    if (!anzahl.isNull() && anzahl.toLongLong() < 1) {
        ShowInfo(manual_texts::kAnzahlGroesserNull);
        return false;
    }
    if (anzahl.isNull() && ringe.isNull() && rows.state() == LiveDataset::State::Insert) {
        rows.cancel();  // an empty new row is dropped without a word
        return false;
    }
    // Without tenth scoring 9,0 passes and 9,5 is refused.
    if (!zehntelwertung_ && !ringe.isNull() && std::trunc(ringe.toDouble()) != ringe.toDouble()) {
        ShowInfo(manual_texts::kOhneZehntel);
        return false;
    }
    // Both columns are NOT NULL. The table refuses a new row without one of them, but the
    // driver writes an emptied value of a saved row as 0, so a half row is refused here.
    if (anzahl.isNull() || ringe.isNull()) {
        ShowInfo(manual_texts::kZeileUnvollstaendig);
        return false;
    }
    return true;
}

bool ManualEvaluation::Insert(Durchgang pass) {
    LiveDataset* dataset = rows(pass);
    return dataset && dataset->insert();
}

// CheckRow() has its say first through the hook. What the database still refuses is shown here and
// turned into false, so callers need not catch a DatabaseError.
bool ManualEvaluation::Post(Durchgang pass) {
    LiveDataset* dataset = rows(pass);
    if (!dataset)
        return false;
    try {
        return dataset->post();
    } catch (const DatabaseError& error) {
        if (IsNotNullViolation(error))
            ShowInfo(manual_texts::kZeileUnvollstaendig);
        else
            ShowError(error);
        return false;
    }
}

void ManualEvaluation::Cancel(Durchgang pass) {
    if (LiveDataset* dataset = rows(pass))
        dataset->cancel();
}

// The question to the user comes from the delete hook set in Open().
bool ManualEvaluation::Delete(Durchgang pass) {
    LiveDataset* dataset = rows(pass);
    return dataset && dataset->remove();
}

// Saves the row being typed, then starts the next one while shots are missing. The post hook has
// refreshed the sums by then, so the new row counts: with a target of 20 and 19 saved, a row of
// one shot makes 20 and nothing is appended.
ManualEvaluation::EnterOutcome ManualEvaluation::EnterInRinge(Durchgang pass) {
    LiveDataset* dataset = rows(pass);
    if (!dataset)
        return EnterOutcome::Refused;
    const LiveDataset::State state = dataset->state();
    if ((state == LiveDataset::State::Edit || state == LiveDataset::State::Insert) && !Post(pass))
        return EnterOutcome::Refused;
    if (gespeicherteSchuss(pass) < vorgabeSchuss(pass) && dataset->insert())
        return EnterOutcome::Appended;
    return EnterOutcome::Saved;
}

bool ManualEvaluation::PostPending() {
    for (const Durchgang pass : passes()) {
        LiveDataset* dataset = rows(pass);
        if (!dataset || !dataset->isEditing())
            continue;
        Post(pass);  // an empty new row is dropped, a refused one stays in edit
        // The state decides, not Post()'s result: a dropped empty row leaves nothing pending and
        // must not stop the loop.
        if (dataset->isEditing())
            return false;
    }
    return true;
}

void ManualEvaluation::CancelPending() {
    for (LiveDataset* dataset : rows_)
        if (dataset)
            dataset->cancel();
}

// Pending rows are saved first, as the sums cover saved rows only. The shot count must then match
// exactly; too few and too many are both refused.
bool ManualEvaluation::Uebernehmen() {
    // The row being typed is part of the tally; saving it shows the sums anew.
    if (!PostPending())
        return false;
    const ScopeSums whole = gesamt();
    if (whole.schuss != whole.vorgabeSchuss) {
        ShowInfo(manual_texts::SchussVorgabe(whole.vorgabeSchuss));
        return false;
    }
    if (whole.ringe > whole.maxRinge) {
        ShowInfo(manual_texts::kMaximalRinge);
        return false;
    }
    return true;
}

bool ManualEvaluation::Verwerfen() {
    if (interaction().ask(manual_texts::kVerwerfen, Interaction::Buttons::YesNo,
                          Interaction::Answer::No) != Interaction::Answer::Yes)
        return false;
    // Open edits are given up before their rows are deleted beneath them.
    CancelPending();
    // This statement bypasses the datasets and covers all passes at once, so no hook asks per row
    // or refreshes the sums. Hence the reopening and the ShowSums() call that follow.
    dm_.Execute(
        QStringLiteral("DELETE FROM HANDAUSWERTUNG WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
        {{column::ERGEBNISMELDUNGID, ergebnismeldungId_}});
    for (LiveDataset* dataset : rows_)
        if (dataset)
            dataset->open();
    ShowSums();
    return true;
}

// When not confirmed, only the flag is set. Otherwise type 1 fills just the total and type 2 just
// the two passes; the remaining figures stay 0.
ManualEvaluationResult ManualEvaluation::Result(bool ok) {
    ManualEvaluationResult result;
    result.confirmed = ok;
    if (!ok)
        return result;
    ShowSums();
    result.praezision = 0;
    result.duell = 0;
    result.total = 0;
    if (einstellungen_.auswertTyp == 1) {
        result.total = std::trunc(sums_.summeRinge);
    } else if (einstellungen_.auswertTyp == 2) {
        // Tenths stay exact; whole-ring scoring cuts.
        result.praezision =
            zehntelwertung_ ? sums_.praezissionRinge : std::trunc(sums_.praezissionRinge);
        // For example, 180,7 rings stay 180,7 with tenth scoring and become 180 without it.
        result.duell = zehntelwertung_ ? sums_.duellRinge : std::trunc(sums_.duellRinge);
    }
    return result;
}

}  // namespace ovilar
