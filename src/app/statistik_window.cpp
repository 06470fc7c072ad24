/*
 * Reads the results of one club's shooters once, in the constructor, and shows them in a dialog
 * with a shooter list, a chart and a rounds table. A change of the current row in the list runs
 * showShooter, which swaps the chart's series, refills the rounds table and fits both axes. Print
 * and SaveChartImage take the chart from the view as it stands, so they depend on showShooter
 * having run for the current row. Both work on the chosen shooter, and the toolbar actions that
 * lead to them are disabled while there is none.
 */
#include "statistik_window.h"

#include <QAction>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "common/utils.h"

namespace ovilar {

namespace {

// The titles stand in the order in which the constructor fills each row, so a new title needs its
// text at the same place there.
const QStringList kSchuetzenTitles = {QStringLiteral("Schütze"), QStringLiteral("PassNr"),
                                      QStringLiteral("Durchgänge"), QStringLiteral("Schnitt"),
                                      QStringLiteral("Bestes")};
// Print divides the page width by the number of these titles, and showShooter names the team by
// its index 2; adding or moving a title affects both.
const QStringList kDurchgaengeTitles = {QStringLiteral("Durchgang"), QStringLiteral("Datum"),
                                        QStringLiteral("Mannschaft"), QStringLiteral("Ringe")};

// The rounds table's texts of one round, on screen and on paper alike.
QStringList roundTexts(const ShooterRound& round) {
    // One text per entry of kDurchgaengeTitles and in the same order, since screen and paper place
    // them by index.
    return {QString::number(round.durchgangNr),
            round.wettkampftag.toString(QStringLiteral("dd.MM.yyyy")), round.mannschaft,
            RingsText(round.ringe, round.zehntel)};
}

// The pass number tells shooters with equal names apart, on the chart, on the page and in the name
// of the print job.
QString shooterTitle(const ShooterStatistics& shooter) {
    return QStringLiteral("%1 (%2)").arg(shooter.schuetze).arg(shooter.passNr);
}

// The count is filled in first and the two remaining texts together in one call, so that nothing
// inside one of them can be taken for a place marker.
QString summaryText(const ShooterStatistics& shooter) {
    return QStringLiteral("Durchgänge: %1    Schnitt: %2    Bestes: %3")
        .arg(shooter.count())
        .arg(AverageText(shooter.average), RingsText(shooter.best, shooter.zehntel));
}

// Numbers stand right, as in the report grids.
QList<QStandardItem*> rowItems(const QStringList& texts, int firstNumberColumn,
                               const QList<int>& textColumns = {}) {
    // Columns from firstNumberColumn on are right-aligned unless textColumns lists them. With 0
    // and {2}, columns 0, 1 and 3 stand right and column 2 keeps the default alignment.
    QList<QStandardItem*> items;
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QStandardItem(texts[c]);
        item->setEditable(false);
        if (c >= firstNumberColumn && !textColumns.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    // Nothing owns the items until the caller passes them to appendRow, which gives them to the
    // model.
    return items;
}

// The view comes back without a parent and is adopted by the splitter it is put into. It does not
// own its model, which is why the models are made as children of the dialog.
QTableView* listView(const QString& name, QStandardItemModel* model) {
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of stepping through the cells.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

}  // namespace

// The statistics are read before any widget is made, so a DatabaseError leaves the constructor
// with nothing built. The database module is not kept: later results appear only in a new window.
TfrStatistik::TfrStatistik(Tdm1& dm, QWidget* parent)
    : QDialog(parent),
      verein_(QStringLiteral("%1 %2").arg(dm.VereinNr).arg(dm.VereinKurzname)),
      statistics_(ReadShooterStatistics(dm, dm.VereinNr)) {
    setObjectName(QStringLiteral("TfrStatistik"));
    setWindowTitle(QStringLiteral("Statistik"));
    resize(1000, 640);

    // A default is set here so that drucken can call the function without testing whether it is
    // empty.
    printDialog = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };

    // The toolbar, the tables and the chart view are made without a parent; the layout and the
    // splitters below take them over.
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acDrucken = AddToolAction(bar, "acDrucken", QStringLiteral("Drucken"), "document-print",
                              QStyle::SP_FileIcon);
    acBildSpeichern = AddToolAction(bar, "acBildSpeichern", QStringLiteral("Als Bild speichern…"),
                                    "document-save-as", QStyle::SP_DialogSaveButton);
    bar->addSeparator();
    QAction* close = AddToolAction(bar, "acSchliessen", QStringLiteral("Schließen"), "window-close",
                                   QStyle::SP_DialogCloseButton);

    schuetzenModel_ = new QStandardItemModel(this);
    schuetzenModel_->setHorizontalHeaderLabels(kSchuetzenTitles);
    // Row i of the model is statistics_[i]. selectedShooter and showShooter index the list by the
    // table row, so sorting the model or the view alone would show the wrong shooter.
    for (const ShooterStatistics& shooter : statistics_)
        schuetzenModel_->appendRow(rowItems(
            {shooter.schuetze, QString::number(shooter.passNr), QString::number(shooter.count()),
             AverageText(shooter.average), RingsText(shooter.best, shooter.zehntel)},
            1));
    grSchuetzen = listView(QStringLiteral("grSchuetzen"), schuetzenModel_);
    // Every column in sight: the average and the best are what the list is read for.
    grSchuetzen->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This has to follow the filling of the model, because the header's length depends on the
    // contents. The scroll bar is counted even when hidden, so that its appearance covers no
    // column, and the frame counts left and right.
    grSchuetzen->setMinimumWidth(grSchuetzen->horizontalHeader()->length() +
                                 grSchuetzen->verticalScrollBar()->sizeHint().width() +
                                 2 * grSchuetzen->frameWidth());

    durchgaengeModel_ = new QStandardItemModel(this);
    durchgaengeModel_->setHorizontalHeaderLabels(kDurchgaengeTitles);
    grDurchgaenge = listView(QStringLiteral("grDurchgaenge"), durchgaengeModel_);

    auto* chart = new QChart;
    chart->legend()->hide();
    // Both axes belong to the chart after addAxis and stay in it for its whole life; showShooter
    // replaces the series and attaches the new one to them.
    axisDurchgang_ = new QValueAxis;
    axisDurchgang_->setTitleText(QStringLiteral("Durchgang"));
    axisDurchgang_->setLabelFormat(QStringLiteral("%d"));
    axisRinge_ = new QValueAxis;
    axisRinge_->setTitleText(QStringLiteral("Ringe"));
    axisRinge_->setLabelFormat(QStringLiteral("%d"));  // the steps are whole rings
    chart->addAxis(axisDurchgang_, Qt::AlignBottom);
    chart->addAxis(axisRinge_, Qt::AlignLeft);
    chartView = new QChartView(chart);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    // A click on the chart leaves the keyboard with the list.
    chartView->setFocusPolicy(Qt::NoFocus);
    // Smaller, the axes' labels give way to dots.
    chartView->setMinimumSize(480, 320);

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(chartView);
    right->addWidget(grDurchgaenge);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    auto* split = new QSplitter;
    split->addWidget(grSchuetzen);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);

