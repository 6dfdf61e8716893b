// Normals made linear over nearly flat regions: triangles are grouped
// across sides whose face normals are close, each region's corners are
// given coordinates in its principal plane, and every normal component is
// fitted there by a least-squares linear function.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"
#include "processing/qzTriangleShape.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Box3.h>
#include <Wm4/Math.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>

#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

using tVector3f = Wm4::Vector3<float>;

namespace {

// Stands for a side without a second triangle, a side without a flat neighbour and a triangle not
// yet in a region.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// The triangles of every region, in increasing order within a region: the
/// regions joined across flat sides, found breadth first.
std::vector<std::vector<std::uint32_t>> flatRegions(const qz::meshlib::tTriangleList& list,
                                                    const qz::qzVertexBuffer& vertices, float cosLimit) {
  const std::uint32_t* corners = list.corners;
  std::vector<tVector3f> normals(list.triangles);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>> sides;
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    normals[t] = qz::meshlib::faceNormal(vertices.Position3(int(corners[3 * t])), vertices.Position3(int(corners[3 * t + 1])),
                                         vertices.Position3(int(corners[3 * t + 2])));
    for (std::uint32_t s = 0; s < 3; ++s) {
      const std::uint32_t a = corners[3 * t + s], b = corners[3 * t + (s + 1) % 3];
      if (a == b) continue;
      // The first triangle on a side makes the entry and a later one fills the second place. If
      // triangles 2, 5 and 9 share a side, 9 replaces 5 and the pair is 2 and 9.
      const auto [at, added] = sides.try_emplace({std::min(a, b), std::max(a, b)}, t, kNone);
      if (!added) at->second.second = t;
    }
  }
  // Side s of a triangle runs from corner s to corner s + 1.
  const auto sideOf = [&](std::uint32_t t, const std::pair<std::uint32_t, std::uint32_t>& key) -> std::uint32_t {
    const auto has = [&](std::uint32_t c) { return corners[3 * t + c] == key.first || corners[3 * t + c] == key.second; };
    // For corners 4 8 6 and the key 4-6, corner 1 does not match but corners 2 and 0 do, so the
    // side is 2.
    return has(1) && has(2) ? 1 : has(2) && has(0) ? 2 : 0;
  };
  std::vector<std::uint32_t> neighbours(3 * std::size_t(list.triangles), kNone);
  for (const auto& [key, pair] : sides) {
    const auto [g, h] = pair;
    // Only the two triangles at a side are compared, so a region may bend gradually: with a limit
    // of 10 degrees, a strip turning 8 degrees at each side stays one region although its ends
    // differ by more. The negated test also refuses a dot product that is not a number.
    if (h == kNone || !(normals[g].Dot(normals[h]) > cosLimit)) continue;
    neighbours[3 * g + sideOf(g, key)] = h;
    neighbours[3 * h + sideOf(h, key)] = g;
  }

  std::vector<std::uint32_t> region(list.triangles, kNone);
  std::uint32_t regions = 0;
  for (std::uint32_t j = 0; j < list.triangles; ++j) {
    if (region[j] != kNone) continue;
    region[j] = regions;
    std::deque<std::uint32_t> queue{j};
    while (!queue.empty()) {
      const std::uint32_t e = queue.front();
      queue.pop_front();
      for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint32_t next = neighbours[3 * e + s];
        if (next != kNone && region[next] == kNone) {
          // Marked when queued, not when taken out, so no triangle enters the queue twice.
          region[next] = regions;
          queue.push_back(next);
        }
      }
    }
    ++regions;
  }
  std::vector<std::vector<std::uint32_t>> members(regions);
  for (std::uint32_t t = 0; t < list.triangles; ++t) members[region[t]].push_back(t);
  return members;
}

/// The inverse of the symmetric matrix, or zero when its determinant is not
/// above the tolerance.
Wm4::Matrix3<double> inverseOrZero(const Wm4::Matrix3<double>& m) {
  const Wm4::Matrix3<double> adjoint = m.Adjoint();
  const double determinant = m(0, 0) * adjoint(0, 0) + m(0, 1) * adjoint(1, 0) + m(0, 2) * adjoint(2, 0);
  // The determinant vanishes when the corners lie on one line, where no unique linear fit exists.
  // The zero matrix then gives zero coefficients, which the caller's last loop reads as no fit.
  // The negated test also catches a determinant that is not a number.
  if (!(determinant >= Wm4::Math<double>::ZERO_TOLERANCE)) return Wm4::Matrix3<double>(true);
  return adjoint * (1.0 / determinant);
}

} // namespace

