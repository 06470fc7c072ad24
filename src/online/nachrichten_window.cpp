/*
 * Shows the files of the message folder in a list, with the selected message's text on one tab and
 * its picture on another. The constructor builds the window, fills the list and shows the first or
 * the requested row; later selections come through the selection model or the event filter, and
 * both lead to sgFilesClick. That loads the chosen file and looks for its partner of the same base
 * name, so that the two tabs belong to one message. TImageView keeps the picture with an optional
 * selected rectangle, which limits what acDruckenExecute sends through the preview to
 * PrintPicture.
 */
#include "nachrichten_window.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>

#include "common/platform.h"
#include "common/rtf_html.h"
#include "common/theme_icon.h"
#include "common/utils.h"
#include "online/messages.h"

namespace ovilar {

namespace {

constexpr int kWidth = 979;
constexpr int kHeight = 563;
// Applied to the splitter at the first show; the remaining width goes to the tabs.
constexpr int kListWidth = 337;

// The text is laid out on an A4 sheet with 25 mm margins, as it prints.
constexpr double kPageWidthMm = 210.0;
constexpr double kPageMarginMm = 25.0;

// The order is that of the header labels. kColumnCount must stay last, as its value, 4, sets the
// number of columns.
enum Column { kMarker, kDatei, kDatum, kGroesse, kColumnCount };

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

int millimetresToPixels(double mm, int dpi) {
    // At 96 dpi the 210 mm sheet becomes 793.7, rounded to 794 pixels, and a 25 mm margin becomes
    // 94.
    return qRound(mm / 25.4 * dpi);
}

}  // namespace

QString MessageDateText(const QDateTime& dateTime) {
    // A time of exactly midnight counts as a date without a time, so a file really written at
    // 00:00:00 shows its date alone.
    return dateTime.time() == QTime(0, 0) ? FormatDate(dateTime.date()) : FormatDateTime(dateTime);
}

QString PartnerFile(const QString& folder, const QString& baseName, const QString& extension) {
    const QString wanted = baseName + QLatin1Char('.') + extension;
    const QDir dir(folder);
    // The exact spelling is tried first, which saves reading the folder and wins where several
    // names differ only in case. The scan after it covers file systems that distinguish case, and
    // returns the name as the folder spells it.
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return QString();
}

// ---------------------------------------------------------------------------------------------

TPageView::TPageView(QWidget* parent) : QTextBrowser(parent) {}

void TPageView::paintEvent(QPaintEvent* event) {
    // The text is painted first; the grey areas then cover what lies outside the sheet.
    QTextBrowser::paintEvent(event);
    if (lineWrapMode() != QTextEdit::FixedPixelWidth)
        return;
    // The desk beside and below the sheet.
    QPainter painter(viewport());
    // The sheet's edges in viewport coordinates, moved by the scroll position. Without fixed-pixel
    // wrapping the value read here would not be a width in pixels, hence the return above.
    const int right = lineWrapColumnOrWidth() - horizontalScrollBar()->value();
    const int bottom = qCeil(document()->size().height()) - verticalScrollBar()->value();
    const QRect area = viewport()->rect();
    const QColor desk(128, 128, 128);
    if (right <= area.right())
        painter.fillRect(QRect(QPoint(right, area.top()), area.bottomRight()), desk);
    // The lower strip ends where the right one begins. With a sheet 794 pixels wide in a viewport
    // of 1000, the right strip covers 794 to 999 and this one 0 to min(794, 1000) - 1 = 793.
    if (bottom <= area.bottom())
        painter.fillRect(QRect(QPoint(area.left(), bottom),
                               QPoint(std::min(right, area.right() + 1) - 1, area.bottom())),
                         desk);
}

// ---------------------------------------------------------------------------------------------

TImageView::TImageView(QWidget* parent) : QGraphicsView(parent) {
    setObjectName(QStringLiteral("ivBild"));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    // The item lives as long as the scene; loading and clearing only exchange its pixmap, so
    // picture_ stays valid throughout.
    picture_ = scene->addPixmap(QPixmap());
    picture_->setTransformationMode(Qt::SmoothTransformation);
    QPen pen(Qt::white, 0, Qt::DashLine);
    // A cosmetic pen keeps its width at every zoom, so the frame stays visible on a large picture
    // that is scaled down.
    pen.setCosmetic(true);
    band_ = scene->addRect(QRectF(), pen, QColor(255, 255, 255, 48));
    // Above the picture, which has the default z value 0.
    band_->setZValue(1);
    band_->hide();
    setBackgroundBrush(QColor(64, 64, 64));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::NoDrag);
    viewport()->setCursor(Qt::CrossCursor);
}