    // The selection model exists only once the view has its model, and setting another model would
    // replace it and lose this connection. The connection also has to stand before the first row
    // is made current below.
    connect(grSchuetzen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showShooter(current.row()); });
    connect(acDrucken, &QAction::triggered, this, [this] { RunGuarded([this] { drucken(); }); });
    connect(acBildSpeichern, &QAction::triggered, this,
            [this] { RunGuarded([this] { bildSpeichern(); }); });
    connect(close, &QAction::triggered, this, &QDialog::reject);

    grSchuetzen->setFocus();
    // With an empty list no row becomes current and no signal comes, so the empty state is set by
    // a direct call. Otherwise moving from no row to row 0 fires currentRowChanged, which calls
    // showShooter.
    if (statistics_.isEmpty())
        showShooter(-1);
    else
        grSchuetzen->setCurrentIndex(schuetzenModel_->index(0, 0));
}

// Without a current index the row is -1, which gives nullptr. The pointer leads into statistics_
// and must not outlive the window.
const ShooterStatistics* TfrStatistik::selectedShooter() const {
    const int row = grSchuetzen->currentIndex().row();
    return row >= 0 && row < statistics_.size() ? &statistics_[row] : nullptr;
}

// A row of -1 or one past the end stands for nobody: the actions go off, rounds and series are
// removed and the title says that there are no results.
void TfrStatistik::showShooter(int row) {
    const ShooterStatistics* shooter =
        row >= 0 && row < statistics_.size() ? &statistics_[row] : nullptr;
    acDrucken->setEnabled(shooter);
    acBildSpeichern->setEnabled(shooter);
    // Removing the rows keeps the column titles, which clearing the model would drop as well.
    durchgaengeModel_->removeRows(0, durchgaengeModel_->rowCount());
    QChart* chart = chartView->chart();
    // The chart deletes the series it removes, so no pointer to an earlier series may be kept.
    chart->removeAllSeries();
    if (!shooter) {
        chart->setTitle(
            QStringLiteral("Keine Ergebnisse von Schützen des Vereins %1").arg(verein_));
        return;
    }
    chart->setTitle(shooterTitle(*shooter).toHtmlEscaped());  // the title is rich text
    auto* series = new QLineSeries;
    series->setName(shooter->schuetze);
    series->setPointsVisible(true);
    // The search for the lowest value starts at the best one, which is also the upper end handed
    // to RingsAxisFor below.
    double lowest = shooter->best;
    // first() needs a non-empty list, so a shooter shown here must have at least one round. First
    // and last round are searched over all entries, so the range does not rely on their order.
    int firstRound = shooter->rounds.first().durchgangNr;
    int lastRound = firstRound;
    for (const ShooterRound& round : shooter->rounds) {
        series->append(round.durchgangNr, round.ringe);
        durchgaengeModel_->appendRow(rowItems(roundTexts(round), 0, {2}));
        lowest = std::min(lowest, round.ringe);
        firstRound = std::min(firstRound, round.durchgangNr);
        lastRound = std::max(lastRound, round.durchgangNr);
    }
    // The series has to be in the chart before an axis can be attached to it.
    chart->addSeries(series);
    series->attachAxis(axisDurchgang_);
    series->attachAxis(axisRinge_);
    // One tick per round; a single round gets a neighbour on each side to stand between.
    if (firstRound == lastRound) {
        // Round 5 alone gives the range 4 to 6 with three ticks; unwidened, the range would have
        // no width.
        --firstRound;
        ++lastRound;
    }
    axisDurchgang_->setRange(firstRound, lastRound);
    // Rounds 1 to 18 give 18 ticks, one apart. The number is capped at 21, so rounds 1 to 41 get
    // ticks two apart.
    axisDurchgang_->setTickCount(std::min(lastRound - firstRound, 20) + 1);
    // The scale is fitted to this shooter's own lowest and best value, so equal heights in the
    // charts of two shooters need not mean equal rings.
    const RingsAxis rings = RingsAxisFor(lowest, shooter->best);
    axisRinge_->setRange(rings.min, rings.max);
    axisRinge_->setTickCount(rings.tickCount);
}

