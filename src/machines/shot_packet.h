#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "machines/shot_records.h"

namespace ovilar {

// The shot packet of the SAM4000 and RIKA SAG1 machines: text lines separated by CR; line 4
// the teiler factor, line 5 the number of shots n, then four lines per shot (ring value,
// teiler, X, Y).
struct ShotPacket {
    TKoordinatenArray shots;
    QString errorText;  // lines joined with CR LF; empty when all went well
};

// The field list has 100 slots: a packet carries at most this many shots.
inline constexpr int kMaxPacketShots = 23;

// How a machine writes its numbers.
enum class ShotScaling {
    AsSent,    // SAM4000: 1/100 mm, unconverted
    RikaSag1,  // tenths of rings, teiler factor times ten, teiler in 1/1000 mm, X and Y 1/100 mm
};

// A number from a machine: text that is not a number reads as 0 (as ReadMachineFloat has it);
// nothing when the text is a number beyond the range of a value.
std::optional<double> ReadMachineValue(const QString& text);

// Reads a packet. Text that is not a number reads as 0; a number beyond the range of a value
// reads as 0 and adds a line to the error text, as does a packet without shots.
ShotPacket ParseShotPacket(const QByteArray& packet, ShotScaling scaling);

}  // namespace ovilar
