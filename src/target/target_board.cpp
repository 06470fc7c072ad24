#include "target_board.h"

#include <QLocale>

#include <algorithm>

#include "common/interaction.h"

namespace ovilar {

TargetBoard::TargetBoard(TargetCanvas& canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    tmVisualizer.setInterval(speed_ * 100);
    connect(&tmVisualizer, &QTimer::timeout, this, &TargetBoard::TimerTick);
}

TargetBoard::Setup TargetBoard::SetupTarget(int scheibentyp, int serien, int schussProSerie,
                                            bool zehntel, const ShotColours& colours) {
    if (serien <= 0 || schussProSerie <= 0) {
        ShowInfo(QStringLiteral(
            "Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro Serie ein\""));
        return Setup::SeriesMissing;
    }
    const std::optional<TargetGeometry> geometry = GeometryFor(scheibentyp);
    if (!geometry) {
        ShowInfo(QStringLiteral("Scheibentyp nicht definiert"));
        return Setup::TypeUndefined;
    }
    StopReplay();
    tmVisualizer.stop();
    geometry_ = *geometry;
    colours_ = colours;
    serien_ = serien;
    schussProSerie_ = schussProSerie;
    zehntel_ = zehntel;
    canvas_.SetupTarget(geometry_);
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
    return Setup::Drawn;
}

TargetBoard::Setup TargetBoard::LoadShots(int scheibentyp, int serien, int schussProSerie,
                                          bool zehntel, const ShotColours& colours,
                                          const TInputArray& shots) {
    const Setup setup = SetupTarget(scheibentyp, serien, schussProSerie, zehntel, colours);
    if (setup != Setup::Drawn)
        return setup;
    for (const TInputRecord& r : shots)
        AddShotToDisplay({r.KoordinatenId, r.X, r.Y, r.Ringwert, r.Teiler, r.Moved, r.Scheibentyp,
                          r.Scheibedrehen, r.Maschinentyp},
                         false);
    currentSeriesColumn_ = int(seriesColumns_.size()) - 1;  // "Ergebnis"
    const int newest = CurrentSeries();
    ShowSeries(newest != serien_ ? newest : serien_ + 1);
    PlayQueue();
    return setup;
}

void TargetBoard::Enqueue(const TVisualShotArray& shots) {
    StopReplay();
    queue_ += shots;
}

void TargetBoard::PlayQueue() {
    if (speed_ > 0) {
        if (!queue_.isEmpty()) {
            tmVisualizer.setInterval(speed_ * 100);
            tmVisualizer.start();
        }
        return;
    }
    while (!queue_.isEmpty())
        DrawQueuedShot();
}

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
}

void TargetBoard::SetShowTeiler(bool on) {
    showTeiler_ = on;
    ShowSeries(currentSeriesColumn_ + 1);
}

bool TargetBoard::Animate() {
    if (speed_ <= 0 || shots_.isEmpty())
        return false;
    // Before any series was chosen the newest one is replayed.
    const int serie = chosenSeries_ > 0 ? chosenSeries_ : CurrentSeries();
    int first = -1, last = -1;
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

void TargetBoard::AddShotToDisplay(const ShotInput& input, bool animate) {
    const int S = schussProSerie_;
    const int k = int(shots_.size());
    if (k >= serien_ * S)
        return;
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
    AddShotToTable(shot, false);
    HighlightShots();
    if (animate && speed_ > 0)
        AutoZoom();
}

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
    if (!replaying_ && gridItems_.size() >= S) {
        gridItems_.clear();
        ClearShotTable();
        canvas_.HideCrosshair();
    }
    gridItems_.append(shot);
    shotRows_.append(DataRow(shot, int(gridItems_.size()) - 1));
    RebuildSeriesTable();
    if (!replaying_ && gridItems_.size() == S) {
        ShotTableRow sum;
        sum.kind = ShotTableRow::Sum;
        sum.nr = QString::number(CurrentSeries()) + QLatin1Char('.');
        sum.richtung = QStringLiteral("Serie");
        sum.ringwert = ScoreText(ScoreSum(shot.Serie), zehntel_);
        sum.zehntel = QLocale().toString(ZehntelSum(shot.Serie), 'f', 1);
        shotRows_.append(sum);
        RebuildSeriesTable();
        if (shots_.size() == serien_ * S)
            ShowSeriesShots(std::nullopt);
        ShowMedianCrosshair();
    }
    if (scrollToEnd)
        currentShotRow_ = int(shotRows_.size()) - 1;
    emit tablesChanged();
}

void TargetBoard::ClearShotTable() {
    shotRows_.clear();
    currentShotRow_ = -1;
    emit tablesChanged();
}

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

void TargetBoard::ChooseSeriesColumn(int column) {
    const int n = CurrentSeries();
    if (n == 0 || column < 0 || column > n)
        return;
    // While series are missing "Ergebnis" stands for the newest one, else for all shots.
    const int serie = n < serien_ && column == n ? n : column + 1;
    chosenSeries_ = serie;
    currentSeriesColumn_ = column;
    ShowSeries(serie);
}

void TargetBoard::ShowSeries(int k) {
    StopReplay();
    replaying_ = true;
    gridItems_.clear();
    ClearShotTable();
    const bool all = k == serien_ + 1;
    ShowSeriesShots(all ? std::nullopt : std::optional<int>(k));
    for (const TShotRecord& shot : std::as_const(shots_))
        if (all || shot.Serie == k)
            AddShotToTable(shot, false);
    replaying_ = false;
    ShowMedianCrosshair();
    emit tablesChanged();
}

void TargetBoard::ClickShotRow(int row) {
    if (row < 0 || row >= shotRows_.size())
        return;
    currentShotRow_ = row;
    if (shotRows_[row].kind == ShotTableRow::Data)
        HighlightShots(gridItems_[shotRows_[row].item].ObjectHandle);
}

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

void TargetBoard::ShowMedianCrosshair() {
    QList<QRect> visible;
    for (int i = 0; i < shots_.size(); ++i)
        if (shotVisible_[i])
            visible.append(shots_[i].ObjectRect);
    if (!visible.isEmpty())
        canvas_.ShowCrosshair(MedianCentre(visible));
}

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

int TargetBoard::CurrentSeries() const {
    return shots_.isEmpty() || schussProSerie_ <= 0
               ? 0
               : int((shots_.size() - 1) / schussProSerie_) + 1;
}

double TargetBoard::ScoreSum(int serie) const {
    double sum = 0;
    for (const TShotRecord& shot : shots_)
        if (shot.Serie == serie)
            sum += ScoreOf(shot.Ringwert, zehntel_);
    return sum;
}

double TargetBoard::ZehntelSum(int serie) const {
    double sum = 0;
    for (const TShotRecord& shot : shots_)
        if (shot.Serie == serie)
            sum += shot.Ringwert;
    return sum;
}

}  // namespace ovilar
