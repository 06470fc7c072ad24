/*
 * Moves season passes between a database and pass data files in the DAT.n format, with one command
 * for each direction. Applying works on a temporary copy of a single file, or hands a .zip to the
 * package code, and prints the data version of each result that was applied. Packing collects rows
 * of text fields from a CSV file or from the passes table, turns them into Windows-1252 lines and
 * stores these as one entry of a zip archive. Helpers that return an optional string use it for
 * the error text, so an empty optional means success.
 */
#include "admin_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>
#include <optional>

#include "common/cp1252.h"
#include "common/utils.h"
#include "db/tdm1.h"
#include "online/package_update.h"
#include "online/pass_data.h"

namespace ovilar::admin {

namespace {

// Drops an archive that was not closed: zip_discard frees the handle and throws pending changes
// away, so an early return writes no package. After a successful zip_close the handle is gone
// already, and the pointer has to be released or it would be freed twice.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// A failed zip_open yields a number and no archive to ask for the reason, so a temporary error
// object turns the number into text. The text belongs to that object and has to be copied before
// zip_error_fini.
QString zipOpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return reason;
}

// Connects and insists on exactly the expected structure version; a newer database is refused like
// an older one. On false the message is already printed, so callers just return Failure.
bool connectCurrent(Tdm1& dm, const QString& database, const QCommandLineParser& parser) {
    dm.Connect(database, accountFrom(parser));
    const int version = dm.GetDBVersion();
    if (version == Tdm1::ExpectedDBVersion)
        return true;
    printError(QStringLiteral("Die Datenbank hat die Strukturversion %1, erwartet wird %2 "
                              "(ovilar-admin upgrade).")
                   .arg(version)
                   .arg(Tdm1::ExpectedDBVersion));
    return false;
}

// One line of a pass-data file. The reader trims every field and drops one quote at either end,
// and a ";" always ends a field: fields with quotes or surrounding blanks are quoted, and a
// field with ";" or a line break cannot be written at all.
std::optional<QString> passLine(const QStringList& fields, QString& line) {
    QStringList out;
    for (const QString& field : fields) {
        if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('\r')) ||
            field.contains(QLatin1Char('\n')))
            return QStringLiteral(
                       "Das Feld „%1“ enthält \";\" oder einen Zeilenumbruch, den "
                       "eine Passdatendatei nicht tragen kann.")
                .arg(field);
        // Checked here because encodeCp1252 runs later on the whole text, where a lost character
        // could no longer be traced to its pass.
        if (!isCp1252Encodable(field))
            return QStringLiteral(
                       "Das Feld „%1“ enthält Zeichen, die es in Windows-1252 nicht "
                       "gibt.")
                .arg(field);
        // The extra pair of quotes is the one the reader drops: "Adler" with its own quotes is
        // written as ""Adler"" and read back with one pair left. The limit 32 counts control
        // characters as blanks too. An empty field stays empty, and quotes inside a field are not
        // doubled.
        const bool quote =
            field.contains(QLatin1Char('"')) ||
            (!field.isEmpty() && (field.front().unicode() <= 32 || field.back().unicode() <= 32));
        out << (quote ? QLatin1Char('"') + field + QLatin1Char('"') : field);
    }
    // Set only when every field passed; after an error the caller's line is unchanged.
    line = out.join(QLatin1Char(';'));
    return std::nullopt;
}

// The rows of a CSV file of 5 or 8 fields separated by ";" (UTF-8, or Windows-1252 when it is
// no UTF-8); empty lines and lines beginning with "#" are left out.
std::optional<QString> readCsv(const QString& path, QList<QStringList>& rows) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The choice holds for the whole file. A single byte FC, the "ü" of Windows-1252, is invalid
    // in UTF-8 and makes all of the text be decoded again.
    if (utf8.hasError())
        text = decodeCp1252(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Splitting at LF leaves the CR of a CR LF ending on the line; trimming takes it off,
        // along with blanks at both ends, so a line of blanks counts as empty.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const FieldList fields = SplitFields(line, u';');
        // Five fields describe a pass with one club, eight add the second club. The message counts
        // from 1 and includes skipped lines, so it matches what an editor shows.
        if (fields.count != 5 && fields.count != 8)
            return QStringLiteral("Zeile %1 von %2 hat %3 Felder, erwartet werden 5 oder 8.")
                .arg(i + 1)
                .arg(path)
                .arg(fields.count);
        QStringList row;
        // FieldList numbers its fields from 1, unlike the QStringList being filled.
        for (int f = 1; f <= fields.count; ++f)
            row << fields.field(f);
        rows.append(row);
    }
    return std::nullopt;
}

