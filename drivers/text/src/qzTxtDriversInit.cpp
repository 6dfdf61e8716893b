/*
 * Creates the text, INI and material drivers and registers each with its manager, then withdraws
 * them at termination. sCounter pairs the calls, so several users of the library share one set of
 * drivers.
 */
#include <qzTxtDrivers/qzTxtDriversInit.h>

#include "qzIniDriver.h"
#include "qzMaterialDriver.h"
#include "qzQtTextFileDriver.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzLibInitCounter.h>

namespace qz {

namespace {

impl::LibInitCounter sCounter("txt", true);

// The drivers this library created, alive from the first initialisation to
// the last termination. The registries only point at them.
qzQtTextFileDriver* sTextDriver = nullptr;
qzIniDriver* sIniDriver = nullptr;
qzMaterialDriver* sMaterialDriver = nullptr;

} // namespace

void initializeQzTxtDrivers() {
  // Passing twice would overwrite the three pointers and lose the drivers already registered.
  if (!sCounter.incrementInitCounter()) return;
  qzIoManager& io = qzIoManager::edit();
  sTextDriver = new qzQtTextFileDriver();
  io.editTextFileManager().registerDriver(sTextDriver, true);
  sIniDriver = new qzIniDriver();
  io.editIniFileManager().registerDriver(sIniDriver, true);
  sMaterialDriver = new qzMaterialDriver();
  io.editMaterialManager().registerDriver(sMaterialDriver, true);
}

void terminateQzTxtDrivers() {
  // A termination that leaves other users of the library returns here with the drivers still
  // registered.
  if (!sCounter.decrementInitCounter()) return;
  qzIoManager::releaseDriver(&qzIoManager::editTextFileManager, sTextDriver);
  qzIoManager::releaseDriver(&qzIoManager::editIniFileManager, sIniDriver);
  qzIoManager::releaseDriver(&qzIoManager::editMaterialManager, sMaterialDriver);
}

} // namespace qz
