/*
 * Plays the machines' side of their serial protocols with made-up targets. SimulatorHost passes
 * bytes from the pseudo-terminal to MachineSimulator::received, which hands them one by one to the
 * handleByte of the class that create chose; answers leave through transmit and the send callback.
 * sendTarget works only after the PC has logged in, and builds its packets from evaluateTarget.
 * awaiting_ marks a packet without an answer, and a TagRepeat step on the timeline sends it again
 * after kAnswerTimeoutMs unless it is cancelled first.
 */
#include "simulator.h"

#include <cmath>
#include <numbers>

#include "machines/control_characters.h"
#include "machines/disag_rm.h"
#include "machines/pseudo_terminal.h"

namespace ovilar {

namespace {

using namespace control;

QByteArray decimal(double value, int decimals) {
    return QByteArray::number(value, 'f', decimals);
}

// The DISAG RM II / III: ENQ is answered with STX, commands with ACK or NAK; every packet of a
// target waits for the reader's ACK before the next one goes.
class DisagRMSimulator : public MachineSimulator {
public:
    using MachineSimulator::MachineSimulator;

    // Queues the whole target but sends one packet at most; the ACK branch of handleByte brings
    // out the rest. Two shots make four packets: STA, two SCH and WSC. If an earlier packet still
    // waits for its ACK, the new ones line up behind it.
    bool sendTarget() override {
        if (!loggedIn_)
            return false;
        // A count set by SNS= holds for one target, then shotsPerTarget applies again.
        const int count = nextTargetShots_ > 0 ? nextTargetShots_ : options_.shotsPerTarget;
        nextTargetShots_ = 0;
        const QList<SimulatedShot> shots = evaluateTarget(count);
        queue_ << "STA";
        for (int i = 0; i < shots.size(); ++i) {
            const SimulatedShot& s = shots[i];
            queue_ << "SCH=" + QByteArray::number(i + 1) + ';' + decimal(s.ringwert, 1) + ';' +
                          decimal(s.teiler, 1) + ';' + decimal(s.winkel, 1) + ";G";
        }
        queue_ << "WSC=" + QByteArray::number(count);
        // The fault options spoil only the next frame that goes out. Its repeat is built anew from
        // the queue and is intact.
        faultPending_ = true;
        sendNext();
        return true;
    }

    QString state() const override {
        return QStringLiteral("DISAG RM, %1 Baud, %2")
            .arg(baud_)
            .arg(loggedIn_ ? QStringLiteral("angemeldet") : QStringLiteral("nicht angemeldet"));
    }

protected:
    void handleByte(char byte) override {
        if (byte == ENQ) {
            transmit(QByteArray(1, STX));
        } else if (byte == ACK) {
            // Without a packet on its way, an ACK must not remove a queue entry that was never
            // sent, or touch an empty queue.
            if (!awaiting_)
                return;
            awaiting_ = false;
            timeline_.cancel(TagRepeat);
            // The packet stays at the head of the queue until this point, so that the timeout can
            // send it again.
            queue_.removeFirst();
            sendNext();
        } else if (byte != NAK) {
            // A NAK has no effect here, because the timeout repeats the packet anyway. Other bytes
            // gather until CR, and a line that passes 1024 bytes without one is thrown away.
            line_.append(byte);
            if (byte == '\r') {
                handleLine(line_.chopped(1));
                line_.clear();
            } else if (line_.size() > 1024) {
                line_.clear();
            }
        }
    }

private:
    void handleLine(const QByteArray& line) {
        // This line carries no checksum, so it is handled before the check, and it gets no ACK.
        if (line == "W") {
            baud_ = TfrDisagRM::kWorkBaud;
            say(QStringLiteral("Baudrate %1").arg(baud_));
            return;
        }
        // With the CR gone, the last character is the checksum and the rest is the body. An empty
        // line has no last character to compare and is answered with NAK.
        const QByteArray body = line.chopped(line.isEmpty() ? 0 : 1);
        if (line.isEmpty() || FrameChecksum(body) != line.back()) {
            transmit(QByteArray(1, NAK));
            say(QStringLiteral("Prüfzeichen falsch: ") + QString::fromLatin1(line));
            return;
        }
        transmit(QByteArray(1, ACK));
        if (body == "END") {
            loggedIn_ = false;
        } else if (body == "ABR") {
            // The packet on its way is dropped with the others, so its flag and its repeat must go
            // too; a flag left set would hold back the next answer.
            queue_.clear();
            awaiting_ = false;
            timeline_.cancel(TagRepeat);
        } else if (body == "SNR") {
            // Answers share the queue with target packets, so they wait their turn and need an ACK
            // as well.
            queue_ << "SNR=123";
            sendNext();
        } else if (body == "TYP") {
            queue_ << "TYP=RM III";
            sendNext();
        } else if (body.startsWith("SNS=")) {
            nextTargetShots_ = body.mid(4).toInt();
        } else if (!body.startsWith("WSC=")) {
            // Whatever passes the checksum and matches no command above counts as the login. WSC=
            // is acknowledged but logs nobody in.
            loggedIn_ = true;  // the setup string
        }
        say(QStringLiteral("Befehl: ") + QString::fromLatin1(body));
    }

