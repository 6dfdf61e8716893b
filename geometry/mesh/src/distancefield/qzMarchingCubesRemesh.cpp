// Remeshing by marching cubes: a grid of cells of 0.8 r over the field's
// mesh, descended block by block where the mesh comes within reach, each
// cell meshed from the potentials of its corners with vertices shared by
// edge key; then rounds of local refinement, projection and simplification
// where the projected mesh still lies off the field's mesh.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzQuadricErrorMetric.h>
#include <qzMeshLib/qzSurfacePolygonizer.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzTimer.h>

#include <Wm4/Math.h>

#include "core/qzMeshTriangles.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
/// Edge keys hold 20 bits per grid coordinate.
constexpr std::uint64_t kMaxCellsPerAxis = std::uint64_t(1) << 20;

tVector3f centroid(const tVector3f& a, const tVector3f& b, const tVector3f& c) {
  const float third = 0.33333334f;
  return tVector3f((a[0] + b[0] + c[0]) * third, (a[1] + b[1] + c[1]) * third, (a[2] + b[2] + c[2]) * third);
}

// Builds a mesh with positions only and 32-bit indices, three per triangle; two empty lists give a
// mesh without triangles.
qz::qzPointer<qz::qzTriMesh> newMesh(const std::vector<tVector3f>& positions, const std::vector<std::uint32_t>& corners) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t v = 0; v < positions.size(); ++v) vertices->Position3(int(v)) = positions[v];
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(corners.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < corners.size(); ++i) (*indices)[int(i)] = std::int32_t(corners[i]);
  return new qz::qzTriMesh(vertices.get(), indices.get());
}

std::uint32_t triangleCount(const qz::qzTriMesh& mesh) {
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  return indices ? std::uint32_t(std::max(indices->GetIndexQuantity(), 0)) / 3 : 0;
}

/// marks[t] = test(corners of t) for the triangles naming vertices, false
/// for the others; one mark per triangle.
template <class Test> void markTriangles(const qz::qzTriMesh& mesh, std::vector<bool>& marks, Test test) {
  const qz::meshlib::tMeshTriangles triangles(mesh);
  marks.assign(triangles.count(), false);
  if (triangles.count() == 0) return;
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  for (std::uint32_t t = 0; t < triangles.count(); ++t)
    if (triangles.valid[t])
      marks[t] = test(vertices.Position3(int(triangles.corners[t][0])), vertices.Position3(int(triangles.corners[t][1])),
                      vertices.Position3(int(triangles.corners[t][2])));
}

void printLine(const char* text) { std::cout << text << std::endl; }

} // namespace

// Rounds up to a power of two, which remeshNode needs to halve a block evenly down to single
// cells. The shifts copy the highest set bit of m - 1 into all lower ones: 11 gives 10, then 15,
// then 16, while 16 stays 16. Zero is answered first, since m - 1 would wrap.
std::uint32_t qzSurfacicDistanceField::gridCellsPerAxis(std::uint32_t m) {
  if (m == 0) return 1;
  std::uint32_t n = m - 1;
  for (const int shift : {1, 2, 4, 8, 16}) n |= n >> shift;
  return n + 1;
}

// Lays a cube of n cells of side h about the box's centre and returns n, or 0 when there is no
// grid, in which case origin is not set. For offset 1 and a grown extent of 9, h is 0.8, m is 11
// and n is 16, a cube 12.8 wide.
std::uint64_t qzSurfacicDistanceField::computeGrid(const qzBBox& vertexBox, float offset, tVector3f& origin, float& h) {
  // h = 0 would make the cell count infinite.
  if (!(offset > 0.0f) || !std::isfinite(offset) || vertexBox.isEmpty()) return 0;
  const qzBBox box = vertexBox.grow(1.5f * offset);
  qzBBox::tAxis axis;
  const float E = box.getMaxExtent(axis);
  h = 0.8f * offset;
  const double m = std::floor(double(E / h + 0.5f));
  // The negated test also turns away NaN, and it bounds m before the cast to 32 bits.
  if (!(m <= double(kMaxCellsPerAxis))) return 0;
  const std::uint32_t n = gridCellsPerAxis(std::uint32_t(m));
  const float half = float(n) * h / 2.0f;
  origin = box.getCenter() - tVector3f(half, half, half);
  return n;
}

// Finds the zero of a potential taken as linear between a and b: pa = -1 and pb = 3 put it a
// quarter of the way from a. An infinite potential gives no slope, so the midpoint stands in;
// equal ones would divide by zero, so a far point is returned instead.
tVector3f qzSurfacicDistanceField::edgeCrossing(const tVector3f& a, const tVector3f& b, float pa, float pb) {
  if (pa == kInfinity || pb == kInfinity) return (a + b) * 0.5f;
  if (pb == pa) {
    const float far = Wm4::Math<float>::MAX_REAL;
    return tVector3f(far, far, far);
  }
  return (a * pb - b * pa) / (pb - pa);
}

