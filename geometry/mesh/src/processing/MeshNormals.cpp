// Angle-weighted vertex normals, and their smoothing across gentle sides:
// a union-find over corners joins the corners of a vertex across every side
// whose two triangles agree in orientation and whose normals are close
// enough; each group becomes one vertex.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"
#include "processing/qzTriangleShape.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

using tVector3f = Wm4::Vector3<float>;

void qzMeshProcessing::RecomputeNormals(qz::qzTriMesh& mesh) {
  qz::meshlib::tTriangleList list;
  // The list itself isn't used afterwards. Reading it serves as a check that stops the work before
  // the mesh is touched.
  if (!qz::meshlib::readTriangleList(mesh, "RecomputeNormals", list)) return;
  qz::qzMeshUtils::RecomputeNormals(mesh);
}

namespace {

/// The corners of each vertex, joined into groups whose root is the
/// group's smallest corner number.
class tCornerGroups {
public:
  explicit tCornerGroups(std::uint32_t corners) : mLinks(corners) { std::iota(mLinks.begin(), mLinks.end(), 0u); }

  /// The root of k; k's link is left pointing at it.
  std::uint32_t find(std::uint32_t k) {
    std::uint32_t root = k;
    // Only k's own link is shortened on the way, not those of the entries passed. With links 5 to
    // 2 and 2 to 1, find(5) returns 1 and leaves 5 linked straight to 1.
    while (mLinks[root] != root) {
      root = mLinks[root];
      mLinks[k] = root;
    }
    return root;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = find(a), rb = find(b);
    // Linking the larger root below the smaller keeps the smallest corner as root. The relabelling
    // in SmoothenNormals depends on this.
    if (ra != rb) mLinks[std::max(ra, rb)] = std::min(ra, rb);
  }

private:
  std::vector<std::uint32_t> mLinks;
};

} // namespace

// Rebuilds the vertices so that corners share one only where their triangles meet smoothly; a
// vertex on a crease is split into several. The angle is in radians. A mesh without normals is
// left unchanged.
void qzMeshProcessing::SmoothenNormals(qz::qzTriMesh& mesh, float angle) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "SmoothenNormals", list)) return;
  // Held by an owning pointer because the mesh gives up this buffer at the end of the method.
  const qz::qzPointer<qz::qzVertexBuffer> source = mesh.getVertexBuffer();
  if (!source->GetAttributes().HasNormal()) return;
  const float cosLimit = std::cos(angle);
  const std::uint32_t triangles = list.triangles, cornerCount = 3 * triangles;
  const std::uint32_t* corners = list.corners;
  const auto position = [&](std::uint32_t corner) { return source->Position3(int(corners[corner])); };

  std::vector<tVector3f> normals(triangles);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::set<std::uint32_t>> sides;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    normals[t] = qz::meshlib::faceNormal(position(3 * t), position(3 * t + 1), position(3 * t + 2));
    for (std::uint32_t s = 0; s < 3; ++s) {
      const std::uint32_t a = corners[3 * t + s], b = corners[3 * t + (s + 1) % 3];
      // A side from a vertex to itself is no side and is skipped. The set lists a triangle once
      // even if it runs along the same side twice.
      if (a != b) sides[{std::min(a, b), std::max(a, b)}].insert(t);
    }
  }

  // Which corner of triangle t is vertex v.
  const auto cornerOf = [&](std::uint32_t t, std::uint32_t v) -> std::uint32_t {
    // The last case is not tested, so v must be a corner of t. That holds below, where t comes
    // from the side's own set of triangles.
    return corners[3 * t] == v ? 0 : corners[3 * t + 1] == v ? 1 : 2;
  };
  tCornerGroups groups(cornerCount);
  for (const auto& [side, incident] : sides) {
    const std::vector<std::uint32_t> around(incident.begin(), incident.end());
    for (std::size_t gi = 0; gi < around.size(); ++gi)
      for (std::size_t hi = gi + 1; hi < around.size(); ++hi) {
        const std::uint32_t g = around[gi], h = around[hi];
        const std::uint32_t ga = cornerOf(g, side.first), gb = cornerOf(g, side.second);
        const std::uint32_t ha = cornerOf(h, side.first), hb = cornerOf(h, side.second);
        // Neighbours of like orientation run along their common side in opposite directions. For
        // triangles 0 = (0,1,2) and 1 = (2,1,3), side 1-2 is forward in the first and backward in
        // the second, so corners 1 and 4 may join, and 2 and 3.
        const bool forwardG = gb == (ga + 1) % 3, forwardH = hb == (ha + 1) % 3;
        // The limit applies to pairs, but joining is transitive: around a vertex, a chain of
        // gentle sides can group triangles whose normals differ by more than the angle.
        if (forwardG == forwardH || cosLimit > normals[g].Dot(normals[h])) continue;
        // Corners are joined only with corners of the same vertex, so a group never mixes vertices
        // and its root can stand for it in `sources`.
        groups.join(3 * g + ga, 3 * h + ha);
        groups.join(3 * g + gb, 3 * h + hb);
      }
  }

  // New vertices in the order of their first corner.
  std::vector<std::uint32_t> labels(cornerCount), sources;
  for (std::uint32_t k = 0; k < cornerCount; ++k) {
    // The root is the group's smallest corner, so its label has been assigned before any other
    // member asks for it.
    const std::uint32_t root = groups.find(k);
    if (root == k) {
      labels[k] = std::uint32_t(sources.size());
      sources.push_back(corners[k]);
    } else {
      labels[k] = labels[root];
    }
  }

  const qz::qzPointer<qz::qzVertexBuffer> target = new qz::qzVertexBuffer(source->GetAttributes(), int(sources.size()));
  for (std::uint32_t v = 0; v < sources.size(); ++v) {
    qz::qzMeshUtils::CopyVertexData(source.get(), target.get(), int(sources[v]), int(v));
    // The copied normal is cleared because the loop below uses it as an accumulator.
    target->Normal3(int(v)) = tVector3f(0.0f, 0.0f, 0.0f);
  }
  const qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(cornerCount), qz::qzIndexBuffer::IBT_32);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    const std::array<float, 3> angles =
        qz::meshlib::cornerAngles(position(3 * t), position(3 * t + 1), position(3 * t + 2));
    for (std::uint32_t j = 0; j < 3; ++j) {
      const std::uint32_t label = labels[3 * t + j];
      // Weighting by corner angle makes the result independent of how a flat face is cut: two 45
      // degree corners count as much as one of 90.
      target->Normal3(int(label)) += angles[j] * normals[t];
      (*indices)[int(3 * t + j)] = std::int32_t(label);
    }
  }
  for (std::uint32_t v = 0; v < sources.size(); ++v) SafeNormalize(target->Normal3(int(v)));
  mesh.setIndexBuffer(indices.get());
  mesh.setVertexBuffer(target.get());
}
