#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzSceneGraphVersion.h>

namespace qz {

/// Starts the scene-graph library: the object mutex, the description hashes,
/// the load policies and request-builder registry, the factory registry with
/// the stream factories of the library's classes (the cut plane and the
/// auto-rotation metadata excepted: programs that want them register them),
/// the bounding-volume trees, the I/O manager with the OBJ, object-stream
/// and core text drivers, the CPU request builders of the loadable
/// resources and the auto-rotation sample directions.
///
/// Counted: only the first call does work, and only the matching last
/// terminateQzSceneGraph undoes it, in reverse. Every library that uses the
/// scene graph may call the pair itself. Main thread, after
/// initializeQzSystem. Factories that other libraries registered must be
/// removed before the last termination, which deletes the registry.
QZSCENEGRAPH_EXPORT void initializeQzSceneGraph();
/// A termination without an initialisation does nothing.
QZSCENEGRAPH_EXPORT void terminateQzSceneGraph();

} // namespace qz
