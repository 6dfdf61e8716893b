// The generic hull of a depth cube: each of the six maps is cut into square
// blocks, the sample of each block farthest from the centre (pulled in to
// the limiting sphere) becomes one vertex of that face's grid, the grids are
// triangulated cell by cell along the diagonal that keeps the surface convex
// where it can, and stitched along the twelve cube edges and at the eight
// cube corners into one closed mesh, star-shaped around the centre.

#include <qzSceneGraph/qzGenericHull.h>

#include "qzDepthCube.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace qz {

namespace {

using geometry::tPoint3;
using geometry::toDouble;
using geometry::toFloat;
using tVector = Wm4::Vector3<float>;

// One end of a seam strip: the grid position of step k on a face, as
// row = rowN * n + rowK * k and column = columnN * n + columnK * k.
struct SeamEnd {
  int face, rowN, rowK, columnN, columnK;
};
struct Seam {
  SeamEnd a, b;
};

// The twelve cube edges, in the order of their strips in the index buffer.
// Faces 0, 2, 1, 3 form the ring around Y; 4 and 5 are its caps.
constexpr SeamEnd kColumnNRowK{0, 0, 1, 1, 0}, kColumn0RowK{0, 0, 1, 0, 0}, kRow0ColumnK{0, 0, 0, 0, 1},
    kRowNColumnNMinusK{0, 1, 0, 1, -1}, kColumnNRowNMinusK{0, 1, -1, 1, 0}, kRowNColumnK{0, 1, 0, 0, 1},
    kRow0ColumnNMinusK{0, 0, 0, 1, -1};
constexpr SeamEnd on(int face, SeamEnd end) { return {face, end.rowN, end.rowK, end.columnN, end.columnK}; }
constexpr Seam kSeams[12] = {
    {on(0, kColumnNRowK), on(2, kColumn0RowK)},       {on(2, kColumnNRowK), on(1, kColumn0RowK)},
    {on(1, kColumnNRowK), on(3, kColumn0RowK)},       {on(3, kColumnNRowK), on(0, kColumn0RowK)},
    {on(0, kRow0ColumnK), on(4, kColumn0RowK)},       {on(1, kRow0ColumnK), on(4, kColumnNRowNMinusK)},
    {on(0, kRowNColumnNMinusK), on(5, kColumn0RowK)}, {on(1, kRowNColumnNMinusK), on(5, kColumnNRowNMinusK)},
    {on(2, kRow0ColumnK), on(4, kRowNColumnK)},       {on(3, kRow0ColumnK), on(4, kRow0ColumnNMinusK)},
    {on(3, kRowNColumnNMinusK), on(5, kRowNColumnK)}, {on(2, kRowNColumnNMinusK), on(5, kRow0ColumnNMinusK)},
};

void widen(tVector& boxMin, tVector& boxMax, const tVector& p) {
  for (int k = 0; k < 3; ++k) {
    boxMin[k] = std::min(boxMin[k], p[k]);
    boxMax[k] = std::max(boxMax[k], p[k]);
  }
}

// Whether c lies on the positive side of triangle (a, b, e), that is the
// triangle, wound (b - a) x (e - a), faces away from c.
bool positiveSide(const tVector& a, const tVector& b, const tVector& e, const tVector& c) {
  const tPoint3 pa = toDouble(a);
  return (toDouble(e) - pa).Cross(toDouble(b) - pa).Dot(toDouble(c) - pa) > 0;
}

struct BlockSample {
  std::uint32_t column = 0, row = 0;
  double depth = 0.0;
};

} // namespace

