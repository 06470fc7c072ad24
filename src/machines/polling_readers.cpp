/*
 * Runs two serial protocols over one shared polling cycle. Opening the port sends a greeting and
 * starts a chain of timed polls, and a stop cancels that chain and sends a closing byte. Received
 * bytes pass one at a time through handleByte into ReceiveBuffer until an end byte completes a
 * packet, whose shots and error text are then reported together. Polling and receiving share
 * AliveCount, which each poll raises and recognised bytes set back to 0.
 */
#include "polling_readers.h"

#include <QScopedValueRollback>

#include <utility>

#include "common/cp1252.h"
#include "common/error_log.h"
#include "common/interaction.h"
#include "common/utils.h"
#include "machines/control_characters.h"

namespace ovilar {

using namespace control;

QString SAM4000ErrorLog() {
    return ProgramDir() + QStringLiteral("/SAM4000Error.txt");
}

QString RikaSag1ErrorLog() {
    return ProgramDir() + QStringLiteral("/RikaSag1Error.txt");
}

// ---------------------------------------------------------------------------------------------

PollingReader::PollingReader(SerialLink& link, const Clock& clock, PortSettings port, int baud)
    : ReaderCore(link, clock, std::move(port)) {
    // SerialPortLink only stores the rate and applies it in open(), so it has to be set before the
    // port is opened.
    link.setBaudRate(baud);
}

// Timed steps of an earlier run go first: a close still pending from StopReader would otherwise
// hit the new connection.
void PollingReader::OpenComPort() {
    timeline().cancel(TagPoll);
    timeline().cancel(TagClose);
    stopReopening();
    if (link().isOpen())
        link().close();
    if (!openAndGreet())
        ShowInfo(QStringLiteral("Der Comport %1 für die %2 konnte nicht geöffnet werden")
                     .arg(port().displayName(), machineName()));
}

// Unlike OpenComPort, a failure shows no message here and is only returned to the caller.
bool PollingReader::reopen() {
    AliveCount = 10;  // not heard since the loss, as at the start
    return openAndGreet();
}

bool PollingReader::openAndGreet() {
    if (!link().open())
        return false;
    // Per-connection state is reset before the greeting, so an answer to it meets fresh state.
    portOpened();
    greet();
    schedulePoll();
    return true;
}

void PollingReader::StopReader() {
    timeline().cancel(TagPoll);
    // Comes before the open check, so that a reader whose line is already lost also gives up
    // reopening.
    stopReopening();
    if (!link().isOpen())
        return;
    send(QByteArray(1, closingByte()));
    closeAfterHalfSecond();
}

void PollingReader::schedulePoll() {
    timeline().schedule(kPollIntervalMs, TagPoll, [this] { tm1Timer(); });
}

void PollingReader::tm1Timer() {
    if (AliveCount < 1000)  // enough to say "gone"; the count never overflows
        ++AliveCount;
    send(QByteArray(1, pollByte()));
    if (!link().isOpen())
        return;  // the poll found the line gone, and that has been reported
    // After the last answer three silent polls count 1, 2, 3 and still report a connection; the
    // fourth reports it gone. From the starting value 10, the first poll gives 11, so a machine
    // that has not answered is never shown as connected.
    notifyConnection(AliveCount < 4);
    schedulePoll();
}

void PollingReader::appendToBuffer(char byte) {
    // The check precedes the append, so the buffer never exceeds kMaxBufferSize, and the byte that
    // found it full becomes the first of the new content.
    if (ReceiveBuffer.size() >= kMaxBufferSize)
        dropUnfinishedPacket();  // no framing in sight: what came so far cannot be a packet
    ReceiveBuffer.append(byte);
}

void PollingReader::deliverPacket(const QByteArray& packet, ShotScaling scaling,
                                  const QString& logFile) {
    const ShotPacket parsed = ParseShotPacket(packet, scaling);
    if (!parsed.errorText.isEmpty())
        AppendErrorLog(logFile, parsed.errorText + QStringLiteral("\r\n") + decodeCp1252(packet),
                       timeline().clock().now());
    notifyShots(parsed.shots, parsed.errorText);
}

// ---------------------------------------------------------------------------------------------

TfrSAM4000::TfrSAM4000(SerialLink& link, const Clock& clock, PortSettings port)
    : PollingReader(link, clock, std::move(port), kBaud) {}

void TfrSAM4000::handleByte(char byte) {
    appendToBuffer(byte);
    if (byte == STX || byte == NAK || byte == '$')
        AliveCount = 0;
    if (byte == STX) {
        // A new STX discards whatever was collected, so a packet cut short cannot run into the
        // next one.
        ReceiveBuffer = QByteArray(1, STX);
    } else if (byte == '$') {
        CheckFramedPacket(ReceiveBuffer);
        ReceiveBuffer.clear();
    }
}

// The checksum covers STX through ETB, both included, and is compared with the single byte after
// ETB. For STX, "A", ETB that is 02 xor 41 xor 17 = 54 hex, so the machine must send "T".
void TfrSAM4000::CheckFramedPacket(const QByteArray& buffer) {
    const qsizetype start = buffer.indexOf(STX);
    const qsizetype end = start < 0 ? -1 : buffer.indexOf(ETB, start);
    if (end < 0 || end + 1 >= buffer.size())
        return;  // not framed: no answer
    const QString computed = XorChecksumHex(buffer.sliced(start, end - start + 1));
    const QString received = XorChecksumHex(buffer.sliced(end + 1, 1));
    if (computed == received) {
        // Only a good packet resets the count, so it measures failures in a row.
        ChecksumErrors = 0;
        send(QByteArray(1, ACK));
        deliverPacket(buffer, ShotScaling::AsSent, SAM4000ErrorLog());
        return;
    }
    // The machine repeats after the NAK; the answer waits half a second, as the machine expects.
    timeline().schedule(500, TagAnswer, [this, computed, received, buffer] {
        // Works on captured copies, because handleByte empties ReceiveBuffer right after
        // CheckFramedPacket returns.
        checksumFailed(computed, received, buffer);
    });
}

void TfrSAM4000::checksumFailed(const QString& computed, const QString& received,
                                const QByteArray& buffer) {
    send(QByteArray(1, NAK));
    ++ChecksumErrors;
    // Failures 1 to 19 end with the NAK; from the 20th on, each is also logged and acknowledged
    // until a packet passes.
    if (ChecksumErrors < kMaxChecksumErrors)
        return;
    AppendErrorLog(SAM4000ErrorLog(),
                   QStringLiteral("Checksumme Fehler \r\nErrechnet=") + computed +
                       QStringLiteral("\r\nMaschine=") + received + QStringLiteral("\r\n") +
                       decodeCp1252(buffer),
                   timeline().clock().now());
    send(QByteArray(1, ACK));  // the machine drops the packet
    // The timeline runs while the message is open: further failures do not stack messages.
    if (failureShown_)
        return;
    const QScopedValueRollback shown(failureShown_, true);
    interaction().showError(
        QStringLiteral("ACHTUNG, nach 20 einlese versuche ist das Datenpaket \r\n"
                       "immer noch Fehlerhaft. Somit können die Daten nicht \r\n"
                       "übernommen werden!"));
}

// ---------------------------------------------------------------------------------------------

TfrRikaSag1::TfrRikaSag1(SerialLink& link, const Clock& clock, PortSettings port, int baud)
    : PollingReader(link, clock, std::move(port), baud) {}

void TfrRikaSag1::portOpened() {
    helloArmed_ = true;
    // Bytes from before the opening must not combine with new ones into "200".
    recent_.clear();
}

void TfrRikaSag1::dropUnfinishedPacket() {
    PollingReader::dropUnfinishedPacket();
    // What follows up to the next EOT is only the rest of the dropped packet, unless NUL or SOH
    // starts a new one first.
    inStep_ = false;
}

void TfrRikaSag1::handleByte(char byte) {
    appendToBuffer(byte);
    recent_.append(byte);
    if (recent_.size() > 3)
        recent_.remove(0, 1);
    if (helloArmed_ && recent_ == "200") {
        helloArmed_ = false;
        AliveCount = 0;
    }
    if (byte == NUL || byte == SOH) {
        AliveCount = 0;
        // Also removes the start byte just appended, whereas the EOT stays in the delivered
        // packet.
        ReceiveBuffer.clear();
        inStep_ = true;
    } else if (byte == EOT) {
        AliveCount = 0;
        // Every EOT gets its FF: the machine waits for it before it goes on.
        send(QByteArray(1, FF));
        // Tests the old state and sets it to true in one step: this EOT ends the tail, so the next
        // packet counts again.
        if (std::exchange(inStep_, true))
            deliverPacket(ReceiveBuffer, ShotScaling::RikaSag1, RikaSag1ErrorLog());
        else  // the tail of a cut packet: its start went, and the shots with it
            AppendErrorLog(RikaSag1ErrorLog(),
                           QStringLiteral("Unvollständiges Datenpaket verworfen\r\n") +
                               decodeCp1252(ReceiveBuffer),
                           timeline().clock().now());
        ReceiveBuffer.clear();
    }
}

}  // namespace ovilar
