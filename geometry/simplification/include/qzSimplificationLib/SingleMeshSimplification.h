#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

namespace MultiPassSimplification {
class qzSimplificationOutput;
} // namespace MultiPassSimplification

/// The simplification of one mesh into levels of detail, and the conversion
/// of its output records into meshes.
namespace SingleMeshSimplification {

/// Turns each record of the output into a clone of the source (its own
/// Clone, so of the source's class) that holds a new 32-bit index buffer and
/// a new vertex buffer in the output's layout, stored as element i of the
/// result. The result is first resized to the number of records: surplus
/// elements are released, new ones are null, the others stay.
///
/// A converted record's arrays are freed and its fields zeroed. A record
/// with a zero count, one whose clone fails, or one whose counts do not fit
/// a buffer (more than INT_MAX vertices or indices, or a vertex array beyond
/// a buffer's int byte count) is left as it is, arrays included, which stay
/// the caller's; its element keeps its value. The clones' bounds are not
/// recomputed. The source may be an element of the result, even its only
/// holder: what the result lets go is released after the last clone.
///
/// On the thread that owns the source; nothing is locked.
QZSIMPLIFICATIONLIB_EXPORT void BuildMeshesFromMeshData(const qz::qzTriMesh& source,
                                                        MultiPassSimplification::qzSimplificationOutput& output,
                                                        std::vector<qz::qzPointer<qz::qzTriMesh>>& result);

} // namespace SingleMeshSimplification
