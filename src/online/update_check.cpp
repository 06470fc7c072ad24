/*
 * Asks the server first for a program package, then for a pass-data package, and gathers both
 * answers in one offer. The two steps share a single ServerLookup, so lookingForData_ must be set
 * before a lookup starts for its answer to land in the right list. An error ends the run early;
 * either way end() reports the offer.
 */
#include "update_check.h"

#include <algorithm>

#include "db/database_error.h"
#include "db/tdm1.h"

namespace ovilar {

// The trust is read from the member because the parameter has already been moved from; this relies
// on server_ being declared before lookup_.
UpdateCheck::UpdateCheck(Tdm1& dm, LeagueServer server, NetworkLimits limits, QObject* parent)
    : QObject(parent),
      dm_(dm),
      server_(std::move(server)),
      lookup_(limits, server_.trust) {
    connect(&lookup_, &ServerLookup::finished, this,
            [this](bool error, const QStringList& entries, const QString& errorText) {
                const QString what = lookingForData_ ? QStringLiteral("Datenaktualisierung: ")
                                                     : QStringLiteral("Programmupdate: ");
                if (error) {
                    // Program files found before a failed data lookup stay in the offer.
                    offer_.lookupFailed = true;
                    offer_.certificateRefused = lookup_.certificateRefused();
                    offer_.errorText = what + errorText;
                    end();
                    return;
                }
                QList<UpdateFile> files;
                for (const QString& entry : entries)
                    files.append(ParseUpdateEntry(entry));
                if (lookingForData_) {
                    offer_.dataUpdate = files;
                    end();
                    return;
                }
                offer_.programUpdate = files;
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
    offer_.programFile = server_.programVersion + QStringLiteral(".zip");
    lookup_.start(ProgramUpdateLookupUrl(server_.updateHttpServer, server_.programVersion));
}

void UpdateCheck::lookForDataUpdate() {
    lookingForData_ = true;
    int datenVersion = 0;
    try {
        datenVersion = dm_.GetDatenVersion();
    } catch (const DatabaseError& e) {
        // lookupFailed stays false here: only the text tells of a database error, and program
        // files already found are kept.
        offer_.errorText = QStringLiteral("Datenaktualisierung: ") + e.message();
        end();
        return;
    }
    offer_.dataFile = QStringLiteral("DAT.%1.zip").arg(datenVersion);
    lookup_.start(DataUpdateLookupUrl(server_.dataHttpRoot, dm_.SaisonPfad, datenVersion));
}

void UpdateCheck::end() {
    // Cleared before the signal, so a receiver that calls start() is not turned away.
    running_ = false;
    emit finished(offer_);
}

bool OffersFile(const QList<UpdateFile>& files, const QString& file,
                Qt::CaseSensitivity sensitivity) {
    return std::any_of(files.begin(), files.end(), [&](const UpdateFile& offered) {
        return offered.name.compare(file, sensitivity) == 0;
    });
}

UpdateFile ParseUpdateEntry(const QString& entry) {
    const QStringList parts = entry.split(QLatin1Char(';'));
    UpdateFile file;
    file.name = parts.value(0);
    file.date = parts.value(1);
    bool number = false;
    // "DAT.12.zip;;2048" gives size 2048 and an empty date; "DAT.12.zip" alone gives -1, since
    // value() yields an empty string for a missing part.
    const qint64 size = parts.value(2).trimmed().toLongLong(&number);
    file.size = number ? size : -1;
    return file;
}

}  // namespace ovilar
