#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <list>
#include <utility>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

namespace MultiPassSimplification {
class qzSimplificationOutput;
} // namespace MultiPassSimplification

/// The simplification of one mesh into levels of detail, and the conversion
/// of its output records into meshes.
namespace SingleMeshSimplification {

/// Reduces one triangle mesh by cheapest-first edge collapse. The cost of a
/// collapse is a quadric error measuring the distance to the input surface,
/// to its boundary and feature lines and, with a weight buffer, the error of
/// the weighted vertex attributes; merged vertices get predicted attributes.
///
/// Two uses:
/// - level mode (targets and output both given): targets lists triangle
///   counts, one a level; output's meshes are resized to as many records,
///   its layout set to the mesh's, and record j written at the moment the
///   running mesh has removed a − targets[j] triangles (a = index count / 3;
///   a target not below a is the welded mesh before any collapse, target 0
///   the empty record once the last triangle goes). Levels are written in
///   list order: one already reached is written with the level before it.
///   Only the records are written; the arrays are new and belong to the
///   output's consumer. Without both, no level is written.
/// - cost log: when given, receives (−cost, triangles removed) per collapse
///   in order, led by (dropped, dropped) when degenerate triangles were
///   dropped; without level mode the whole mesh is collapsed.
/// With neither, nothing is collapsed.
///
/// weights: a buffer whose first vertex weighs each attribute component
/// (0 switches a component off; null: geometry only). progress: polled for
/// cancellation and fed the triangles removed, GetTriangleQuantity() in all
/// over a run that is not cancelled; null: none.
///
/// Result: 0; 16 when cancelled (levels and log entries written so far
/// stay); 32 for an invalid mesh: no vertex or index buffer, or after loading
/// no data, fewer than three position channels or an index not below the
/// vertex count; nothing is written then. Throws std::bad_alloc when memory
/// runs out.
///
/// The mesh is never changed. Buffers whose CPU data is not resident are
/// loaded for the run and given back as soon as the tables are built.
/// Keeps no state but memory: the calling thread keeps its emptied work
/// tables for its next call until it ends (up to 512 MiB for all threads
/// together). Workers may run it at once on different meshes, sharing only
/// the weight buffer; one mesh is worked on by one call at a time.
/// The notifier is called from the calling thread only.
QZSIMPLIFICATIONLIB_EXPORT unsigned int SimplifyMesh(const qz::qzTriMesh& mesh,
                                                     const std::vector<unsigned int>* targets,
                                                     MultiPassSimplification::qzSimplificationOutput* output,
                                                     std::list<std::pair<float, unsigned int>>* costLog,
                                                     const qz::qzVertexBuffer* weights,
                                                     qz::qzProgressNotifierInterface* progress);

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
