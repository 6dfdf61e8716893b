#pragma once

#include <qzImgDrivers/qzImgDriversExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The image library's life cycle, counted ("img"): only the first call of
/// initializeQzImgDrivers creates its drivers and appends them to the I/O
/// manager's registries (an image file driver for JPEG, PNG and TIFF files;
/// the DXT compressor, then the in-memory JPEG/PNG compressor); only the
/// last matching terminateQzImgDrivers unregisters and deletes them.
/// Callers then load, save, compress and decompress images through
/// qzIoManager's image and image compressor managers and never name a
/// driver. Main thread, between initializeQzSceneGraph and
/// terminateQzSceneGraph.
QZIMGDRIVERS_EXPORT void initializeQzImgDrivers();
QZIMGDRIVERS_EXPORT void terminateQzImgDrivers();

} // namespace qz

namespace qzImgDrivers {

/// The version of the image library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzImgDrivers
