/*
 * Generates triangle meshes for common solids and flat shapes. A builder sizes a VertexWriter and
 * an IndexWriter from its sample counts, fills both, applies the stored transformation to the
 * vertices and passes the buffers to makeGeometry, which wraps them in a new qzGeometry. The
 * vertex layout, the inside flag and the transformation are set by the constructor and only read
 * by the builders. Buffer sizes are worked out in advance, so each count formula must agree with
 * the loops that fill the buffer.
 */
#include <qzSceneGraph/qzStandardMesh.h>

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Math.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;
constexpr float kTwoPi = Wm4::Math<float>::TWO_PI;
constexpr float kPi = Wm4::Math<float>::PI;
constexpr int kNoTangentSpace = -2;

// Writes the groups of one vertex that the layout has room for: positions
// and normals need three channels, texture coordinates two per unit.
class VertexWriter {
public:
  VertexWriter(const qzAttributes& attributes, int vertexCount)
      : mBuffer(new qzVertexBuffer(attributes, vertexCount)) {
    const qzAttributes& layout = mBuffer->GetAttributes();
    mPositions = layout.GetPositionChannels() >= 3;
    mNormals = layout.GetNormalChannels() >= 3;
    for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit)
      if (layout.GetTCoordChannels(unit) >= 2) mUnits.push_back(unit);
  }

  qzVertexBuffer& buffer() { return *mBuffer; }
  // Hands out the pointer without forgetting it, which lets Torus read positions through the
  // writer after the geometry is made. No destructor frees the buffer, so builders reject bad
  // sample counts before they create a writer.
  qzVertexBuffer* release() { return mBuffer; }
  bool hasNormals() const { return mNormals; }
  const std::vector<int>& units() const { return mUnits; }

  void position(int i, const tVector& p) {
    if (mPositions) mBuffer->Position3(i) = p;
  }
  tVector position(int i) const { return mPositions ? mBuffer->Position3(i) : tVector(0.0f, 0.0f, 0.0f); }
  void normal(int i, const tVector& n) {
    if (mNormals) mBuffer->Normal3(i) = n;
  }
  void uv(int i, float u, float v) {
    for (int unit : mUnits) mBuffer->TCoord2(unit, i) = Wm4::Vector2<float>(u, v);
  }
  // The setter gives every unit the same pair, so the first unit can speak for all; without a
  // usable unit the result is (0, 0).
  Wm4::Vector2<float> uv(int i) const {
    return mUnits.empty() ? Wm4::Vector2<float>(0.0f, 0.0f) : mBuffer->TCoord2(mUnits.front(), i);
  }
  void vertex(int i, const tVector& p, const tVector& n, float u, float v) {
    position(i, p);
    normal(i, n);
    uv(i, u, v);
  }
  // Position, normal and coordinates of vertex `from`.
  void copy(int to, int from) {
    position(to, position(from));
    if (mNormals) mBuffer->Normal3(to) = mBuffer->Normal3(from);
    for (int unit : mUnits) mBuffer->TCoord2(unit, to) = mBuffer->TCoord2(unit, from);
  }

private:
  qzVertexBuffer* mBuffer;
  bool mPositions = false;
  bool mNormals = false;
  std::vector<int> mUnits;
};

// Appends triangles to a buffer that does not grow: the count given to the constructor has to
// equal the number of triangle() calls.
class IndexWriter {
public:
  explicit IndexWriter(int triangleCount) : mBuffer(new qzIndexBuffer(3 * triangleCount, qzIndexBuffer::IBT_32)) {}
  void triangle(int a, int b, int c) {
    std::int32_t* data = mBuffer->getData();
    data[mNext++] = a;
    data[mNext++] = b;
    data[mNext++] = c;
  }
  int* data() { return reinterpret_cast<int*>(mBuffer->getData()); }
  int triangles() const { return mBuffer->GetIndexQuantity() / 3; }
  qzIndexBuffer* release() { return mBuffer; }

private:
  qzIndexBuffer* mBuffer;
  int mNext = 0;
};