// The column order of the SELECT is the field order of the file, so both have to change together.
// Rows from here have eight fields even when a pass has no second club; those fields are then
// empty.
QList<QStringList> readSeasonPasses(Tdm1& dm) {
    QList<QStringList> rows;
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT PASSNR, SCHUETZE, VEREIN_ID, VEREINSNR, KURZNAME, ZWEITVEREIN_ID, "
                       "ZWEITVEREINSNR, ZWEITKURZNAME FROM PAESSE ORDER BY PASSNR"));
    while (query.next()) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row << (query.isNull(c) ? QString() : query.value(c).toString());
        rows.append(row);
    }
    return rows;
}

// Writes a package with a single entry. Nothing reaches the disk before zip_close, which also
// reads the content: the buffer is passed without handing over ownership (last argument 0), so it
// has to outlive that call.
std::optional<QString> writePackage(const QString& out, const QString& entryName,
                                    const QByteArray& content) {
    int openError = 0;
    // ZIP_TRUNCATE ignores the entries of an existing package, so the new one replaces it instead
    // of adding to it.
    ZipArchive archive(
        zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive)
        return QStringLiteral("Das Paket %1 lässt sich nicht anlegen: %2")
            .arg(out, zipOpenError(openError));
    zip_source_t* source =
        zip_source_buffer(archive.get(), content.constData(), zip_uint64_t(content.size()), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive.get(), entryName.toUtf8().constData(), source, 0) : -1;
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it still
        // belongs to this function. If compression or closing fails, the archive owns it and frees
        // it when discarded.
        if (source)
            zip_source_free(source);
    } else if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9) ==
                   0 &&
               zip_close(archive.get()) == 0) {
        (void)archive.release();  // zip_close has freed it
        return std::nullopt;
    }
    // The archive is still open on every path that gets here, since a failing zip_close does not
    // free it. That allows asking it for the reason before ZipDiscard runs.
    return QStringLiteral("Das Paket %1 lässt sich nicht schreiben: %2")
        .arg(out, QString::fromLocal8Bit(zip_strerror(archive.get())));
}

}  // namespace

// apply-pass-data: a pass-data file or package applied as the update dialog applies it. The
// given file itself stays: the copy that is applied is deleted.
int RunApplyPassData(const QStringList& arguments) {
    QCommandLineParser parser;
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Übernimmt eine Passdatendatei DAT.n… oder ein Passdatenpaket "
                              "DAT.n.zip (dessen Einträge DAT.n…) in die Pässe der Saison und "
                              "setzt die Datenversion auf n + 1. Eine Datei wird ganz oder gar "
                              "nicht übernommen."),
               QStringLiteral("DATENBANK DATEI"), 2, true, status))
        return status;
    const QString database = parser.positionalArguments().at(0);
    const QString source = parser.positionalArguments().at(1);
    if (!QFileInfo(source).isFile()) {
        printError(QStringLiteral("Die Datei %1 gibt es nicht.").arg(source));
        return Failure;
    }
    // Removed with everything in it when the function returns, on the error paths as well.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        printError(QStringLiteral("Es lässt sich kein temporärer Ordner anlegen: %1")
                       .arg(folder.errorString()));
        return Failure;
    }
    Tdm1 dm;
    if (!connectCurrent(dm, database, parser))
        return Failure;
    const auto report = [](const PassDataResult& result) {
        printOut(QStringLiteral("Datenversion=%1\n").arg(result.newDatenVersion));
    };
    if (source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        // Unpacked and applied as the update dialog does it; files applied before a failing
        // one stay applied.
        const PassDataPackageResult package = ApplyPassDataPackage(dm, source);
        // Reported before the error is looked at, because files applied ahead of a failing one
        // count and their versions are already in the database.
        for (const PassDataResult& result : package.applied)
            report(result);
        if (!package.error.isEmpty()) {
            printError(package.error);
            return Failure;
        }
        return Success;
    }
    // The copy keeps its file name because the number in it determines the data version: DAT.7.txt
    // leads to version 8.
    const QString copy = folder.path() + QLatin1Char('/') + QFileInfo(source).fileName();
    if (!QFile::copy(source, copy)) {
        printError(QStringLiteral("%1 lässt sich nicht lesen.").arg(source));
        return Failure;
    }
    const PassDataResult result = ApplyPassData(dm, copy);
    if (result.outcome != PassDataResult::Outcome::Applied) {
        printError(result.error);
        return Failure;
    }
    report(result);
    return Success;
}

