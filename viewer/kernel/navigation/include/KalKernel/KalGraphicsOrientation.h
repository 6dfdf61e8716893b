#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Quaternion.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <QGraphicsObject>
#include <QPoint>

#include <array>
#include <map>
#include <memory>
#include <vector>

class QGraphicsLineItem;
class QGraphicsPolygonItem;
class QGraphicsScene;

namespace qz {
class qzCamera;
}

namespace kal {

class KalGraphicsPlaneElement;
class kalNavigationTimer;
class qzDMIApplication;

/// The orientation cube in the lower right corner of the 3D view: a small
/// cube drawn with the view's graphics scene that turns with the camera, so
/// that it shows how the model's axes lie on screen, with the ground plane
/// as a faint square and an arrow head. Its faces and their border cells
/// can be clicked to look along a face, edge or corner, or (right button,
/// while the ground is editable) to make a face the ground, which turns the
/// reference frame in a 320 ms animation. The element items are its
/// children; the scene owns the cube once it is added to it. GUI thread.
class KALKERNEL_EXPORT KalGraphicsOrientation : public QGraphicsObject {
  Q_OBJECT
public:
  using V3 = Wm4::Vector3<float>;

  KalGraphicsOrientation(QGraphicsScene* scene, qzDMIApplication* application);
  ~KalGraphicsOrientation() override;

  QRectF boundingRect() const override;
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  /// Ignored for a direction whose squared length is 0.5 or less.
  void setCameraOrientation(const V3& direction, const V3& up, const V3& right);
  void setObjectFrame(const V3& x, const V3& y, const V3& z);
  void setPosition(const QPoint& position);
  QPoint getPosition() const { return mPosition; }
  void setVisible(bool visible);
  bool isCubeVisible() const { return mVisible; }

  /// The inward normal of the face (a column of the object frame); (1, 0, 0)
  /// for an id above 5.
  V3 getPlaneNormal(int planeId) const;
  /// The first face whose normal lies within the 0.95 bound of the vector,
  /// else 6.
  int getPlaneIdFromUpVector(const V3& up) const;
  V3 getClosestTangentVector(int planeId, const V3& vector) const;
  int getCurrentGroundPlaneId() const { return mCurrentGroundPlaneId; }
  void setGroundEditable(bool editable) { mGroundEditable = editable; }
  bool isGroundEditable() const { return mGroundEditable; }

  void onPlaneClicked(int planeId, int subIndex);
  void onPlaneSetAsGround(int planeId);
  void onSubPlaneHover(bool on, int planeId, int subIndex);

  // What the cube shows, for the view and its tests.
  KalGraphicsPlaneElement* getFaceElement(int planeId) const { return mFaceElements[planeId]; }
  KalGraphicsPlaneElement* getSubElement(int planeId, int subIndex) const { return mSubElements[planeId][subIndex]; }
  const Wm4::Vector4<float>& getGroundPoint(int index) const { return mGroundPoints[index]; }
  QGraphicsLineItem* getGroundLine(int index) const { return mGroundLines[index]; }
  QGraphicsPolygonItem* getHeadTriangle(int index) const { return mHeadTriangles[index]; }
  const qz::qzCamera& getCubeCamera() const { return *mCubeCamera; }
  bool isGroundChangeRunning() const;

public Q_SLOTS:
  void onReferenceAxisChanged();
  void onDMManagerCleared();
  void onUpdateReferenceAxeTimeOut();

protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
  friend class KalGraphicsPlaneElement;

  void buildPlanePoints(const V3& referenceAxis);
  void updatePositions();
  QPointF project(const Wm4::Vector4<float>& point) const;
  void setZOrder(const std::array<V3, 12>& scenePoints);
  void copyModelFrame();
  V3 getNormal(int planeId, int subIndex) const;

  qz::qzPointer<qz::qzCamera> mCubeCamera;
  Wm4::Matrix4<float> mObjectFrame;
  std::array<Wm4::Vector4<float>, 60> mPoints;
  std::array<Wm4::Vector4<float>, 4> mGroundPoints;
  std::array<KalGraphicsPlaneElement*, 6> mFaceElements{};
  std::array<std::array<KalGraphicsPlaneElement*, 8>, 6> mSubElements{};
  std::array<QGraphicsLineItem*, 6> mGroundLines{};
  std::array<QGraphicsPolygonItem*, 4> mHeadTriangles{};
  QPoint mPosition{0, 0};
  float mScale = 30.0f;
  bool mVisible = true;
  QGraphicsScene* mScene;
  qzDMIApplication* mApplication;

  std::map<int, std::vector<int>> mEdgeAndCornerMap;
  bool mGroundEditable = true;
  int mCurrentGroundPlaneId = 0;
  bool mRotationsStale = true;
  std::array<V3, 3> mModelAxes;
  std::array<Wm4::Matrix3<float>, 6> mQuarterTurns;
  Wm4::Quaternion<float> mStartOrientation;
  Wm4::Quaternion<float> mTargetOrientation;
  Wm4::Matrix3<float> mTargetFrame;
  std::unique_ptr<kalNavigationTimer> mGroundAnimation;
  float mGroundProgress = 0.0f;
};

} // namespace kal
