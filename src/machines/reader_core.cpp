#include "reader_core.h"

namespace ovilar {

ReaderCore::ReaderCore(SerialLink& link, MachineClock clock, PortSettings port)
    : link_(link), timeline_(std::move(clock)), port_(std::move(port)) {}

bool ReaderCore::isStopping() const {
    return timeline_.isScheduled(TagClose);
}

void ReaderCore::received(QByteArrayView bytes) {
    pending_.append(bytes);
    if (dispatching_)
        return;  // the outer call goes on with these bytes once the waiting handler returns
    dispatching_ = true;
    for (qsizetype i = 0; i < pending_.size(); ++i)
        handleByte(pending_.at(i));
    pending_.clear();
    dispatching_ = false;
}

void ReaderCore::portLost() {
    timeline_.cancel(TagPoll);
    timeline_.cancel(TagClose);
    link_.close();
    notifyConnection(false);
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
