/*
 * Computes bounding boxes for point arrays, vertex buffers, single geometries and whole scene
 * subtrees, and turns a box into a triangle mesh. Buffer data follows one path: a loader guard is
 * held while the positions are copied into a vector, and the box is then fitted to that copy. A
 * scene box is built by merging the boxes of its geometries one at a time. Null or empty input is
 * reported on standard output. Merging, transforming and the point test calculate along the
 * coordinate axes, whereas the mesh builders place their corners along the box's own axes.
 */
#include <qzSceneGraph/qzMeshSimplifierBox.h>

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ContBox3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;
using tBox = Wm4::Box3<float>;

// Extents are half sizes: bounds of -1 and 7 give centre 3 and extent 4. Each minimum must not
// exceed its maximum, or the extent comes out negative.
tBox alignedBox(const tVector& minimum, const tVector& maximum) {
  tBox box;
  box.Center = 0.5f * (maximum + minimum);
  for (int i = 0; i < 3; ++i) box.Extent[i] = 0.5f * (maximum[i] - minimum[i]);
  return box;
}

// The positions of a buffer (transformed by the homogeneous row-vector
// matrix when given); empty without data. Read through the vertex view, as
// records with trailing user bytes leave the floats unaligned.
std::vector<tVector> positions(const qzVertexBuffer* buffer, const Wm4::Matrix4<float>* homogeneous) {
  std::vector<tVector> out;
  const geometry::VertexView vertices(const_cast<qzVertexBuffer*>(buffer));
  out.reserve(std::size_t(vertices.count()));
  for (int i = 0; i < vertices.count(); ++i) {
    tVector p = vertices.position(i);
    if (homogeneous) {
      const Wm4::Matrix4<float>& m = *homogeneous;
      // The translation sits in row 3 because points are row vectors: with an identity linear part
      // and row 3 starting (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3). Column 3 is not read,
      // so there is no perspective divide.
      p = tVector(p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0),
                  p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1),
                  p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2));
    }
    out.push_back(p);
  }
  return out;
}

void noVertices(const char* function) { std::cout << "qzMeshSimplifierBox::" << function << " : No vertices" << std::endl; }
void nullArray(const char* function) {
  std::cout << "qzMeshSimplifierBox::" << function << " : Null vertex array" << std::endl;
}

// The offsets are distances along the box axes, not factors of the extents, so callers pass signed
// extents such as -e0, or 0 for the middle.
tVector corner(const tBox& box, float x, float y, float z) {
  return box.Center + x * box.Axis[0] + y * box.Axis[1] + z * box.Axis[2];
}

// Copies the arrays into new buffers, so the caller's tables may be temporary. With null normals
// the normal channel is allocated but not filled here; CreateBoxGeode therefore passes true for
// updateNormals, while the billboard supplies its own and passes false.
qzGeometry* boxMesh(const tVector* corners, const tVector* normals, int vertexCount, const int* indices,
                    int indexCount, bool updateNormals) {
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qzVertexBuffer(layout, vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    vertices->Position3(i) = corners[i];
    if (normals) vertices->Normal3(i) = normals[i];
  }
  auto* triangles = new qzIndexBuffer(indexCount, qzIndexBuffer::IBT_32);
  for (int i = 0; i < indexCount; ++i) (*triangles)[i] = indices[i];
  auto* geometry = new qzGeometry(vertices, triangles);
  geometry->UpdateMS(updateNormals, -2);
  return geometry;
}

} // namespace

tBox qzMeshSimplifierBox::GrowAABB(int count, const tVector* points) {
  if (!points) {
    nullArray("GrowAABB");
    return tBox();
  }
  if (count <= 0) {
    noVertices("GrowAABB");
    return tBox();
  }
  return Wm4::ContAlignedBox(count, points);
}

