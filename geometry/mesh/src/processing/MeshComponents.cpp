// Connected components: labelling, keeping the largest, erasing those that
// face inwards.

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzMeshProperties.h>
#include <qzMeshLib/SafeNormalize.h>

#include "processing/qzMeshCompaction.h"
#include "processing/qzTriangleList.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>

using tVector3f = Wm4::Vector3<float>;

// Labels triangles by flooding breadth-first across shared sides and returns the number of
// components. Triangles that touch only at a vertex stay apart, while a side shared by three or
// more triangles connects them all. Labels run from 0 without gaps, in the order of each
// component's lowest-numbered triangle. A mesh without triangles gives empty labels and 0.
unsigned int qzMeshProcessing::ClusterizeConnectedComponents(const qz::qzTriMesh& mesh,
                                                             std::vector<unsigned int>& labels) {
  constexpr unsigned int kUnlabelled = 0xFFFFFFFFu;
  const int triangles = mesh.GetTriangleQuantity();
  labels.assign(std::size_t(std::max(triangles, 0)), kUnlabelled);
  std::vector<std::array<int, 3>> corners(labels.size());
  // The key is the vertex pair with the smaller index first, so the sides 4-7 and 7-4 of two
  // neighbours land in the same entry. Winding therefore has no influence on connectivity.
  std::map<std::pair<int, int>, std::vector<unsigned int>> sides;
  for (int t = 0; t < triangles; ++t) {
    auto& c = corners[std::size_t(t)];
    mesh.GetTriangle(t, c[0], c[1], c[2]);
    for (int k = 0; k < 3; ++k)
      sides[std::minmax(c[std::size_t(k)], c[std::size_t(k + 1) % 3])].push_back(unsigned(t));
  }
  unsigned int components = 0;
  std::deque<unsigned int> queue;
  for (std::size_t j = 0; j < labels.size(); ++j) {
    if (labels[j] != kUnlabelled) continue;
    labels[j] = components;
    queue.assign(1, unsigned(j));
    while (!queue.empty()) {
      const auto& c = corners[queue.front()];
      queue.pop_front();
      for (int k = 0; k < 3; ++k)
        for (const unsigned int u : sides[std::minmax(c[std::size_t(k)], c[std::size_t(k + 1) % 3])])
          if (labels[u] == kUnlabelled) {
            // The label is set on entering the queue, not on leaving it. A triangle reached over
            // several sides is thus queued just once.
            labels[u] = components;
            queue.push_back(u);
          }
    }
    ++components;
  }
  return components;
}

// Unlike ClusterizeConnectedComponents, this floods over the edge records of qzMeshProperties,
// where an edge names at most two triangles. Here label 0 means unlabelled and components count
// from 1. The mesh is left alone if its triangle list can't be read.
void qzMeshProcessing::KeepSingleConnectedComponent(qz::qzGeometry& mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "KeepSingleConnectedComponent", list)) return;
  qzMeshProperties properties(&mesh);
  properties.computeEdges();
  const auto& edges = properties.edges();

  // Flood each component from its smallest unlabelled triangle.
  std::vector<std::uint32_t> labels(list.triangles, 0);
  std::uint32_t best = 0, bestSize = 0, component = 0;
  for (std::uint32_t i = 0; i < list.triangles; ++i) {
    if (labels[i] != 0) continue;
    ++component;
    std::uint32_t size = 0;
    // A set rather than a queue: a neighbour may be inserted again before its turn comes, since
    // labels are written on removal, and the set absorbs the duplicate. Without that, `size` would
    // count a triangle twice.
    std::set<std::uint32_t> work{i};
    while (!work.empty()) {
      const std::uint32_t g = *work.begin();
      work.erase(work.begin());
      labels[g] = component;
      ++size;
      for (const std::uint32_t e : edges.triangleEdges[g]) {
        const auto& edge = edges.records[e];
        const std::uint32_t neighbour = edge.triangle0 == g ? edge.triangle1 : edge.triangle0;
        if (neighbour != qzMeshProperties::tEdgeProperty::kNoTriangle && labels[neighbour] == 0)
          work.insert(neighbour);
      }
    }
    // The comparison is strict, so among components of equal size the one found first wins, which
    // is the one holding the lowest-numbered triangle.
    if (size > bestSize) {
      best = component;
      bestSize = size;
    }
  }
  std::vector<bool> keep(list.triangles);
  for (std::uint32_t t = 0; t < list.triangles; ++t) keep[t] = labels[t] == best;
  const auto compaction = qz::meshlib::compact(list, keep);

  const qz::qzVertexBuffer& source = *mesh.getVertexBuffer();
  const qz::qzAttributes& layout = source.GetAttributes();
  const qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(compaction.used.size()));
  // `used` maps new vertex numbers to old ones. Positions and normals are carried over, but colour
  // set 0 is reset to white instead of copied.
  for (std::size_t n = 0; n < compaction.used.size(); ++n) {
    const int old = int(compaction.used[n]);
    vertices->Position3(int(n)) = source.Position3(old);
    if (layout.HasNormal()) vertices->Normal3(int(n)) = source.Normal3(old);
    if (layout.HasColor(0)) vertices->Color3(0, int(n)) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
  }
  const qz::qzPointer<qz::qzIndexBuffer> indices = qz::meshlib::makeIndexBuffer(compaction.corners);
  // `source` and `layout` refer into the vertex buffer the mesh still holds, so the buffers are
  // exchanged only after the copying loop is done with them.
  mesh.setIndexBuffer(indices.get());
  mesh.setVertexBuffer(vertices.get());
}

