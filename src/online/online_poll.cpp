/*
 * Polls the league server for new messages and then for updates, and runs the timer that starts
 * the poll. A poll is a chain of signal handlers: PollServer starts the message lookup, its answer
 * starts the download or goes straight on to the update lookup, and end() closes the poll on every
 * path. running_ and done_ decide whether a further call does anything. InternetCheck probes the
 * network on its timer, calls PollServer when it is reachable, and waits for the poll's finished
 * signal only on its first tick.
 */
#include "online_poll.h"

#include <QDir>

#include "common/error_log.h"
#include "common/interaction.h"
#include "common/utils.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "online/update_check.h"

namespace ovilar {

LeagueServer LeagueServerOf(const TdmINI& ini, const QString& programVersion) {
    return {ini.DataHttpRoot, ini.UpdateHttpServer, ini.HttpZertifikat, programVersion};
}

QString OnlineErrorLog() {
    return ProgramDir() + QStringLiteral("/OnlineError.txt");
}

// lookup_, download_ and updates_ are built from server_, which works because the class declares
// server_ before them; the members must keep that order.
OnlinePoll::OnlinePoll(Tdm1& dm, LeagueServer server, const Clock& clock, NetworkLimits limits,
                       QObject* parent)
    : QObject(parent),
      dm_(dm),
      server_(std::move(server)),
      clock_(clock),
      lookup_(limits, server_.trust),
      download_(limits, server_.trust),
      updates_(std::make_unique<UpdateCheck>(dm, server_, limits)) {
    // Last stage of a poll that got past the messages; both branches leave through end().
    connect(updates_.get(), &UpdateCheck::finished, this, [this](const UpdateOffer& offer) {
        if (offer.lookupFailed) {
            end(true, offer.errorText, offer.certificateRefused);
            return;
        }
        // Announced is only what the update will take: the package asked for, and a program
        // update only where this copy can install one.
        if (OffersFile(offer.programUpdate, offer.programFile, Qt::CaseSensitive) &&
            (!programUpdateInstallable || programUpdateInstallable()))
            ShowInfo(
                QStringLiteral("Ein Programmupdate steht zum Download bereit. \r\n"
                               "Bitte klicken Sie auf Updates zum Downloaden"));
        if (OffersFile(offer.dataUpdate, offer.dataFile, Qt::CaseInsensitive))
            ShowInfo(
                QStringLiteral("Eine Datenaktualisierung steht zum Download bereit. \r\n"
                               "Bitte klicken Sie auf Updates zum Downloaden"));
        // An error text that comes without lookupFailed is logged, but the poll still counts as
        // succeeded and wentOffline is not emitted.
        end(false, offer.errorText);
    });
    connect(&download_, &MessageDownload::fileProgress, this,
            [this](int number, qint64 received, qint64 total) {
                emit statusText(QStringLiteral("Nachrichten %1 wird abgerufen").arg(number));
                emit messageProgress(number, received, total);
            });
    connect(&download_, &MessageDownload::fileFailed, this,
            [this](const QString& entry, const QString& errorText) {
                log(QStringLiteral("Nachricht %1 nicht abgerufen: %2").arg(entry, errorText));
            });
    // Comes after the last job, failed ones included, so NachrichtenAbruf is cleared even when no
    // file was saved. The update lookup starts only now.
    connect(&download_, &MessageDownload::finished, this, [this](const QStringList& files) {
        dm_.NachrichtenAbruf = false;
        emit messagesDownloaded(files);
        lookForUpdates();
    });
}

// Defined here because the header only forward-declares UpdateCheck, and unique_ptr needs the
// complete type to delete it.
OnlinePoll::~OnlinePoll() = default;

void OnlinePoll::PollServer() {
    if (running_ || done_)
        return;
    running_ = true;
    emit statusText(QStringLiteral("Prüfe auf Nachrichten und Updates..."));
    // Connected for this poll alone and dropped in messagesLooked; otherwise a poll repeated after
    // a failure would handle its answer twice.
    step_ = connect(&lookup_, &ServerLookup::finished, this, &OnlinePoll::messagesLooked);
    lookup_.start(MessageLookupUrl(server_.dataHttpRoot));
}

void OnlinePoll::messagesLooked(bool error, const QStringList& entries, const QString& errorText) {
    disconnect(step_);
    if (error) {
        // done_ is still false here, so a later tick may try the whole poll again.
        end(true, QStringLiteral("Nachrichten: ") + errorText, lookup_.certificateRefused());
        return;
    }
    QStringList refused;
    // A notice each, and the program cannot end while they arrive: a few at a time, the rest
    // come with the next run's poll (they are still new then).
    const QStringList fresh = SelectNewMessages(entries, dm_.VereinNr, MessageFolder(), &refused)
                                  .mid(0, kMaxMessagesPerPoll);
    for (const QString& entry : std::as_const(refused))
        log(QStringLiteral("Kein gültiger Dateiname einer Nachricht: %1").arg(entry));
    // Set as soon as the message lookup has answered, so a failing download or update lookup does
    // not bring a second poll in this run. running_ stays true until end().
    done_ = true;
    if (fresh.isEmpty()) {
        lookForUpdates();
        return;
    }
    // Set before the first notice: the program must not end while messages arrive.
    dm_.NachrichtenAbruf = true;
    for (qsizetype i = 0; i < fresh.size(); ++i)
        ShowInfo(QStringLiteral("Sie haben eine neue Nachricht!"));
    // The lookup's encoding goes along so that the addresses are built from the same bytes the
    // server used for the names.
    download_.start(server_.dataHttpRoot, fresh, MessageFolder(), lookup_.answerInUtf8());
}

void OnlinePoll::lookForUpdates() {
    updates_->start();
}

// running_ is cleared before the signals go out, so a slot on finished already sees the poll as
// ended. The certificate text comes last, after the status has been cleared.
void OnlinePoll::end(bool failed, const QString& errorText, bool certificateRefused) {
    if (!errorText.isEmpty())
        log(errorText);
    running_ = false;
    if (failed)
        emit wentOffline();
    emit statusText(QString());
    emit finished(failed);
    // The program would stay offline for good without a word: said once per run.
    if (certificateRefused && !certificateTold_) {
        certificateTold_ = true;
        // Needs this-> because the bool parameter of the same name hides the signal.
        emit this->certificateRefused(
            QStringLiteral("Die Verbindung zum Server der Ligaleitung wurde nicht aufgebaut, "
                           "weil sein Zertifikat nicht geprüft werden konnte:\r\n%1\r\n"
                           "Nachrichten und Updates werden nicht abgerufen, bis die "
                           "Einstellung HttpZertifikat in Security.INI stimmt.")
                .arg(errorText));
    }
}

// The text can hold names as the server sent them, and a control character is one of the reasons a
// name is refused, so they are escaped before they reach the log.
void OnlinePoll::log(const QString& text) {
    AppendErrorLog(OnlineErrorLog(), EscapeControlCharacters(text), clock_.now());
}

// ---------------------------------------------------------------------------------------------

InternetCheck::InternetCheck(ConnectivityProbe probe, OnlinePoll& poll, QObject* parent)
    : QObject(parent), probe_(std::move(probe)), poll_(poll) {
    timer_.setObjectName(QStringLiteral("tmCheckInternetConnection"));
    timer_.setInterval(kFirstIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &InternetCheck::tick);
}

void InternetCheck::start() {
    // stopped_ is never reset, so a start() after stop() does nothing.
    if (!stopped_)
        timer_.start();
}

void InternetCheck::stop() {
    // Stopping the timer is not enough: a probe or poll still under way calls back later, and
    // firstTickPolled would start the timer again. The callbacks therefore test this flag first.
    stopped_ = true;
    timer_.stop();
}

void InternetCheck::tick() {
    if (stopped_)
        return;
    if (firstTickDone_) {
        checkAndPoll();
        return;
    }
    interaction().beep();
    // Paused while the first probe and poll run, so no second tick falls into them;
    // firstTickPolled starts it again, then with the one-minute interval.
    timer_.stop();
    emit statusText(QStringLiteral("Prüfe Internetverbindung..."));
    firstTickDone_ = true;
    timer_.setInterval(kIntervalMs);
    probe_.check(this, [this](bool online) {
        if (stopped_)
            return;
        emit onlineChanged(online);
        if (online && !poll_.running() && !poll_.done()) {
            // The handler must disconnect itself but is created before its connection exists, so
            // both share this holder. Without the disconnect every later poll would run
            // firstTickPolled again. It is connected before PollServer so that the end of the poll
            // cannot be missed.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(&poll_, &OnlinePoll::finished, this, [this, once](bool failed) {
                disconnect(*once);
                firstTickPolled(failed);
            });
            poll_.PollServer();
            return;
        }
        // Nothing was polled, which counts as not failed: the timer restarts and the network is
        // probed once more at once.
        firstTickPolled(false);
    });
}

void InternetCheck::firstTickPolled(bool failed) {
    if (stopped_)
        return;
    timer_.start();
    emit statusText(QString());
    // After a failed poll the next try waits for the next tick, 60 s later.
    if (!failed)
        checkAndPoll();
}

// Leaves it to PollServer to drop the call while a poll runs or after one succeeded; from then on
// the ticks only report the online state.
void InternetCheck::checkAndPoll() {
    probe_.check(this, [this](bool online) {
        if (stopped_)
            return;
        emit onlineChanged(online);
        if (online)
            poll_.PollServer();
    });
}

}  // namespace ovilar
