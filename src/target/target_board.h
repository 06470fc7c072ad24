#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

#include "machines/shot_records.h"
#include "target/target_geometry.h"

// The shots of one shooter on display: the target drawn through a canvas, the single-shot and
// series tables as plain rows, the draw queue and the replay. No widget is involved, so every
// rule of the target view runs in tests as it runs in the window.
namespace ovilar {

// Colours of the shot circles (Windows colour values, red in the lowest byte) and their fill
// opacities, 0 invisible to 255 opaque.
struct ShotColours {
    int activeBrush = 0x40FF00, activeTrans = 215, activePen = 0xFFFFFF;
    int inactiveBrush = 0xC0C0C0, inactiveTrans = 159, inactivePen = 0xFFFFFF;
    int movedBrush = 0xFF00FF, movedTrans = 255, movedPen = 0xFF00FF;
};

// The vector layer the board draws on: a target made once per set-up, then one object per shot
// whose visibility and colours change. Handles are the canvas's own.
class TargetCanvas {
public:
    virtual ~TargetCanvas() = default;
    // Removes every object and draws frame, rings, ring numbers and the hidden crosshair.
    virtual void SetupTarget(const TargetGeometry& geometry) = 0;
    // A visible shot circle; moved shots are hatched. Returns its handle.
    virtual int AddShot(const QRect& bounds, bool moved) = 0;
    virtual void SetShotVisible(int handle, bool visible) = 0;
    virtual void StyleShot(int handle, int brushColour, int brushTrans, int penColour) = 0;
    // Only the fill opacity; colours stay.
    virtual void SetShotOpacity(int handle, int brushTrans) = 0;
    virtual void RaiseShot(int handle) = 0;
    // A shot the user may drag (selectable and movable), or one that is only shown again.
    virtual void SetShotMovable(int handle, bool movable) = 0;
    // The diagonal cross hatch of a moved shot.
    virtual void HatchShot(int handle) = 0;
    // Draws a shot circle at `bounds` again, wherever it was dragged to.
    virtual void PlaceShot(int handle, const QRect& bounds) = 0;
    virtual void ShowCrosshair(QPoint centre) = 0;
    virtual void HideCrosshair() = 0;
    virtual void ZoomTo(const QRect& pixels) = 0;
};

// One row of the single-shot table below its title row.
struct ShotTableRow {
    enum Kind { Data, Sum } kind = Data;
    QString nr, richtung, ringwert, zehntel;
    int item = -1;             // data rows: index into gridItems()
    int serie = 0;             // sum rows: the series summed
    double ringwertValue = 0;  // data rows: for the direction glyph
    double richtungValue = 0;
};

// One column of the series table: title and value.
struct SeriesColumn {
    QString title, value;
};

class TargetBoard : public QObject {
    Q_OBJECT
public:
    explicit TargetBoard(TargetCanvas& canvas, QObject* parent = nullptr);

    enum class Setup { Drawn, SeriesMissing, TypeUndefined };
    // Whether SetupTarget draws this layout (Drawn); else shows the message that refuses it.
    static Setup CheckLayout(int scheibentyp, int serien, int schussProSerie);
    // Draws the target of `scheibentyp` afresh and empties shots, queue and tables. Shows the
    // message and leaves the shots as they were when `serien` or `schussProSerie` is not above
    // 0 or the target type is not 1 to 4. Either way a move by hand is cancelled.
    Setup SetupTarget(int scheibentyp, int serien, int schussProSerie, bool zehntel,
                      const ShotColours& colours);
    // Set-up and then every stored shot of a shooter at once; the newest series (or all shots
    // once every series is in) is listed.
    Setup LoadShots(int scheibentyp, int serien, int schussProSerie, bool zehntel,
                    const ShotColours& colours, const TInputArray& shots);
    // Takes every shot off the target and empties queue and tables; the target stays drawn.
    // A move by hand is cancelled, a replay ends.
    void Clear();

    // Delivered shots: queued and drawn at the replay speed. A replay in progress ends first.
    void Enqueue(const TVisualShotArray& shots);
    void PlayQueue();
    // One tick of tmVisualizer: a queued shot, then a replay step.
    void TimerTick();

    // Speed bar position 0 to 10: one step every p x 100 ms, 0 draws at once and ends a replay.
    void SetSpeed(int position);
    int speed() const { return speed_; }
    void SetAutoZoom(bool on) { autoZoom_ = on; }
    bool autoZoom() const { return autoZoom_; }
    // "Teiler anzeigen": refills the single-shot table with the teiler lines.
    void SetShowTeiler(bool on);
    bool showTeiler() const { return showTeiler_; }

    // "Animieren": replays the chosen series (the newest one while none was chosen), or all
    // shots, from an empty target. False when there is nothing to replay or the speed is 0.
    bool Animate();
    void StopReplay();
    // Stops a replay in progress and lists the shots again as after loading, so that nothing
    // finds the table half replayed.
    void EndReplay();
    bool replaying() const { return replaying_; }
    bool timerActive() const { return tmVisualizer.isActive(); }
    int timerInterval() const { return tmVisualizer.interval(); }

