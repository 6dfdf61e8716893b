/*
 * Fuses the triangle meshes of a subtree into one geometry whose vertices are in world space.
 * CreateFusionNode walks the subtree once to size the buffers and AccumVertexAndIndexBuffers walks
 * it again to fill them, so the subtree must not change in between. An Accumulator carries the
 * write position from mesh to mesh. GetFirstMaterial is a separate search that copies the values
 * of the first material found.
 */
#include <qzSceneGraph/qzSceneMerger.h>

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Matrix4.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;

template <class Visit> void depthFirst(const qzSpatial* root, const Visit& visit) {
  for (qzSubtreeWalk walk(root); const qzSpatial* spatial = walk.next();) visit(spatial);
}

// Gives null for anything that is not a triangle mesh, which lets the visitors pass over plain
// nodes.
const qzTriMesh* asMesh(const qzSpatial* spatial) {
  return spatial->IsDerived(qzTriMesh::TYPE) ? static_cast<const qzTriMesh*>(spatial) : nullptr;
}

// The sums are 64 bits wide so that a total beyond INT_MAX is still seen as such by
// CreateFusionNode instead of wrapping.
struct Totals {
  std::int64_t vertices = 0;
  std::int64_t indices = 0;
  std::int64_t nodes = 0;
};

// The node total includes the root and the meshes themselves. A buffer shared by two meshes counts
// twice, because fusing writes it out twice.
Totals count(const qzSpatial* spatial) {
  Totals totals;
  depthFirst(spatial, [&](const qzSpatial* visited) {
    ++totals.nodes;
    if (const qzTriMesh* mesh = asMesh(visited)) {
      if (const qzVertexBuffer* vertices = mesh->getVertexBuffer().get()) totals.vertices += vertices->GetVertexQuantity();
      if (const qzIndexBuffer* indices = mesh->getIndexBuffer().get()) totals.indices += indices->GetIndexQuantity();
    }
  });
  return totals;
}

int clampToInt(std::int64_t value) { return int(std::min<std::int64_t>(value, INT_MAX)); }

} // namespace

// The bases say where the next mesh starts. After a first mesh of 4 vertices and 6 indices they
// are 4 and 6, so index 2 of the second mesh is stored as 6 in slot 8.
struct qzSceneMerger::Accumulator {
  qzVertexBuffer& vertices;
  qzIndexBuffer& indices;
  int vertexBase = 0;
  int indexBase = 0;
};

// Totals too large for an int are reported as INT_MAX, so that value can also mean more.
void qzSceneMerger::GetNbVerticesAndIndices(const qzSpatial* spatial, int& vertices, int& indices, int& nodes) {
  const Totals totals = count(spatial);
  vertices = clampToInt(totals.vertices);
  indices = clampToInt(totals.indices);
  nodes = clampToInt(totals.nodes);
}

