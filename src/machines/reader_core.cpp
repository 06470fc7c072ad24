#include "reader_core.h"

namespace ovilar {

ReaderCore::ReaderCore(SerialLink& link, const Clock& clock, PortSettings port)
    : link_(link), timeline_(clock), port_(std::move(port)) {}

void ReaderCore::Stop() {
    stopped_ = true;
    stopReopening();
    stopWork();
}

bool ReaderCore::isStopping() const {
    return timeline_.isScheduled(TagClose);
}

void ReaderCore::received(QByteArrayView bytes) {
    pending_.append(bytes);
    if (dispatching_ && queuedBytes() > kMaxQueuedBytes) {
        // The handled bytes and the oldest waiting ones go; the stream is cut where they went.
        const qsizetype dropped = pending_.size() - kMaxQueuedBytes;
        pending_.remove(0, dropped);
        pendingStart_ += dropped;
        next_ = 0;
        cuts_.removeIf([this](qint64 cut) { return cut <= pendingStart_; });
        cuts_.prepend(pendingStart_);
    }
    if (dispatching_)
        return;  // the outer call goes on with these bytes once the waiting handler returns
    dispatching_ = true;
    for (;;) {
        if (!cuts_.isEmpty() && cuts_.first() <= streamPosition()) {
            cuts_.removeFirst();
            dropUnfinishedPacket();
        } else if (next_ < pending_.size()) {
            handleByte(pending_.at(next_++));
        } else {
            break;
        }
    }
    pendingStart_ += pending_.size();
    pending_.clear();
    next_ = 0;
    dispatching_ = false;
}

void ReaderCore::portLost() {
    timeline_.cancel(TagPoll);
    timeline_.cancel(TagClose);
    timeline_.cancel(TagAnswer);  // the answer was meant for the line that is gone
    link_.close();
    // Bytes that came before the loss and still wait are handled first, then the cut.
    if (dispatching_)
        cuts_.append(pendingStart_ + pending_.size());
    else
        dropUnfinishedPacket();
    notifyConnection(false);
    if (reopenIntervalMs_ > 0 && !stopped_)
        scheduleReopen();
}

void ReaderCore::setReopenInterval(qint64 intervalMs) {
    reopenIntervalMs_ = intervalMs;
    if (intervalMs <= 0)
        stopReopening();
}

bool ReaderCore::isReopening() const {
    return timeline_.isScheduled(TagReopen);
}

void ReaderCore::stopReopening() {
    timeline_.cancel(TagReopen);
}

void ReaderCore::scheduleReopen() {
    timeline_.cancel(TagReopen);  // one chain of tries, however often the line fails meanwhile
    notifyStatus(QStringLiteral("Verbindung zum Auswertegerät unterbrochen – neuer Versuch …"));
    timeline_.schedule(reopenIntervalMs_, TagReopen, [this] {
        // A command may have opened the port meanwhile.
        if (link_.isOpen() || reopen())
            notifyStatus(QString());
        else
            scheduleReopen();
    });
}

void ReaderCore::send(const QByteArray& bytes) {
    link_.write(bytes);
}

void ReaderCore::notifyShots(const TKoordinatenArray& shots, const QString& errorText) const {
    if (notifications.ShotsReceived)
        notifications.ShotsReceived(sender, shots, errorText);
}

void ReaderCore::notifyConnection(bool connected) const {
    if (notifications.ConnectionChanged)
        notifications.ConnectionChanged(sender, connected, machineName());
}

void ReaderCore::notifyStatus(const QString& text) const {
    if (notifications.StatusText)
        notifications.StatusText(sender, text);
}

void ReaderCore::closeAfterHalfSecond() {
    timeline_.schedule(500, TagClose, [this] { link_.close(); });
}

}  // namespace ovilar