// Judges each component at its leftmost vertex. Around that vertex an outward-facing closed
// surface leans towards negative x, so a normal sum with positive x is taken to mean that the
// component faces inwards.
void qzMeshProcessing::EraseComponentsWithInvertedNormals(qz::qzTriMesh& mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "EraseComponentsWithInvertedNormals", list)) return;
  std::vector<unsigned int> labels;
  // The labels are looked up below by the triangle numbers of `list`, so GetTriangle and the list
  // must number triangles alike.
  const unsigned int components = ClusterizeConnectedComponents(mesh, labels);
  const qz::qzVertexBuffer& source = *mesh.getVertexBuffer();

  // Per component: the leftmost vertex seen so far and the sum of the unit
  // normals of the triangles met at it since it became the leftmost.
  std::vector<std::uint32_t> extreme(components, 0xFFFFFFFFu);
  std::vector<float> smallestX(components, std::numeric_limits<float>::infinity());
  std::vector<tVector3f> sums(components, tVector3f(0.0f, 0.0f, 0.0f));
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = list.corners + 3 * t;
    const tVector3f p0 = source.Position3(int(c[0]));
    tVector3f n = (source.Position3(int(c[1])) - p0).Cross(source.Position3(int(c[2])) - p0);
    SafeNormalize(n);
    const unsigned int k = labels[t];
    // One pass is enough: when a vertex becomes the leftmost, no earlier triangle of the component
    // can have contained it, or its x would already have been recorded.
    if (extreme[k] == c[0] || extreme[k] == c[1] || extreme[k] == c[2]) sums[k] += n;
    for (int j = 0; j < 3; ++j) {
      const float x = source.Position3(int(c[j]))[0];
      if (x < smallestX[k]) {
        extreme[k] = c[j];
        smallestX[k] = x;
        // Assigned, not added, which drops what was gathered at the former vertex. For corners
        // with x = 3, 1, 2 in a new component, the first two both take over, yet n counts once.
        sums[k] = n;
      }
    }
  }
  std::vector<bool> keep(list.triangles);
  // Written as a negation so that a sum whose x is zero or not a number keeps its component.
  for (std::uint32_t t = 0; t < list.triangles; ++t) keep[t] = !(sums[labels[t]][0] > 0.0f);
  const auto compaction = qz::meshlib::compact(list, keep);

  const qz::qzAttributes& old = source.GetAttributes();
  // The layout is built anew with positions, normals and colour set 0 at three channels each. Any
  // other attribute of the old buffer is dropped.
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (old.HasNormal()) layout.SetNormalChannels(3);
  if (old.HasColor(0)) layout.SetColorChannels(0, 3);
  const qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(compaction.used.size()));
  for (std::size_t n = 0; n < compaction.used.size(); ++n) {
    const int from = int(compaction.used[n]);
    vertices->Position3(int(n)) = source.Position3(from);
    if (old.HasNormal()) vertices->Normal3(int(n)) = source.Normal3(from);
    if (old.HasColor(0)) vertices->Color3(0, int(n)) = source.Color3(0, from);
  }
  const qz::qzPointer<qz::qzIndexBuffer> indices = qz::meshlib::makeIndexBuffer(compaction.corners);
  mesh.setIndexBuffer(indices.get());
  mesh.setVertexBuffer(vertices.get());
}
