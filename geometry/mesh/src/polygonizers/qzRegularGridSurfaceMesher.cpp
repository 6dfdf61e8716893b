/*
 * Turns a point set surface into a triangle mesh on a regular grid. The cells that hold points are
 * found first, and the sign of the surface's potential at their eight corners becomes a bit mask
 * per cell. From these seeds the set of cells grows across faces whose corners differ in sign. A
 * table then turns each mask into triangles whose vertices lie on cell edges, and bisection moves
 * each vertex along its edge to the sign change. Cells and lattice corners share one packed key of
 * 10 bits per axis, which limits the grid to 1024 cells a side.
 */
#include <qzMeshLib/qzRegularGridSurfaceMesher.h>

#include <qzMeshLib/qzPointSetQuery.h>
#include <qzMeshLib/qzPointSetSurface.h>
#include <qzMeshLib/qzRadixSort.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <utility>
#include <vector>

using tVector = Wm4::Vector3<float>;

namespace {

// Each coordinate must be below 1024, or it spills into the next axis. (3, 2, 1) packs to 3 + 2048
// + 1048576 = 1050627. Ascending keys run through x fastest and z slowest.
std::uint32_t packKey(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x | (y << 10) | (z << 20); }
std::uint32_t keyX(std::uint32_t key) { return key & 1023u; }
std::uint32_t keyY(std::uint32_t key) { return (key >> 10) & 1023u; }
std::uint32_t keyZ(std::uint32_t key) { return (key >> 20) & 1023u; }

/// The grid of one run: N cells per axis of width s / N over the cube of
/// side s centred on c.
struct tGrid {
  // N is a power of two, and M = N - 1 is the highest cell coordinate.
  std::uint32_t N = 2, M = 1;
  tVector c;
  float s = 0.0f;

  // Coordinates run from 0 to N, from one side of the cube to the other. With N = 4, s = 8 and a
  // centre at 0, i = 1 lies at (0.25 - 0.5) * 8 = -2.
  tVector lattice(std::uint32_t i, std::uint32_t j, std::uint32_t k) const {
    const float n = float(N);
    return c + tVector((float(i) / n - 0.5f) * s, (float(j) / n - 0.5f) * s, (float(k) / n - 0.5f) * s);
  }
  tVector lattice(std::uint32_t key) const { return lattice(keyX(key), keyY(key), keyZ(key)); }
  /// The cell coordinate of one axis; a value that is not below M, negative
  /// or not a number (a zero side) goes to M, tested before the cast.
  std::uint32_t cell(float p, float centre) const {
    // The inverse of lattice(): with N = 4, s = 8 and centre 0, p = -2 gives -1 + 2 = 1.
    const float v = (p - centre) * float(N) / s + float(N / 2);
    if (!(v < float(M)) || v < 0.0f) return M;
    return std::uint32_t(v);
  }
  /// Corner b of a cell, each coordinate limited to M.
  std::uint32_t corner(std::uint32_t cellKey, unsigned b) const {
    // Bits 0, 1 and 2 of b choose the upper side in x, y and z. The limit keeps the key valid:
    // with N = 1024 a coordinate of 1024 would carry into the next axis.
    return packKey(std::min(keyX(cellKey) + (b & 1u), M), std::min(keyY(cellKey) + ((b >> 1) & 1u), M),
                   std::min(keyZ(cellKey) + ((b >> 2) & 1u), M));
  }
};

/// Faces of a cell: the corner bits on that side and the key step to the
/// neighbour across it.
struct tFace {
  std::uint32_t bits;
  std::int64_t step;
  unsigned axis;
  bool upper;
};
// 0x55 selects corners 0, 2, 4 and 6, whose x bit is clear, hence the lower x side; 0xAA selects
// the other four. The steps match the key layout, so 1024 moves one cell in y.
constexpr tFace kFaces[6] = {{0x55u, -1, 0, false},        {0xAAu, 1, 0, true},
                             {0x33u, -1024, 1, false},     {0xCCu, 1024, 1, true},
                             {0x0Fu, -(1 << 20), 2, false}, {0xF0u, 1 << 20, 2, true}};

// Flood fill over grid cells. A cell enters mCells once, before it is queued in mPending, so the
// growth ends. The surface, monitor and grid are held by reference and must outlive the run.
class tGridRun {
public:
  tGridRun(const qzPointSetSurface& surface, qz::qzProgressMonitorable& progress, const tGrid& grid)
      : mSurface(surface), mProgress(progress), mGrid(grid) {}

