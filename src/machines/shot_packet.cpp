#include "shot_packet.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "common/cp1252.h"
#include "common/utils.h"

namespace ovilar {

namespace {

// A negative value passes undivided unless scaleNegative is set: with divisor 100, an X of -250
// becomes -2.5.
double scaled(double value, double divisor, bool scaleNegative) {
    return value > 0 || (scaleNegative && value != 0) ? value / divisor : value;
}

}  // namespace

std::optional<double> ReadMachineValue(const QString& text) {
    const long double value = ReadMachineFloat(text);
    if (value != 0)
        return std::fabs(value) <= std::numeric_limits<double>::max()
                   ? std::optional<double>(double(value))
                   : std::nullopt;
    // 0 from a text whose digits are not all zero: a number outside the range.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?([0-9]*)(?:[.,]([0-9]*))?(?:[eE][+-]?[0-9]+)?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    // The exponent's digits do not count: 0e5 is a true zero, while 1e-9999 that was read as 0
    // gives nothing.
    const bool nonZeroDigits =
        m.hasMatch() &&
        (m.captured(1) + m.captured(2)).contains(QRegularExpression(QStringLiteral("[1-9]")));
    return nonZeroDigits ? std::nullopt : std::optional<double>(0.0);
}

ShotPacket ParseShotPacket(const QByteArray& packet, ShotScaling scaling) {
    const FieldList lines = SplitFields(decodeCp1252(packet), u'\r');
    auto line = [&](int number) { return lines.field(number + 1); };
    const bool rika = scaling == ShotScaling::RikaSag1;
    ShotPacket result;
    QStringList errors;

    const int announced = SafeStrToInt(line(5));
    const int n = std::clamp(announced, 0, kMaxPacketShots);
    if (announced <= 0)
        errors << QStringLiteral("Es wurden keine Einschüsse übertragen!");
    else if (announced > kMaxPacketShots)
        errors << QStringLiteral("Das Datenpaket meldet %1 Einschüsse; übernommen werden %2.")
                      .arg(announced)
                      .arg(kMaxPacketShots);

    auto read = [&](int lineNumber, double divisor, bool scaleNegative, const QString& error,
                    int shotNumber) {
        const QString text = line(lineNumber);
        const std::optional<double> value = ReadMachineValue(text);
        if (!value) {
            if (!error.isEmpty())
                errors << (shotNumber > 0 ? error.arg(shotNumber).arg(text) : error.arg(text));
            return 0.0;
        }
        return rika ? scaled(*value, divisor, scaleNegative) : *value;
    };

    result.shots.reserve(n);
    for (int i = 0; i < n; ++i) {
        TKoordinate shot;
        shot.Status = 1;  // being read
        // The factor belongs to the packet but is stored in every shot; only the first read may
        // report it, or the message would repeat per shot.
        shot.TeilerFaktor = read(
            4, 10, false,
            i == 0 ? QStringLiteral("Der Wert %1 ist keine gültiger Teilerfaktor") : QString(), 0);
        const int base = 6 + 4 * i;
        const QString prefix =
            QStringLiteral("Fehler im Einschuss Nr. %1. Der Wert %2 ist keine gültiger ");
        shot.Ringwert = read(base, 10, false, prefix + QStringLiteral("Ringwert"), i + 1);
        shot.Teiler = read(base + 1, 1000, false, prefix + QStringLiteral("Teilerwert"), i + 1);
        shot.X = read(base + 2, 100, true, prefix + QStringLiteral("X-Wert"), i + 1);
        shot.Y = read(base + 3, 100, true, prefix + QStringLiteral("Y-Wert"), i + 1);
        shot.Status = 0;
        result.shots.append(shot);
    }
    result.errorText = errors.join(QStringLiteral("\r\n"));
    return result;
}

}  // namespace ovilar
