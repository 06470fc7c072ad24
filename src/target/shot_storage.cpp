/*
 * Moves shots between the readers' records and the KOORDINATEN rows and keeps the shooter's ring
 * total, RINGE in ERGEBNISMELDUNG, beside them. StoreDelivery is the main path: it reads the
 * layout and the highest shot number through ReadShooterCompetition, inserts the shots with one
 * prepared KoordinatenInserter, writes the new total and hands back the same shots for the draw
 * queue. StoreMovedShot changes one existing row and has UpdateRinge count the total again from
 * the rows. Both run in a transaction. StoreKoordinate and DeleteSerie leave RINGE as it is, so
 * UpdateRinge has to follow them when the total must match the rows.
 */
#include "shot_storage.h"

#include <QSqlRecord>
#include <QVariant>

#include <cmath>

#include "common/interaction.h"
#include "common/utils.h"
#include "db/records.h"
#include "target/target_geometry.h"

namespace ovilar {

namespace {

// The key is the placeholder name, so a statement run with this map must call its parameter
// :ERGEBNISMELDUNGID.
QVariantMap Shooter(int ergebnismeldungId) {
    return {{column::ERGEBNISMELDUNGID, ergebnismeldungId}};
}

// A reader that sends "nan" or "inf" must not put them into the stored rows or the totals;
// they count like any other unreadable machine number.
double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Flag columns are CHAR and come back padded with blanks.
bool IsJ(const QVariant& flag) {
    // A NULL flag becomes an empty string here and counts as not set.
    return flag.toString().trimmed() == QLatin1String("J");
}

// NULL arrives from MAX over no rows and from the LEFT JOIN of a result without a competition;
// both read as 0.
int IntOrZero(const QSqlQuery& q, int column) {
    return q.value(column).isNull() ? 0 : q.value(column).toInt();
}

// The value of a one-value query about a shooter's shots; 0 when there are none.
int ShooterValue(Tdm1& dm, const QString& sql, int ergebnismeldungId) {
    // An aggregate gives one row even when the shooter has no shots, so "none" comes as a NULL
    // value and is turned into 0 by IntOrZero, not by the missing row.
    QSqlQuery q = dm.Execute(sql, Shooter(ergebnismeldungId));
    return q.next() ? IntOrZero(q, 0) : 0;
}

// The columns a machine delivers for a shot.
QVariantMap MachineValues(const TKoordinate& shot, std::uint8_t maschinentyp) {
    // The INSERT and the overwriting UPDATE share this map, so its keys have to match the
    // placeholders of both. Every number passes through Finite before it is bound.
    return {{column::MASCHINENTYP, int(maschinentyp)},
            {column::TEILERFAKTOR, Finite(shot.TeilerFaktor)},
            {column::RINGWERT, Finite(shot.Ringwert)},
            {column::TEILER, Finite(shot.Teiler)},
            {QStringLiteral("X"), Finite(shot.X)},
            {QStringLiteral("Y"), Finite(shot.Y)}};
}

// A shot's share of the ring total: whole rings unless tenths are counted.
double CountedRings(double ringwert, bool zehntel) {
    // The cut is made per shot, before adding: 10.4 and 9.8 count 20.2 with tenths and 10 + 9 = 19
    // without. ReadShooterCompetition does the same with SUM(TRUNC(...)), so a total read there
    // can be carried on with this function.
    return zehntel ? ringwert : std::trunc(ringwert);
}

// dsUpdateRinge
void WriteRinge(Tdm1& dm, int ergebnismeldungId, double sum) {
    // Adding tenths as doubles leaves tiny remainders, hence RemoveBinaryNoise before the value is
    // bound. PRAEZISSION and DUELL are reset with every total written here.
    QVariantMap params = Shooter(ergebnismeldungId);
    params.insert(column::RINGE, RemoveBinaryNoise(sum));
    dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = :RINGE, PRAEZISSION = 0, "
                              "DUELL = 0 WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
               params);
}

}  // namespace

