#pragma once

#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

/// What sampling the isolines hands to the graph stage. Nodes and edge
/// points are numbered apart, each in order of creation.
struct qzTriMeshQuadrangulizer::tIsolineSamples {
  using tLinks = std::set<std::pair<std::uint32_t, std::uint32_t>>;

  std::vector<Wm4::Vector3<float>> nodes;
  /// Per node, the unit normal of the triangle it was made in.
  std::vector<Wm4::Vector3<float>> nodeNormals;
  std::vector<Wm4::Vector3<float>> edgePoints;
  /// (edge point, edge point).
  tLinks edgeLinks;
  /// (node, edge point).
  tLinks mixedLinks;
  /// (node, node).
  tLinks nodeLinks;
};