  /// Grows from the cells of `occupied` (with their masks) until no cell is
  /// added.
  void grow(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& occupied) {
    // All seeds are entered before the first is expanded, so that a seed next to another is not
    // queued as a new cell.
    for (const auto& [key, mask] : occupied) mCells.emplace(key, mask);
    for (std::size_t i = 0; i < occupied.size(); ++i) {
      mProgress.setProgressValue(float(i) / float(occupied.size()));
      expand(occupied[i].first, occupied[i].second);
    }
    for (unsigned wave = 0; !mPending.empty(); ++wave) {
      std::cout << "iteration :" << wave << std::endl;
      // The size is fixed here because expand() appends to the same queue; cells added now belong
      // to the next wave.
      const std::size_t W = mPending.size();
      for (std::size_t item = 0; item < W; ++item) {
        mProgress.setProgressValue(float(item) / float(W));
        const auto [key, mask] = mPending.front();
        mPending.pop_front();
        const float centre = mSurface.computePotential(mGrid.lattice(keyX(key), keyY(key), keyZ(key)) +
                                                       tVector(0.5f, 0.5f, 0.5f) * (mGrid.s / float(mGrid.N)));
        // Infinite: too few points support the centre, the sampled region
        // ends here.
        if (std::fabs(centre) == std::numeric_limits<float>::infinity()) continue;
        // A cell skipped above is not expanded but stays in mCells, so it still takes part in the
        // triangulation.
        expand(key, mask);
      }
    }
  }

  const std::map<std::uint32_t, std::uint8_t>& cells() const { return mCells; }

private:
  void expand(std::uint32_t key, std::uint8_t mask) {
    const std::uint32_t coordinates[3] = {keyX(key), keyY(key), keyZ(key)};
    for (const tFace& face : kFaces) {
      const std::uint32_t side = mask & face.bits;
      // Only a face with mixed signs is crossed. Mask 0x01 gives 0x01 on the lower x face, which
      // is mixed, and 0 on the upper one, which is skipped.
      if (side == 0 || side == face.bits) continue;
      // Tested before the step, since a key step past the border would borrow from or carry into
      // another axis.
      if (face.upper ? coordinates[face.axis] == mGrid.M : coordinates[face.axis] == 0) continue;
      const std::uint32_t neighbour = std::uint32_t(std::int64_t(key) + face.step);
      if (mCells.count(neighbour)) continue;
      std::uint8_t neighbourMask = 0;
      for (unsigned b = 0; b < 8; ++b) {
        // The coordinates are passed unpacked because an upper corner may have the value N, which
        // does not fit a key when N is 1024.
        const tVector p = mGrid.lattice(keyX(neighbour) + (b & 1u), keyY(neighbour) + ((b >> 1) & 1u),
                                        keyZ(neighbour) + ((b >> 2) & 1u));
        if (mSurface.computePotential(p) > 0.0f) neighbourMask |= std::uint8_t(1u << b);
      }
      // Recorded at once rather than when taken from the queue, so that another cell of the same
      // wave does not add it again.
      mCells.emplace(neighbour, neighbourMask);
      mPending.emplace_back(neighbour, neighbourMask);
    }
  }

  const qzPointSetSurface& mSurface;
  qz::qzProgressMonitorable& mProgress;
  const tGrid& mGrid;
  std::map<std::uint32_t, std::uint8_t> mCells;
  std::deque<std::pair<std::uint32_t, std::uint8_t>> mPending;
};

qz::qzVertexBuffer* newVertices(int count) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  return new qz::qzVertexBuffer(layout, count);
}

} // namespace

