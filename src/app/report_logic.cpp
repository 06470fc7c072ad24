#include "report_logic.h"

#include <QSqlQuery>
#include <cmath>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/settings.h"

namespace ovilar {

namespace {

const QString kHeaderSelect = QStringLiteral(
    "SELECT H.ERGEBNISHEADERID, H.WETTKAEMPFEID, H.DURCHGANGNR, H.WETTKAMPFTAG, H.HEIM_RINGE, "
    "H.GAST_RINGE, "
    "H.HEIM_NICHTANGETRETTEN, H.GAST_NICHTANGETRETTEN, H.GESENDET, H.BEMERKUNG, H.HEIM_VEREINSNR, "
    "H.GAST_VEREINSNR, "
    "H.HEIM_MANNSCHAFT, H.GAST_MANNSCHAFT, H.HEIM_MANNSCHAFT_ID, H.GAST_MANNSCHAFT_ID, "
    "H.WETTKAMPF_ID, "
    "H.UNTERZEICHNET, H.CHECKBEMERKUNG, W.MAXRINGE, W.LIGA, W.GRUPPE, H.VEREINSNR, "
    "W.LIGAGRUPPE_ID, W.MAXST, "
    "W.MINST, H.ZENTELWERTUNG FROM ERGEBNISMELDUNGHEADER H JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = "
    "H.WETTKAEMPFEID "
    "WHERE H.VEREINSNR = :VereinNr");

QString rowSelect(const char* side) {
    return QStringLiteral(
               "SELECT E.ERGEBNISMELDUNGID, E.ERGEBNISHEADERID, E.ERGEBNISTYP, E.PASSNR, "
               "P.SCHUETZE, E.RINGE, E.AK, "
               "E.ST, E.MW, E.SE, E.PRAEZISSION, E.DUELL, E.SCHEIBENNR FROM ERGEBNISMELDUNG E LEFT "
               "JOIN PAESSE P "
               "ON P.PASSNR = E.PASSNR WHERE E.ERGEBNISTYP = '%1' AND E.ERGEBNISHEADERID = "
               ":ERGEBNISHEADERID")
        .arg(QLatin1String(side));
}

const char* sideLetter(ResultReport::Side side) {
    return side == ResultReport::Side::Heim ? "H" : "G";
}

QString passText(const QVariant& passNr) {
    return passNr.isNull() ? QString() : passNr.toString();
}

}  // namespace

ResultReport::ResultReport(Tdm1& dm, QObject* parent)
    : QObject(parent), qrHeader(dm), qrHeim(dm), qrGast(dm), dm_(dm) {
    defineQueries();
}

void ResultReport::defineQueries() {
    qrHeader.setSelect(kHeaderSelect, QStringLiteral("H.ERGEBNISHEADERID"));
    qrHeader.setTable(QStringLiteral("ERGEBNISMELDUNGHEADER"), QStringLiteral("ERGEBNISHEADERID"),
                      Generator::ErgebnismeldungHeader);
    qrHeader.setFlagColumns({QStringLiteral("HEIM_NICHTANGETRETTEN"),
                             QStringLiteral("GAST_NICHTANGETRETTEN"),
                             QStringLiteral("CHECKBEMERKUNG"), QStringLiteral("ZENTELWERTUNG")});
    qrHeader.setDefaults({{QStringLiteral("HEIM_RINGE"), 0},
                          {QStringLiteral("GAST_RINGE"), 0},
                          {QStringLiteral("CHECKBEMERKUNG"), QStringLiteral("N")}});

    qrHeader.setBeforeHook(LiveDataset::Operation::Insert, [this](LiveDataset&) {
        return postPending(qrHeim) && postPending(qrGast);
    });
    qrHeader.setBeforeHook(LiveDataset::Operation::Edit, [this](LiveDataset&) {
        return postPending(qrGast) && postPending(qrHeim) && CheckGesendet();
    });
    // Remark stamp: every posted change of the remark gets a first line with its time.
    qrHeader.setBeforeHook(LiveDataset::Operation::Post, [this](LiveDataset& header) {
        if (header.isModified(QStringLiteral("BEMERKUNG")))
            header.setValue(QStringLiteral("BEMERKUNG"),
                            QLatin1Char('[') + FormatDateTime(now()) + QStringLiteral("] \r\n") +
                                header.value(QStringLiteral("BEMERKUNG")).toString());
        return true;
    });
    // The signer of this report is the default of the next one.
    qrHeader.setAfterHook(LiveDataset::Operation::Post, [](LiveDataset& header) {
        SettingsStore().write(setting::Unterzeichnet,
                              header.value(QStringLiteral("UNTERZEICHNET")).toString());
    });
    qrHeader.setBeforeHook(LiveDataset::Operation::Delete, [](LiveDataset&) {
        return interaction().ask(
                   QStringLiteral("Wollen Sie wirklich den kompletten Wettkampf löschen?"),
                   Interaction::Buttons::YesNo,
                   Interaction::Answer::No) == Interaction::Answer::Yes;
    });
    connect(&qrHeader, &LiveDataset::currentChanged, this, &ResultReport::headerChanged);

    for (const Side side : {Side::Heim, Side::Gast}) {
        LiveDataset& query = rows(side);
        query.setSelect(rowSelect(sideLetter(side)), QStringLiteral("E.ERGEBNISMELDUNGID"));
        query.setTable(QStringLiteral("ERGEBNISMELDUNG"), QStringLiteral("ERGEBNISMELDUNGID"),
                       Generator::Ergebnismeldung);
        query.setFlagColumns({QStringLiteral("AK"), QStringLiteral("ST"), QStringLiteral("MW"),
                              QStringLiteral("SE")});
        query.setDefaults({{QStringLiteral("RINGE"), 0},
                           {QStringLiteral("AK"), QStringLiteral("N")},
                           {QStringLiteral("ST"), QStringLiteral("N")},
                           {QStringLiteral("ERGEBNISTYP"), QString::fromLatin1(sideLetter(side))},
                           {QStringLiteral("MW"), QStringLiteral("J")},
                           {QStringLiteral("SE"), QStringLiteral("N")},
                           {QStringLiteral("DUELL"), 0},
                           {QStringLiteral("PRAEZISSION"), 0}});
        query.setMaster(&qrHeader, QStringLiteral("ERGEBNISHEADERID"),
                        QStringLiteral("ERGEBNISHEADERID"), QStringLiteral("ERGEBNISHEADERID"));
        query.setBeforeHook(LiveDataset::Operation::Insert,
                            [this, side](LiveDataset&) { return beforeRowsChange(side); });
        query.setBeforeHook(LiveDataset::Operation::Edit,
                            [this, side](LiveDataset&) { return beforeRowsChange(side); });
        query.setBeforeHook(LiveDataset::Operation::Post,
                            [this, side](LiveDataset&) { return ChecksBeforePost(side); });
        query.setAfterHook(LiveDataset::Operation::Post, [this, side](LiveDataset&) {
            qrHeader.refreshCurrent();  // the team results the database computed
            ChecksAfterPost(side);
        });
        // Deleting a shooter changes a sent report as much as editing it does.
        query.setBeforeHook(LiveDataset::Operation::Delete, [this](LiveDataset&) {
            return interaction().ask(QStringLiteral("Wollen Sie wirklich den Datensatz löschen?"),
                                     Interaction::Buttons::YesNo,
                                     Interaction::Answer::No) == Interaction::Answer::Yes &&
                   CheckGesendet();
        });
        query.setAfterHook(LiveDataset::Operation::Delete,
                           [this](LiveDataset&) { qrHeader.refreshCurrent(); });
    }
}

bool ResultReport::postPending(LiveDataset& dataset) {
    const auto state = dataset.state();
    return (state != LiveDataset::State::Edit && state != LiveDataset::State::Insert) ||
           dataset.post();
}

bool ResultReport::PostPendingEdits() {
    return postPending(qrHeader) && postPending(qrHeim) && postPending(qrGast);
}

void ResultReport::Reread() {
    qrHeader.refreshCurrent();
    for (LiveDataset* rows : {&qrHeim, &qrGast})
        if (rows->state() == LiveDataset::State::Browse)
            rows->refresh();
}

bool ResultReport::beforeRowsChange(Side side) {
    LiveDataset& other = side == Side::Heim ? qrGast : qrHeim;
    return postPending(qrHeader) && postPending(other) && CheckGesendet();
}

void ResultReport::OpenQueries() {
    qrHeader.setParam(QStringLiteral("VereinNr"), dm_.VereinNr);
    qrHeader.open();
    qrHeader.last();
    qrHeim.open();
    qrGast.open();
    saison_ = dm_.ReadSaison();
    evaluationActionsShown_ = dm_.ReadEinstellungen().auswertTyp == 2;
    emit headerChanged();
}

void ResultReport::CloseQueries() {
    qrHeim.close();
    qrGast.close();
    qrHeader.close();
}

bool ResultReport::NewReport(int wettkaempfeId) {
    if (wettkaempfeId == 0)
        return false;
    QSqlQuery fixture = dm_.Execute(
        QStringLiteral(
            "SELECT WETTKAEMPFEID, DURCHGANGNR, WETTKAMPFTAG, HEIM_MANNSCHAFT, GAST_MANNSCHAFT, "
            "HEIM_VEREINSNR, GAST_VEREINSNR, LIGA, GRUPPE, MAXRINGE, HEIM_VEREIN_ID, "
            "GAST_VEREIN_ID, "
            "HEIM_MANNSCHAFT_ID, GAST_MANNSCHAFT_ID, WETTKAMPF_ID, ZENTELWERTUNG FROM WETTKAEMPFE "
            "WHERE WETTKAEMPFEID = :WETTKAEMPFEID"),
        {{QStringLiteral("WETTKAEMPFEID"), wettkaempfeId}});
    if (!fixture.next())
        return false;
    for (int i = 0; i < qrHeader.rowCount(); ++i) {
        if (qrHeader.valueAt(i, QStringLiteral("WETTKAEMPFEID")).toInt() == wettkaempfeId) {
            ShowInfo(QStringLiteral("Wettkampf ist bereits erfasst!"));
            return false;
        }
    }
    if (!qrHeader.insert())
        return false;
    qrHeader.setValue(QStringLiteral("VEREINSNR"), dm_.VereinNr);
    qrHeader.setValue(QStringLiteral("WETTKAEMPFEID"), wettkaempfeId);
    for (const char* column : {"DURCHGANGNR", "WETTKAMPFTAG", "HEIM_VEREINSNR", "GAST_VEREINSNR",
                               "HEIM_MANNSCHAFT", "GAST_MANNSCHAFT", "HEIM_MANNSCHAFT_ID",
                               "GAST_MANNSCHAFT_ID", "WETTKAMPF_ID", "ZENTELWERTUNG"})
        qrHeader.setValue(QLatin1String(column), fixture.value(QLatin1String(column)));
    QString signer = SettingsStore().read(setting::Unterzeichnet);
    if (signer.isEmpty())
        signer = QStringLiteral("?");
    qrHeader.setValue(QStringLiteral("UNTERZEICHNET"), signer);
    if (!qrHeader.post())
        return false;
    if (signer == QLatin1String("?") && qrHeader.edit())  // the new report waits for its signer
        qrHeader.setValue(QStringLiteral("UNTERZEICHNET"), QVariant());
    if (prefillRegularShooters()) {
        if (ExistStammschuetzen(qrHeader.value(QStringLiteral("HEIM_MANNSCHAFT_ID"))))
            InsertStammschuetzen(Side::Heim);
        if (ExistStammschuetzen(qrHeader.value(QStringLiteral("GAST_MANNSCHAFT_ID"))))
            InsertStammschuetzen(Side::Gast);
        qrHeim.first();
        qrGast.first();
    }
    return true;
}

namespace {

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

void ResultReport::InsertStammschuetzen(Side side) {
    LiveDataset& query = rows(side);
    const QString column = side == Side::Heim ? QStringLiteral("HEIM_MANNSCHAFT_ID")
                                              : QStringLiteral("GAST_MANNSCHAFT_ID");
    QSqlQuery shooters = regularShooters(dm_, qrHeader.value(column));
    while (shooters.next()) {
        if (!query.insert())
            return;
        query.setValue(QStringLiteral("PASSNR"), shooters.value(0));
        if (!query.post())
            query.cancel();  // a refused shooter is left out, the others still come
    }
}

bool ResultReport::prefillRegularShooters() const {
    return SettingsStore().read(setting::STVorbelegen);
}

void ResultReport::setPrefillRegularShooters(bool on) {
    SettingsStore().write(setting::STVorbelegen, on);
}

bool ResultReport::isSent() const {
    return !qrHeader.isEmpty() && !qrHeader.isNull(QStringLiteral("GESENDET"));
}

bool ResultReport::CheckGesendet() {
    if (!isSent() || !qrHeader.flag(QStringLiteral("CHECKBEMERKUNG")))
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

void ResultReport::ResetGesendet() {
    dm_.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = NULL WHERE ERGEBNISHEADERID = "
                       ":ERGEBNISHEADERID"),
        {{QStringLiteral("ERGEBNISHEADERID"), qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}});
    qrHeader.refreshCurrent();
}

bool ResultReport::ChecksBeforePost(Side side) {
    LiveDataset& query = rows(side);
    const QVariant passNr = query.value(QStringLiteral("PASSNR"));
    // 1. The pass must exist.
    if (passNr.isNull() || !dm_.ExistPassNr(passNr.toInt())) {
        ShowInfo(QStringLiteral("Die PassNr ") + passText(passNr) +
                 QStringLiteral(" ist nicht vorhanden"));
        return false;
    }
    // 2. Outside competition neither counts nor is discarded; a discarded result never counts.
    if (query.flag(QStringLiteral("AK"))) {
        query.setFlag(QStringLiteral("MW"), false);
        query.setFlag(QStringLiteral("SE"), false);
    }
    if (query.flag(QStringLiteral("SE")))
        query.setFlag(QStringLiteral("MW"), false);
    // 3. A shooter stands once in a report, on either side.
    if (CheckPassNrInErgebnismeldung(passNr, qrHeader.value(QStringLiteral("ERGEBNISHEADERID")),
                                     query.value(QStringLiteral("ERGEBNISMELDUNGID"))) > 0) {
        ShowInfo(QStringLiteral("Die PassNr ") + passText(passNr) +
                 QStringLiteral(" ist bereits in der aktuellen Ergebnismeldung vorhanden"));
        return false;
    }
    // 4. The shooter's club.
    const QString club =
        side == Side::Heim ? QStringLiteral("HEIM_VEREINSNR") : QStringLiteral("GAST_VEREINSNR");
    if (!CheckPassVerein(passNr, qrHeader.value(club)))
        return false;
    // 5. Totals of the manual evaluation.
    const bool zehntel = qrHeader.flag(QStringLiteral("ZENTELWERTUNG"));
    if (evaluationActionsShown_) {
        const int type = dm_.ReadEinstellungen().auswertTyp;
        const int rowId = query.value(QStringLiteral("ERGEBNISMELDUNGID")).toInt();
        // Whole-ring scoring cuts a sum, never rounds it.
        auto scored = [zehntel](double rings) { return zehntel ? rings : std::trunc(rings); };
        if (type == 1) {
            const HandAuswertungSummen sums = dm_.SummeHandAuswertung(rowId, 1);
            if (sums.summeRinge > 0)
                query.setValue(QStringLiteral("RINGE"), scored(sums.summeRinge));
        } else if (type == 2) {
            const HandAuswertungSummen sums = dm_.SummeHandAuswertung(rowId, 2);
            if (sums.praezissionRinge > 0)
                query.setValue(QStringLiteral("PRAEZISSION"), scored(sums.praezissionRinge));
            if (sums.duellRinge > 0)
                query.setValue(QStringLiteral("DUELL"), scored(sums.duellRinge));
            const double total =
                RemoveBinaryNoise(query.value(QStringLiteral("PRAEZISSION")).toDouble() +
                                  query.value(QStringLiteral("DUELL")).toDouble());
            if (total > 0)
                query.setValue(QStringLiteral("RINGE"), total);
        }
    }
    // 6. The league's highest score.
    const double ringe = query.value(QStringLiteral("RINGE")).toDouble();
    const double maxRinge = qrHeader.value(QStringLiteral("MAXRINGE")).toDouble();
    if (ringe > maxRinge) {
        ShowInfo(QStringLiteral("In der Liga sind Maximal %1 Ringe möglich!")
                     .arg(FormatFixed(maxRinge, 8, 1)));
        return false;
    }
    // 7. Tenths only where the match is scored in tenths.
    if (!zehntel && ringe - std::trunc(ringe) > 0) {
        ShowInfo(QStringLiteral("Der Wettkampf ist ohne Zentelwertung!"));
        return false;
    }
    // 8. At most MINST shooters with a result count for the team. The surplus shooter keeps
    // the result but not the team count; deciding it here writes both in one statement, so
    // the team result never counts one shooter too many.
    teamCountRefused_ = false;
    if (query.flag(QStringLiteral("MW")) && ringe > 0 &&
        GetAnzahlMannschaftswertungen(side, qrHeader.value(QStringLiteral("ERGEBNISHEADERID")),
                                      query.value(QStringLiteral("ERGEBNISMELDUNGID"))) >=
            qrHeader.value(QStringLiteral("MINST")).toInt()) {
        query.setFlag(QStringLiteral("MW"), false);
        teamCountRefused_ = true;
    }
    return true;
}

bool ResultReport::ChecksAfterPost(Side) {
    if (!teamCountRefused_)
        return true;
    teamCountRefused_ = false;
    ShowInfo(QStringLiteral(
                 "Es dürfen nur Maximal %1 Schützen in der Mannschaftswertung aufgenommen werden")
                 .arg(qrHeader.value(QStringLiteral("MINST")).toInt()));
    return false;
}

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

int ResultReport::GetAnzahlMannschaftswertungen(Side side, const QVariant& headerId,
                                                const QVariant& exceptRowId) {
    QSqlQuery query = dm_.Execute(
        QStringLiteral("SELECT COUNT(*) FROM ergebnismeldung WHERE mw = 'J' AND ringe > 0 AND "
                       "ergebnistyp = :ergebnistyp AND ergebnisheaderid = :ergebnisheaderid "
                       "AND ergebnismeldungid IS DISTINCT FROM :ergebnismeldungid"),
        {{QStringLiteral("ergebnistyp"), QString::fromLatin1(sideLetter(side))},
         {QStringLiteral("ergebnisheaderid"), headerId},
         {QStringLiteral("ergebnismeldungid"), exceptRowId}});
    return query.next() ? query.value(0).toInt() : 0;
}

bool ResultReport::CheckPassVerein(const QVariant& passNr, const QVariant& vereinsNr) {
    QSqlQuery pass = dm_.Execute(QStringLiteral("SELECT VEREINSNR, KURZNAME, ZWEITVEREINSNR, "
                                                "ZWEITKURZNAME FROM PAESSE WHERE PASSNR = :PASSNR"),
                                 {{QStringLiteral("PASSNR"), passNr}});
    if (pass.next() && (pass.value(0) == vereinsNr || pass.value(2) == vereinsNr))
        return true;
    return interaction().ask(QStringLiteral("ACHTUNG der Schütze ist nicht aus diesem Verein,\r\n"
                                            "und hat auch keinen Zweitvereinseintrag\r\n"
                                            "Wollen Sie dennoch den Schützen aufnehmen?"),
                             Interaction::Buttons::YesNo,
                             Interaction::Answer::No) == Interaction::Answer::Yes;
}

bool ResultReport::stVisible() const {
    return !qrHeader.isEmpty() && qrHeader.value(QStringLiteral("DURCHGANGNR")).toInt() == 1;
}

int ResultReport::PassNrPrefix() const {
    return (QString::number(saison_.gauNr) + QLatin1Char('0')).toInt();
}

bool ResultReport::PassNrColumnExit(Side side) {
    LiveDataset& query = rows(side);
    if (query.state() != LiveDataset::State::Edit && query.state() != LiveDataset::State::Insert)
        return true;
    const QVariant passNr = query.value(QStringLiteral("PASSNR"));
    if (passNr.isNull() || !dm_.ExistPassNr(passNr.toInt())) {
        ShowInfo(QStringLiteral("PassNr nicht vorhanden"));
        return false;
    }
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

bool ResultReport::ApplySearchResult(Side side, int passNr) {
    LiveDataset& query = rows(side);
    query.setValue(QStringLiteral("PASSNR"), passNr);
    return query.post();
}

void ResultReport::Auswerten(Side side, const ManualEvaluation& evaluation) {
    LiveDataset& query = rows(side);
    if (query.isEmpty() || query.isNull(QStringLiteral("ERGEBNISMELDUNGID"))) {
        ShowInfo(QStringLiteral("Bitte zuerst einen Schützen anlegen!"));
        return;
    }
    const ManualEvaluationResult result =
        evaluation(query.value(QStringLiteral("SCHUETZE")).toString(),
                   query.value(QStringLiteral("ERGEBNISMELDUNGID")).toInt(),
                   qrHeader.flag(QStringLiteral("ZENTELWERTUNG")));
    if (!result.confirmed || !query.edit())
        return;
    const int type = dm_.ReadEinstellungen().auswertTyp;
    if (type == 1 && result.total > -1) {
        query.setValue(QStringLiteral("RINGE"), result.total);
    } else if (type == 2) {
        if (result.praezision > -1)
            query.setValue(QStringLiteral("PRAEZISSION"), result.praezision);
        if (result.duell > -1)
            query.setValue(QStringLiteral("DUELL"), result.duell);
        query.setValue(QStringLiteral("RINGE"),
                       RemoveBinaryNoise(query.value(QStringLiteral("PRAEZISSION")).toDouble() +
                                         query.value(QStringLiteral("DUELL")).toDouble()));
    }
}

QString ResultReport::WindowTitle() const {
    // One pass over the pattern: a "%1" inside a name stays as typed.
    return QStringLiteral("Ergebnismeldung %1  %2    %3-%4 (%5)")
        .arg(saison_.bezeichnung, QString::number(saison_.sportjahr), QString::number(dm_.VereinNr),
             dm_.VereinKurzname, QString::number(dm_.MannschaftNr));
}

}  // namespace ovilar