    void sendNext() {
        if (awaiting_ || queue_.isEmpty())
            return;
        QByteArray frame = CommandFrame(queue_.first());
        if (std::exchange(faultPending_, false)) {
            // The second last byte is the checksum only while the terminator is still there, so
            // this step comes before the chop.
            if (options_.corruptChecksum)
                frame[frame.size() - 2] = char(frame.at(frame.size() - 2) ^ 0x01);
            if (options_.dropTerminator)
                frame.chop(1);
        }
        transmit(frame);
        awaiting_ = true;
        timeline_.schedule(kAnswerTimeoutMs, TagRepeat, [this] {
            // The flag has to fall first, or sendNext would return at once and the repeats would
            // end.
            awaiting_ = false;
            sendNext();
        });
    }

    QByteArray line_;
    QList<QByteArray> queue_;
    bool loggedIn_ = false;
    bool awaiting_ = false;
    bool faultPending_ = false;
    int baud_ = TfrDisagRM::kLoginBaud;
    int nextTargetShots_ = 0;
};

// Lines 0 to 3 of a SAM4000 or RIKA SAG1 packet carry the machine's bookkeeping.
QList<QByteArray> packetLines(const char* machine, int target, const QByteArray& factor,
                              int count) {
    return {machine, QByteArray::number(target), "1", "0", factor, QByteArray::number(count)};
}

// SAM4000-type machines: a target goes out framed by STX and ETB with its checksum and "$";
// ACK ends it, NAK or silence repeats it. A poll finds the machine idle with NAK.
class SAM4000Simulator : public MachineSimulator {
public:
    using MachineSimulator::MachineSimulator;

    // block_ holds one target, so a new one replaces a target that is still unanswered.
    bool sendTarget() override {
        if (!online_)
            return false;
        const QList<SimulatedShot> shots = evaluateTarget(options_.shotsPerTarget);
        QList<QByteArray> lines = packetLines("SAM4000", ++targets_, "1", int(shots.size()));
        for (const SimulatedShot& s : shots)
            lines << decimal(s.ringwert, 1) << QByteArray::number(s.teiler)
                  << QByteArray::number(s.x) << QByteArray::number(s.y);
        // A checksum equal to STX would restart the reader's buffer: a blank (trimmed away by
        // the reader) changes it.
        for (;;) {
            block_ = STX + lines.join('\r') + '\r' + ETB;
            if (checksum() != STX)
                break;
            // One blank is enough: it flips 0x20 in the checksum, turning 0x02 into 0x22.
            lines[0] += ' ';
        }
        faultPending_ = true;
        sendPacket();
        return true;
    }

