/*
 * Visits a scene sub-tree with an explicit stack and builds mesh counts, triangle sums and size
 * lists on that one walk. The counting and collecting functions go through forEachTriMesh, which
 * filters the visited spatials down to triangle meshes and always descends. A mesh reachable by
 * several paths is therefore counted and listed once per path. bitReversedOrder is separate
 * arithmetic on positions and touches no scene.
 */
#include "qzSceneWalks.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace MultiPassSimplification {

namespace {

struct tVisit {
  qz::qzSpatial* spatial;
  qz::qzNode* parent;
  int index;
};

} // namespace

void walkDepthFirst(qz::qzSpatial* root, const tSpatialVisitor& visit) {
  if (!root) return;
  std::vector<tVisit> stack{{root, nullptr, -1}};
  while (!stack.empty()) {
    // Copied, since the pop and the pushes below would invalidate a reference into the stack.
    const tVisit current = stack.back();
    stack.pop_back();
    if (!visit(*current.spatial, current.parent, current.index)) continue;
    auto* node = dynamic_cast<qz::qzNode*>(current.spatial);
    if (!node) continue;
    // Pushed last to first so that the first child is visited first.
    for (int i = node->getNbChildren() - 1; i >= 0; --i)
      if (qz::qzSpatial* child = node->getChild(i)) stack.push_back({child, node, i});
  }
}

namespace {

void forEachTriMesh(const qz::qzSpatial* root, const std::function<void(qz::qzTriMesh&)>& visit) {
  walkDepthFirst(const_cast<qz::qzSpatial*>(root), [&](qz::qzSpatial& spatial, qz::qzNode*, int) {
    if (auto* mesh = dynamic_cast<qz::qzTriMesh*>(&spatial)) visit(*mesh);
    return true;
  });
}

// A missing buffer adds nothing; 1000 vertices of 32 bytes with 3000 indices give 32000 + 12000 =
// 44000.
std::uint64_t byteSize(const qz::qzTriMesh& mesh) {
  std::uint64_t bytes = 0;
  if (const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get())
    bytes += std::uint64_t(std::uint32_t(vertices->GetVertexQuantity())) *
             std::uint32_t(vertices->GetVertexSizeByte());
  if (const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get())
    bytes += 4 * std::uint64_t(std::uint32_t(indices->GetIndexQuantity()));
  return bytes;
}

} // namespace

unsigned countTriMeshes(const qz::qzSpatial* root) {
  unsigned count = 0;
  forEachTriMesh(root, [&](qz::qzTriMesh&) { ++count; });
  return count;
}

int countTriangles(const qz::qzSpatial* root) {
  // Summed in unsigned arithmetic: the callers read the sum as unsigned.
  unsigned count = 0;
  forEachTriMesh(root, [&](qz::qzTriMesh& mesh) { count += unsigned(mesh.GetTriangleQuantity()); });
  return int(count);
}

void collectTriMeshes(const qz::qzSpatial* root, std::vector<tSizedMesh>& meshes) {
  forEachTriMesh(root, [&](qz::qzTriMesh& mesh) { meshes.emplace_back(byteSize(mesh), &mesh); });
}

std::vector<std::size_t> bitReversedOrder(std::size_t n) {
  std::vector<std::size_t> order;
  order.reserve(n);
  unsigned bits = 0;
  while ((std::size_t(1) << bits) < n) ++bits;
  const std::size_t p = std::size_t(1) << bits;
  // For n = 5, bits is 3 and p is 8: the values 7 down to 0 reverse to 7, 3, 5, 1, 6, 2, 4, 0,
  // which leaves 3, 1, 2, 4, 0. Reversal permutes 0 to p-1, so each index below n appears exactly
  // once; n = 0 gives an empty order.
  for (std::size_t d = 0; d < p; ++d) {
    const std::size_t value = p - 1 - d;
    std::size_t reversed = 0;
    for (unsigned b = 0; b < bits; ++b)
      if (value & (std::size_t(1) << b)) reversed |= std::size_t(1) << (bits - 1 - b);
    if (reversed < n) order.push_back(reversed);
  }
  return order;
}

} // namespace MultiPassSimplification
