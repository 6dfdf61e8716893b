#pragma once

#include <qzGltf/qzGltfExport.h>
#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The glTF library's life cycle, counted ("gltf"): the first initialise
/// creates one GltfMeshDriver and appends it to the I/O manager's mesh
/// drivers; the last terminate unregisters and deletes it. Nested calls only
/// count. Main thread, after the scene graph's initialisation (the I/O
/// manager must exist) and before its termination.
QZGLTF_EXPORT void initializeGltfLibrary();
QZGLTF_EXPORT void terminateGltfLibrary();

} // namespace qz

namespace qzGltf {

/// The version of the glTF library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzGltf
