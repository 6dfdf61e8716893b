#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

namespace qz {

/// Counted: the first initialisation registers the stream factory of the
/// progressive geometry (qzSimplificationGeometry), the matching last
/// termination removes it; nothing else is registered. Main thread, after
/// initializeQzSceneGraph, and terminated before the scene graph (whose last
/// termination deletes the factory registry). A termination without an
/// initialisation does nothing.
QZMESHLIB_EXPORT void initializeQzMeshLibrary();
QZMESHLIB_EXPORT void terminateQzMeshLibrary();

} // namespace qz
