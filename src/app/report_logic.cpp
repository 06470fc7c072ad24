/*
 * Keeps one club's match reports in three linked datasets, the headers and the home and guest rows
 * of the current header, and enforces the rules for changing them. The rules hang on the datasets
 * as before and after hooks set up in the constructor, so a cell edit, a prefilled shooter and a
 * search result pass the same checks. Before one dataset goes into edit or insert, its hook posts
 * what is pending in the other two, and a refusal there stops the new step. A posted or deleted
 * row makes the header read itself again, because the database computes the team results.
 * OpenQueries must run after the login and before the reports are used, and it also caches the
 * season and the evaluation type.
 */
#include "report_logic.h"

#include <QSqlQuery>
#include <cmath>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/records.h"
#include "db/report_queries.h"
#include "db/settings.h"

namespace ovilar {

namespace {

// A null pass number gives empty text, so the refusal messages can be built for a row whose number
// was never typed.
QString passText(const QVariant& passNr) {
    return passNr.isNull() ? QString() : passNr.toString();
}

}  // namespace

// Only the definitions and hooks are set up here. The datasets stay closed until OpenQueries,
// because the header query needs the club number of the login.
ResultReport::ResultReport(Tdm1& dm, const Clock& clock, QObject* parent)
    : QObject(parent), qrHeader(dm), qrHeim(dm), qrGast(dm), dm_(dm), clock_(clock) {
    defineQueries();
}

// A before hook that returns false stops its operation, so the hooks below are where a change gets
// refused. They capture this and belong to datasets that are members of this object.
void ResultReport::defineQueries() {
    DefineReportHeaderQuery(qrHeader);
    qrHeader.setDefaults({{column::HEIM_RINGE, 0},
                          {column::GAST_RINGE, 0},
                          {column::CHECKBEMERKUNG, QStringLiteral("N")}});

    // The row datasets follow the current header, so pending rows are posted while their own
    // header is still the current one.
    qrHeader.setBeforeHook(LiveDataset::Operation::Insert, [this](LiveDataset&) {
        return postPending(qrHeim) && postPending(qrGast);
    });
    // Rows are posted before the header goes into edit, because a row's after-post hook reads the
    // header again and would do so in the middle of the edit. CheckGesendet comes last: it may
    // clear the sent mark, which must not happen when a row was refused.
    qrHeader.setBeforeHook(LiveDataset::Operation::Edit, [this](LiveDataset&) {
        return postPending(qrGast) && postPending(qrHeim) && CheckGesendet();
    });
    // Remark stamp: every posted change of the remark gets a first line with its time.
    qrHeader.setBeforeHook(LiveDataset::Operation::Post, [this](LiveDataset& header) {
        // Without the test for a modified remark, posting any other header field would add another
        // stamp. The stamp goes in front of the whole text, so a remark changed twice shows the
        // newer time on top and the older one below it.
        if (header.isModified(column::BEMERKUNG))
            header.setValue(column::BEMERKUNG, QLatin1Char('[') + FormatDateTime(clock_.now()) +
                                                   QStringLiteral("] \r\n") +
                                                   header.value(column::BEMERKUNG).toString());
        return true;
    });
    // The signer of this report is the default of the next one.
    qrHeader.setAfterHook(LiveDataset::Operation::Post, [](LiveDataset& header) {
        // A settings file that cannot be written says so itself.
        static_cast<void>(SettingsStore().write(setting::Unterzeichnet,
                                                header.value(column::UNTERZEICHNET).toString()));
    });
    // Only an explicit Yes deletes the report; any other answer refuses the operation.
    qrHeader.setBeforeHook(LiveDataset::Operation::Delete, [](LiveDataset&) {
        return interaction().ask(
                   QStringLiteral("Wollen Sie wirklich den kompletten Wettkampf löschen?"),
                   Interaction::Buttons::YesNo,
                   Interaction::Answer::No) == Interaction::Answer::Yes;
    });
    connect(&qrHeader, &LiveDataset::currentChanged, this, &ResultReport::headerChanged);

    // Both sides get the same hooks. The side is captured by value, since the hooks run long after
    // this loop has ended.
    for (const Side side : {Side::Heim, Side::Gast}) {
        LiveDataset& query = rows(side);
        DefineResultRowsQuery(query, qrHeader, side);
        // RINGE starts at 0 because ChecksBeforePost refuses an empty one. ERGEBNISTYP carries the
        // side's letter, which separates home and guest rows in their common table. MW starts as
        // "J": a new shooter counts for the team until a check takes that away.
        query.setDefaults({{column::RINGE, 0},
                           {column::AK, QStringLiteral("N")},
                           {column::ST, QStringLiteral("N")},
                           {column::ERGEBNISTYP, SideLetter(side)},
                           {column::MW, QStringLiteral("J")},
                           {column::SE, QStringLiteral("N")},
                           {column::DUELL, 0},
                           {column::PRAEZISSION, 0}});
        query.setBeforeHook(LiveDataset::Operation::Insert,
                            [this, side](LiveDataset&) { return beforeRowsChange(side); });
        query.setBeforeHook(LiveDataset::Operation::Edit,
                            [this, side](LiveDataset&) { return beforeRowsChange(side); });
        query.setBeforeHook(LiveDataset::Operation::Post,
                            [this, side](LiveDataset&) { return ChecksBeforePost(side); });
        // The row is already stored at this point, so the return value of ChecksAfterPost has
        // nothing left to stop and is dropped.
        query.setAfterHook(LiveDataset::Operation::Post, [this, side](LiveDataset&) {
            qrHeader.refreshCurrent();  // the team results the database computed
            ChecksAfterPost(side);
        });
        // Deleting a shooter changes a sent report as much as editing it does.
        query.setBeforeHook(LiveDataset::Operation::Delete, [this](LiveDataset&) {
            // The question comes before CheckGesendet, because that call can clear the sent mark.
            // A No therefore leaves a sent report marked as sent.
            return interaction().ask(QStringLiteral("Wollen Sie wirklich den Datensatz löschen?"),
                                     Interaction::Buttons::YesNo,
                                     Interaction::Answer::No) == Interaction::Answer::Yes &&
                   CheckGesendet();
        });
        // The team results change with the removed row, so the header is read again here just as
        // after a post.
        query.setAfterHook(LiveDataset::Operation::Delete,
                           [this](LiveDataset&) { qrHeader.refreshCurrent(); });
    }
}

// True when nothing is pending or the pending change was posted. False means the post was refused,
// and callers must then not go on.
bool ResultReport::postPending(LiveDataset& dataset) {
    const auto state = dataset.state();
    return (state != LiveDataset::State::Edit && state != LiveDataset::State::Insert) ||
           dataset.post();
}

// Stops at the first refusal, so the datasets after it are not posted. The header goes first
// because the row checks read its scoring mode and limits.
bool ResultReport::PostPendingEdits() {
    return postPending(qrHeader) && postPending(qrHeim) && postPending(qrGast);
}

// Rows in edit or insert are skipped, so that reading again does not throw away what is being
// typed.
void ResultReport::Reread() {
    qrHeader.refreshCurrent();
    for (LiveDataset* rows : {&qrHeim, &qrGast})
        if (rows->state() == LiveDataset::State::Browse)
            rows->refresh();
}

// The header is posted before CheckGesendet, which may update the header in the database and read
// it again. The sent question comes only when nothing pending was refused.
bool ResultReport::beforeRowsChange(Side side) {
    LiveDataset& other = side == Side::Heim ? qrGast : qrHeim;
    return postPending(qrHeader) && postPending(other) && CheckGesendet();
}

// The order matters: the club number must be set before the header opens, and the last header must
// be current before the rows that depend on it are opened. The season and evaluation type are held
// until the next call.
void ResultReport::OpenQueries() {
    qrHeader.setParam(QStringLiteral("VereinNr"), dm_.VereinNr);
    qrHeader.open();
    qrHeader.last();
    qrHeim.open();
    qrGast.open();
    saison_ = dm_.ReadSaison();
    evaluationActionsShown_ = dm_.ReadEinstellungen().auswertTyp == 2;
    // Sent last, so that listeners find the season and the evaluation type already read.
    emit headerChanged();
}

// The rows close before the header they depend on, the reverse of opening.
void ResultReport::CloseQueries() {
    qrHeim.close();
    qrGast.close();
    qrHeader.close();
}

// Returns false without a new report for id 0, an unknown fixture, a fixture already reported, or
// a refused insert or post. Once the header is stored the result is true, even if some regular
// shooters could not be taken over.
bool ResultReport::NewReport(int wettkaempfeId) {
    if (wettkaempfeId == 0)
        return false;
    const std::optional<FixtureRow> fixture = ReadFixture(dm_, wettkaempfeId);
    if (!fixture)
        return false;
    // The search runs over the headers already loaded, so OpenQueries must have been called. A
    // fixture may have only one report among them.
    for (int i = 0; i < qrHeader.rowCount(); ++i) {
        if (qrHeader.valueAt(i, column::WETTKAEMPFEID).toInt() == wettkaempfeId) {
            ShowInfo(QStringLiteral("Wettkampf ist bereits erfasst!"));
            return false;
        }
    }
    if (!qrHeader.insert())
        return false;
    qrHeader.setValue(column::VEREINSNR, dm_.VereinNr);
    qrHeader.setValue(column::WETTKAEMPFEID, wettkaempfeId);
    qrHeader.setValue(column::DURCHGANGNR, SqlValue(fixture->durchgangNr));
    qrHeader.setValue(column::WETTKAMPFTAG, fixture->wettkampftag);
    qrHeader.setValue(column::HEIM_VEREINSNR, SqlValue(fixture->heimVereinsNr));
    qrHeader.setValue(column::GAST_VEREINSNR, SqlValue(fixture->gastVereinsNr));
    qrHeader.setValue(column::HEIM_MANNSCHAFT, fixture->heimMannschaft);
    qrHeader.setValue(column::GAST_MANNSCHAFT, fixture->gastMannschaft);
    qrHeader.setValue(column::HEIM_MANNSCHAFT_ID, SqlValue(fixture->heimMannschaftId));
    qrHeader.setValue(column::GAST_MANNSCHAFT_ID, SqlValue(fixture->gastMannschaftId));
    qrHeader.setValue(column::WETTKAMPF_ID, SqlValue(fixture->wettkampfId));
    qrHeader.setValue(column::ZENTELWERTUNG, fixture->zentelwertung);
    // The "?" stands in for a missing signer during the first post. The after-post hook then
    // writes it to the settings, so a later report may read "?" from there; the comparison below
    // covers both cases.
    QString signer = SettingsStore().read(setting::Unterzeichnet);
    if (signer.isEmpty())
        signer = QStringLiteral("?");
    qrHeader.setValue(column::UNTERZEICHNET, signer);
    if (!qrHeader.post())
        return false;
    if (signer == QLatin1String("?") && qrHeader.edit())  // the new report waits for its signer
        qrHeader.setValue(column::UNTERZEICHNET, QVariant());
    // Rows can be added only now, because they belong to a header that has been stored. A team
    // without an id finds no regular shooters, since a comparison with null matches nothing in
    // SQL.
    if (prefillRegularShooters()) {
        if (ExistStammschuetzen(qrHeader.value(column::HEIM_MANNSCHAFT_ID)))
            InsertStammschuetzen(Side::Heim);
        if (ExistStammschuetzen(qrHeader.value(column::GAST_MANNSCHAFT_ID)))
            InsertStammschuetzen(Side::Gast);
        // Inserting leaves the last added shooter current, so both lists are put back to their
        // first row.
        qrHeim.first();
        qrGast.first();
    }
    return true;
}

namespace {

// Regular shooters are those marked ST in a round 1 report of the team, whether it was at home or
// a guest there. A shooter marked in a home match is therefore also found when the team later
// travels. DISTINCT keeps a pass number from coming twice.
QSqlQuery regularShooters(Tdm1& dm, const QVariant& mannschaftId) {
    return dm.Execute(
        QStringLiteral(
            "SELECT DISTINCT M.PASSNR FROM ERGEBNISMELDUNG M JOIN ERGEBNISMELDUNGHEADER H "
            "ON H.ERGEBNISHEADERID = M.ERGEBNISHEADERID WHERE M.ST = 'J' AND "
            "H.DURCHGANGNR = 1 AND ((H.HEIM_MANNSCHAFT_ID = :mannschaftID AND "
            "M.ERGEBNISTYP = 'H') OR (H.GAST_MANNSCHAFT_ID = :mannschaftID AND "
            "M.ERGEBNISTYP = 'G'))"),
        {{QStringLiteral("mannschaftID"), mannschaftId}});
}

}  // namespace

bool ResultReport::ExistStammschuetzen(const QVariant& mannschaftId) {
    return regularShooters(dm_, mannschaftId).next();
}

// Each shooter goes through insert and post like a typed row, so ChecksBeforePost applies and may
// show messages or ask about the club.
void ResultReport::InsertStammschuetzen(Side side) {
    LiveDataset& query = rows(side);
    const QString column =
        side == Side::Heim ? column::HEIM_MANNSCHAFT_ID : column::GAST_MANNSCHAFT_ID;
    QSqlQuery shooters = regularShooters(dm_, qrHeader.value(column));
    while (shooters.next()) {
        // A refused insert ends the whole run. It does not concern the single shooter but the
        // state of the report, such as a pending change that failed its checks or a declined sent
        // question.
        if (!query.insert())
            return;
        query.setValue(column::PASSNR, shooters.value(0));
        if (!query.post())
            query.cancel();  // a refused shooter is left out, the others still come
    }
}

bool ResultReport::prefillRegularShooters() const {
    return SettingsStore().read(setting::STVorbelegen);
}

void ResultReport::setPrefillRegularShooters(bool on) {
    static_cast<void>(SettingsStore().write(setting::STVorbelegen, on));
}

// A report counts as sent when GESENDET has a value. With no header at all nothing is sent.
bool ResultReport::isSent() const {
    return !qrHeader.isEmpty() && !qrHeader.isNull(column::GESENDET);
}

// Decides whether the current report may be changed, and clears the sent mark when the user
// agrees. After that isSent is false, so further changes raise no question until the report is
// sent again. When CHECKBEMERKUNG is not set, the change is allowed without a question and
// GESENDET stays as it is.
bool ResultReport::CheckGesendet() {
    if (!isSent() || !qrHeader.flag(column::CHECKBEMERKUNG))
        return true;
    const auto answer = interaction().ask(
        QStringLiteral("Sie sind dabei eine bereits gesendete Meldung zu bearbeiten!\r\n"
                       "Die Meldung wird beim nächsten Senden erneut übertragen.\r\n"
                       "Bitte denken Sie daran eine Bemerkung zu hinterlegen."),
        Interaction::Buttons::OkCancel, Interaction::Answer::Ok);
    if (answer != Interaction::Answer::Ok)
        return false;
    ResetGesendet();
    return true;
}

// Writes straight to the database instead of editing qrHeader, whose edit hook calls CheckGesendet
// and would come back here. Reading the header again afterwards lets isSent see the cleared mark.
void ResultReport::ResetGesendet() {
    dm_.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = NULL WHERE ERGEBNISHEADERID = "
                       ":ERGEBNISHEADERID"),
        {{column::ERGEBNISHEADERID, qrHeader.value(column::ERGEBNISHEADERID)}});
    qrHeader.refreshCurrent();
}

// Runs before a row is stored and stops at the first failed check with a message or a question. It
// also changes the row itself: flags, evaluated rings and the team mark. The order counts, because
// the later checks work on the values the earlier steps have set.
bool ResultReport::ChecksBeforePost(Side side) {
    LiveDataset& query = rows(side);
    const QVariant passNr = query.value(column::PASSNR);
    // 1. The pass must exist.
    if (passNr.isNull() || !dm_.ExistPassNr(passNr.toInt())) {
        ShowInfo(QStringLiteral("Die PassNr ") + passText(passNr) +
                 QStringLiteral(" ist nicht vorhanden"));
        return false;
    }
    // 2. Outside competition neither counts nor is discarded; a discarded result never counts.
    if (query.flag(column::AK)) {
        query.setFlag(column::MW, false);
        query.setFlag(column::SE, false);
    }
    if (query.flag(column::SE))
        query.setFlag(column::MW, false);
    // 3. A shooter stands once in a report, on either side.
    if (CheckPassNrInErgebnismeldung(passNr, qrHeader.value(column::ERGEBNISHEADERID),
                                     query.value(column::ERGEBNISMELDUNGID)) > 0) {
        ShowInfo(QStringLiteral("Die PassNr ") + passText(passNr) +
                 QStringLiteral(" ist bereits in der aktuellen Ergebnismeldung vorhanden"));
        return false;
    }
    // 4. The shooter's club.
    const QString club = side == Side::Heim ? column::HEIM_VEREINSNR : column::GAST_VEREINSNR;
    // A foreign club does not refuse the row by itself; the user may accept the shooter, and the
    // checks then go on.
    if (!CheckPassVerein(passNr, qrHeader.value(club)))
        return false;
    // 5. Totals of the manual evaluation.
    const bool zehntel = qrHeader.flag(column::ZENTELWERTUNG);
    if (evaluationActionsShown_) {
        const int type = dm_.ReadEinstellungen().auswertTyp;
        const int rowId = query.value(column::ERGEBNISMELDUNGID).toInt();
        // Whole-ring scoring cuts a sum, never rounds it.
        auto scored = [zehntel](double rings) { return zehntel ? rings : std::trunc(rings); };
        if (type == 1) {
            const HandAuswertungSummen sums = dm_.SummeHandAuswertung(rowId, 1);
            if (sums.summeRinge > 0)
                query.setValue(column::RINGE, scored(sums.summeRinge));
        } else if (type == 2) {
            // A stage sum of 0 leaves the typed value in place, so only evaluated stages overwrite
            // it. Without tenths scoring a precision sum of 187.6 is stored as 187.
            const HandAuswertungSummen sums = dm_.SummeHandAuswertung(rowId, 2);
            if (sums.praezissionRinge > 0)
                query.setValue(column::PRAEZISSION, scored(sums.praezissionRinge));
            if (sums.duellRinge > 0)
                query.setValue(column::DUELL, scored(sums.duellRinge));
            // The total is built from the columns and not from the sums, so one stage may come
            // from the evaluation and the other from typing. A total of 0 leaves RINGE alone.
            const double total = RingsOfStages(query.value(column::PRAEZISSION).toDouble(),
                                               query.value(column::DUELL).toDouble());
            if (total > 0)
                query.setValue(column::RINGE, total);
        }
    }
    // 6. The league's highest score.
    const double ringe = query.value(column::RINGE).toDouble();
    // A header without MAXRINGE gives 0 here, and then any result above 0 is refused.
    const double maxRinge = qrHeader.value(column::MAXRINGE).toDouble();
    if (ringe > maxRinge) {
        ShowInfo(QStringLiteral("In der Liga sind Maximal %1 Ringe möglich!")
                     .arg(FormatFixed(maxRinge, 8, 1)));
        return false;
    }
    // An emptied rings cell is no result either: a shooter without one has 0.
    if (query.isNull(column::RINGE)) {
        // The number read above is 0 for an empty cell as well, so only the null test tells a
        // missing entry from a real 0.
        ShowInfo(QStringLiteral("Das Feld Ringe darf nicht leer sein (0 für kein Ergebnis)."));
        return false;
    }
    // A result below 0 is no result, though the league office would take it for one.
    for (const QString& column : {column::RINGE, column::PRAEZISSION, column::DUELL}) {
        if (query.value(column).toDouble() < 0) {
            ShowInfo(QStringLiteral("Ringe dürfen nicht kleiner als 0 sein!"));
            return false;
        }
    }
    // 7. Tenths only where the match is scored in tenths.
    if (!zehntel && ringe - std::trunc(ringe) > 0) {
        // Typed tenths are refused and not cut like the evaluated sums: 187.5 leaves a rest of 0.5
        // and is stopped, 187.0 passes.
        ShowInfo(QStringLiteral("Der Wettkampf ist ohne Zentelwertung!"));
        return false;
    }
    // 8. At most MINST shooters with a result count for the team. The surplus shooter keeps
    // the result but not the team count; deciding it here writes both in one statement, so
    // the team result never counts one shooter too many.
    teamCountRefused_ = false;
    // The row being posted is left out of the count, so the comparison is with the other shooters.
    // With MINST 4 and three others counting, 3 >= 4 is false and the row keeps its mark; with
    // four others it loses it. A result of 0 takes no place in the team.
    if (query.flag(column::MW) && ringe > 0 &&
        GetAnzahlMannschaftswertungen(side, qrHeader.value(column::ERGEBNISHEADERID),
                                      query.value(column::ERGEBNISMELDUNGID)) >=
            qrHeader.value(column::MINST).toInt()) {
        query.setFlag(column::MW, false);
        // Only remembered here, because the row is still to be stored. ChecksAfterPost shows the
        // message once that has happened.
        teamCountRefused_ = true;
    }
    return true;
}