    QString state() const override {
        return online_ ? QStringLiteral("SAM4000, bereit")
                       : QStringLiteral("SAM4000, wartet auf den PC");
    }

protected:
    void handleByte(char byte) override {
        switch (byte) {
            case char(0xB1):
                online_ = true;
                say(QStringLiteral("PC angemeldet"));
                break;
            case char(0xB0):
                online_ = false;
                say(QStringLiteral("PC abgemeldet"));
                break;
            case ENQ:
                // While a packet waits for its answer, a poll gets no NAK.
                if (!awaiting_)
                    transmit(QByteArray(1, NAK));  // nothing to send, but here
                break;
            case ACK:
                if (awaiting_) {
                    awaiting_ = false;
                    timeline_.cancel(TagRepeat);
                }
                break;
            case NAK:
                if (awaiting_) {
                    say(QStringLiteral("NAK: Paket wird wiederholt"));
                    sendPacket();
                }
                break;
            default:
                break;
        }
    }

private:
    // XOR over the whole block, STX and ETB included: STX, "A" and ETB give 0x02 ^ 0x41 ^ 0x17 =
    // 0x54.
    char checksum() const {
        char x = 0;
        for (const char c : block_)
            x = char(x ^ c);
        return x;
    }

    void sendPacket() {
        char sum = checksum();
        bool terminated = true;
        if (std::exchange(faultPending_, false)) {
            // Adding at least 1 makes the sum wrong. STX would restart the reader's buffer and "$"
            // is the terminator, so both are stepped over: 0x23 becomes 0x25.
            if (options_.corruptChecksum)
                do
                    sum = char(sum + 1);
                while (sum == STX || sum == '$');
            terminated = !options_.dropTerminator;
        }
        transmit(block_ + sum + (terminated ? "$" : ""));
        awaiting_ = true;
        // A NAK brings the packet out before its repeat is due; without this cancel each NAK would
        // start another chain of repeats.
        timeline_.cancel(TagRepeat);
        timeline_.schedule(kAnswerTimeoutMs, TagRepeat, [this] { sendPacket(); });
    }

    QByteArray block_;
    bool online_ = false;
    bool awaiting_ = false;
    bool faultPending_ = false;
    int targets_ = 0;
};

// RIKA SAG1 from firmware 1.96: greets with "200", answers a poll with NUL, sends a target
// between SOH and EOT and repeats it until the reader's FF.
class RikaSag1Simulator : public MachineSimulator {
public:
    using MachineSimulator::MachineSimulator;

    bool sendTarget() override {
        if (!online_)
            return false;
        const QList<SimulatedShot> shots = evaluateTarget(options_.shotsPerTarget);
        QList<QByteArray> lines = packetLines("RIKA SAG1", ++targets_, "10", int(shots.size()));
        // Values go out in the units the RikaSag1 scaling divides back: 10.4 rings as 104 and a
        // teiler of 250 as 2500, while X and Y stay in 1/100 mm.
        for (const SimulatedShot& s : shots)
            lines << QByteArray::number(std::lround(s.ringwert * 10))
                  << QByteArray::number(s.teiler * 10) << QByteArray::number(s.x)
                  << QByteArray::number(s.y);
        // EOT is left out here because sendPacket adds it, which lets the first sending go without
        // it and the repeat with it.
        packet_ = SOH + lines.join('\r') + '\r';
        faultPending_ = true;
        sendPacket();
        return true;
    }

    QString state() const override {
        return online_ ? QStringLiteral("RIKA SAG1, bereit")
                       : QStringLiteral("RIKA SAG1, wartet auf den PC");
    }

protected:
    void handleByte(char byte) override {
        switch (byte) {
            case char(0xD3):
                online_ = true;
                // Each greeting byte gets its own "200", so a greeting of two bytes is answered
                // twice.
                transmit("200");
                break;
            case char(0xD0):
                online_ = false;
                say(QStringLiteral("PC abgemeldet"));
                break;
            case SYN:
                if (!awaiting_)
                    transmit(QByteArray(1, NUL));
                break;
            case FF:
                awaiting_ = false;
                timeline_.cancel(TagRepeat);
                break;
            default:
                break;
        }
    }

private:
    void sendPacket() {
        // The exchange stands first so that the first sending uses up the flag even when no fault
        // is set. corruptChecksum plays no part, as this packet has no checksum.
        const bool terminated = !(std::exchange(faultPending_, false) && options_.dropTerminator);
        transmit(packet_ + (terminated ? QByteArray(1, EOT) : QByteArray()));
        awaiting_ = true;
        timeline_.cancel(TagRepeat);
        timeline_.schedule(kAnswerTimeoutMs, TagRepeat, [this] { sendPacket(); });
    }

