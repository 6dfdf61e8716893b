#pragma once

// Depth cubes computed analytically (the distance along each pixel's ray to
// a sphere, a box or a box with a hole, turned into normalised device depth
// through the 90-degree frustum of each view) and the mesh properties the
// hull tests check: closed, consistently wound, facing away from a point,
// and its volume.

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericHull.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qztest {

using tVecF = Wm4::Vector3<float>;
using tVecD = Wm4::Vector3<double>;

/// Distance along the unit direction from the origin point to the first
/// surface, or +infinity when the ray sees nothing.
using tScene = std::function<double(const tVecD& origin, const tVecD& direction)>;

inline constexpr double kNoHit = std::numeric_limits<double>::infinity();

/// Seen from inside a sphere of that centre and radius.
inline tScene sphereScene(const tVecD& centre, double radius) {
  return [=](const tVecD& o, const tVecD& d) {
    const tVecD m = o - centre;
    const double b = m.Dot(d), c = m.SquaredLength() - radius * radius;
    return -b + std::sqrt(b * b - c);
  };
}

/// Seen from inside the box lo .. hi; with hole > 0 the +X wall has a
/// square opening |y - yc|, |z - zc| < hole through which nothing is seen.
inline tScene boxScene(const tVecD& lo, const tVecD& hi, double hole = 0.0) {
  return [=](const tVecD& o, const tVecD& d) {
    double best = kNoHit;
    int wall = -1;
    for (int k = 0; k < 3; ++k) {
      if (d[k] == 0) continue;
      const double t = ((d[k] > 0 ? hi[k] : lo[k]) - o[k]) / d[k];
      if (t < best) {
        best = t;
        wall = d[k] > 0 ? k : -1;
      }
    }
    if (hole > 0 && wall == 0) {
      const tVecD p = o + d * best;
      const double yc = 0.5 * (lo[1] + hi[1]), zc = 0.5 * (lo[2] + hi[2]);
      if (std::fabs(p[1] - yc) < hole && std::fabs(p[2] - zc) < hole) return kNoHit;
    }
    return best;
  };
}

/// The six cameras of a depth cube at centre, in view order.
inline void cubeFrame(int view, tVecF& d, tVecF& u, tVecF& r) {
  static const float frames[6][9] = {
      {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},  {0, 0, -1, 0, 1, 0, 1, 0, 0},
      {0, 0, 1, 0, 1, 0, -1, 0, 0},  {0, -1, 0, 0, 0, -1, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0}};
  const float* f = frames[view];
  d = tVecF(f[0], f[1], f[2]);
  u = tVecF(f[3], f[4], f[5]);
  r = tVecF(f[6], f[7], f[8]);
}

/// Six views of d x d samples; a pixel whose ray sees nothing, or sees
/// beyond the far plane, holds the far depth 1.
inline std::vector<qz::tDepthView> depthCube(const tVecF& centre, std::size_t d, const tScene& scene,
                                             float nearD = 0.05f, float farD = 100.0f) {
  std::vector<qz::tDepthView> views(6);
  const double n = nearD, f = farD;
  for (int v = 0; v < 6; ++v) {
    tVecF dv, uv, rv;
    cubeFrame(v, dv, uv, rv);
    auto* camera = new qz::qzCamera();
    camera->SetFrame(centre, dv, uv, rv);
    camera->SetFrustum(-nearD, nearD, -nearD, nearD, nearD, farD);
    views[std::size_t(v)].first = camera;
    std::vector<double>& depths = views[std::size_t(v)].second;
    depths.resize(d * d);
    for (std::size_t row = 0; row < d; ++row)
      for (std::size_t col = 0; col < d; ++col) {
        const double x = double(2 * col + 1) / double(d) - 1.0, y = double(2 * row + 1) / double(d) - 1.0;
        tVecD ray = tVecD(rv[0], rv[1], rv[2]) * x + tVecD(uv[0], uv[1], uv[2]) * y + tVecD(dv[0], dv[1], dv[2]);
        const double slope = ray.Length(); // distance per unit of view depth
        ray /= slope;
        const double t = scene(tVecD(centre[0], centre[1], centre[2]), ray);
        const double z = t / slope;
        depths[col + row * d] = z >= f ? 1.0 : ((n + f) * z - 2.0 * f * n) / ((f - n) * z);
      }
  }
  return views;
}

/// A position-only mesh over 32-bit indices; with colours, colour set 0 of
/// three channels holds (vertex number, 0, 1).
inline qz::qzPointer<qz::qzTriMesh> meshOf(const std::vector<tVecF>& positions, const std::vector<int>& indices,
                                           bool colours = false) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (colours) layout.SetColorChannels(0, 3);
  auto* vb = new qz::qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) {
    vb->Position3(int(i)) = positions[i];
    if (colours) vb->Color3(0, int(i)) = Wm4::ColorRGB(float(i), 0.0f, 1.0f);
  }
  auto* ib = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*ib)[int(i)] = indices[i];
  return qz::qzPointer<qz::qzTriMesh>(new qz::qzTriMesh(vb, ib));
}

