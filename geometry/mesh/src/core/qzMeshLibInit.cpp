#include <qzMeshLib/qzMeshLibInit.h>
#include <qzMeshLib/qzSimplificationGeometry.h>

#include <qzSystem/qzLibInitCounter.h>

namespace qz {

namespace {

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("mesh", true);
  return sCounter;
}

} // namespace

void initializeQzMeshLibrary() {
  if (counter().incrementInitCounter()) qzSimplificationGeometry::RegisterFactory();
}

void terminateQzMeshLibrary() {
  // An unmatched termination must not push the count below zero: the next
  // initialisation would then register nothing.
  if (!counter().isInitialized() || !counter().decrementInitCounter()) return;
  qzSimplificationGeometry::UnRegisterFactory();
}

} // namespace qz