qzPointer<qzTriMesh> qzGenericHull::ComputeHullFromDepthCubeMap(std::span<const tDepthView> views,
                                                                std::uint64_t blockSize, const tConeHull& cone,
                                                                float offset, Wm4::Vector3<float>& boxMin,
                                                                Wm4::Vector3<float>& boxMax) {
  static const char* const operation = "qzGenericHull::ComputeHullFromDepthCubeMap";
  if (blockSize == 0) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr()) << operation << " : the block size is 0, the depth cube is refused";
    return {};
  }
  std::size_t d = 0;
  geometry::DepthProjection projections[6];
  if (!geometry::checkDepthCube(views, blockSize, operation, d, projections)) return {};
  const std::size_t s = d / blockSize, n = s - 1, s2 = s * s;
  const std::size_t vertexCount = 6 * s2 + 1, indexCount = 36 * n * n + 72 * n + 24;
  if (indexCount > std::size_t(INT_MAX)) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr())
        << operation << " : " << s << " blocks a side make more indices than a buffer holds, the depth cube is refused";
    return {};
  }

  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetColorChannels(0, 3);
  // The vertex buffer counts its bytes in an int: at one vertex per sample
  // of maps of 4096 x 4096 they would wrap around before the indices do.
  if (double(vertexCount) * double(layout.GetChannelQuantityByte()) > double(INT_MAX)) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr())
        << operation << " : " << s << " blocks a side make more vertex data than a buffer holds, the depth cube is refused";
    return {};
  }

  const tVector centreF = views[0].first->GetLocation();
  const tPoint3 centre = toDouble(centreF);
  const double radius = cone.mRadius;
  const double radius2 = radius * radius;
  const float infinity = std::numeric_limits<float>::infinity();
  tVector lo(infinity, infinity, infinity), hi(-infinity, -infinity, -infinity);

  qzPointer<qzVertexBuffer> vertices(new qzVertexBuffer(layout, int(vertexCount)));
  qzPointer<qzIndexBuffer> indices(new qzIndexBuffer(int(indexCount), qzIndexBuffer::IBT_32));
  std::int32_t* index = indices->getData();
  std::vector<std::uint64_t> remap(vertexCount);
  std::iota(remap.begin(), remap.end(), std::uint64_t(0));
  const std::uint64_t apex = vertexCount - 1;
  vertices->Position3(int(apex)) = centreF - (0.001f * cone.mRadius) * cone.mAxis;

  const auto vertexAt = [&](std::size_t face, std::size_t row, std::size_t column) {
    return std::int32_t(face * s2 + row * s + column);
  };
  const auto position = [&](std::int32_t v) -> tVector& { return vertices->Position3(v); };
  const auto triangle = [&](std::size_t at, std::int32_t a, std::int32_t b, std::int32_t c) {
    index[at] = a;
    index[at + 1] = b;
    index[at + 2] = c;
  };

  std::vector<BlockSample> blocks(s2);
  const double cosHalfAngle = std::cos(double(cone.mHalfAngle));
  const tPoint3 axis = toDouble(cone.mAxis);
  for (std::size_t f = 0; f < 6; ++f) {
    const geometry::DepthProjection& projection = projections[f];
    const tPoint3 location = toDouble(views[f].first->GetLocation());
    const std::vector<double>& depths = views[f].second;

    // Block pass: the sample farthest from the camera, samples beyond the
    // sphere pulled onto it; the first in scan order wins among equals.
    for (std::size_t bx = 0; bx < s; ++bx)
      for (std::size_t by = 0; by < s; ++by) {
        BlockSample kept{std::uint32_t(bx * blockSize), std::uint32_t(by * blockSize),
                         depths[bx * blockSize + by * blockSize * d]};
        double keptQ = -2.0;
        tPoint3 keptPoint = projection.samplePoint(kept.column, kept.row, d, kept.depth);
        for (std::size_t c = bx * blockSize; c < (bx + 1) * blockSize; ++c)
          for (std::size_t r = by * blockSize; r < (by + 1) * blockSize; ++r) {
            double depth = depths[c + r * d];
            tPoint3 x = projection.samplePoint(c, r, d, depth);
            double q = (x - location).SquaredLength();
            if (q > radius2) {
              x = location + (x - location) * (radius / std::sqrt(q));
              depth = projection.depthOf(x);
              q = radius2;
            }
            widen(lo, hi, toFloat(x));
            if (q > keptQ) {
              keptQ = q;
              kept = {std::uint32_t(c), std::uint32_t(r), depth};
              keptPoint = x;
            }
          }
        blocks[by * s + bx] = kept;
        position(vertexAt(f, by, bx)) = toFloat(keptPoint);
      }

    // Cells: split along the diagonal that leaves both triangles facing
    // away from the centre, else along the other one.
    const std::size_t faceStart = 6 * n * n * f;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        const std::int32_t ll = vertexAt(f, i, j), lr = ll + 1, ul = ll + std::int32_t(s), ur = ul + 1;
        const std::size_t at = faceStart + 6 * (i * n + j);
        if (positiveSide(position(ll), position(ul), position(lr), centreF) &&
            positiveSide(position(lr), position(ul), position(ur), centreF)) {
          triangle(at, ll, ul, lr);
          triangle(at + 3, lr, ul, ur);
        } else {
          triangle(at, ll, ul, ur);
          triangle(at + 3, lr, ll, ur);
        }
      }

    // Final positions: cut off by the cone, then out by the offset.
    for (std::size_t i = 0; i < s; ++i)
      for (std::size_t j = 0; j < s; ++j) {
        const BlockSample& kept = blocks[i * s + j];
        tPoint3 x = projection.samplePoint(kept.column, kept.row, d, kept.depth);
        const double r = (x - centre).Length();
        const double along = (x - centre).Dot(axis);
        if (r > radius) x = centre + (x - centre) * (radius / r);
        const std::int32_t v = vertexAt(f, i, j);
        if (cosHalfAngle > along / r) remap[std::size_t(v)] = apex;
        const double pushed = (x - centre).Length();
        if (pushed > 0) x = centre + (x - centre) * ((pushed + offset) / pushed);
        position(v) = toFloat(x);
      }
  }

  // Seams along the cube edges, then the corner triangles.
  const std::size_t seamStart = 36 * n * n;
  const auto seamVertex = [&](const SeamEnd& end, std::size_t k) {
    const std::ptrdiff_t row = std::ptrdiff_t(end.rowN) * std::ptrdiff_t(n) + end.rowK * std::ptrdiff_t(k);
    const std::ptrdiff_t column = std::ptrdiff_t(end.columnN) * std::ptrdiff_t(n) + end.columnK * std::ptrdiff_t(k);
    return vertexAt(std::size_t(end.face), std::size_t(row), std::size_t(column));
  };
  for (std::size_t m = 0; m < 12; ++m)
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t a0 = seamVertex(kSeams[m].a, k), a1 = seamVertex(kSeams[m].a, k + 1);
      const std::int32_t b0 = seamVertex(kSeams[m].b, k), b1 = seamVertex(kSeams[m].b, k + 1);
      const std::size_t at = seamStart + 6 * (m * n + k);
      triangle(at, a0, a1, b0);
      triangle(at + 3, b0, a1, b1);
    }
  const std::size_t ring[5] = {0, 2, 1, 3, 0};
  const std::size_t capBottom[4][2] = {{n, 0}, {n, n}, {0, n}, {0, 0}};
  const std::size_t capTop[4][2] = {{0, 0}, {0, n}, {n, n}, {n, 0}};
  const std::size_t cornerStart = 36 * n * n + 72 * n;
  for (std::size_t j = 0; j < 4; ++j) {
    triangle(cornerStart + 6 * j, vertexAt(ring[j], 0, n), vertexAt(ring[j + 1], 0, 0),
             vertexAt(4, capBottom[j][0], capBottom[j][1]));
    triangle(cornerStart + 6 * j + 3, vertexAt(ring[j + 1], n, 0), vertexAt(ring[j], n, n),
             vertexAt(5, capTop[j][0], capTop[j][1]));
  }

  // Colours: grey, the borders of the face grids blue, their corners red.
  for (std::size_t v = 0; v < vertexCount; ++v) vertices->Color3(0, int(v)) = Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
  for (std::size_t f = 0; f < 6; ++f)
    for (std::size_t i = 0; i < s; ++i)
      for (std::size_t j = 0; j < s; ++j) {
        const bool rowBorder = i == 0 || i == n, columnBorder = j == 0 || j == n;
        if (rowBorder || columnBorder)
          vertices->Color3(0, vertexAt(f, i, j)) =
              rowBorder && columnBorder ? Wm4::ColorRGB(1.0f, 0.0f, 0.0f) : Wm4::ColorRGB(0.0f, 0.0f, 1.0f);
      }

  // The cone cut: cut-off vertices that share a triangle with a kept one
  // form the rim and move onto the cone at their height; the others fall
  // to the apex, and the triangles that collapse with them go.
  std::vector<char> flag(vertexCount, 1);
  for (std::size_t t = 0; t < indexCount; t += 3)
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t v = std::uint64_t(index[t + std::size_t(k)]);
      const std::uint64_t o1 = std::uint64_t(index[t + std::size_t((k + 1) % 3)]);
      const std::uint64_t o2 = std::uint64_t(index[t + std::size_t((k + 2) % 3)]);
      if (remap[v] != v && (remap[o1] == o1 || remap[o2] == o2)) flag[v] = 0;
    }
  const double coneSlope = std::tan(double(cone.mHalfAngle));
  for (std::size_t v = 0; v < vertexCount; ++v) {
    if (flag[v]) continue;
    const tPoint3 x = toDouble(position(std::int32_t(v)));
    const double h = axis.Dot(x - centre);
    const tPoint3 foot = centre + axis * h;
    tPoint3 out = x - foot;
    out.Normalize();
    position(std::int32_t(v)) = toFloat(foot + out * (h * coneSlope));
    remap[v] = v;
  }
  std::size_t keptIndices = 0;
  for (std::size_t t = 0; t < indexCount; t += 3) {
    const std::int32_t a = std::int32_t(remap[std::size_t(index[t])]);
    const std::int32_t b = std::int32_t(remap[std::size_t(index[t + 1])]);
    const std::int32_t c = std::int32_t(remap[std::size_t(index[t + 2])]);
    if (a == b || b == c || c == a) continue;
    triangle(keptIndices, a, b, c);
    keptIndices += 3;
  }
  indices->SetIndexQuantity(int(keptIndices));

  const tVector grow(offset, offset, offset);
  boxMin = lo - grow;
  boxMax = hi + grow;
  return qzPointer<qzTriMesh>(new qzTriMesh(vertices.get(), indices.get()));
}

} // namespace qz
