#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "support/temp_season.h"
#include "transfer/transfer_file.h"

namespace ovilar::test {

// One shooter row of a report as the tests write it.
struct ShooterRow {
    QString typ;  // "H" or "G"
    int passNr = 0;
    QVariant ringe;
    QString st = QStringLiteral("J");
    QString mw = QStringLiteral("J");
    QVariant scheibenNr;
    QString ak = QStringLiteral("N");
    QString se = QStringLiteral("N");
};

// One report with its fixture.
struct ReportInput {
    int round = 1;
    QDate day = QDate(2016, 10, 14);
    int wettkampfId = 57;
    QString heim = QStringLiteral("SV Beispiel 1");
    QString gast = QStringLiteral("SG Nord 2");
    QVariant unterzeichnet = QStringLiteral("Max Muster");
    QVariant bemerkung;
    QString checkBemerkung = QStringLiteral("N");
    QVariant minst = 1;
    QVariant maxst = 6;
    QList<ShooterRow> rows;
};

// The two rows of the example report: home 471 with 371 rings, guest 815 with 365.5 rings on
// target 12.
QList<ShooterRow> ExampleRows();

// A season of 2016 for club 123 "SV Beispiel" (and its opponent 456 "SG Nord"), logged in,
// with passes 471 "Muster Max" and 815 "Meier Eva" and reports added per test. Transfer files
// go to their own temporary folder.
class ClubSeason {
public:
    ClubSeason();

    // Adds an unsent report of club 123 and returns its ERGEBNISHEADERID.
    int addReport(const ReportInput& input);
    // The next SENDE_ID drawn will be `next`.
    void setNextSendNumber(qint64 next);
    // The session's context with the example's version, German numbers and the own folder.
    TransferContext context();
    // Files in the transfer folder.
    QStringList folderEntries() const;
    int sentCount();

    // A copy of a season file made once per build of the tests (creating one takes seconds).
    struct Season {
        TempDataDir home;
        Tdm1 dm;
        QString file;
        QVariant value(const QString& sql, const QVariantMap& params = {});
    } season;
    QTemporaryDir folder;

private:
    int nextHeaderId_ = 1;
    int nextRowId_ = 1;
};

}  // namespace ovilar::test
