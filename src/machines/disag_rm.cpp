/*
 * Drives a DISAG machine over a serial line and turns its packets into shots. A command goes out
 * in two steps: StartCommand stores it and sends ENQ, and its text follows only when the machine
 * answers STX. Incoming bytes pass through one recogniser per packet kind; a packet with the right
 * checksum is acknowledged, then handled. Shots gather in Shots until the machine waits for a
 * target, then leave together, after a correction dialog if needed. Login needs the switch to the
 * work rate first.
 */
#include "disag_rm.h"

#include <cmath>
#include <numbers>

#include "common/cp1252.h"
#include "common/interaction.h"
#include "common/utils.h"
#include "machines/control_characters.h"
#include "machines/disag_rm_config.h"
#include "machines/shot_packet.h"

namespace ovilar {

namespace {

using namespace control;

PacketRecogniser recogniser(const char* startText) {
    return PacketRecogniser(QByteArray(startText), TfrDisagRM::kPacketTimeoutMs,
                            TfrDisagRM::kMaxPacketSize);
}

}  // namespace

// The shift keeps the checksum out of the control range, so it cannot pass for STX, NAK or the
// closing CR. For "AB", 0x41 XOR 0x42 is 3, sent as 35, '#'; for "END" the XOR is 79, sent as 'O'.
char FrameChecksum(const QByteArray& text) {
    const int x = HexToInt(XorChecksumHex(text));
    return static_cast<char>(x >= 32 ? x : x + 32);
}

QByteArray CommandFrame(const QByteArray& text) {
    return text + FrameChecksum(text) + '\r';
}

// Fields count from 1, and mid(4) skips "SCH=". "SCH=3;9;250;90;G" gives shot 3, ring 9, Teiler
// 250, angle 90 and status G.
TDisagRMSchussRecord ParseSchussPacket(const QByteArray& packet) {
    const FieldList fields = SplitFields(decodeCp1252(packet), u';');
    TDisagRMSchussRecord shot;
    shot.Nr = SafeStrToInt(fields.field(1).mid(4));
    // A number the machine cannot have meant (beyond the range of a value) reads as 0 as well.
    shot.Ringwert = ReadMachineValue(fields.field(2)).value_or(0);
    shot.Teiler = ReadMachineValue(fields.field(3)).value_or(0);
    shot.Winkel = ReadMachineValue(fields.field(4)).value_or(0);
    // The last field still carries the checksum character and CR; taking one letter cuts them off.
    shot.Status = fields.field(5).left(1);
    return shot;
}

// Ring value and Teiler are passed on for every status, but X and Y are computed only for "G".
TKoordinate ToKoordinate(const TDisagRMSchussRecord& shot) {
    TKoordinate k;
    k.TeilerFaktor = 1.0;
    k.Ringwert = shot.Ringwert;
    k.Teiler = shot.Teiler;
    const bool good = shot.Status == QLatin1String("G");
    if (good) {
        const double radians = shot.Winkel * std::numbers::pi / 180.0;
        // The angle runs clockwise from the top, so sine gives X and cosine gives Y. Teiler 250 at
        // 90 degrees is X = 2.5 mm and Y about 0.
        k.X = shot.Teiler / 100.0 * std::sin(radians);
        k.Y = shot.Teiler / 100.0 * std::cos(radians);
    }
    // An empty or unknown status letter ends up as 1.
    k.Status = good                                ? 0
               : shot.Status == QLatin1String("K") ? 2
               : shot.Status == QLatin1String("U") ? 3
               : shot.Status == QLatin1String("V") ? 4
                                                   : 1;
    return k;
}

// The recognisers must stand in the order of the Packet enum, because handleByte casts the array
// index to a Packet.
TfrDisagRM::TfrDisagRM(SerialLink& link, const Clock& clock, PortSettings port, QString configFile)
    : ReaderCore(link, clock, std::move(port)),
      configFile_(std::move(configFile)),
      recognisers_{recogniser("STA"), recogniser("SCH="), recogniser("SSG="), recogniser("WSC="),
                   recogniser("WSE"), recogniser("SNR="), recogniser("TYP="), recogniser("MEL")} {
    // SwitchBaudRate reads this rate as the sign that the machine has not been switched yet.
    link.setBaudRate(kLoginBaud);
}

void TfrDisagRM::OpenComPort() {
    CloseComPort();
    if (!link().open())
        ShowInfo(QStringLiteral("Der Comport %1 für die DisagRM konnte nicht geöffnet werden")
                     .arg(port().displayName()));
}

void TfrDisagRM::CloseComPort() {
    // StartCommand opens a closed port, so a command left scheduled here would open the line
    // again. Cancelling TagEdit also drops a target still waiting for its dialog, since only that
    // task holds its shots.
    timeline().cancel(TagCommand);
    timeline().cancel(TagEdit);
    stopReopening();
    if (link().isOpen())
        link().close();
}

void TfrDisagRM::MachineLogin() {
    loginWanted_ = true;
    SwitchBaudRate();  // a port that stays closed is reported by the command
    StartCommand(TCommandos::cmdAnmeldung);
}

// The wish to be logged in ends at once, so a line reopened before the machine answers does not
// log in again. The connection is reported as ended only when "END" is sent.
void TfrDisagRM::MachineLogoff() {
    loginWanted_ = false;
    StartCommand(TCommandos::cmdAbmelden);
}

bool TfrDisagRM::reopen() {
    // The machine may have started afresh at the login rate: the login switches it once more.
    if (loginWanted_)
        link().setBaudRate(kLoginBaud);
    // With a login wanted, the port must open at the login rate first, because SwitchBaudRate
    // sends its switch command at the rate in force.
    if (!link().open())
        return false;
    if (!loginWanted_)
        return true;
    // A line that goes again at the switch (an adapter still settling) is one more try, not a
    // message: the tries go on until the reader is stopped.
    if (!SwitchBaudRate())
        return false;
    StartCommand(TCommandos::cmdAnmeldung);
    return true;
}

// The dialog's result is not needed here: ReadSetupString reads the store when STX arrives. The
// login therefore also follows a cancelled dialog.
void TfrDisagRM::ConfigureAndLogin() {
    if (RunDisagRMConfig)
        RunDisagRMConfig();
    MachineLogin();
}

// The count is stored first because the text is built only at STX: 10 becomes "SNS=10".
void TfrDisagRM::SetNextTargetShots(int count) {
    NextTargetShots = count;
    StartCommand(TCommandos::cmdSchussNaechsteScheibe);
}

bool TfrDisagRM::SwitchBaudRate() {
    if (link().baudRate() != kLoginBaud)
        return true;
    // With nothing pending, an STX arriving around the switch sends no command text.
    PendingCommand = TCommandos::cmdIdle;
    // The switch command goes out bare, without ENQ or a checksum character.
    send(QByteArrayLiteral("W\r"));
    link().close();
    link().setBaudRate(kWorkBaud);
    return link().open();
}

// Returns the whole setup string, but only if one of its fields starts with "SSC="; otherwise the
// result is empty and ShotsPerTarget stays 1. A field "SSC=5" sets it to 5.
QByteArray TfrDisagRM::ReadSetupString() {
    ShotsPerTarget = 1;
    ConfigSetName.clear();
    const DisagRMConfigStore store(configFile_);
    QString setup = store.SetupString();
    if (setup.isEmpty() && RunDisagRMConfig)
        setup = RunDisagRMConfig();
    const FieldList fields = SplitFields(setup, u';');
    QByteArray result;
    for (int i = 1; i <= fields.count; ++i) {
        if (fields.field(i).startsWith(QLatin1String("SSC="))) {
            ShotsPerTarget = SafeStrToInt(fields.field(i).mid(4));
            result = encodeCp1252(setup);
            break;
        }
    }
    const int position = store.ActivePosition();
    if (position >= 0)
        ConfigSetName = store.NameAt(position);
    notifyStatus(ConfigSetName);
    return result;
}

// Only one command can wait: a new one replaces a command whose STX has not come. It is stored
// before ENQ goes out, so the answer finds it.
void TfrDisagRM::StartCommand(TCommandos command) {
    PendingCommand = command;
    if (!link().isOpen() && !link().open()) {
        interaction().showError(link().errorString());
        return;
    }
    send(QByteArray(1, ENQ));
}

void TfrDisagRM::handleByte(char byte) {
    if (byte == STX)
        stxReceived();
    else if (byte == NAK)
        PendingCommand = TCommandos::cmdIdle;  // refused: not repeated
    // ACK needs nothing further.
    const qint64 now = timeline().now();
    // Each recogniser sees every byte, STX and NAK included, as each looks for its own start text.
    for (int kind = 0; kind < PacketKinds; ++kind)
        if (std::optional<QByteArray> packet = recognisers_[std::size_t(kind)].feed(byte, now))
            CheckPacket(Packet(kind), *packet);
}

qsizetype TfrDisagRM::unfinishedPacketBytes() const {
    qsizetype bytes = 0;
    for (const PacketRecogniser& recogniser : recognisers_)
        bytes += recogniser.bufferedBytes();
    return bytes;
}

void TfrDisagRM::dropUnfinishedPacket() {
    // The shots of the target stay: they were acknowledged, and the machine goes on with the rest.
    for (PacketRecogniser& recogniser : recognisers_)
        recogniser.restart();
}

// The command is taken and cleared before it is carried out, so a second STX sends nothing, and a
// command started while ReadSetupString asks for a configuration is not wiped afterwards.
void TfrDisagRM::stxReceived() {
    const TCommandos command = PendingCommand;
    PendingCommand = TCommandos::cmdIdle;
    switch (command) {
        case TCommandos::cmdAnmeldung:
            send(CommandFrame(ReadSetupString()));
            // Reported as soon as the setup string is sent, without waiting for the machine's ACK.
            notifyConnection(true);
            break;
        case TCommandos::cmdAbbruch:
            send(CommandFrame("ABR"));
            break;
        case TCommandos::cmdAbmelden:
            send(CommandFrame("END"));
            notifyConnection(false);
            break;
        case TCommandos::cmdSerienNr:
            send(CommandFrame("SNR"));
            break;
        case TCommandos::cmdTyp:
            send(CommandFrame("TYP"));
            break;
        case TCommandos::cmdSchussNaechsteScheibe:
            send(CommandFrame("SNS=" + QByteArray::number(NextTargetShots)));
            break;
        case TCommandos::cmdEditNeuaufnahme:
            // With 5 shots per target this sends "WSC=-5"; the number comes from the setup string
            // read at the last login.
            send(CommandFrame("WSC=-" + QByteArray::number(ShotsPerTarget)));
            break;
        default:  // cmdIdle and the commands the program never issues
            break;
    }
}

// A packet is body, checksum character and CR. In "WSC=1K" plus CR the body is "WSC=1", whose XOR
// is 'K'. The size test keeps the length of the body from going negative.
void TfrDisagRM::CheckPacket(Packet kind, const QByteArray& packet) {
    if (packet.size() < 2)
        return;
    const QByteArray body = packet.first(packet.size() - 2);
    if (FrameChecksum(body) != packet.at(packet.size() - 2))
        return;  // dropped without an answer: the machine repeats it by its own rules
    // The ACK goes out before the packet is handled, because handling may send an ENQ of its own.
    send(QByteArray(1, ACK));
    handlePacket(kind, packet, body);
}

void TfrDisagRM::handlePacket(Packet kind, const QByteArray& packet, const QByteArray& body) {
    switch (kind) {
        case Auswertung:
            Shots.clear();
            break;
        case Scheibe:
            Shots.append(ParseSchussPacket(packet));
            break;
        case Zwischensumme:
            break;
        case WarteAufScheibe:
            // The character after "WSC=" decides: a minus sign asks for a correction of the
            // finished target, anything else delivers it directly.
            TargetWaiting(packet.size() > 4 && packet.at(4) == '-');
            break;
        case WarteAufScheibeEnde:
            // The machine is logged in again, which also sends the setup string afresh.
            StartCommand(TCommandos::cmdAnmeldung);
            break;
        case SerienNr:
            notifyStatus(QStringLiteral("Die letzte drei ziffern der SerienNr sind: ") +
                         decodeCp1252(body));
            break;
        case Typ:
            notifyStatus(QStringLiteral("Typ der Maschine ist: ") + decodeCp1252(body));
            break;
        case ScheibeBedrucken:
            notifyStatus(QStringLiteral("Bitte scheibe zum bedrucken einlegen"));
            break;
        case PacketKinds:
            break;
    }
}

void TfrDisagRM::TargetWaiting(bool correct) {
    // The finished target's shots leave Shots at once: packets of the next target that arrive
    // while the user corrects these must not mix with them.
    TDisagRMSchussArray target = std::exchange(Shots, {});
    if (!correct) {
        deliver(target);
        return;
    }
    // The correction dialog runs outside the byte handling, so the line keeps being served.
    timeline().schedule(0, TagEdit, [this, target]() mutable {
        if (EditDisagRMShots)
            EditDisagRMShots(target);
        // The delay counts from the end of the dialog, and the new request is made even when the
        // target has no shots. Its tag lets CloseComPort cancel it.
        timeline().schedule(1000, TagCommand,
                            [this] { StartCommand(TCommandos::cmdEditNeuaufnahme); });
        deliver(target);
    });
}

// A waiting message without shots before it reports nothing, so receivers do not get an empty
// target.
void TfrDisagRM::deliver(const TDisagRMSchussArray& shots) {
    if (shots.isEmpty())
        return;
    TKoordinatenArray koordinaten;
    koordinaten.reserve(shots.size());
    for (const TDisagRMSchussRecord& shot : shots)
        koordinaten.append(ToKoordinate(shot));
    notifyShots(koordinaten, QString());
}

}  // namespace ovilar