// The box is centred on the origin with `extent` as its half lengths. Callers set it after
// makeGeometry, so it has the last word on the bound even where UpdateMS has run.
void setFixedBound(qzGeometry& geometry, const tVector& extent) {
  qzBoundingVolume& bound = geometry.editModelBound();
  bound.setCenter(tVector(0.0f, 0.0f, 0.0f));
  bound.setBoxExtent(extent);
}

} // namespace

// The transformation is copied, so the pointer need not outlive the call; null leaves the member
// default-initialised.
qzStandardMesh::qzStandardMesh(const qzAttributes& attributes, bool inside,
                               const qzGenericTransformation<float>* transformation)
    : mAttributes(attributes), mInside(inside) {
  if (transformation) mTransformation = *transformation;
}

// Swapping the last two corners turns the winding and with it the visible side: (0, 2, 1) becomes
// (0, 1, 2). A second call undoes the first. `indices` must hold 3 * triangleCount values.
void qzStandardMesh::ReverseTriangleOrder(int triangleCount, int* indices) {
  for (int t = 0; t < triangleCount; ++t) std::swap(indices[3 * t + 1], indices[3 * t + 2]);
}

// Works in place, so a second call would transform twice. It comes after the steps that need the
// untransformed shape, such as the platonic normals and coordinates. Normals are brought back to
// unit length because a scaling would change it.
void qzStandardMesh::TransformData(qzVertexBuffer& buffer) const {
  if (mTransformation.IsIdentity()) return;
  const qzAttributes& layout = buffer.GetAttributes();
  const int count = buffer.GetVertexQuantity();
  if (layout.GetPositionChannels() >= 3)
    for (int i = 0; i < count; ++i) buffer.Position3(i) = mTransformation.ApplyForward(buffer.Position3(i), true);
  if (layout.GetNormalChannels() >= 3)
    for (int i = 0; i < count; ++i)
      buffer.Normal3(i) = geometry::safeNormalize(mTransformation.ApplyForward(buffer.Normal3(i), false));
}

// Every builder: buffers, vertices, indices, the transformation, then the
// geometry with the finish its shape asks for.
namespace {
enum class Finish { WithNormals, WithoutNormals, None };

// Both buffers go to the new geometry. UpdateMS has to see the final vertices and winding, so
// TransformData and any reversal come first. Its first argument is true only for WithNormals, and
// None leaves the call out.
qzGeometry* makeGeometry(VertexWriter& vertices, IndexWriter& indices, Finish finish) {
  auto* geometry = new qzGeometry(vertices.release(), indices.release());
  if (finish != Finish::None) geometry->UpdateMS(finish == Finish::WithNormals, kNoTangentSpace);
  return geometry;
}
} // namespace

// The arguments are half lengths. Each face has its own four vertices, so faces that meet at an
// edge need not share a normal. No normals are written here; Finish::WithNormals leaves them to
// UpdateMS.
qzGeometry* qzStandardMesh::Box(float a, float b, float c) const {
  VertexWriter v(mAttributes, 24);
  const tVector corners[24] = {{-a, -b, -c}, {a, -b, -c}, {a, b, -c},  {-a, b, -c}, {-a, -b, -c}, {a, -b, -c},
                               {-a, -b, c},  {a, -b, c},  {-a, -b, -c}, {-a, b, -c}, {-a, -b, c}, {-a, b, c},
                               {-a, -b, c},  {a, -b, c},  {a, b, c},   {-a, b, c},  {a, -b, -c},  {a, b, -c},
                               {a, -b, c},   {a, b, c},   {a, b, -c},  {-a, b, -c}, {a, b, c},    {-a, b, c}};
  // Coordinates depend on the position alone: corners at z = -c sit on the inner square from 0.25
  // to 0.75, those at z = c on the corners of the full square. (a, b, -c) has (0.75, 0.25) in all
  // three of its faces.
  const float uvs[24][2] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.75f},
                            {0.75f, 0.75f}, {0, 1},         {1, 1},         {0.25f, 0.75f}, {0.25f, 0.25f},
                            {0, 1},         {0, 0},         {0, 1},         {1, 1},         {1, 0},
                            {0, 0},         {0.75f, 0.75f}, {0.75f, 0.25f}, {1, 1},         {1, 0},
                            {0.75f, 0.25f}, {0.25f, 0.25f}, {1, 0},         {0, 0}};
  for (int i = 0; i < 24; ++i) {
    v.position(i, corners[i]);
    v.uv(i, uvs[i][0], uvs[i][1]);
  }
  IndexWriter ix(12);
  static constexpr int kTriangles[12][3] = {{0, 2, 1},   {0, 3, 2},   {4, 5, 7},    {4, 7, 6},
                                           {8, 10, 11}, {8, 11, 9},  {14, 12, 13}, {14, 15, 12},
                                           {19, 18, 16}, {19, 16, 17}, {22, 20, 21}, {22, 21, 23}};
  for (const auto& t : kTriangles) ix.triangle(t[0], t[1], t[2]);
  if (mInside) ReverseTriangleOrder(12, ix.data());
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithNormals);
}

