#include <qzVrmlDriver/qzVrmlDriverInit.h>
#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzLibInitCounter.h>

#include <vector>

namespace qz {

namespace {

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("vrml", true);
  return sCounter;
}

// The drivers the library made, one while it is initialised. The registry
// does not own them: termination deletes them.
std::vector<qzVrmlMeshDriver*>& drivers() {
  static std::vector<qzVrmlMeshDriver*> sDrivers;
  return sDrivers;
}

} // namespace

void initializeVrmlMeshDrivers() {
  if (!counter().incrementInitCounter()) return;
  drivers().push_back(new qzVrmlMeshDriver());
  qzMeshManager& registry = qzIoManager::edit().editMeshManager();
  for (qzVrmlMeshDriver* driver : drivers()) registry.registerDriver(driver, true);
}

void terminateVrmlMeshDrivers() {
  if (!counter().decrementInitCounter()) return;
  for (qzVrmlMeshDriver*& driver : drivers()) {
    qzIoManager::releaseDriver(&qzIoManager::editMeshManager, driver);
  }
  drivers().clear();
}

} // namespace qz