bool qzMeshSimplifierBox::GrowAABB(const qzVertexBuffer* buffer, tVector& centre, tVector& extent) {
  if (!buffer) {
    nullArray("GrowAABB");
    return false;
  }
  // The guard must stand before the positions are read and live until they are copied. The vector
  // holds its own values and does not depend on the buffer afterwards.
  const qzDataLoader resident(const_cast<qzVertexBuffer*>(buffer));
  const std::vector<tVector> points = positions(buffer, nullptr);
  if (points.empty()) {
    noVertices("GrowAABB");
    return false;
  }
  // Starting with the bounds inverted makes the first point replace both. The upper bound needs
  // -FLT_MAX, as FLT_MIN is the smallest positive normal value and would spoil all-negative
  // coordinates.
  tVector minimum(FLT_MAX, FLT_MAX, FLT_MAX), maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const tVector& p : points)
    for (int i = 0; i < 3; ++i) {
      minimum[i] = std::min(minimum[i], p[i]);
      maximum[i] = std::max(maximum[i], p[i]);
    }
  // The outputs are written only on success; after a false return they still hold the caller's
  // values.
  centre = 0.5f * (maximum + minimum);
  extent = 0.5f * (maximum - minimum);
  return true;
}

tBox qzMeshSimplifierBox::GrowGaussFitBB(int count, const tVector* points, int stride) {
  if (!points) {
    nullArray("GrowGaussFitBB");
    return tBox();
  }
  if (count <= 0) {
    noVertices("GrowGaussFitBB");
    return tBox();
  }
  // A stride below the size of one vector, 0 included, means tightly packed points. With 12-byte
  // vectors, point 2 is read at byte 24 for stride 0 and at byte 64 for stride 32.
  const std::size_t step = std::size_t(std::max(stride, int(sizeof(tVector))));
  std::vector<tVector> packed;
  packed.reserve(std::size_t(count));
  const auto* bytes = reinterpret_cast<const unsigned char*>(points);
  for (std::size_t i = 0; i < std::size_t(count); ++i) {
    float xyz[3];
    // Copied bytewise because an arbitrary stride can leave the floats unaligned. The fitting call
    // below needs a contiguous array, hence the packed copy.
    std::memcpy(xyz, bytes + i * step, sizeof(xyz));
    packed.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
  return Wm4::ContOrientedBox(count, packed.data());
}

namespace {

// The box of a geometry's positions, false (with the growing function's
// message) when it has none in memory.
bool geometryBox(const qzBaseGeometry* geometry, bool world, tBox& box) {
  const qzVertexBuffer* buffer = geometry ? geometry->getVertexBuffer().get() : nullptr;
  if (!buffer) {
    nullArray("GrowAABB");
    return false;
  }
  const qzDataLoader resident(const_cast<qzVertexBuffer*>(buffer));
  // A non-null buffer implies a non-null geometry, so the matrix can be fetched without another
  // check.
  const std::vector<tVector> points = positions(buffer, world ? &geometry->getHomogeneousWorldMatrix() : nullptr);
  if (points.empty()) {
    noVertices("GrowAABB");
    return false;
  }
  box = Wm4::ContAlignedBox(int(points.size()), points.data());
  return true;
}

} // namespace

tBox qzMeshSimplifierBox::GetAABB(const qzBaseGeometry* geometry, bool world) {
  tBox box;
  // On failure the box stays default-constructed, and the printed message is the only sign of it.
  geometryBox(geometry, world, box);
  return box;
}

// The running box lives in the call, so calls on different scenes may run
// at the same time. A geometry without positions in memory has no box: its
// placeholder would pull the scene's box to the origin.
tBox qzMeshSimplifierBox::GetAABBFromSceneGraph(const qzSpatial* root, bool world) {
  tBox running;
  bool first = true;
  for (qzSubtreeWalk walk(root); const qzSpatial* spatial = walk.next();) {
    tBox box;
    // The type test has to come first: the static_cast is valid only for spatials derived from
    // qzBaseGeometry.
    if (!spatial->IsDerived(qzBaseGeometry::TYPE) || !geometryBox(static_cast<const qzBaseGeometry*>(spatial), world, box))
      continue;
    // The first box found replaces the default one instead of being merged with it. Later merges
    // pass the new box first, so the result carries the axes of the last geometry merged.
    running = first ? box : MergeAABB(box, running);
    first = false;
  }
  return running;
}

// Points on the surface count as inside: with centre 0 and extent 2, a coordinate of 2 passes and
// 2.5 fails. The box axes are not consulted.
bool qzMeshSimplifierBox::InAABB(const tVector& point, const tBox& box) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(point[i] - box.Center[i]) > box.Extent[i]) return false;
  return true;
}

