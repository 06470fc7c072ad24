/*
 * Gives target tests a demo season together with the ids of one report, so that a test can change
 * the competition, store shots and read rows back by id. TargetSeason looks the ids up once, on
 * construction. SharedTargetSeason keeps one such season for a whole suite and resets the shots
 * and the competition before a test runs. Other changes to the season stay for the suite's later
 * tests.
 */
#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "machines/shot_records.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {

// A demo season (air rifle, 4 series of 10 shots) with one home and one guest shooter of a
// report picked out, and no stored shots.
struct TargetSeason {
    TargetSeason() : season(DemoAt(11)) {
        // The look-ups below bind headerId, so it has to be read first. ORDER BY with FIRST 1
        // takes the lowest id, which keeps the choice the same from run to run.
        headerId = season
                       .value(QStringLiteral("SELECT FIRST 1 ERGEBNISHEADERID FROM "
                                             "ERGEBNISMELDUNGHEADER ORDER BY ERGEBNISHEADERID"))
                       .toInt();
        const QString shooter = QStringLiteral(
            "SELECT FIRST 1 ERGEBNISMELDUNGID FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :H "
            "AND ERGEBNISTYP = :T ORDER BY ERGEBNISMELDUNGID");
        heim = season.value(shooter, {{QStringLiteral("H"), headerId}, {QStringLiteral("T"), "H"}})
                   .toInt();
        gast = season.value(shooter, {{QStringLiteral("H"), headerId}, {QStringLiteral("T"), "G"}})
                   .toInt();
        wettkaempfeId = season
                            .value(QStringLiteral("SELECT WETTKAEMPFEID FROM "
                                                  "ERGEBNISMELDUNGHEADER WHERE "
                                                  "ERGEBNISHEADERID = :H"),
                                   {{QStringLiteral("H"), headerId}})
                            .toInt();
    }

    // Sets the competition of the picked report.
    void setCompetition(const QVariant& scheibentyp, int serien, int schussProSerie,
                        bool zehntel = false) {
        season.dm.Execute(QStringLiteral("UPDATE WETTKAEMPFE SET SCHEIBENTYP = :T, SERIEN = :N, "
                                         "SCHUSSPROSERIE = :S WHERE WETTKAEMPFEID = :W"),
                          {{QStringLiteral("T"), scheibentyp},
                           {QStringLiteral("N"), serien},
                           {QStringLiteral("S"), schussProSerie},
                           {QStringLiteral("W"), wettkaempfeId}});
        // Decimal scoring is kept in the report's header, not with the competition. A call without
        // `zehntel` writes N and so turns an earlier J off.
        season.dm.Execute(
            QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET ZENTELWERTUNG = :Z "
                           "WHERE ERGEBNISHEADERID = :H"),
            {{QStringLiteral("Z"), zehntel ? "J" : "N"}, {QStringLiteral("H"), headerId}});
    }

    // The column name goes into the statement's text, since an SQL parameter can stand only for a
    // value; the id is bound.
    QVariant rowValue(const char* column, int ergebnismeldungId) {
        return season.value(QStringLiteral("SELECT %1 FROM ERGEBNISMELDUNG WHERE "
                                           "ERGEBNISMELDUNGID = :ID")
                                .arg(QLatin1String(column)),
                            {{QStringLiteral("ID"), ergebnismeldungId}});
    }
    QString flag(const char* column, int ergebnismeldungId) {
        return rowValue(column, ergebnismeldungId).toString().trimmed();
    }

    // (EINSCHUSS, SERIE) of a shooter's rows in shot order.
    QList<std::pair<int, int>> numbering(int ergebnismeldungId) {
        QSqlQuery q = season.dm.Execute(
            QStringLiteral("SELECT EINSCHUSS, SERIE FROM KOORDINATEN WHERE ERGEBNISMELDUNGID = "
                           ":ID ORDER BY EINSCHUSS"),
            {{QStringLiteral("ID"), ergebnismeldungId}});
        QList<std::pair<int, int>> result;
        while (q.next())
            result.append({q.value(0).toInt(), q.value(1).toInt()});
        return result;
    }

    TempSeason season;
    int headerId = 0;
    int heim = 0;
    int gast = 0;
    int wettkaempfeId = 0;
};

// A test base whose tests share one TargetSeason: every test starts without stored shots and
// with 4 series of 10 air rifle shots, scored in whole rings.
template <class Base = ::testing::Test>
class SharedTargetSeason : public Base {
protected:
    // googletest calls this before it constructs the suite's first fixture, so `shared` is set
    // when `target` binds to it. A derived class with its own SetUpTestSuite hides this one and
    // has to call it.
    static void SetUpTestSuite() { shared = new TargetSeason; }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // An override has to call this, or the shots and the layout of the test before remain.
    void SetUp() override {
        target.season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
        target.setCompetition(1, 4, 10);
    }

    static inline TargetSeason* shared = nullptr;
    TargetSeason& target = *shared;
};

// Shots as a DISAG RM delivers them: mm, Y upwards.
inline TKoordinatenArray Shots(QList<double> ringwerte, double x = 0.5, double y = 0.25) {
    // Ring values and position are independent: Shots({9.8, 7.1}) gives two shots, both at x 0.5
    // and y 0.25.
    TKoordinatenArray shots;
    for (double r : ringwerte)
        shots.append({1.0, r, 100, x, y, 0});
    return shots;
}

}  // namespace ovilar::test
