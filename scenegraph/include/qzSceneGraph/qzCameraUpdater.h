#pragma once

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Quaternion.h>
#include <Wm4/Vector3.h>

#include <memory>
#include <vector>

namespace qz {

class qzCamera;
class qzCameraNode;
class qzEngineInterface;

/// One camera pose: a location and the rotation whose matrix has the rows
/// R, D and U of the camera. A plain value; the default pose is the origin
/// with the identity rotation.
class QZSCENEGRAPH_EXPORT qzCoreCameraFrame {
public:
  qzCoreCameraFrame();
  explicit qzCoreCameraFrame(const qzCamera& camera);
  qzCoreCameraFrame(const qzCoreCameraFrame&) = default;
  qzCoreCameraFrame& operator=(const qzCoreCameraFrame&) = default;
  virtual ~qzCoreCameraFrame();

  /// The camera's D, U and R vectors (rows 1, 2 and 0 of the rotation).
  void getCamVectors(Wm4::Vector3<float>& d, Wm4::Vector3<float>& u, Wm4::Vector3<float>& r) const;

  Wm4::Vector3<float> mLocation;
  /// Stored w, x, y, z.
  Wm4::Quaternion<float> mRotation;
};

/// Told whenever an updater moved its camera. Owned by whoever installs it.
class QZSCENEGRAPH_EXPORT qzCoreCameraListener {
public:
  virtual ~qzCoreCameraListener();
  virtual void cameraChanged();

protected:
  qzCoreCameraListener() = default;
};

/// The path through which navigation places and turns a camera node.
/// `local` true: the values are in the node's parent space, written as they
/// are; false: world values, mapped into the parent's space first (a node
/// without parent takes them as they are). Engine thread.
class QZSCENEGRAPH_EXPORT qzCameraUpdater {
public:
  qzCameraUpdater() = default;
  virtual ~qzCameraUpdater();
  virtual void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& location, bool local) = 0;
  virtual void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                             const Wm4::Vector3<float>& r, bool local) = 0;
  virtual void setCameraMoving(bool moving) = 0;
  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

/// The ordinary updater: writes the node's local transformation (vectors
/// unchanged, neither normalised nor made orthogonal), marks it changed and
/// tells its listeners in installation order. A disabled updater does
/// nothing. Listeners and engine are not owned.
class QZSCENEGRAPH_EXPORT qzBasicCameraUpdater : public qzCameraUpdater {
public:
  qzBasicCameraUpdater() = default;
  qzBasicCameraUpdater(const qzBasicCameraUpdater&) = default;
  qzBasicCameraUpdater& operator=(const qzBasicCameraUpdater&) = default;
  ~qzBasicCameraUpdater() override;

  void setEngine(qzEngineInterface* engine) { mEngine = engine; }
  /// No duplicate check: a listener installed twice is told twice.
  void installCameraListener(qzCoreCameraListener* listener) { mListeners.push_back(listener); }
  /// Removes the first occurrence; false when not installed.
  bool removeCameraListener(qzCoreCameraListener* listener);

  void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& location, bool local) override;
  void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                     const Wm4::Vector3<float>& r, bool local) override;
  /// Tells the listeners when an engine is set; the value is not used.
  void setCameraMoving(bool moving) override;
  bool isEnabled() const override { return mEnabled; }
  void setEnabled(bool enabled) override { mEnabled = enabled; }

private:
  void cameraStateChanged();

  std::vector<qzCoreCameraListener*> mListeners;
  qzEngineInterface* mEngine = nullptr;
  bool mEnabled = true;
};

/// The base of engine controllers that drive one camera node through one
/// updater (neither owned), with a translation and a rotation speed.
class QZSCENEGRAPH_EXPORT qzCameraControllerInterface : public qzGenericControllerInterface {
public:
  qzCameraControllerInterface();
  qzCameraControllerInterface(const qzCameraControllerInterface& other);
  qzCameraControllerInterface& operator=(const qzCameraControllerInterface& other);
  ~qzCameraControllerInterface() override;

  void clearController() override;
  virtual void setCameraNode(qzCameraNode* node);
  virtual void initialize();

  qzCameraNode* getCameraNode() const;
  qzCameraUpdater* getCameraUpdater() const;
  void setCameraUpdater(qzCameraUpdater* updater);
  float getTranslationSpeed() const;
  void setTranslationSpeed(float speed);
  float getRotationSpeed() const;
  void setRotationSpeed(float speed);

private:
  struct Data;
  std::unique_ptr<Data> mData;
};

} // namespace qz
