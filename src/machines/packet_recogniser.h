#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace ovilar {

// Watches a byte stream for a start text (any letter case) and collects everything from it up
// to and including the next CR. A packet whose CR has not come `timeoutMs` after its start
// text, or that grows beyond `maxSize` bytes, is dropped; then the start text is watched for
// again.
class PacketRecogniser {
public:
    PacketRecogniser(QByteArray startText, qint64 timeoutMs, qsizetype maxSize);

    // The complete packet (start text and CR included) when `byte` ended one.
    std::optional<QByteArray> feed(char byte, qint64 now);
    // Forgets a packet begun and watches for the start text afresh.
    void restart();
    // The bytes kept: a packet begun, or the last bytes watched for the start text.
    qsizetype bufferedBytes() const { return packet_.size() + recent_.size(); }

private:
    QByteArray start_;  // upper case
    qint64 timeoutMs_;
    qsizetype maxSize_;
    QByteArray recent_;  // the last bytes seen while watching, as long as the start text
    QByteArray packet_;
    bool collecting_ = false;
    qint64 startedAt_ = 0;
};

}  // namespace ovilar
