#include <qzCompress/qzCompressInit.h>

#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzSystemUtils.h>

#include <zlib.h>

namespace qz {

namespace {

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("compress", true);
  return sCounter;
}

} // namespace

void initializeCompress() {
  if (!counter().incrementInitCounter()) return;
  // The version of the zlib actually loaded, not the one compiled against.
  impl::RegisterThirdPartyLibVersionInfo("zlib", zlibVersion());
}

void terminateCompress() {
  if (!counter().decrementInitCounter()) return;
  impl::UnRegisterThirdPartyLibVersionInfo("zlib");
}

} // namespace qz
