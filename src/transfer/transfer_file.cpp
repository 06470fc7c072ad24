/*
 * Turns a stored match report into a semicolon-separated text file, and packs such files into a
 * zip package for mailing. A context taken from the session supplies the club, season, versions
 * and folder; the report is read from the database with its shooter rows and formatted into one
 * header line plus one line per shooter. Writing returns the file's path, and a list of such paths
 * is what the packaging step takes. Packaging deletes its inputs only after the finished archive
 * has been reopened and checked, so a failed run leaves the transfer files in place for another
 * attempt.
 */
#include "transfer_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

#include "common/cp1252.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/records.h"

namespace ovilar {

namespace {

// libzip's archive, discarded unless it was closed.
struct ZipDiscard {
    // Frees the archive without writing its pending changes, so an exception on the way to
    // zip_close leaves the target file untouched.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

}  // namespace

TransferContext TransferContextOf(Tdm1& dm) {
    TransferContext context;
    context.vereinNr = dm.VereinNr;
    context.vereinKurzname = dm.VereinKurzname;
    context.saison = dm.ReadSaison();
    // Only a failure to read the database version is tolerated; the file then says "Daten:0".
    // Errors from ReadSaison above still reach the caller.
    try {
        context.dbVersion = dm.GetDBVersion();
    } catch (const DatabaseError&) {
        context.dbVersion = 0;
    }
    context.programVersion = QCoreApplication::applicationVersion();
    context.folder = ProgramDir();
    return context;
}

std::optional<TransferReport> ReadTransferReport(Tdm1& dm, int ergebnisHeaderId) {
    const std::optional<ReportHeaderRow> header = ReadReportHeader(dm, ergebnisHeaderId);
    if (!header)
        return std::nullopt;
    // The header row fills the base part of the report and the home rows fill `rows`. Guest rows
    // must be appended after them, because FormatTransferFile writes the rows in list order.
    TransferReport report{*header, ReadResultRows(dm, ergebnisHeaderId, Side::Heim)};
    report.rows += ReadResultRows(dm, ergebnisHeaderId, Side::Gast);
    return report;
}

QString SanitizeField(const QString& text) {
    // Each separator is replaced by one blank, so "Huber, Max" becomes "Huber  Max" with two
    // blanks.
    QString result = ReplaceChar(text, QLatin1Char(';'), QLatin1Char(' '));
    result = ReplaceChar(result, QLatin1Char(','), QLatin1Char(' '));
    result = ReplaceChar(result, QLatin1Char('\r'), QLatin1Char(' '));
    return ReplaceChar(result, QLatin1Char('\n'), QChar(0));
}

QString FormatRings(double ringe, const QLocale& locale) {
    // With a German locale 95.5 gives "    95,5", padded to eight characters. The result must not
    // pass through SanitizeField, which would turn the decimal comma into a blank.
    return FormatFixed(ringe, 8, 1, locale);
}

QByteArray FormatTransferFile(const TransferContext& context, const TransferReport& report,
                              qint64 sendNumber) {
    const QString sep = QStringLiteral(";");
    const QString crlf = QStringLiteral("\r\n");
    // The reader finds fields by position, so an empty value still has to keep its place between
    // the separators.
    QString content = QStringList{context.vereinKurzname,
                                  QString::number(context.vereinNr),
                                  SanitizeField(report.unterzeichnet),
                                  QString::number(report.durchgangNr),
                                  FormatDate(report.wettkampftag),
                                  QString::number(report.wettkampfId),
                                  report.heimMannschaft,
                                  report.gastMannschaft,
                                  report.heimNichtAngetreten,
                                  report.gastNichtAngetreten,
                                  QString::number(sendNumber),
                                  QStringLiteral("Prg:") + context.programVersion,
                                  QStringLiteral("Daten:") + QString::number(context.dbVersion),
                                  SanitizeField(report.bemerkung)}
                          .join(sep) +
                      crlf;
    for (const ResultRow& row : report.rows) {
        content += QStringList{SideLetter(row.side),
                               QString::number(row.passNr),
                               SanitizeField(row.schuetze),
                               FormatRings(row.ringe, context.numberLocale),
                               row.ak,
                               row.st,
                               row.mw,
                               row.se,
                               row.scheibenNr.isNull() ? QString()
                                                       : QString::number(row.scheibenNr.toInt())}
                       .join(sep) +
                   crlf;
    }
    return encodeCp1252(content);
}

QString TransferFileName(const TransferContext& context, int durchgangNr) {
    // The arguments apply to the literal alone, not to the folder, so a "%1" in a folder name
    // survives. Year 2024, club 1201 and round 3 ask for "2024_1201_3.mld".
    return UniqueFileName(IncludeBackslash(context.folder) + QStringLiteral("%1_%2_%3.mld")
                                                                 .arg(context.saison.sportjahr)
                                                                 .arg(context.vereinNr)
                                                                 .arg(durchgangNr));
}

QString WriteTransferFile(Tdm1& dm, const TransferContext& context, const TransferReport& report) {
    const QString path = TransferFileName(context, report.durchgangNr);
    // The number is used up even when the send fails later: the league office accepts gaps.
    const qint64 sendNumber = dm.NextGeneratorValue(Generator::SendeId);
    if (const QString error = WriteWholeFile(path, FormatTransferFile(context, report, sendNumber));
        !error.isEmpty())
        throw UtilError(error);
    return path;
}

QString TransferPackagePath(const TransferContext& context) {
    // Unlike the transfer files, the package gets no unique name: a later one for the same year
    // and club replaces it.
    return IncludeBackslash(context.folder) +
           QStringLiteral("%1_%2.zip").arg(context.saison.sportjahr).arg(context.vereinNr);
}

bool BuildTransferPackage(const QStringList& files, const QString& packagePath) {
    const QString shownPath = QDir::toNativeSeparators(packagePath);
    // libzip writes the new package beside the old one and puts it in place when it is
    // complete: until then the old package stays as it was.
    int openError = 0;
    ZipArchive archive(zip_open(QFile::encodeName(packagePath).constData(),
                                ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive) {
        // Without an archive there is no handle to ask for the error, so the text is built from
        // the code. It is copied into a QString before zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw UtilError(
            QStringLiteral("Das Paket %1 kann nicht angelegt werden: %2").arg(shownPath, reason));
    }
    // Always throws. The message is read from the archive first, since unwinding then discards it.
    auto fail = [&](const QString& what) {
        throw UtilError(
            QStringLiteral("Das Paket %1 kann nicht geschrieben werden (%2): %3")
                .arg(shownPath, what, QString::fromLocal8Bit(zip_strerror(archive.get()))));
    };
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        // Start 0 and length -1 take the whole file. libzip reads the contents only in zip_close,
        // so the files must stay in place until then.
        zip_source_t* source =
            zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            fail(name);
        // Without an overwrite flag a name already in the archive is an error, so two paths with
        // the same bare file name make the packaging fail.
        const zip_int64_t index =
            zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only once zip_file_add has succeeded; after a failure it
            // must be freed here.
            zip_source_free(source);
            fail(name);
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9) < 0)
            fail(name);
    }
    // libzip writes into a temporary file and renames it at the end, so a failure here leaves
    // no half-written package behind.
    if (zip_close(archive.get()) < 0)
        fail(QStringLiteral("zip_close"));
    // A successful zip_close has already freed the archive, so the pointer gives it up to avoid a
    // second release. After a failed close it keeps it, and the deleter discards it.
    archive.release();
    // This must come before the removal below, because the check compares against the sizes of the
    // files on disk.
    if (!PackageHoldsTheFiles(packagePath, files))
        throw UtilError(
            QStringLiteral("Das Paket %1 wurde nicht vollständig geschrieben.").arg(shownPath));

    for (const QString& path : files)
        QFile::remove(path);
    return true;
}