// The target buffers must already have room for the totals that count finds in the same subtree;
// nothing here grows them.
void qzSceneMerger::AccumVertexAndIndexBuffers(const qzSpatial* spatial, Accumulator& into) {
  depthFirst(spatial, [&](const qzSpatial* visited) {
    const qzTriMesh* mesh = asMesh(visited);
    if (!mesh) return;
    qzVertexBuffer* sourceVertices = mesh->getVertexBuffer().get();
    qzIndexBuffer* sourceIndices = mesh->getIndexBuffer().get();
    // Both loaders are set up before the views below read the buffers, and live until this mesh is
    // done.
    const qzDataLoader vertexData(sourceVertices);
    const qzDataLoader indexData(sourceIndices);
    const int vertexCount = sourceVertices ? sourceVertices->GetVertexQuantity() : 0;
    const int indexCount = sourceIndices ? sourceIndices->GetIndexQuantity() : 0;

    Wm4::Matrix4<float> m;
    mesh->getWorldTransform().GetHomogeneous(m);
    // Points are multiplied as row vectors, with the translation in row 3. Normals go through the
    // inverse with rows and columns swapped, which keeps them perpendicular under uneven scaling:
    // with x doubled, normal (1, 1, 0) becomes (0.5, 1, 0) and the tangent (1, -1, 0) becomes (2,
    // -1, 0), their dot product still 0. The length is not restored here.
    const Wm4::Matrix4<float> n = m.Inverse();
    const geometry::VertexView source(sourceVertices);
    for (int i = 0; i < std::min(vertexCount, source.count()); ++i) {
      const tVector p = source.position(i);
      const int target = into.vertexBase + i;
      into.vertices.Position3(target) =
          tVector(p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0),
                  p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1),
                  p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2));
      // A mesh without normals leaves its slots as the buffer was created.
      if (source.hasNormals()) {
        const tVector normal = source.normal(i);
        into.vertices.Normal3(target) =
            tVector(n(0, 0) * normal[0] + n(0, 1) * normal[1] + n(0, 2) * normal[2],
                    n(1, 0) * normal[0] + n(1, 1) * normal[1] + n(1, 2) * normal[2],
                    n(2, 0) * normal[0] + n(2, 1) * normal[1] + n(2, 2) * normal[2]);
      }
    }
    // An index that names no vertex of its own mesh (a damaged file) would,
    // once offset, borrow a vertex of another mesh or overflow: it becomes
    // one past the fused vertices, which every checked reader skips as it
    // skipped the source's.
    const int noVertex = into.vertices.GetVertexQuantity();
    const geometry::IndexView indices(sourceIndices);
    for (int k = 0; k < std::min(indexCount, indices.count()); ++k) {
      const int index = indices.at(k);
      into.indices[into.indexBase + k] = index >= 0 && index < vertexCount ? index + into.vertexBase : noVertex;
    }
    // The bases advance by the full quantities, even if a view offered fewer entries, to stay in
    // step with the sizes that count added up.
    into.vertexBase += vertexCount;
    into.indexBase += indexCount;
  });
}

// Returns false, with out untouched, for a null node, a subtree without vertices or indices, or
// one too large for the buffers. On success out receives a newly allocated geometry.
bool qzSceneMerger::CreateFusionNode(qzGeometry*& out, qzNode* node, bool recomputeNormals) {
  if (!node) return false;
  const Totals totals = count(node);
  if (totals.vertices <= 0 || totals.indices <= 0 || totals.vertices > INT_MAX || totals.indices > INT_MAX)
    return false;
  // Three position and three normal floats make 24 bytes a vertex, so the limit below is 89478485
  // vertices.
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  // A buffer counts its bytes in 32 bits: a subtree whose vertices do not
  // fit one buffer cannot be fused.
  if (totals.vertices > INT_MAX / layout.GetChannelQuantityByte()) return false;
  auto* vertices = new qzVertexBuffer(layout, int(totals.vertices));
  auto* indices = new qzIndexBuffer(int(totals.indices), qzIndexBuffer::IBT_32);
  Accumulator accumulator{*vertices, *indices};
  AccumVertexAndIndexBuffers(node, accumulator);
  // The positions are already in world space, so no source transform is put on the fused geometry;
  // it would be applied twice.
  auto* fused = new qzGeometry(vertices, indices);
  out = fused;
  fused->UpdateMS(recomputeNormals, -2);
  fused->UpdateGS(true);
  fused->UpdateBS();
  return true;
}

// A null material is allowed and turns the call into a mere test for whether the subtree has one.
void qzSceneMerger::GetFirstMaterial(qzSpatial* root, qzMaterialState* material, bool& found) {
  found = false;
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (!spatial->IsDerived(qzTriMesh::TYPE)) continue;
    const qzMaterialState* own = static_cast<qzTriMesh*>(spatial)->editMaterialState(true);
    // A mesh without a material does not end the search.
    if (!own) continue;
    if (material) {
      // Only the values are copied, so the caller's material object stays separate from the mesh's
      // own.
      material->setEmissive(own->getEmissive());
      material->setAmbient(own->getAmbient());
      material->setDiffuse(own->getDiffuse());
      material->setSpecular(own->getSpecular());
      material->setShininess(own->getShininess());
    }
    found = true;
    return;
  }
}

} // namespace qz
