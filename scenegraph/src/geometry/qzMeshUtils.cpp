// The frame and vertex tools of qzMeshUtils; the scene walks are in
// qzMeshUtilsWalks.cpp.

#include <qzSceneGraph/qzMeshUtils.h>

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace qz {

using geometry::IndexView;
using geometry::safeNormalize;
using geometry::VertexView;
using tVector = Wm4::Vector3<float>;

namespace {

void logTangentFailure(const std::string& why) {
  qzLogObject(DEBUG, "", qzLog::editPtr()) << "Cannot process TBN space because the mesh has " << why;
}

} // namespace

// ------------------------------------------------------------------ frames

bool qzMeshUtils::CreateTangentSpaceUsingTCoord(qzTriangles& mesh, int unit, int& status) {
  // The frame is written into the vertices: they must be in memory already
  // (data loaded here would be freed again with the frame). The indices
  // are only read.
  const qzPointer<qzVertexBuffer> buffer = mesh.getVertexBuffer();
  const qzDataLoader indexData(mesh.getIndexBuffer().get());
  const qzAttributes empty;
  // A mesh without a vertex buffer is checked against a default-constructed layout, so the tests
  // below need no null check of their own.
  const qzAttributes& layout = buffer ? buffer->GetAttributes() : empty;
  if (layout.GetTangentChannels() <= 0) {
    status = 1;
    logTangentFailure("no tangent channel");
    return false;
  }
  // Either one missing is enough to fail, although the message names both.
  if (layout.GetPositionChannels() != 3 || layout.GetNormalChannels() != 3) {
    status = 2;
    logTangentFailure("neither positions nor normals");
    return false;
  }
  if (layout.GetTCoordChannels(unit) != 2) {
    status = 3;
    logTangentFailure("no texture coordinate for unit" + std::to_string(unit));
    return false;
  }
  // Reached only with a positive tangent count, as zero has already returned status 1. The checks
  // run in order and the first failure wins: four tangent channels without texture coordinates
  // report 3, not 4.
  if (layout.GetTangentChannels() != 3) {
    status = 4;
    logTangentFailure("no allocated tangent channel");
    return false;
  }
  mesh.tangentsFromTexture(unit);
  status = 0;
  return true;
}

// As for the frame, the normals go into vertices that are in memory.
void qzMeshUtils::RecomputeNormals(qzTriMesh& mesh) {
  const qzDataLoader indexData(mesh.getIndexBuffer().get());
  const VertexView vertices(mesh.getVertexBuffer().get());
  if (!vertices.hasNormals()) return;
  const IndexView indices(mesh.getIndexBuffer().get());
  // The division drops an incomplete last triangle: 8 indices give 2 triangles. One whose corners
  // cannot be read is skipped and the rest are still processed.
  for (int t = 0; t < indices.count() / 3; ++t) {
    int corner[3];
    if (!indices.read(3 * t, 3, vertices, corner)) continue;
    geometry::addAngleWeightedTriangle(vertices, corner);
  }
  for (int i = 0; i < vertices.count(); ++i) vertices.setNormal(i, safeNormalize(vertices.normal(i)));
}

// ------------------------------------------------------------------ vertices

bool qzMeshUtils::CopyVertexData(const qzVertexBuffer* source, qzVertexBuffer* target, int sourceIndex,
                                 int targetIndex) {
  // A null target yields false; otherwise the result is that of copyVertex.
  return target && target->copyVertex(source, sourceIndex, targetIndex);
}

qzVertexBuffer* qzMeshUtils::CreateBakedVBuffer(qzTriMesh& mesh) {
  mesh.UpdateGS_Flags();
  const qzPointer<qzVertexBuffer> source = mesh.getVertexBuffer();
  if (!source) return nullptr;
  const qzDataLoader resident(source.get());
  const qzGenericTransformation<float>& world = mesh.getWorldTransform();
  // Nothing needs transforming here, so a clone is enough. Both paths return a buffer separate
  // from the mesh's own, and the caller has to take charge of it.
  if (world.IsIdentity()) {
    qzRttiInterface* copy = nullptr;
    source->CloneVertexBuffer(copy, true);
    return static_cast<qzVertexBuffer*>(copy);
  }
  auto* baked = new qzVertexBuffer(source->GetAttributes(), source->GetVertexQuantity());
  const int count = source->GetVertexQuantity();
  // Whole vertices are copied first so that channels the transform does not touch, such as colours
  // and texture coordinates, are carried over. The loop further down then overwrites positions and
  // directions in the copy, leaving the source as it was.
  for (int i = 0; i < count; ++i) CopyVertexData(source.get(), baked, i, i);
  // Directions go through the inverse transpose of the linear part, so that
  // they stay perpendicular to the surfaces they describe.
  Wm4::Matrix4<float> homogeneous;
  world.GetHomogeneous(homogeneous);
  const Wm4::Matrix4<float> inverse = homogeneous.Inverse();
  // Multiplying the inverse by a column equals multiplying a row by its transpose. With x scaled
  // by 2, the normal (1, 1, 0) becomes (0.5, 1, 0) before normalising, still perpendicular to the
  // surface direction (1, -1, 0), which becomes (2, -1, 0). Only the upper 3x3 part is read, so
  // translation has no effect.
  const auto direction = [&](const tVector& v) {
    return safeNormalize(tVector(inverse(0, 0) * v[0] + inverse(0, 1) * v[1] + inverse(0, 2) * v[2],
                                 inverse(1, 0) * v[0] + inverse(1, 1) * v[1] + inverse(1, 2) * v[2],
                                 inverse(2, 0) * v[0] + inverse(2, 1) * v[1] + inverse(2, 2) * v[2]));
  };
  // Through the view: records with trailing user bytes leave the floats
  // unaligned.
  const VertexView view(baked);
  for (int i = 0; i < view.count(); ++i) {
    view.setPosition(i, world.ApplyForward(view.position(i), true));
    if (view.hasNormals()) view.setNormal(i, direction(view.normal(i)));
    if (view.hasTangents()) view.setTangent(i, direction(view.tangent(i)));
    if (view.hasBitangents()) view.setBitangent(i, direction(view.bitangent(i)));
  }
  return baked;
}

// The centre is the mean of the vertices, so the sphere encloses them all but need not be the
// smallest: x values 0, 0 and 6 give centre 2 and radius 4, where radius 3 would do. Repeated
// vertices pull the centre towards them. Without vertices the result is a zero sphere at the
// origin.
Wm4::Sphere3<float> qzMeshUtils::ComputeSphereAverageFromData(const qzVertexBuffer& buffer) {
  const qzDataLoader resident(const_cast<qzVertexBuffer*>(&buffer));
  const VertexView vertices(const_cast<qzVertexBuffer*>(&buffer));
  Wm4::Sphere3<float> sphere;
  sphere.Center = tVector(0.0f, 0.0f, 0.0f);
  sphere.Radius = 0.0f;
  const int count = vertices.count();
  if (count <= 0) return sphere;
  tVector sum(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; ++i) sum += vertices.position(i);
  sphere.Center = sum * (1.0f / float(count));
  float largest = 0.0f;
  // Squared lengths order the same way as lengths, so a single square root at the end suffices.
  for (int i = 0; i < count; ++i) largest = std::max(largest, (vertices.position(i) - sphere.Center).SquaredLength());
  sphere.Radius = std::sqrt(largest);
  return sphere;
}

void qzMeshUtils::RemoveFace(qzGeometry* geometry, int face) {
  if (!geometry || face < 0) return;
  qzIndexBuffer* indices = geometry->getIndexBuffer().get();
  if (!indices || indices->GetIndexType() != qzIndexBuffer::IBT_32) return;
  // Edited in place: indices that are not in memory are left alone.
  std::int32_t* data = indices->getData();
  const int count = indices->GetIndexQuantity();
  if (!data || face >= count / 3) return;
  // Closes the gap by moving the later indices down three places; the forward copy is valid
  // because the destination starts before the source. With 9 indices, removing face 1 moves
  // entries 6 to 8 to 3 to 5 and leaves 6. Later faces are renumbered down by one, so remove
  // several from the highest number down. The vertices stay, even if no face uses them any more.
  std::copy(data + 3 * face + 3, data + count, data + 3 * face);
  indices->SetIndexQuantity(count - 3);
}

void qzMeshUtils::SetDefaultMaterialState(std::vector<qzTriMesh*>* meshes) {
  if (!meshes) return;
  for (qzTriMesh* mesh : *meshes) {
    // Null entries are skipped and a material already set is kept, so repeated calls change
    // nothing more. Each remaining mesh gets its own material object, not a shared one.
    if (!mesh || mesh->getMaterialState()) continue;
    auto* material = new qzMaterialState();
    material->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    mesh->setMaterialState(material, true);
  }
}

void qzMeshUtils::ComputeError(qzTriMesh& mesh, const qzTriMesh& reference) {
  const qzDataLoader referenceVertices(reference.getVertexBuffer().get());
  const qzDataLoader referenceIndices(reference.getIndexBuffer().get());
  // The mesh's buffer is replaced below while its guard still holds it: a
  // counted reference keeps it alive until the guard has let it go.
  const qzPointer<qzVertexBuffer> original = mesh.getVertexBuffer();
  const qzDataLoader meshVertices(original.get());
  const VertexView from(reference.getVertexBuffer().get());
  const IndexView triangles(reference.getIndexBuffer().get());
  // A reference triangle's plane, holding the points x with normal.x = constant. It is unbounded:
  // the triangle's edges play no part in the later test.
  struct Plane {
    tVector normal;
    float constant;
  };
  std::vector<Plane> planes;
  for (int t = 0; t < triangles.count() / 3; ++t) {
    int corner[3];
    if (!triangles.read(3 * t, 3, from, corner)) continue;
    const tVector p0 = from.position(corner[0]);
    const tVector normal = safeNormalize((from.position(corner[1]) - p0).Cross(from.position(corner[2]) - p0));
    // Any corner would give the same constant, as all three lie in the plane. Positions are used
    // as stored, without a world transform, so both meshes must share one coordinate space.
    planes.push_back({normal, normal.Dot(p0)});
  }
  const VertexView vertices(original.get());
  const int count = vertices.count();
  // The clamp keeps a negative count from turning into a huge unsigned size.
  std::vector<float> values(std::size_t(std::max(count, 0)), -1.0f);
  for (int i = 0; i < count; ++i) {
    const tVector p = vertices.position(i);
    for (const Plane& plane : planes) {
      // The line p + t n meets the plane n.x = c at t = c - n.p for a unit
      // normal; a zero normal (a degenerate triangle) meets nothing.
      if (plane.normal.Dot(plane.normal) == 0.0f) continue;
      // With a unit normal, t is a signed distance, negative when the vertex lies on the side the
      // normal points to: for the plane z = 2 with normal +z, a vertex at z = 5 gives t = -3.
      // Every vertex is tested against every plane, so the cost grows with the product of the two
      // counts.
      const float t = plane.constant - plane.normal.Dot(p);
      if (t < 0.0f) values[std::size_t(i)] = t;
    }
  }
  float largest = -FLT_MAX;
  for (float& value : values) {
    largest = std::max(largest, value);
    if (value == -1.0f) value = largest;
  }
  // The new layout has only positions, normals and one colour set; other channels of the mesh,
  // such as texture coordinates, are lost in the replacement.
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetColorChannels(0, 3);
  auto* coloured = new qzVertexBuffer(layout, count);
  for (int i = 0; i < count; ++i) {
    coloured->Position3(i) = vertices.position(i);
    // A mesh without normals gets zero vectors, so the channel is filled either way.
    coloured->Normal3(i) = vertices.hasNormals() ? vertices.normal(i) : tVector(0.0f, 0.0f, 0.0f);
    coloured->Color3(0, i) =
        0.2f * largest > values[std::size_t(i)] ? Wm4::ColorRGB(0.0f, 1.0f, 0.0f) : Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
  }
  // Vertex count and order are unchanged, so the mesh's existing indices still refer to the same
  // vertices.
  mesh.setVertexBuffer(coloured);
}

} // namespace qz