qz::qzGeometry* qzRegularGridSurfaceMesher::computeMesh() {
  const qz::qzVertexBuffer* vertices = mSurface->getPointSet()->getVertices();
  const int count = vertices && vertices->getDataByte() ? vertices->GetVertexQuantity() : 0;
  if (count <= 0) return new qz::qzGeometry(newVertices(0), new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32));
  const bool sized = vertices->GetAttributes().HasPSize();

  tGrid grid;
  // At most 10 levels, because a key has 10 bits per axis.
  const unsigned level = std::clamp(mDepth, 1u, 10u);
  grid.N = 1u << level;
  grid.M = grid.N - 1;
  tVector low(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::infinity());
  tVector high = -low;
  for (int i = 0; i < count; ++i) {
    const tVector p = vertices->Position3(i);
    const float size = sized ? vertices->PSize1(i) : 0.0f;
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a] - size);
      high[a] = std::max(high[a], p[a] + size);
    }
  }
  grid.c = (low + high) * 0.5f;
  // The largest extent makes the grid a cube. It is 0 for a single point without size, a case that
  // cell() handles.
  grid.s = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});

  // Occupied cells, sorted and without repeats.
  std::vector<std::uint64_t> records(static_cast<std::size_t>(count)), scratch(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const tVector p = vertices->Position3(i);
    records[std::size_t(i)] =
        packKey(grid.cell(p[0], grid.c[0]), grid.cell(p[1], grid.c[1]), grid.cell(p[2], grid.c[2]));
  }
  RadixSortByKey32(records.data(), records.size(), scratch.data());
  std::vector<std::uint32_t> occupied;
  for (const std::uint64_t record : records)
    if (occupied.empty() || occupied.back() != std::uint32_t(record)) occupied.push_back(std::uint32_t(record));
  const std::size_t C = occupied.size();

  // Corner signs: every lattice corner of the occupied cells once, through
  // the (cell, corner) entries sorted by corner.
  records.resize(8 * C);
  scratch.resize(8 * C);
  for (std::size_t cell = 0; cell < C; ++cell)
    for (unsigned b = 0; b < 8; ++b)
      records[8 * cell + b] = (std::uint64_t(cell) << 32) | grid.corner(occupied[cell], b);
  // The corner key in the low half is what is sorted by; the cell's index travels along in the
  // high half. Equal corners become neighbours, so the potential is evaluated once for each.
  RadixSortByKey32(records.data(), records.size(), scratch.data());
  std::vector<std::uint8_t> masks(C, 0);
  for (std::size_t first = 0; first < records.size();) {
    const std::uint32_t corner = std::uint32_t(records[first]);
    std::size_t last = first;
    while (last < records.size() && std::uint32_t(records[last]) == corner) ++last;
    setProgressValue(float(first) * 0.125f / float(C));
    if (mSurface->computePotential(grid.lattice(corner)) > 0.0f)
      for (std::size_t e = first; e < last; ++e) {
        const std::size_t cell = std::size_t(records[e] >> 32);
        const std::uint32_t key = occupied[cell];
        // The offset of the corner within the cell gives its bit: corner (4, 2, 1) of cell (3, 2,
        // 0) is 1 + 0 + 4 = 5.
        const unsigned bit = (keyX(corner) - keyX(key)) + 2 * (keyY(corner) - keyY(key)) + 4 * (keyZ(corner) - keyZ(key));
        masks[cell] |= std::uint8_t(1u << bit);
      }
    first = last;
  }

  std::vector<std::pair<std::uint32_t, std::uint8_t>> seeds(C);
  for (std::size_t cell = 0; cell < C; ++cell) seeds[cell] = {occupied[cell], masks[cell]};
  tGridRun run(*mSurface, *this, grid);
  run.grow(seeds);

  // Triangles in ascending cell order; vertices numbered by first use.
  std::uint32_t noTriangles = 0;
  const std::uint32_t* edges = nullptr;
  for (const auto& [key, mask] : run.cells()) {
    std::uint32_t n = 0;
    // This pass only counts triangles for the reservation. The table is indexed by the corners
    // whose potential is not positive, so mask 0x01 looks up 0xFE.
    GetCubePolygonConfiguration(~std::uint32_t(mask) & 0xFFu, n, edges);
    noTriangles += n;
  }
  std::map<std::uint64_t, std::uint32_t> edgeVertices;
  std::vector<std::int32_t> indices;
  indices.reserve(3 * std::size_t(noTriangles));
  for (const auto& [key, mask] : run.cells()) {
    std::uint32_t corners[8];
    for (unsigned b = 0; b < 8; ++b) corners[b] = grid.corner(key, b);
    std::uint32_t n = 0;
    const std::uint32_t* row = GetCubePolygonConfiguration(~std::uint32_t(mask) & 0xFFu, n, edges);
    for (std::uint32_t e = 0; e < 3 * n; ++e) {
      const std::uint32_t* ends = edges + 2 * row[e];
      // Built from lattice corners instead of the cell, so that cells sharing an edge, with its
      // ends in the same order, find the same vertex. Ends 1 and 1025 give (1025 << 32) | 1.
      const std::uint64_t edgeKey = (std::uint64_t(corners[ends[1]]) << 32) | corners[ends[0]];
      // For a known edge emplace changes nothing and returns the earlier number; a new one gets
      // the next free number.
      const auto [at, added] = edgeVertices.emplace(edgeKey, std::uint32_t(edgeVertices.size()));
      indices.push_back(std::int32_t(at->second));
    }
  }

  std::cout << "searching precise surface position" << std::endl;
  auto* indexBuffer = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*indexBuffer)[int(i)] = indices[i];
  qz::qzVertexBuffer* output = newVertices(int(edgeVertices.size()));
  std::size_t done = 0;
  for (const auto& [edgeKey, vertex] : edgeVertices) {
    setProgressValue(float(done++) / float(edgeVertices.size()));
    tVector p0 = grid.lattice(std::uint32_t(edgeKey)), p1 = grid.lattice(std::uint32_t(edgeKey >> 32));
    float f0 = mSurface->computePotential(p0);
    // Ten halvings leave 1/1024 of the edge. p0 moves only to points with the sign of f0, so the
    // sign change stays between p0 and p1; a zero at m moves p1 instead.
    for (int step = 0; step < 10; ++step) {
      const tVector m = (p0 + p1) * 0.5f;
      const float fm = mSurface->computePotential(m);
      if (fm * f0 > 0.0f) {
        p0 = m;
        f0 = fm;
      } else {
        p1 = m;
      }
    }
    output->Position3(int(vertex)) = (p0 + p1) * 0.5f;
  }
  std::cout << "done" << std::endl;
  return new qz::qzGeometry(output, indexBuffer);
}
