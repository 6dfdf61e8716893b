#pragma once

// Oriented point sets made in code for the point-set surface tests and
// benchmarks: a vertex buffer of positions, normals and point sizes and the
// query over it with its radii computed.

#include "PointCloudTestSupport.h"

#include <qzMeshLib/qzPointSetQuery.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <functional>
#include <memory>

namespace meshtest {

/// A buffer of the cloud's points with normal(p) at each.
inline qz::qzVertexBuffer* orientedVertices(const Cloud& cloud,
                                            const std::function<Wm4::Vector3<float>(const Wm4::Vector3<float>&)>& normal) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetPSizeChannels(1);
  auto* vertices = new qz::qzVertexBuffer(layout, int(cloud.count()));
  for (unsigned i = 0; i < cloud.count(); ++i) {
    vertices->Position3(int(i)) = cloud.position(i);
    vertices->Normal3(int(i)) = normal(cloud.position(i));
  }
  return vertices;
}

/// The query over an oriented cloud, radii computed.
inline std::unique_ptr<qzPointSetQuery> orientedQuery(
    const Cloud& cloud, const std::function<Wm4::Vector3<float>(const Wm4::Vector3<float>&)>& normal) {
  auto query = std::make_unique<qzPointSetQuery>(orientedVertices(cloud, normal));
  query->computePointRadii();
  return query;
}

/// Outward unit normals of a sphere centred on the origin.
inline Wm4::Vector3<float> radial(const Wm4::Vector3<float>& p) {
  Wm4::Vector3<float> n = p;
  n.Normalize();
  return n;
}

} // namespace meshtest
