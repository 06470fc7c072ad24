#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>

#include "machines/packet_recogniser.h"
#include "machines/reader_core.h"

namespace ovilar {

// The command announced with ENQ and sent when the machine answers STX.
enum class TCommandos {
    cmdIdle,
    cmdAnmeldung,
    cmdAbbruch,
    cmdAbmelden,
    cmdSerienNr,
    cmdTyp,
    cmdSchussNaechsteScheibe,
    cmdEditNeuaufnahme,
    // The machine knows these as well; the program never issues them, so nothing is sent.
    cmdInitEdit,
    cmdInitWriteBack,
    cmdWriteBack,
};

// One "SCH=" packet.
struct TDisagRMSchussRecord {
    int Nr = 0;
    double Ringwert = 0;
    double Teiler = 0;  // 1/100 mm
    double Winkel = 0;  // degrees, clockwise from the top
    QString Status;     // G, K, U, V or another letter
};
using TDisagRMSchussArray = QList<TDisagRMSchussRecord>;

// The checksum character of a text: the XOR of its bytes, moved up by 32 when below 32.
char FrameChecksum(const QByteArray& text);
// A command as it goes on the line: the text, its checksum character and CR.
QByteArray CommandFrame(const QByteArray& text);
// The shot of a "SCH=n;ring;teiler;angle;status" packet (checksum character and CR included).
TDisagRMSchussRecord ParseSchussPacket(const QByteArray& packet);
// The shot as the window receives it: X and Y in mm, Y upwards, only for a good shot ("G").
TKoordinate ToKoordinate(const TDisagRMSchussRecord& shot);

// The DISAG RM II / RM III / RM III Universal reader: logs the machine in with the setup string
// of the active configuration set, sends its commands, and delivers each evaluated target.
class TfrDisagRM : public ReaderCore {
public:
    static constexpr int kLoginBaud = 2400;
    static constexpr int kWorkBaud = 38400;
    // 2184 ticks of 55 ms: a packet without its CR is dropped after about two minutes.
    static constexpr qint64 kPacketTimeoutMs = 2184 * 55;
    // The machine's longest packet has some 40 bytes; anything far longer is line noise.
    static constexpr qsizetype kMaxPacketSize = 1024;

    TfrDisagRM(SerialLink& link, const Clock& clock, PortSettings port, QString configFile);

    QString machineName() const override { return QStringLiteral("DisagRM"); }
    qsizetype unfinishedPacketBytes() const override;

    void OpenComPort() override;
    void CloseComPort();
    void MachineLogin();
    void ConfigureAndLogin();
    void RequestNewTarget() { StartCommand(TCommandos::cmdEditNeuaufnahme); }
    void AbortTarget() { StartCommand(TCommandos::cmdAbbruch); }
    void MachineLogoff();
    void SetNextTargetShots(int count);
    void QuerySerialNo() { StartCommand(TCommandos::cmdSerienNr); }
    void QueryType() { StartCommand(TCommandos::cmdTyp); }

    // Sends the machine from the login rate to the work rate and opens the port at that rate;
    // false when the port stays closed.
    bool SwitchBaudRate();
    // The setup string of the store (asking for a configuration when there is none); sets
    // ShotsPerTarget and ConfigSetName and shows the set's name.
    QByteArray ReadSetupString();
    void StartCommand(TCommandos command);

    // Shows the configuration dialog; the applied setup string, or "" when cancelled.
    std::function<QString()> RunDisagRMConfig;
    // Lets the user correct the ring values of a finished target.
    std::function<void(TDisagRMSchussArray&)> EditDisagRMShots;

    TCommandos PendingCommand = TCommandos::cmdIdle;
    TDisagRMSchussArray Shots;
    int NextTargetShots = 0;
    int ShotsPerTarget = 0;
    QString ConfigSetName;

protected:
    void stopWork() override { CloseComPort(); }
    void handleByte(char byte) override;
    void dropUnfinishedPacket() override;
    bool reopen() override;

private:
    enum Packet {
        Auswertung,
        Scheibe,
        Zwischensumme,
        WarteAufScheibe,
        WarteAufScheibeEnde,
        SerienNr,
        Typ,
        ScheibeBedrucken,
        PacketKinds
    };

    void stxReceived();
    void CheckPacket(Packet kind, const QByteArray& packet);
    void handlePacket(Packet kind, const QByteArray& packet, const QByteArray& body);
    void TargetWaiting(bool correct);
    void deliver(const TDisagRMSchussArray& shots);
    QString configFile_;
    std::array<PacketRecogniser, PacketKinds> recognisers_;
    bool loginWanted_ = false;  // logged in and not logged off: a reopened line logs in again
};

}  // namespace ovilar