// pass-package: the package the league office publishes, from a season's passes or a CSV file.
int RunPassPackage(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("version"),
                      QStringLiteral("Paketnummer n (0 bis 255): der Eintrag heißt DAT.n.txt."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("Das Paket, das geschrieben wird (üblich: DAT.n.zip)."),
                      QStringLiteral("paket")});
    int status = Success;
    if (!parse(
            parser, arguments,
            QStringLiteral(
                "Schreibt ein Passdatenpaket mit einem Eintrag DAT.n.txt "
                "(Windows-1252, CR LF, Felder durch \";\" getrennt): aus den Pässen "
                "einer Saisondatenbank oder aus einer CSV-Datei mit 5 oder 8 Feldern "
                "je Zeile (Passnummer;Name;Vereins-ID;Vereinsnummer;Vereinsname"
                "[;Zweitvereins-ID;Zweitvereinsnummer;Zweitvereinsname]; UTF-8 oder Windows-1252; "
                "leere Zeilen und Zeilen, die mit # beginnen, zählen nicht)."),
            QStringLiteral("SAISON.FDB|PAESSE.CSV"), 1, true, status))
        return status;
    bool ok = false;
    const int version = parser.value(QStringLiteral("version")).toInt(&ok);
    // A missing option yields an empty string, which toInt rejects, so --version is required
    // although the parser does not enforce it. 0 and 255 are accepted, 256 is not.
    if (!ok || version < 0 || version > 255) {
        printError(QStringLiteral("--version braucht eine Paketnummer von 0 bis 255."));
        return UsageError;
    }
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        printError(QStringLiteral("--out braucht den Namen des Pakets."));
        return UsageError;
    }
    const QString source = parser.positionalArguments().constFirst();
    QList<QStringList> rows;
    // The ending alone decides, in either case of letters; any other name is opened as a database.
    // The account options matter only there.
    if (source.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        if (const auto error = readCsv(source, rows)) {
            printError(*error);
            return Failure;
        }
    } else {
        Tdm1 dm;
        if (!connectCurrent(dm, source, parser))
            return Failure;
        rows = readSeasonPasses(dm);
    }
    // All lines are built before the package is opened, so one unwritable pass ends the command
    // with an existing package untouched.
    QString text;
    for (int i = 0; i < rows.size(); ++i) {
        QString line;
        if (const auto error = passLine(rows[i], line)) {
            printError(QStringLiteral("Pass %1: %2").arg(rows[i].value(0), *error));
            return Failure;
        }
        text += line + QStringLiteral("\r\n");
    }
    if (const auto error =
            writePackage(out, QStringLiteral("DAT.%1.txt").arg(version), encodeCp1252(text))) {
        printError(*error);
        return Failure;
    }
    printOut(QStringLiteral("%1: DAT.%2.txt mit %3 Pässen.\n")
                 .arg(QDir::toNativeSeparators(out))
                 .arg(version)
                 .arg(rows.size()));
    return Success;
}

}  // namespace ovilar::admin