// Reports a withdrawn team mark once and clears the memory, so the next post starts fresh. The
// side is not needed, since the last check left its finding in teamCountRefused_.
bool ResultReport::ChecksAfterPost(Side) {
    if (!teamCountRefused_)
        return true;
    teamCountRefused_ = false;
    ShowInfo(QStringLiteral(
                 "Es dürfen nur Maximal %1 Schützen in der Mannschaftswertung aufgenommen werden")
                 .arg(qrHeader.value(column::MINST).toInt()));
    return false;
}

// Returns the id of another row with this pass number in the report, or 0 when none is found.
// There is no condition on the side, so a shooter entered for the guests is also found from the
// home rows.
int ResultReport::CheckPassNrInErgebnismeldung(const QVariant& passNr, const QVariant& headerId,
                                               const QVariant& rowId) {
    QSqlQuery query = dm_.Execute(
        QStringLiteral("SELECT ergebnismeldungid FROM ergebnismeldung WHERE passnr = :passNr "
                       "AND ergebnisheaderid = :ergebnisheaderid AND ergebnismeldungid <> "
                       ":ergebnismeldungid"),
        {{QStringLiteral("passNr"), passNr},
         {QStringLiteral("ergebnisheaderid"), headerId},
         {QStringLiteral("ergebnismeldungid"), rowId}});
    return query.next() ? query.value(0).toInt() : 0;
}