bool TImageView::LoadFromFile(const QString& fileName) {
    QImage image(fileName);
    if (image.isNull()) {
        // A file that can't be read empties the view, so the previous picture isn't taken for the
        // new one.
        Clear();
        return false;
    }
    image_ = image;
    picture_->setPixmap(QPixmap::fromImage(image_));
    // One scene unit is one picture pixel. picturePoint and the selection rely on this, and a
    // fixed rectangle keeps the band from enlarging the scene.
    scene()->setSceneRect(QRectF(image_.rect()));
    ClearSelection();
    // Turns fitting on again, so each newly loaded picture starts fitted even if the one before
    // was viewed at its original size.
    FitToWindow();
    return true;
}

void TImageView::Clear() {
    image_ = QImage();
    picture_->setPixmap(QPixmap());
    scene()->setSceneRect(QRectF());
    ClearSelection();
    resetTransform();
}

void TImageView::FitToWindow() {
    // Remembered also without a picture: resizeEvent repeats the fitting for as long as this is
    // set, until OriginalSize clears it.
    fit_ = true;
    if (!image_.isNull())
        fitInView(picture_, Qt::KeepAspectRatio);
}

void TImageView::OriginalSize() {
    fit_ = false;
    resetTransform();
}

double TImageView::zoomFactor() const {
    // The view is scaled equally in both directions and not rotated, so the horizontal factor is
    // the zoom; 1.0 is the original size.
    return transform().m11();
}

void TImageView::ClearSelection() {
    dragging_ = false;
    setSelection(QRect());
}

void TImageView::setSelection(const QRect& rect) {
    selection_ = rect;
    // An empty rectangle means no selection and hides the band.
    band_->setRect(QRectF(rect));
    band_->setVisible(!rect.isEmpty());
}

QImage TImageView::PrintedPart() const {
    return selection_.isEmpty() ? image_ : image_.copy(selection_);
}

void TImageView::PaintPrintedPart(QPainter& painter, const QRect& page) const {
    const QImage part = PrintedPart();
    if (part.isNull() || page.isEmpty())
        return;
    // Fills the page in one direction and may enlarge: a part of 400 x 300 on a page of 2000 x
    // 3000 becomes 2000 x 1500, placed at the top left.
    const QSize size = part.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(page.topLeft(), size), part);
}

QPoint TImageView::picturePoint(const QPoint& viewPoint) const {
    const QPointF scenePoint = mapToScene(viewPoint);
    // The result is a pixel edge, not a pixel, so the width and height themselves are allowed: a
    // picture 100 pixels wide has the edges 0 to 100. Dragging beyond the picture stops at its
    // border.
    return QPoint(std::clamp(qRound(scenePoint.x()), 0, image_.width()),
                  std::clamp(qRound(scenePoint.y()), 0, image_.height()));
}

void TImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || image_.isNull()) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Kept in picture coordinates, so the start stays on the same spot of the picture if the view
    // scrolls or is resized during the drag.
    dragStart_ = picturePoint(event->position().toPoint());
    // The old selection goes at the press already. Moving then draws only the band, and selection_
    // is set again at the release; until then PrintedPart returns the whole picture.
    setSelection(QRect());
    event->accept();
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    const QRect rect = QRect(dragStart_, picturePoint(event->position().toPoint())).normalized();
    // A drag's corners are pixel edges: the rectangle ends before its far corner.
    band_->setRect(QRectF(rect.topLeft(), rect.size() - QSize(1, 1)));
    band_->setVisible(true);
    event->accept();
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    const QPoint end = picturePoint(event->position().toPoint());
    // Built from minimum and distance, so the direction of the drag doesn't matter: from (10, 20)
    // to (4, 50) gives the corner (4, 20) and the size 6 x 30, that is the pixel columns 4 to 9
    // and rows 20 to 49.
    const QRect rect(QPoint(std::min(dragStart_.x(), end.x()), std::min(dragStart_.y(), end.y())),
                     QSize(std::abs(end.x() - dragStart_.x()), std::abs(end.y() - dragStart_.y())));
    // A plain click (or a drag of less than a pixel each way) selects nothing.
    setSelection(rect.width() >= 1 && rect.height() >= 1 ? rect & image_.rect() : QRect());
    event->accept();
}

