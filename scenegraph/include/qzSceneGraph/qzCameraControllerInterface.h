#pragma once

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <memory>

namespace qz {

class qzCameraNode;
class qzCameraUpdater;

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
