#pragma once

#include <qzCompress/qzCompressExport.h>
#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The compression library's life cycle, counted: only the first initialise
/// and the last terminate of the process act (they register and remove the
/// zlib version of the hardware report). Main thread, after qzSystem.
QZCOMPRESS_EXPORT void initializeCompress();
QZCOMPRESS_EXPORT void terminateCompress();

} // namespace qz

namespace qzCompress {

/// The version of the compression library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzCompress
