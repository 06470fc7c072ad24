/*
 * Pins the numbers by which shots are placed, valued and described: GeometryFor supplies a
 * target's measures in millimetres, and the other functions turn them into pixel rectangles, ring
 * values and texts. Display coordinates are in millimetres from the target's centre with y growing
 * downwards, while pixel rectangles count from the image's corner at 20 pixels per millimetre.
 * Several tests are tables of inputs and expected results, so a further target or machine type
 * means a further row. The text tests need the German default locale, which a fixture sets and
 * takes back.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "target/target_geometry.h"

using namespace ovilar;

namespace {

// The default locale holds for the whole process, so the destructor puts the C locale back;
// otherwise tests run afterwards would format numbers the German way.
class GermanLocale : public ::testing::Test {
protected:
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() override { QLocale::setDefault(QLocale::c()); }
};

TEST(TargetGeometry, FourTypesWithTheirNumbers) {
    struct Case {
        int type;
        int imageSize;
        // The columns hang together. Diameters grow by twice the ring width per ring, so type 1
        // has 0.5 + 9 * 5 = 45.5 for ring 1 and 0.5 + 2 * 5 = 10.5 for number 8. The image is
        // twice the centre wide at 20 pixels per millimetre: 2 * 25 * 20 = 1000.
        double centre, ringWidth, d10, d1, calibre;
        int numberPoints;
        int rings, numbers;
        int firstWhiteNumber;
        double diameterOfNumber8;
    };
    const Case cases[] = {
        {1, 1000, 25, 2.5, 0.5, 45.5, 4.5, 20, 10, 8, 4, 10.5},
        {2, 3400, 85, 8, 11.5, 155.5, 4.6, 60, 11, 8, 7, 43.5},
        {3, 2400, 60, 4.5, 4.5, 85.5, 4.5, 40, 10, 9, 6, 22.5},
        {4, 5000, 125, 8, 10.4, 154.4, 4.5, 70, 12, 8, 4, 42.4},
    };
    for (const Case& c : cases) {
        const std::optional<TargetGeometry> g = GeometryFor(c.type);
        ASSERT_TRUE(g) << c.type;
        EXPECT_EQ(g->imageSize(), c.imageSize) << c.type;
        EXPECT_DOUBLE_EQ(g->centre(), c.centre) << c.type;
        EXPECT_DOUBLE_EQ(g->ringWidth, c.ringWidth) << c.type;
        EXPECT_DOUBLE_EQ(g->diameter10, c.d10) << c.type;
        EXPECT_DOUBLE_EQ(g->diameter1, c.d1) << c.type;
        EXPECT_DOUBLE_EQ(g->calibre, c.calibre) << c.type;
        EXPECT_EQ(g->numberPointSize(), c.numberPoints) << c.type;
        EXPECT_EQ(g->rings.size(), c.rings) << c.type;
        // Must stop the test on a mismatch, because numbers[7] is read below.
        ASSERT_EQ(g->numbers.size(), c.numbers) << c.type;
        EXPECT_DOUBLE_EQ(g->rings.first().diameter, c.d1) << "outermost first, type " << c.type;
        EXPECT_DOUBLE_EQ(g->numbers[7].diameter, c.diameterOfNumber8) << c.type;
        for (const RingNumber& n : g->numbers)
            EXPECT_EQ(n.white, n.number >= c.firstWhiteNumber) << c.type << " number " << n.number;
    }
    EXPECT_FALSE(GeometryFor(0));
    EXPECT_FALSE(GeometryFor(7));
}

TEST(TargetGeometry, RingKindsInDrawingOrder) {
    const TargetGeometry g = *GeometryFor(1);
    QList<RingKind> kinds;
    for (const TargetRing& r : g.rings)
        kinds.append(r.kind);
    // Rings 1 to 3 are outlines, 4 to 9 black, and the ten comes last. The change to black at ring
    // 4 goes with the first white number, 4, in the table above.
    const QList<RingKind> expected{RingKind::Outline,     RingKind::Outline, RingKind::Outline,
                                   RingKind::Black,       RingKind::Black,   RingKind::Black,
                                   RingKind::Black,       RingKind::Black,   RingKind::Black,
                                   RingKind::WhiteOnWhite};
    EXPECT_EQ(kinds, expected);
    // Type 4: the circle 112.4 is drawn black but carries no number.
    const TargetGeometry g4 = *GeometryFor(4);
    // 112.4 lies between ring 3 (10.4 + 7 * 16 = 122.4) and ring 4 (106.4), so this extra circle
    // moves the rings inside it one index further.
    EXPECT_EQ(g4.rings[3].diameter, 112.4);
    for (const RingNumber& n : g4.numbers)
        EXPECT_NE(n.diameter, 112.4);
}

TEST(TargetGeometry, PixelsRoundHalvesToEven) {
    EXPECT_EQ(MmToPixels(0.125), 2);  // 2.5
    EXPECT_EQ(MmToPixels(0.375), 8);  // 7.5
    EXPECT_EQ(MmToPixels(-0.125), -2);
    EXPECT_EQ(MmToPixels(0.126), 3);
    const TargetGeometry g = *GeometryFor(1);
    // The centre is at 25 * 20 = 500 and the radius is 22.75 * 20 = 455, which gives 45 and 955.
    EXPECT_EQ(RingBounds(g, 45.5), QRect(QPoint(45, 45), QPoint(955, 955)));
    // A shot 0.125 mm right of the centre: left edge 457.5 -> 458, right edge 547.5 -> 548.
    EXPECT_EQ(ShotBounds(g, 0.125, 0), QRect(QPoint(458, 455), QPoint(548, 545)));
}

TEST(TargetGeometry, RingValuesFromPositions) {
    struct Case {
        int type;
        double d;
        bool zehntel;
        double ringwert;
    };
    // A ring counts as soon as the shot's edge touches it. For type 1 the ten reaches to (0.5 +
    // 4.5) / 2 = 2.5 mm and the one to 2.5 + 9 * 2.5 = 25 mm; for type 2 the limits are 8.05 and
    // 80.05. Inside the ten the value falls evenly from 10.9 to 10.0, so 1.25 mm gives 10.45, cut
    // to 10.4 when tenths are asked for.
    const Case cases[] = {
        {1, 0, false, 10.9},    {1, 1.25, false, 10.45}, {1, 1.25, true, 10.4},
        {1, 2.5, false, 10.0},  {1, 25, false, 1.0},     {1, 25.1, false, 0},
        {2, 8.05, false, 10.0}, {2, 80.05, false, 1.0},  {2, 80.06, false, 0},
        {2, 80.05, true, 1.0},  {4, 0, true, 10.9},
    };
    for (const Case& c : cases) {
        const TargetGeometry g = *GeometryFor(c.type);
        const RingwertTeiler r = CalcRingwert(g, c.d, 0, c.zehntel);
        EXPECT_NEAR(r.ringwert, c.ringwert, 1e-9) << "type " << c.type << " d " << c.d;
        EXPECT_NEAR(r.teiler, c.d * 100, 1e-9);
        // Whole rings are cut, never rounded, and 1.0 must not become 0 on the way.
        EXPECT_EQ(int(ScoreOf(r.ringwert, false)), int(c.ringwert)) << c.type << " d " << c.d;
    }
    // The direction does not matter, only the distance.
    EXPECT_NEAR(CalcRingwert(*GeometryFor(1), 0.75, -1.0, false).ringwert, 10.45, 1e-9);
}

TEST(TargetGeometry, StoredCoordinatesToTheScreenAndBack) {
    struct Case {
        std::uint8_t machine;
        const char* turn;
        double x, y;
        double displayX, displayY;
    };
    // The turn is a quarter counterclockwise and acts before y is flipped: (100, 200) becomes
    // (-200, 100) and then (-2, -1) on the screen.
    const Case cases[] = {
        {1, "N", 100, 200, 1, -2},      // SAM4000: 1/100 mm, above the centre
        {1, "J", 100, 200, -2, -1},     // turned for the air rifle target
        {3, "N", 1.5, -0.5, 1.5, 0.5},  // RIKA SAG1: mm, below the centre
        {4, "J", 1.5, -0.5, 1.5, 0.5},  // the turn is for machine type 1 only
        {5, "N", 2, 3, 2, -3},
        {0, "N", 2, 3, 2, 3},  // unknown machines are taken as they come
    };
    for (const Case& c : cases) {
        const QPointF p = ShotToDisplay(c.x, c.y, c.machine, QLatin1String(c.turn));
        EXPECT_DOUBLE_EQ(p.x(), c.displayX) << int(c.machine) << c.turn;
        EXPECT_DOUBLE_EQ(p.y(), c.displayY) << int(c.machine) << c.turn;
        const QPointF back = DisplayToShot(p.x(), p.y(), c.machine, QLatin1String(c.turn));
        EXPECT_DOUBLE_EQ(back.x(), c.x) << int(c.machine) << c.turn;
        EXPECT_DOUBLE_EQ(back.y(), c.y) << int(c.machine) << c.turn;
    }
    // The circle's bounds lead back to the position it was drawn for, to within a pixel.
    const TargetGeometry g = *GeometryFor(2);
    // Rounding moves an edge by at most half a pixel, 0.025 mm, so the tolerance of 0.05 mm holds.
    const QPointF p = DisplayPositionOf(g, ShotBounds(g, 12.3, -4.56));
    EXPECT_NEAR(p.x(), 12.3, 0.05);
    EXPECT_NEAR(p.y(), -4.56, 0.05);
}

TEST(TargetGeometry, DirectionCountsCounterClockwiseFromTheRight) {
    EXPECT_DOUBLE_EQ(Richtung(1, 0), 0);
    EXPECT_DOUBLE_EQ(Richtung(0, -1), 90);  // up: y grows downwards on the screen
    EXPECT_DOUBLE_EQ(Richtung(-1, 0), 180);
    EXPECT_DOUBLE_EQ(Richtung(0, 1), 270);
    EXPECT_NEAR(Richtung(1, -1), 45, 1e-9);
}

TEST_F(GermanLocale, ValueTextsOfTheShotTable) {
    // The prefix marks a ten near the centre: 10.4 has it, 10.1 does not. Without tenths the value
    // is cut, so 9.8 shows as 9.
    EXPECT_EQ(RingText(10.45, false), QStringLiteral("i- 10"));
    EXPECT_EQ(RingText(10.4, true), QStringLiteral("i- 10,4"));
    EXPECT_EQ(RingText(10.1, true), QStringLiteral("10,1"));
    EXPECT_EQ(RingText(9.8, false), QStringLiteral("9"));
    EXPECT_EQ(RingText(0, false), QStringLiteral("0"));
    EXPECT_EQ(ZehntelText(9.8, 245, false), QStringLiteral("9,8"));
    EXPECT_EQ(ZehntelText(9.8, 245, true), QStringLiteral("9,8\n245,00"));
    EXPECT_EQ(ZehntelText(3.2, 1999.5, true), QStringLiteral("3,2\n1.999,50"));
    EXPECT_EQ(ScoreText(98, true), QStringLiteral("98,0"));
    EXPECT_EQ(ScoreText(98.9, false), QStringLiteral("98"));
}

TEST(TargetGeometry, MedianCrosshairAndAutoZoom) {
    QList<QRect> circles;
    for (int x : {10, 20, 30, 40})
        circles.append(QRect(QPoint(x - 5, 95), QPoint(x + 5, 105)));
    // With an even count the median is the mean of the two middle centres: (20 + 30) / 2 = 25.
    EXPECT_EQ(MedianCentre(circles), QPoint(25, 100));
    EXPECT_EQ(CircleCentre(QRect(QPoint(0, 0), QPoint(91, 91))), QPoint(46, 46));  // 45.5 -> 46

    const TargetGeometry g = *GeometryFor(1);
    // The largest teiler 250 (2.5 mm) plus two rings on each side of the centre.
    EXPECT_EQ(AutoZoomRect(g, 250), QRect(QPoint(350, 350), QPoint(650, 650)));
}

}  // namespace
