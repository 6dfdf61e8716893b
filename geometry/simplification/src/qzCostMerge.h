#pragma once

#include "tPassParameters.h"

#include <cstdint>
#include <vector>

/// The cost sorting between the two passes: every mesh's cost log, in its
/// own collapse order, merged with the others by cost into one scene-wide
/// order in which each removed triangle counts once per instance of its
/// mesh. Read off at each removal target, the running removal of each mesh
/// gives its collapse counts for that level; levels the logs never reach
/// take every mesh's whole log. One heap entry per mesh, so a collapse
/// costs O(log meshes).
///
/// Ties: equal keys take the larger payload first (more triangles removed,
/// then the later mesh), so the order is the same on every run. Runs on the
/// driver's thread once the first pass has ended.
namespace MultiPassSimplification {

/// Consumes the logs (each entry freed as it is taken). `targets` ascending;
/// `counts` is emptied, then holds a vector of one count per target for each
/// mesh that had a non-empty log.
void MergeCostLogs(tEdgeCostMap& logs, const std::vector<std::uint64_t>& targets, tCollapseCountMap& counts);

/// The same over dumped lists whose read buffers ShareReadBuffers gave out.
void MergeDumpedCostLists(tDumpableEdgeCostMap& lists, const std::vector<std::uint64_t>& targets,
                          tCollapseCountMap& counts);

} // namespace MultiPassSimplification