// The generator supplies the key inside the INSERT and RETURNING hands it back, so no second query
// is needed to learn the new id. MOOVED starts as 'N'; only StoreMovedShot sets it to 'J'.
KoordinatenInserter::KoordinatenInserter(Tdm1& dm, int ergebnismeldungId)
    : insert_(dm, QStringLiteral("INSERT INTO KOORDINATEN (KOORDINATENID, ERGEBNISMELDUNGID, "
                                 "MASCHINENTYP, SERIE, EINSCHUSS, SCHEIBENTYP, TEILERFAKTOR, "
                                 "RINGWERT, TEILER, X, Y, MOOVED, SCHEIBEDREHEN) VALUES "
                                 "(GEN_ID(GEN_KOORDINATEN_ID, 1), :ERGEBNISMELDUNGID, "
                                 ":MASCHINENTYP, :SERIE, :EINSCHUSS, :SCHEIBENTYP, :TEILERFAKTOR, "
                                 ":RINGWERT, :TEILER, :X, :Y, 'N', :SCHEIBEDREHEN) "
                                 "RETURNING KOORDINATENID")),
      ergebnismeldungId_(ergebnismeldungId) {}

int KoordinatenInserter::Insert(int serie, const QString& scheibedrehen, int scheibentyp,
                                const TKoordinate& shot, std::uint8_t maschinentyp, int einschuss) {
    // Machine values and the row's own values together fill the twelve placeholders less the ones
    // the statement sets itself; a key left out here would leave a placeholder unbound.
    QVariantMap values = MachineValues(shot, maschinentyp);
    values.insert({{column::ERGEBNISMELDUNGID, ergebnismeldungId_},
                   {column::SERIE, serie},
                   {column::EINSCHUSS, einschuss},
                   {column::SCHEIBENTYP, scheibentyp},
                   {column::SCHEIBEDREHEN, scheibedrehen}});
    QSqlQuery& inserted = insert_.run(values);
    // Without a returned row there is no id to queue the shot under. The exception leaves
    // StoreDelivery before its commit.
    if (!inserted.next())
        throw DatabaseError(QStringLiteral("Der Generator liefert keinen Wert."));
    const int id = inserted.value(0).toInt();
    // The id is read first because finish() gives up the result; that frees the prepared statement
    // for the next shot's run.
    inserted.finish();
    return id;
}

int StoreKoordinate(Tdm1& dm, int ergebnismeldungId, int serie, const QString& scheibedrehen,
                    int scheibentyp, const TKoordinate& shot, std::uint8_t maschinentyp,
                    int einschuss) {
    // cuExistKoordinate
    QSqlQuery exist = dm.Execute(
        QStringLiteral("SELECT KOORDINATENID FROM KOORDINATEN WHERE ERGEBNISMELDUNGID = "
                       ":ERGEBNISMELDUNGID AND EINSCHUSS = :EINSCHUSS"),
        {{column::ERGEBNISMELDUNGID, ergebnismeldungId}, {column::EINSCHUSS, einschuss}});
    // The shot number identifies the row within a shooter. An id of 0 stands for "not stored yet"
    // and leads to the insert below.
    if (const int existing = exist.next() ? exist.value(0).toInt() : 0; existing > 0) {
        // dsUpdateKoordinate: series, turn flag, target type and the moved mark stay.
        QVariantMap values = MachineValues(shot, maschinentyp);
        values.insert(column::KOORDINATENID, existing);
        dm.Execute(QStringLiteral("UPDATE KOORDINATEN SET MASCHINENTYP = :MASCHINENTYP, "
                                  "TEILERFAKTOR = :TEILERFAKTOR, RINGWERT = :RINGWERT, "
                                  "TEILER = :TEILER, X = :X, Y = :Y "
                                  "WHERE KOORDINATENID = :KOORDINATENID"),
                   values);
        return existing;
    }
    // This inserter prepares its statement for a single shot; for many shots one inserter should
    // be kept, as StoreDelivery does.
    return KoordinatenInserter(dm, ergebnismeldungId)
        .Insert(serie, scheibedrehen, scheibentyp, shot, maschinentyp, einschuss);
}

