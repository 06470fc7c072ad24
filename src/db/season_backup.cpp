#include "season_backup.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include "common/platform.h"

namespace ovilar {

namespace {

// What gbak's most frequent reasons mean for the user.
const struct {
    const char* gbakSays;
    const char* meaning;
} kGbakReasons[] = {
    {"Backup incomplete", "Die Sicherung ist unvollständig, vermutlich abgeschnitten."},
    {"expected backup description record", "Die Datei ist keine gbak-Sicherung."},
    {"cannot open backup file", "Die Sicherung kann nicht gelesen werden."},
};

// gbak's own words on why it stopped: its "ERROR:" lines, else its last line.
QString gbakReason(const QByteArray& output) {
    const QStringList lines = QString::fromLocal8Bit(output).split(
        QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    QStringList reasons;
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(QLatin1String("ERROR:"));
        if (at >= 0)
            reasons << line.mid(at + 6).trimmed();
    }
    if (reasons.isEmpty() && !lines.isEmpty())
        reasons << lines.last().trimmed();
    return reasons.join(QLatin1Char('\r'));
}

// Restores `backupFile` into the new file `databaseFile` with the machine's gbak, which opens it
// with the embedded engine like the program does.
void restore(const QString& backupFile, const QString& databaseFile,
             const DatabaseAccount& account) {
    QProcess gbak;
    // The account goes through the environment: a command line is visible to every user.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), account.user);
    if (account.password.isEmpty())
        environment.remove(QStringLiteral("ISC_PASSWORD"));
    else
        environment.insert(QStringLiteral("ISC_PASSWORD"), account.password);
    gbak.setProcessEnvironment(environment);
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    // A backup that ends early makes gbak ask for the next volume; without input it gives up.
    gbak.setStandardInputFile(QProcess::nullDevice());
    gbak.start(QStringLiteral(OVILAR_GBAK), {QStringLiteral("-c"), backupFile, databaseFile});
    if (!gbak.waitForStarted())
        throw DatabaseError(
            QStringLiteral("gbak (%1) kann nicht gestartet werden; es gehört zum Paket "
                           "firebird3.0-utils.")
                .arg(QStringLiteral(OVILAR_GBAK)));
    while (gbak.state() != QProcess::NotRunning) {
        gbak.waitForFinished(200);
        if (TerminationRequested()) {
            gbak.kill();
            gbak.waitForFinished();
            throw DatabaseError(
                QStringLiteral("Das Programm wird beendet. Die Sicherung wurde nicht übernommen."));
        }
    }
    if (gbak.exitStatus() == QProcess::NormalExit && gbak.exitCode() == 0)
        return;
    const QString reason = gbakReason(gbak.readAll());
    QString message = QStringLiteral(
                          "Die Sicherung \"%1\" konnte nicht zurückgeladen werden; es "
                          "wurde keine Saisondatei angelegt.")
                          .arg(backupFile);
    for (const auto& known : kGbakReasons)
        if (reason.contains(QLatin1String(known.gbakSays)))
            message += QLatin1Char(' ') + QString::fromUtf8(known.meaning);
    throw DatabaseError(message + QStringLiteral("\rgbak meldet: ") + reason);
}

}  // namespace

void ImportSeasonBackup(const QString& backupFile, const QString& target,
                        const DatabaseAccount& account,
                        const std::function<void(const QString&)>& progress) {
    const QFileInfo targetInfo(target);
    const QString targetPath = targetInfo.absoluteFilePath();
    // Firebird reads what stands before a colon as the name of a server.
    if (targetPath.contains(QLatin1Char(':')))
        throw DatabaseError(
            QStringLiteral("Der Zielpfad \"%1\" darf keinen Doppelpunkt enthalten; die "
                           "Saisondatei wird lokal angelegt.")
                .arg(target));
    if (targetInfo.exists() || targetInfo.isSymLink())
        throw DatabaseError(
            QStringLiteral("Die Datei \"%1\" gibt es bereits; sie wird nicht überschrieben.")
                .arg(target));
    const QString backupPath = QFileInfo(backupFile).absoluteFilePath();
    if (!QFileInfo(backupPath).isFile())
        throw DatabaseError(QStringLiteral("Die Sicherung \"%1\" gibt es nicht.").arg(backupFile));

    // The restore and the upgrade work on a file of their own, so that `target` appears only
    // complete and current.
    const QString temporary = targetInfo.absolutePath() + QStringLiteral("/.") +
                              targetInfo.fileName() + QLatin1Char('.') +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    auto removeTemporary = qScopeGuard([&] { QFile::remove(temporary); });

    progress(QStringLiteral("Die Sicherung %1 wird zurückgeladen …").arg(backupFile));
    restore(backupPath, temporary, account);
    {
        Tdm1 dm;
        dm.Connect(temporary, account);
        const int restored = dm.GetDBVersion();
        if (restored < Tdm1::ExpectedDBVersion)
            progress(QStringLiteral("Die Saisondatei hat die Strukturversion %1 und wird auf "
                                    "Version %2 aktualisiert …")
                         .arg(restored)
                         .arg(Tdm1::ExpectedDBVersion));
        if (dm.UpdateDBToActualVersion() == Tdm1::UpgradeOutcome::Terminate)
            throw DatabaseError(QStringLiteral(
                "Die Saisondatei der Sicherung ist neuer als dieses Programm; sie wurde nicht "
                "übernommen."));
        if (const int version = dm.GetDBVersion(); version != Tdm1::ExpectedDBVersion)
            throw DatabaseError(QStringLiteral("Die Saisondatei steht nach der Aktualisierung "
                                               "auf Version %1; sie wurde nicht übernommen.")
                                    .arg(version));
    }  // detached before the file is renamed
    // The rename never replaces a file that appeared meanwhile.
    if (!QFile::rename(temporary, targetPath))
        throw DatabaseError(
            QFileInfo::exists(targetPath)
                ? QStringLiteral("Die Datei \"%1\" gibt es bereits; sie wird nicht überschrieben.")
                      .arg(target)
                : QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(target));
    removeTemporary.dismiss();
}

}  // namespace ovilar
