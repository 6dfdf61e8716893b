#pragma once

#include <string>

namespace qz::meshlib {

/// Where the seam picture is saved: a fixed name in a folder made with
/// mkdtemp under $TMPDIR (or /tmp) on the first call of the process; empty
/// when the folder cannot be made (a WARNING says why). Any thread.
std::string stitchDiagnosticPath();

} // namespace qz::meshlib
