// The qzMeshUtils steps that build or cut geometry: the merge of every
// geometry under a node into one welded mesh, and polygon triangulation.

#include <qzSceneGraph/qzMeshUtils.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryAccess.h"
#include "qzPolygonTriangulation.h"
#include "qzVertexWelding.h"

#include <cmath>
#include <limits>

namespace qz {

using geometry::IndexView;
using geometry::VertexView;
using tVector = Wm4::Vector3<float>;

qzGeometry* qzMeshUtils::MergeNodeGeometries(qzPointer<qzSpatial> root, float tolerance) {
  std::vector<qzGeometry*> geometries;
  GetMeshes(geometries, root.get(), false);

  std::vector<tVector> positions;
  std::vector<std::int32_t> indices;
  tVector low(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::infinity());
  tVector high = -low;
  for (qzGeometry* geometry : geometries) {
    qzPointer<qzVertexBuffer> vertices = geometry->getVertexBuffer();
    qzPointer<qzIndexBuffer> list = geometry->getIndexBuffer();
    // Buffers the background loader controls are read from private copies
    // (its thread may load or free them); without copies they add nothing.
    if (vertices && list && geometry::loaderControls(*vertices, *list)) {
      qzPointer<qzVertexBuffer> vertexCopy;
      qzPointer<qzIndexBuffer> indexCopy;
      if (!geometry::privateCopies(*vertices, *list, vertexCopy, indexCopy)) continue;
      vertices = vertexCopy;
      list = indexCopy;
    }
    const qzDataLoader vertexData(vertices.get());
    const qzDataLoader indexData(list.get());
    const VertexView view(vertices.get());
    const IndexView read(list.get());
    const std::int32_t base = std::int32_t(positions.size());
    for (int i = 0; i < view.count(); ++i) {
      const tVector p = view.position(i);
      positions.push_back(p);
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], p[a]);
        high[a] = std::max(high[a], p[a]);
      }
    }
    // Indices come from files: a triangle naming a vertex its geometry does
    // not have is left out rather than pointed at another geometry's.
    int corner[3];
    for (int t = 0; t + 3 <= read.count(); t += 3)
      if (read.read(t, 3, view, corner))
        for (const int k : corner) indices.push_back(base + k);
  }

  // Cells are twice the welding distance wide; a distance of 0 or one that
  // is not finite (no positions, a single point) welds nothing.
  const float distance = (high - low).Length() * tolerance;
  const geometry::WeldGroups groups = geometry::weldPositions(positions, low, distance);

  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qzVertexBuffer(layout, int(groups.means.size()));
  for (std::size_t v = 0; v < groups.means.size(); ++v) vertices->Position3(int(v)) = groups.means[v];
  auto* list = new qzIndexBuffer(int(indices.size()), qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*list)[int(i)] = groups.outputOf[std::size_t(indices[i])];
  auto* merged = new qzGeometry(vertices, list);
  merged->UpdateMS(true, -2);
  return merged;
}

qzMeshUtils::tPolygonCut qzMeshUtils::TriangulatePolygon(const qzVertexBuffer* vertices,
                                                         const std::int32_t* polygon,
                                                         std::int32_t* triangles, std::uint32_t count) {
  return geometry::triangulatePolygon(vertices, polygon, triangles, count);
}

} // namespace qz
