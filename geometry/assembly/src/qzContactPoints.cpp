#include <qzInverseKinematicsLib/qzContactPoints.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include <qzMeshLib/qzMeshProcessing.h>

#include <qzCommonAddOns/qzQBVH.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace {

using V2 = Wm4::Vector2<double>;
using V3f = Wm4::Vector3<float>;
using V3d = Wm4::Vector3<double>;

constexpr int kSampleBudget = 10000;
constexpr int kMinSamplesPerTriangle = 5;
/// cos 15 degrees: a match faces its sample when a pair of normals is within
/// 15 degrees of opposite.
constexpr float kFacingCosine = 0.9659258f;

/// One vertex of a patch, copied from the side's mesh.
struct tPatchVertex {
  V3f mPosition;
  V3f mNormal;
};

/// A patch: edge-connected contact faces of one side with their own
/// vertices (renumbered in ascending source order), then unfolded: every
/// triangle gets three plane points, in its vertex order.
struct tPatch {
  std::vector<tPatchVertex> mVertices;
  std::vector<std::array<std::uint32_t, 3>> mTriangles;
  std::vector<std::array<Wm4::Vector2<float>, 3>> mPlane;
  /// Per triangle: whether the unfolding reached it with finite plane points.
  std::vector<bool> mPlaced;
};

/// One sample on a side: position, unit vertex normal, unit face normal,
/// area weight.
struct tSample {
  V3f mPosition;
  V3f mNormal;
  V3f mFaceNormal;
  float mWeight;
};

/// Read access to a mesh's triangles (16- or 32-bit indices) and vertex
/// data; a triangle whose indices name no vertex reads as none.
class tMeshData {
public:
  explicit tMeshData(const qz::qzTriMesh& mesh)
      : mVertices(mesh.getVertexBuffer().get()), mIndices(mesh.getIndexBuffer().get()) {
    mHasNormals = mVertices != nullptr && mVertices->GetAttributes().GetNormalChannels() >= 3;
  }

  bool triangle(std::uint32_t t, std::array<std::uint32_t, 3>& corners) const {
    if (mVertices == nullptr || mIndices == nullptr ||
        std::size_t(t) * 3 + 3 > std::size_t(mIndices->GetIndexQuantity()))
      return false;
    const bool wide = mIndices->GetIndexType() == qz::qzIndexBuffer::IBT_32;
    if (!wide && mIndices->GetIndexType() != qz::qzIndexBuffer::IBT_16) return false;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = std::size_t(t) * 3 + k;
      const std::int64_t v = wide ? std::int64_t(mIndices->getData()[at]) : std::int64_t(mIndices->GetShortData()[at]);
      if (v < 0 || v >= mVertices->GetVertexQuantity()) return false;
      corners[k] = std::uint32_t(v);
    }
    return true;
  }
  V3f position(std::uint32_t v) const { return mVertices->Position3(int(v)); }
  /// Zero for a mesh without vertex normals.
  V3f normal(std::uint32_t v) const { return mHasNormals ? mVertices->Normal3(int(v)) : V3f(0.0f, 0.0f, 0.0f); }

private:
  const qz::qzVertexBuffer* mVertices;
  const qz::qzIndexBuffer* mIndices;
  bool mHasNormals = false;
};

/// The unit geometric normal of a triangle turned to agree with the sum of
/// its vertex normals.
V3f orientedFaceNormal(const V3f p[3], const V3f n[3]) {
  V3f face = (p[1] - p[0]).Cross(p[2] - p[0]);
  face.Normalize();
  if (face.Dot(n[0] + n[1] + n[2]) < 0.0f) face = -face;
  return face;
}