// Numbers the cell's corners by bits (1 for x, 2 for y, 4 for z), sets a configuration bit for
// each negative potential and turns the table's row for it into triangles. A potential of exactly
// 0 counts as not negative.
void qzSurfacicDistanceField::meshVoxel(std::uint32_t i, std::uint32_t j, std::uint32_t k, const qzBBox& box,
                                        tEdgeVertices& vertices) const {
  tVector3f corners[8];
  float potentials[8];
  std::uint32_t configuration = 0;
  for (std::uint32_t c = 0; c < 8; ++c) {
    corners[c] = tVector3f((c & 1) ? box.xMax() : box.xMin(), (c & 2) ? box.yMax() : box.yMin(),
                           (c & 4) ? box.zMax() : box.zMin());
    potentials[c] = computePotential(corners[c]);
    if (potentials[c] < 0.0f) configuration |= 1u << c;
  }
  std::uint32_t count = 0;
  const std::uint32_t* edgeCorners = nullptr;
  const std::uint32_t* row = qzSurfacePolygonizer::GetCubePolygonConfiguration(configuration, count, edgeCorners);
  // Spares the map a second lookup when several triangles of this cell use the same edge.
  std::uint32_t cache[12];
  std::fill(std::begin(cache), std::end(cache), 0xFFFFFFFFu);
  for (std::uint32_t n = 0; n < 3 * count; ++n) {
    const std::uint32_t e = row[n];
    if (cache[e] == 0xFFFFFFFFu) {
      const std::uint32_t a = edgeCorners[2 * e], b = edgeCorners[2 * e + 1];
      const std::uint64_t axis = (a ^ b) == 1 ? 0 : ((a ^ b) == 2 ? 1 : 2);
      // Named by grid point and axis, an edge has the same key in the cells around it, provided
      // the table lists its low corner first. In cell (4, 0, 0) the edge from corner 1 to 3 gives
      // point (5, 0, 0) and axis 1; cell (5, 0, 0) reaches the same from corners 0 and 2.
      const std::uint64_t key = std::uint64_t(i + (a & 1)) | (std::uint64_t(j + ((a >> 1) & 1)) << 20) |
                                (std::uint64_t(k + ((a >> 2) & 1)) << 40) | (axis << 60);
      // The value offered is the index of the next position, so a position must be pushed exactly
      // when the key is new, or the two fall out of step.
      const auto [at, added] = vertices.vertexOfEdge.try_emplace(key, std::uint32_t(vertices.positions.size()));
      if (added)
        vertices.positions.push_back(edgeCrossing(corners[a], corners[b], potentials[a], potentials[b]));
      cache[e] = at->second;
    }
    vertices.corners.push_back(cache[e]);
  }
}

// Covers the cells from (i0, j0, k0) up to but not including (i1, j1, k1), splitting into eight
// until one cell is left. p0 and p1 are the block's share of the progress: the third child of the
// range 0 to 1 gets 0.25 to 0.375.
void qzSurfacicDistanceField::remeshNode(std::uint32_t i0, std::uint32_t j0, std::uint32_t k0, std::uint32_t i1,
                                         std::uint32_t j1, std::uint32_t k1, const tVector3f& origin, float h,
                                         tEdgeVertices& vertices, float p0, float p1) const {
  // Computed from the integer coordinates rather than by halving the parent's box, so cells that
  // share a corner get the same floats for it.
  const qzBBox box = qzBBox::Make(origin + tVector3f(float(i0), float(j0), float(k0)) * h,
                                  origin + tVector3f(float(i1), float(j1), float(k1)) * h);
  // The field's notifier, from a const operation.
  if (mProgressNotifier) mProgressNotifier->setCurrentStepProgress(double(p0));
  bool reached = false;
  // The surface lies mSurfaceOffset from the mesh, so a block with no triangle within that reach
  // cannot contain it; the extra hundredth leaves room for rounding.
  anyTriangleInBox(0, box.grow(1.01f * mSurfaceOffset), reached);
  if (!reached) return;
  // Testing x is enough, because blocks are cubes with a power of two cells per side.
  if (i0 + 1 >= i1) {
    meshVoxel(i0, j0, k0, box, vertices);
    return;
  }
  const std::uint32_t im = (i0 + i1) / 2, jm = (j0 + j1) / 2, km = (k0 + k1) / 2;
  // (low x, low y, low z), (low, high, low), (low, high, high), (low, low,
  // high), (high, low, high), (high, low, low), (high, high, low), (high,
  // high, high): the order numbers the output vertices.
  const bool highX[8] = {false, false, false, false, true, true, true, true};
  const bool highY[8] = {false, true, true, false, false, false, true, true};
  const bool highZ[8] = {false, false, true, true, true, false, false, true};
  const float s = (p1 - p0) / 8.0f;
  for (int c = 0; c < 8; ++c)
    remeshNode(highX[c] ? im : i0, highY[c] ? jm : j0, highZ[c] ? km : k0, highX[c] ? i1 : im, highY[c] ? j1 : jm,
               highZ[c] ? k1 : km, origin, h, vertices, p0 + float(c) * s, p0 + float(c + 1) * s);
}