// Reads layout, scoring mode, highest shot number and total in one statement. A result row without
// its header yields nullopt through the inner join, while a header without a competition still
// yields a row, with 0 for target type, series and shots per series; StoreDelivery then finds no
// room.
std::optional<ShooterCompetition> ReadShooterCompetition(Tdm1& dm, int ergebnismeldungId) {
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT W.SCHEIBENTYP, W.SERIEN, W.SCHUSSPROSERIE, H.ZENTELWERTUNG, "
                       "(SELECT MAX(K.EINSCHUSS) FROM KOORDINATEN K WHERE "
                       "K.ERGEBNISMELDUNGID = E.ERGEBNISMELDUNGID), "
                       "(SELECT SUM(K.RINGWERT) FROM KOORDINATEN K WHERE "
                       "K.ERGEBNISMELDUNGID = E.ERGEBNISMELDUNGID), "
                       "(SELECT SUM(TRUNC(K.RINGWERT)) FROM KOORDINATEN K WHERE "
                       "K.ERGEBNISMELDUNGID = E.ERGEBNISMELDUNGID) "
                       "FROM ERGEBNISMELDUNG E JOIN ERGEBNISMELDUNGHEADER H ON "
                       "H.ERGEBNISHEADERID = E.ERGEBNISHEADERID LEFT JOIN WETTKAEMPFE W ON "
                       "W.WETTKAEMPFEID = H.WETTKAEMPFEID "
                       "WHERE E.ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
        Shooter(ergebnismeldungId));
    if (!q.next())
        return std::nullopt;
    const bool zehntel = IsJ(q.value(3));
    return ShooterCompetition{IntOrZero(q, 0), IntOrZero(q, 1),
                              IntOrZero(q, 2), zehntel,
                              IntOrZero(q, 4), q.value(zehntel ? 5 : 6).toDouble()};
}

// This is a number, not a count of rows: with shots 1, 2 and 5 stored it returns 5.
int CountEinschuesse(Tdm1& dm, int ergebnismeldungId) {
    return ShooterValue(dm,
                        QStringLiteral("SELECT MAX(EINSCHUSS) FROM KOORDINATEN "
                                       "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
                        ergebnismeldungId);
}

// The order matters to TargetBoard, which derives series and number from a shot's position in this
// list and not from the SERIE column.
TInputArray GetKoordinaten(Tdm1& dm, int ergebnismeldungId) {
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT KOORDINATENID, X, Y, RINGWERT, TEILER, MOOVED, SCHEIBENTYP, "
                       "SCHEIBEDREHEN, MASCHINENTYP, SERIE FROM KOORDINATEN "
                       "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID ORDER BY SERIE, EINSCHUSS "),
        Shooter(ergebnismeldungId));
    TInputArray shots;
    while (q.next()) {
        TInputRecord r;
        r.KoordinatenId = q.value(0).toInt();
        r.X = q.value(1).toDouble();
        r.Y = q.value(2).toDouble();
        r.Ringwert = q.value(3).toDouble();
        r.Maschinentyp = std::uint8_t(q.value(8).toInt());
        const double teiler = q.value(4).toDouble();
        // Type 5 holds ten times the teiler, so a stored 123 is read as 12.3; StoreMovedShot
        // multiplies again when writing. Types outside 1 to 5 get 0.
        r.Teiler = r.Maschinentyp >= 1 && r.Maschinentyp <= 4      ? teiler
                   : r.Maschinentyp == maschinentyp::ZehntelTeiler ? teiler / 10
                                                                   : 0.0;
        r.Moved = IsJ(q.value(5));
        r.Scheibentyp = q.value(6).toInt();
        r.Scheibedrehen = q.value(7).toString().trimmed();
        r.Serie = q.value(9).toInt();
        shots.append(r);
    }
    return shots;
}

