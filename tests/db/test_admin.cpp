/*
 * Runs the commands of the admin tool on files in a temporary data folder and checks what a caller
 * sees: the exit status, the German texts on the two output streams and the files left behind. The
 * commands go through admin(), which returns these as an AdminRun; only the termination test
 * starts the process itself, because it must signal it halfway. Where the output does not prove
 * enough, a test opens the result with the program's own classes, Tdm1 for a season and TdmINI for
 * the settings.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

#include <cmath>

#include "common/utils.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "support/admin_run.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

using test::admin;
using test::AdminRun;

// GoogleTest builds a new fixture object for each test, so every test starts with its own data
// folder and file names may repeat between tests.
class Admin : public ::testing::Test {
protected:
    QString file(const QString& name) const { return home.databaseFile(name); }
    test::TempDataDir home;
};

TEST_F(Admin, NewSeasonThenUpgrade) {
    // Without --schema-version a new season has structure version 0, so the upgrade below has to
    // go the whole way from 0 to 11.
    const AdminRun created = admin(
        {QStringLiteral("new-season"), file(QStringLiteral("ALT.FDB")), QStringLiteral("--demo")});
    ASSERT_EQ(created.status, 0) << created.err.toStdString();
    EXPECT_TRUE(created.out.contains(QLatin1String("Strukturversion 0")))
        << created.out.toStdString();

    const AdminRun upgraded = admin({QStringLiteral("upgrade"), file(QStringLiteral("ALT.FDB"))});
    EXPECT_EQ(upgraded.status, 0) << upgraded.err.toStdString();
    // The notice has to come first in the output. The termination test further down waits for this
    // sentence to know that the upgrade has begun.
    EXPECT_TRUE(
        upgraded.out.startsWith(QLatin1String("Die Datenbankstruktur muss aktualisiert werden.\n")))
        << upgraded.out.toStdString();
    EXPECT_TRUE(upgraded.out.contains(QLatin1String("Strukturversion 11")))
        << upgraded.out.toStdString();

    // A second upgrade finds the current version, so it succeeds without the notice.
    const AdminRun again = admin({QStringLiteral("upgrade"), file(QStringLiteral("ALT.FDB"))});
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(again.out.contains(QLatin1String("muss aktualisiert")));
}

TEST_F(Admin, UpgradeRefusesANewerDatabase) {
    {
        test::TempSeason season(test::DemoAt(11), QStringLiteral("NEU.FDB"));
        // Only the stored number is raised, to one above the newest known version 11; the tables
        // stay those of version 11. The end of the block closes this connection before the tool
        // opens the file.
        season.dm.SetDBVersion(12);
        QFile::rename(season.file, file(QStringLiteral("NEU12.FDB")));
    }
    const AdminRun run = admin({QStringLiteral("upgrade"), file(QStringLiteral("NEU12.FDB"))});
    EXPECT_NE(run.status, 0);
    // The version found is reported on standard output even though the run fails.
    EXPECT_TRUE(run.out.contains(QLatin1String("Aktuelle Datenbank-Strukturversion: 12\n")))
        << run.out.toStdString();
}

TEST_F(Admin, BadInputGivesAGermanMessageAndANonZeroStatus) {
    QFile text(file(QStringLiteral("TEXT.FDB")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("kein Firebird\n");
    text.close();
    ASSERT_EQ(admin({QStringLiteral("new-season"), file(QStringLiteral("DA.FDB"))}).status, 0);
    // Taken before the refused runs, to be compared at the end: an existing season must not even
    // be written to.
    const QDateTime before = QFileInfo(file(QStringLiteral("DA.FDB"))).lastModified();

    // Status 2 stands for a command line that is wrong in itself, such as an unknown command or a
    // value out of range; status 1 for a well-formed command that cannot be carried out.
    // Evaluation type 2 shows the difference: the value is allowed, but without --schema-version
    // the season would have version 0, and the type is stored only from version 7 on, so the
    // status is 1.
    const struct {
        QStringList arguments;
        int status;
        QString message;
    } cases[] = {
        {{QStringLiteral("upgrade"), file(QStringLiteral("FEHLT.FDB"))},
         1,
         QStringLiteral("wurde nicht gefunden")},
        {{QStringLiteral("upgrade"), file(QStringLiteral("TEXT.FDB"))},
         1,
         QStringLiteral("keine Firebird-Datenbank")},
        {{QStringLiteral("new-season"), file(QStringLiteral("DA.FDB"))},
         1,
         QStringLiteral("gibt es bereits")},
        {{QStringLiteral("new-season"), file(QStringLiteral("X.FDB")),
          QStringLiteral("--schema-version"), QStringLiteral("12")},
         2,
         QStringLiteral("zwischen 0 und 11")},
        {{QStringLiteral("new-season"), file(QStringLiteral("X.FDB")),
          QStringLiteral("--auswerttyp"), QStringLiteral("3")},
         2,
         QStringLiteral("Die Auswertungsart muss 0, 1 oder 2 sein.")},
        {{QStringLiteral("new-season"), file(QStringLiteral("X.FDB")),
          QStringLiteral("--auswerttyp"), QStringLiteral("2")},
         1,
         QStringLiteral("Die Auswertungsart wird erst ab Strukturversion 7 gespeichert.")},
        {{QStringLiteral("upgrade")}, 2, QStringLiteral("Falsche Zahl von Argumenten")},
        {{QStringLiteral("zaubern")}, 2, QStringLiteral("Unbekannter Befehl: zaubern")},
    };
    for (const auto& c : cases) {
        const AdminRun run = admin(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // Three of the rows name X.FDB. The options must be refused before a file is created, or one
    // of them would leave it behind.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("X.FDB"))));
    // A new QFileInfo is made for this because an existing one may answer from its cache.
    EXPECT_EQ(QFileInfo(file(QStringLiteral("DA.FDB"))).lastModified(), before);
}

TEST_F(Admin, ATerminationDuringAnUpgradeEndsCleanlyAndTheNextRunFinishes) {
    const QString season = file(QStringLiteral("LIEFERUNG.FDB"));
    ASSERT_EQ(admin({QStringLiteral("new-season"), season, QStringLiteral("--demo")}).status, 0);

    // SIGTERM once the upgrade has begun (the engine is attached by then).
    QProcess process;
    process.start(QStringLiteral(OVILAR_ADMIN), {QStringLiteral("upgrade"), season});
    QByteArray out;
    // The sentence may arrive in pieces, so the output is collected and searched as a whole.
    // waitForReadyRead() returns false after 60 seconds of silence or when the process ends, so
    // the loop cannot hang and the check below reports what was read.
    while (!out.contains("muss aktualisiert werden") && process.waitForReadyRead(60000))
        out += process.readAllStandardOutput();
    ASSERT_TRUE(out.contains("muss aktualisiert werden")) << out.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A process killed by the signal would give CrashExit. NormalExit with code 1 means that the
    // tool caught the signal, wrote its message and left by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal, not killed";
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.contains(QStringLiteral(
        "Das Programm wird beendet. Die Aktualisierung wird beim nächsten Start fortgesetzt.")))
        << err.toStdString();

    // The same command is the way to go on: it must accept the half-upgraded file and bring it to
    // version 11.
    const AdminRun again = admin({QStringLiteral("upgrade"), season});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QLatin1String("Strukturversion 11"))) << again.out.toStdString();
}

TEST_F(Admin, NewSeasonStoresTheEvaluationTypeWithItsShotsPerStage) {
    const struct {
        int type;
        const char* content;  // --demo, or an empty season
        int shotsStage1;
        // The shot counts are not passed to the command; it must derive them from the type: 40 and
        // 0 for type 1, 30 and 30 for type 2, with or without demo data.
        int shotsStage2;
    } cases[] = {{1, "--demo", 40, 0}, {2, "--demo", 30, 30}, {2, "", 30, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.content);
        // The content is part of the name so that the two seasons of type 2 do not collide: they
        // become TYP2--demo.FDB and TYP2.FDB.
        const QString season = file(QStringLiteral("TYP%1%2.FDB").arg(c.type).arg(c.content));
        QStringList arguments{QStringLiteral("new-season"), season,
                              QStringLiteral("--schema-version"), QStringLiteral("11"),
                              QStringLiteral("--auswerttyp"), QString::number(c.type)};
        // An empty string would still be passed on as an argument of its own, so it is left out.
        if (*c.content)
            arguments << QString::fromLatin1(c.content);
        const AdminRun run = admin(arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        Tdm1 dm;
        dm.Connect(season, test::LocalAccount());
        const EinstellungenRow settings = dm.ReadEinstellungen();
        EXPECT_EQ(settings.auswertTyp, c.type);
        EXPECT_EQ(settings.schusszahlDurchgang1, c.shotsStage1);
        EXPECT_EQ(settings.schusszahlDurchgang2, c.shotsStage2);
    }
}

// The demo season of manual evaluation, made as scripts/run makes it: every result of every
// group has the rings of its two stages, and stages of whole rings outside tenths scoring.
TEST_F(Admin, TheTwoStageDemoSeasonHasTheRingsOfItsStagesInEveryGroup) {
    const QString season = file(QStringLiteral("RWK_HAND.FDB"));
    const AdminRun run = admin({QStringLiteral("new-season"), season, QStringLiteral("--demo"),
                                QStringLiteral("--schema-version"), QStringLiteral("11"),
                                QStringLiteral("--auswerttyp"), QStringLiteral("2")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    Tdm1 dm;
    dm.Connect(season, test::LocalAccount());
    // Group and tenths flag are not stored with the result: the flag comes from its header, the
    // group from the match that the header belongs to.
    QSqlQuery rows = dm.Execute(QStringLiteral(
        "SELECT W.GRUPPE, H.ZENTELWERTUNG, E.ERGEBNISMELDUNGID, E.RINGE, E.PRAEZISSION, E.DUELL "
        "FROM ERGEBNISMELDUNG E JOIN ERGEBNISMELDUNGHEADER H ON H.ERGEBNISHEADERID = "
        "E.ERGEBNISHEADERID JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = H.WETTKAEMPFEID"));
    QMap<QString, int> rowsOfGroup;
    int ringsWithTenths = 0;
    while (rows.next()) {
        const QString group = rows.value(0).toString();
        // Trimmed so that blanks filling up the column do not turn a "J" into a no.
        const bool tenths = rows.value(1).toString().trimmed() == QLatin1String("J");
        const double ringe = rows.value(3).toDouble();
        const double praezission = rows.value(4).toDouble();
        const double duell = rows.value(5).toDouble();
        ++rowsOfGroup[group];
        SCOPED_TRACE(QStringLiteral("%1, row %2: %3 = %4 + %5")
                         .arg(group, rows.value(2).toString())
                         .arg(ringe)
                         .arg(praezission)
                         .arg(duell)
                         .toStdString());
        // Exact comparison of doubles works only because the expected value comes from
        // RingsOfStages(). A plain sum of tenths can miss in the last bit, as 0.1 + 0.2 is not
        // exactly 0.3.
        EXPECT_EQ(ringe, RingsOfStages(praezission, duell));
        EXPECT_GT(praezission, 0);
        EXPECT_GT(duell, 0);
        if (!tenths) {
            EXPECT_EQ(praezission, std::trunc(praezission));
            EXPECT_EQ(duell, std::trunc(duell));
        }
        // The comparison adds 1 or 0: 281.4 differs from its whole part 281 and counts, 280 does
        // not.
        ringsWithTenths += ringe != std::trunc(ringe);
    }
    // Without a single result in tenths, the season would not show that case at all.
    EXPECT_GT(ringsWithTenths, 0);
    // A group enters the map with its first result, so one without results would be missing here.
    // QMap returns its keys sorted, which fixes the order of the expected list.
    EXPECT_EQ(rowsOfGroup.keys(),
              (QStringList{QStringLiteral("Gruppe Nord"), QStringLiteral("Gruppe Süd")}));
    for (const int count : rowsOfGroup)
        EXPECT_GT(count, 0);
}

TEST_F(Admin, SecurityIniSetAndGet) {
    const QString ini = home.path() + QStringLiteral("/Security.INI");
    ASSERT_EQ(
        admin({QStringLiteral("security-ini"), QStringLiteral("set"), ini, QStringLiteral("Quenry"),
               QStringLiteral("GueltigerBetreff"), QStringLiteral("RWK-Meldung Süd")})
            .status,
        0);
    // The second call writes another section into the same file; the first value must survive it,
    // as the get below shows.
    ASSERT_EQ(
        admin({QStringLiteral("security-ini"), QStringLiteral("set"), ini,
               QStringLiteral("DatenUpdate"), QStringLiteral("FtpPort"), QStringLiteral("2121")})
            .status,
        0);

    const AdminRun get = admin({QStringLiteral("security-ini"), QStringLiteral("get"), ini,
                                QStringLiteral("Quenry"), QStringLiteral("GueltigerBetreff")});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, QStringLiteral("RWK-Meldung Süd\n"));

    // The program reads what the tool wrote.
    TdmINI settings;
    EXPECT_EQ(settings.GueltigerBetreff, QStringLiteral("RWK-Meldung Süd"));
    EXPECT_EQ(settings.FtpPort, 2121);

    QFile raw(ini);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("RWK-Meldung")) << "values are stored enciphered";
    // Only the values are enciphered; section and key names stay readable, and lines end in CR LF.
    EXPECT_TRUE(bytes.contains("[Quenry]\r\nGueltigerBetreff="));

    const AdminRun missing = admin({QStringLiteral("security-ini"), QStringLiteral("get"), ini,
                                    QStringLiteral("Quenry"), QStringLiteral("QuenrySMTPServer")});
    // A value that was never set gives status 1 and no output, so a caller can tell it from an
    // empty value.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.isEmpty());

    // A malformed key is refused; nothing is written under another key.
    qputenv("OVILAR_SECURITY_KEY", "0011223344556677");
    const AdminRun refused =
        admin({QStringLiteral("security-ini"), QStringLiteral("set"), ini, QStringLiteral("Quenry"),
               QStringLiteral("GueltigerBetreff"), QStringLiteral("anders")});
    qunsetenv("OVILAR_SECURITY_KEY");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral(
        "Der Schlüssel in OVILAR_SECURITY_KEY besteht nicht aus 32 Hexadezimalziffern.")))
        << refused.err.toStdString();
    // The first readAll() left the position at the end of the file; without going back, the second
    // would return nothing.
    ASSERT_TRUE(raw.seek(0));
    EXPECT_EQ(raw.readAll(), bytes);
}

TEST_F(Admin, EveryCommandExplainsItself) {
    // Help has to work at each level, for the tool, a command and a subcommand, without the
    // arguments that are otherwise required. It counts as success and goes to standard output.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")},
          QStringList{QStringLiteral("new-season"), QStringLiteral("--help")},
          QStringList{QStringLiteral("upgrade"), QStringLiteral("--help")},
          QStringList{QStringLiteral("security-ini"), QStringLiteral("set"),
                      QStringLiteral("--help")},
          QStringList{QStringLiteral("security-ini"), QStringLiteral("get"),
                      QStringLiteral("--help")}}) {
        const AdminRun run = admin(arguments);
        EXPECT_EQ(run.status, 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.out.isEmpty()) << arguments.join(' ').toStdString();
    }
}

}  // namespace
