/*
 * Turns target types and stored shot coordinates into millimetre and pixel geometry, ring values
 * and display texts, through functions that keep no state. GeometryFor supplies the TargetGeometry
 * that the placing and scoring functions take as their first argument. A stored shot passes
 * ShotToDisplay first; the result feeds ShotBounds for its circle and CalcRingwert for its score.
 * A dragged circle takes the way back through DisplayPositionOf and DisplayToShot, so each of
 * these pairs must change together.
 */
#include "target_geometry.h"

#include <QLocale>

#include <cmath>

#include "common/utils.h"

namespace ovilar {

namespace {

// Floating point sums such as 77.75 + 2.3 miss the decimal they stand for by a few units in
// the last place; values and limits are compared and cut at this resolution instead, so that
// a shot on the edge of a ring counts for it and 1.0 is never cut to 0.
constexpr double kResolution = 1e-9;

// Rounds to the nearest multiple of kResolution, so 9.999999999999998 becomes 10 before a later
// cut could make it 9.
double Snapped(double value) {
    return std::round(value / kResolution) * kResolution;
}

int RoundHalfEven(double value) {
    return int(std::nearbyint(value));  // the default rounding mode rounds halves to even
}

// Ring numbers 1 to `numbers` sit on the rings of `numberDiameters`, or on the ring list in
// its order when none are given; numbers above `lastBlackNumber` are white.
TargetGeometry MakeGeometry(int type, double size, double ringWidth, double d10, double d1,
                            double calibre, double numberHeight, QList<double> outline,
                            QList<double> black, QList<double> white, int numbers,
                            int lastBlackNumber, QList<double> numberDiameters = {}) {
    TargetGeometry g;
    g.scheibentyp = type;
    g.size = size;
    g.ringWidth = ringWidth;
    g.diameter10 = d10;
    g.diameter1 = d1;
    g.calibre = calibre;
    g.numberHeight = numberHeight;
    // The three lists are appended in painting order: a ring drawn later covers the ones before
    // it, so each list must run from large to small.
    for (double d : outline)
        g.rings.append({d, RingKind::Outline});
    for (double d : black)
        g.rings.append({d, RingKind::Black});
    for (double d : white)
        g.rings.append({d, RingKind::WhiteOnWhite});
    // Number n takes entry n - 1, so the list used needs at least `numbers` entries. With
    // lastBlackNumber 3, numbers 1 to 3 are black and 4 onwards white.
    for (int n = 1; n <= numbers; ++n) {
        const double d =
            numberDiameters.isEmpty() ? g.rings[n - 1].diameter : numberDiameters[n - 1];
        g.numbers.append({n, d, n > lastBlackNumber});
    }
    return g;
}

}  // namespace

int TargetGeometry::imageSize() const {
    return MmToPixels(size);
}

int TargetGeometry::numberPointSize() const {
    return MmToPixels(numberHeight);
}

int MmToPixels(double mm) {
    return RoundHalfEven(mm * kPixelsPerMm);
}

// In each type diameter1 - diameter10 is 18 ring widths, for example 155.5 - 11.5 = 18 x 8.
// CalcRingwert relies on this to reach exactly 1 at the edge of the outermost ring.
std::optional<TargetGeometry> GeometryFor(int scheibentyp) {
    switch (scheibentyp) {
        case scheibentyp::Gewehr10m:
            return MakeGeometry(scheibentyp, 50, 2.5, 0.5, 45.5, 4.5, 1.0, {45.5, 40.5, 35.5},
                                {30.5, 25.5, 20.5, 15.5, 10.5, 5.5}, {0.5}, 8, 3);
        case scheibentyp::LP10m:
            return MakeGeometry(scheibentyp, 170, 8, 11.5, 155.5, 4.6, 3.0,
                                {155.5, 139.5, 123.5, 107.5, 91.5, 75.5},
                                {59.5, 43.5, 27.5, 11.5, 5.0}, {}, 8, 6);
        case scheibentyp::Zimmerstutzen15m:
            // No calibre of its own: the 4.5 mm every target window starts with.
            return MakeGeometry(scheibentyp, 120, 4.5, 4.5, 85.5, 4.5, 2.0,
                                {85.5, 76.5, 67.5, 58.5, 49.5}, {40.5, 31.5, 22.5, 13.5, 4.5}, {},
                                9, 5);
        // The separate number list is needed because the fourth ring here is 112.4; taken from the
        // ring list, number 4 would land on that circle instead of 106.4.
        case scheibentyp::Gewehr50m:
            // Calibre as above; the circle 112.4 carries no number.
            return MakeGeometry(scheibentyp, 250, 8, 10.4, 154.4, 4.5, 3.5, {154.4, 138.4, 122.4},
                                {112.4, 106.4, 90.4, 74.4, 58.4, 42.4, 26.4, 10.4, 5.0}, {}, 8, 3,
                                {154.4, 138.4, 122.4, 106.4, 90.4, 74.4, 58.4, 42.4});
        default:
            return std::nullopt;
    }
}

// SAM4000 values are hundredths of a millimetre with Y upwards, types 2 to 5 are millimetres with
// Y upwards, and other types pass unchanged.
QPointF ShotToDisplay(double x, double y, std::uint8_t maschinentyp, const QString& scheibedrehen) {
    QPointF p;
    if (maschinentyp == maschinentyp::SAM4000)
        p = {x / 100, -y / 100};
    else if (maschinentyp >= 2 && maschinentyp <= 5)
        p = {x, -y};
    else
        p = {x, y};
    // A quarter turn counter-clockwise on the screen, for SAM4000 only. Stored (300, 0) is first 3
    // mm right of the centre and ends 3 mm above it, at (0, -3).
    if (maschinentyp == maschinentyp::SAM4000 && scheibedrehen == QLatin1String("J"))
        p = {p.y(), -p.x()};
    return p;
}

QPointF DisplayToShot(double x, double y, std::uint8_t maschinentyp, const QString& scheibedrehen) {
    // Undoes scale, sign and quarter turn in one step: with "J", display (0, -3) gives X = 300 and
    // Y = 0 again.
    if (maschinentyp == maschinentyp::SAM4000)
        return scheibedrehen == QLatin1String("J") ? QPointF(-100 * y, -100 * x)
                                                   : QPointF(100 * x, -100 * y);
    if (maschinentyp >= 2 && maschinentyp <= 5)
        return {x, -y};
    return {x, y};
}

QPointF DisplayPositionOf(const TargetGeometry& g, const QRect& bounds) {
    // Only the right and bottom edges are read, so the bounds must keep the size ShotBounds gave
    // them. For type 1 a right edge of 545 gives 27.25 - (2.25 + 25) = 0 mm.
    const double c = g.calibre / 2 + g.centre();
    return {double(bounds.right()) / kPixelsPerMm - c, double(bounds.bottom()) / kPixelsPerMm - c};
}

QRect ShotBounds(const TargetGeometry& g, double x, double y) {
    const double C = g.centre(), r = g.calibre / 2;
    // Both corners are rounded on their own. A centred type 1 shot spans 22.75 to 27.25 mm, which
    // is 455 to 545 pixels.
    return QRect(QPoint(MmToPixels(x + C - r), MmToPixels(y + C - r)),
                 QPoint(MmToPixels(x + C + r), MmToPixels(y + C + r)));
}

QRect RingBounds(const TargetGeometry& g, double diameter) {
    const double C = g.centre(), r = diameter / 2;
    return QRect(QPoint(MmToPixels(C - r), MmToPixels(C - r)),
                 QPoint(MmToPixels(C + r), MmToPixels(C + r)));
}

QList<QPointF> RingNumberPositions(const TargetGeometry& g, const RingNumber& number) {
    // The band reaches inwards from the ring by one ring width, so its middle lies half a width
    // inside: (45.5 - 2.5) / 2 = 21.5 mm from the centre.
    const double C = g.centre(), r = (number.diameter - g.ringWidth) / 2;
    return {{C - r, C}, {C + r, C}, {C, C - r}, {C, C + r}};
}

RingwertTeiler CalcRingwert(const TargetGeometry& g, double x, double y, bool zehntel) {
    const double d = std::hypot(x, y);
    // Half the calibre is added to both radii, so a shot that merely touches a ring from outside
    // counts for it. Type 2 gives r10 = 5.75 + 2.3 = 8.05 mm.
    const double r10 = g.diameter10 / 2 + g.calibre / 2;
    const double r1 = g.diameter1 / 2 + g.calibre / 2;
    double ringwert = 0;
    // Inside the ten the value falls evenly from 10.9 at the centre towards 10.0 at r10; outside
    // it loses 1 per ring width. For type 2, d = 16.05 gives 10 - 8 / 8 = 9. Beyond r1 it stays 0.
    if (d < r10 - kResolution)
        ringwert = kHoechsterRingwert - 0.9 * d / r10;
    else if (d <= r1 + kResolution)
        ringwert = 10 - (d - r10) / g.ringWidth;
    // Must come before the cut to tenths, which would otherwise turn a value just below a tenth
    // into the one beneath.
    ringwert = Snapped(ringwert);
    if (zehntel)
        ringwert = double(TruncDecimals(1, ringwert));
    return {ringwert, d * 100};
}

double Richtung(double x, double y) {
    return double(AngleOfPoints(0, 0, x, y));
}

QString RingText(double ringwert, bool zehntel) {
    // The prefix is decided on the uncut value, so 10.3 reads "i- 10" even with whole-ring
    // scoring.
    const QString prefix = ringwert >= kInnenzehnerAb ? QStringLiteral("i- ") : QString();
    return prefix + ScoreText(zehntel ? ringwert : std::trunc(ringwert), zehntel);
}

QString ZehntelText(double ringwert, double teiler, bool showTeiler) {
    QString text = QLocale().toString(ringwert, 'f', 1);
    if (showTeiler)
        text += QLatin1Char('\n') + QLocale().toString(teiler, 'f', 2);
    return text;
}

QString ScoreText(double value, bool zehntel) {
    return zehntel ? QLocale().toString(value, 'f', 1) : QString::number(qint64(std::trunc(value)));
}

// Apply this to each shot before adding up: two shots of 9.7 count 9 + 9 = 18 in whole rings,
// while cutting their sum of 19.4 would give 19.
double ScoreOf(double ringwert, bool zehntel) {
    return zehntel ? ringwert : std::trunc(Snapped(ringwert));
}

// Rounds half the span rather than the centre itself, so a circle's centre keeps the same offset
// from its corner wherever it lies.
QPoint CircleCentre(const QRect& bounds) {
    return {bounds.left() + RoundHalfEven((bounds.right() - bounds.left()) / 2.0),
            bounds.top() + RoundHalfEven((bounds.bottom() - bounds.top()) / 2.0)};
}

// The result need not be the centre of a circle: centres (0, 10), (5, 0) and (10, 5) give (5, 5).
QPoint MedianCentre(const QList<QRect>& circles) {
    QList<int> xs, ys;
    for (const QRect& r : circles) {
        const QPoint c = CircleCentre(r);
        xs.append(c.x());
        ys.append(c.y());
    }
    return {MedianOfIntegers(xs), MedianOfIntegers(ys)};
}

QRect AutoZoomRect(const TargetGeometry& g, double largestTeiler) {
    // The two ring widths are a margin that exceeds half the calibre for every type, so the
    // farthest shot's circle fits whole. For type 1 a teiler of 500 gives 5 + 5 = 10 mm, hence
    // pixels 300 to 700.
    const double reach = 2 * g.ringWidth + largestTeiler / 100;
    const int from = MmToPixels(g.centre() - reach), to = MmToPixels(g.centre() + reach);
    return QRect(QPoint(from, from), QPoint(to, to));
}

}  // namespace ovilar
