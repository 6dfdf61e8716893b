#pragma once

// What the tetrahedralisation tests share: buffers of given positions, the
// lines written, an independent check of a finished store and a reader of
// the diagnostic OBJ meshes.

#include "processing/qzDelaunayTetrahedralizer.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace delaunaytest {

using qz::meshlib::qzDelaunayTetrahedralizer;
using qz::meshlib::qzTetrahedronStore;
using qz::meshlib::tTetrahedron;

inline qz::qzPointer<qz::qzVertexBuffer>
makeBuffer(const std::vector<std::array<float, 3>>& positions) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> buffer = new qz::qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i)
    buffer->Position3(int(i)) =
        Wm4::Vector3<float>(positions[i][0], positions[i][1], positions[i][2]);
  return buffer;
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int errorLines(const std::string& text) {
  int count = 0;
  for (const std::string& line : linesOf(text))
    if (line.rfind("error", 0) == 0) ++count;
  return count;
}

/// The first fault of the finished tetrahedralisation, "none" when it is
/// sound: every record positively oriented, every link answered by a link
/// back across a face with the same three vertices, hull faces only on the
/// cube, and the volumes adding up to the cube's.
inline std::string storeFault(const qzDelaunayTetrahedralizer& tetrahedralizer) {
  const qzTetrahedronStore* store = tetrahedralizer.getStore();
  if (!store) return "no store";
  const auto& points = tetrahedralizer.getPoints();
  double volume = 0.0;
  for (std::int32_t index = 0; index <= store->getLast(); ++index) {
    const tTetrahedron& record = store->at(std::uint32_t(index));
    const double orientation = qzDelaunayTetrahedralizer::Orientation(record, points);
    if (!(orientation > 0.0)) return "record " + std::to_string(index) + " not positive";
    volume += orientation / 6.0;
    if (record.boundaryMask() != 0 || record.isMarked())
      return "record " + std::to_string(index) + " still marked";
    for (unsigned k = 0; k < 4; ++k) {
      const std::uint32_t link = record.mLink[k];
      if (link == tTetrahedron::kNoLink) {
        // A hull face lies on the cube: its three vertices are corners.
        for (unsigned c = 0; c < 4; ++c)
          if (c != k && record.vertex(int(c)) >= 8)
            return "record " + std::to_string(index) + " open inside";
        continue;
      }
      const std::uint32_t neighbour = tTetrahedron::LinkRecord(link);
      if (std::int32_t(neighbour) > store->getLast())
        return "record " + std::to_string(index) + " links past the end";
      const tTetrahedron& other = store->at(neighbour);
      if (other.mLink[tTetrahedron::LinkFace(link)] !=
          tTetrahedron::MakeLink(std::uint32_t(index), k))
        return "record " + std::to_string(index) + " link not answered";
      int shared = 0;
      for (unsigned c = 0; c < 4; ++c)
        for (unsigned d = 0; d < 4; ++d)
          if (c != k && d != tTetrahedron::LinkFace(link) &&
              record.vertex(int(c)) == other.vertex(int(d)))
            ++shared;
      if (shared != 3) return "record " + std::to_string(index) + " face not shared";
    }
  }
  const double side = double(1.01f) + 1.0;
  if (std::abs(volume - side * side * side) > 1e-9 * side * side * side)
    return "volume " + std::to_string(volume);
  return "none";
}

struct ObjMesh {
  std::vector<std::array<float, 3>> mPoints;
  std::vector<std::array<int, 3>> mTriangles; // 0-based
};

/// The "v" and "f" statements of an OBJ file of triangles.
inline ObjMesh readObj(const std::string& path) {
  ObjMesh mesh;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "v") {
      std::array<float, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      mesh.mPoints.push_back(p);
    } else if (keyword == "f") {
      std::array<int, 3> t{};
      words >> t[0] >> t[1] >> t[2];
      for (int& corner : t) --corner;
      mesh.mTriangles.push_back(t);
    }
  }
  return mesh;
}

} // namespace delaunaytest