// Vertices come in runs of n: the rim for the side, n copies of the apex, the rim again for the
// bottom, then one centre at 3 * n. The apex is repeated so that each copy can carry the normal
// and coordinates of its own direction. With n = 4 that makes 13 vertices and 12 triangles.
qzGeometry* qzStandardMesh::Cone(int n, float radius, float height) const {
  n = std::max(n, 3);
  const float half = 0.5f * height;
  VertexWriter v(mAttributes, 3 * n + 1);
  for (int k = 0; k < n; ++k) {
    const float theta = kTwoPi * float(k) / float(n);
    const float cs = std::cos(theta), sn = std::sin(theta);
    const float t = float(k) / float(n);
    const tVector side(cs, sn, 0.0f);
    v.vertex(k, tVector(radius * cs, radius * sn, -half), side, 0.0f, t);
    v.vertex(n + k, tVector(0.0f, 0.0f, half), side, 0.5f, t);
    v.vertex(2 * n + k, tVector(radius * cs, radius * sn, -half), -tVector::UNIT_Z, 0.0f, t);
  }
  // Has to follow the loop, as it reads the last bottom rim vertex: for n = 4 the centre takes (0,
  // 0.75) if the layout has coordinates.
  const Wm4::Vector2<float> last = v.uv(3 * n - 1);
  v.vertex(3 * n, tVector(0.0f, 0.0f, -half), -tVector::UNIT_Z, last[0], last[1]);
  IndexWriter ix(3 * n);
  for (int k = 0; k < n; ++k) {
    const int next = (k + 1) % n;
    ix.triangle(k, next, n + next);
    // Both n + next and n + k lie at the apex, so this triangle has no area, yet it counts towards
    // the 3 * n.
    ix.triangle(k, n + next, n + k);
  }
  for (int k = 0; k < n; ++k) ix.triangle(3 * n, 2 * n + (k + 1) % n, 2 * n + k);
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithoutNormals);
}

