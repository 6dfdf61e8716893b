#pragma once

#include <qzFBX/qzFBXExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The FBX library's life cycle, counted ("fbx"): only the first call of
/// initializeFBXLibrary creates one qzFBXMeshDriver, appends it to the I/O
/// manager's mesh drivers and records the SDK's version ("FbxSdk"); only the
/// last matching terminateFBXLibrary removes the record, unregisters the
/// driver and deletes it. Callers then load and save FBX and DAE files
/// through qzIoManager's mesh manager and never name the driver. Main
/// thread, between initializeQzSceneGraph and terminateQzSceneGraph.
/// initializeFBXLibrary always answers true.
QZFBX_EXPORT bool initializeFBXLibrary();
QZFBX_EXPORT void terminateFBXLibrary();

} // namespace qz

namespace qzFBX {

/// The version of the FBX library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzFBX
