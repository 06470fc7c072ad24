/*
 * Draws the target and its shots as items of one graphics scene in image pixels; zooming changes
 * only the view's transform. SetupTarget has to come first, since it rebuilds the scene; AddShot
 * then hands out the handles by which the other shot methods find their circle in shots_, and an
 * unknown handle changes no circle. SetShotMovable opens a circle to mouse and arrow keys, and
 * both ways of moving it end in ShotItem's callback, which emits shotMoved. New and raised circles
 * take their stacking place from the shared counter topZ_.
 */
#include "target_view.h"

#include <QFontMetrics>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "db/dataset_model.h"

namespace ovilar {

namespace {

// Ring outlines and shot outlines stay one screen pixel wide at every zoom.
QPen Hairline(const QColor& colour) {
    // A cosmetic pen ignores the view's transform; an ordinary one would be only 0.2 screen pixels
    // wide at zoom 0.2.
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    return pen;
}

// Points as the screen counts them: 96 pixels per inch.
int PointsToPixels(int points) {
    // A point is 1/72 inch, so 12 points become 12 x 96 / 72 = 16 pixels.
    return int(std::lround(points * 96.0 / 72.0));
}

// Shots far off the target (a reader's garbage) are still drawn, just outside the image.
QRectF Drawable(const QRect& r) {
    constexpr int kFar = 1'000'000;
    return QRectF(QPointF(std::clamp(r.left(), -kFar, kFar), std::clamp(r.top(), -kFar, kFar)),
                  QPointF(std::clamp(r.right(), -kFar, kFar), std::clamp(r.bottom(), -kFar, kFar)));
}

// A shot circle that tells the view when the user has moved it.
class ShotItem : public QGraphicsEllipseItem {
public:
    ShotItem(const QRectF& rect, std::function<void()> moved)
        : QGraphicsEllipseItem(rect), moved_(std::move(moved)) {}

protected:
    // Qt reports ItemPositionHasChanged only while ItemSendsGeometryChanges is set, so a circle
    // stays silent until SetShotMovable sets that flag. The new position already holds here, so
    // ShotRect can read it in the callback.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
        if (change == ItemPositionHasChanged)
            moved_();
        return QGraphicsEllipseItem::itemChange(change, value);
    }

private:
    std::function<void()> moved_;
};

// Undoes Drawable: both treat right and bottom as the last pixel inside. Left 10 with width 90
// becomes 10 to 99 there and comes back as width 90.
QRect Rounded(const QRectF& r) {
    return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                 QPoint(int(std::lround(r.right())), int(std::lround(r.bottom()))));
}

}  // namespace

TargetView::TargetView(QWidget* parent) : QGraphicsView(parent) {
    // The view owns the scene and the scene owns its items; shots_ and the crosshair members only
    // point to them.
    setScene(new QGraphicsScene(this));
    setBackgroundBrush(palette().window());
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
}