// Side rings come first, bottom to top, with ring j starting at j * r. A closed cylinder appends
// the bottom rim, its centre, the top rim and its centre: s = 1 and r = 3 give 14 vertices, with
// those parts starting at 6, 9, 10 and 13. Rings hold no duplicate closing vertex, so the indices
// wrap with % r.
qzGeometry* qzStandardMesh::Cylinder(int axisSamples, int radialSamples, float radius, float height, bool open) const {
  const int s = std::max(axisSamples, 1);
  const int r = std::max(radialSamples, 3);
  const float half = 0.5f * height;
  VertexWriter v(mAttributes, open ? r * (s + 1) : r * (s + 3) + 2);
  for (int j = 0; j <= s; ++j) {
    const float z = float(j) * height / float(s) - half;
    for (int k = 0; k < r; ++k) {
      const float theta = kTwoPi * float(k) / float(r);
      const float cs = std::cos(theta), sn = std::sin(theta);
      v.vertex(j * r + k, tVector(radius * cs, radius * sn, z), tVector(cs, sn, 0.0f), float(j) / float(s + 1),
               float(k) / float(r));
    }
  }
  const int bottomRing = r * (s + 1), bottomCentre = r * (s + 2), topRing = r * (s + 2) + 1,
            topCentre = r * (s + 3) + 1;
  if (!open) {
    for (int k = 0; k < r; ++k) {
      // Caps repeat the rim so that they can hold a normal along Z while the side keeps its radial
      // one. The copy brings the side's normal along, hence the overwrite after it.
      v.copy(bottomRing + k, k);
      v.normal(bottomRing + k, -tVector::UNIT_Z);
    }
    Wm4::Vector2<float> uv = v.uv(bottomCentre - 1);
    v.vertex(bottomCentre, tVector(0.0f, 0.0f, -half), -tVector::UNIT_Z, uv[0], uv[1]);
    for (int k = 0; k < r; ++k) {
      v.copy(topRing + k, s * r + k);
      v.normal(topRing + k, tVector::UNIT_Z);
    }
    uv = v.uv(topCentre - 1);
    v.vertex(topCentre, tVector(0.0f, 0.0f, half), tVector::UNIT_Z, uv[0], uv[1]);
  }
  IndexWriter ix(open ? 2 * r * s : 2 * r * s + 2 * r);
  for (int j = 0; j < s; ++j)
    for (int k = 0; k < r; ++k) {
      const int next = (k + 1) % r;
      ix.triangle(j * r + k, j * r + next, (j + 1) * r + next);
      ix.triangle(j * r + k, (j + 1) * r + next, (j + 1) * r + k);
    }
  if (!open)
    for (int k = 0; k < r; ++k) {
      const int next = (k + 1) % r;
      ix.triangle(bottomCentre, bottomRing + next, bottomRing + k);
      ix.triangle(topCentre, topRing + k, topRing + next);
    }
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithoutNormals);
}

// The centre is a single vertex standing for shell 0, so fewer than 2 shells leave no area and
// give null. The other vertices are stored spoke by spoke: with 3 shells, spoke 0 holds 1 and 2,
// and spoke 1 starts at 3.
qzGeometry* qzStandardMesh::Disk(int shells, int radials, float radius) const {
  if (shells < 2 || radials < 1) return nullptr;
  VertexWriter v(mAttributes, (shells - 1) * radials + 1);
  v.vertex(0, tVector(0.0f, 0.0f, 0.0f), tVector::UNIT_Z, 0.5f, 0.5f);
  const auto at = [&](int q, int s) { return 1 + q * (shells - 1) + (s - 1); };
  for (int q = 0; q < radials; ++q) {
    const float theta = kTwoPi * float(q) / float(radials);
    const float cs = std::cos(theta), sn = std::sin(theta);
    for (int s = 1; s < shells; ++s) {
      const float t = float(s) / float(shells - 1);
      v.vertex(at(q, s), tVector(t * radius * cs, t * radius * sn, 0.0f), tVector::UNIT_Z, 0.5f * (t * cs + 1.0f),
               0.5f * (t * sn + 1.0f));
    }
  }
  // Each sector has one triangle at the centre and two for each of the shells - 2 gaps further
  // out: 3 shells and 4 radials give 4 * 3 = 12.
  IndexWriter ix(radials * (2 * shells - 3));
  for (int q = 0; q < radials; ++q) {
    // Sector q lies between spoke q and the one before it; spoke 0 pairs with the last one to
    // close the disk.
    const int p = q == 0 ? radials - 1 : q - 1;
    ix.triangle(0, at(p, 1), at(q, 1));
    for (int s = 1; s <= shells - 2; ++s) {
      ix.triangle(at(p, s), at(p, s + 1), at(q, s + 1));
      ix.triangle(at(p, s), at(q, s + 1), at(q, s));
    }
  }
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithNormals);
}

