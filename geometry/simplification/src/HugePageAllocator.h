#pragma once

// The collapse's large tables. A collapse reads a few records of a dozen
// tables at places spread over the whole mesh, so on a mesh of a million
// triangles nearly every read would also miss the address translation cache
// with 4 KiB pages: tables of 4 MiB or more go on transparent huge pages.

#include <qzSystem/qzHugePageAllocator.h>

#include <vector>

namespace SingleMeshSimplification {

/// A flat table of the collapse.
template <typename T>
using tTable = std::vector<T, qz::qzHugePageAllocator<T>>;

} // namespace SingleMeshSimplification
