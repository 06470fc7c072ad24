/*
 * Checks how delivered shots reach the database: numbering, series, capacity, ring totals and what
 * is kept when a shot is stored again. Most tests send shots through StoreDelivery for a home or
 * guest shooter of a shared season and then read back the rows, the shooter's RINGE total or the
 * returned Delivery. Others call the lower-level storage functions directly. Numbering continues
 * from the rows already stored, so the order of the deliveries within a test decides the expected
 * numbers.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>

#include <limits>

#include "target/shot_storage.h"
#include "target_fixture.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

const QString kAlle = QStringLiteral("Es sind bereits alle Schuss aufgenommen!");
const QString kKeinSchuetze = QStringLiteral("Bitte zuerst ein Schützen auswählen!");

class ShotStorage : public SharedTargetSeason<> {
protected:
    // The default -2 stands for the home shooter. It has to differ from -1, which a test passes on
    // unchanged to mean that no shooter is selected.
    Delivery deliver(const TKoordinatenArray& shots, int shooter = -2) {
        return StoreDelivery(target.season.dm, shooter == -2 ? target.heim : shooter, shots,
                             maschinentyp::DisagRM);
    }

    ScriptedInteraction ui;
};

TEST_F(ShotStorage, ShotsAreNumberedIntoSeriesAcrossDeliveries) {
    // Single shots: 1 to 10 in series 1, the eleventh in series 2.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(deliver(Shots({9.0})).outcome, Delivery::Stored);
    QList<std::pair<int, int>> expected;
    for (int i = 1; i <= 11; ++i)
        expected.append({i, i <= 10 ? 1 : 2});
    EXPECT_EQ(target.numbering(target.heim), expected);

    // Up to 15, then a delivery of ten: 16 to 25, all in the series of its first shot.
    deliver(Shots({9, 9, 9, 9}));
    // Shots 1 to 15 are stored, so the first of these is number 16 and belongs to series 2. Number
    // 21 would start series 3 if it came alone, but a delivery is not split.
    const Delivery ten = deliver(Shots(QList<double>(10, 9.5)));
    ASSERT_EQ(ten.queued.size(), 10);
    const auto numbers = target.numbering(target.heim);
    ASSERT_EQ(numbers.size(), 25);
    // Index i holds shot number i + 1, so indexes 15 to 24 are the ten shots of the last delivery.
    for (int i = 15; i < 25; ++i)
        EXPECT_EQ(numbers[i], std::make_pair(i + 1, 2));
    // The outcome is reported through the returned Delivery; storing must not open a dialog of its
    // own.
    EXPECT_TRUE(ui.entries.isEmpty());
}

TEST_F(ShotStorage, AFullTargetOrNoShooterStoresNothing) {
    // The layout holds 4 x 10 = 40 shots, so 39 leave exactly one place.
    deliver(Shots(QList<double>(39, 9.0)));
    // Shot 40 still fits; the second shot of the delivery has no place and is not counted.
    const Delivery last = deliver(Shots({9, 10}));
    EXPECT_EQ(last.outcome, Delivery::Stored);
    EXPECT_EQ(last.queued.size(), 1);
    EXPECT_EQ(last.message, QStringLiteral("Die Maschine hat 1 Schuss mehr geliefert, als 4 "
                                           "Serien zu je 10 Schuss fassen. Sie wurden nicht "
                                           "gespeichert."));
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 40);
    // 40 shots of 9 rings make 360; the rejected 10 would have raised the total to 370.
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 360);

    const Delivery full = deliver(Shots({10.0}));
    EXPECT_EQ(full.outcome, Delivery::Full);
    EXPECT_EQ(full.message, kAlle);
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 40);

    const Delivery nobody = deliver(Shots({10.0}), -1);
    EXPECT_EQ(nobody.outcome, Delivery::NoShooter);
    EXPECT_EQ(nobody.message, kKeinSchuetze);

    // A competition without its series layout has room for no shot at all.
    target.setCompetition(1, 0, 10);
    // Zero series of ten shots give a capacity of 0, so even the first shot finds the target full.
    EXPECT_EQ(deliver(Shots({10.0}), target.gast).outcome, Delivery::Full);
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.gast), 0);
}

TEST_F(ShotStorage, ADeliveryThatFailsHalfwayLeavesNothingStored) {
    deliver(Shots({9.0}));
    // The database refuses the fifth shot of the shooter, the fourth of the next delivery.
    Tdm1& dm = target.season.dm;
    // The exception has to exist before the trigger that names it can be created.
    dm.Execute(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused'"));
    dm.Execute(
        QStringLiteral("CREATE TRIGGER TEST_REFUSE_FIFTH FOR KOORDINATEN BEFORE INSERT AS "
                       "BEGIN IF (NEW.EINSCHUSS = 5) THEN EXCEPTION TEST_REFUSED; END"));
    // Runs even when an assertion or an exception leaves the test early, so the season shared with
    // other tests loses the trigger. The trigger goes first because it depends on the exception.
    const auto dropTrigger = qScopeGuard([&dm] {
        dm.Execute(QStringLiteral("DROP TRIGGER TEST_REFUSE_FIFTH"));
        dm.Execute(QStringLiteral("DROP EXCEPTION TEST_REFUSED"));
    });
    // The delivery would take numbers 2 to 6. Numbers 2, 3 and 4 are accepted before 5 is refused,
    // so a count of 1 afterwards shows that these three were rolled back.
    EXPECT_THROW(deliver(Shots({9, 9, 9, 9, 9})), DatabaseError);
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 1);
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 9);
    // The trigger is still active, but this shot gets number 2, because the failed delivery used
    // up no numbers. The total becomes 9 + 8 = 17.
    EXPECT_EQ(deliver(Shots({8.0})).queued.size(), 1) << "the next delivery goes in";
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 17);
}

TEST_F(ShotStorage, AnEmptyDeliveryKeepsTheTotal) {
    deliver(Shots({9.9, 10.4}));
    // No shots is not an error: the outcome is Stored with nothing queued, and the total stays at
    // 9 + 10 = 19 whole rings.
    const Delivery empty = deliver({});
    EXPECT_EQ(empty.outcome, Delivery::Stored);
    EXPECT_TRUE(empty.queued.isEmpty());
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 19);
}

TEST_F(ShotStorage, RingTotalWholeRingsOrTenths) {
    // Non-zero values are planted in both columns so that the checks below can see storing reset
    // them to 0.
    target.season.dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET PRAEZISSION = 50, DUELL "
                                            "= 40 WHERE ERGEBNISMELDUNGID = :ID"),
                             {{QStringLiteral("ID"), target.heim}});
    deliver(Shots({9.9, 10.4}));
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 19);
    EXPECT_EQ(target.rowValue("PRAEZISSION", target.heim).toInt(), 0);
    EXPECT_EQ(target.rowValue("DUELL", target.heim).toInt(), 0);
    // A further delivery counts the stored shots and its own the same way.
    deliver(Shots({8.7}));
    // Each shot is cut to whole rings before adding: 9 + 10 + 8 = 27. Cutting the sum 9.9 + 10.4 +
    // 8.7 = 29.0 instead would give 29.
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 27);

    target.setCompetition(1, 4, 10, true);
    EXPECT_TRUE(ReadReportHeader(target.season.dm, target.headerId)->zehntel);
    // An empty delivery still recomputes the total, so the stored shots are now counted in tenths:
    // 9.9 + 10.4 + 8.7 = 29.
    deliver({});
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 29);
    deliver(Shots({10.1}));
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 39.1);

    // The database keeps the team result of the header in step.
    const double heimRinge = target.season
                                 .value(QStringLiteral("SELECT HEIM_RINGE FROM "
                                                       "ERGEBNISMELDUNGHEADER WHERE "
                                                       "ERGEBNISHEADERID = :H"),
                                        {{QStringLiteral("H"), target.headerId}})
                                 .toDouble();
    // Only home rows with MW = 'J' are summed, since those make up the team result.
    const double sum = target.season
                           .value(QStringLiteral("SELECT SUM(RINGE) FROM ERGEBNISMELDUNG WHERE "
                                                 "ERGEBNISHEADERID = :H AND ERGEBNISTYP = 'H' "
                                                 "AND MW = 'J'"),
                                  {{QStringLiteral("H"), target.headerId}})
                           .toDouble();
    EXPECT_DOUBLE_EQ(heimRinge, sum);
}

TEST_F(ShotStorage, StoringAShotNumberAgainOverwritesItsMachineValues) {
    Tdm1& dm = target.season.dm;
    // The last argument is the shot number. Together with the shooter it identifies the row, so
    // the second call with number 1 updates this row and returns its id.
    const int id = StoreKoordinate(dm, target.heim, 1, QStringLiteral("J"), 1,
                                   {1.0, 9.5, 120, 1.2, 0.0, 0}, maschinentyp::DisagRM, 1);
    const int again = StoreKoordinate(dm, target.heim, 7, QStringLiteral("N"), 3,
                                      {2.0, 8.1, 450, -4.5, 0.5, 0}, maschinentyp::SAM4000, 1);
    EXPECT_EQ(again, id);
    const TInputArray rows = GetKoordinaten(dm, target.heim);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].Ringwert, 8.1);
    EXPECT_DOUBLE_EQ(rows[0].X, -4.5);
    EXPECT_EQ(rows[0].Maschinentyp, maschinentyp::SAM4000);
    // Series, turn flag and target type stay as first stored.
    EXPECT_EQ(rows[0].Serie, 1);
    EXPECT_EQ(rows[0].Scheibedrehen, QStringLiteral("J"));
    EXPECT_EQ(rows[0].Scheibentyp, 1);
    EXPECT_FALSE(rows[0].Moved);
    dm.Execute(QStringLiteral("UPDATE KOORDINATEN SET MOOVED = 'J'"));
    EXPECT_TRUE(GetKoordinaten(dm, target.heim)[0].Moved);
}

TEST_F(ShotStorage, TeilerIsReadByMachineType) {
    Tdm1& dm = target.season.dm;
    int shot = 0;
    // Each shot needs its own number, or the four calls would overwrite one row. All store 1234;
    // reading returns it unchanged for machines 1 and 4, divided by ten for 5, and 0 for 9.
    for (std::uint8_t machine : {1, 4, 5, 9})
        StoreKoordinate(dm, target.heim, 1, QStringLiteral("N"), 1, {1.0, 9.0, 1234, 0, 0, 0},
                        machine, ++shot);
    QList<double> teiler;
    for (const TInputRecord& r : GetKoordinaten(dm, target.heim))
        teiler.append(r.Teiler);
    EXPECT_EQ(teiler, (QList<double>{1234, 1234, 123.4, 0}));
}

TEST_F(ShotStorage, TheTurnFlagFollowsTheTargetType) {
    deliver(Shots({9.0}));
    // Changing the type after the first delivery shows that the flag is fixed when a shot is
    // stored: the home shooter's row keeps J.
    target.setCompetition(2, 4, 10);
    deliver(Shots({9.0}), target.gast);
    EXPECT_EQ(GetKoordinaten(target.season.dm, target.heim)[0].Scheibedrehen, QStringLiteral("J"));
    EXPECT_EQ(GetKoordinaten(target.season.dm, target.gast)[0].Scheibedrehen, QStringLiteral("N"));
}

TEST_F(ShotStorage, NumbersThatAreNoNumbersCountAsZero) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The second value is the ring value, the third the Teiler and the fourth X. The infinite ring
    // value counts as 0, so the total is 9 + 0 = 9.
    const Delivery d = deliver({{nan, 9.5, inf, nan, -inf, 0}, {1.0, inf, 10, 1e300, 0, 0}});
    ASSERT_EQ(d.outcome, Delivery::Stored);
    const TInputArray rows = GetKoordinaten(target.season.dm, target.heim);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0].X, 0);
    EXPECT_DOUBLE_EQ(rows[1].Ringwert, 0);
    EXPECT_DOUBLE_EQ(rows[1].X, 1e300);  // far off, but a number
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 9);
}

TEST_F(ShotStorage, TheLastSeriesIsDeletedAndNumberingContinues) {
    Tdm1& dm = target.season.dm;
    // A shooter without shots has last series 0, one below the first real series.
    EXPECT_EQ(GetLastSerieNo(dm, target.heim), 0);
    deliver(Shots(QList<double>(10, 9.0)));
    deliver(Shots(QList<double>(5, 9.0)));
    EXPECT_EQ(GetLastSerieNo(dm, target.heim), 2);
    // Shots 11 to 15 go and ten remain, so the next shot is number 11 again and reopens series 2.
    DeleteSerie(dm, target.heim, 2);
    EXPECT_EQ(CountEinschuesse(dm, target.heim), 10);
    deliver(Shots({8.0}));
    EXPECT_EQ(target.numbering(target.heim).last(), std::make_pair(11, 2));
}

TEST_F(ShotStorage, MarksAndSeriesLayout) {
    Tdm1& dm = target.season.dm;
    // The first flag sets or clears the named mark, the second one is written to MW. Both are
    // stored as J or N.
    SetShooterMark(dm, target.gast, ShooterMark::SE, true, false);
    EXPECT_EQ(target.flag("SE", target.gast), QStringLiteral("J"));
    EXPECT_EQ(target.flag("MW", target.gast), QStringLiteral("N"));
    SetShooterMark(dm, target.gast, ShooterMark::AK, false, true);
    EXPECT_EQ(target.flag("AK", target.gast), QStringLiteral("N"));
    EXPECT_EQ(target.flag("MW", target.gast), QStringLiteral("J"));

    // The layout is changed through the competition's id but read back through the report header's
    // id.
    UpdateSerien(dm, target.wettkaempfeId, 6, 5);
    const std::optional<ReportHeaderRow> header = ReadReportHeader(dm, target.headerId);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->serien, 6);
    EXPECT_EQ(header->schussProSerie, 5);
    // An unknown header id gives an empty optional instead of throwing.
    EXPECT_FALSE(ReadReportHeader(dm, -5));
}

}  // namespace
