#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>

namespace qz {

/// Balanced calls: the first initialisation hooks the gizmos into the 2D
/// primitives pass, the last termination unhooks them.
QZ3DMANIPULATION_EXPORT void initialize3DManipulationLibrary();
QZ3DMANIPULATION_EXPORT void terminate3DManipulationLibrary();

} // namespace qz
