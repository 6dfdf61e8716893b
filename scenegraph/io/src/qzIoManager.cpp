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
// The built-in drivers, in creation order.
qzFileStreamMeshDriver* sStreamDriver = nullptr;
qzCoreTextDriver* sTextDriver = nullptr;
qzObjMeshDriver* sObjDriver = nullptr;
} // namespace

void initializeSceneGraphIo() {
  qzIoManager::createInstance();
  if (!sStreamDriver) {
    sStreamDriver = new qzFileStreamMeshDriver();
    qzIoManager::edit().editMeshManager().registerDriver(sStreamDriver, true);
  }
  if (!sObjDriver) {
    sObjDriver = new qzObjMeshDriver();
    qzIoManager::edit().editMeshManager().registerDriver(sObjDriver, true);
  }
  if (!sTextDriver) {
    sTextDriver = new qzCoreTextDriver();
    qzIoManager::edit().editTextFileManager().registerDriver(sTextDriver, true);
  }
}

void terminateSceneGraphIo() {
  if (qzIoManager::exists()) {
    qzIoManager::edit().editMeshManager().unregisterDriver(sStreamDriver);
    qzIoManager::edit().editTextFileManager().unregisterDriver(sTextDriver);
    qzIoManager::edit().editMeshManager().unregisterDriver(sObjDriver);
  }
  delete sObjDriver;
  sObjDriver = nullptr;
  delete sStreamDriver;
  sStreamDriver = nullptr;
  delete sTextDriver;
  sTextDriver = nullptr;
  qzIoManager::destroyInstance();
}

} // namespace impl

} // namespace qz
