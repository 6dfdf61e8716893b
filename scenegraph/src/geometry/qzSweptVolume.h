#pragma once

// The volume a camera sweeps on its way from one point to another, as the
// collision group and the collision camera updater test it: the three sides
// of a tetrahedron that meet at the start point, reaching `radius` sideways
// and `lookAhead` beyond the target; the far face is left open.

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cmath>

namespace qz::geometry {

using tVector = Wm4::Vector3<float>;

/// A new mesh of 4 vertices (3 position channels) and the 9 indices of the
/// three sides (0, 2, 1), (0, 3, 2), (0, 1, 3). The caller owns it.
inline qzTriMesh* newSweptVolumeMesh() {
  qzAttributes layout;
  layout.SetPositionChannels(3);
  auto* vertices = new qzVertexBuffer(layout, 4);
  auto* indices = new qzIndexBuffer(9, qzIndexBuffer::IBT_32);
  static constexpr int kSides[9] = {0, 2, 1, 0, 3, 2, 0, 1, 3};
  for (int i = 0; i < 9; ++i) (*indices)[i] = kSides[i];
  return new qzTriMesh(vertices, indices);
}

/// Writes the volume from `from` to `to` into such a mesh and recomputes its
/// model data. The side vectors are not normalised: their lengths lie
/// between 0.7 and 1.
inline void shapeSweptVolume(qzTriMesh& mesh, const tVector& from, const tVector& to, float radius,
                             float lookAhead) {
  tVector d = to - from;
  d.Normalize();
  tVector p, q;
  if (std::fabs(d[2]) < 0.7f) {
    p = tVector::UNIT_Z.Cross(d);
    q = d.Cross(p);
  } else {
    q = d.Cross(tVector::UNIT_X);
    p = q.Cross(d);
  }
  const tVector ahead = to + lookAhead * d;
  qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  vertices.Position3(0) = from;
  vertices.Position3(1) = ahead - radius * p;
  vertices.Position3(2) = ahead + radius * p;
  vertices.Position3(3) = ahead - radius * q;
  mesh.UpdateMS(true, false, -2);
}

} // namespace qz::geometry