bool TfrStatistik::Print(QPrinter& printer) {
    // The shooter is tested before the painter begins, so without one no print job is started.
    const ShooterStatistics* shooter = selectedShooter();
    QPainter painter;
    if (!shooter || !painter.begin(&printer))
        return false;
    // The painter's origin is already the corner of the printable area, so only the size of that
    // area is used and its offset dropped.
    const QRectF page(QPointF(0, 0),
                      printer.pageLayout().paintRectPixels(printer.resolution()).size());
    QFont font = painter.font();
    font.setPointSize(10);
    QFont heading = font;
    heading.setBold(true);
    QFont title = heading;
    title.setPointSize(13);

    painter.setFont(title);
    // The metrics come from the painter and thus count in the printer's pixels. They follow the
    // font set just before, so the font has to be set first.
    const qreal titleHeight = painter.fontMetrics().height() * 1.5;
    painter.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Statistik %1: %2").arg(verein_, shooterTitle(*shooter)));
    qreal y = titleHeight;

    // The chart as on screen, scaled to the page's width.
    const QRectF source = chartView->sceneRect();
    // A view of 480 by 320 on a page 4800 wide gives 3200, unless half the page height is less.
    // The lower bound of 1.0 prevents a division by zero.
    const qreal chartHeight =
        std::min(page.height() / 2, page.width() * source.height() / std::max(source.width(), 1.0));
    // Rendering keeps the proportions, so a chart limited by half the page height comes out
    // narrower than the page, not distorted.
    chartView->scene()->render(&painter, QRectF(0, y, page.width(), chartHeight), source);
    y += chartHeight + titleHeight / 2;

    painter.setFont(font);
    const qreal line = painter.fontMetrics().height() * 1.3;
    // Every table row uses this height, measured in the normal font, the bold title row included.
    const qreal columnWidth = page.width() / kDurchgaengeTitles.size();
    // A row of the rounds table; one text alone takes the whole width.
    auto drawRow = [&](const QStringList& texts) {
        if (y + line > page.height()) {
            printer.newPage();
            y = 0;
        }
        const qreal width = texts.size() == 1 ? page.width() : columnWidth;
        for (int c = 0; c < texts.size(); ++c)
            painter.drawText(QRectF(c * columnWidth, y, width, line),
                             Qt::AlignLeft | Qt::AlignVCenter, texts[c]);
        y += line;
    };
    painter.setFont(heading);
    drawRow(kDurchgaengeTitles);
    painter.setFont(font);
    for (const ShooterRound& round : shooter->rounds)
        drawRow(roundTexts(round));
    y += line / 2;
    drawRow({summaryText(*shooter)});
    // The painter is ended here rather than by its destructor so that the outcome can be returned.
    return painter.end();
}