// The extents are half lengths: three samples along x lie at -xExtent, 0 and xExtent. Two samples
// per direction are the least that form a cell, and they keep samples - 1 from being a zero
// divisor.
qzGeometry* qzStandardMesh::Rectangle(int xSamples, int ySamples, float xExtent, float yExtent) const {
  if (xSamples < 2 || ySamples < 2) return nullptr;
  VertexWriter v(mAttributes, xSamples * ySamples);
  for (int j = 0; j < ySamples; ++j) {
    const float vv = float(j) / float(ySamples - 1);
    for (int i = 0; i < xSamples; ++i) {
      const float u = float(i) / float(xSamples - 1);
      v.vertex(j * xSamples + i, tVector((2.0f * u - 1.0f) * xExtent, (2.0f * vv - 1.0f) * yExtent, 0.0f),
               tVector::UNIT_Z, u, vv);
    }
  }
  IndexWriter ix(2 * (xSamples - 1) * (ySamples - 1));
  for (int j = 0; j + 1 < ySamples; ++j)
    for (int i = 0; i + 1 < xSamples; ++i) {
      const int a = j * xSamples + i, c = (j + 1) * xSamples + i;
      ix.triangle(a, a + 1, c + 1);
      ix.triangle(a, c + 1, c);
    }
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithNormals);
}

// Rings run from north to south at polar angles pi * i / z, and the poles follow as single
// vertices. z = 4 and r = 3 give 3 rings, 11 vertices and 18 triangles.
qzGeometry* qzStandardMesh::Sphere(int zSamples, int radialSamples, float radius) const {
  const int z = std::max(zSamples, 2);
  const int r = std::max(radialSamples, 3);
  VertexWriter v(mAttributes, r * (z - 1) + 2);
  for (int i = 1; i < z; ++i) {
    const float phi = kPi * float(i) / float(z);
    for (int k = 0; k < r; ++k) {
      const float theta = kTwoPi * float(k) / float(r);
      const tVector n(std::cos(theta) * std::sin(phi), std::sin(theta) * std::sin(phi), std::cos(phi));
      v.vertex((i - 1) * r + k, radius * n, n, float(i) / float(z), float(k) / float(r));
    }
  }
  const int south = r * (z - 1), north = south + 1;
  v.vertex(south, tVector(0.0f, 0.0f, -radius), -tVector::UNIT_Z, 0.0f, 0.0f);
  v.vertex(north, tVector(0.0f, 0.0f, radius), tVector::UNIT_Z, 0.0f, 0.0f);
  IndexWriter ix(2 * r * (z - 1));
  // There are z - 2 bands between rings. With z = 2 the loop is skipped and the two pole fans meet
  // at the equator.
  for (int j = 0; j + 3 <= z; ++j)
    for (int k = 0; k < r; ++k) {
      const int next = (k + 1) % r;
      ix.triangle(j * r + k, (j + 1) * r + next, j * r + next);
      ix.triangle(j * r + k, (j + 1) * r + k, (j + 1) * r + next);
    }
  for (int k = 0; k < r; ++k) ix.triangle(south, (z - 2) * r + (k + 1) % r, (z - 2) * r + k);
  for (int k = 0; k < r; ++k) ix.triangle(north, k, (k + 1) % r);
  TransformData(v.buffer());
  qzGeometry* geometry = makeGeometry(v, ix, Finish::WithoutNormals);
  setFixedBound(*geometry, radius * tVector::ONE);
  return geometry;
}

