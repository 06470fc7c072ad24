#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/clock.h"
#include "online/messages.h"
#include "online/probe.h"
#include "online/server_lookup.h"

namespace ovilar {

// The most new messages one poll fetches (each shows a notice first).
inline constexpr qsizetype kMaxMessagesPerPoll = 20;

class Tdm1;
class TdmINI;
class UpdateCheck;

// Where the poll asks and how it trusts the league office's servers.
struct LeagueServer {
    QString dataHttpRoot;      // DataHttpRoot, ends with "/"
    QString updateHttpServer;  // the download server of program updates; empty: none
    QString trust;             // HttpZertifikat: what both web servers' TLS is checked against
    QString programVersion;    // the version the program-update lookup names
};
LeagueServer LeagueServerOf(const TdmINI& ini, const QString& programVersion);

// The online error log in the data folder.
QString OnlineErrorLog();

// PollServer: once per program run, the new messages (downloaded), then whether a program
// update and a pass-data package are waiting. Every step waits for the server without blocking;
// a call while a poll runs, or after one succeeded, returns at once.
class OnlinePoll : public QObject {
    Q_OBJECT
public:
    OnlinePoll(Tdm1& dm, LeagueServer server, const Clock& clock = SystemClock(),
               NetworkLimits limits = {}, QObject* parent = nullptr);
    ~OnlinePoll() override;

    void PollServer();

    // Whether this copy can take a program update at all (its key is set, its folder is its
    // own); unset: it can. A program update it cannot take is not announced.
    std::function<bool()> programUpdateInstallable;

    bool running() const { return running_; }
    // Set once the message lookup succeeded; further polls return at once.
    bool done() const { return done_; }

signals:
    // Status panel 2; empty clears it.
    void statusText(const QString& text);
    // A lookup failed: the program is offline for now.
    void wentOffline();
    // A message file downloads: its number (from 1), the bytes so far and its full size.
    void messageProgress(int number, qint64 received, qint64 total);
    // The message download ended; the files saved (maybe none).
    void messagesDownloaded(const QStringList& files);
    // The poll ended; `failed` when a lookup failed.
    void finished(bool failed);
    // Once per run, after the poll ended: a lookup failed because the server's certificate did
    // not verify (a wrong HttpZertifikat, or someone between the club and the league office).
    // `text` is German, for the user.
    void certificateRefused(const QString& text);

private:
    void messagesLooked(bool error, const QStringList& entries, const QString& errorText);
    void lookForUpdates();
    void end(bool failed, const QString& errorText = {}, bool certificateRefused = false);
    void log(const QString& text);

    Tdm1& dm_;
    LeagueServer server_;
    const Clock& clock_;
    ServerLookup lookup_;
    MessageDownload download_;
    std::unique_ptr<UpdateCheck> updates_;
    bool running_ = false;
    bool done_ = false;
    bool certificateTold_ = false;
    QMetaObject::Connection step_;
};

// The timer of the main window (tmCheckInternetConnection): the first check 10 s after it
// started, later ones every minute; each probes the network (without waiting for it on the
// window's thread), reports the symbol, and polls when the network can be reached.
class InternetCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstIntervalMs = 10000;
    static constexpr int kIntervalMs = 60000;

    InternetCheck(ConnectivityProbe probe, OnlinePoll& poll, QObject* parent = nullptr);

    // FormShow.
    void start();
    // For good: the program ends, or the updates were started.
    void stop();

    QTimer& timer() { return timer_; }
    const ConnectivityProbe& probe() const { return probe_; }

signals:
    void onlineChanged(bool online);
    void statusText(const QString& text);

private:
    void tick();
    void firstTickPolled(bool failed);
    void checkAndPoll();

    ConnectivityProbe probe_;
    OnlinePoll& poll_;
    QTimer timer_;
    bool firstTickDone_ = false;  // the timer's tag
    bool stopped_ = false;
};

}  // namespace ovilar