// Rows with 0 rings are not counted even if their team mark is set. IS DISTINCT FROM treats null
// as an ordinary value, so the default exceptRowId leaves no row out.
int ResultReport::GetAnzahlMannschaftswertungen(Side side, const QVariant& headerId,
                                                const QVariant& exceptRowId) {
    QSqlQuery query = dm_.Execute(
        QStringLiteral("SELECT COUNT(*) FROM ergebnismeldung WHERE mw = 'J' AND ringe > 0 AND "
                       "ergebnistyp = :ergebnistyp AND ergebnisheaderid = :ergebnisheaderid "
                       "AND ergebnismeldungid IS DISTINCT FROM :ergebnismeldungid"),
        {{QStringLiteral("ergebnistyp"), SideLetter(side)},
         {QStringLiteral("ergebnisheaderid"), headerId},
         {QStringLiteral("ergebnismeldungid"), exceptRowId}});
    return query.next() ? query.value(0).toInt() : 0;
}

// Passes silently when the side's club is the shooter's first or second club: with clubs 12 and
// 30, a report for club 30 raises no question. An unknown pass or a side without a club number
// also leads to the question, and only Yes accepts the shooter.
bool ResultReport::CheckPassVerein(const QVariant& passNr, const QVariant& vereinsNr) {
    const std::optional<PassRow> pass =
        passNr.isNull() ? std::nullopt : ReadPass(dm_, passNr.toInt());
    // A null club number becomes 0 here, hence the null test below. A second club of 0 means there
    // is none and must not match.
    const int verein = vereinsNr.toInt();
    if (pass && !vereinsNr.isNull() &&
        (pass->vereinsNr == verein ||
         (pass->zweitVereinsNr != 0 && pass->zweitVereinsNr == verein)))
        return true;
    return interaction().ask(QStringLiteral("ACHTUNG der Schütze ist nicht aus diesem Verein,\r\n"
                                            "und hat auch keinen Zweitvereinseintrag\r\n"
                                            "Wollen Sie dennoch den Schützen aufnehmen?"),
                             Interaction::Buttons::YesNo,
                             Interaction::Answer::No) == Interaction::Answer::Yes;
}

