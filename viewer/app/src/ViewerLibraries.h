#pragma once

// The system's libraries, started and ended in their fixed order. A
// library of the order that is not built yet is left out of both.

namespace kal::impl {

void InitializeViewerLibraries();
void TerminateViewerLibraries();

} // namespace kal::impl
