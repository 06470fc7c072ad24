// import-backup and export-csv: season files in and results out.
#include "admin_support.h"

#include "db/results_csv.h"
#include "db/season_backup.h"

namespace ovilar::admin {

// The checks and the restoring happen in ImportSeasonBackup; this command supplies paths and
// account and turns a DatabaseError into a message and exit code. When parse returns false, status
// already holds the code to return.
int RunImportBackup(const QStringList& arguments) {
    QCommandLineParser parser;
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Übernimmt die Sicherung (.fbk) einer Saisondatei, auch einer "
                              "älteren Firebird-Version: Sie wird mit gbak zurückgeladen und auf "
                              "die Strukturversion %1 gebracht. ZIEL.FDB darf es noch nicht "
                              "geben; es entsteht erst, wenn alles gelungen ist.")
                   .arg(Tdm1::ExpectedDBVersion),
               QStringLiteral("SICHERUNG.fbk ZIEL.FDB"), 2, true, status))
        return status;
    const QString backup = parser.positionalArguments().at(0);
    const QString target = parser.positionalArguments().at(1);
    try {
        // The callback prints each step as it is reported, so a long restore shows progress
        // instead of staying silent until the end.
        ImportSeasonBackup(backup, target, accountFrom(parser),
                           [](const QString& step) { printOut(step + QLatin1Char('\n')); });
        printOut(QStringLiteral("Die Sicherung %1 ist als %2 mit Strukturversion %3 übernommen.\n")
                     .arg(backup, target)
                     .arg(Tdm1::ExpectedDBVersion));
        return Success;
    } catch (const DatabaseError& error) {
        printError(error.message());
        return Failure;
    }
}

// Options are validated before the database is opened, so a usage error costs no connection.
int RunExportCsv(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("Die CSV-Datei, die entsteht."),
                      QStringLiteral("DATEI")});
    parser.addOption(
        {QStringLiteral("round"), QStringLiteral("Nur dieser Durchgang."), QStringLiteral("N")});
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Schreibt die Ergebnisse aller Meldungen der Saison als CSV-Datei "
                              "für eine Tabellenkalkulation (UTF-8, Semikolon, Dezimalkomma)."),
               QStringLiteral("DATEI"), 1, true, status))
        return status;
    // Tests whether the option was given, not whether its value is usable; the help text is added
    // because the option is mandatory.
    if (!parser.isSet(QStringLiteral("out"))) {
        printError(QStringLiteral("--out DATEI fehlt.\n") + parser.helpText());
        return UsageError;
    }
    // Stays empty without --round, which means the whole season; 0 is therefore not needed as a
    // marker and is refused below.
    std::optional<int> round;
    if (parser.isSet(QStringLiteral("round"))) {
        bool ok = false;
        // Text that is no number sets ok to false, while "0" converts but fails the lower bound.
        // Both end as a usage error before the value is used.
        round = parser.value(QStringLiteral("round")).toInt(&ok);
        if (!ok || *round < 1) {
            printError(QStringLiteral("Der Durchgang muss eine Zahl ab 1 sein."));
            return UsageError;
        }
    }
    const QString file = parser.positionalArguments().constFirst();
    const QString out = parser.value(QStringLiteral("out"));
    try {
        Tdm1 dm;
        dm.Connect(file, accountFrom(parser));
        // Failures arrive in two ways: as a returned text, empty on success, or as a DatabaseError
        // caught below.
        if (const QString failure = WriteResultsCsv(dm, out, round); !failure.isEmpty()) {
            printError(failure);
            return Failure;
        }
        printOut(QStringLiteral("Die Ergebnisse stehen in %1.\n").arg(out));
        return Success;
    } catch (const DatabaseError& error) {
        printError(error.message());
        return Failure;
    }
}

}  // namespace ovilar::admin