void TImageView::resizeEvent(QResizeEvent* event) {
    // The base class comes first, so the fitting works with the view's new size.
    QGraphicsView::resizeEvent(event);
    if (fit_)
        FitToWindow();
}

// ---------------------------------------------------------------------------------------------

TfrNachrichten::TfrNachrichten(QWidget* parent, const QString& fileToShow)
    : QDialog(parent), rtfConverter(DefaultRtfConverter()), folder_(MessageFolder()) {
    setObjectName(QStringLiteral("frNachrichten"));
    setWindowTitle(QStringLiteral("frNachrichten"));
    resize(kWidth, kHeight);
    // Created before fillList reads it, so a first start without messages shows an empty list.
    QDir().mkpath(folder_);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acBeenden = AddToolAction(tbMain, "acBeenden", QStringLiteral("Beenden"), "application-exit",
                              QStyle::SP_DialogCloseButton);
    connect(acBeenden, &QAction::triggered, this, &QDialog::accept);
    main->addWidget(tbMain);

    spTrenner = new QSplitter(Qt::Horizontal, this);
    spTrenner->setObjectName(QStringLiteral("spTrenner"));
    spTrenner->setChildrenCollapsible(false);
    main->addWidget(spTrenner, 1);

    sgFiles = new QTableWidget(spTrenner);
    sgFiles->setObjectName(QStringLiteral("sgFiles"));
    sgFiles->setColumnCount(kColumnCount);
    sgFiles->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Datei"), QStringLiteral("Datum"), QStringLiteral("Größe")});
    sgFiles->verticalHeader()->hide();
    sgFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    sgFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgFiles->setWordWrap(false);
    sgFiles->horizontalHeader()->setHighlightSections(false);
    // Date and size get the room of their longest texts; the name takes what is left.
    const QFontMetrics metrics = sgFiles->fontMetrics();
    sgFiles->horizontalHeader()->setMinimumSectionSize(8);
    sgFiles->setColumnWidth(kMarker, 10);
    sgFiles->setColumnWidth(kDatum,
                            metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 10);
    sgFiles->setColumnWidth(kGroesse,
                            metrics.horizontalAdvance(QStringLiteral("9.999,99 KB")) + 10);
    sgFiles->horizontalHeader()->setSectionResizeMode(kDatei, QHeaderView::Stretch);
    sgFiles->setMinimumWidth(120);

    pcMain = new QTabWidget(spTrenner);
    pcMain->setObjectName(QStringLiteral("pcMain"));

    tsNachricht = new QWidget;
    tsNachricht->setObjectName(QStringLiteral("tsNachricht"));
    auto* textLayout = new QVBoxLayout(tsNachricht);
    textLayout->setContentsMargins(0, 0, 0, 0);
    reNachricht = new TPageView(tsNachricht);
    reNachricht->setObjectName(QStringLiteral("reNachricht"));
    reNachricht->setReadOnly(true);
    // A click on a link must not replace the message in the view.
    reNachricht->setOpenLinks(false);
    // The sheet's width fixes the line breaks, so the text reads as it prints.
    const int dpi = logicalDpiX();
    reNachricht->setLineWrapMode(QTextEdit::FixedPixelWidth);
    reNachricht->setLineWrapColumnOrWidth(millimetresToPixels(kPageWidthMm, dpi));
    reNachricht->document()->setDocumentMargin(millimetresToPixels(kPageMarginMm, dpi));
    textLayout->addWidget(reNachricht);
    pcMain->addTab(tsNachricht, QStringLiteral("Nachricht"));

    tsBildanhang = new QWidget;
    tsBildanhang->setObjectName(QStringLiteral("tsBildanhang"));
    auto* pictureLayout = new QVBoxLayout(tsBildanhang);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->setSpacing(0);
    tbBild = new QToolBar(tsBildanhang);
    tbBild->setObjectName(QStringLiteral("tbBild"));
    tbBild->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acAnpassen = AddToolAction(tbBild, "acAnpassen", QStringLiteral("Anpassen"), "zoom-fit-best",
                               QStyle::SP_TitleBarMaxButton);
    acOriginal = AddToolAction(tbBild, "acOriginal", QStringLiteral("Original"), "zoom-original",
                               QStyle::SP_TitleBarNormalButton);
    acDrucken = AddToolAction(tbBild, "acDrucken", QStringLiteral("Drucken"), "document-print",
                              QStyle::SP_FileIcon);
    pictureLayout->addWidget(tbBild);
    ivBild = new TImageView(tsBildanhang);
    pictureLayout->addWidget(ivBild, 1);
    pcMain->addTab(tsBildanhang, QStringLiteral("Bildanhang"));

    // When the window is widened the list keeps its width and the tabs take the extra space.
    spTrenner->setStretchFactor(0, 0);
    spTrenner->setStretchFactor(1, 1);

    connect(acAnpassen, &QAction::triggered, ivBild, &TImageView::FitToWindow);
    connect(acOriginal, &QAction::triggered, ivBild, &TImageView::OriginalSize);
    connect(acDrucken, &QAction::triggered, this, &TfrNachrichten::acDruckenExecute);

    printPreview = [this](QPrinter& printer) {
        QPrintPreviewDialog dialog(&printer, this);
        // The dialog asks for painting when it draws its preview and again when it prints, so
        // PrintPicture can run several times for one call and must not change the window's state.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* target) { PrintPicture(*target); });
        dialog.exec();
    };

    fillList();
    // A requested name that isn't in the list, or none at all, leaves row 0 selected.
    int first = 0;
    for (int row = 0; row < sgFiles->rowCount() && !fileToShow.isEmpty(); ++row)
        if (fileOfRow(row) == fileToShow)
            first = row;
    sgFiles->setCurrentCell(first, kDatei);
    // Called directly because the selection model isn't connected yet. Connecting before
    // setCurrentCell could load the same message twice.
    sgFilesClick(first);

    // A row is shown as soon as it becomes current, by mouse or by the keyboard; a click on the
    // row that already was current shows it again.
    connect(sgFiles->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { sgFilesClick(current.row()); });
    // The table's mouse events arrive at its viewport, not at the table itself.
    sgFiles->viewport()->installEventFilter(this);
    sgFiles->setFocus();
}

