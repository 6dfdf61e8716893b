/*
 * Holds the state common to camera controllers, namely the camera node, its updater and the two
 * speeds, in a private block behind plain accessors. Initialising and clearing do nothing at this
 * level.
 */
#include <qzSceneGraph/qzCameraControllerInterface.h>

namespace qz {

struct qzCameraControllerInterface::Data {
  // Neither pointer is owned: they are stored and copied but never deleted here, so both objects
  // must outlive their use through the controller.
  qzCameraNode* cameraNode = nullptr;
  qzCameraUpdater* cameraUpdater = nullptr;
  float translationSpeed = 0.15f;
  float rotationSpeed = 0.001f;
};

qzCameraControllerInterface::qzCameraControllerInterface() : mData(std::make_unique<Data>()) {}
// Each copy gets a block of its own, so changing a speed in one leaves the other alone, though
// both point to the same camera node.
qzCameraControllerInterface::qzCameraControllerInterface(const qzCameraControllerInterface& other)
    : qzGenericControllerInterface(other), mData(std::make_unique<Data>(*other.mData)) {}
qzCameraControllerInterface& qzCameraControllerInterface::operator=(const qzCameraControllerInterface& other) {
  qzGenericControllerInterface::operator=(other);
  *mData = *other.mData;
  return *this;
}
// Defined here because unique_ptr needs the complete Data type to delete it.
qzCameraControllerInterface::~qzCameraControllerInterface() = default;

void qzCameraControllerInterface::clearController() {}
void qzCameraControllerInterface::setCameraNode(qzCameraNode* node) { mData->cameraNode = node; }
void qzCameraControllerInterface::initialize() {}
qzCameraNode* qzCameraControllerInterface::getCameraNode() const { return mData->cameraNode; }
qzCameraUpdater* qzCameraControllerInterface::getCameraUpdater() const { return mData->cameraUpdater; }
void qzCameraControllerInterface::setCameraUpdater(qzCameraUpdater* updater) { mData->cameraUpdater = updater; }
float qzCameraControllerInterface::getTranslationSpeed() const { return mData->translationSpeed; }
void qzCameraControllerInterface::setTranslationSpeed(float speed) { mData->translationSpeed = speed; }
float qzCameraControllerInterface::getRotationSpeed() const { return mData->rotationSpeed; }
void qzCameraControllerInterface::setRotationSpeed(float speed) { mData->rotationSpeed = speed; }

} // namespace qz
