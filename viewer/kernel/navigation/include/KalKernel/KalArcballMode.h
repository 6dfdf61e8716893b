#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzGlView/qzGenericCameraController.h>

#include <QObject>
#include <QPointer>

#include <Wm4/Vector3.h>

#include <memory>
#include <vector>

class QGraphicsEllipseItem;
class QGraphicsScene;

namespace kal {

class kalNavigationTimer;
class qzDMIApplication;

/// The orbit camera mode: applies move deltas to the camera node, turning
/// it about the centre of interest (COI) around the reference axis and its
/// right vector, panning, translating, dollying and zooming within ten scene
/// radii and a tenth of the near distance. A small marker shows the COI on
/// screen for 3.5 s after enabling, a pan or a new COI asked to be shown.
/// Serves the "ArcBall" and "Examine" couples. The marker belongs to the
/// mode (or to the scene, when the scene goes first). GUI thread.
class KALKERNEL_EXPORT KalArcballMode : public QObject, public qz::qzGenericCameraController::CameraMode {
  Q_OBJECT
public:
  using V3 = Wm4::Vector3<float>;
  using MoveDelta = qz::qzGenericCameraController::MoveDelta;

  explicit KalArcballMode(qzDMIApplication* application);
  ~KalArcballMode() override;

  virtual void moveToCenterOfInterest(const V3&, int, bool) {}
  virtual bool hasMoved() const { return mMoved; }
  virtual void setHasMoved(bool moved) { mMoved = moved; }

  bool updateMovements(int) override { return false; }
  void moveToFrame(const V3&, const V3&, const V3&, const V3&, int) override {}
  void moveToFrame(const V3&, const V3&, int) override {}
  void setEnabled(bool enabled) override;
  void setCameraNode(qz::qzCameraNode* node) override { mCameraNode = node; }
  /// True when the camera changed; false, changing nothing, while disabled
  /// or without camera node or scene.
  bool setDeltaInputs(const MoveDelta& delta) override;

  bool isEnabled() const { return mEnabled; }
  const V3& getTargetCOI() const { return mTargetCOI; }
  void setTargetCOI(const V3& coi, bool show);
  /// Asks the manager for a 500 ms move of the COI to the point at the depth
  /// under the mouse cursor; nothing when the cursor is outside the view.
  void setTargetCOIOnBackground(float depth);
  void onFrameUpdate();

  /// The COI marker (owned by the mode).
  QGraphicsEllipseItem* getTargetItem() const { return mTargetItem; }

protected:
  void pan(float dx, float dy);
  void computeCOIOnScreen();

protected Q_SLOTS:
  void showTargetItem();
  void hideTargetItem();

private:
  bool mEnabled = false;
  qzDMIApplication* mApplication;
  qz::qzCameraNode* mCameraNode = nullptr;
  bool mMoved = false;
  QGraphicsEllipseItem* mTargetItem;
  /// The scene the marker was added to: when it is gone, so is the marker.
  QPointer<QGraphicsScene> mTargetScene;
  bool mTargetInScene = false;
  std::vector<std::unique_ptr<kalNavigationTimer>> mHideTimers;
  V3 mCameraPosition{0.0f, -1.0f, 0.0f};
  V3 mTargetCOI{0.0f, 0.0f, 0.0f};
};

} // namespace kal