void TfrNachrichten::fillList() {
    QStringList names;
    try {
        ListFiles(folder_, QStringLiteral("*"), names, false, true);
    } catch (const UtilError&) {
        names.clear();  // the folder vanished: the list stays empty
    }
    const QSignalBlocker blocker(sgFiles);
    sgFiles->clearContents();
    // An empty folder still gets one row, without items. The constructor can then select row 0,
    // and fileOfRow returns an empty name for it, which sgFilesClick ignores.
    sgFiles->setRowCount(std::max<int>(1, static_cast<int>(names.size())));
    for (int row = 0; row < names.size(); ++row) {
        const QString path = QDir(folder_).filePath(names[row]);
        sgFiles->setItem(row, kMarker, cell(QString()));
        sgFiles->setItem(row, kDatei, cell(names[row]));
        sgFiles->setItem(row, kDatum, cell(MessageDateText(GetFileDate(path))));
        auto* size = cell(FormatByteSize(GetFileSize64(path)));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sgFiles->setItem(row, kGroesse, size);
    }
}

QString TfrNachrichten::fileOfRow(int row) const {
    const QTableWidgetItem* item = sgFiles->item(row, kDatei);
    // The blank row of an empty list has no item here.
    return item ? item->text() : QString();
}

void TfrNachrichten::sgFilesClick(int row) {
    const QString name = fileOfRow(row);
    if (name.isEmpty())
        return;
    const QString path = QDir(folder_).filePath(name);
    // The list is not refreshed while the window is open, so the file may have disappeared since;
    // the message shown before then stays.
    if (!QFileInfo(path).isFile())
        return;
    const QString extension = QFileInfo(name).suffix().toLower();
    const QString base = FileNameWithoutExt(name);
    // The clicked file decides which tab comes to the front, and its partner fills the other one.
    // Files with another extension change nothing.
    if (extension == QLatin1String("rtf")) {
        pcMain->setCurrentWidget(tsNachricht);
        loadText(path);
        // A text without a picture leaves no other message's picture behind.
        const QString picture = PartnerFile(folder_, base, QStringLiteral("png"));
        if (picture.isEmpty())
            ivBild->Clear();
        else
            loadPicture(picture);
    } else if (extension == QLatin1String("png")) {
        pcMain->setCurrentWidget(tsBildanhang);
        loadPicture(path);
        const QString text = PartnerFile(folder_, base, QStringLiteral("rtf"));
        if (text.isEmpty()) {
            // The same the other way round: a picture without a text must not stand beside another
            // message's text.
            reNachricht->clear();
        } else {
            loadText(text);
        }
    }
}

