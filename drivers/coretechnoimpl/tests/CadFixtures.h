#pragma once

// CAD files written with Open CASCADE at test time (no binary fixture is
// kept in the repository).
//
// "Root": an assembly "Root" placing the red part "Bracket" (a 50 x 20 x 10
// box) twice, as "Bracket:1" at the origin and "Bracket:2" at x = 100, and
// the part "Pin" (a cylinder) once, as "Pin:1" at (50, 50, 0).

#include <string>

namespace qzcttest {

/// The Root assembly as STEP.
bool writeRootStep(const std::string& path);
/// The Root assembly as IGES: its parts as subfigure definitions, its
/// instances as subfigure instances (Open CASCADE's XCAF writer would flatten
/// them), names as name properties, Bracket's colour as IGES colour red.
bool writeRootIges(const std::string& path);
/// One trimmed surface (a quarter of a cylinder's side of radius and
/// height 10) as IGES, written face by face (entity 144), coloured green.
/// Layout 0: the surface alone; 1: in a group (entity 402) as the file's
/// only top-level entity; 2: through Open CASCADE's XCAF writer.
bool writeSingleSurfaceIges(const std::string& path, int layout);
/// A STEP file whose only product is an assembly without components.
bool writeEmptyAssemblyStep(const std::string& path);

} // namespace qzcttest
