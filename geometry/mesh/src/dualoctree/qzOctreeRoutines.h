#pragma once

// Two small routines the octree's parts share.

#include <qzMeshLib/qzDualOctreeNode.h>

#include <cstdint>

/// The 16-bit dyadic position code of the lower coordinate j / 2^k of the
/// cell with heap index a = 2^k - 1 + j along one axis: 0 for j = 0, else,
/// with j / 2^k = (2m + 1) / 2^L reduced, m + 1 + 2^(L - 1).
std::uint16_t cornerPositionCode(std::uint32_t a);

/// Releases every children array below node (not node itself); each
/// child's destructor frees its leaf record.
void deleteSubtree(qzDualOctreeNode& node);
