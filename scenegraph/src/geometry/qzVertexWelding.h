#pragma once

// Welding of close positions through hashed grids, private to the library:
// the engine of qzMeshUtils::MergeNodeGeometries.

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz::geometry {

/// The groups of a weld: the output vertex of every input position and the
/// mean position of every output vertex.
struct WeldGroups {
  std::vector<std::int32_t> outputOf;
  std::vector<Wm4::Vector3<float>> means;
};

/// Positions closer than `distance` are welded, transitively: eight grids
/// of cells 2 x distance wide, shifted by half a cell along every
/// combination of axes, hash the positions; a radix sort brings equal cell
/// keys together and only those are compared. `low` is the least corner of
/// the positions' box. A group is named by a member (a position's own group
/// is named by it; a group absorbed by another takes that one's name) and
/// the output vertices follow the names in increasing order. A distance
/// that is not above 0 or not finite welds nothing.
WeldGroups weldPositions(const std::vector<Wm4::Vector3<float>>& positions, const Wm4::Vector3<float>& low,
                         float distance);

} // namespace qz::geometry
