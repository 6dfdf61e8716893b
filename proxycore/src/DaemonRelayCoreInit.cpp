#include <DaemonRelayCore/DaemonRelayCoreInit.h>

#include <PgRecordStore/PgRecordStoreInit.h>

#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzResourceRegistry.h>

#include <cstdint>

namespace kv::proxy {
namespace {

#include "DaemonRelayCoreResources.inc"

qz::impl::LibInitCounter gLibraryCounter("daemonrelaycore", true);
// Counted apart from the library so that the scripts stay registered exactly
// while some initialisation is not yet balanced.
std::uint32_t gResourceCounter = 0;

} // namespace

void initializeDaemonRelayCoreLibrary() {
  if (!gLibraryCounter.incrementInitCounter()) return;
  if (gResourceCounter++ == 0)
    qz::rc::impl::RegisterResources(kResourceCount, kResourceBlock, kResourceNames, kResourceSizes,
                                    kResourceOffsets);
  initializePgRecordStoreLibrary();
}

void terminateDaemonRelayCoreLibrary() {
  if (!gLibraryCounter.decrementInitCounter()) return;
  terminatePgRecordStoreLibrary();
  if (gResourceCounter > 0 && --gResourceCounter == 0)
    qz::rc::impl::UnRegisterResources(kResourceCount, kResourceBlock, kResourceNames,
                                      kResourceSizes, kResourceOffsets);
}

} // namespace kv::proxy