inline std::vector<tVecF> positionsOf(const qz::qzTriMesh& mesh) {
  std::vector<tVecF> out;
  const qz::qzVertexBuffer& vb = *mesh.getVertexBuffer();
  for (int i = 0; i < vb.GetVertexQuantity(); ++i) out.push_back(vb.Position3(i));
  return out;
}

inline std::vector<int> indicesOf(const qz::qzTriMesh& mesh) {
  const qz::qzIndexBuffer& ib = *mesh.getIndexBuffer();
  return std::vector<int>(ib.getData(), ib.getData() + ib.GetIndexQuantity());
}

/// "" when every edge is used by exactly two triangles running along it in
/// opposite directions and every index is a vertex; else what is wrong.
inline std::string closedProblem(const qz::qzTriMesh& mesh) {
  const std::vector<int> indices = indicesOf(mesh);
  const int vertexCount = mesh.getVertexBuffer()->GetVertexQuantity();
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = indices[t + std::size_t(k)], b = indices[t + std::size_t((k + 1) % 3)];
      if (a < 0 || a >= vertexCount) return "index out of range";
      ++directed[{a, b}];
    }
  for (const auto& [edge, count] : directed) {
    std::ostringstream why;
    const auto back = directed.find({edge.second, edge.first});
    if (count != 1) why << "edge " << edge.first << "-" << edge.second << " runs " << count << " times";
    else if (back == directed.end()) why << "edge " << edge.first << "-" << edge.second << " has no twin";
    if (!why.str().empty()) return why.str();
  }
  return "";
}

/// The number of triangles whose (b - a) x (c - a) does not point away
/// from the point (seen from it they face inwards, or are flat). Slivers,
/// whose height is below 1e-6 of their longest side, face neither way and
/// are not counted.
inline int trianglesFacing(const qz::qzTriMesh& mesh, const tVecF& point) {
  const std::vector<tVecF> p = positionsOf(mesh);
  const std::vector<int> indices = indicesOf(mesh);
  int facing = 0;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const tVecD a(p[std::size_t(indices[t])][0], p[std::size_t(indices[t])][1], p[std::size_t(indices[t])][2]);
    const tVecF& bf = p[std::size_t(indices[t + 1])];
    const tVecF& cf = p[std::size_t(indices[t + 2])];
    const tVecD b(bf[0], bf[1], bf[2]), c(cf[0], cf[1], cf[2]);
    const tVecD n = (b - a).Cross(c - a);
    const double longest = std::max({(b - a).SquaredLength(), (c - b).SquaredLength(), (a - c).SquaredLength()});
    if (n.Length() < 1e-6 * longest) continue;
    if (!(n.Dot(a - tVecD(point[0], point[1], point[2])) > 0)) ++facing;
  }
  return facing;
}

/// The volume of a closed mesh as the sum of the cones from the point.
inline double volumeFrom(const std::vector<tVecF>& p, const std::vector<int>& indices, const tVecD& point) {
  double volume = 0.0;
  const auto at = [&](int i) { return tVecD(p[std::size_t(i)][0], p[std::size_t(i)][1], p[std::size_t(i)][2]) - point; };
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    volume += at(indices[t]).Dot(at(indices[t + 1]).Cross(at(indices[t + 2]))) / 6.0;
  return volume;
}

/// The farthest distance along the unit direction from origin at which the
/// ray leaves the mesh (the largest hit over all triangles), or -1.
inline double exitDistance(const std::vector<tVecF>& p, const std::vector<int>& indices, const tVecD& origin,
                           const tVecD& direction) {
  double best = -1.0;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const auto at = [&](int i) {
      const tVecF& v = p[std::size_t(i)];
      return tVecD(v[0], v[1], v[2]);
    };
    const tVecD a = at(indices[t]), e1 = at(indices[t + 1]) - a, e2 = at(indices[t + 2]) - a;
    const tVecD h = direction.Cross(e2);
    const double det = e1.Dot(h);
    if (std::fabs(det) < 1e-14) continue;
    const tVecD s = origin - a;
    const double u = s.Dot(h) / det;
    const tVecD q = s.Cross(e1);
    const double v = direction.Dot(q) / det;
    const double tol = 1e-9;
    if (u < -tol || v < -tol || u + v > 1 + tol) continue;
    best = std::max(best, e2.Dot(q) / det);
  }
  return best;
}

} // namespace qztest