QString TfrStatistik::SaveChartImage(const QString& fileName) const {
    // The picture is encoded in memory first, so a failure there does not touch the file. It has
    // the size of the view at this moment and grows with the window.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!chartView->grab().save(&buffer, "PNG"))
        return QStringLiteral("Das Bild des Diagramms konnte nicht erzeugt werden.");
    return WriteWholeFile(fileName, png);
}

void TfrStatistik::drucken() {
    const ShooterStatistics* shooter = selectedShooter();
    if (!shooter)
        return;
    // Print derives all its measures from the printer, so the resolution and the paper chosen in
    // the dialog need no further handling here.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Statistik ") + shooterTitle(*shooter));
    if (!printDialog(printer, this))
        return;
    if (!Print(printer))
        interaction().showError(QStringLiteral("Der Druck konnte nicht gestartet werden."));
}

void TfrStatistik::bildSpeichern() {
    const ShooterStatistics* shooter = selectedShooter();
    if (!shooter)
        return;
    QFileDialog dialog(this, QStringLiteral("Als Bild speichern"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG-Bilder (*.png)"));
    // Appended when the user types a name without a suffix.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The suggestion uses the pass number, for example Statistik_1234.png, because a name could
    // hold characters that are not allowed in file names.
    dialog.selectFile(QStringLiteral("Statistik_%1.png").arg(shooter->passNr));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // An empty text means success; anything else is the reason, ready to be shown.
    if (const QString failure = SaveChartImage(file); !failure.isEmpty())
        ShowInfo(failure);
    else
        ShowInfo(QStringLiteral("Das Diagramm steht in %1.").arg(QDir::toNativeSeparators(file)));
}

void ShowStatistik(QWidget* owner, Tdm1& dm) {
    // A DatabaseError from the constructor passes on to the caller before any window appears.
    TfrStatistik window(dm, owner);
    window.exec();
}

}  // namespace ovilar