void TargetView::SetupTarget(const TargetGeometry& g) {
    // This deletes the items, so shots_ is emptied and the crosshair lines are made anew below.
    // nextHandle_ keeps counting, so that a handle from an earlier target matches no new circle.
    scene()->clear();
    shots_.clear();
    // Handle 0 is never given out, so this touches no item and only resets movableHandle_ and the
    // drag mode.
    SetShotMovable(0, false);
    topZ_ = 0;
    imageSize_ = g.imageSize();
    scene()->setSceneRect(0, 0, imageSize_, imageSize_);

    auto* frame = scene()->addRect(0, 0, imageSize_, imageSize_, Hairline(Qt::black), Qt::white);
    frame->setZValue(-1);
    // Items of equal z are painted in the order they were added. Outermost first, a filled ring
    // leaves the smaller ones visible, and the numbers have to follow the rings.
    for (const TargetRing& ring : g.rings) {
        const bool black = ring.kind == RingKind::Black;
        const bool filled = black || ring.kind == RingKind::WhiteOnWhite;
        const QColor outline = ring.kind == RingKind::Outline ? Qt::black : Qt::white;
        scene()->addEllipse(RingBounds(g, ring.diameter), Hairline(outline),
                            filled ? QBrush(black ? Qt::black : Qt::white) : QBrush(Qt::NoBrush));
    }
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // The scene is measured in image pixels; a point size would vary with the screen's resolution.
    font.setPixelSize(PointsToPixels(g.numberPointSize()));
    const QFontMetrics metrics(font);
    for (const RingNumber& number : g.numbers) {
        const QString text = QString::number(number.number);
        const int width = metrics.horizontalAdvance(text) + 1, height = metrics.height();
        for (const QPointF& mm : RingNumberPositions(g, number)) {
            auto* item = scene()->addSimpleText(text, font);
            item->setBrush(number.white ? Qt::white : Qt::black);
            // The position is the middle of the text box, but setPos wants its top left corner: 10
            // mm and width 9 give 200 - 4 = 196.
            item->setPos(std::round(mm.x() * kPixelsPerMm - width / 2),
                         std::round(mm.y() * kPixelsPerMm - height / 2));
        }
    }
    vertical_ = scene()->addLine(0, 0, 0, imageSize_, Hairline(QColor(0xFF, 0, 0)));
    horizontal_ = scene()->addLine(0, 0, imageSize_, 0, Hairline(QColor(0xFF, 0, 0)));
    vertical_->hide();
    horizontal_->hide();
    ZoomMax();
}

int TargetView::AddShot(const QRect& bounds, bool moved) {
    const int handle = nextHandle_++;
    auto* item = new ShotItem(Drawable(bounds),
                              [this, handle] { emit shotMoved(handle, ShotRect(handle)); });
    item->setPen(Hairline(Qt::white));
    item->setBrush(QBrush(Qt::white, moved ? Qt::DiagCrossPattern : Qt::SolidPattern));
    item->setZValue(++topZ_);
    scene()->addItem(item);
    shots_.insert(handle, item);
    return handle;
}

void TargetView::SetShotVisible(int handle, bool visible) {
    if (QGraphicsEllipseItem* item = shots_.value(handle))
        item->setVisible(visible);
}

void TargetView::StyleShot(int handle, int brushColour, int brushTrans, int penColour) {
    QGraphicsEllipseItem* item = shots_.value(handle);
    if (!item)
        return;
    QColor fill = WindowsColour(brushColour);
    fill.setAlpha(std::clamp(brushTrans, 0, 255));
    QBrush brush = item->brush();  // the fill style (solid or hatched) stays
    brush.setColor(fill);
    item->setBrush(brush);
    item->setPen(Hairline(WindowsColour(penColour)));
}

// Takes the colour from the present brush and leaves the pen alone, so a circle at opacity 0 still
// shows its outline.
void TargetView::SetShotOpacity(int handle, int brushTrans) {
    QGraphicsEllipseItem* item = shots_.value(handle);
    if (!item)
        return;
    QBrush brush = item->brush();
    QColor fill = brush.color();
    fill.setAlpha(std::clamp(brushTrans, 0, 255));
    brush.setColor(fill);
    item->setBrush(brush);
}

void TargetView::SetShotMovable(int handle, bool movable) {
    QGraphicsEllipseItem* item = shots_.value(handle);
    // Releasing goes on without an item, because the view's own state must be reset even then.
    if (movable && !item)
        return;
    if (item) {
        item->setFlag(QGraphicsItem::ItemIsSelectable, movable);
        item->setFlag(QGraphicsItem::ItemIsMovable, movable);
        item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, movable);
        // Must follow the selectable flag, as Qt does not select an item that lacks it.
        item->setSelected(movable);
    }
    movableHandle_ = movable ? handle : 0;
    // While a shot is moved a drag takes the circle, not the image.
    setDragMode(movable ? QGraphicsView::NoDrag : QGraphicsView::ScrollHandDrag);
    // Without the focus, arrow keys and Return would not reach keyPressEvent.
    if (movable)
        setFocus(Qt::OtherFocusReason);
}

void TargetView::HatchShot(int handle) {
    if (QGraphicsEllipseItem* item = shots_.value(handle)) {
        QBrush brush = item->brush();
        brush.setStyle(Qt::DiagCrossPattern);
        item->setBrush(brush);
    }
}

