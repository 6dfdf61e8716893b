#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

namespace qz {

/// Counted: the first initialisation registers the instance counter's stream
/// factory, the matching last termination removes it; nothing else is
/// registered. Main thread, after initializeQzSystem and
/// initializeQzSceneGraph, and terminated before the scene graph (whose
/// last termination deletes the factory registry). A termination without an
/// initialisation does nothing.
QZSIMPLIFICATIONLIB_EXPORT void initializeQzSimplificationLibrary();
QZSIMPLIFICATIONLIB_EXPORT void terminateQzSimplificationLibrary();

} // namespace qz
