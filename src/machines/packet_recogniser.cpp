/*
 * Picks packets out of a stream fed one byte at a time: a sliding window is compared with the
 * start text, and after a match the bytes are collected until a CR.
 */
#include "packet_recogniser.h"

namespace ovilar {

PacketRecogniser::PacketRecogniser(QByteArray startText, qint64 timeoutMs, qsizetype maxSize)
    : start_(startText.toUpper()), timeoutMs_(timeoutMs), maxSize_(maxSize) {}

void PacketRecogniser::restart() {
    collecting_ = false;
    packet_.clear();
    recent_.clear();
}

std::optional<QByteArray> PacketRecogniser::feed(char byte, qint64 now) {
    // The timeout counts from the start text, not from the last byte; the byte that finds it
    // expired is itself watched as a possible new start.
    if (collecting_ && now - startedAt_ >= timeoutMs_)
        restart();
    if (collecting_) {
        packet_.append(byte);
        if (byte == '\r') {
            QByteArray packet = std::move(packet_);
            restart();
            return packet;
        }
        if (packet_.size() > maxSize_)
            restart();
        return std::nullopt;
    }
    recent_.append(byte);
    if (recent_.size() > start_.size())
        recent_.remove(0, 1);
    if (recent_.size() == start_.size() && recent_.toUpper() == start_) {
        collecting_ = true;
        startedAt_ = now;
        packet_ = std::move(recent_);
        recent_.clear();
    }
    return std::nullopt;
}

}  // namespace ovilar
