#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <QEvent>
#include <QGraphicsPolygonItem>
#include <QMatrix4x4>
#include <QPointF>

class QMouseEvent;

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzCamera;
class qzCutPlane;
} // namespace qz

namespace kv::client {

class CutPlaneObject;

/// The in-view handle of the edited cut plane: a square in the plane around
/// its centre, placed every frame by its owner. While active (white
/// outline), pressing inside the square shrunk to three quarters and
/// dragging slides the plane along its normal; pressing near an edge and
/// dragging turns it about that edge, in 15-degree steps unless Alt is
/// held. Each drag step writes the model directly; the release commits the
/// drag as one undo step. A click toggles active. Events it does not use go
/// to the view's background event handler.
///
/// Owned by its `CutPlaneObject`; the cut plane, owner and application are
/// not owned. GUI thread only (graphics scene events).
class LUMERISPLUGIN_EXPORT CutPlaneGraphicsElement : public QGraphicsPolygonItem {
public:
  CutPlaneGraphicsElement(qz::qzCutPlane* cutPlane, CutPlaneObject* owner, kal::qzDMIApplication* application,
                          QGraphicsItem* parent = nullptr);
  ~CutPlaneGraphicsElement() override;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  void setActive(bool active);
  bool isActive() const { return mActive; }
  bool isDragging() const { return mDragging; }
  bool isTranslating() const { return mTranslating; }
  const Wm4::Vector3<float>& getRotationAxis() const { return mRotationAxis; }

protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  /// Losing the mouse before the release (the handle hidden because the
  /// plane stopped being edited or was rebound) ends the drag.
  bool sceneEvent(QEvent* event) override;

private:
  /// Ends a drag that gets no release: the steps so far become one undo
  /// step while the owner still shows the plane pressed, and the press is
  /// forgotten so that hovering and the guide lines start afresh.
  void endInterruptedDrag();
  void updateHover(bool hovered, const QPointF& position);
  bool hasPress() const;
  /// Normalised view coordinates (origin bottom left) of an item position.
  QPointF normalised(const QPointF& position) const;
  const qz::qzCamera* camera() const;
  bool pickRay(const QPointF& normalisedPosition, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& direction) const;
  /// The turn of a rotation step; false for none.
  bool computeTurn(const QPointF& normalisedPosition, bool free, Wm4::Matrix3<float>& turn);
  /// The centre of a translation step; false for none.
  bool computeCentre(const QPointF& normalisedPosition, Wm4::Vector3<float>& centre) const;
  void forward(QGraphicsSceneMouseEvent* event, QEvent::Type type) const;

  qz::qzCutPlane* mCutPlane;
  CutPlaneObject* mOwner;
  kal::qzDMIApplication* mApplication;
  QMatrix4x4 mPressTransformation;
  /// The plane the owner showed at the press.
  kv::asset::tContentId mPressContentId;
  bool mActive = false;
  QPointF mPressPosition{-1.0, -1.0};
  Wm4::Vector3<float> mDragStartPoint{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mRotationAxis{1.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mPressRayOrigin{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mPressRayDirection{0.0f, 0.0f, 1.0f};
  bool mDragging = false;
  bool mTranslating = true;
  bool mMoved = false;
};

/// The part of the line inside the camera's view frustum: the two points of
/// smallest and largest line parameter; false when fewer than two remain.
LUMERISPLUGIN_EXPORT bool clipLineToFrustum(const qz::qzCamera& camera, const Wm4::Vector3<float>& origin,
                                            const Wm4::Vector3<float>& direction, Wm4::Vector3<float>& first,
                                            Wm4::Vector3<float>& second);

} // namespace kv::client