// Counts again from the rows, so it is right after any change to them; a shooter without shots
// gets 0. The returned value went through the same rounding as the one written.
double UpdateRinge(Tdm1& dm, int ergebnismeldungId, bool zehntel) {
    // cuCalcRinge
    QSqlQuery q = dm.Execute(QStringLiteral("SELECT RINGWERT FROM KOORDINATEN "
                                            "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
                             Shooter(ergebnismeldungId));
    double sum = 0;
    while (q.next())
        sum += CountedRings(q.value(0).toDouble(), zehntel);
    WriteRinge(dm, ergebnismeldungId, sum);
    return RemoveBinaryNoise(sum);
}

int GetLastSerieNo(Tdm1& dm, int ergebnismeldungId) {
    return ShooterValue(dm,
                        QStringLiteral("SELECT MAX(SERIE) FROM KOORDINATEN "
                                       "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
                        ergebnismeldungId);
}

// The remaining shots keep their numbers. With ten shots per series, deleting series 3 (shots 21
// to 30) makes 20 the highest number, and the next delivery starts at 21 in series 3 again.
void DeleteSerie(Tdm1& dm, int ergebnismeldungId, int serie) {
    QVariantMap params = Shooter(ergebnismeldungId);
    params.insert(column::SERIE, serie);
    dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN WHERE ERGEBNISMELDUNGID = "
                              ":ERGEBNISMELDUNGID AND SERIE = :SERIE"),
               params);
}

// Only the layout changes; rows already stored keep their SERIE and EINSCHUSS.
void UpdateSerien(Tdm1& dm, int wettkaempfeId, int serien, int schussProSerie) {
    dm.Execute(QStringLiteral("UPDATE WETTKAEMPFE SET SERIEN = :SERIEN, SCHUSSPROSERIE = "
                              ":SCHUSSPROSERIE WHERE WETTKAEMPFEID = :WETTKAEMPFEID"),
               {{column::SERIEN, serien},
                {column::SCHUSSPROSERIE, schussProSerie},
                {column::WETTKAEMPFEID, wettkaempfeId}});
}

