#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include "online/ftp_download.h"
#include "online/online_poll.h"
#include "online/server_lookup.h"

namespace ovilar {

class Tdm1;

// What the league office offers: the entries of the program-update and the pass-data lookups.
struct UpdateOffer {
    bool lookupFailed = false;  // a lookup failed: nothing is known
    QString errorText;          // for the error log (also a database error reading the version)
    QStringList programUpdate;  // "file;date;size" entries
    QStringList dataUpdate;
};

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
    QNetworkAccessManager network_;
    ServerLookup lookup_;
    UpdateOffer offer_;
    bool running_ = false;
    bool lookingForData_ = false;
};

// One file a lookup offers: "name;date;size".
struct UpdateFile {
    QString name;
    QString date;
    qint64 size = -1;
};
UpdateFile ParseUpdateEntry(const QString& entry);

// The pass-data update of the update dialog: each offered package is fetched by FTP from the
// season's folder into the data folder, unpacked there, and its DAT files are applied one by one
// (ApplyPassData). Stops at the first failure; what was applied before stays applied.
class PassDataUpdate : public QObject {
    Q_OBJECT
public:
    PassDataUpdate(Tdm1& dm, FtpServer server, QString folder, QObject* parent = nullptr);

    void start(const QList<UpdateFile>& files);
    // "Abbrechen": ends a running transfer.
    void cancel();
    bool busy() const { return busy_; }
    FtpDownload& ftp() { return ftp_; }

signals:
    // The size the server names for the file being fetched.
    void sizeKnown(qint64 size);
    void transferProgress(qint64 bytes, qint64 maximum);
    void transferComplete();
    // Applying a pass-data file: its line count, then each line.
    void applyStarted(int lineCount);
    void applyAdvanced(int line);
    // `error` empty: every package is applied.
    void finished(const QString& error);

private:
    void fetchNext();
    void fetched(const FtpOutcome& outcome);
    void fail(const QString& error);

    Tdm1& dm_;
    QString folder_;
    FtpDownload ftp_;
    QList<UpdateFile> files_;
    int next_ = 0;
    bool busy_ = false;
};

}  // namespace ovilar