bool PackageHoldsTheFiles(const QString& packagePath, const QStringList& files) {
    int openError = 0;
    ZipArchive archive(zip_open(QFile::encodeName(packagePath).constData(),
                                ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    // Equal counts rule out extra entries; the loop then looks up each expected name.
    if (!archive || zip_get_num_entries(archive.get(), 0) != files.size())
        return false;
    for (const QString& path : files) {
        zip_stat_t entry;
        zip_stat_init(&entry);
        // The size counts only if libzip marks it as valid, and it is the uncompressed one, hence
        // comparable with the file's own.
        if (zip_stat(archive.get(), QFileInfo(path).fileName().toUtf8().constData(),
                     ZIP_FL_ENC_UTF_8, &entry) != 0 ||
            !(entry.valid & ZIP_STAT_SIZE) || qint64(entry.size) != QFileInfo(path).size())
            return false;
    }
    return true;
}

QString BuildMailSubject(const QString& prefix, const TransferContext& context) {
    // One substitution pass: a "%1" in the prefix or the season name stays as it is.
    return QStringLiteral("%1,%2,[%3,%4,%5]")
        .arg(prefix, QString::number(context.vereinNr), SanitizeField(context.saison.bezeichnung),
             QString::number(context.saison.wettkampfNr),
             QString::number(context.saison.sportjahr));
}

}  // namespace ovilar