    QByteArray packet_;
    bool online_ = false;
    bool awaiting_ = false;
    bool faultPending_ = false;
    int targets_ = 0;
};

}  // namespace

// The seed fixes the random sequence, so equal seeds and shot counts give the same targets.
MachineSimulator::MachineSimulator(SimulatorOptions options, const Clock& clock)
    : options_(options), timeline_(clock), random_(options.seed) {}

std::unique_ptr<MachineSimulator> MachineSimulator::create(MachineKind kind,
                                                           SimulatorOptions options,
                                                           const Clock& clock) {
    switch (kind) {
        case MachineKind::SAM4000:
            return std::make_unique<SAM4000Simulator>(options, clock);
        case MachineKind::RikaSag1:
            return std::make_unique<RikaSag1Simulator>(options, clock);
        case MachineKind::DisagRM:
            return std::make_unique<DisagRMSimulator>(options, clock);
    }
    return nullptr;
}

void MachineSimulator::received(const QByteArray& bytes) {
    // A silent machine does not even see the greeting, so it stays logged out and sendTarget
    // returns false.
    if (options_.silent)
        return;
    for (const char byte : bytes)
        handleByte(byte);
}

void MachineSimulator::transmit(const QByteArray& bytes) {
    if (send)
        send(bytes);
}

void MachineSimulator::say(const QString& text) const {
    if (report)
        report(text);
}

QList<SimulatedShot> MachineSimulator::evaluateTarget(int count) {
    QList<SimulatedShot> shots;
    for (int i = 0; i < count; ++i) {
        // A club shooter's group: distances around 1.5 mm, directions all round.
        const double u = std::max(random_.generateDouble(), 1e-9);
        // The lower bound on u keeps the logarithm finite. For u = 0.5 the distance is 1.5 *
        // 1.177, about 1.77 mm; a smaller u lands further out.
        const double distance = std::min(1.5 * std::sqrt(-2 * std::log(u)), 20.0);
        SimulatedShot shot;
        shot.winkel = std::round(random_.bounded(3600)) / 10.0;
        // In 1/100 mm. Ring value, X and Y all derive from this rounded number, so they agree with
        // each other: 177 gives 11.0 - 0.708, cut down to 10.2 rings.
        shot.teiler = int(std::lround(distance * 100));
        const double radians = shot.winkel * std::numbers::pi / 180;
        // Sine goes to X and cosine to Y, so 0 degrees lies on the positive Y axis and 90 degrees
        // on the positive X axis.
        shot.x = int(std::lround(shot.teiler * std::sin(radians)));
        shot.y = int(std::lround(shot.teiler * std::cos(radians)));
        // Air rifle rings: 2.5 mm wide, 10.9 at best.
        shot.ringwert = std::clamp(std::floor((11.0 - shot.teiler / 250.0) * 10) / 10, 0.0, 10.9);
        shots << shot;
    }
    lastTarget_ = shots;
    return shots;
}

// ---------------------------------------------------------------------------------------------

SimulatorHost::SimulatorHost(MachineKind kind, SimulatorOptions options, QObject* parent)
    : QObject(parent),
      terminal_(std::make_unique<PseudoTerminal>()),
      machine_(MachineSimulator::create(kind, options)) {
    // The flag in traffic is true for bytes from the machine and false for bytes from the reader.
    machine_->send = [this](const QByteArray& bytes) {
        emit traffic(true, bytes);
        terminal_->write(bytes);
    };
    connect(terminal_.get(), &PseudoTerminal::received, this, [this](const QByteArray& bytes) {
        emit traffic(false, bytes);
        machine_->received(bytes);
    });
    // The repeat steps wait on the machine's timeline, so the machine must exist before its timer.
    timer_ = std::make_unique<TimelineTimer>(machine_->timeline());
}

// Defined here, where PseudoTerminal is a complete type, as unique_ptr needs for deleting it.
SimulatorHost::~SimulatorHost() = default;

bool SimulatorHost::isOpen() const {
    return terminal_->isOpen();
}

QString SimulatorHost::path() const {
    return terminal_->path();
}

QString SimulatorHost::errorString() const {
    return terminal_->errorString();
}

}  // namespace ovilar
