/*
 * Keeps the shots drawn on one target and derives the shot table, the series table, the circle
 * styles and the crosshair from them. A target has to be set up before shots can be added. New
 * shots pass through Enqueue and PlayQueue, which draws them at once or one per timer tick, and
 * end in AddShotToDisplay. shots_ holds them in firing order with shotVisible_ parallel to it,
 * while gridItems_ holds copies of the shots listed in the table. Queue and replay share one
 * timer, and a replay and a move refuse to start during each other.
 */
#include "target_board.h"

#include <QLocale>

#include <algorithm>

#include "common/interaction.h"
#include "common/utils.h"

namespace ovilar {

namespace {
// Fill opacity of the other shots while one is moved.
constexpr int kMovingOthersTrans = 50;
// Fill of the circle being moved (Windows colour value).
constexpr int kMovingBrush = 0x0000FF;
}  // namespace

TargetBoard::TargetBoard(TargetCanvas& canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    // One step of speed is 100 ms between ticks, so position 3 gives 300 ms and a higher position
    // plays slower. PlayQueue and Animate start the timer.
    tmVisualizer.setInterval(speed_ * 100);
    connect(&tmVisualizer, &QTimer::timeout, this, &TargetBoard::TimerTick);
}

TargetBoard::Setup TargetBoard::SetupTarget(int scheibentyp, int serien, int schussProSerie,
                                            bool zehntel, const ShotColours& colours) {
    // The shooter shown may change with the set-up; a move open over it would be taken over
    // for the wrong one.
    CancelMove();
    if (const Setup refused = CheckLayout(scheibentyp, serien, schussProSerie);
        refused != Setup::Drawn)
        return refused;
    // CheckLayout has just found a geometry for this type, so it can be dereferenced. Until here
    // only an open move was given up: a refused set-up leaves the old target, its shots and its
    // colours in place.
    geometry_ = *GeometryFor(scheibentyp);
    colours_ = colours;
    serien_ = serien;
    schussProSerie_ = schussProSerie;
    zehntel_ = zehntel;
    canvas_.SetupTarget(geometry_);
    ForgetShots();
    return Setup::Drawn;
}

// Changes no state, so it can be asked before a layout is stored. The user is told of the first
// obstacle only, and Drawn means here that the layout can be drawn, not that it was.
TargetBoard::Setup TargetBoard::CheckLayout(int scheibentyp, int serien, int schussProSerie) {
    if (serien <= 0 || schussProSerie <= 0) {
        ShowInfo(QStringLiteral(
            "Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro Serie ein\""));
        return Setup::SeriesMissing;
    }
    if (!GeometryFor(scheibentyp)) {
        ShowInfo(QStringLiteral("Scheibentyp nicht definiert"));
        return Setup::TypeUndefined;
    }
    return Setup::Drawn;
}

void TargetBoard::Clear() {
    CancelMove();
    // Shots were only ever drawn onto a target set up with geometry_.
    if (!shots_.isEmpty())
        canvas_.SetupTarget(geometry_);
    ForgetShots();
}

// Drops the records and tables but not the circles, so callers set up the canvas again first.
void TargetBoard::ForgetShots() {
    StopReplay();
    // StopReplay leaves the timer running while shots are queued, so it is stopped here as well.
    tmVisualizer.stop();
    shots_.clear();
    shotVisible_.clear();
    gridItems_.clear();
    queue_.clear();
    activeHandle_ = 0;
    shotRows_.clear();
    currentShotRow_ = -1;
    seriesColumns_.clear();
    currentSeriesColumn_ = -1;
    emit tablesChanged();
}

TargetBoard::Setup TargetBoard::LoadShots(int scheibentyp, int serien, int schussProSerie,
                                          bool zehntel, const ShotColours& colours,
                                          const TInputArray& shots) {
    const Setup setup = SetupTarget(scheibentyp, serien, schussProSerie, zehntel, colours);
    if (setup != Setup::Drawn)
        return setup;
    // Stored shots bypass the queue and appear at once, whatever the speed.
    for (const TInputRecord& r : shots)
        AddShotToDisplay({r.KoordinatenId, r.X, r.Y, r.Ringwert, r.Teiler, r.Moved, r.Scheibentyp,
                          r.Scheibedrehen, r.Maschinentyp},
                         false);
    ListAllOrNewestSeries();
    PlayQueue();
    return setup;
}

// With 4 series laid out and 2 begun, series 2 is listed; once the fourth has begun, the value 5
// lists all shots.
void TargetBoard::ListAllOrNewestSeries() {
    currentSeriesColumn_ = int(seriesColumns_.size()) - 1;  // "Ergebnis"
    const int newest = CurrentSeries();
    ShowSeries(newest != serien_ ? newest : serien_ + 1);
}

// A replay is ended first, because under its flag the new shots would neither start a fresh list
// nor get a sum row. The shots only wait here until PlayQueue is called.
void TargetBoard::Enqueue(const TVisualShotArray& shots) {
    EndReplay();
    queue_ += shots;
}

// A replay broken off midway leaves circles hidden and the table half filled, so unlike StopReplay
// this also lists the shots again.
void TargetBoard::EndReplay() {
    if (replayNext_ < 0 && !replaying_)
        return;
    StopReplay();
    ListAllOrNewestSeries();
}

void TargetBoard::PlayQueue() {
    if (queue_.isEmpty())
        return;
    if (speed_ > 0) {
        tmVisualizer.setInterval(speed_ * 100);
        tmVisualizer.start();
        return;
    }
    {
        // The tables are shown once for the whole queue, not once per shot.
        const QSignalBlocker drawing(this);
        while (!queue_.isEmpty())
            DrawQueuedShot();
    }
    emit tablesChanged();
}

// Either call returns at once when it has nothing to do, so one tick can serve the queue and a
// replay.
void TargetBoard::TimerTick() {
    DrawQueuedShot();
    ReplayStep();
}

void TargetBoard::DrawQueuedShot() {
    if (queue_.isEmpty())
        return;
    const TVisualShotRecord shot = queue_.takeFirst();
    AddShotToDisplay({shot.KoordinatenId, shot.X, shot.Y, shot.Ringwert, shot.Teiler, shot.Moved,
                      shot.Scheibentyp, shot.Scheibedrehen, shot.Maschinentyp},
                     shot.Animate);
    // A running replay still needs the ticks, so an empty queue alone does not stop the timer.
    if (queue_.isEmpty() && replayNext_ < 0)
        tmVisualizer.stop();
}

void TargetBoard::SetSpeed(int position) {
    speed_ = std::clamp(position, 0, 10);
    if (speed_ > 0) {
        tmVisualizer.setInterval(speed_ * 100);
        return;
    }
    tmVisualizer.stop();
    tmVisualizer.setInterval(0);
    // Halted, a replay would keep the table half listed and a move from starting.
    EndReplay();
}

void TargetBoard::SetShowTeiler(bool on) {
    showTeiler_ = on;
    // The row texts are fixed when a row is built, so the series is listed again. Without shots
    // the column is -1, which gives series 0 and an empty table.
    ShowSeries(SeriesOfColumn(currentSeriesColumn_));
}

bool TargetBoard::Animate() {
    if (speed_ <= 0 || shots_.isEmpty() || moving())
        return false;
    // Before any series was chosen the newest one is replayed.
    const int serie = chosenSeries_ > 0 ? chosenSeries_ : CurrentSeries();
    int first = -1, last = -1;
    // Shots lie in series order, so one series is an unbroken run: with 10 shots per series,
    // series 2 covers the indexes 10 to 19. The value serien_ + 1 takes in all shots.
    for (int i = 0; i < shots_.size(); ++i)
        if (serie == serien_ + 1 || shots_[i].Serie == serie) {
            first = first < 0 ? i : first;
            last = i;
        }
    if (first < 0)
        return false;
    replaying_ = true;
    gridItems_.clear();
    ClearShotTable();
    canvas_.HideCrosshair();
    HideAllShots();
    replayNext_ = first;
    replayLast_ = last;
    tmVisualizer.setInterval(speed_ * 100);
    tmVisualizer.start();
    return true;
}

void TargetBoard::StopReplay() {
    replayNext_ = replayLast_ = -1;
    // Left set, the flag would keep every later shot out of the sum rows.
    replaying_ = false;
    if (queue_.isEmpty())
        tmVisualizer.stop();
}

// The crosshair waits for the last shot, because its median is taken over the visible circles, and
// these grow by one per tick.
void TargetBoard::ReplayStep() {
    if (replayNext_ < 0)
        return;
    const int index = replayNext_;
    const TShotRecord shot = shots_[index];
    canvas_.SetShotVisible(shot.ObjectHandle, true);
    shotVisible_[index] = true;
    HighlightShots(shot.ObjectHandle);
    AddShotToTable(shot, true);
    AutoZoom();
    if (index == replayLast_) {
        ShowMedianCrosshair();
        replayNext_ = replayLast_ = -1;
        tmVisualizer.stop();
        replaying_ = false;
    } else {
        ++replayNext_;
    }
}

// The place in shots_ decides series and number: with 10 shots per series the eleventh has k = 10,
// so it gets series 2 and number 11. A shot beyond the last series is ignored.
void TargetBoard::AddShotToDisplay(const ShotInput& input, bool animate) {
    const int S = schussProSerie_;
    const int k = int(shots_.size());
    if (k >= serien_ * S)
        return;
    // The new series has no shots yet, so this hides the circles of all earlier ones before its
    // first is added.
    if (k > 0 && k % S == 0)
        ShowSeriesShots(k / S + 1);
    const QPointF p = ShotToDisplay(input.x, input.y, input.maschinentyp, input.scheibedrehen);
    TShotRecord shot;
    shot.KoordinatenId = input.koordinatenId;
    shot.Serie = k / S + 1;
    shot.Nr = k + 1;
    shot.ObjectRect = ShotBounds(geometry_, p.x(), p.y());
    shot.ObjectHandle = canvas_.AddShot(shot.ObjectRect, input.moved);
    shot.X = p.x();
    shot.Y = p.y();
    shot.Richtung = Richtung(p.x(), p.y());
    // A shot with an id keeps the ring value and teiler it came with, so drawing cannot alter a
    // stored result. With id 0 both are calculated from the display position.
    if (input.koordinatenId != 0) {
        shot.Ringwert = input.ringwert;
        shot.Teiler = input.teiler;
    } else {
        const RingwertTeiler computed = CalcRingwert(geometry_, p.x(), p.y(), zehntel_);
        shot.Ringwert = computed.ringwert;
        shot.Teiler = computed.teiler;
    }
    shot.Innenzehner = shot.Ringwert >= kInnenzehnerAb;
    shot.Moved = input.moved;
    shot.Scheibentyp = input.scheibentyp;
    shot.Scheibedrehen = input.scheibedrehen;
    shot.Maschinentyp = input.maschinentyp;
    shots_.append(shot);
    shotVisible_.append(true);
    // shots_ must hold the shot by now, because the sums built in this call are read from there
    // and not from the table.
    AddShotToTable(shot, false);
    HighlightShots();
    if (animate && speed_ > 0)
        AutoZoom();
}

// The item index leads from a row back to its shot in gridItems_, so the two lists have to be
// cleared together.
ShotTableRow TargetBoard::DataRow(const TShotRecord& shot, int item) const {
    ShotTableRow row;
    row.kind = ShotTableRow::Data;
    row.nr = QString::number(shot.Nr);
    row.ringwert = RingText(shot.Ringwert, zehntel_);
    row.zehntel = ZehntelText(shot.Ringwert, shot.Teiler, showTeiler_);
    row.item = item;
    row.ringwertValue = shot.Ringwert;
    row.richtungValue = shot.Richtung;
    return row;
}

void TargetBoard::AddShotToTable(const TShotRecord& shot, bool scrollToEnd) {
    const int S = schussProSerie_;
    // A completed series stays listed with its sum until the next shot arrives: with 10 per
    // series, the eleventh shot clears the ten rows and the sum row.
    if (!replaying_ && gridItems_.size() >= S) {
        gridItems_.clear();
        ClearShotTable();
        canvas_.HideCrosshair();
    }
    gridItems_.append(shot);
    shotRows_.append(DataRow(shot, int(gridItems_.size()) - 1));
    RebuildSeriesTable();
    // The last shot of a series brings its sum row. If it is also the last shot of the layout, all
    // circles are shown again before the crosshair is placed, so that the median covers them all.
    if (!replaying_ && gridItems_.size() == S) {
        shotRows_.append(SumRow(shot.Serie));
        RebuildSeriesTable();
        if (shots_.size() == serien_ * S)
            ShowSeriesShots(std::nullopt);
        ShowMedianCrosshair();
    }
    if (scrollToEnd)
        currentShotRow_ = int(shotRows_.size()) - 1;
    emit tablesChanged();
}

// The sums are read from shots_ on each call, so CompleteMove can rebuild the row from its series
// number alone.
ShotTableRow TargetBoard::SumRow(int serie) const {
    ShotTableRow sum;
    sum.kind = ShotTableRow::Sum;
    sum.nr = QString::number(serie) + QLatin1Char('.');
    sum.richtung = QStringLiteral("Serie");
    sum.ringwert = ScoreText(ScoreSum(serie), zehntel_);
    sum.zehntel = QLocale().toString(ZehntelSum(serie), 'f', 1);
    sum.serie = serie;
    return sum;
}

void TargetBoard::ClearShotTable() {
    shotRows_.clear();
    currentShotRow_ = -1;
    emit tablesChanged();
}

// With three series begun, columns 0 to 2 are the series, column 3 is "Ergebnis" and column 2
// becomes current. Callers wanting another column set it afterwards, and they also emit
// tablesChanged.
void TargetBoard::RebuildSeriesTable() {
    seriesColumns_.clear();
    currentSeriesColumn_ = -1;
    const int newest = CurrentSeries();
    double total = 0;
    for (int k = 1; k <= newest; ++k) {
        const double sum = ScoreSum(k);
        total += sum;
        seriesColumns_.append({QStringLiteral("Serie\n%1").arg(k), ScoreText(sum, zehntel_)});
    }
    if (newest > 0) {
        seriesColumns_.append({QStringLiteral("Ergebnis"), ScoreText(total, zehntel_)});
        currentSeriesColumn_ = newest - 1;
    }
}

// Column n is "Ergebnis", so it is still accepted. The choice is kept in chosenSeries_, which
// Animate replays later.
void TargetBoard::ChooseSeriesColumn(int column) {
    const int n = CurrentSeries();
    if (n == 0 || column < 0 || column > n)
        return;
    const int serie = SeriesOfColumn(column);
    chosenSeries_ = serie;
    currentSeriesColumn_ = column;
    ShowSeries(serie);
}

// With 2 of 4 series begun, column 2 gives series 2; with all 4 begun, column 4 gives 5, which
// stands for all shots.
int TargetBoard::SeriesOfColumn(int column) const {
    if (column < 0)
        return 0;
    const int n = CurrentSeries();
    // While series are missing "Ergebnis" stands for the newest one, else for all shots.
    return n < serien_ && column == n ? n : column + 1;
}

void TargetBoard::ShowSeries(int k) {
    const int column = currentSeriesColumn_;
    StopReplay();
    // The replay flag is borrowed to switch off the clearing and the sum rows in AddShotToTable;
    // otherwise listing all shots would keep only the last series.
    replaying_ = true;
    gridItems_.clear();
    ClearShotTable();
    const bool all = k == serien_ + 1;
    ShowSeriesShots(all ? std::nullopt : std::optional<int>(k));
    for (const TShotRecord& shot : std::as_const(shots_))
        if (all || shot.Serie == k)
            AddShotToTable(shot, false);
    replaying_ = false;
    // Filling the table made the newest series current; the column of the listed one stays.
    if (column >= 0 && column < seriesColumns_.size())
        currentSeriesColumn_ = column;
    ShowMedianCrosshair();
    emit tablesChanged();
}

void TargetBoard::ClickShotRow(int row) {
    if (row < 0 || row >= shotRows_.size())
        return;
    currentShotRow_ = row;
    // A shot being moved keeps its highlight until the move is taken over.
    if (shotRows_[row].kind == ShotTableRow::Data && !moving())
        HighlightShots(gridItems_[shotRows_[row].item].ObjectHandle);
}

// No value means all shots. The visibility is noted here as well as on the canvas, because
// crosshair and zoom go by shotVisible_.
void TargetBoard::ShowSeriesShots(std::optional<int> serie) {
    for (int i = 0; i < shots_.size(); ++i) {
        shotVisible_[i] = !serie || shots_[i].Serie == *serie;
        canvas_.SetShotVisible(shots_[i].ObjectHandle, shotVisible_[i]);
    }
}

void TargetBoard::HideAllShots() {
    for (int i = 0; i < shots_.size(); ++i) {
        shotVisible_[i] = false;
        canvas_.SetShotVisible(shots_[i].ObjectHandle, false);
    }
}

void TargetBoard::HighlightShots(std::optional<int> handle) {
    if (shots_.isEmpty())
        return;
    // During a move the requested handle is ignored, so a shot arriving meanwhile cannot take the
    // highlight from the circle being dragged.
    if (moving()) {
        for (const TShotRecord& shot : std::as_const(shots_))
            if (shot.ObjectHandle != chosenHandle_)
                canvas_.SetShotOpacity(shot.ObjectHandle, kMovingOthersTrans);
        // The moved colours, with the red fill of the circle the user may drag.
        canvas_.StyleShot(chosenHandle_, kMovingBrush, colours_.movedTrans, colours_.movedPen);
        canvas_.RaiseShot(chosenHandle_);
        return;
    }
    // Without a handle the newest shot becomes active. The active colours take precedence over the
    // moved ones, and the circle is raised last so that overlapping shots do not cover it.
    activeHandle_ = handle ? *handle : shots_.last().ObjectHandle;
    for (const TShotRecord& shot : std::as_const(shots_)) {
        if (shot.ObjectHandle == activeHandle_)
            canvas_.StyleShot(shot.ObjectHandle, colours_.activeBrush, colours_.activeTrans,
                              colours_.activePen);
        else if (shot.Moved)
            canvas_.StyleShot(shot.ObjectHandle, colours_.movedBrush, colours_.movedTrans,
                              colours_.movedPen);
        else
            canvas_.StyleShot(shot.ObjectHandle, colours_.inactiveBrush, colours_.inactiveTrans,
                              colours_.inactivePen);
    }
    canvas_.RaiseShot(activeHandle_);
}

// When no shot is visible, the crosshair is left as it is.
void TargetBoard::ShowMedianCrosshair() {
    QList<QRect> visible;
    for (int i = 0; i < shots_.size(); ++i)
        if (shotVisible_[i])
            visible.append(shots_[i].ObjectRect);
    if (!visible.isEmpty())
        canvas_.ShowCrosshair(MedianCentre(visible));
}

// The largest teiler among the visible shots sets the section shown, so hidden series do not widen
// it.
void TargetBoard::AutoZoom() {
    if (!autoZoom_)
        return;
    std::optional<double> largest;
    for (int i = 0; i < shots_.size(); ++i)
        if (shotVisible_[i])
            largest = std::max(largest.value_or(0.0), shots_[i].Teiler);
    if (largest)
        canvas_.ZoomTo(AutoZoomRect(geometry_, *largest));
}

bool TargetBoard::StartMove() {
    if (moving() || replaying_ || currentShotRow_ < 0 || currentShotRow_ >= shotRows_.size() ||
        shotRows_[currentShotRow_].kind != ShotTableRow::Data)
        return false;
    const TShotRecord& shot = gridItems_[shotRows_[currentShotRow_].item];
    chosenHandle_ = shot.ObjectHandle;
    // Nr counts from 1 through all series, so shot 11 is index 10 in shots_.
    chosenShot_ = shot.Nr - 1;
    movedHandle_ = 0;
    HighlightShots();
    canvas_.SetShotMovable(chosenHandle_, true);
    emit movingChanged(true);
    return true;
}

// Only the bounds are remembered; shots_ keeps the old place until CompleteMove, which lets
// CancelMove put the circle back.
QString TargetBoard::ShotDragged(int handle, const QRect& bounds) {
    movedHandle_ = handle;
    draggedBounds_ = bounds;
    const QPointF p = DisplayPositionOf(geometry_, bounds);
    const double ringwert = CalcRingwert(geometry_, p.x(), p.y(), zehntel_).ringwert;
    const auto shortest = [](int decimals, double value) {
        return QLocale().toString(double(TruncDecimals(decimals, value)), 'g',
                                  QLocale::FloatingPointShortest);
    };
    return QStringLiteral("X: %1 Y: %2 Ringwert: %3")
        .arg(shortest(3, p.x()), shortest(3, p.y()), shortest(1, ringwert));
}

// Works on a copy that keeps the id, series and number, so the caller can store it before the
// board changes. ShotDragged must have supplied the bounds first.
TShotRecord TargetBoard::MovedShot() const {
    TShotRecord shot = shots_.value(chosenShot_);
    const QPointF p = DisplayPositionOf(geometry_, draggedBounds_);
    const RingwertTeiler value = CalcRingwert(geometry_, p.x(), p.y(), zehntel_);
    shot.X = p.x();
    shot.Y = p.y();
    shot.Richtung = Richtung(p.x(), p.y());
    shot.ObjectRect = draggedBounds_;
    shot.Ringwert = value.ringwert;
    shot.Innenzehner = value.ringwert >= kInnenzehnerAb;
    shot.Teiler = value.teiler;
    shot.Moved = true;
    return shot;
}

void TargetBoard::CompleteMove(const TShotRecord& moved) {
    // EndMove resets the handle and the index, so the handle is copied and the shot written back
    // before it runs.
    const int handle = chosenHandle_;
    shots_[chosenShot_] = moved;
    EndMove();
    // The listed shots are copies and must be replaced before the data rows are rebuilt from them.
    for (TShotRecord& item : gridItems_)
        if (item.ObjectHandle == handle)
            item = moved;
    for (ShotTableRow& row : shotRows_) {
        if (row.kind == ShotTableRow::Data)
            row = DataRow(gridItems_[row.item], row.item);
        else
            row = SumRow(row.serie);
    }
    HighlightCurrentRowOr(handle);
    // Even as the current row's shot, the moved one shows what became of it.
    canvas_.HatchShot(handle);
    canvas_.StyleShot(handle, colours_.movedBrush, colours_.movedTrans, colours_.movedPen);
    RebuildSeriesTable();
    emit tablesChanged();
}

void TargetBoard::CancelMove() {
    if (!moving())
        return;
    const int handle = chosenHandle_;
    const QRect stored = shots_[chosenShot_].ObjectRect;
    EndMove();  // first: placed while movable, the circle would report a drag
    canvas_.PlaceShot(handle, stored);
    HighlightCurrentRowOr(handle);
}

// The current row returns to -1 whenever the table is cleared, so a value of 0 or more is a valid
// index. The move must have ended, or HighlightShots would still apply its moving style.
void TargetBoard::HighlightCurrentRowOr(int handle) {
    const int current = currentShotRow_;
    if (current >= 0 && shotRows_[current].kind == ShotTableRow::Data)
        HighlightShots(gridItems_[shotRows_[current].item].ObjectHandle);
    else
        HighlightShots(handle);
}

void TargetBoard::EndMove() {
    if (!moving())
        return;
    // The circle is released while chosenHandle_ still names it, and movingChanged comes last,
    // after the fields are reset.
    canvas_.SetShotMovable(chosenHandle_, false);
    chosenHandle_ = movedHandle_ = 0;
    chosenShot_ = -1;
    draggedBounds_ = QRect();
    emit movingChanged(false);
}

// Subtracting 1 keeps a full series current: with 10 per series, 10 shots give series 1 and 11
// give series 2.
int TargetBoard::CurrentSeries() const {
    return shots_.isEmpty() || schussProSerie_ <= 0
               ? 0
               : int((shots_.size() - 1) / schussProSerie_) + 1;
}

// ScoreOf is applied to each shot before adding, not to the finished total, so the sum matches the
// single scores.
double TargetBoard::ScoreSum(int serie) const {
    double sum = 0;
    for (const TShotRecord& shot : shots_)
        if (shot.Serie == serie)
            sum += ScoreOf(shot.Ringwert, zehntel_);
    return sum;
}

// Adds the ring values unconverted whatever zehntel_ says: 9.7 and 8.6 give 18.3.
double TargetBoard::ZehntelSum(int serie) const {
    double sum = 0;
    for (const TShotRecord& shot : shots_)
        if (shot.Serie == serie)
            sum += shot.Ringwert;
    return sum;
}

}  // namespace ovilar
