#pragma once

#include <QByteArray>
#include <QString>

#include "machines/reader_core.h"
#include "machines/shot_packet.h"

namespace ovilar {

// What the SAM4000 and RIKA SAG1 readers share: the port is opened at once, the machine is
// polled every second, its answers keep the connection alive, and a stop sends a closing byte
// half a second before the port closes.
class PollingReader : public ReaderCore {
public:
    static constexpr qint64 kPollIntervalMs = 1000;
    // Far above the longest packet (23 shots of four short lines): a stream without framing
    // cannot grow the buffer beyond this.
    static constexpr qsizetype kMaxBufferSize = 16 * 1024;

    void OpenComPort() override;
    void StopReader();
    qsizetype unfinishedPacketBytes() const override { return ReceiveBuffer.size(); }

    QByteArray ReceiveBuffer;
    int AliveCount = 10;

protected:
    PollingReader(SerialLink& link, const Clock& clock, PortSettings port, int baud);

    // The byte sent when the port has opened, and when the reader stops.
    virtual char openingByte() const = 0;
    virtual char closingByte() const = 0;
    virtual char pollByte() const = 0;
    // Sends the opening byte once the port has opened.
    virtual void greet() { send(QByteArray(1, openingByte())); }
    // After the port opened, before the greeting.
    virtual void portOpened() {}
    void stopWork() override { StopReader(); }
    void dropUnfinishedPacket() override { ReceiveBuffer.clear(); }
    bool reopen() override;

    void appendToBuffer(char byte);
    // Delivers a packet's shots, logging any error text with the packet.
    void deliverPacket(const QByteArray& packet, ShotScaling scaling, const QString& logFile);
    void tm1Timer();

private:
    // Opens the port, greets the machine and starts polling; false when the port stays closed.
    bool openAndGreet();
    void schedulePoll();
};

// SAM4000-type machines (also DISAG RM IV and RIKA up to firmware 1.95): packets framed by STX
// and ETB with a checksum byte and "$", answered with ACK or, half a second later, NAK.
class TfrSAM4000 : public PollingReader {
public:
    static constexpr int kBaud = 9600;
    static constexpr int kMaxChecksumErrors = 20;

    TfrSAM4000(SerialLink& link, const Clock& clock, PortSettings port);

    QString machineName() const override { return QStringLiteral("SAM4000"); }
    void CheckFramedPacket(const QByteArray& buffer);

    int ChecksumErrors = 0;

protected:
    void handleByte(char byte) override;
    char openingByte() const override { return char(0xB1); }
    char closingByte() const override { return char(0xB0); }
    char pollByte() const override { return 0x05; }

private:
    void checksumFailed(const QString& computed, const QString& received, const QByteArray& buffer);

    bool failureShown_ = false;  // the message of too many bad packets is open
};

// RIKA SAG1 machines from firmware 1.96: packets between NUL or SOH and EOT, each EOT answered
// with FF, no checksum, values in the machine's own units.
class TfrRikaSag1 : public PollingReader {
public:
    static constexpr int kDefaultBaud = 9600;

    TfrRikaSag1(SerialLink& link, const Clock& clock, PortSettings port, int baud = kDefaultBaud);

    QString machineName() const override { return QStringLiteral("RikaSag1"); }

protected:
    void handleByte(char byte) override;
    char openingByte() const override { return char(0xD3); }
    char closingByte() const override { return char(0xD0); }
    char pollByte() const override { return 0x16; }
    // The machine expects its greeting twice: once from the port's open event, once more after.
    void greet() override { send(QByteArray(2, openingByte())); }
    void portOpened() override;
    void dropUnfinishedPacket() override;

private:
    bool helloArmed_ = true;  // the "200" trigger counts once per opening
    QByteArray recent_;       // the last three bytes, to spot "200"
    // False after a cut until the next packet start or end: an end there ends a packet's tail.
    bool inStep_ = true;
};

// The error logs in the data folder.
QString SAM4000ErrorLog();
QString RikaSag1ErrorLog();

}  // namespace ovilar
