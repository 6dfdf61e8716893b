#pragma once

// The samples of one split cell on the lattice of its eight children's
// grids: (2n - 1)^3 points per cell of n samples an edge, the cell's own
// grid every other one, and the faces, edges and corners that siblings
// share. A child takes a grid point from here when the cell or an earlier
// sibling sampled that very world position (compared bit for bit), so the
// construction asks the field once per point where the grids meet.
// Owned by the build context, one per level; one thread.

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

class tSharedSampleLattice {
public:
  /// The largest n whose lattice is kept: beyond, every grid is sampled
  /// in full (the lattice would take megabytes per level).
  static constexpr std::uint32_t kLargestN = 17;

  /// n samples per cell edge, 2 to kLargestN; empty.
  explicit tSharedSampleLattice(std::uint32_t n);

  /// Forgets every sample (a new cell is split).
  void clear() { ++mEpoch; }
  /// The lattice point of grid point i of child (octant) child, i as in
  /// the cell grid: x fastest, then y, then z.
  std::uint32_t childPoint(unsigned child, std::uint32_t i) const;
  /// The lattice point of grid point i of the split cell itself.
  std::uint32_t ownPoint(std::uint32_t i) const;

  /// The potential and gradient stored at point for position; false when
  /// none is stored there, or for another position.
  bool find(std::uint32_t point, const Wm4::Vector3<float>& position, float& potential,
            Wm4::Vector3<float>& gradient) const;
  void store(std::uint32_t point, const Wm4::Vector3<float>& position, float potential,
             const Wm4::Vector3<float>& gradient);

private:
  struct tEntry {
    Wm4::Vector3<float> position;
    float potential;
    Wm4::Vector3<float> gradient;
    /// Stored since the last clear when equal to mEpoch.
    std::uint32_t epoch = 0;
  };
  std::uint32_t point(const std::uint32_t q[3]) const;

  std::uint32_t mN;
  std::uint32_t mSide;
  std::uint32_t mEpoch = 1;
  std::vector<tEntry> mEntries;
};
