#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "db/records.h"
#include "db/tdm1.h"
#include "machines/shot_records.h"

// The target window's statements over the stored shots (KOORDINATEN), the shooters' ring totals
// and the series layout of a competition. Every statement takes its values as parameters.
namespace ovilar {

// The competition values of a shooter's result row, and how far its shots go.
struct ShooterCompetition {
    int scheibentyp = 0;
    int serien = 0;
    int schussProSerie = 0;
    bool zehntel = false;      // of the shooter's result report header
    int highestEinschuss = 0;  // the highest stored shot number; 0 without shots
    double ringe = 0;          // the stored shots' ring total as the header counts it
};
std::optional<ShooterCompetition> ReadShooterCompetition(Tdm1& dm, int ergebnismeldungId);

// Inserts shots of a shooter as new rows; Insert returns the KOORDINATENID. The statement is
// prepared once, for all shots of a delivery.
class KoordinatenInserter {
public:
    KoordinatenInserter(Tdm1& dm, int ergebnismeldungId);
    int Insert(int serie, const QString& scheibedrehen, int scheibentyp, const TKoordinate& shot,
               std::uint8_t maschinentyp, int einschuss);

private:
    PreparedStatement insert_;
    int ergebnismeldungId_;
};
// Writes one shot: overwrites the machine values of the row with the same shot number, or
// inserts a new row. Returns its KOORDINATENID.
int StoreKoordinate(Tdm1& dm, int ergebnismeldungId, int serie, const QString& scheibedrehen,
                    int scheibentyp, const TKoordinate& shot, std::uint8_t maschinentyp,
                    int einschuss);

// The highest stored shot number of a shooter; 0 without shots.
int CountEinschuesse(Tdm1& dm, int ergebnismeldungId);
// The shooter's stored shots by series and shot number.
TInputArray GetKoordinaten(Tdm1& dm, int ergebnismeldungId);
// Sets RINGE from the stored shots (whole rings cut unless `zehntel`) and clears PRAEZISSION
// and DUELL. Returns the total written.
double UpdateRinge(Tdm1& dm, int ergebnismeldungId, bool zehntel);
// The highest stored series of a shooter; 0 without shots.
int GetLastSerieNo(Tdm1& dm, int ergebnismeldungId);
void DeleteSerie(Tdm1& dm, int ergebnismeldungId, int serie);
// The series layout of a competition.
void UpdateSerien(Tdm1& dm, int wettkaempfeId, int serien, int schussProSerie);

// The discard (SE) and hors-concours (AK) marks; MW says whether the row counts for the team.
enum class ShooterMark { SE, AK };
void SetShooterMark(Tdm1& dm, int ergebnismeldungId, ShooterMark mark, bool on, bool mw);

// Writes a shot moved by hand (display position, ring value and teiler of `shot`) into its
// row in the units of its machine type, marks the row as moved and updates the shooter's ring
// total, in one transaction.
void StoreMovedShot(Tdm1& dm, int ergebnismeldungId, bool zehntel, const TShotRecord& shot);

// What became of a delivery.
struct Delivery {
    enum Outcome { Stored, NoShooter, Full } outcome = Stored;
    TVisualShotArray queued;  // the stored shots, for the draw queue
    QString message;          // what the user must be told; empty when all went in
};
// Stores a reader's shots under the active shooter (-1: none) with consecutive shot numbers,
// all in the series of the first one, and updates the shooter's ring total, in one transaction.
// Stores nothing when no shooter is active or all shots are in, and no shot beyond the last
// one of the last series.
Delivery StoreDelivery(Tdm1& dm, int activeShooter, const TKoordinatenArray& shots,
                       std::uint8_t maschinentyp);

}  // namespace ovilar