void TfrNachrichten::loadText(const QString& fileName) {
    const BusyCursorScope busy;
    // Cleared before the file is opened, so a file that can't be opened leaves an empty page and
    // not the previous message.
    reNachricht->clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray rtf = file.readAll();
        file.close();
        if (const std::optional<QString> html = RtfToHtml(rtf, rtfConverter))
            reNachricht->setHtml(*html);
        else
            reNachricht->setPlainText(
                QStringLiteral("Die Nachricht %1 kann nicht angezeigt werden.")
                    .arg(QFileInfo(fileName).fileName()));
    }
}

void TfrNachrichten::loadPicture(const QString& fileName) {
    // The result isn't needed, as a failed load has already emptied the view.
    ivBild->LoadFromFile(fileName);
}

void TfrNachrichten::acDruckenExecute() {
    // With no picture loaded there is nothing to print, and no preview opens.
    if (ivBild->image().isNull())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Bildanhang"));
    printPreview(printer);
}

void TfrNachrichten::PrintPicture(QPrinter& printer) const {
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The painter's viewport is the printer's page in device pixels, so the picture is scaled to
    // the printer's resolution and not the screen's.
    ivBild->PaintPrintedPart(painter, painter.viewport());
    painter.end();
}

void TfrNachrichten::showEvent(QShowEvent* event) {
    // Only the first show places the window; a later one keeps the position and the division that
    // the user chose.
    if (!shownOnce_) {
        shownOnce_ = true;
        const QWidget* anchor = parentWidget() ? parentWidget() : this;
        if (const QScreen* screen = anchor->screen()) {
            QRect frame(QPoint(0, 0), frameGeometry().size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        // The splitter has its real width only after the layout has run. In a window 979 pixels
        // wide with a handle of 5, the tabs get 979 - 337 - 5 = 637.
        layout()->activate();
        spTrenner->setSizes(
            {kListWidth, std::max(0, spTrenner->width() - kListWidth - spTrenner->handleWidth())});
    }
    QDialog::showEvent(event);
}

bool TfrNachrichten::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sgFiles->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A click on the current row changes nothing, so it is shown here; a click that made
        // another row current was shown when the row changed.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = sgFiles->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            index.row() == sgFiles->currentRow() && index.row() == pressedRow_)
            sgFilesClick(index.row());
    } else if (watched == sgFiles->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the table handles the press, so this is the row that was current
        // until now. With row 2 current and a click on row 5 it holds 2; the table then makes 5
        // current, which shows it, and at the release 5 differs from 2, so it isn't loaded a
        // second time.
        pressedRow_ = sgFiles->currentRow();
    }
    // Presses and releases are passed on as well, since the table needs them to change its
    // selection.
    return QDialog::eventFilter(watched, event);
}

void ShowMessagesViewer(QWidget* parent, const QString& fileToShow) {
    QDir().mkpath(MessageFolder());
    TfrNachrichten window(parent, fileToShow);
    // Returns only when the user has closed the viewer; the window is then destroyed with this
    // scope.
    window.exec();
}

}  // namespace ovilar
