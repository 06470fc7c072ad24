#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "machines/disag_rm.h"
#include "machines/machine_reader.h"
#include "machines/polling_readers.h"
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
        if (onWrite)
            onWrite(bytes);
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
    // What the line does after each write (the machine answering, the line failing).
    std::function<void(const QByteArray&)> onWrite;
};

// A clock the test moves by hand.
struct ManualClock : TestClock {
    using TestClock::advance;
    // Moves time on and runs what became due.
    void advance(Timeline& timeline, qint64 ms) {
        advance(ms);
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

// The protocol core of `kind` on `link`; the DISAG RM core keeps its sets in `disagConfigFile`.
inline std::unique_ptr<ReaderCore> MakeCore(MachineKind kind, SerialLink& link, const Clock& clock,
                                            const QString& disagConfigFile) {
    switch (kind) {
        case MachineKind::SAM4000:
            return std::make_unique<TfrSAM4000>(link, clock, PortSettings{});
        case MachineKind::RikaSag1:
            return std::make_unique<TfrRikaSag1>(link, clock, PortSettings{});
        case MachineKind::DisagRM:
            return std::make_unique<TfrDisagRM>(link, clock, PortSettings{}, disagConfigFile);
    }
    return nullptr;
}

// The name of a test of `kind` in a table of machines.
inline std::string MachineKindName(const ::testing::TestParamInfo<MachineKind>& info) {
    switch (info.param) {
        case MachineKind::SAM4000:
            return "SAM4000";
        case MachineKind::RikaSag1:
            return "RikaSag1";
        case MachineKind::DisagRM:
            return "DisagRM";
    }
    return {};
}

inline const auto kAllMachineKinds =
    ::testing::Values(MachineKind::SAM4000, MachineKind::RikaSag1, MachineKind::DisagRM);

// Points the device name `link` at the terminal `target`: a name that stays while the line behind
// it is pulled and plugged in again, as a USB adapter's does.
inline bool PointDeviceName(const QString& link, const QString& target) {
    QFile::remove(link);
    return QFile::link(target, link);
}

// A target as each machine sends it, one shot for each ring value in tenths.
inline QByteArray TargetBytes(MachineKind kind, const QList<int>& ringTenths) {
    auto ring = [](int tenths) { return QByteArray::number(tenths / 10.0, 'f', 1); };
    switch (kind) {
        case MachineKind::SAM4000:
        case MachineKind::RikaSag1: {
            const bool rika = kind == MachineKind::RikaSag1;  // values in its own units
            QList<QList<QByteArray>> shots;
            for (const int tenths : ringTenths)
                shots << QList<QByteArray>{rika ? QByteArray::number(tenths) : ring(tenths), "245",
                                           "120", "-210"};
            const QList<QByteArray> lines = PacketLines(rika ? "10" : "1", shots);
            return rika ? '\x01' + PacketData(lines) + '\x04' : SamPacket(lines);
        }
        case MachineKind::DisagRM: {
            QByteArray bytes = CommandFrame("STA");
            for (int i = 0; i < ringTenths.size(); ++i)
                bytes += CommandFrame("SCH=" + QByteArray::number(i + 1) + ';' +
                                      ring(ringTenths[i]) + ";245.0;90.0;G");
            return bytes + CommandFrame("WSC=" + QByteArray::number(ringTenths.size()));
        }
    }
    return {};
}

// The ring values of a delivery in tenths.
inline QList<int> RingTenths(const TKoordinatenArray& shots) {
    QList<int> tenths;
    for (const TKoordinate& shot : shots)
        tenths << int(std::lround(shot.Ringwert * 10));
    return tenths;
}

}  // namespace ovilar::test
