#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "db/records.h"
#include "db/tdm1.h"

namespace ovilar {

// Everything a transfer file takes from outside the report itself.
struct TransferContext {
    int vereinNr = 0;
    QString vereinKurzname;
    SaisonRow saison;
    int dbVersion = 0;
    // The four-number file version after "Prg:".
    QString programVersion;
    // The rings use the decimal separator of the user's locale (the league office reads both).
    QLocale numberLocale = QLocale::system();
    // Where transfer files and the package are written.
    QString folder;
};

// The session's context: club of the login, the season row, DBVERSION (0 when unreadable), the
// application version and the data folder.
TransferContext TransferContextOf(Tdm1& dm);

// One report header with its home rows followed by its guest rows, each in entry order
// (qrOffenHeader, qrOffenHeim, qrOffenGast).
struct TransferReport : ReportHeaderRow {
    QList<ResultRow> rows;
};

// Reads the report with this ERGEBNISHEADERID; nullopt when there is none.
std::optional<TransferReport> ReadTransferReport(Tdm1& dm, int ergebnisHeaderId);

// ";" and "," become blanks, CR becomes a blank, LF is dropped: the league office splits
// fields at ";" and lines at CR LF.
QString SanitizeField(const QString& text);

// "%8.1f" with the locale's decimal separator.
QString FormatRings(double ringe, const QLocale& locale);

// The file's bytes: cp1252 (characters without a cp1252 byte become "?"), CR LF after every
// line, the header line and one line per shooter row.
QByteArray FormatTransferFile(const TransferContext& context, const TransferReport& report,
                              qint64 sendNumber);

// "SPORTJAHR_club_round.mld" in the context's folder, made unique.
QString TransferFileName(const TransferContext& context, int durchgangNr);

// Writes the report's transfer file under a unique name, drawing the next SENDE_ID, and returns
// its full path. A write error throws UtilError; no partly written file stays behind.
QString WriteTransferFile(Tdm1& dm, const TransferContext& context, const TransferReport& report);

// "SPORTJAHR_club.zip" in the context's folder.
QString TransferPackagePath(const TransferContext& context);

// Packs `files` under their bare names with deflate level 9 into a new package that replaces an
// old one only once it is complete and reads back whole; then deletes the files. A package that
// cannot be written throws UtilError and leaves the old package as it was.
bool BuildTransferPackage(const QStringList& files, const QString& packagePath);
// Whether the package at `packagePath` reads back whole with exactly `files` in it, each of its
// size.
bool PackageHoldsTheFiles(const QString& packagePath, const QStringList& files);

// "prefix,club,[BEZEICHNUNG,WETTKAMPFNR,SPORTJAHR]" with the season name cleaned.
QString BuildMailSubject(const QString& prefix, const TransferContext& context);

}  // namespace ovilar
