#pragma once

#include <QGraphicsView>
#include <QHash>

#include "target/target_board.h"

class QGraphicsEllipseItem;
class QGraphicsLineItem;

namespace ovilar {

// The target drawn as vector objects in a graphics scene at 20 pixels per millimetre: set up
// once, then one ellipse per shot whose colours and visibility change.
class TargetView : public QGraphicsView, public TargetCanvas {
    Q_OBJECT
public:
    explicit TargetView(QWidget* parent = nullptr);

    void SetupTarget(const TargetGeometry& geometry) override;
    int AddShot(const QRect& bounds, bool moved) override;
    void SetShotVisible(int handle, bool visible) override;
    void StyleShot(int handle, int brushColour, int brushTrans, int penColour) override;
    void SetShotOpacity(int handle, int brushTrans) override;
    void RaiseShot(int handle) override;
    void SetShotMovable(int handle, bool movable) override;
    void HatchShot(int handle) override;
    void PlaceShot(int handle, const QRect& bounds) override;
    void ShowCrosshair(QPoint centre) override;
    void HideCrosshair() override;
    void ZoomTo(const QRect& pixels) override;

    // "Zoom max" (0.9 of the zoom that fits the image), "Zoom +" and "Zoom -".
    void ZoomMax();
    void ZoomIn();
    void ZoomOut();
    double zoom() const;  // 1.0: one image pixel per screen pixel

    // Bounds in image pixels of a shot circle where it is now (after a drag).
    QRect ShotRect(int handle) const;

    // The whole image, for pictures of a target outside the window.
    QImage RenderImage(int size) const;
    QGraphicsEllipseItem* shotItem(int handle) const { return shots_.value(handle); }
    QGraphicsLineItem* verticalCrosshair() const { return vertical_; }
    QGraphicsLineItem* horizontalCrosshair() const { return horizontal_; }
    int objectCount() const;

signals:
    // The movable shot was dragged (by mouse or arrow keys) and has these bounds now.
    void shotMoved(int handle, const QRect& bounds);
    // Return or Enter while a shot is movable: the keyboard's way to finish the move.
    void moveConfirmed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetZoom(double zoom);

    int imageSize_ = 0;
    int nextHandle_ = 1;
    int movableHandle_ = 0;
    qreal topZ_ = 0;
    QHash<int, QGraphicsEllipseItem*> shots_;
    QGraphicsLineItem* vertical_ = nullptr;
    QGraphicsLineItem* horizontal_ = nullptr;
};

}  // namespace ovilar