// The cross product's length is twice the area, so dividing by the squared longest side gives
// height over longest side: base 10 and height 0.5 give 0.05, thin for a ratio of 0.1. Three
// coincident corners give 0 / 0, which compares false and leaves the mark off.
void qzSurfacicDistanceField::flagThinTriangles(const qz::qzTriMesh& mesh, float ratio, std::vector<bool>& marks) {
  markTriangles(mesh, marks, [ratio](const tVector3f& A, const tVector3f& B, const tVector3f& C) {
    const float longest = std::max({(B - A).SquaredLength(), (C - B).SquaredLength(), (A - C).SquaredLength()});
    return ratio > (B - A).Cross(C - B).Length() / longest;
  });
}

// Judges a triangle by its centroid alone. The search yields a squared distance, hence the root
// before it is compared with distance.
void qzSurfacicDistanceField::flagFarTriangles(const qz::qzTriMesh& mesh, std::vector<bool>& marks,
                                               float distance) const {
  markTriangles(mesh, marks, [&](const tVector3f& A, const tVector3f& B, const tVector3f& C) {
    tVector3f nearest;
    std::uint32_t triangle;
    return distance < std::sqrt(searchInSphere(centroid(A, B, C), 2.0f * mSurfaceOffset, nearest, triangle));
  });
}

// Partitions the index buffer in place and returns the length of the marked prefix. With marks
// (no, yes, no, yes) triangles 0 and 3 change places and 2 is returned. The marks are not permuted
// along, so the caller must compute them anew before using them with the new order.
std::uint32_t qzSurfacicDistanceField::moveFlaggedTrianglesFirst(qz::qzTriMesh& mesh, const std::vector<bool>& marks) {
  qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  const std::uint32_t T = std::min(indices && indices->getData() ? triangleCount(mesh) : 0u, std::uint32_t(marks.size()));
  const bool wide = T > 0 && indices->GetIndexType() == qz::qzIndexBuffer::IBT_32;
  const auto swapTriangles = [&](std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (wide)
        std::swap(indices->getData()[3 * a + k], indices->getData()[3 * b + k]);
      else
        std::swap(indices->GetShortData()[3 * a + k], indices->GetShortData()[3 * b + k]);
    }
  };
  std::uint32_t marked = 0;
  for (std::uint32_t t = 0; t < T; ++t) marked += marks[t] ? 1u : 0u;
  // The marks stay with the triangles' starting places.
  std::uint32_t low = 0, high = T;
  while (true) {
    while (low < high && marks[low]) ++low;
    while (high > low && !marks[high - 1]) --high;
    if (low + 1 >= high) break;
    swapTriangles(low++, --high);
  }
  return marked;
}