// Without a header there is no round, so the column stays hidden.
bool ResultReport::stVisible() const {
    return !qrHeader.isEmpty() && qrHeader.value(column::DURCHGANGNR).toInt() == 1;
}

// The zero is appended as a digit, not added: GAUNR 12 gives "120" and so 120.
int ResultReport::PassNrPrefix() const {
    return (QString::number(saison_.gauNr) + QLatin1Char('0')).toInt();
}

bool ResultReport::PassNrColumnExit(Side side) {
    LiveDataset& query = rows(side);
    // Merely moving through rows that are not in edit raises no message and posts nothing.
    if (query.state() != LiveDataset::State::Edit && query.state() != LiveDataset::State::Insert)
        return true;
    const QVariant passNr = query.value(column::PASSNR);
    if (passNr.isNull() || !dm_.ExistPassNr(passNr.toInt())) {
        ShowInfo(QStringLiteral("PassNr nicht vorhanden"));
        return false;
    }
    // The post hook does the full check and shows its own message, so a refusal is not reported a
    // second time through the return value.
    query.post();
    return true;
}

bool ResultReport::CanSearchShooter(Side side) {
    const auto state = rows(side).state();
    if (state == LiveDataset::State::Edit || state == LiveDataset::State::Insert)
        return true;
    interaction().showError(QStringLiteral("Bitte zuerst auf Bearbeiten oder Neuanlage klicken"));
    return false;
}

