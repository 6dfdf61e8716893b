/*
 * Computes normals and tangent frames for geometry whose triangles a derived class supplies
 * through GetTriangle and GetTriangleQuantity. The update methods work on the vertex buffer in
 * place through VertexView and return early when channels they need are absent; the generating
 * methods first swap in a wider buffer if necessary and then call the updates. Normals have to be
 * current before tangents, since both tangent methods build on them. UpdateModelInvert instead
 * reads the index buffer directly and replaces the whole frame, normal included.
 */
#include <qzSceneGraph/qzTriangles.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzPCABuilder.h>

#include "qzGeometryAccess.h"

#include <Wm4/Math.h>
#include <Wm4/Matrix3.h>

#include <cmath>
#include <vector>

namespace qz {

using geometry::IndexView;
using geometry::safeNormalize;
using geometry::VertexView;

namespace {

using tVector = qzTriangles::tVector;
using tMatrix = Wm4::Matrix3<float>;

constexpr float kZeroTolerance = Wm4::Math<float>::ZERO_TOLERANCE;

// The determinant below which the inverse texture mapping is taken as
// mirrored or degenerate.
constexpr float kInvertMinDeterminant = 0.0001f;

// The triangle's vertices when GetTriangle gives it and they are vertices of
// the view.
bool usableTriangle(const qzTriangles& triangles, int t, const VertexView& vertices, int (&index)[3]) {
  return triangles.GetTriangle(t, index[0], index[1], index[2]) && vertices.contains(index[0]) &&
         vertices.contains(index[1]) && vertices.contains(index[2]);
}

// Exact comparison is enough: tangentsFromTexture writes plain zeros and uses this to tell which
// vertices still lack a tangent.
bool isZero(const tVector& v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// r c entry += a[r] * b[c].
void addOuter(tMatrix& m, const tVector& a, const tVector& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) += a[r] * b[c];
}

} // namespace

const qzRtti qzTriangles::TYPE("qzCore.qzTriangles", &qzBaseGeometry::TYPE);

qzTriangles::qzTriangles() = default;
qzTriangles::qzTriangles(qzVertexBuffer* vertices, qzIndexBuffer* indices) : qzBaseGeometry(vertices, indices) {}
qzTriangles::~qzTriangles() = default;

const qzRtti& qzTriangles::GetType() const { return TYPE; }

// There is no plain qzTriangles to build, so this gives null; qzTriMesh registers a factory of its
// own.
qzRttiInterface* qzTriangles::Factory(qzBaseStream&) { return nullptr; }
void qzTriangles::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzTriangles::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ triangles

bool qzTriangles::GetModelTriangle(int triangle, Wm4::Triangle3<float>& out) const {
  int index[3];
  if (!GetTriangle(triangle, index[0], index[1], index[2])) return false;
  const VertexView vertices(getVertexBuffer().get());
  for (int k = 0; k < 3; ++k) {
    // A failure here can come after earlier corners were written, so the output is meaningful only
    // on true.
    if (!vertices.contains(index[k])) return false;
    out.V[k] = vertices.position(index[k]);
  }
  return true;
}

bool qzTriangles::GetWorldTriangle(int triangle, Wm4::Triangle3<float>& out) const {
  if (!GetModelTriangle(triangle, out)) return false;
  for (tVector& v : out.V) v = getWorldTransform().ApplyForward(v, true);
  return true;
}

Wm4::Box3<float> qzTriangles::ComputePCA() const {
  qzPCABuilder builder;
  builder.addGeometry(this, qzGenericTransformation<float>());
  Wm4::Box3<float> box;
  tVector extents;
  builder.computePCA(box.Center, box.Axis[0], box.Axis[1], box.Axis[2], extents);
  for (int i = 0; i < 3; ++i) box.Extent[i] = extents[i];
  return box;
}

tVector qzTriangles::ComputeTangent(const tVector& p0, const tTexCoord& uv0, const tVector& p1, const tTexCoord& uv1,
                                    const tVector& p2, const tTexCoord& uv2) {
  const tVector e1 = p1 - p0;
  const tVector e2 = p2 - p0;
  if (e1.Length() < kZeroTolerance || e2.Length() < kZeroTolerance) return tVector(0.0f, 0.0f, 0.0f);
  const float du1 = uv1[0] - uv0[0];
  const float dv1 = uv1[1] - uv0[1];
  // With v constant along e1, e1 / du1 is already the position change per unit of u: e1 = (1, 0,
  // 0) with du1 = 0.5 gives (2, 0, 0).
  if (std::fabs(dv1) < kZeroTolerance) {
    if (std::fabs(du1) < kZeroTolerance) return tVector(0.0f, 0.0f, 0.0f);
    return e1 / du1;
  }
  const float du2 = uv2[0] - uv0[0];
  const float dv2 = uv2[1] - uv0[1];
  const float det = dv1 * du2 - dv2 * du1;
  if (std::fabs(det) < kZeroTolerance) return tVector(0.0f, 0.0f, 0.0f);
  // Solves the two edge equations for the position change per unit of u, with v eliminated. For
  // uv0 = (0, 0), uv1 = (0, 1) and uv2 = (1, 0) the determinant is 1 and the result is e2, the
  // edge along which u grows.
  return (dv1 * e2 - dv2 * e1) / det;
}

// ------------------------------------------------------------------ normals

void qzTriangles::UpdateModelNormals() {
  const VertexView vertices(getVertexBuffer().get());
  if (!vertices.hasNormals()) return;
  const int count = vertices.count();
  // The normals serve as accumulators below, so old values have to be cleared first.
  for (int i = 0; i < count; ++i) vertices.setNormal(i, tVector(0.0f, 0.0f, 0.0f));
  const int triangles = GetTriangleQuantity();
  for (int t = 0; t < triangles; ++t) {
    int index[3];
    if (!usableTriangle(*this, t, vertices, index)) continue;
    const tVector p0 = vertices.position(index[0]);
    // The cross product keeps its full length, twice the triangle's area, so larger triangles
    // weigh more: a right triangle with legs 2 and 3 adds a vector of length 6 to each corner.
    const tVector cross = (vertices.position(index[1]) - p0).Cross(vertices.position(index[2]) - p0);
    for (int i : index) vertices.setNormal(i, vertices.normal(i) + cross);
  }
  for (int i = 0; i < count; ++i) vertices.setNormal(i, safeNormalize(vertices.normal(i)));
}

// ------------------------------------------------------------------ tangent frames

void qzTriangles::UpdateModelTangentSpace(int mode) {
  // -1 selects curvature, 0 and above name a texture unit, and anything lower is ignored.
  if (mode < -1) return;
  if (!VertexView(getVertexBuffer().get()).hasFrame()) return;
  if (mode == -1)
    tangentsFromCurvature();
  else
    tangentsFromTexture(mode);
}

void qzTriangles::tangentsFromTexture(int unit) {
  const VertexView vertices(getVertexBuffer().get(), unit);
  if (!vertices.hasTCoords()) return;
  for (int i = 0; i < vertices.count(); ++i) vertices.setTangent(i, tVector(0.0f, 0.0f, 0.0f));
  const int triangles = GetTriangleQuantity();
  for (int t = 0; t < triangles; ++t) {
    int index[3];
    if (!usableTriangle(*this, t, vertices, index)) continue;
    for (int j = 0; j < 3; ++j) {
      const int v = index[j];
      // The first triangle to give a nonzero tangent settles the vertex; while the tangent is
      // still zero, a later triangle gets another try.
      if (!isZero(vertices.tangent(v))) continue;
      const int a = index[(j + 1) % 3];
      const int b = index[(j + 2) % 3];
      tVector tangent = ComputeTangent(vertices.position(v), vertices.tcoord(v), vertices.position(a),
                                       vertices.tcoord(a), vertices.position(b), vertices.tcoord(b));
      const tVector normal = vertices.normal(v);
      // Taking away the part along the normal puts the tangent into the tangent plane. That holds
      // only for a unit normal, so normals have to be up to date by now.
      tangent = safeNormalize(tangent - normal.Dot(tangent) * normal);
      vertices.setTangent(v, tangent);
      if (vertices.hasBitangents()) vertices.setBitangent(v, safeNormalize(normal.Cross(tangent)));
    }
  }
}

// The shape operator of each vertex is fitted, by least squares, to how the
// normal turns along the edges to its neighbours (D = M - N against the
// edge W projected into the tangent plane): S = DW' inverse(WW'). The
// tangent and bitangent are its eigen-directions of least and greatest
// curvature in the tangent plane.
void qzTriangles::tangentsFromCurvature() {
  const VertexView vertices(getVertexBuffer().get());
  const int count = vertices.count();
  std::vector<tMatrix> ww(std::size_t(count), tMatrix{});
  std::vector<tMatrix> dw(std::size_t(count), tMatrix{});
  const int triangles = GetTriangleQuantity();
  for (int t = 0; t < triangles; ++t) {
    int index[3];
    if (!usableTriangle(*this, t, vertices, index)) continue;
    for (int i = 0; i < 3; ++i) {
      const int v = index[i];
      const tVector p = vertices.position(v);
      const tVector n = vertices.normal(v);
      for (int k = 1; k <= 2; ++k) {
        // k = 1 and 2 reach the two other corners, so an edge shared by two triangles is counted
        // twice at each of its ends.
        const int o = index[(i + k) % 3];
        const tVector edge = vertices.position(o) - p;
        const tVector w = edge - n.Dot(edge) * n;
        const tVector d = vertices.normal(o) - n;
        addOuter(ww[std::size_t(v)], w, w);
        addOuter(dw[std::size_t(v)], d, w);
      }
    }
  }
  for (int v = 0; v < count; ++v) {
    const tVector n = vertices.normal(v);
    const float x = n[0], y = n[1], z = n[2];
    // A zero normal has no tangent plane: the vertex gets no frame.
    const float l = std::fabs(x) >= std::fabs(y) ? std::sqrt(x * x + z * z) : std::sqrt(y * y + z * z);
    if (!(l > 0.0f)) {
      vertices.setTangent(v, tVector(0.0f, 0.0f, 0.0f));
      vertices.setBitangent(v, tVector(0.0f, 0.0f, 0.0f));
      continue;
    }
    // Halving undoes the double count of shared edges. The projected edges all lie in the plane
    // perpendicular to n, so their sum alone is singular; adding the outer product of n fills the
    // missing direction and lets the matrix be inverted.
    tMatrix wwPrime = ww[std::size_t(v)] * 0.5f;
    addOuter(wwPrime, n, n);
    const tMatrix dwPrime = dw[std::size_t(v)] * 0.5f;
    const float det = wwPrime.Determinant();
    // Wm4's default matrix is zero, so a vertex whose edges do not span its tangent plane gets a
    // zero shape operator and, from it, a zero tangent and bitangent.
    const tMatrix inverse = det <= kZeroTolerance ? tMatrix() : wwPrime.Inverse();
    const tMatrix s = dwPrime * inverse;

    // Leaving out the smaller of x and y keeps l at or above sqrt(1/2) for a unit normal, so the
    // division is stable. For n = (0, 0, 1) this gives u = (-1, 0, 0) and w = (0, -1, 0).
    const tVector u = std::fabs(x) >= std::fabs(y) ? tVector(-z / l, 0.0f, x / l) : tVector(0.0f, z / l, -y / l);
    const tVector w = n.Cross(u);
    const tVector su = s * u;
    const tVector sw = s * w;
    const float s00 = u.Dot(su);
    const float s11 = w.Dot(sw);
    // The fitted operator need not be symmetric; averaging the mixed terms makes it so, which
    // guarantees real eigenvalues.
    const float s01 = (su.Dot(w) + sw.Dot(u)) * 0.5f;
    const float trace = s00 + s11;
    // The discriminant equals (s00 - s11)^2 + 4 * s01^2, so it is negative only through rounding;
    // fabs keeps that from turning into NaN.
    const float root = std::sqrt(std::fabs(trace * trace - 4.0f * (s00 * s11 - s01 * s01)));
    const auto direction = [&](float lambda) {
      // Both pairs solve the eigenvector equation unless they vanish, so the longer one is used.
      // With s00 = 1, s11 = 3 and s01 = 0 the eigenvalues are 1 and 3: for 1 the pairs are (0, 0)
      // and (-2, 0), giving -u; for 3 they are (0, 2) and (0, 0), giving w.
      float c0 = s01, c1 = lambda - s00;
      const float b0 = lambda - s11, b1 = s01;
      if (c0 * c0 + c1 * c1 < b0 * b0 + b1 * b1) {
        c0 = b0;
        c1 = b1;
      }
      const float length = std::sqrt(c0 * c0 + c1 * c1);
      if (length > kZeroTolerance) {
        c0 /= length;
        c1 /= length;
      } else {
        // Equal curvature in every direction singles out none, so the result is the zero vector.
        c0 = c1 = 0.0f;
      }
      return c0 * u + c1 * w;
    };
    vertices.setTangent(v, direction((trace - root) * 0.5f));
    vertices.setBitangent(v, direction((trace + root) * 0.5f));
  }
}

// Each vertex takes the frame of its first triangle, found for all vertices
// in one pass over the indices (a search per vertex would be O(V * I)).
void qzTriangles::UpdateModelInvert(int) {
  const VertexView vertices(getVertexBuffer().get(), 0);
  if (!vertices.hasFrame() || !vertices.hasTCoords()) return;
  const IndexView indices(getIndexBuffer().get());
  const int triangles = indices.count() / 3;
  std::vector<int> first(std::size_t(vertices.count()), -1);
  int corner[3];
  for (int t = 0; t < triangles; ++t) {
    // A triple that cannot be read against this view is passed over and does not claim its
    // vertices.
    if (!indices.read(3 * t, 3, vertices, corner)) continue;
    for (int k = 0; k < 3; ++k)
      if (first[std::size_t(corner[k])] < 0) first[std::size_t(corner[k])] = t;
  }
  for (int i = 0; i < vertices.count(); ++i) {
    const int t = first[std::size_t(i)];
    if (t < 0 || !indices.read(3 * t, 3, vertices, corner)) continue;
    const tVector p0 = vertices.position(corner[0]), p1 = vertices.position(corner[1]),
                  p2 = vertices.position(corner[2]);
    const tTexCoord c0 = vertices.tcoord(corner[0]), c1 = vertices.tcoord(corner[1]),
                    c2 = vertices.tcoord(corner[2]);
    const float du0 = c0[0] - c2[0], dv0 = c0[1] - c2[1];
    const float du1 = c1[0] - c2[0], dv1 = c1[1] - c2[1];
    const float det = dv1 * du0 - du1 * dv0;
    // The negated test also rejects NaN. A vertex skipped here keeps the frame it had.
    if (!(det > kInvertMinDeterminant)) continue;
    const tVector e0 = p0 - p2, e1 = p1 - p2;
    const tVector tangent = (dv1 * e0 - dv0 * e1) / det;
    const tVector bitangent = (du0 * e1 - du1 * e0) / det;
    const tVector normal = tangent.Cross(bitangent);
    const float s = normal.SquaredLength();
    // Collinear positions give no frame to invert.
    if (!(s > 0.0f) || !std::isfinite(s)) continue;
    // k1, k2 and k3 are the rows of the inverse of the matrix with columns tangent, bitangent and
    // normal. Its determinant is s, because normal is the cross product of the other two.
    const tVector k1 = bitangent.Cross(normal) / s;
    const tVector k2 = normal.Cross(tangent) / s;
    const tVector k3 = normal / s;
    // The loop reads only positions and texture coordinates, so overwriting this frame does not
    // affect later vertices.
    vertices.setTangent(i, safeNormalize(tVector(k1[0], -k2[0], k3[0])));
    vertices.setBitangent(i, safeNormalize(tVector(-k1[1], k2[1], -k3[1])));
    vertices.setNormal(i, safeNormalize(tVector(k1[2], -k2[2], k3[2])));
  }
}

// ------------------------------------------------------------------ generating channels

// The wider copy is made in memory and belongs to this geometry: nothing in
// a file can restore it, so the loader must not free it (state 2). Without
// the old data in memory there is nothing to copy, and the buffer stays.
bool qzTriangles::widenVertexBuffer(const qzAttributes& layout) {
  qzVertexBuffer* old = getVertexBuffer().get();
  const qzDataLoader resident(old);
  if (!old->getDataByte() && old->GetVertexQuantity() > 0) return false;
  qzPointer<qzVertexBuffer> wide(new qzVertexBuffer(layout, old->GetVertexQuantity()));
  // Refused as too large: the geometry keeps what it has.
  if (wide->GetVertexQuantity() != old->GetVertexQuantity()) return false;
  int bytes = 0;
  std::byte* array = nullptr;
  old->BuildCompatibleArray(layout, false, bytes, array);
  wide->setDataByte(array);
  wide->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  // Swapped in last, once filled, so each false return above leaves the geometry with its old
  // buffer.
  setVertexBuffer(wide);
  return true;
}

void qzTriangles::GenerateNormals() {
  if (!getVertexBuffer()) return;
  if (!getVertexBuffer()->GetAttributes().HasNormal()) {
    qzAttributes layout = getVertexBuffer()->GetAttributes();
    layout.SetNormalChannels(3);
    if (!widenVertexBuffer(layout)) return;
  }
  // Normals that were already present are recomputed as well, not kept.
  UpdateModelNormals();
}

bool qzTriangles::GenerateTangents(int textureUnit) {
  if (!getVertexBuffer() || !getVertexBuffer()->GetAttributes().HasTCoord(textureUnit)) return false;
  const qzAttributes& current = getVertexBuffer()->GetAttributes();
  if (!current.HasNormal() || !current.HasTangent() || !current.HasBitangent()) {
    // The edits go to a copy, and only missing channels are added, so the others keep their
    // layout.
    qzAttributes layout = current;
    if (!layout.HasNormal()) layout.SetNormalChannels(3);
    if (!layout.HasTangent()) layout.SetTangentChannels(3);
    if (!layout.HasBitangent()) layout.SetBitangentChannels(3);
    if (!widenVertexBuffer(layout)) return false;
  }
  // The tangent step reads the normals, so they come first. A true result means the updates were
  // run; single vertices can still end up with a zero tangent.
  UpdateModelNormals();
  UpdateModelTangentSpace(textureUnit);
  return true;
}

// ------------------------------------------------------------------ persistence

bool qzTriangles::PostLink() { return true; }

bool qzTriangles::Register(qzBaseStream& stream) const {
  if (!qzBaseGeometry::Register(stream)) return false;
  return qzTrianglesRegister(stream);
}

void qzTriangles::Save(qzBaseStream& stream) const {
  qzBaseGeometry::Save(stream);
  qzTrianglesSave(stream);
}

int qzTriangles::GetDiskUsed(const qzBaseStream& stream) const {
  return qzBaseGeometry::GetDiskUsed(stream) + qzTrianglesGetDiskUsed(stream);
}

// This level adds no bytes to the stream; a field written here needs its size in
// qzTrianglesGetDiskUsed as well.
void qzTriangles::qzTrianglesSave(qzBaseStream&) const {}
int qzTriangles::qzTrianglesGetDiskUsed(const qzBaseStream&) const { return 0; }
bool qzTriangles::qzTrianglesRegister(qzBaseStream&) const { return true; }

bool qzTriangles::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzBaseGeometry::Equals(other);
}

// A null target is refused: the base would make a plain base geometry,
// which is not triangles, and leave it to the caller as a failed clone.
bool qzTriangles::Clone(qzRttiInterface*& target) const {
  if (!target || !target->IsDerived(TYPE)) return false;
  // The caller's object is filled in, so a concrete class has to make it beforehand, as
  // qzTriMesh::Clone does.
  return qzBaseGeometry::Clone(target);
}

} // namespace qz