// Builds the half with y >= 0 and closes it with a flat face. Rings go from south to north, the
// reverse of Sphere, at evenly spaced heights: z = 5 puts them at -0.5, 0 and 0.5 times the
// radius. A ring has r + 1 vertices because a half circle has two ends. Since z counts both poles,
// 3 is the least that leaves a ring.
qzGeometry* qzStandardMesh::HalfSphere(int z, int r, float radius) const {
  if (z < 3 || r < 1) return nullptr;
  const int ringSize = r + 1;
  VertexWriter v(mAttributes, (r + 3) * (z - 2) + 2);
  const float sign = mInside ? -1.0f : 1.0f;
  const auto ring = [&](int i, int k) { return (i - 1) * ringSize + k; };
  // The flat face uses its own copies of the ring ends, stored in pairs behind the rings; `last`
  // picks the end at theta = pi. With z = 5 and r = 4 they occupy 15 to 20, and the south pole is
  // 21.
  const auto edge = [&](int i, bool last) { return (z - 2) * ringSize + 2 * (i - 1) + (last ? 1 : 0); };
  for (int i = 1; i <= z - 2; ++i) {
    const float t = float(i) * 2.0f / float(z - 1) - 1.0f;
    const float height = t * radius;
    // fabs keeps a rounding error from handing sqrt a negative value.
    const float rho = std::sqrt(std::fabs(radius * radius - height * height));
    for (int k = 0; k <= r; ++k) {
      const float theta = kPi * float(k) / float(r);
      const tVector p(rho * std::cos(theta), rho * std::sin(theta), height);
      v.vertex(ring(i, k), p, sign * geometry::safeNormalize(p), float(k) / float(r), 0.5f * (t + 1.0f));
    }
    v.copy(edge(i, false), ring(i, 0));
    v.copy(edge(i, true), ring(i, r));
  }
  const int south = (z - 2) * (r + 3), north = south + 1;
  v.vertex(south, tVector(0.0f, 0.0f, -radius), -sign * tVector::UNIT_Z, 0.5f, 0.5f);
  v.vertex(north, tVector(0.0f, 0.0f, radius), sign * tVector::UNIT_Z, 0.5f, 1.0f);

  IndexWriter ix(2 * (r + 1) * (z - 2));
  for (int k = 0; k < r; ++k) {
    for (int i = 1; i <= z - 3; ++i) {
      const int c0 = ring(i, k), c1 = ring(i, k + 1), n0 = ring(i + 1, k), n1 = ring(i + 1, k + 1);
      // The winding is chosen triangle by triangle instead of by ReverseTriangleOrder, because the
      // flat face in the same buffer must keep its direction.
      if (mInside) {
        ix.triangle(c0, n0, c1);
        ix.triangle(c1, n0, n1);
      } else {
        ix.triangle(c0, c1, n0);
        ix.triangle(c1, n1, n0);
      }
    }
    const int s0 = ring(1, k), s1 = ring(1, k + 1);
    if (mInside) ix.triangle(s0, s1, south);
    else ix.triangle(s0, south, s1);
    const int t0 = ring(z - 2, k), t1 = ring(z - 2, k + 1);
    if (mInside) ix.triangle(t0, north, t1);
    else ix.triangle(t0, t1, north);
  }
  // The flat face at y = 0 faces -Y whichever side the curved faces show.
  for (int i = 1; i <= z - 3; ++i) {
    // The outline at y = 0 is convex, so a fan from the south pole fills it, taking one triangle
    // on the +X side and one on the -X side per step.
    ix.triangle(edge(i, false), edge(i + 1, false), south);
    ix.triangle(edge(i + 1, true), edge(i, true), south);
  }
  ix.triangle(edge(z - 2, false), north, south);
  ix.triangle(north, edge(z - 2, true), south);
  TransformData(v.buffer());
  qzGeometry* geometry = makeGeometry(v, ix, Finish::None);
  setFixedBound(*geometry, radius * tVector::ONE);
  return geometry;
}

