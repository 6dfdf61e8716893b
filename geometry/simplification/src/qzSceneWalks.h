#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qz {
class qzNode;
class qzSpatial;
class qzTriMesh;
} // namespace qz

/// Walks of a scene sub-tree shared by the passes. Every walk is depth
/// first, a node before its children, children in slot order, and keeps
/// its own stack, so a deep chain costs memory, not call depth. They read
/// the scene only; the caller keeps it from changing during the walk.
namespace MultiPassSimplification {

/// Called for each spatial with its parent node and its slot there (null
/// and -1 for the walk's root); false skips the spatial's children.
using tSpatialVisitor = std::function<bool(qz::qzSpatial& spatial, qz::qzNode* parent, int index)>;
void walkDepthFirst(qz::qzSpatial* root, const tSpatialVisitor& visit);

/// Triangle meshes in the sub-tree (0 for null).
unsigned countTriMeshes(const qz::qzSpatial* root);
/// The sum of their triangle counts (0 for null).
int countTriangles(const qz::qzSpatial* root);

/// (byte size, mesh) of a mesh: vertex count x vertex size of its vertex
/// buffer plus 4 x its index count, whatever is resident.
using tSizedMesh = std::pair<std::uint64_t, qz::qzTriMesh*>;
/// Appends (byte size, mesh) for every mesh of the sub-tree in walk order.
void collectTriMeshes(const qz::qzSpatial* root, std::vector<tSizedMesh>& meshes);

/// The order in which n sorted items go out: with P the smallest power of
/// two not below n, the bit reversals of P-1 down to 0 that are below n, so
/// that large and small items alternate and the smallest comes last.
std::vector<std::size_t> bitReversedOrder(std::size_t n);

} // namespace MultiPassSimplification