// The row must already be in edit or insert, which CanSearchShooter establishes beforehand. The
// post runs the same checks as a typed number, so false means the shooter was not stored.
bool ResultReport::ApplySearchResult(Side side, int passNr) {
    LiveDataset& query = rows(side);
    query.setValue(column::PASSNR, passNr);
    return query.post();
}

// Puts the outcome of the manual evaluation into the row but does not post it. The row stays in
// edit, and the checks run when it is posted later.
void ResultReport::Auswerten(Side side, const ManualEvaluation& evaluation) {
    LiveDataset& query = rows(side);
    // The evaluation is tied to the row by its ERGEBNISMELDUNGID, so there must be a row that has
    // one.
    if (query.isEmpty() || query.isNull(column::ERGEBNISMELDUNGID)) {
        ShowInfo(QStringLiteral("Bitte zuerst einen Schützen anlegen!"));
        return;
    }
    const ManualEvaluationResult result = evaluation(query.value(column::SCHUETZE).toString(),
                                                     query.value(column::ERGEBNISMELDUNGID).toInt(),
                                                     qrHeader.flag(column::ZENTELWERTUNG));
    // Editing starts only after the evaluation was confirmed, so a cancelled one neither asks
    // about a sent report nor clears its mark.
    if (!result.confirmed || !query.edit())
        return;
    const int type = dm_.ReadEinstellungen().auswertTyp;
    // A value of -1 means there is no result and leaves the column as it was, while 0 is taken as
    // a result.
    if (type == 1 && result.total > -1) {
        query.setValue(column::RINGE, result.total);
    } else if (type == 2) {
        if (result.praezision > -1)
            query.setValue(column::PRAEZISSION, result.praezision);
        if (result.duell > -1)
            query.setValue(column::DUELL, result.duell);
        // Both stages are read back from the row, so a stage without a new result enters the total
        // with its earlier value.
        query.setValue(column::RINGE, RingsOfStages(query.value(column::PRAEZISSION).toDouble(),
                                                    query.value(column::DUELL).toDouble()));
    }
}

QString ResultReport::WindowTitle() const {
    // One pass over the pattern: a "%1" inside a name stays as typed.
    return QStringLiteral("Ergebnismeldung %1  %2    %3-%4 (%5)")
        .arg(saison_.bezeichnung, QString::number(saison_.sportjahr), QString::number(dm_.VereinNr),
             dm_.VereinKurzname, QString::number(dm_.MannschaftNr));
}

}  // namespace ovilar