/// Splits the faces into edge-connected patches, in component order.
std::vector<tPatch> makePatches(const qz::qzTriMesh& mesh, const std::vector<std::uint32_t>& faces) {
  const tMeshData data(mesh);
  std::vector<std::array<std::uint32_t, 3>> corners;
  corners.reserve(faces.size());
  for (const std::uint32_t f : faces) {
    std::array<std::uint32_t, 3> c;
    if (data.triangle(f, c)) corners.push_back(c);
  }
  if (corners.empty()) return {};

  // The components come from the mesh library, over a mesh of these faces
  // alone with its own vertices (the side's buffer may be read by other
  // threads at once, so it is not referenced), numbered in ascending source
  // order.
  std::vector<std::uint32_t> used;
  for (const auto& c : corners) used.insert(used.end(), c.begin(), c.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  const auto compact = [&used](std::uint32_t v) {
    return std::uint32_t(std::lower_bound(used.begin(), used.end(), v) - used.begin());
  };
  qz::qzAttributes positionsOnly;
  positionsOnly.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(positionsOnly, int(used.size()));
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(corners.size() * 3), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < corners.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) (*indices)[int(i * 3 + k)] = std::int32_t(compact(corners[i][k]));
  const qz::qzPointer<qz::qzTriMesh> faceMesh = new qz::qzTriMesh(vertices.get(), indices.get());
  std::vector<unsigned int> component;
  const unsigned int count = qzMeshProcessing::ClusterizeConnectedComponents(*faceMesh, component);

  // Each patch keeps the vertices its faces use, in ascending source order.
  std::vector<tPatch> patches(count);
  std::vector<std::vector<std::uint32_t>> members(count);
  for (std::size_t i = 0; i < corners.size(); ++i) members[component[i]].push_back(std::uint32_t(i));
  for (unsigned int d = 0; d < count; ++d) {
    std::vector<std::uint32_t> own;
    for (const std::uint32_t i : members[d]) own.insert(own.end(), corners[i].begin(), corners[i].end());
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    tPatch& patch = patches[d];
    for (const std::uint32_t v : own) patch.mVertices.push_back({data.position(v), data.normal(v)});
    for (const std::uint32_t i : members[d]) {
      std::array<std::uint32_t, 3> t;
      for (std::size_t k = 0; k < 3; ++k)
        t[k] = std::uint32_t(std::lower_bound(own.begin(), own.end(), corners[i][k]) - own.begin());
      patch.mTriangles.push_back(t);
    }
  }
  return patches;
}

