// Inspection geometry. Every converter counts its output first, in 64 bits,
// allocates both buffers once at exactly that size and then fills them; a
// count that an int cannot hold, or a buffer that comes back short, gives
// the empty geometry instead of a write past the end.

#include <qzMeshLib/qzDataToGeometry.h>

#include "processing/qzTriangleList.h"

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzCrossField.h>
#include <qzMeshLib/qzHierarchicalVoxelizer.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ColorRGB.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

using tVector = Wm4::Vector3<float>;

namespace {

constexpr float kPi = 3.1415927f;
const Wm4::ColorRGB kWhite(1.0f, 1.0f, 1.0f);
const Wm4::ColorRGB kRed(1.0f, 0.0f, 0.0f);

/// a x b, saturated: a product too large for 64 bits is certainly too large
/// for a buffer.
std::uint64_t countOf(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

/// The two buffers of one result. Either both hold exactly the counts asked
/// for, or both are empty; filling() says there are vertices to write.
class tOutput {
public:
  enum class tChannels { eColours, eNormals };

  tOutput(tChannels channels, std::uint64_t vertices, std::uint64_t indices) {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    if (channels == tChannels::eColours)
      layout.SetColorChannels(0, 3);
    else
      layout.SetNormalChannels(3);
    const bool fits = vertices <= std::uint64_t(INT_MAX) && indices <= std::uint64_t(INT_MAX);
    mVertices = new qz::qzVertexBuffer(layout, fits ? int(vertices) : 0);
    mIndices = new qz::qzIndexBuffer(fits ? int(indices) : 0, qz::qzIndexBuffer::IBT_32);
    mFilling = fits && std::uint64_t(mVertices->GetVertexQuantity()) == vertices &&
               std::uint64_t(mIndices->GetIndexQuantity()) == indices;
    if (!mFilling && fits) {
      mVertices = new qz::qzVertexBuffer(layout, 0);
      mIndices = new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32);
    }
  }

  bool filling() const { return mFilling && mVertices->GetVertexQuantity() > 0; }

  tVector& position(std::uint64_t v) { return mVertices->Position3(int(v)); }
  tVector& normal(std::uint64_t v) { return mVertices->Normal3(int(v)); }
  Wm4::ColorRGB& colour(std::uint64_t v) { return mVertices->Color3(0, int(v)); }
  void index(std::uint64_t at, std::uint64_t vertex) { (*mIndices)[int(at)] = std::int32_t(vertex); }

  /// Writes base + each offset of the pattern from position `at` on and
  /// moves `at` past them.
  template <std::size_t N> void faces(std::uint64_t& at, std::uint64_t base, const std::uint32_t (&pattern)[N]) {
    for (const std::uint32_t offset : pattern) index(at++, base + offset);
  }

  /// The result, holding the only references to the two buffers.
  qz::qzGenericGeometry* triangles() const { return qz::qzGenericGeometry::NewTriangles(mVertices, mIndices); }
  qz::qzGenericGeometry* quads() const { return qz::qzGenericGeometry::NewQuads(mVertices, mIndices); }

private:
  qz::qzPointer<qz::qzVertexBuffer> mVertices;
  qz::qzPointer<qz::qzIndexBuffer> mIndices;
  bool mFilling = false;
};

using tChannels = tOutput::tChannels;

qz::qzGenericGeometry* emptyTriangles(tChannels channels) { return tOutput(channels, 0, 0).triangles(); }

/// The points of a buffer whose positions are in memory; 0 otherwise.
std::uint64_t pointCount(const qz::qzVertexBuffer* points) {
  if (!points || !points->GetAttributes().HasPosition() || !points->getDataByte()) return 0;
  return std::uint64_t(std::max(points->GetVertexQuantity(), 0));
}

/// The library's tangent frame of a direction: (a, b) with a unit and
/// b = a x d (unit only when d is).
void tangentFrame(const tVector& d, tVector& a, tVector& b) {
  const tVector s = std::fabs(d[0]) > 0.707f ? tVector(0.0f, 1.0f, 0.0f) : tVector(1.0f, 0.0f, 0.0f);
  a = d.Cross(s);
  SafeNormalize(a);
  b = a.Cross(d);
}

/// The radius of a disc whose area is the points' share of their box's
/// surface.
float spacingRadius(const qz::qzVertexBuffer& points, std::uint64_t count) {
  qzBBox box;
  for (std::uint64_t i = 0; i < count; ++i) box.selfExpand(points.Position3(int(i)));
  return std::sqrt(2.0f * box.halfArea() / float(count) / kPi);
}

/// The smallest distance from a corner to the line through the other two:
/// twice the area over the longest side; 0 for a triangle without area.
float minAltitude(const tVector& p0, const tVector& p1, const tVector& p2) {
  const float doubleArea = (p1 - p0).Cross(p2 - p0).Length();
  if (!(doubleArea > 0.0f)) return 0.0f;
  return doubleArea / std::max({(p1 - p0).Length(), (p2 - p1).Length(), (p0 - p2).Length()});
}

/// Colour of a curvature relative to the mesh's scale: white when not above
/// 0, then red, yellow, green, blue, reaching blue at 1.
Wm4::ColorRGB curvatureColour(float t) {
  static constexpr float kRamp[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  if (!(t > 0.0f)) return kWhite;
  const float u = 3.0f * std::min(t, 0.999f);
  const int i = int(u);
  const float f = u - float(i);
  return Wm4::ColorRGB(kRamp[i][0] * (1.0f - f) + kRamp[i + 1][0] * f, kRamp[i][1] * (1.0f - f) + kRamp[i + 1][1] * f,
                       kRamp[i][2] * (1.0f - f) + kRamp[i + 1][2] * f);
}

} // namespace

qz::qzGenericGeometry* qzDataToGeometry::CrossFieldToGeometry(const qzCrossField& field) {
  static constexpr std::uint32_t kCross[] = {0, 3, 2, 3, 1, 2, 4, 6, 7, 6, 5, 7};
  static constexpr std::uint32_t kOctahedron[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                                  2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  const Wm4::ColorRGB tip(0.7f, 0.5f, 0.2f), singular(0.9f, 0.5f, 0.2f);
  qz::meshlib::tTriangleList list;
  if (!field.getMesh() || !qz::meshlib::readTriangleList(*field.getMesh(), "CrossFieldToGeometry", list))
    return emptyTriangles(tChannels::eColours);
  const std::vector<std::uint32_t>& singulars = field.getSingularVertices();
  const std::uint64_t T = list.triangles, S = singulars.size();
  tOutput out(tChannels::eColours, countOf(8, T) + countOf(6, S), countOf(12, T) + countOf(24, S));
  if (!out.filling()) return out.triangles();

  const qz::qzVertexBuffer& vertices = *field.getMesh()->getVertexBuffer();
  std::uint64_t at = 0;
  float sizes = 0.0f;
  for (std::uint32_t t = 0; t < T; ++t) {
    const tVector p0 = vertices.Position3(int(list.corners[3 * t])),
                  p1 = vertices.Position3(int(list.corners[3 * t + 1])),
                  p2 = vertices.Position3(int(list.corners[3 * t + 2]));
    const float s = minAltitude(p0, p1, p2) / 3.0f;
    sizes += s;
    tVector n = (p1 - p0).Cross(p2 - p0);
    SafeNormalize(n);
    const tVector c = (p0 + p1 + p2) * 0.33333334f + n * (0.001f * s);
    tVector b = field.getTriangleBasis(t);
    SafeNormalize(b);
    const tVector w = n.Cross(b);
    float theta = field.getTriangleAngle(t);
    Wm4::ColorRGB colour = kWhite;
    if (theta == std::numeric_limits<float>::infinity()) {
      colour = kRed;
      theta = 0.0f;
    }
    const tVector e1 = b * std::cos(theta) + w * std::sin(theta);
    const tVector e2 = b * std::sin(theta) - w * std::cos(theta);
    const tVector corners[8] = {c + e1 * s,          c - e1 * s,          c + e2 * (s / 6.0f), c - e2 * (s / 6.0f),
                                c + e2 * s,          c - e2 * s,          c + e1 * (s / 6.0f), c - e1 * (s / 6.0f)};
    const std::uint64_t base = 8 * std::uint64_t(t);
    for (std::uint64_t k = 0; k < 8; ++k) {
      out.position(base + k) = corners[k];
      out.colour(base + k) = k == 0 ? tip : colour;
    }
    out.faces(at, base, kCross);
  }

  const float h = T > 0 ? sizes / float(T) : 0.0f;
  const tVector offsets[6] = {tVector(h, 0, 0),  tVector(-h, 0, 0), tVector(0, h, 0),
                              tVector(0, -h, 0), tVector(0, 0, h),  tVector(0, 0, -h)};
  for (std::uint64_t k = 0; k < S; ++k) {
    const tVector p = vertices.Position3(int(singulars[k]));
    const std::uint64_t base = 8 * T + 6 * k;
    for (std::uint64_t j = 0; j < 6; ++j) {
      out.position(base + j) = p + offsets[j];
      out.colour(base + j) = singular;
    }
    out.faces(at, base, kOctahedron);
  }
  return out.triangles();
}

qz::qzGenericGeometry* qzDataToGeometry::CurvatureToGeometry(const qzMeshProperties& properties) {
  qz::meshlib::tTriangleList list;
  const qz::qzTriMesh* mesh = properties.getMesh();
  if (!mesh || !qz::meshlib::readTriangleList(*mesh, "CurvatureToGeometry", list))
    return emptyTriangles(tChannels::eColours);
  // The whole index buffer, trailing indices included, once it is known to
  // hold 32-bit values.
  const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
  const std::uint64_t V = list.vertices, I = list.corners ? std::uint64_t(indices.GetIndexQuantity()) : 0;
  tOutput out(tChannels::eColours, V, I);
  if (!out.filling()) return out.triangles();

  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  qzBBox box;
  for (std::uint64_t v = 0; v < V; ++v) box.selfExpand(vertices.Position3(int(v)));
  qzBBox::tAxis axis;
  const float scale = 31.415928f / box.getMaxExtent(axis);
  const std::vector<qzMeshProperties::tCurvature>& curvatures = properties.pCurvature()->values;
  for (std::uint64_t v = 0; v < V; ++v) {
    out.position(v) = vertices.Position3(int(v));
    const float k = v < curvatures.size()
                        ? std::max(std::fabs(curvatures[v].minCurvature), std::fabs(curvatures[v].maxCurvature))
                        : 0.0f;
    out.colour(v) = curvatureColour(k / scale);
  }
  for (std::uint64_t i = 0; i < I; ++i) out.index(i, std::uint32_t(indices[int(i)]));
  return out.triangles();
}

qz::qzGenericGeometry* qzDataToGeometry::CutGraphToGeometry(const qzCrossField& field) {
  static constexpr std::uint32_t kRibbon[] = {0, 1, 2, 1, 0, 2, 1, 2, 3, 2, 1, 3};
  const std::vector<bool>& cut = field.getCutGraph();
  if (!field.getMesh() || std::find(cut.begin(), cut.end(), true) == cut.end())
    return emptyTriangles(tChannels::eColours);
  // Mesh properties hold a reference on their mesh, and the field's mesh is
  // borrowed: one that nothing references would be deleted when they go. A
  // mesh of our own over the same buffers takes that reference instead.
  const qz::qzTriMesh& mesh = *field.getMesh();
  const qz::qzPointer<qz::qzTriMesh> view = new qz::qzTriMesh(mesh.getVertexBuffer().get(), mesh.getIndexBuffer().get());
  qzMeshProperties properties(view.get());
  const auto& edges = properties.edges();
  if (!edges.computed) return emptyTriangles(tChannels::eColours);
  const auto& normals = properties.vertexNormals();
  const std::size_t E = std::min(cut.size(), edges.records.size());
  const std::uint64_t K = std::uint64_t(std::count(cut.begin(), cut.begin() + std::ptrdiff_t(E), true));
  tOutput out(tChannels::eColours, countOf(4, K), countOf(12, K));
  if (!out.filling()) return out.triangles();

  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const Wm4::ColorRGB green(0.3f, 1.0f, 0.4f);
  std::uint64_t at = 0, base = 0;
  for (std::size_t e = 0; e < E; ++e) {
    if (!cut[e]) continue;
    const auto& edge = edges.records[e];
    const tVector pa = vertices.Position3(int(edge.vertex0)), pb = vertices.Position3(int(edge.vertex1));
    const tVector na = normals.values[edge.vertex0] * 0.01f, nb = normals.values[edge.vertex1] * 0.01f;
    const tVector corners[4] = {pa + na, pa - na, pb + nb, pb - nb};
    for (std::uint64_t k = 0; k < 4; ++k) {
      out.position(base + k) = corners[k];
      out.colour(base + k) = green;
    }
    out.faces(at, base, kRibbon);
    base += 4;
  }
  return out.triangles();
}

qz::qzGenericGeometry* qzDataToGeometry::GraphToGeometry(const qz::qzVertexBuffer* points,
                                                         const std::vector<std::set<std::uint64_t>>& neighbours) {
  static constexpr std::uint32_t kRibbons[] = {0, 1, 5, 4, 1, 0, 4, 5, 2, 3, 7, 6, 3, 2, 6, 7};
  const std::uint64_t V = pointCount(points);
  const std::uint64_t rows = std::min<std::uint64_t>(V, neighbours.size());
  std::uint64_t M = 0;
  float length = 0.0f;
  for (std::uint64_t i = 0; i < rows; ++i)
    for (auto j = neighbours[i].upper_bound(i); j != neighbours[i].end() && *j < V; ++j) {
      ++M;
      length += (points->Position3(int(*j)) - points->Position3(int(i))).Length();
    }
  tOutput out(tChannels::eColours, countOf(8, M), countOf(16, M));
  if (!out.filling()) return out.quads();

  const float r = length * (1.0f / float(M)) * 0.01f;
  const bool coloured = points->GetAttributes().GetColorChannels(0) >= 3;
  std::uint64_t at = 0, base = 0;
  for (std::uint64_t i = 0; i < rows; ++i)
    for (auto j = neighbours[i].upper_bound(i); j != neighbours[i].end() && *j < V; ++j) {
      const tVector pi = points->Position3(int(i)), pj = points->Position3(int(*j));
      tVector d = pj - pi, e1, e2;
      SafeNormalize(d);
      tangentFrame(d, e1, e2);
      const tVector corners[8] = {pi + e1 * r, pi - e1 * r, pi + e2 * r, pi - e2 * r,
                                  pj + e1 * r, pj - e1 * r, pj + e2 * r, pj - e2 * r};
      const Wm4::ColorRGB ci = coloured ? points->Color3(0, int(i)) : kWhite;
      const Wm4::ColorRGB cj = coloured ? points->Color3(0, int(*j)) : kWhite;
      for (std::uint64_t k = 0; k < 8; ++k) {
        out.position(base + k) = corners[k];
        out.colour(base + k) = k < 4 ? ci : cj;
      }
      out.faces(at, base, kRibbons);
      base += 8;
    }
  return out.quads();
}

qz::qzGenericGeometry* qzDataToGeometry::HierarchicalVoxelizerToGeometry(const qzHierarchicalVoxelizer& voxelizer) {
  static constexpr std::uint32_t kFaces[] = {0, 1, 3, 2, 4, 0, 2, 6, 5, 4, 6, 7, 1, 5, 7, 3, 6, 2, 3, 7, 5, 1, 0, 4};
  const std::uint64_t V = voxelizer.getNoVertices(), N = voxelizer.getNoNodes();
  std::uint64_t leaves = 0;
  for (std::uint32_t i = 0; i < N; ++i) leaves += voxelizer.getNode(i).isLeaf() ? 1 : 0;
  tOutput out(tChannels::eColours, V, countOf(24, leaves));
  if (!out.filling()) return out.quads();

  for (std::uint32_t v = 0; v < V; ++v) {
    out.position(v) = voxelizer.getVertex(v).position;
    out.colour(v) = kWhite;
  }
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < N; ++i) {
    const auto& node = voxelizer.getNode(i);
    if (!node.isLeaf()) continue;
    for (const std::uint32_t corner : kFaces) out.index(at++, node.corners[corner]);
  }
  return out.quads();
}

qz::qzGenericGeometry* qzDataToGeometry::VertexBufferToGeometry(const qz::qzVertexBuffer* points, bool showNormals) {
  static constexpr std::uint32_t kPrism[] = {0, 1, 2, 0, 2, 3, 4, 7, 6, 4, 6, 5, 1, 5, 6, 1, 6, 2,
                                             2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0, 0, 4, 5, 0, 5, 1};
  static constexpr std::uint32_t kOctahedron[] = {0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0,
                                                  2, 5, 0, 1, 5, 2, 3, 5, 1, 0, 5, 3};
  const std::uint64_t V = pointCount(points);
  const bool prisms = V > 0 && showNormals && points->GetAttributes().HasNormal();
  const std::uint64_t size = prisms ? 8 : 6;
  tOutput out(tChannels::eNormals, countOf(size, V), countOf(prisms ? 36 : 24, V));
  if (!out.filling()) return out.triangles();

  const float r = spacingRadius(*points, V);
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < V; ++i) {
    const tVector p = points->Position3(int(i));
    const std::uint64_t base = size * i;
    if (prisms) {
      const tVector n = points->Normal3(int(i));
      tVector e1, e2;
      tangentFrame(n, e1, e2);
      const float c = 0.1f * r, top = 0.3f * c;
      const tVector h = n * r;
      const tVector corners[8] = {p - e1 * c,       p - e2 * c,       p + e1 * c,       p + e2 * c,
                                  p + h - e1 * top, p + h - e2 * top, p + h + e1 * top, p + h + e2 * top};
      for (std::uint64_t k = 0; k < 8; ++k) {
        out.position(base + k) = corners[k];
        out.normal(base + k) = h;
      }
      out.faces(at, base, kPrism);
    } else {
      const float e = 0.3333f * r;
      const tVector corners[6] = {p - tVector(e, 0, 0), p + tVector(e, 0, 0), p - tVector(0, e, 0),
                                  p + tVector(0, e, 0), p - tVector(0, 0, e), p + tVector(0, 0, e)};
      for (std::uint64_t k = 0; k < 6; ++k) {
        out.position(base + k) = corners[k];
        out.normal(base + k) = tVector(0.0f, 0.0f, 1.0f);
      }
      out.faces(at, base, kOctahedron);
    }
  }
  return out.triangles();
}

