#pragma once

// Oriented point sets made in code for the point-set surface tests and
// benchmarks: a vertex buffer of positions, normals and point sizes and the
// query over it with its radii computed.

#include "PointCloudTestSupport.h"

#include <gtest/gtest.h>

#include <qzMeshLib/qzPointSetQuery.h>
#include <qzMeshLib/qzPointSetSurface.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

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

/// A surface whose potential is a field of the test's choosing (exact
/// values, infinities and NaN where a test needs them) over a real point
/// set, which gives the meshers their bounds. Counts its evaluations.
class FieldSurface : public qzPointSetSurface {
public:
  using tField = std::function<float(const Wm4::Vector3<float>&)>;
  FieldSurface(const qzPointSetQuery* points, tField field) : qzPointSetSurface(points), mField(std::move(field)) {}

  float computePotential(const Wm4::Vector3<float>& x) const override {
    ++mEvaluations;
    return mField(x);
  }
  Wm4::Vector3<float> computeGradient(const Wm4::Vector3<float>& x) const override {
    const float h = 1e-3f;
    const Wm4::Vector3<float> dx(h, 0, 0), dy(0, h, 0), dz(0, 0, h);
    return Wm4::Vector3<float>(mField(x + dx) - mField(x - dx), mField(x + dy) - mField(x - dy),
                               mField(x + dz) - mField(x - dz)) / (2.0f * h);
  }
  Wm4::Vector3<float> projectOntoSurface(const Wm4::Vector3<float>& x, const Wm4::Vector3<float>*,
                                         unsigned) const override {
    return x;
  }
  mutable unsigned mEvaluations = 0;

private:
  tField mField;
};

/// A query over the given positions (normals +z, every point size `size`
/// when the buffer has sizes), radii not computed: the buffer keeps its
/// positions as they are.
inline std::unique_ptr<qzPointSetQuery> plainQuery(const std::vector<Wm4::Vector3<float>>& positions, bool sizes,
                                                   float size = 0.0f) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  if (sizes) layout.SetPSizeChannels(1);
  auto* vertices = new qz::qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) {
    vertices->Position3(int(i)) = positions[i];
    vertices->Normal3(int(i)) = Wm4::Vector3<float>(0, 0, 1);
    if (sizes) vertices->PSize1(int(i)) = size;
  }
  return std::make_unique<qzPointSetQuery>(vertices);
}

/// A mesher's output read back, with what it printed.
struct MeshOutput {
  std::vector<Wm4::Vector3<float>> vertices;
  std::vector<int> indices;
  std::string console;
};

/// Runs computeMesh with standard output captured; the geometry is
/// released after it is read.
template <class Polygonizer> MeshOutput runMesher(Polygonizer& polygonizer) {
  testing::internal::CaptureStdout();
  qz::qzPointer<qz::qzGeometry> geometry(polygonizer.computeMesh());
  MeshOutput result;
  result.console = testing::internal::GetCapturedStdout();
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) result.vertices.push_back(vertices.Position3(i));
  const qz::qzIndexBuffer& indices = *geometry->getIndexBuffer();
  for (int i = 0; i < indices.GetIndexQuantity(); ++i) result.indices.push_back(indices[i]);
  return result;
}

} // namespace meshtest
