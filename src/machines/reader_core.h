#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "machines/serial_link.h"
#include "machines/timeline.h"
#include "target/shot_records.h"

class QObject;

namespace ovilar {

// What the three readers share: the line, the timed steps, the window's notifications and the
// order in which received bytes are handled.
class ReaderCore {
public:
    ReaderCore(SerialLink& link, MachineClock clock, PortSettings port);
    virtual ~ReaderCore() = default;
    ReaderCore(const ReaderCore&) = delete;
    ReaderCore& operator=(const ReaderCore&) = delete;

    // The name the connection notification carries ("DisagRM", "SAM4000", "RikaSag1").
    virtual QString machineName() const = 0;
    // Opens the port as the reader does when it is started; shows the reader's message when the
    // port cannot be opened.
    virtual void OpenComPort() = 0;
    // Ends the reader's work on the line; isStopping() tells whether a close is still due.
    virtual void Stop() = 0;
    bool isStopping() const;

    // Bytes from the line. A handler that waits for the user (a message, a dialog) lets the
    // event loop run; bytes arriving meanwhile are handled after the current ones, in order.
    void received(QByteArrayView bytes);
    // The port went away while open (a cable or adapter pulled): it is closed and the window
    // hears that the machine is gone.
    void portLost();

    Timeline& timeline() { return timeline_; }
    SerialLink& link() { return link_; }
    const PortSettings& port() const { return port_; }

    // Bound by the window that started the reader; each is called only when set.
    ReaderNotifications notifications;
    // The object the notifications name as their sender.
    QObject* sender = nullptr;

protected:
    // Timeline tags shared by the readers.
    enum Tags : Timeline::Tag { TagPoll = 1, TagClose, TagAnswer, TagCommand, TagEdit };

    virtual void handleByte(char byte) = 0;

    void send(const QByteArray& bytes);
    void notifyShots(const TKoordinatenArray& shots, const QString& errorText) const;
    void notifyConnection(bool connected) const;
    void notifyStatus(const QString& text) const;
    // Closes the port after half a second, so the machine gets the last byte first.
    void closeAfterHalfSecond();

private:
    SerialLink& link_;
    Timeline timeline_;
    PortSettings port_;
    QByteArray pending_;
    bool dispatching_ = false;
};

}  // namespace ovilar