// Each tube circle repeats its first vertex, and the first circle is repeated at the end, so that
// coordinates reach 1 at both seams instead of wrapping to 0. c = 4 and r = 3 give 5 * 4 = 20
// vertices and 24 triangles. `outer` runs from the axis to the middle of the tube, and `inner` is
// the tube's own radius.
qzGeometry* qzStandardMesh::Torus(int c, int r, float outer, float inner) const {
  if (c < 1 || r < 1) return nullptr;
  const int ringSize = r + 1;
  VertexWriter v(mAttributes, (c + 1) * ringSize);
  const float sign = mInside ? -1.0f : 1.0f;
  for (int ci = 0; ci < c; ++ci) {
    const float alpha = kTwoPi * float(ci) / float(c);
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    for (int ri = 0; ri < r; ++ri) {
      const float beta = kTwoPi * float(ri) / float(r);
      const tVector n(std::cos(beta) * ca, std::cos(beta) * sa, std::sin(beta));
      v.vertex(ci * ringSize + ri, outer * tVector(ca, sa, 0.0f) + inner * n, sign * n, float(ri) / float(r),
               float(ci) / float(c));
    }
    v.copy(ci * ringSize + r, ci * ringSize);
    v.uv(ci * ringSize + r, 1.0f, float(ci) / float(c));
  }
  // Runs once circle 0 is complete with its seam vertex, so the last vertex of all gets (1, 1).
  // The coordinates are set after the copy because the copy brings v = 0 with it.
  for (int ri = 0; ri <= r; ++ri) {
    v.copy(c * ringSize + ri, ri);
    v.uv(c * ringSize + ri, v.uv(ri)[0], 1.0f);
  }
  IndexWriter ix(2 * c * r);
  for (int ci = 0; ci < c; ++ci)
    for (int ri = 0; ri < r; ++ri) {
      const int a = ci * ringSize + ri, b = a + 1, d = a + ringSize, e = d + 1;
      ix.triangle(a, d, b);
      ix.triangle(b, d, e);
    }
  if (mInside) ReverseTriangleOrder(ix.triangles(), ix.data());
  TransformData(v.buffer());
  qzGeometry* geometry = makeGeometry(v, ix, Finish::None);
  // The box of the untransformed ring: the tube reaches outer + |inner|
  // from the axis and |inner| above and below the XY plane. Transformed,
  // the box about the origin reaches the farthest vertex on each axis.
  const float reach = std::fabs(outer) + std::fabs(inner);
  tVector extent(reach, reach, std::fabs(inner));
  if (!mTransformation.IsIdentity()) {
    extent = tVector(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < v.buffer().GetVertexQuantity(); ++i)
      for (int axis = 0; axis < 3; ++axis) extent[axis] = std::max(extent[axis], std::fabs(v.position(i)[axis]));
  }
  setFixedBound(*geometry, extent);
  return geometry;
}

// Platonic vertices lie on the unit sphere about the origin, so the position itself is the unit
// normal. That holds only before TransformData.
void qzStandardMesh::CreatePlatonicNormals(qzVertexBuffer& buffer) const {
  if (buffer.GetAttributes().GetNormalChannels() < 3 || buffer.GetAttributes().GetPositionChannels() < 3) return;
  for (int i = 0; i < buffer.GetVertexQuantity(); ++i) buffer.Normal3(i) = buffer.Position3(i);
}

// u follows the angle about Z and v the angle down from +Z: (0, 1, 0) gives u = 0.5 * (0.5 + 1) =
// 0.75 and v = 0.5.
void qzStandardMesh::CreatePlatonicUVs(qzVertexBuffer& buffer) const {
  const qzAttributes& layout = buffer.GetAttributes();
  if (layout.GetPositionChannels() < 3) return;
  for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit) {
    if (layout.GetTCoordChannels(unit) < 2) continue;
    for (int i = 0; i < buffer.GetVertexQuantity(); ++i) {
      const tVector p = buffer.Position3(i);
      // At the poles the angle about Z has no meaning, so u is fixed at 0.5.
      const float u = std::fabs(p[2]) < 1.0f ? 0.5f * (std::atan2(p[1], p[0]) / kPi + 1.0f) : 0.5f;
      float v;
      // Rounding can push z slightly past 1 in size, where acos gives NaN, so the ends are set
      // directly.
      if (p[2] <= -1.0f) v = 1.0f;
      else if (p[2] >= 1.0f) v = 0.0f;
      else v = std::acos(p[2]) / kPi;
      buffer.TCoord2(unit, i) = Wm4::Vector2<float>(u, v);
    }
  }
}

