#include <qzSimplificationLib/qzInstanceCounterMetadata.h>
#include <qzSimplificationLib/qzSimplificationLibInit.h>

#include <qzSystem/qzLibInitCounter.h>

namespace qz {

namespace {

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("simplif", true);
  return sCounter;
}

} // namespace

void initializeQzSimplificationLibrary() {
  if (counter().incrementInitCounter()) qzInstanceCounterMetadata::RegisterFactory();
}

void terminateQzSimplificationLibrary() {
  // An unmatched termination must not push the count below zero: the next
  // initialisation would then register nothing.
  if (!counter().isInitialized() || !counter().decrementInitCounter()) return;
  qzInstanceCounterMetadata::UnRegisterFactory();
}

} // namespace qz
