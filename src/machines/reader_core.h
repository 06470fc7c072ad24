#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "machines/serial_link.h"
#include "machines/shot_records.h"
#include "machines/timeline.h"

class QObject;

namespace ovilar {

// What the three readers share: the line, the timed steps, the window's notifications and the
// order in which received bytes are handled.
class ReaderCore {
public:
    // Bytes that wait while a handler waits for the user are kept up to this size, far above the
    // longest packet of any machine; beyond it the oldest go, and the packet they cut with them.
    static constexpr qsizetype kMaxQueuedBytes = 64 * 1024;
    // How often a reader whose line went away tries to open its port again, when it does.
    static constexpr qint64 kReopenIntervalMs = 3000;

    ReaderCore(SerialLink& link, const Clock& clock, PortSettings port);
    virtual ~ReaderCore() = default;
    ReaderCore(const ReaderCore&) = delete;
    ReaderCore& operator=(const ReaderCore&) = delete;

    // The name the connection notification carries ("DisagRM", "SAM4000", "RikaSag1").
    virtual QString machineName() const = 0;
    // Opens the port as the reader does when it is started; shows the reader's message when the
    // port cannot be opened.
    virtual void OpenComPort() = 0;
    // Ends the reader's work on the line for good (a loss reported later opens nothing again);
    // isStopping() tells whether a close is still due.
    void Stop();
    bool isStopping() const;

    // Bytes from the line. A handler that waits for the user (a message, a dialog) lets the
    // event loop run; bytes arriving meanwhile are handled after the current ones, in order.
    void received(QByteArrayView bytes);
    // Received bytes that wait to be handled (at most kMaxQueuedBytes).
    qsizetype queuedBytes() const { return pending_.size() - next_; }
    // Handled bytes the reader keeps for a packet not finished yet; bounded by each reader, so a
    // machine that never ends its packet cannot grow it.
    virtual qsizetype unfinishedPacketBytes() const = 0;
    // The line ended while open (a cable or adapter pulled, the far end closed, a port error): the
    // port is closed, the window hears once that the machine is gone, and a packet the loss cut
    // in half is discarded. With a reopen interval set, the reader then tries to open the port
    // again at that interval and resumes its work once it opens; the status text says so until
    // then, and is emptied when the port is open again.
    void portLost();
    // 0 (the default) leaves a lost line closed. Opening the port or stopping the reader ends
    // the tries.
    void setReopenInterval(qint64 intervalMs);
    bool isReopening() const;

    Timeline& timeline() { return timeline_; }
    SerialLink& link() { return link_; }
    const PortSettings& port() const { return port_; }

    // Bound by the window that started the reader; each is called only when set.
    ReaderNotifications notifications;
    // The object the notifications name as their sender.
    QObject* sender = nullptr;

protected:
    // Timeline tags shared by the readers.
    enum Tags : Timeline::Tag { TagPoll = 1, TagClose, TagAnswer, TagCommand, TagEdit, TagReopen };

    // The reader's own end of its work on the line.
    virtual void stopWork() = 0;
    virtual void handleByte(char byte) = 0;
    // The byte stream was cut (the line went away, or waiting bytes were dropped): a packet begun
    // before the cut must not be completed by the bytes after it.
    virtual void dropUnfinishedPacket() = 0;
    // Opens the port again after a loss and greets the machine as at the start; false when the
    // port cannot be opened yet.
    virtual bool reopen() = 0;
    void stopReopening();

    void send(const QByteArray& bytes);
    void notifyShots(const TKoordinatenArray& shots, const QString& errorText) const;
    void notifyConnection(bool connected) const;
    void notifyStatus(const QString& text) const;
    // Closes the port after half a second, so the machine gets the last byte first.
    void closeAfterHalfSecond();

private:
    void scheduleReopen();
    // The position of the next byte to handle, counted over all bytes received.
    qint64 streamPosition() const { return pendingStart_ + next_; }

    SerialLink& link_;
    Timeline timeline_;
    PortSettings port_;
    QByteArray pending_;
    qsizetype next_ = 0;       // the first byte of pending_ not handled yet
    qint64 pendingStart_ = 0;  // stream position of pending_'s first byte
    QList<qint64> cuts_;       // stream positions of cuts not reached yet, ascending
    bool dispatching_ = false;
    qint64 reopenIntervalMs_ = 0;
    bool stopped_ = false;
};

}  // namespace ovilar
