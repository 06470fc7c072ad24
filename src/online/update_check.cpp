#include "update_check.h"

#include <QFile>

#include "common/utils.h"
#include "db/database_error.h"
#include "db/tdm1.h"
#include "online/pass_data.h"
#include "online/safe_unzip.h"

namespace ovilar {

UpdateCheck::UpdateCheck(Tdm1& dm, LeagueServer server, NetworkLimits limits, QObject* parent)
    : QObject(parent),
      dm_(dm),
      server_(std::move(server)),
      lookup_(network_, limits, server_.trust) {
    connect(&lookup_, &ServerLookup::finished, this,
            [this](bool error, const QStringList& entries, const QString& errorText) {
                const QString what = lookingForData_ ? QStringLiteral("Datenaktualisierung: ")
                                                     : QStringLiteral("Programmupdate: ");
                if (error) {
                    offer_.lookupFailed = true;
                    offer_.errorText = what + errorText;
                    end();
                    return;
                }
                if (lookingForData_) {
                    offer_.dataUpdate = entries;
                    end();
                    return;
                }
                offer_.programUpdate = entries;
                lookForDataUpdate();
            });
}

void UpdateCheck::start() {
    if (running_)
        return;
    running_ = true;
    offer_ = {};
    lookingForData_ = false;
    if (server_.updateHttpServer.trimmed().isEmpty()) {
        lookForDataUpdate();
        return;
    }
    lookup_.start(ProgramUpdateLookupUrl(server_.updateHttpServer, server_.programVersion));
}

void UpdateCheck::lookForDataUpdate() {
    lookingForData_ = true;
    int datenVersion = 0;
    try {
        datenVersion = dm_.GetDatenVersion();
    } catch (const DatabaseError& e) {
        offer_.errorText = QStringLiteral("Datenaktualisierung: ") + e.message();
        end();
        return;
    }
    lookup_.start(DataUpdateLookupUrl(server_.dataHttpRoot, dm_.SaisonPfad, datenVersion));
}

void UpdateCheck::end() {
    running_ = false;
    emit finished(offer_);
}

UpdateFile ParseUpdateEntry(const QString& entry) {
    const QStringList parts = entry.split(QLatin1Char(';'));
    UpdateFile file;
    file.name = parts.value(0);
    file.date = parts.value(1);
    bool number = false;
    const qint64 size = parts.value(2).trimmed().toLongLong(&number);
    file.size = number ? size : -1;
    return file;
}

PassDataUpdate::PassDataUpdate(Tdm1& dm, FtpServer server, QString folder, QObject* parent)
    : QObject(parent), dm_(dm), folder_(std::move(folder)), ftp_(std::move(server)) {
    connect(&ftp_, &FtpDownload::sizeKnown, this, &PassDataUpdate::sizeKnown);
    connect(&ftp_, &FtpDownload::progress, this, [this](qint64 bytes, qint64 total) {
        const qint64 expected = files_.value(next_ - 1).size;
        emit transferProgress(bytes, total > 0 ? total : expected);
    });
    connect(&ftp_, &FtpDownload::finished, this, &PassDataUpdate::fetched);
}

void PassDataUpdate::start(const QList<UpdateFile>& files) {
    if (busy_)
        return;
    busy_ = true;
    files_ = files;
    next_ = 0;
    fetchNext();
}

void PassDataUpdate::cancel() {
    if (busy_)
        ftp_.cancel();
}

void PassDataUpdate::fetchNext() {
    if (next_ >= files_.size()) {
        busy_ = false;
        emit finished(QString());
        return;
    }
    const UpdateFile& file = files_[next_++];
    // The package may only land in the data folder under its own bare name.
    if (file.name.isEmpty() || file.name.contains(QLatin1Char('/')) ||
        file.name.contains(QLatin1Char('\\')) || file.name.startsWith(QLatin1Char('.'))) {
        fail(QStringLiteral("Der Server bietet eine Datei mit ungültigem Namen an: %1")
                 .arg(file.name));
        return;
    }
    ftp_.download(folder_, file.name, ProgramDir(), file.size);
}

void PassDataUpdate::fetched(const FtpOutcome& outcome) {
    emit transferComplete();
    if (!outcome.ok) {
        fail(outcome.cancelled ? QStringLiteral("Die Übertragung wurde abgebrochen.")
                               : outcome.error);
        return;
    }
    const UnzipResult unzipped = SafeUnzip(outcome.path, ProgramDir());
    QFile::remove(outcome.path);
    if (!unzipped.ok) {
        fail(unzipped.error);
        return;
    }
    PassDataProgress progress;
    progress.started = [this](int lines) { emit applyStarted(lines); };
    progress.advanced = [this](int line) { emit applyAdvanced(line); };
    for (const UnzippedEntry& entry : unzipped.entries) {
        if (entry.folder || !IsPassDataEntry(entry.name))
            continue;
        const PassDataResult applied = ApplyPassData(dm_, entry.path, progress);
        if (applied.outcome == PassDataResult::Outcome::Failed) {
            fail(applied.error);
            return;
        }
    }
    fetchNext();
}

void PassDataUpdate::fail(const QString& error) {
    busy_ = false;
    emit finished(error);
}

}  // namespace ovilar
