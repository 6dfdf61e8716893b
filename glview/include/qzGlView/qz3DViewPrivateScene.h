#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QGraphicsScene>
#include <QTouchEvent>

#include <cstdint>
#include <map>
#include <memory>

class QBrush;
class QGraphicsTextItem;
class QGraphicsView;
class qzHighResTimer;

namespace qz {

class qz3DView;
class qzEngineInterface;

/// The overlay scene of the 3D view. Its items (annotations, labels,
/// embedded widgets) get the input they take; everything else is sent, as
/// ordinary widget events in viewport coordinates, to the background event
/// handler, on which applications install their event filters. Each touch
/// point is bound to the item that accepted it, or to the handler, and every
/// target receives one consolidated touch event per incoming one. Neither the
/// view nor the handler is owned. GUI thread; every send is synchronous.
///
/// Under a qz3DView the scene also composes the frame: its background is the
/// engine's last frame (over the background brush when that is enabled) and
/// its foreground the engine's statistics text.
class QZGLVIEW_EXPORT qz3DViewPrivateScene : public QGraphicsScene {
  Q_OBJECT
public:
  qz3DViewPrivateScene(QGraphicsView* view, QObject* backgroundEventHandler, QObject* parent = nullptr);
  ~qz3DViewPrivateScene() override;

  QObject* getBackgroundEventHandler() const { return mBackground; }
  /// Touch points currently remembered (active or released but not yet
  /// forgotten), for diagnostics.
  std::size_t getTouchRouteCount() const { return mTouchRoutes.size(); }

  bool event(QEvent* event) override;

  /// The engine whose frames make the background; not owned.
  void setEngine(qzEngineInterface* engine) { mEngine = engine; }
  qzEngineInterface* getEngine() const { return mEngine; }
  /// The checker tile again with resetToChecker (the brush is ignored).
  void setFrameBrush(const QBrush& brush, bool resetToChecker);
  void setFrameBrushEnabled(bool enabled) { mBrushEnabled = enabled; }
  bool isFrameBrushEnabled() const { return mBrushEnabled; }
  float getAveragePaintIntervalMs() const { return mAverageMs; }
  /// The statistics text, an item of this scene.
  QGraphicsTextItem* getStatisticsItem() const { return mStatistics; }

protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
  void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
  void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
  void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
  struct TouchRoute {
    bool active = false;
    bool routed = false;
    QGraphicsItem* target = nullptr;
  };
  struct PendingTouch {
    Qt::TouchPointStates states;
    QList<QTouchEvent::TouchPoint> points;
  };

  bool overEmbeddedWidget(const QPointF& scenePos) const;
  void forwardMouse(QGraphicsSceneMouseEvent* event, QEvent::Type type);
  void forwardKey(QKeyEvent* event);
  void forwardDrag(QGraphicsSceneDragDropEvent* event, QEvent::Type type);
  bool handleTouch(QTouchEvent* event);
  void routeNewPoint(const QTouchEvent& event, const QTouchEvent::TouchPoint& point, TouchRoute& route);
  void addPending(const QTouchEvent::TouchPoint& point, TouchRoute& route);
  bool sendTouch(QGraphicsItem* target, QTouchEvent& event);
  bool hasActiveRouteTo(const QGraphicsItem* target) const;
  void forgetRemovedTargets();

  QGraphicsView* mView;
  /// The view when it is a qz3DView: the frames are composed for it.
  qz3DView* mFrameView;
  QObject* mBackground;
  qzEngineInterface* mEngine = nullptr;
  std::unique_ptr<QBrush> mBrush;
  std::unique_ptr<qzHighResTimer> mPaintTimer;
  std::int32_t mPaintCount = 0;
  float mAverageMs = 0;
  bool mBrushEnabled = false;
  QGraphicsTextItem* mStatistics = nullptr;
  // Keyed by point id: Qt puts the device number above bit 24 of every id,
  // so a vector indexed by id would be huge from the first touch.
  std::map<int, TouchRoute> mTouchRoutes;
  std::map<QGraphicsItem*, PendingTouch> mPending;
};

} // namespace qz
