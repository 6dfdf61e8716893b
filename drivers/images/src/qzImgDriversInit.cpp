/*
 * Creates the three image drivers and registers them with the I/O manager, then releases them
 * again, with a counter deciding which calls do the work. Every initialisation should be paired
 * with a termination.
 */
#include <qzImgDrivers/qzImgDriversInit.h>

#include "qzDxtDriver.h"
#include "qzImageIODriver.h"
#include "qzImgCompressorDriver.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzLibInitCounter.h>

namespace qz {

namespace {

impl::LibInitCounter sCounter("img", true);

// The drivers this library created, alive from the first initialisation to
// the last termination. The registries only point at them.
qzImageIODriver* sFileDriver = nullptr;
qzImgCompressorDriver* sCompressor = nullptr;
qzDxtDriver* sDxtDriver = nullptr;

} // namespace

void initializeQzImgDrivers() {
  // A repeated call stops here, so the static pointers are not overwritten and no second set of
  // drivers is registered.
  if (!sCounter.incrementInitCounter()) return;
  qzIoManager& io = qzIoManager::edit();
  sFileDriver = new qzImageIODriver();
  io.editImageIOManager().registerDriver(sFileDriver, true);
  sCompressor = new qzImgCompressorDriver();
  sDxtDriver = new qzDxtDriver();
  io.editImageCompressorManager().registerDriver(sDxtDriver, true);
  io.editImageCompressorManager().registerDriver(sCompressor, true);
}

void terminateQzImgDrivers() {
  // Earlier terminations stop here, while other users still count on the drivers.
  if (!sCounter.decrementInitCounter()) return;
  qzIoManager::releaseDriver(&qzIoManager::editImageIOManager, sFileDriver);
  qzIoManager::releaseDriver(&qzIoManager::editImageCompressorManager, sCompressor);
  qzIoManager::releaseDriver(&qzIoManager::editImageCompressorManager, sDxtDriver);
}

} // namespace qz
