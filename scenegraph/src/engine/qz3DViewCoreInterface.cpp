/*
 * Forwards screenshot requests to the engine, answering false when there is none, and on
 * destruction resets the view of the object that mViewOf points to.
 */
#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>

namespace qz {

qz3DViewCoreInterface::~qz3DViewCoreInterface() {
  if (mViewOf) mViewOf->setView(nullptr);
}

bool qz3DViewCoreInterface::screenShotInternal(qzImage*& image) {
  qzEngineInterface* engine = getEngine();
  return engine && engine->screenShot(image);
}

bool qz3DViewCoreInterface::screenShotInternal(const std::string& path) {
  qzEngineInterface* engine = getEngine();
  return engine && engine->screenShot(path);
}

} // namespace qz