qz::qzPointer<qz::qzTriMesh> qzSurfacicDistanceField::remesh(std::uint32_t iterations, bool dualProjection) const {
  const float r = mSurfaceOffset;
  tVector3f origin;
  float h = 0.0f;
  const qzBBox vertexBox = getFiniteVertexBox();
  const std::uint64_t n = computeGrid(vertexBox, r, origin, h);
  if (n == 0) return newMesh({}, {});
  qzBBox::tAxis axis;
  // The same grown extent that computeGrid measured; the collapse tolerance e below is relative to
  // it.
  const float E = vertexBox.grow(1.5f * r).getMaxExtent(axis);

  qz::qzTimer timer(true);
  printLine("\rmeshing isosurface");
  tEdgeVertices store;
  remeshNode(0, 0, 0, std::uint32_t(n), std::uint32_t(n), std::uint32_t(n), origin, h, store, 0.0f, 1.0f);
  std::cout << "\rmarching cubes done in " << timer.getElapsedMs(true) << " ms" << std::endl;

  qz::qzPointer<qz::qzTriMesh> mesh = newMesh(store.positions, store.corners);
  store = tEdgeVertices();
  qzMeshProcessing::EraseComponentsWithInvertedNormals(*mesh);
  printLine("\rprojection");
  projectToSurface(*mesh, *this, 0, false, nullptr, 0);
  timer.snapTime();

  // Thin triangles lying on the field's mesh are protected: kept at the
  // front of the index buffer, a prefix of F triangles.
  std::vector<bool> marks;
  flagThinTriangles(*mesh, 0.1f, marks);
  {
    const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
    for (std::uint32_t t = 0; t < marks.size(); ++t) {
      if (!marks[t]) continue;
      // Potential plus r is the distance to the mesh: one corner farther off than a tenth of r is
      // enough to lose the protection.
      for (int k = 0; k < 3; ++k)
        if (computePotential(vertices.Position3(indices[int(3 * t) + k])) + r > 0.1f * r) marks[t] = false;
    }
  }
  unsigned int F = moveFlaggedTrianglesFirst(*mesh, marks);

  printLine("\rlocal refinement");
  const float e = 0.2f * r / E;
  // Shrinks by a quarter per round (0.11 r, 0.0825 r, about 0.062 r), so later rounds also refine
  // triangles that earlier ones accepted.
  float d = 0.11f * r;
  for (std::uint32_t k = 0; k < iterations; ++k) {
    std::cout << "\riteration " << k << std::endl;
    flagFarTriangles(*mesh, marks, d);
    {
      // Neither the protected triangles nor their neighbours across an
      // edge are refined.
      const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
      const auto corner = [&](std::uint32_t t, int c) { return std::uint32_t(indices[int(3 * t) + c]); };
      // With consistent winding, a neighbour runs along the shared edge the other way. A protected
      // triangle (1, 2, 3) stores (2, 1), (3, 2) and (1, 3); a neighbour (2, 1, 4) then finds its
      // own side (2, 1) in the set and loses its mark.
      std::set<std::pair<std::uint32_t, std::uint32_t>> reversed;
      for (std::uint32_t t = 0; t < F && t < marks.size(); ++t) {
        marks[t] = false;
        for (int c = 0; c < 3; ++c) reversed.emplace(corner(t, (c + 1) % 3), corner(t, c));
      }
      for (std::uint32_t t = 0; t < marks.size(); ++t)
        for (int c = 0; c < 3; ++c)
          if (reversed.count({corner(t, c), corner(t, (c + 1) % 3)})) marks[t] = false;
    }
    std::vector<bool> newMarks;
    // F goes in by address, so the call can change the length of the protected prefix; the loop
    // below and the next round read it afterwards.
    qzMeshProcessing::PartialMeshSubdivision(*mesh, marks, &newMarks, &F);
    for (std::uint32_t t = 0; t < F && t < newMarks.size(); ++t) newMarks[t] = false;
    printLine("\rprojection");
    projectToSurface(*mesh, *this, 0, false, nullptr, 0);
    printLine("\rlocal simplification");
    qzMeshProcessing::qzQuadricErrorMetric metric(0.002f);
    qzMeshProcessing::GenericEdgeCollapse(*mesh, metric, 0, e, &newMarks, mProgressNotifier);
    printLine("\rbackprojection");
    projectToSurface(*mesh, *this, 0, false, nullptr, 0);
    d *= 0.75f;
  }

  if (dualProjection) {
    printLine("dual projection");
    // The protected triangles keep their corners where they are.
    qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
    const std::uint32_t kept = std::min<std::uint32_t>(F, triangleCount(*mesh));
    std::vector<tVector3f> saved;
    // Saved per corner, so a shared vertex is stored several times with the same position and the
    // order of restoring does not matter. Vertices shared with unprotected triangles are held in
    // place too.
    for (std::uint32_t i = 0; i < 3 * kept; ++i) saved.push_back(vertices.Position3(indices[int(i)]));
    projectToSurface(*mesh, *this, 0, true, nullptr, 0);
    for (std::uint32_t i = 0; i < 3 * kept; ++i) vertices.Position3(indices[int(i)]) = saved[i];
  }
  std::cout << "projection done in: " << timer.getElapsedMs() << " ms." << std::endl;

  // The field mesh's layout, positions only; normals regenerated.
  const qz::qzVertexBuffer& positions = *mesh->getVertexBuffer();
  const qz::qzAttributes layout = mMesh->getVertexBuffer()->GetAttributes();
  qz::qzPointer<qz::qzVertexBuffer> output = new qz::qzVertexBuffer(layout, positions.GetVertexQuantity());
  if (layout.GetPositionChannels() >= 3 && output->GetVertexQuantity() == positions.GetVertexQuantity())
    for (int v = 0; v < positions.GetVertexQuantity(); ++v) output->Position3(v) = positions.Position3(v);
  // The vertex order is unchanged, so the index buffer still fits. positions refers to the buffer
  // replaced here and must not be read past this line.
  mesh->setVertexBuffer(output.get());
  if (layout.HasNormal()) mesh->GenerateNormals();
  return mesh;
}
