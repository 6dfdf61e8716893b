// One-to-four splitting of chosen triangles, with their neighbours split
// just enough that no vertex hangs on a side.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzMeshCompaction.h"
#include "processing/qzTriangleList.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <array>
#include <iostream>
#include <map>
#include <utility>

// Marked triangles become four. An unmarked one becomes 1 plus the number of its sides that carry
// a midpoint, so it may also reach four. `splitFlags` describes output triangles, and
// `trackedTriangle` goes in as an old index and comes out as a new one. On the early returns
// neither is touched.
void qzMeshProcessing::PartialMeshSubdivision(qz::qzTriMesh& mesh, const std::vector<bool>& marked,
                                              std::vector<bool>* splitFlags, unsigned int* trackedTriangle) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "PartialMeshSubdivision", list)) return;
  if (marked.size() != list.triangles) {
    std::cout << "PartialMeshSubdivision: " << marked.size() << " marks for " << list.triangles << " triangles"
              << std::endl;
    return;
  }
  using tSide = std::pair<std::uint32_t, std::uint32_t>;
  const auto side = [](std::uint32_t a, std::uint32_t b) { return a < b ? tSide(a, b) : tSide(b, a); };
  std::map<tSide, std::uint32_t> midpoints;
  std::vector<std::uint32_t> pieces(list.triangles, 1);
  std::size_t output = list.triangles;
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    if (!marked[t]) continue;
    pieces[t] = 4;
    output += 3;
    const std::uint32_t* c = list.corners + 3 * t;
    // The number is computed before emplace inserts, and a side already present changes nothing,
    // so numbering has no gaps. With 4 vertices and marked triangles (0,1,2) and (2,1,3), sides
    // 0-1, 1-2 and 2-0 get 4, 5 and 6; the second triangle finds 1-2 there and adds 7 and 8.
    for (int k = 0; k < 3; ++k)
      midpoints.emplace(side(c[k], c[(k + 1) % 3]), list.vertices + std::uint32_t(midpoints.size()));
  }
  const auto midpoint = [&](std::uint32_t a, std::uint32_t b) -> const std::uint32_t* {
    const auto at = midpoints.find(side(a, b));
    return at == midpoints.end() ? nullptr : &at->second;
  };
  // Needs a pass of its own, as a marked triangle with a higher number may put a midpoint on this
  // one's side. Unmarked triangles add no midpoints, so the splitting doesn't spread further.
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    if (marked[t]) continue;
    const std::uint32_t* c = list.corners + 3 * t;
    for (int k = 0; k < 3; ++k)
      if (midpoint(c[k], c[(k + 1) % 3])) {
        ++pieces[t];
        ++output;
      }
  }

  const qz::qzVertexBuffer& source = *mesh.getVertexBuffer();
  const qz::qzAttributes& layout = source.GetAttributes();
  const bool colours = layout.HasColor(0);
  const qz::qzPointer<qz::qzVertexBuffer> vertices =
      new qz::qzVertexBuffer(layout, int(list.vertices + midpoints.size()));
  for (std::uint32_t v = 0; v < list.vertices; ++v) {
    vertices->Position3(int(v)) = source.Position3(int(v));
    // Old colours are not kept: original vertices turn red and midpoints cyan, which shows where
    // the mesh was split.
    if (colours) vertices->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
  }
  for (const auto& [ends, m] : midpoints) {
    vertices->Position3(int(m)) = (source.Position3(int(ends.first)) + source.Position3(int(ends.second))) * 0.5f;
    if (colours) vertices->Color3(0, int(m)) = Wm4::ColorRGB(0.0f, 1.0f, 1.0f);
  }
  // Everything starts as split, and only triangles passed through whole clear their flag.
  if (splitFlags) splitFlags->assign(output, true);

  std::vector<std::uint32_t> corners;
  corners.reserve(3 * output);
  const auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { corners.insert(corners.end(), {a, b, c}); };
  // One past the last output triangle, which is what the caller gets back if the index it passed
  // names no triangle.
  std::size_t tracked = output;
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = list.corners + 3 * t;
    // The next triangle to be emitted has this number, so a split triangle is tracked by its first
    // piece.
    if (trackedTriangle && *trackedTriangle == t) tracked = corners.size() / 3;
    // The corners turned, keeping the winding, so that the side a-b is the
    // first whose having a midpoint is `split`.
    const auto rotated = [&](bool split) {
      // Side 2 is assumed without a test, so some side must match `split`; the piece counts 2 and
      // 3 guarantee that.
      int first = 2;
      if (bool(midpoint(c[0], c[1])) == split) first = 0;
      else if (bool(midpoint(c[1], c[2])) == split) first = 1;
      return std::array<std::uint32_t, 3>{c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
    };
    switch (pieces[t]) {
    case 1:
      if (splitFlags) (*splitFlags)[corners.size() / 3] = false;
      emit(c[0], c[1], c[2]);
      break;
    case 2: {
      // For corners (7,8,9) with midpoint m on 8-9 this gives a = 8, b = 9, cc = 7, and the pieces
      // (8,m,7) and (m,9,7).
      const auto [a, b, cc] = rotated(true);
      const std::uint32_t m = *midpoint(a, b);
      emit(a, m, cc);
      emit(m, b, cc);
      break;
    }
    case 3: {
      // Here a-b is the one side without a midpoint. The corner at cc is cut off, and the
      // remaining quad is divided from a to the midpoint of b-cc.
      const auto [a, b, cc] = rotated(false);
      const std::uint32_t mbc = *midpoint(b, cc), mca = *midpoint(cc, a);
      emit(a, b, mbc);
      emit(a, mbc, mca);
      emit(mbc, cc, mca);
      break;
    }
    default: {
      // Reached by marked triangles and by unmarked ones with three split neighbours; in both
      // cases all three midpoints exist. The middle piece comes last.
      const std::uint32_t m01 = *midpoint(c[0], c[1]), m12 = *midpoint(c[1], c[2]), m20 = *midpoint(c[2], c[0]);
      emit(c[0], m01, m20);
      emit(m01, c[1], m12);
      emit(m12, c[2], m20);
      emit(m01, m12, m20);
    }
    }
  }
  if (trackedTriangle) *trackedTriangle = unsigned(tracked);
  const qz::qzPointer<qz::qzIndexBuffer> indices = qz::meshlib::makeIndexBuffer(corners);
  mesh.setIndexBuffer(indices.get());
  mesh.setVertexBuffer(vertices.get());
}
