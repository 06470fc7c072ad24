/*
 * Picks the command of ovilar-admin by its first argument and carries out new-season, upgrade and
 * security-ini itself, while the longer commands go to the Run functions of admin_support.h. A
 * handler receives the whole argument list, command name included, because QCommandLineParser
 * takes the first element for the program name and skips it. It sets up its options, lets parse()
 * decide whether to go on, checks the values and only then touches a database or settings file.
 * The result travels back as an ExitStatus number; a DatabaseError that a handler lets through
 * becomes a message and Failure in RunCommand.
 */
#include "admin_commands.h"

#include "admin_support.h"

#include <QCoreApplication>
#include <QDate>

#include "db/season_generator.h"
#include "db/settings.h"
#include "db/tdm1.h"

namespace ovilar::admin {

namespace {

// A narrow literal with umlauts, so its users convert it with QString::fromUtf8. The text and the
// comparisons in runCommand are kept apart: a new command needs an entry in both, or it runs
// without being listed.
const char* const kOverview =
    "Aufruf: ovilar-admin BEFEHL [OPTIONEN]\n"
    "\n"
    "Befehle:\n"
    "  new-season DATEI     legt eine Saisondatenbank an\n"
    "  upgrade DATEI        bringt eine Saisondatenbank auf die aktuelle Strukturversion\n"
    "  import-backup SICHERUNG.fbk ZIEL.FDB\n"
    "                       übernimmt die Sicherung einer Saisondatei (auch aus einer\n"
    "                       älteren Firebird-Version) und aktualisiert sie\n"
    "  security-ini set DATEI SEKTION SCHLUESSEL WERT\n"
    "                       schreibt einen verschlüsselten Wert in Security.INI\n"
    "  security-ini get DATEI SEKTION SCHLUESSEL\n"
    "                       gibt einen Wert aus Security.INI entschlüsselt aus\n"
    "  export-transfer DATEI --club N [--report ID ...]\n"
    "                       schreibt Übertragungsdateien und Paket offener Meldungen\n"
    "  export-csv DATEI --out AUS.csv [--round N]\n"
    "                       schreibt die Ergebnisse der Saison als CSV-Datei\n"
    "  print DATEI --report ID --form report|sheet [--side H|G] --pdf AUS.pdf\n"
    "                       druckt eine Meldung oder ein Ergebnisblatt als PDF\n"
    "  apply-pass-data DATEI DAT.n.zip|DAT.n.txt\n"
    "                       übernimmt ein Passdatenpaket oder eine Passdatendatei\n"
    "  pass-package SAISON.FDB|PAESSE.CSV --version N --out DAT.N.zip\n"
    "                       schreibt ein Passdatenpaket\n"
    "  keygen --out SCHLUESSEL\n"
    "                       erzeugt das Schlüsselpaar für Programmupdates\n"
    "  sign-update PAKET.zip --key SCHLUESSEL\n"
    "                       unterschreibt ein Programmupdate (PAKET.zip.sig)\n"
    "  simulate --machine disag|sam4000|rika\n"
    "                       simuliert eine Ringlesemaschine an einem Pseudo-Terminal\n"
    "  monitor --machine disag|sam4000|rika --device PFAD\n"
    "                       zeigt jede Lieferung einer Ringlesemaschine, ohne Datenbank\n"
    "\n"
    "DATEI ist ein lokaler Pfad oder server:pfad (Firebird-Server, auch server/port:pfad).\n"
    "Das Datenbankkonto kommt aus --user und --password-stdin (das Passwort auf der\n"
    "Standardeingabe), sonst aus ISC_USER/ISC_PASSWORD oder der Programmeinstellungsdatei.\n"
    "Der Schlüssel von Security.INI kommt aus OVILAR_SECURITY_KEY (32 Hexadezimalziffern)\n"
    "oder der Voreinstellung des Programms.\n"
    "'ovilar-admin BEFEHL --help' zeigt die Optionen eines Befehls, 'ovilar-admin --version'\n"
    "die Programmversion.\n";

// The option checks come before the first database access, so a wrong option ends in UsageError
// without a file being created. Failure is kept for errors of the database itself.
int newSeason(const QStringList& arguments) {
    QCommandLineParser parser;
    // The range in this help text is fixed wording, while the check below uses
    // Tdm1::ExpectedDBVersion. Whoever changes the constant has to change the text as well.
    parser.addOption({QStringLiteral("schema-version"),
                      QStringLiteral("Strukturversion der neuen Datei (0 bis 11, Vorgabe 0)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption(
        {QStringLiteral("demo"),
         QStringLiteral("Mit einer Demo-Saison füllen (9 Vereine, 12 Mannschaften).")});
    parser.addOption(
        {QStringLiteral("large"),
         QStringLiteral("Mit einer großen Saison füllen (50.000 Pässe, 1.000 Meldungen).")});
    parser.addOption({QStringLiteral("auswerttyp"),
                      QStringLiteral("Auswertungsart 0, 1 oder 2 (ab Strukturversion 7)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("today"),
                      QStringLiteral("Stichtag der Demo-Saison (JJJJ-MM-TT, Vorgabe heute)."),
                      QStringLiteral("datum")});
    // parse() sets status on each path where it returns false, and it is returned only then, so
    // this starting value never becomes the exit status.
    int status = Success;
    if (!parse(parser, arguments, QStringLiteral("Legt eine Saisondatenbank an."),
               QStringLiteral("DATEI"), 1, true, status))
        return status;

    SeasonOptions options;
    bool ok = false;
    // toInt() returns 0 for text that is no number or does not fit an int. Without the test of ok,
    // "abc" would pass the range check and create a file of version 0.
    options.schemaVersion = parser.value(QStringLiteral("schema-version")).toInt(&ok);
    if (!ok || options.schemaVersion < 0 || options.schemaVersion > Tdm1::ExpectedDBVersion) {
        printError(QStringLiteral("Die Strukturversion muss zwischen 0 und %1 liegen.")
                       .arg(Tdm1::ExpectedDBVersion));
        return UsageError;
    }
    // ok is written anew by this conversion, which is why each number is tested before the next
    // one is read. "2" passes; "3" fails the range and "x" fails the conversion.
    options.auswertTyp = parser.value(QStringLiteral("auswerttyp")).toInt(&ok);
    if (!ok || options.auswertTyp < 0 || options.auswertTyp > 2) {
        printError(QStringLiteral("Die Auswertungsart muss 0, 1 oder 2 sein."));
        return UsageError;
    }
    // Has to come before the choice below, which looks at --large first: with both options set it
    // would quietly drop --demo.
    if (parser.isSet(QStringLiteral("demo")) && parser.isSet(QStringLiteral("large"))) {
        printError(QStringLiteral("--demo und --large schließen sich aus."));
        return UsageError;
    }
    options.content = parser.isSet(QStringLiteral("large"))  ? SeasonContent::Large
                      : parser.isSet(QStringLiteral("demo")) ? SeasonContent::Demo
                                                             : SeasonContent::Empty;
    // Without --today the field keeps the value SeasonOptions gives it; the help text promises the
    // current day for that case.
    if (parser.isSet(QStringLiteral("today"))) {
        options.today = QDate::fromString(parser.value(QStringLiteral("today")), Qt::ISODate);
        // A date of the right form that does not exist, such as 30 February, also comes back
        // invalid and is refused here.
        if (!options.today.isValid()) {
            printError(
                QStringLiteral("Ungültiges Datum: %1").arg(parser.value(QStringLiteral("today"))));
            return UsageError;
        }
    }

    // parse() has accepted exactly one positional argument, so constFirst() has an element to
    // return.
    const QString file = parser.positionalArguments().constFirst();
    try {
        Tdm1 dm;
        // accountFrom() may wait for a password on standard input. Called here, it does so only
        // after the options have been accepted.
        CreateSeason(dm, file, accountFrom(parser), options);
        // The version printed is asked of the open database, not copied from the option.
        printOut(QStringLiteral("Saisondatenbank %1 mit Strukturversion %2 angelegt.\n")
                     .arg(file)
                     .arg(dm.GetDBVersion()));
        return Success;
    } catch (const DatabaseError& error) {
        printError(error.message());
        return Failure;
    }
}

// Success rests on the version read after the update, not on the update call having returned.
int upgrade(const QStringList& arguments) {
    QCommandLineParser parser;
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Bringt eine Saisondatenbank auf die Strukturversion %1.")
                   .arg(Tdm1::ExpectedDBVersion),
               QStringLiteral("DATEI"), 1, true, status))
        return status;
    const QString file = parser.positionalArguments().constFirst();
    try {
        Tdm1 dm;
        dm.Connect(file, accountFrom(parser));
        // Terminate gets an exit status of its own and no message from here, so a script can tell
        // this case (3) from an ordinary failure (1).
        if (dm.UpdateDBToActualVersion() == Tdm1::UpgradeOutcome::Terminate)
            return DatabaseTooNew;
        const int version = dm.GetDBVersion();
        if (version != Tdm1::ExpectedDBVersion) {
            printError(QStringLiteral("Die Datenbank steht nach der Aktualisierung auf Version %1.")
                           .arg(version));
            return Failure;
        }
        printOut(QStringLiteral("Die Datenbank %1 hat die Strukturversion %2.\n")
                     .arg(file)
                     .arg(version));
        return Success;
    } catch (const DatabaseError& error) {
        printError(error.message());
        return Failure;
    }
}

// A command with a second level: the action stands at index 1. value(1) gives an empty string when
// it is missing, which falls through to the error at the end.
int securityIni(const QStringList& arguments) {
    const QString action = arguments.value(1);
    QCommandLineParser parser;
    int status = Success;
    if (action == QLatin1String("set")) {
        // mid(1) drops "security-ini", so that the action takes the place of the program name the
        // parser skips. From "security-ini set F S K W" the parser sees "set F S K W" and counts
        // the four positional arguments asked for.
        if (!parse(parser, arguments.mid(1),
                   QStringLiteral("Schreibt einen Wert verschlüsselt in Security.INI (die Datei "
                                  "wird bei Bedarf angelegt)."),
                   QStringLiteral("DATEI SEKTION SCHLUESSEL WERT"), 4, false, status))
            return status;
        const QStringList a = parser.positionalArguments();
        // The count of four covers these indexes. A WERT that starts with a dash must follow a
        // "--" on the command line, because the parser would otherwise read it as an option.
        if (!WriteSecurityValue(a[0], a[1], a[2], a[3], securityKey())) {
            printError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(a[0]));
            return Failure;
        }
        return Success;
    }
    if (action == QLatin1String("get")) {
        if (!parse(parser, arguments.mid(1),
                   QStringLiteral("Gibt einen Wert aus Security.INI entschlüsselt aus."),
                   QStringLiteral("DATEI SEKTION SCHLUESSEL"), 3, false, status))
            return status;
        const QStringList a = parser.positionalArguments();
        const std::optional<QString> value = ReadSecurityValue(a[0], a[1], a[2], securityKey());
        // Tests whether there is a value, not whether it has text: an empty string counts as found
        // and prints a bare line break.
        if (!value) {
            printError(
                QStringLiteral("Der Wert [%1] %2 fehlt in %3 oder lässt sich nicht entschlüsseln.")
                    .arg(a[1], a[2], a[0]));
            return Failure;
        }
        printOut(*value + QLatin1Char('\n'));
        return Success;
    }
    // Only help asked for in place of the action arrives here; "security-ini set --help" is
    // answered by parse() with the options of set.
    if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
        printOut(QString::fromUtf8(kOverview));
        return Success;
    }
    printError(QStringLiteral("security-ini erwartet 'set' oder 'get'."));
    return UsageError;
}

// Names are compared exactly, case included, and only at index 0. Options placed before the
// command name are therefore reported as an unknown command.
int runCommand(const QStringList& arguments) {
    const QString command = arguments.value(0);
    if (command == QLatin1String("new-season"))
        return newSeason(arguments);
    if (command == QLatin1String("upgrade"))
        return upgrade(arguments);
    if (command == QLatin1String("import-backup"))
        return RunImportBackup(arguments);
    if (command == QLatin1String("security-ini"))
        return securityIni(arguments);
    if (command == QLatin1String("export-transfer"))
        return RunExportTransfer(arguments);
    if (command == QLatin1String("export-csv"))
        return RunExportCsv(arguments);
    if (command == QLatin1String("simulate"))
        return RunSimulate(arguments);
    if (command == QLatin1String("monitor"))
        return RunMonitor(arguments);
    if (command == QLatin1String("print"))
        return RunPrint(arguments);
    if (command == QLatin1String("apply-pass-data"))
        return RunApplyPassData(arguments);
    if (command == QLatin1String("pass-package"))
        return RunPassPackage(arguments);
    if (command == QLatin1String("keygen"))
        return RunKeygen(arguments);
    if (command == QLatin1String("sign-update"))
        return RunSignUpdate(arguments);
    if (command == QLatin1String("--version")) {
        printOut(QStringLiteral("ovilar-admin %1\n").arg(QCoreApplication::applicationVersion()));
        return Success;
    }
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        printOut(QString::fromUtf8(kOverview));
        // Both cases print the same text, but a call without a command counts as a usage error, so
        // a script that lost its argument does not look successful.
        return command.isEmpty() ? UsageError : Success;
    }
    // The overview goes out with the error message here, not through printOut(), which keeps it
    // out of standard output.
    printError(QStringLiteral("Unbekannter Befehl: %1\n").arg(command) +
               QString::fromUtf8(kOverview));
    return UsageError;
}

}  // namespace

// The outer net for handlers that do not catch DatabaseError themselves. Exceptions of other types
// pass through to the caller.
int RunCommand(const QStringList& arguments) {
    try {
        return runCommand(arguments);
    } catch (const DatabaseError& error) {
        printError(error.message());
        return Failure;
    }
}

}  // namespace ovilar::admin