    // A double click on series table column `column` (0 based).
    void ChooseSeriesColumn(int column);
    int chosenSeries() const { return chosenSeries_; }
    // The series a column of the series table stands for (N + 1: all shots).
    int SeriesOfColumn(int column) const;
    // Lists series k on its own, or every shot for k = N + 1; the current column stays.
    void ShowSeries(int k);
    // A click on a row of the single-shot table (0 based, below the title row).
    void ClickShotRow(int row);

    // Series visibility, highlighting and crosshair.
    void ShowSeriesShots(std::optional<int> serie);  // nullopt: all shots
    void HideAllShots();
    // While a shot is moved every highlight is the moving one.
    void HighlightShots(std::optional<int> handle = std::nullopt);
    void ShowMedianCrosshair();
    void AutoZoom();

    // The series of the newest shot.
    int CurrentSeries() const;
    double ScoreSum(int serie) const;
    double ZehntelSum(int serie) const;

    // Moving a shot by hand. StartMove takes the shot of the current data row of the
    // single-shot table; false when that row is no data row or a replay runs.
    bool StartMove();
    // The view reports the chosen circle (or another object) moved to `bounds`. Returns the
    // status text with the position and ring value at that place.
    QString ShotDragged(int handle, const QRect& bounds);
    bool moving() const { return chosenHandle_ != 0; }
    // Whether the chosen shot was dragged, so that the move can be taken over.
    bool chosenShotDragged() const { return moving() && movedHandle_ == chosenHandle_; }
    // The chosen shot at its dragged place, with ring value, teiler and direction recomputed.
    TShotRecord MovedShot() const;
    // Takes the stored moved shot over: record, circle (hatched, in the moved colours), table
    // rows and sums; ends the move.
    void CompleteMove(const TShotRecord& moved);
    // Ends a move without taking it over: the circle goes back to the stored place.
    void CancelMove();

    const TargetGeometry& geometry() const { return geometry_; }
    const TShotArray& shots() const { return shots_; }
    const TShotGridItemsArray& gridItems() const { return gridItems_; }
    const TVisualShotArray& queue() const { return queue_; }
    const QList<ShotTableRow>& shotRows() const { return shotRows_; }
    int currentShotRow() const { return currentShotRow_; }
    // Empty before the first shot: the table is a single empty cell.
    const QList<SeriesColumn>& seriesColumns() const { return seriesColumns_; }
    int currentSeriesColumn() const { return currentSeriesColumn_; }
    void SetCurrentSeriesColumn(int column) { currentSeriesColumn_ = column; }
    int serien() const { return serien_; }
    int schussProSerie() const { return schussProSerie_; }
    bool zehntel() const { return zehntel_; }
    int activeHandle() const { return activeHandle_; }

signals:
    // The single-shot or series table changed.
    void tablesChanged();
    // A move by hand began or ended (confirmed, or the target set up again).
    void movingChanged(bool moving);

private:
    struct ShotInput {
        int koordinatenId;
        double x, y, ringwert, teiler;
        bool moved;
        int scheibentyp;
        QString scheibedrehen;
        std::uint8_t maschinentyp;
    };
    void AddShotToDisplay(const ShotInput& input, bool animate);
    // Ends queue and replay and empties shots and tables; the canvas holds no shot any more.
    void ForgetShots();
    void DrawQueuedShot();
    void ReplayStep();
    // The newest series, or every shot once all series are in, with "Ergebnis" current.
    void ListAllOrNewestSeries();
    void AddShotToTable(const TShotRecord& shot, bool scrollToEnd);
    void ClearShotTable();
    void RebuildSeriesTable();
    ShotTableRow DataRow(const TShotRecord& shot, int item) const;
    ShotTableRow SumRow(int serie) const;
    void EndMove();
    // After a move: the shot of the current data row is the active one, else `handle`.
    void HighlightCurrentRowOr(int handle);

    TargetCanvas& canvas_;
    QTimer tmVisualizer;
    TargetGeometry geometry_;
    ShotColours colours_;
    int serien_ = 0;
    int schussProSerie_ = 0;
    bool zehntel_ = false;
    bool showTeiler_ = false;
    bool autoZoom_ = true;
    int speed_ = 5;
    TShotArray shots_;
    QList<bool> shotVisible_;  // parallel to shots_
    TShotGridItemsArray gridItems_;
    TVisualShotArray queue_;
    QList<ShotTableRow> shotRows_;
    int currentShotRow_ = -1;
    QList<SeriesColumn> seriesColumns_;
    int currentSeriesColumn_ = -1;
    int replayNext_ = -1;
    int replayLast_ = -1;
    bool replaying_ = false;
    int chosenSeries_ = 0;
    int activeHandle_ = 0;
    // The move by hand: the chosen circle and shot (index into shots_), the object the view last
    // reported as moved and where it was dropped.
    int chosenHandle_ = 0;
    int chosenShot_ = -1;
    int movedHandle_ = 0;
    QRect draggedBounds_;
};

}  // namespace ovilar
