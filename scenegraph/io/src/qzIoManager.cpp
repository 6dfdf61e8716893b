/*
 * Manages the single qzIoManager instance and the built-in mesh and text drivers.
 * initializeSceneGraphIo creates the instance first, then creates and registers the drivers;
 * terminateSceneGraphIo undoes this in the order unregister, delete, destroy.
 */
#include <qzSceneGraph/qzIoManager.h>

#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

namespace qz {

qzIoManager* qzIoManager::msInstance = nullptr;

qzIoManager::qzIoManager() = default;
qzIoManager::~qzIoManager() = default;

void qzIoManager::createInstance() {
  if (!msInstance) msInstance = new qzIoManager();
}

void qzIoManager::destroyInstance() {
  delete msInstance;
  msInstance = nullptr;
}

namespace impl {

namespace {
// The built-in drivers, remembered in creation order.
qzFileStreamMeshDriver* sStreamDriver = nullptr;
qzObjMeshDriver* sObjDriver = nullptr;
qzCoreTextDriver* sTextDriver = nullptr;
} // namespace

void initializeSceneGraphIo() {
  qzIoManager::createInstance();
  qzMeshManager& meshes = qzIoManager::edit().editMeshManager();
  // A repeated call reuses the instance and the drivers, because each is created only while its
  // pointer is null.
  if (!sStreamDriver) sStreamDriver = new qzFileStreamMeshDriver();
  if (!sObjDriver) sObjDriver = new qzObjMeshDriver();
  // The OBJ driver is asked before the object-stream driver.
  meshes.registerDriver(sObjDriver, true);
  meshes.registerDriver(sStreamDriver, true);
  if (!sTextDriver) sTextDriver = new qzCoreTextDriver();
  qzIoManager::edit().editTextFileManager().registerDriver(sTextDriver, true);
}

void terminateSceneGraphIo() {
  if (qzIoManager::exists()) {
    // Drivers are registered by pointer, so they are unregistered before the deletes below end
    // their life.
    qzIoManager::edit().editMeshManager().unregisterDriver(sStreamDriver);
    qzIoManager::edit().editMeshManager().unregisterDriver(sObjDriver);
    qzIoManager::edit().editTextFileManager().unregisterDriver(sTextDriver);
  }
  delete sStreamDriver;
  // Reset to null so that a later initializeSceneGraphIo creates a new driver.
  sStreamDriver = nullptr;
  delete sObjDriver;
  sObjDriver = nullptr;
  delete sTextDriver;
  sTextDriver = nullptr;
  qzIoManager::destroyInstance();
}

} // namespace impl

} // namespace qz
