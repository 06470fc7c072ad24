// Pass-data packages from a league-office server that is not to be trusted: a package is only
// ever pass data of its own number, whatever else it carries.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>

#include "online/package_update.h"
#include "support/online_peers.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"
#include "update_packages.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

const QByteArray kNewPass = "1299901;Neu, Nora;502;1202;SG Birkenau\r\n";

// Every file of the data folder but the season file (which the pass data changes), with a hash
// of its content.
QMap<QString, QByteArray> folderContent(const QString& folder, const QString& seasonFile) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == seasonFile)
            continue;
        QFile file(path);
        files.insert(path.mid(folder.size()),
                     file.open(QIODevice::ReadOnly)
                         ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                         : QByteArray("unreadable"));
    }
    return files;
}

class HostilePassData : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()); }

    // Offers `offered` (the package lies on the server as DAT.0.zip with `entries`) and runs
    // the update to its end; its closing error.
    QString update(const QList<std::pair<QString, QByteArray>>& entries,
                   const QString& offered = QStringLiteral("DAT.0.zip")) {
        const QString local = packages.filePath(offered);
        writeZip(local, entries);
        server.put(QStringLiteral("4711/2027/") + offered, readAll(local));
        PackageUpdate update(season.dm, LeagueFtpAccount(server.ftpPort()),
                             QStringLiteral("/www/4711/2027/"));
        QSignalSpy finished(&update, &PackageUpdate::finished);
        update.start({{offered, QStringLiteral("01.01.2027"), QFileInfo(local).size()}});
        EXPECT_TRUE(finished.count() > 0 || finished.wait(30000));
        return finished.isEmpty() ? QStringLiteral("no end") : finished.first().first().toString();
    }
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int passes(int passNr) {
        return season
            .value(QStringLiteral("SELECT COUNT(*) FROM PAESSE WHERE PASSNR = :NR"),
                   {{QStringLiteral("NR"), passNr}})
            .toInt();
    }

    LeagueServerPeer server{{}, {}, kLeagueFtpUser, kLeagueFtpPassword};
    TempSeason season{DemoAt(11)};
    QTemporaryDir packages;
    ScriptedInteraction ui;
};

// Each package is offered as DAT.0.zip to a season at data version 0. Afterwards the data
// folder holds what it held (the season file aside, which must still be a season), the version
// moved only for the package's own pass file, and the user was told in German.
TEST_F(HostilePassData, OnlyThePackagesOwnPassFileIsApplied) {
    const QByteArray utf16 =
        QByteArray("\xFF\xFE", 2) +
        QByteArray::fromRawData(
            reinterpret_cast<const char*>(QStringLiteral("1299901;Neu").utf16()), 22);
    const struct {
        const char* what;
        QList<std::pair<QString, QByteArray>> entries;
        bool applied;
        QString error;   // the closing error's beginning; empty: none
        QString notice;  // a notice's beginning besides the pass data's own; empty: none
    } cases[] = {
        {"honest", {{QStringLiteral("DAT.0.txt"), kNewPass}}, true, {}, {}},
        {"a program, settings and a season file beside the pass data",
         {{QStringLiteral("DAT.0.txt"), kNewPass},
          {QStringLiteral("ovilar"), "#!/bin/sh\necho owned\n"},
          {QStringLiteral("Security.INI"), "[DatenUpdate]\nUpdatePublicKey=evil\n"},
          {QStringLiteral("Database/SAISON.FDB"), "not a database"}},
         true,
         {},
         QStringLiteral("Das Passdatenpaket DAT.0.zip enthält Einträge, die keine Passdaten "
                        "dieses Pakets sind; sie wurden nicht übernommen:\r\novilar\r\n"
                        "Security.INI\r\nDatabase/SAISON.FDB")},
        {"another package's number",
         {{QStringLiteral("DAT.7.txt"), kNewPass}},
         false,
         QStringLiteral("Das Passdatenpaket DAT.0.zip enthält keine Passdatendatei DAT.0…"),
         QStringLiteral("Das Passdatenpaket DAT.0.zip enthält Einträge")},
        {"the pass file in a folder",
         {{QStringLiteral("sub/DAT.0.txt"), kNewPass}},
         false,
         QStringLiteral("Das Passdatenpaket DAT.0.zip enthält keine Passdatendatei DAT.0…"),
         QStringLiteral("Das Passdatenpaket DAT.0.zip enthält Einträge")},
        {"UTF-16 text",
         {{QStringLiteral("DAT.0.txt"), utf16}},
         false,
         QStringLiteral("Die Passdaten aus"),
         {}},
        {"honest again, after all of them",
         {{QStringLiteral("DAT.0.txt"), kNewPass}},
         true,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.entries.clear();
        season.dm.SetDatenVersion(0);
        season.dm.Execute(QStringLiteral("DELETE FROM PAESSE WHERE PASSNR = 1299901"));
        const QMap<QString, QByteArray> before = folderContent(season.home.path(), season.file);

        const QString error = update(c.entries);

        EXPECT_EQ(folderContent(season.home.path(), season.file), before);
        EXPECT_EQ(season.dm.GetDatenVersion(), c.applied ? 1 : 0);
        EXPECT_EQ(passes(1299901), c.applied ? 1 : 0) << "the season file is still a season";
        if (c.error.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        const QStringList infos = ui.texts(QStringLiteral("info"));
        QStringList expected;
        if (!c.notice.isEmpty())
            expected << c.notice;
        if (c.applied)
            expected << QStringLiteral("Passdaten wurden aktualisiert.");
        ASSERT_EQ(infos.size(), expected.size()) << infos.join('|').toStdString();
        for (int i = 0; i < infos.size(); ++i)
            EXPECT_TRUE(infos[i].startsWith(expected[i])) << infos[i].toStdString();
    }
}

// The server may offer only the package of the season's data version: another one is refused
// before anything is fetched.
TEST_F(HostilePassData, AnotherPackageThanTheVersionsIsNotFetched) {
    const QMap<QString, QByteArray> before = folderContent(season.home.path(), season.file);
    const QString error =
        update({{QStringLiteral("DAT.3.txt"), kNewPass}}, QStringLiteral("DAT.3.zip"));
    EXPECT_EQ(error, QStringLiteral("Der Server bietet das Passdatenpaket DAT.3.zip an, erwartet "
                                    "wird DAT.0.zip; es wird nichts geladen."));
    EXPECT_FALSE(server.requests().join('\n').contains(QStringLiteral("DAT.3.zip")));
    EXPECT_EQ(season.dm.GetDatenVersion(), 0);
    EXPECT_EQ(folderContent(season.home.path(), season.file), before);
}

}  // namespace