qz::qzGenericGeometry* qzDataToGeometry::VertexBufferToGeometry2(const qz::qzVertexBuffer* points) {
  static constexpr std::uint32_t kTriangle[] = {0, 1, 2};
  const std::uint64_t V = points && points->GetAttributes().HasNormal() ? pointCount(points) : 0;
  tOutput out(tChannels::eNormals, countOf(3, V), countOf(3, V));
  if (!out.filling()) return out.triangles();

  const float r = spacingRadius(*points, V);
  const float apex = std::sqrt(3.0f) / 3.0f, foot = std::sqrt(3.0f) / 6.0f;
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < V; ++i) {
    const tVector p = points->Position3(int(i)), n = points->Normal3(int(i));
    tVector t1, t2;
    tangentFrame(n, t1, t2);
    t2 = t2 * r;
    const tVector corners[3] = {p + t2 * apex, p - t2 * foot - t1 * (r / 2.0f), p - t2 * foot + t1 * (r / 2.0f)};
    for (std::uint64_t k = 0; k < 3; ++k) {
      out.position(3 * i + k) = corners[k];
      out.normal(3 * i + k) = n;
    }
    out.faces(at, 3 * i, kTriangle);
  }
  return out.triangles();
}

qz::qzGenericGeometry* qzDataToGeometry::VertexBufferToSplatGeometry(const qz::qzVertexBuffer* points,
                                                                     float radiusScale, std::uint32_t segments) {
  const bool oriented = points && points->GetAttributes().HasNormal() && points->GetAttributes().HasPSize();
  const std::uint64_t V = oriented ? pointCount(points) : 0, k = segments, size = k + 1;
  tOutput out(tChannels::eColours, countOf(size, V), countOf(3 * k, V));
  if (!out.filling()) return out.triangles();

  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < V; ++i) {
    const tVector p = points->Position3(int(i));
    tVector n = points->Normal3(int(i));
    SafeNormalize(n);
    const float rho = points->PSize1(int(i)) * radiusScale;
    const float x = std::max(n[0], 0.0f), y = std::max(n[1], 0.0f), z = std::max(n[2], 0.0f);
    const float nx = std::max(-n[0], 0.0f), ny = std::max(-n[1], 0.0f), nz = std::max(-n[2], 0.0f);
    tVector rim(x + ny + nz, y + nx + nz, z + nx + ny);
    SafeNormalize(rim);
    const Wm4::ColorRGB colour(rim[0], rim[1], rim[2]);
    tVector a, b;
    tangentFrame(n, a, b);
    const std::uint64_t base = size * i;
    for (std::uint64_t j = 0; j < k; ++j) {
      const float phi = float(j) * 6.2831855f / float(k);
      out.position(base + j) = p + a * rho * std::cos(phi) - b * rho * std::sin(phi);
      out.colour(base + j) = colour;
      out.index(at++, base + j);
      out.index(at++, base + (j + 1) % k);
      out.index(at++, base + k);
    }
    out.position(base + k) = p;
  }
  return out.triangles();
}
