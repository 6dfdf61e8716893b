#include <qzGltf/GltfMeshDriver.h>
#include <qzGltf/qzGltfInit.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzLibInitCounter.h>

namespace qz {

namespace {

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("gltf", true);
  return sCounter;
}

// The library's one driver while it is initialised. The registry does not
// own it: termination deletes it.
GltfMeshDriver* sDriver = nullptr;

} // namespace

void initializeGltfLibrary() {
  if (!counter().incrementInitCounter()) return;
  sDriver = new GltfMeshDriver();
  qzIoManager::edit().editMeshManager().registerDriver(sDriver, true);
}

void terminateGltfLibrary() {
  if (!counter().decrementInitCounter()) return;
  qzIoManager::releaseDriver(&qzIoManager::editMeshManager, sDriver);
}

} // namespace qz
