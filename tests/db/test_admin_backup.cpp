// ovilar-admin import-backup on backups that this machine's gbak makes of real season files,
// and what the program says about a season file of an older Firebird.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <functional>

#include "support/admin_run.h"
#include "support/files.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

using test::admin;
using test::AdminRun;

int count(Tdm1& dm, const char* table) {
    QSqlQuery query = dm.Execute(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    return query.next() ? query.value(0).toInt() : -1;
}

// A demo season as the league office delivers it (version 0), its gbak backup, and an empty
// folder to import into.
class AdminBackup : public ::testing::Test {
protected:
    AdminBackup() {
        {
            Tdm1 creator;  // detached again: gbak opens the file with an engine of its own
            CreateSeason(creator, season, test::LocalAccount(), test::DemoAt(0));
            passes = count(creator, "PAESSE");
            rows = count(creator, "ERGEBNISMELDUNG");
        }
        QProcess gbak;
        gbak.setProcessChannelMode(QProcess::MergedChannels);
        gbak.start(QStringLiteral("/usr/bin/gbak"),
                   {QStringLiteral("-b"), season, backup, QStringLiteral("-user"),
                    QStringLiteral("SYSDBA")});
        EXPECT_TRUE(gbak.waitForFinished(60000) && gbak.exitCode() == 0)
            << gbak.readAll().toStdString();
        QDir(home.path()).mkpath(QStringLiteral("Ziel"));
    }
    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    QStringList targetFolder() const {
        return QDir(path(QStringLiteral("Ziel")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    test::TempDataDir home;
    QString season = home.databaseFile(QStringLiteral("LIEFERUNG.FDB"));
    QString backup = path(QStringLiteral("LIEFERUNG.fbk"));
    QString target = path(QStringLiteral("Ziel/SAISON.FDB"));
    int passes = 0;
    int rows = 0;
};

TEST_F(AdminBackup, RestoresTheBackupAndBringsItToTheCurrentVersion) {
    ASSERT_GT(passes, 0);
    ASSERT_GT(rows, 0);
    const AdminRun run = admin({QStringLiteral("import-backup"), backup, target});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("Die Saisondatei hat die Strukturversion 0 und wird auf Version %1 "
                       "aktualisiert")
            .arg(Tdm1::ExpectedDBVersion)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(
        QStringLiteral("Die Sicherung %1 ist als %2 mit Strukturversion %3 übernommen.\n")
            .arg(backup, target)
            .arg(Tdm1::ExpectedDBVersion)))
        << run.out.toStdString();
    EXPECT_EQ(targetFolder(), QStringList{QStringLiteral("SAISON.FDB")});

    Tdm1 dm;
    dm.Connect(target, test::LocalAccount());
    EXPECT_EQ(dm.GetDBVersion(), Tdm1::ExpectedDBVersion);
    EXPECT_EQ(count(dm, "PAESSE"), passes);
    EXPECT_EQ(count(dm, "ERGEBNISMELDUNG"), rows);
    EXPECT_TRUE(dm.Login(1201, QStringLiteral("Altdorf1201")));
}

TEST_F(AdminBackup, WhatCannotBeTakenOverLeavesNothingBehind) {
    const QByteArray whole = test::readBytes(backup);
    ASSERT_GT(whole.size(), 4096);
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator random(20261217);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    const struct {
        const char* what;
        QByteArray backupBytes;
        const char* target;   // in the folder Ziel
        QByteArray existing;  // what the target holds before; empty: it does not exist
        QStringList expected;
    } cases[] = {
        {"a backup cut in half",
         whole.left(whole.size() / 2),
         "SAISON.FDB",
         {},
         {QStringLiteral("konnte nicht zurückgeladen werden; es wurde keine Saisondatei "
                         "angelegt. Die Sicherung ist unvollständig"),
          QStringLiteral("gbak meldet: Backup incomplete")}},
        {"random bytes",
         noise,
         "SAISON.FDB",
         {},
         {QStringLiteral("Die Datei ist keine gbak-Sicherung."),
          QStringLiteral("gbak meldet: expected backup description record")}},
        {"a target that exists",
         whole,
         "SAISON.FDB",
         "eine andere Saison",
         {QStringLiteral("gibt es bereits; sie wird nicht überschrieben.")}},
        {"a target whose path Firebird would take for a server",
         whole,
         "server:SAISON.FDB",
         {},
         {QStringLiteral("darf keinen Doppelpunkt enthalten")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("Lieferung.fbk"));
        test::writeBytes(file, c.backupBytes);
        const QString out = path(QStringLiteral("Ziel/")) + QLatin1String(c.target);
        if (!c.existing.isEmpty())
            test::writeBytes(out, c.existing);

        const AdminRun run = admin({QStringLiteral("import-backup"), file, out});
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        for (const QString& text : c.expected)
            EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
        if (c.existing.isEmpty()) {
            EXPECT_TRUE(targetFolder().isEmpty()) << targetFolder().join(' ').toStdString();
        } else {
            EXPECT_EQ(targetFolder(), QStringList{QLatin1String(c.target)});
            EXPECT_EQ(test::readBytes(out), c.existing);
            QFile::remove(out);
        }
    }
}

// Firebird 3 cannot write a file of an older on-disk structure, but it reads the version from
// the header page: a season file whose header says 10.1 (Firebird 1.5) is refused by the engine
// exactly as a file of Firebird 1.5 is.
TEST(OldSeasonFile, TheConnectMessageTellsHowToTakeItOver) {
    test::TempDataDir home;
    const QString file = home.databaseFile(QStringLiteral("ALT.FDB"));
    {
        Tdm1 creator;
        CreateSeason(creator, file, test::LocalAccount(), SeasonOptions{});
    }
    QByteArray bytes = test::readBytes(file);
    // Header page: the on-disk structure's major version at byte 18 (with the Firebird flag
    // 0x8000), its minor version at byte 64, both little-endian.
    ASSERT_EQ(bytes.mid(18, 2), QByteArray("\x0C\x80", 2)) << "not a Firebird 3 header";
    bytes[18] = 0x0A;
    bytes[64] = 0x01;
    bytes[65] = 0x00;
    test::writeBytes(file, bytes);

    Tdm1 dm;
    try {
        dm.Connect(file, test::LocalAccount());
        FAIL() << "the engine opened a file of an older on-disk structure";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Die Saisondatei \"%1\" stammt aus einer älteren Firebird-Version und "
                           "kann so nicht geöffnet werden. Bitten Sie die Ligaleitung um eine "
                           "Sicherung (.fbk) dieser Saisondatei und übernehmen Sie sie mit "
                           "„ovilar-admin import-backup SICHERUNG.fbk ZIEL.FDB“.\r")
                .arg(file)))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QLatin1String("found 10.1")))
            << error.message().toStdString();
    }
}

}  // namespace
