#pragma once

#include <qzRendering/qzRenderingExport.h>

namespace qz {

/// Sets, for the whole process, how much freed memory the C library keeps:
/// 256 MB at the top of a heap before it gives any back, and blocks up to
/// 32 MB taken from the heap rather than mapped one by one (the largest
/// size the library's own adjustment reaches; fixing the first turns that
/// adjustment off). A software GL driver bins each batch of a frame's
/// triangles into blocks it frees once the batch is drawn; with the
/// defaults the heap shrinks after each batch and grows again for the
/// next, every page faulted in and zeroed anew.
/// What it costs: up to 256 MB of freed memory may stay with the process,
/// and blocks below 32 MB freed under live ones stay until reused (as they
/// would once the library's own adjustment had risen); larger buffers are
/// still mapped and given back on their own.
///
/// Call it first thing in a program's entry, before any thread starts: the
/// library's parameters are read and adjusted by every malloc and free
/// without a lock, so a change made while other threads allocate can be
/// lost. The viewer calls it; libraries never do. Later calls do nothing.
/// Answers false where the allocator refuses the setting (a sanitizer's,
/// which keeps its own policy).
QZRENDERING_EXPORT bool keepFrameMemoryInHeap();

} // namespace qz