// A column name cannot be a bound parameter, so each mark has its own statement. MW is written
// along with the mark, whichever one is set.
void SetShooterMark(Tdm1& dm, int ergebnismeldungId, ShooterMark mark, bool on, bool mw) {
    QVariantMap params = Shooter(ergebnismeldungId);
    params.insert(QStringLiteral("MARK"), on ? QStringLiteral("J") : QStringLiteral("N"));
    params.insert(column::MW, mw ? QStringLiteral("J") : QStringLiteral("N"));
    dm.Execute(mark == ShooterMark::SE
                   ? QStringLiteral("UPDATE ERGEBNISMELDUNG SET SE = :MARK, MW = :MW "
                                    "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID")
                   : QStringLiteral("UPDATE ERGEBNISMELDUNG SET AK = :MARK, MW = :MW "
                                    "WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
               params);
}

void StoreMovedShot(Tdm1& dm, int ergebnismeldungId, bool zehntel, const TShotRecord& shot) {
    // The record holds display millimetres with Y downwards, the row the machine's unit and its
    // own orientation, so machine type and turn flag both go into the conversion.
    const QPointF stored = DisplayToShot(shot.X, shot.Y, shot.Maschinentyp, shot.Scheibedrehen);
    QVariantMap values{{column::KOORDINATENID, shot.KoordinatenId},
                       {column::RINGWERT, shot.Ringwert},
                       {QStringLiteral("X"), stored.x()},
                       {QStringLiteral("Y"), stored.y()}};
    // Rows of other machine types keep their teiler; the tenths type stores it times ten, as
    // it is read back.
    const bool teiler = shot.Maschinentyp >= 1 && shot.Maschinentyp <= maschinentyp::ZehntelTeiler;
    // The condition that binds TEILER must be the one that chooses the statement below, since only
    // the first of the two has that placeholder. For type 5 a teiler of 12.3 is stored as 123.
    if (teiler)
        values.insert(column::TEILER, shot.Maschinentyp == maschinentyp::ZehntelTeiler
                                          ? shot.Teiler * 10
                                          : shot.Teiler);
    Transaction transaction(dm);
    // dsUpdateCoordinate
    dm.Execute(teiler ? QStringLiteral("UPDATE KOORDINATEN SET RINGWERT = :RINGWERT, "
                                       "TEILER = :TEILER, X = :X, Y = :Y, MOOVED = 'J' "
                                       "WHERE KOORDINATENID = :KOORDINATENID")
                      : QStringLiteral("UPDATE KOORDINATEN SET RINGWERT = :RINGWERT, X = :X, "
                                       "Y = :Y, MOOVED = 'J' WHERE KOORDINATENID = :KOORDINATENID"),
               values);
    // Has to come after the UPDATE, because it sums RINGWERT from the rows, and before the commit,
    // so that shot and total change together.
    UpdateRinge(dm, ergebnismeldungId, zehntel);
    transaction.commit();
}

Delivery StoreDelivery(Tdm1& dm, int activeShooter, const TKoordinatenArray& shots,
                       std::uint8_t maschinentyp) {
    // A delivery is stored whole or not at all. Its reads belong to the same transaction: each
    // transaction of its own would cost a commit, and commits are what takes the time.
    Transaction transaction(dm);
    // A negative shooter skips the query; a shooter whose result row is gone ends in the same
    // NoShooter answer.
    const std::optional<ShooterCompetition> found =
        activeShooter < 0 ? std::nullopt : ReadShooterCompetition(dm, activeShooter);
    if (!found)
        return {Delivery::NoShooter, {}, QStringLiteral("Bitte zuerst ein Schützen auswählen!")};
    const ShooterCompetition& competition = *found;
    const int stored = competition.highestEinschuss;
    const int S = competition.schussProSerie, N = competition.serien;
    // Without a series layout no shot has room.
    if (S <= 0 || N <= 0 || stored + 1 > S * N)
        return {Delivery::Full, {}, QStringLiteral("Es sind bereits alle Schuss aufgenommen!")};
    // Shots beyond the last one of the last series would count without being shown.
    const int taken = int(std::min<qsizetype>(shots.size(), S * N - stored));
    // Computed once from the first free place: with 8 shots stored and 10 per series it is 8 / 10
    // + 1 = 1, and it stays 1 for a delivery of shots 9 to 13.
    const int serie = stored / S + 1;
    const QString scheibedrehen = competition.scheibentyp == scheibentyp::Gewehr10m
                                      ? QStringLiteral("J")
                                      : QStringLiteral("N");
    Delivery delivery;
    // The numbers above the highest stored one are all new.
    KoordinatenInserter inserter(dm, activeShooter);
    // The total goes on from the one read above, which spares reading all rows again. It holds as
    // long as CountedRings and the SQL sums count alike.
    double ringe = competition.ringe;
    for (int i = 0; i < taken; ++i) {
        const TKoordinate& shot = shots[i];
        TVisualShotRecord queued;
        queued.KoordinatenId = inserter.Insert(serie, scheibedrehen, competition.scheibentyp, shot,
                                               maschinentyp, stored + 1 + i);
        // The total and the queued record take the values after Finite, as the row does, so
        // database, total and display agree on a shot with an unreadable number.
        ringe += CountedRings(Finite(shot.Ringwert), competition.zehntel);
        queued.X = Finite(shot.X);
        queued.Y = Finite(shot.Y);
        queued.Ringwert = Finite(shot.Ringwert);
        queued.Teiler = Finite(shot.Teiler);
        queued.Scheibentyp = competition.scheibentyp;
        queued.Scheibedrehen = scheibedrehen;
        queued.Maschinentyp = maschinentyp;
        delivery.queued.append(queued);
    }
    WriteRinge(dm, activeShooter, ringe);
    transaction.commit();
    // With 4 series of 10 and 38 shots stored, a delivery of 5 has 2 taken and 3 reported here.
    // The outcome stays Stored.
    if (taken < shots.size())
        delivery.message = QStringLiteral(
                               "Die Maschine hat %1 Schuss mehr geliefert, als %2 "
                               "Serien zu je %3 Schuss fassen. Sie wurden nicht "
                               "gespeichert.")
                               .arg(shots.size() - taken)
                               .arg(N)
                               .arg(S);
    return delivery;
}

}  // namespace ovilar
