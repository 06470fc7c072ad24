#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "online/online_poll.h"
#include "online/server_lookup.h"

namespace ovilar {

class Tdm1;

// One file a lookup offers, from its entry "name;date;size" (size -1 when it is no number).
struct UpdateFile {
    QString name;
    QString date;
    qint64 size = -1;
    bool operator==(const UpdateFile&) const = default;
};
UpdateFile ParseUpdateEntry(const QString& entry);

// What the league office offers: the files of the program-update and the pass-data lookups.
struct UpdateOffer {
    bool lookupFailed = false;        // a lookup failed: nothing is known
    bool certificateRefused = false;  // … because the server's certificate did not verify
    QString errorText;  // for the error log (also a database error reading the version)
    QList<UpdateFile> programUpdate;
    QList<UpdateFile> dataUpdate;
    // The packages the lookups asked for, "<version>.zip" and "DAT.n.zip": the only ones the
    // update takes.
    QString programFile;
    QString dataFile;
};

// Whether `files` hold `file`, compared as the update compares it (a pass-data package's name
// in any case, a program update's exactly).
bool OffersFile(const QList<UpdateFile>& files, const QString& file,
                Qt::CaseSensitivity sensitivity);

// CheckProgramUpdate, then CheckDataUpdate; a failed lookup ends the check. Without a download
// server no program update is looked for.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(Tdm1& dm, LeagueServer server, NetworkLimits limits = {},
                QObject* parent = nullptr);

    void start();
    bool running() const { return running_; }

signals:
    void finished(const ovilar::UpdateOffer& offer);

private:
    void lookForDataUpdate();
    void end();

    Tdm1& dm_;
    LeagueServer server_;
    ServerLookup lookup_;
    UpdateOffer offer_;
    bool running_ = false;
    bool lookingForData_ = false;
};

}  // namespace ovilar