// Intervals are joined per coordinate: centre 0 with extent 1 and centre 5 with extent 2 span -1
// to 7, giving centre 3 and extent 4.
tBox qzMeshSimplifierBox::MergeAABB(const tBox& a, const tBox& b) {
  tVector minimum, maximum;
  for (int i = 0; i < 3; ++i) {
    minimum[i] = std::min(a.Center[i] - a.Extent[i], b.Center[i] - b.Extent[i]);
    maximum[i] = std::max(a.Center[i] + a.Extent[i], b.Center[i] + b.Extent[i]);
  }
  tBox merged = alignedBox(minimum, maximum);
  for (int i = 0; i < 3; ++i) merged.Axis[i] = a.Axis[i];
  return merged;
}

// The running bounds start at the float range's ends, not at a fixed
// magnitude, so that boxes far from the origin keep their true size.
tBox qzMeshSimplifierBox::XFormAABB(const tBox& box, const qzGenericTransformation<float>& transformation) {
  tVector minimum(FLT_MAX, FLT_MAX, FLT_MAX), maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (int k = 0; k < 8; ++k) {
    tVector p = box.Center;
    // Bit i of k picks the sign on axis i, so k = 5 (binary 101) is the corner (+e0, -e1, +e2).
    // All eight are needed, since a rotation can make any of them the extreme one.
    for (int i = 0; i < 3; ++i) p[i] += (k >> i & 1) ? box.Extent[i] : -box.Extent[i];
    const tVector q = transformation.ApplyForward(p, true);
    for (int i = 0; i < 3; ++i) {
      minimum[i] = std::min(minimum[i], q[i]);
      maximum[i] = std::max(maximum[i], q[i]);
    }
  }
  return alignedBox(minimum, maximum);
}

qzGeometry* qzMeshSimplifierBox::CreateBoxGeode(const tBox& box) {
  const float e0 = box.Extent[0], e1 = box.Extent[1], e2 = box.Extent[2];
  const tVector corners[8] = {corner(box, -e0, -e1, -e2), corner(box, e0, -e1, -e2), corner(box, e0, e1, -e2),
                              corner(box, -e0, e1, -e2),  corner(box, -e0, -e1, e2), corner(box, e0, -e1, e2),
                              corner(box, e0, e1, e2),    corner(box, -e0, e1, e2)};
  // Two fans of six triangles, around the opposite corners 0 and 6, cover three faces each. The
  // winding is counter-clockwise seen from outside when the box axes are right-handed; keep that
  // order when editing.
  static constexpr int kIndices[36] = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 0, 4, 7, 0, 7, 3,
                                       6, 4, 5, 6, 7, 4, 6, 5, 1, 6, 1, 2, 6, 2, 3, 6, 3, 7};
  return boxMesh(corners, nullptr, 8, kIndices, 36, true);
}

// The plane of the two largest extents when the order is strict (e0 > e1 >
// e2, or e2 above both with e0 > e1); every other case, ties included,
// gives the axis1-axis2 plane.
qzGeometry* qzMeshSimplifierBox::CreateBillboardGeode(const tBox& box) {
  const float e0 = box.Extent[0], e1 = box.Extent[1], e2 = box.Extent[2];
  tVector corners[4];
  tVector normal;
  // Extents (3, 2, 1) take this branch, (2, 1, 3) the next one, and (1, 2, 3) or (1, 1, 1) the
  // last.
  if (e0 > e1 && e0 > e2 && e1 > e2) {
    corners[0] = corner(box, -e0, -e1, 0), corners[1] = corner(box, e0, -e1, 0);
    corners[2] = corner(box, e0, e1, 0), corners[3] = corner(box, -e0, e1, 0);
    normal = tVector(0, 0, -1);
  } else if (e0 < e2 && e1 < e2 && e0 > e1) {
    corners[0] = corner(box, -e0, 0, -e2), corners[1] = corner(box, e0, 0, -e2);
    corners[2] = corner(box, e0, 0, e2), corners[3] = corner(box, -e0, 0, e2);
    normal = tVector(0, -1, 0);
  } else {
    corners[0] = corner(box, 0, -e1, -e2), corners[1] = corner(box, 0, e1, -e2);
    corners[2] = corner(box, 0, e1, e2), corners[3] = corner(box, 0, -e1, e2);
    normal = tVector(1, 0, 0);
  }
  const tVector normals[4] = {normal, normal, normal, normal};
  static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
  return boxMesh(corners, normals, 4, kIndices, 6, false);
}

} // namespace qz
