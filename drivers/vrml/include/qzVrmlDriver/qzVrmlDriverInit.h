#pragma once

#include <qzVrmlDriver/qzVrmlDriverExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The VRML library's life cycle, counted ("vrml"): only the first call of
/// initializeVrmlMeshDrivers creates one qzVrmlMeshDriver and appends it to
/// the I/O manager's mesh drivers; only the last matching
/// terminateVrmlMeshDrivers unregisters and deletes it. Callers then save
/// (and, once the reader is there, load) VRML files through qzIoManager's
/// mesh manager and never name the driver. Main thread, between
/// initializeQzSceneGraph and terminateQzSceneGraph.
QZVRMLDRIVER_EXPORT void initializeVrmlMeshDrivers();
QZVRMLDRIVER_EXPORT void terminateVrmlMeshDrivers();

} // namespace qz

namespace qzVrmlDriver {

/// The version of the VRML library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzVrmlDriver
