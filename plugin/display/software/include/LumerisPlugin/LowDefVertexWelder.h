#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace kv::client {

/// Merges the duplicate vertices of the low-definition model in place.
/// Positions are quantised to 18 bits per axis over the model's box (scale
/// 262,143 / largest extent); vertices with the same quantised position,
/// the same fog value (the instance id, low 24 bits) and the same texture u
/// of set 0 (low 24 bits) become one vertex at the mean of their positions,
/// represented by the smallest of their indices. Representatives keep
/// their order; the vertex buffer takes a new array of them alone (or
/// shrinks to them, without the memory for one) and the index buffer is
/// renumbered.
///
/// Outside data is made safe: a box of zero or non-finite extent gives
/// scale 0, a non-finite coordinate quantises to 0, fog and u values are
/// truncated with saturation (negative and NaN values give 0), and fog or u
/// values above 2^24 are logged once per weld as a WARNING. Buffers of
/// 2^26 vertices or more, index buffers that are not 32-bit and indices
/// outside the vertex buffer leave both buffers as they are.
///
/// A buffer of 65,536 vertices or more is welded in parts on as many
/// threads as the process may run on (at most 8), with the same result as
/// in one part: the passes over vertices and indices split into ranges,
/// the grouping into whole runs of one fog value.
///
/// The object keeps its key vector between welds. One thread at a time
/// calls it; the threads it starts end before weldVertices returns.
class LUMERISPLUGIN_EXPORT LowDefVertexWelder {
public:
  static constexpr std::uint32_t kMaxVertices = 1u << 26;

  /// Returns the vertex count after the weld (the old one when nothing was
  /// done).
  std::uint32_t weldVertices(qz::qzVertexBuffer& vertices, qz::qzIndexBuffer& indices);

private:
  struct tKey {
    std::uint64_t high;
    std::uint64_t low;
  };
  /// A vertex group of one fog run: its smallest index, its size and the
  /// sum of its positions in index order.
  struct tGroup {
    std::uint32_t representative;
    std::uint32_t members;
    double sum[3];
  };
  /// The 24-bit fog value a key holds.
  static std::uint32_t fogOf(const tKey& key) {
    return std::uint32_t((key.high & 0x3FFu) << 14 | key.low >> 50);
  }
  /// Keys equal above the index bits (bits 26 and up).
  static bool sameVertex(const tKey& a, const tKey& b) { return a.high == b.high && (a.low >> 26) == (b.low >> 26); }
  /// Room for `count` keys (left uninitialised: every entry is written
  /// before it is read).
  void reserveKeys(std::size_t count);
  /// The first `count` keys ascending, by a radix sort through mSorted.
  void sortKeys(std::size_t count);
  /// Whether the vertices of each fog value form one run of indices.
  bool fogRunsAreContiguous(std::size_t count) const;
  /// The tables one part of groupWithinFogRuns groups its runs in.
  struct tRunScratch {
    std::vector<std::uint32_t> table;
    std::vector<tGroup> groups;
  };
  /// Fills mRemap with each vertex's representative and moves the
  /// representatives to the mean positions: run by run of one fog value
  /// (only when the runs are contiguous; in `parts` parts of whole runs,
  /// each on its own thread), or through the sorted keys.
  void groupWithinFogRuns(qz::qzVertexBuffer& vertices, std::size_t count, std::uint32_t parts);
  /// The runs of vertices [begin, end), which starts and ends a run.
  void groupRuns(qz::qzVertexBuffer& vertices, std::size_t begin, std::size_t end, tRunScratch& scratch);
  void groupBySortedKeys(qz::qzVertexBuffer& vertices, std::size_t count);

  std::unique_ptr<tKey[]> mKeys;
  /// Allocated by the first sort, at the keys' capacity.
  std::unique_ptr<tKey[]> mSorted;
  std::unique_ptr<std::uint32_t[]> mRemap;
  std::size_t mKeyCapacity = 0;
  std::size_t mRemapCapacity = 0;
  std::vector<tRunScratch> mRunScratch;
};

} // namespace kv::client
