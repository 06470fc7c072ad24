#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "machines/reader_core.h"
#include "machines/serial_link.h"
#include "machines/timeline.h"
#include "support/qt_printers.h"

// Byte strings read best as text with the control bytes in hex.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (const char c : bytes) {
        if (c >= 32 && c < 127)
            *out << c;
        else
            *out << "<" << std::hex << (int(c) & 0xFF) << std::dec << ">";
    }
    *out << '"';
}

namespace ovilar::test {

// A serial line that records what the reader does with it.
class FakeLink : public SerialLink {
public:
    bool isOpen() const override { return opened; }
    bool open() override {
        ++opens;
        opened = !openFails;
        if (opened)
            events << QStringLiteral("open %1").arg(baud);
        return opened;
    }
    void close() override {
        if (opened)
            events << QStringLiteral("close");
        opened = false;
    }
    int baudRate() const override { return baud; }
    void setBaudRate(int value) override { baud = value; }
    void write(const QByteArray& bytes) override {
        if (!opened)
            return;
        written += bytes;
        events << QStringLiteral("write ") + QString::fromLatin1(bytes.toHex(' '));
    }
    QString errorString() const override { return QStringLiteral("Gerät nicht gefunden"); }

    // What was written since the last call.
    QByteArray take() { return std::exchange(written, {}); }

    bool opened = false;
    bool openFails = false;
    int opens = 0;
    int baud = 0;
    QByteArray written;
    QStringList events;
};

// A clock the test moves by hand.
struct ManualClock {
    qint64 now = 0;
    MachineClock clock() {
        return [this] { return now; };
    }
    // Moves time on and runs what became due.
    void advance(Timeline& timeline, qint64 ms) {
        now += ms;
        timeline.runDue();
    }
};

// Records the notifications of a reader.
struct NotificationLog {
    QList<TKoordinatenArray> deliveries;
    QStringList errorTexts;
    QList<bool> connections;
    QStringList machineNames;
    QStringList statusTexts;

    void bind(ReaderCore& core) {
        core.notifications.ShotsReceived = [this](QObject*, const TKoordinatenArray& shots,
                                                  const QString& error) {
            deliveries << shots;
            errorTexts << error;
        };
        core.notifications.ConnectionChanged = [this](QObject*, bool connected,
                                                      const QString& name) {
            connections << connected;
            machineNames << name;
        };
        core.notifications.StatusText = [this](QObject*, const QString& text) {
            statusTexts << text;
        };
    }
};

// The data of a packet: every line ends with CR.
inline QByteArray PacketData(const QList<QByteArray>& lines) {
    return lines.join('\r') + '\r';
}

// The bytes of a framed SAM4000 packet: STX, the lines, ETB, checksum, "$".
inline QByteArray SamPacket(const QList<QByteArray>& lines) {
    const QByteArray block = '\x02' + PacketData(lines) + '\x17';
    char sum = 0;
    for (const char c : block)
        sum = char(sum ^ c);
    return block + sum + '$';
}

// The lines of a packet with the given teiler factor and shots (four values each).
inline QList<QByteArray> PacketLines(const QByteArray& factor,
                                     const QList<QList<QByteArray>>& shots,
                                     const QByteArray& count = {}) {
    QList<QByteArray> lines{"MACHINE", "1",
                            "1",       "0",
                            factor,    count.isEmpty() ? QByteArray::number(shots.size()) : count};
    for (const auto& shot : shots)
        lines << shot;
    return lines;
}

}  // namespace ovilar::test