/// Lays the patch flat, triangle by triangle breadth-first across shared
/// edges, keeping lengths up to one scale, then fits it to the unit square.
/// The first triangle with a first edge of non-zero length seeds it; a
/// placement across an edge of zero length puts the new vertex on that
/// edge's point.
void unfold(tPatch& patch) {
  const std::size_t n = patch.mTriangles.size();
  patch.mPlane.assign(n, {});
  patch.mPlaced.assign(n, false);
  const auto position = [&](std::uint32_t v) { return patch.mVertices[v].mPosition; };

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> edges;
  for (std::uint32_t t = 0; t < n; ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = patch.mTriangles[t][k], b = patch.mTriangles[t][(k + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(t);
    }
  const auto neighbours = [&](std::uint32_t t) {
    std::vector<std::uint32_t> result;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = patch.mTriangles[t][k], b = patch.mTriangles[t][(k + 1) % 3];
      for (const std::uint32_t u : edges[{std::min(a, b), std::max(a, b)}])
        if (u != t) result.push_back(u);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
  };

  std::uint32_t seed = 0;
  float seedLength = 0.0f;
  for (; seed < n; ++seed) {
    seedLength = (position(patch.mTriangles[seed][1]) - position(patch.mTriangles[seed][0])).Length();
    if (seedLength > 0.0f && std::isfinite(seedLength)) break;
  }
  if (seed == n) return;
  {
    const V3f p0 = position(patch.mTriangles[seed][0]), p1 = position(patch.mTriangles[seed][1]),
              p2 = position(patch.mTriangles[seed][2]);
    const float l2 = seedLength * seedLength;
    const float p = (p2 - p0).Dot(p1 - p0) / l2;
    const float h = std::sqrt(std::max(0.0f, (p2 - p0).SquaredLength() / l2 - p * p));
    patch.mPlane[seed] = {Wm4::Vector2<float>(0.0f, 0.0f), Wm4::Vector2<float>(1.0f, 0.0f), Wm4::Vector2<float>(p, h)};
    patch.mPlaced[seed] = true;
  }
  std::deque<std::uint32_t> queue{seed};
  while (!queue.empty()) {
    const std::uint32_t parent = queue.front();
    queue.pop_front();
    const auto& pt = patch.mTriangles[parent];
    for (const std::uint32_t child : neighbours(parent)) {
      if (patch.mPlaced[child]) continue;
      const auto& ct = patch.mTriangles[child];
      auto& plane = patch.mPlane[child];
      int free = -1;
      for (int k = 0; k < 3; ++k) {
        const auto at = std::find(pt.begin(), pt.end(), ct[std::size_t(k)]);
        if (at == pt.end())
          free = k;
        else
          plane[std::size_t(k)] = patch.mPlane[parent][std::size_t(at - pt.begin())];
      }
      if (free >= 0) {
        const std::size_t ia = std::size_t(free + 1) % 3, ib = std::size_t(free + 2) % 3;
        const V3f pa = position(ct[ia]), pb = position(ct[ib]), q = position(ct[std::size_t(free)]);
        const Wm4::Vector2<float> a = plane[ia], b = plane[ib];
        const float e = (pb - pa).Length();
        if (e > 0.0f) {
          const float e2 = e * e;
          const float s = (pb - pa).Dot(q - pa) / e2;
          const float t = std::sqrt(std::max(0.0f, (q - pa).SquaredLength() / e2 - s * s));
          const Wm4::Vector2<float> ab = b - a;
          plane[std::size_t(free)] = a + s * ab + t * Wm4::Vector2<float>(-ab[1], ab[0]);
        } else {
          plane[std::size_t(free)] = a;
        }
      }
      patch.mPlaced[child] = true;
      queue.push_back(child);
    }
  }

  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (std::size_t t = 0; t < n; ++t)
    if (patch.mPlaced[t])
      for (const auto& p : patch.mPlane[t])
        for (int k = 0; k < 2; ++k) {
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
  const float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  for (std::size_t t = 0; t < n; ++t)
    for (auto& p : patch.mPlane[t]) p = Wm4::Vector2<float>((p[0] - lo[0]) / extent, (p[1] - lo[1]) / extent);
}

/// Twice the unfolded area of a placed triangle (0 for one the unfolding
/// did not reach).
float weightArea(const tPatch& patch, std::size_t t) {
  if (!patch.mPlaced[t]) return 0.0f;
  const auto& p = patch.mPlane[t];
  const Wm4::Vector2<float> u = p[1] - p[0], v = p[2] - p[0];
  return std::fabs(u[0] * v[1] - u[1] * v[0]);
}

double cross(const V2& a, const V2& b) { return a[0] * b[1] - a[1] * b[0]; }

/// Up to m evenly spread points strictly inside the plane triangle, coarse
/// to fine on a triangular lattice; none for a triangle without area. The
/// triangle may be widened (a sliver is sampled as if its height were 1 %
/// of its longest edge); the points are given with that triangle.
std::vector<V2> sampleTriangle(std::array<V2, 3>& tri, int m) {
  // Longest edge k runs from tri[k+1] to tri[k+2], opposite tri[k].
  const auto length = [&](int k) { return (tri[std::size_t(k + 2) % 3] - tri[std::size_t(k + 1) % 3]).Length(); };
  int longest = 0;
  if (length(1) > length(0)) longest = 1;
  if (length(2) > length(0) && length(2) > length(1)) longest = 2;
  {
    const V2& p = tri[std::size_t(longest + 1) % 3];
    const V2& q = tri[std::size_t(longest + 2) % 3];
    V2& r = tri[std::size_t(longest)];
    const double l = (q - p).Length();
    const double side = cross(q - p, r - p);
    if (!(l > 0.0) || side == 0.0 || !std::isfinite(side)) return {};
    const double distance = std::fabs(side) / l;
    if (distance < 0.01 * l) {
      const V2 normal = V2(-(q - p)[1], (q - p)[0]) * ((side > 0.0 ? 1.0 : -1.0) / l);
      r = r + (0.01 * l - distance) * normal;
    }
  }

  // Edge lines with unit normals towards the opposite vertex.
  struct tLine {
    V2 normal;
    double offset;
    double at(const V2& x) const { return normal.Dot(x) - offset; }
  };
  std::array<tLine, 3> lines;
  for (std::size_t k = 0; k < 3; ++k) {
    const V2& p = tri[(k + 1) % 3];
    const V2& q = tri[(k + 2) % 3];
    V2 normal(-(q - p)[1], (q - p)[0]);
    normal.Normalize();
    if (normal.Dot(tri[k] - p) < 0.0) normal = -normal;
    lines[k] = {normal, normal.Dot(p)};
  }
  const auto inside = [&](const V2& x) { return lines[0].at(x) > 0.0 && lines[1].at(x) > 0.0 && lines[2].at(x) > 0.0; };
  const auto meets = [&](const std::array<V2, 3>& cell) {
    std::vector<V2> polygon(cell.begin(), cell.end()), clipped;
    for (const tLine& line : lines) {
      clipped.clear();
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const V2& a = polygon[i];
        const V2& b = polygon[(i + 1) % polygon.size()];
        const double fa = line.at(a), fb = line.at(b);
        if (fa >= 0.0) clipped.push_back(a);
        if ((fa >= 0.0) != (fb >= 0.0)) clipped.push_back(a + (fa / (fa - fb)) * (b - a));
      }
      polygon.swap(clipped);
      if (polygon.empty()) return false;
    }
    return true;
  };

  // The covering rhombus on the lattice of basis U = (0.5, sqrt 3 / 2),
  // V = (1, 0): lattice coordinates alpha = y, beta = sqrt 3 / 2 x - y / 2.
  const double half3 = std::sqrt(3.0) / 2.0;
  double aLo = INFINITY, aHi = -INFINITY, bLo = INFINITY, bHi = -INFINITY;
  for (const V2& p : tri) {
    const double alpha = p[1], beta = half3 * p[0] - 0.5 * p[1];
    aLo = std::min(aLo, alpha), aHi = std::max(aHi, alpha);
    bLo = std::min(bLo, beta), bHi = std::max(bHi, beta);
  }
  const double range = std::max(aHi - aLo, bHi - bLo);
  const double scale = std::ldexp(1.0, int(-std::log2(range)));
  const double a0 = std::floor(scale * aLo), a1 = std::ceil(scale * aHi);
  const double b0 = std::floor(scale * bLo), b1 = std::ceil(scale * bHi);
  const double w = std::max(a1 - a0, b1 - b0);
  const auto lattice = [&](double i, double k) {
    return V2(i * 0.5 + k, i * half3) * ((1.0 / half3) / scale);
  };
  std::deque<std::array<V2, 3>> queue;
  queue.push_back({lattice(a0, b0), lattice(a0, b0 + w), lattice(a0 + w, b0)});
  queue.push_back({lattice(a0 + w, b0), lattice(a0, b0 + w), lattice(a0 + w, b0 + w)});

  std::vector<V2> samples;
  while (int(samples.size()) < m && !queue.empty()) {
    const std::array<V2, 3> c = queue.front();
    queue.pop_front();
    if (!meets(c)) continue;
    const V2 m12 = (c[0] + c[1]) * 0.5, m23 = (c[1] + c[2]) * 0.5, m31 = (c[2] + c[0]) * 0.5;
    // An edge shared by two cells runs upwards in exactly one of them, so
    // every lattice edge is offered once.
    if (c[1][1] > c[0][1] && inside(m12)) samples.push_back(m12);
    if (c[2][1] > c[1][1] && inside(m23) && int(samples.size()) < m) samples.push_back(m23);
    if (c[0][1] > c[2][1] && inside(m31) && int(samples.size()) < m) samples.push_back(m31);
    queue.push_back({c[0], m12, m31});
    queue.push_back({m12, c[1], m23});
    queue.push_back({m31, m23, c[2]});
    queue.push_back({m23, m31, m12});
  }
  return samples;
}

/// The samples of one side, per patch.
std::vector<std::vector<tSample>> sampleSide(const std::vector<tPatch>& patches) {
  // Triangles whose weight area is zero or not finite take no share.
  const auto usable = [](float area) { return area > 0.0f && std::isfinite(area); };
  double total = 0.0;
  for (const tPatch& patch : patches)
    for (std::size_t t = 0; t < patch.mTriangles.size(); ++t)
      if (const float area = weightArea(patch, t); usable(area)) total += double(area);

  int budgetLeft = kSampleBudget;
  double areaLeft = total;
  std::vector<std::vector<tSample>> result(patches.size());
  for (std::size_t d = 0; d < patches.size(); ++d) {
    const tPatch& patch = patches[d];
    for (std::size_t t = 0; t < patch.mTriangles.size(); ++t) {
      const float area = weightArea(patch, t);
      if (!usable(area)) continue;
      int share = 0;
      if (areaLeft > 0.0) share = int(std::max(0.0, double(float(budgetLeft) * area) / areaLeft));
      budgetLeft -= share;
      areaLeft -= double(area);
      const int count = std::max(kMinSamplesPerTriangle, share);

      std::array<V2, 3> plane;
      for (std::size_t k = 0; k < 3; ++k) plane[k] = V2(patch.mPlane[t][k][0], patch.mPlane[t][k][1]);
      const std::vector<V2> points = sampleTriangle(plane, count);
      if (points.empty()) continue;

      V3f p[3], n[3];
      for (std::size_t k = 0; k < 3; ++k) {
        p[k] = patch.mVertices[patch.mTriangles[t][k]].mPosition;
        n[k] = patch.mVertices[patch.mTriangles[t][k]].mNormal;
      }
      const V3f face = orientedFaceNormal(p, n);
      const double det = cross(plane[1] - plane[0], plane[2] - plane[0]);
      const float weight = area / float(count);
      for (const V2& x : points) {
        const double l1 = cross(x - plane[0], plane[2] - plane[0]) / det;
        const double l2 = cross(plane[1] - plane[0], x - plane[0]) / det;
        const double l0 = 1.0 - l1 - l2;
        V3d position(0.0, 0.0, 0.0), normal(0.0, 0.0, 0.0);
        const double l[3] = {l0, l1, l2};
        for (int k = 0; k < 3; ++k) {
          position += l[k] * V3d(p[k][0], p[k][1], p[k][2]);
          normal += l[k] * V3d(n[k][0], n[k][1], n[k][2]);
        }
        normal.Normalize();
        result[d].push_back({V3f(float(position[0]), float(position[1]), float(position[2])),
                             V3f(float(normal[0]), float(normal[1]), float(normal[2])), face, weight});
      }
    }
  }
  return result;
}

/// Matches the samples of one side against the other mesh's contact faces
/// and writes the staying pairs, or null when none stays.
qz::qzPointer<qz::qzVertexBuffer> matchSide(const std::vector<std::vector<tSample>>& samples,
                                             const qzMeshAndBVH& other, const std::vector<std::uint32_t>& faces,
                                             float tolerance) {
  const qz::qzTriMesh* mesh = other.getMesh();
  const qzQBVH* hierarchy = other.getQBVH();
  if (mesh == nullptr || hierarchy == nullptr) return nullptr;
  const tMeshData data(*mesh);
  const std::uint32_t triangles = std::uint32_t(other.getTriangleNormals().size());
  std::vector<bool> flagged(triangles, false);
  for (const std::uint32_t f : faces)
    if (f < triangles) flagged[f] = true;

  struct tMatch {
    const tSample* mSample;
    tSample mHit;
    float mDistance;
  };
  std::vector<tMatch> staying;
  for (const std::vector<tSample>& patch : samples) {
    std::vector<tMatch> kept;
    double weights = 0.0, s1 = 0.0;
    for (const tSample& sample : patch) {
      float t = tolerance;
      Wm4::Vector2<float> bary;
      unsigned hit = 0;
      if (!hierarchy->intersectRaySymmetric(sample.mPosition, sample.mNormal, t, bary, hit)) continue;
      std::array<std::uint32_t, 3> c;
      if (hit >= triangles || !flagged[hit] || !data.triangle(hit, c)) continue;
      const float weight[3] = {bary[0], bary[1], 1.0f - bary[0] - bary[1]};
      V3f p[3], n[3], position(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
      for (std::size_t k = 0; k < 3; ++k) {
        p[k] = data.position(c[k]);
        n[k] = data.normal(c[k]);
        position += weight[k] * p[k];
        normal += weight[k] * n[k];
      }
      normal.Normalize();
      const V3f face = orientedFaceNormal(p, n);
      if (std::min(sample.mFaceNormal.Dot(face), sample.mNormal.Dot(normal)) > -kFacingCosine) continue;
      kept.push_back({&sample, {position, normal, face, sample.mWeight}, t});
      weights += double(sample.mWeight);
      s1 += double(sample.mWeight) * double(t);
    }
    if (kept.empty()) continue;
    // Faces that coincide, or lie parallel, match at one distance
    // throughout: without spread nothing lies beyond the cut, and a match no
    // farther than the mean is never an outlier. The spread is taken about
    // the mean (its square sum less the squared mean rounds below 0 or to a
    // spread smaller than the mean's own rounding, which would cut every
    // match of such a patch).
    const double mean = s1 / weights;
    double spread = 0.0;
    for (const tMatch& match : kept) {
      const double off = double(match.mDistance) - mean;
      spread += double(match.mSample->mWeight) * off * off;
    }
    const double deviation = std::sqrt(spread / weights);
    for (const tMatch& match : kept)
      if (double(match.mDistance) < mean + 2.0 * deviation || double(match.mDistance) <= mean)
        staying.push_back(match);
  }
  if (staying.empty()) return nullptr;

  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 3);
  attributes.SetPSizeChannels(1);
  qz::qzPointer<qz::qzVertexBuffer> out = new qz::qzVertexBuffer(attributes, int(staying.size() * 2));
  const auto write = [&out](int v, const tSample& s) {
    out->Position3(v) = s.mPosition;
    out->Normal3(v) = s.mNormal;
    out->TCoord3(0, v) = s.mFaceNormal;
    out->PSize1(v) = s.mWeight;
  };
  for (std::size_t i = 0; i < staying.size(); ++i) {
    write(int(2 * i), *staying[i].mSample);
    write(int(2 * i + 1), staying[i].mHit);
  }
  return out;
}

} // namespace

qzContactPoints::qzContactPoints(const qzMeshAndBVH& meshA, const qzMeshAndBVH& meshB, float tolerance)
    : mMeshA(&meshA), mMeshB(&meshB), mTolerance(tolerance) {}

void qzContactPoints::getContactPoints(const std::vector<std::uint32_t>& facesA,
                                       const std::vector<std::uint32_t>& facesB,
                                       qz::qzPointer<qz::qzVertexBuffer>& pointsA,
                                       qz::qzPointer<qz::qzVertexBuffer>& pointsB) const {
  const auto sample = [](const qzMeshAndBVH& own, const std::vector<std::uint32_t>& faces) {
    std::vector<tPatch> patches;
    if (own.getMesh() != nullptr) patches = makePatches(*own.getMesh(), faces);
    for (tPatch& patch : patches) unfold(patch);
    return sampleSide(patches);
  };
  // Both sides are sampled before either is matched.
  const std::vector<std::vector<tSample>> first = sample(*mMeshA, facesA);
  const std::vector<std::vector<tSample>> second = sample(*mMeshB, facesB);
  pointsA = matchSide(first, *mMeshB, facesB, mTolerance);
  pointsB = matchSide(second, *mMeshA, facesA, mTolerance);
}