// The pointers carry no length, so the counts must match the arrays: vertexCount positions and 3 *
// triangleCount indices. Faces share their vertices, and WithoutNormals passes false to UpdateMS
// because the radial normals are already written.
qzGeometry* qzStandardMesh::platonic(int vertexCount, const float (*positions)[3], int triangleCount,
                                     const int* indices) const {
  VertexWriter v(mAttributes, vertexCount);
  for (int i = 0; i < vertexCount; ++i) v.position(i, tVector(positions[i][0], positions[i][1], positions[i][2]));
  CreatePlatonicNormals(v.buffer());
  CreatePlatonicUVs(v.buffer());
  IndexWriter ix(triangleCount);
  for (int t = 0; t < triangleCount; ++t) ix.triangle(indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
  if (mInside) ReverseTriangleOrder(triangleCount, ix.data());
  TransformData(v.buffer());
  return makeGeometry(v, ix, Finish::WithoutNormals);
}

// Vertex 0 is the north pole and the others lie at z = -1/3, 120 degrees apart. Their squared
// distance from the origin is 8/9 + 1/9 = 1, as the platonic normals need.
qzGeometry* qzStandardMesh::Tetrahedron() const {
  const float s2 = std::sqrt(2.0f), s6 = std::sqrt(6.0f);
  const float p[4][3] = {{0, 0, 1}, {2 * s2 / 3, 0, -1.0f / 3}, {-s2 / 3, s6 / 3, -1.0f / 3}, {-s2 / 3, -s6 / 3, -1.0f / 3}};
  static constexpr int kIndices[] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
  return platonic(4, p, 4, kIndices);
}

qzGeometry* qzStandardMesh::Hexahedron() const {
  const float a = std::sqrt(1.0f / 3.0f);
  const float p[8][3] = {{-a, -a, -a}, {a, -a, -a}, {a, a, -a}, {-a, a, -a},
                         {-a, -a, a},  {a, -a, a},  {a, a, a},  {-a, a, a}};
  // Every triangle starts at corner 0 or at the opposite corner 6, and each of the two serves the
  // three faces that meet there.
  static constexpr int kIndices[] = {0, 3, 2, 0, 2, 1, 0, 1, 5, 0, 5, 4, 0, 4, 7, 0, 7, 3,
                                     6, 5, 1, 6, 1, 2, 6, 2, 3, 6, 3, 7, 6, 7, 4, 6, 4, 5};
  return platonic(8, p, 12, kIndices);
}

qzGeometry* qzStandardMesh::Octahedron() const {
  const float p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // The first four triangles surround the +Z vertex and the last four the -Z vertex, which take
  // the equator the other way round to keep facing outwards.
  static constexpr int kIndices[] = {4, 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 5, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3};
  return platonic(6, p, 8, kIndices);
}

qzGeometry* qzStandardMesh::Dodecahedron() const {
  const float a = 1.0f / std::sqrt(3.0f);
  // b * b + c * c = 1, so the twelve points with a zero coordinate lie on the unit sphere like the
  // eight cube corners built from a. b is about 0.357 and c about 0.934.
  const float b = std::sqrt((3.0f - std::sqrt(5.0f)) / 6.0f);
  const float c = std::sqrt((3.0f + std::sqrt(5.0f)) / 6.0f);
  const float p[20][3] = {{a, a, a},   {a, a, -a},  {a, -a, a},  {a, -a, -a}, {-a, a, a}, {-a, a, -a}, {-a, -a, a},
                          {-a, -a, -a}, {b, c, 0},   {-b, c, 0},  {b, -c, 0},  {-b, -c, 0}, {c, 0, b},  {c, 0, -b},
                          {-c, 0, b},  {-c, 0, -b}, {0, b, c},   {0, -b, c},  {0, b, -c}, {0, -b, -c}};
  // Each of the 12 pentagons is a fan of three triangles that share their first index; the first
  // face is 0, 8, 9, 4, 16.
  static constexpr int kIndices[] = {0,  8,  9,  0,  9,  4,  0,  4,  16, 0,  12, 13, 0,  13, 1,  0,  1,  8,
                                     0,  16, 17, 0,  17, 2,  0,  2,  12, 8,  1,  18, 8,  18, 5,  8,  5,  9,
                                     12, 2,  10, 12, 10, 3,  12, 3,  13, 16, 4,  14, 16, 14, 6,  16, 6,  17,
                                     9,  5,  15, 9,  15, 14, 9,  14, 4,  6,  11, 10, 6,  10, 2,  6,  2,  17,
                                     3,  19, 18, 3,  18, 1,  3,  1,  13, 7,  15, 5,  7,  5,  18, 7,  18, 19,
                                     7,  11, 6,  7,  6,  14, 7,  14, 15, 7,  19, 3,  7,  3,  10, 7,  10, 11};
  return platonic(20, p, 36, kIndices);
}

} // namespace qz