void qzMeshProcessing::MakePlanarNormalsUniform(qz::qzTriMesh& mesh, float angle) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "MakePlanarNormalsUniform", list)) return;
  const qz::qzPointer<qz::qzVertexBuffer> vertices = mesh.getVertexBuffer();
  if (!vertices->GetAttributes().HasNormal()) return;
  // The angle is in degrees: 60 gives a limit of 0.5, and a larger angle joins more.
  const float cosLimit = std::cos(angle * 0.017453292f);
  const std::vector<std::vector<std::uint32_t>> regions = flatRegions(list, *vertices, cosLimit);
  std::size_t largest = 0;
  for (const auto& members : regions) largest = std::max(largest, members.size());

  // One mesh over the shared vertices holds a region at a time, for its
  // principal axes.
  const qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(3 * largest), qz::qzIndexBuffer::IBT_32);
  const qz::qzPointer<qz::qzTriMesh> part = new qz::qzTriMesh(vertices.get(), indices.get());
  // A zero vector marks a vertex that no region has fitted.
  std::vector<tVector3f> fitted(list.vertices, tVector3f(0.0f, 0.0f, 0.0f));
  for (const auto& members : regions) {
    // A triangle alone in its region is not fitted, so it leaves the normals of its corners alone.
    if (members.size() < 2) continue;
    indices->SetIndexQuantity(int(3 * members.size()));
    for (std::size_t m = 0; m < members.size(); ++m)
      for (std::uint32_t j = 0; j < 3; ++j) (*indices)[int(3 * m + j)] = std::int32_t(list.corners[3 * members[m] + j]);
    const Wm4::Box3<float> box = part->ComputePCA();
    Wm4::Matrix4<double> frame(true);
    for (int r = 0; r < 3; ++r) {
      // Axis[0] goes into the third column, the coordinate that planar leaves out, so the fit runs
      // in the plane of Axis[2] and Axis[1] with the box centre as origin.
      frame(r, 0) = box.Axis[2][r];
      frame(r, 1) = box.Axis[1][r];
      frame(r, 2) = box.Axis[0][r];
      frame(r, 3) = box.Center[r];
    }
    frame(3, 3) = 1.0;
    const Wm4::Matrix4<double> inverse = frame.Inverse();
    const auto planar = [&](std::uint32_t v) {
      const tVector3f& p = vertices->Position3(int(v));
      const auto along = [&](int r) {
        return inverse(r, 0) * p[0] + inverse(r, 1) * p[1] + inverse(r, 2) * p[2] + inverse(r, 3);
      };
      return std::pair{along(0), along(1)};
    };

    // Sets up the normal equations for n = x * s + y * u + z, with one matrix shared by the three
    // normal components. A vertex counts once for each triangle of the region using it, so a
    // corner of six triangles weighs six times as much as a corner of one.
    Wm4::Matrix3<double> moments(true);
    double sums[3][3] = {};
    for (const std::uint32_t t : members)
      for (std::uint32_t j = 0; j < 3; ++j) {
        const std::uint32_t v = list.corners[3 * t + j];
        const auto [s, u] = planar(v);
        const double basis[3] = {s, u, 1.0};
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) moments(a, b) += basis[a] * basis[b];
        // Input normals are read here for every region, because results wait in fitted until all
        // regions are done. Writing them at once would let one region's fit leak into the next
        // through shared vertices.
        const tVector3f& normal = vertices->Normal3(int(v));
        for (int k = 0; k < 3; ++k)
          for (int a = 0; a < 3; ++a) sums[k][a] += basis[a] * double(normal[k]);
      }
    const Wm4::Matrix3<double> solve = inverseOrZero(moments);
    double coefficients[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a)
        coefficients[k][a] = solve(a, 0) * sums[k][0] + solve(a, 1) * sums[k][1] + solve(a, 2) * sums[k][2];
    // A corner used by several triangles gets the same value again. A vertex on the border of two
    // fitted regions keeps the value of the later one.
    for (const std::uint32_t t : members)
      for (std::uint32_t j = 0; j < 3; ++j) {
        const std::uint32_t v = list.corners[3 * t + j];
        const auto [s, u] = planar(v);
        for (int k = 0; k < 3; ++k)
          fitted[v][k] = float(coefficients[k][0] * s + coefficients[k][1] * u + coefficients[k][2]);
      }
  }
  // Vertices still at zero keep their input normal: those unused, those only in single triangles
  // and those in regions without a solution.
  for (std::uint32_t v = 0; v < list.vertices; ++v)
    if (fitted[v][0] != 0.0f || fitted[v][1] != 0.0f || fitted[v][2] != 0.0f) vertices->Normal3(int(v)) = fitted[v];
}