void TargetView::PlaceShot(int handle, const QRect& bounds) {
    if (QGraphicsEllipseItem* item = shots_.value(handle)) {
        item->setPos(0, 0);  // a drag moved the item, not its rectangle
        item->setRect(Drawable(bounds));
    }
}

// A drag changes only the item's position: a rectangle at left 100 moved by 20 is reported at 120.
// An unknown handle gives a null rectangle.
QRect TargetView::ShotRect(int handle) const {
    const QGraphicsEllipseItem* item = shots_.value(handle);
    return item ? Rounded(item->rect().translated(item->pos())) : QRect();
}

void TargetView::keyPressEvent(QKeyEvent* event) {
    QGraphicsEllipseItem* item = shots_.value(movableHandle_);
    // Arrow keys move the shot being moved by a pixel (0.05 mm), with Shift by a millimetre.
    const int step = event->modifiers() & Qt::ShiftModifier ? kPixelsPerMm : 1;
    const QHash<int, QPoint> directions{{Qt::Key_Left, {-step, 0}},
                                        {Qt::Key_Right, {step, 0}},
                                        {Qt::Key_Up, {0, -step}},
                                        {Qt::Key_Down, {0, step}}};
    if (item && directions.contains(event->key())) {
        // moveBy runs through itemChange, so a key step emits shotMoved just as a mouse drag does.
        item->moveBy(directions[event->key()].x(), directions[event->key()].y());
        event->accept();
        return;
    }
    if (item && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        // Sent even if the circle was never moved; the view itself leaves it movable.
        emit moveConfirmed();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void TargetView::RaiseShot(int handle) {
    if (QGraphicsEllipseItem* item = shots_.value(handle))
        item->setZValue(++topZ_);
}

void TargetView::ShowCrosshair(QPoint centre) {
    if (!vertical_)
        return;
    vertical_->setLine(centre.x(), 0, centre.x(), imageSize_);
    horizontal_->setLine(0, centre.y(), imageSize_, centre.y());
    // topZ_ is not advanced, so circles added or raised later cover the lines until this is called
    // again.
    vertical_->setZValue(topZ_ + 1);
    horizontal_->setZValue(topZ_ + 1);
    vertical_->show();
    horizontal_->show();
}

void TargetView::HideCrosshair() {
    if (!vertical_)
        return;
    vertical_->hide();
    horizontal_->hide();
}

void TargetView::ZoomTo(const QRect& pixels) {
    fitInView(Drawable(pixels), Qt::KeepAspectRatio);
}

void TargetView::ZoomMax() {
    if (imageSize_ <= 0)
        return;
    const QSize area = viewport()->size();
    // The shorter side decides: a viewport of 1000 x 800 and an image of 3600 give 0.9 x 800 /
    // 3600 = 0.2.
    SetZoom(0.9 * std::min(area.width(), area.height()) / double(imageSize_));
    centerOn(imageSize_ / 2.0, imageSize_ / 2.0);
}

void TargetView::ZoomIn() {
    // One step in and one out give 1.1 x 0.9 = 0.99, not quite the old zoom.
    SetZoom(zoom() * 1.1);
}

void TargetView::ZoomOut() {
    SetZoom(zoom() * 0.9);
}

double TargetView::zoom() const {
    return transform().m11();
}

void TargetView::SetZoom(double value) {
    // Replaces the transform, so the value is absolute; zero, as from an empty viewport, leaves
    // the zoom as it was.
    if (value > 0)
        setTransform(QTransform::fromScale(value, value));
}

QImage TargetView::RenderImage(int size) const {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Renders from scene coordinates, so the window's zoom and scroll position have no influence.
    scene()->render(&painter, QRectF(0, 0, size, size), QRectF(0, 0, imageSize_, imageSize_));
    return image;
}

int TargetView::objectCount() const {
    // Counts hidden items too, among them the crosshair lines, and four texts for each ring
    // number.
    return int(scene()->items().size());
}

}  // namespace ovilar
