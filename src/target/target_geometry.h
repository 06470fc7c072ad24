#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

#include "machines/shot_records.h"

// Geometry of the targets: everything in millimetres, the image at 20 pixels per millimetre,
// display coordinates from the target centre with y growing downwards.
namespace ovilar {

inline constexpr int kPixelsPerMm = 20;
inline constexpr double kHoechsterRingwert = 10.9;
inline constexpr double kInnenzehnerAb = 10.2;

// Outline and fill of a ring: 0 black outline, no fill; 1 white outline on black; 2 white
// outline on white; 3 white outline, no fill.
enum class RingKind { Outline = 0, Black = 1, WhiteOnWhite = 2, WhiteOutline = 3 };

struct TargetRing {
    double diameter = 0;
    RingKind kind = RingKind::Outline;
};

// A ring number ("1" to "9") in the middle of its ring band.
struct RingNumber {
    int number = 0;
    double diameter = 0;  // the ring whose band carries the number
    bool white = false;   // white text on the black area
};

struct TargetGeometry {
    int scheibentyp = 0;
    double size = 0;          // L
    double ringWidth = 0;     // w, radial
    double diameter10 = 0;    // D10
    double diameter1 = 0;     // D1
    double calibre = 4.5;     // c
    double numberHeight = 0;  // h
    QList<TargetRing> rings;  // outermost first
    QList<RingNumber> numbers;

    double centre() const { return size / 2; }  // C
    int imageSize() const;                      // S
    int numberPointSize() const;                // Round(h x 20)
};

// The geometry of target types 1 to 4; nullopt for any other type.
std::optional<TargetGeometry> GeometryFor(int scheibentyp);

// Millimetres to image pixels: times 20, rounded to the nearest integer, halves to even.
int MmToPixels(double mm);

// A shot's stored X and Y (machine units, Y upwards) as display millimetres.
QPointF ShotToDisplay(double x, double y, std::uint8_t maschinentyp, const QString& scheibedrehen);
// The stored X and Y that ShotToDisplay maps to the display position (x, y).
QPointF DisplayToShot(double x, double y, std::uint8_t maschinentyp, const QString& scheibedrehen);
// The display position of a shot circle from its bounds in image pixels.
QPointF DisplayPositionOf(const TargetGeometry& geometry, const QRect& bounds);

// Bounds in image pixels of the circle of a shot at display position (x, y).
QRect ShotBounds(const TargetGeometry& geometry, double x, double y);
// Bounds in image pixels of a circle of `diameter` mm around the target centre.
QRect RingBounds(const TargetGeometry& geometry, double diameter);
// The four points (mm from the image's top left corner) on which the boxes of a ring number's
// texts are centred: left, right, above and below the centre, in the middle of the ring band.
QList<QPointF> RingNumberPositions(const TargetGeometry& geometry, const RingNumber& number);

struct RingwertTeiler {
    double ringwert = 0;
    double teiler = 0;  // 1/100 mm
};
// Ring value and teiler of a shot at display position (x, y); with tenths scoring the ring
// value is cut to one decimal.
RingwertTeiler CalcRingwert(const TargetGeometry& geometry, double x, double y, bool zehntel);

// Direction of the shot seen from the centre, degrees counter-clockwise from the right.
double Richtung(double x, double y);

// Texts of the single-shot table. Numbers with decimals follow the default QLocale.
QString RingText(double ringwert, bool zehntel);
QString ZehntelText(double ringwert, double teiler, bool showTeiler);
// A score: an integer with whole-ring scoring, one decimal with tenths scoring.
QString ScoreText(double value, bool zehntel);
// What a ring value counts in a score: whole rings cut, or the value itself with tenths.
double ScoreOf(double ringwert, bool zehntel);

// Centre of a shot circle in image pixels.
QPoint CircleCentre(const QRect& bounds);
// The median point of the circles' centres (both coordinates separately).
QPoint MedianCentre(const QList<QRect>& circles);
// The square the view zooms to so that every shot up to `largestTeiler` (1/100 mm) fits.
QRect AutoZoomRect(const TargetGeometry& geometry, double largestTeiler);

}  // namespace ovilar
