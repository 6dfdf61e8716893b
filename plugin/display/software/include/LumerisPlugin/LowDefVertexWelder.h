#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace kv::client {

/// Merges the duplicate vertices of the low-definition model into buffers
/// of its own: the model's buffers are only read (another thread may read
/// them meanwhile, as the save of the model does). Positions are quantised to 18 bits per axis over the model's box (scale
/// 262,143 / largest extent); vertices with the same quantised position,
/// the same fog value (the instance id, low 24 bits) and the same texture u
/// of set 0 (low 24 bits) become one vertex at the mean of their positions,
/// represented by the smallest of their indices. Representatives keep
/// their order: the welded vertex buffer holds them alone, the welded index
/// buffer the model's indices renumbered. Without the memory for the two,
/// nothing is welded.
///
/// Outside data is made safe: a box of zero or non-finite extent gives
/// scale 0, a non-finite coordinate quantises to 0, fog and u values are
/// truncated with saturation (negative and NaN values give 0), and fog or u
/// values above 2^24 are logged once per weld as a WARNING. Buffers of
/// 2^26 vertices or more, index buffers that are not 32-bit and indices
/// outside the vertex buffer are not welded.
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

  /// The buffers a weld made, the caller's: both null when it merged
  /// nothing or did not weld (the model is then drawn as it is).
  struct tWelded {
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    qz::qzPointer<qz::qzIndexBuffer> indices;
  };

  LowDefVertexWelder() = default;
  LowDefVertexWelder(const LowDefVertexWelder&) = delete;
  LowDefVertexWelder& operator=(const LowDefVertexWelder&) = delete;
  /// Gives the tables' pages back on several threads before freeing them
  /// (some 20 bytes a vertex of the largest weld).
  ~LowDefVertexWelder();

  /// Sets `welded` and returns the vertex count after the weld (the old
  /// one when nothing was done).
  std::uint32_t weldVertices(const qz::qzVertexBuffer& vertices, const qz::qzIndexBuffer& indices, tWelded& welded);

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
  /// Whether the vertices of each fog value form one run of indices (in
  /// `parts` parts on several threads).
  bool fogRunsAreContiguous(std::size_t count, std::uint32_t parts) const;
  /// The tables one part of groupWithinFogRuns groups its runs in.
  struct tRunScratch {
    std::vector<std::uint32_t> table;
    std::vector<tGroup> groups;
  };
  /// Fills mRemap with each vertex's representative and keeps the mean
  /// position of each group of two or more in the key entry of its
  /// representative's index (mKeys, or mSorted after a sort), the
  /// representative's mRemap entry marked as holding one: run by run of one fog value
  /// (only when the runs are contiguous; in `parts` parts of whole runs,
  /// each on its own thread), or through the sorted keys.
  void groupWithinFogRuns(const qz::qzVertexBuffer& vertices, std::size_t count, std::uint32_t parts);
  /// The runs of vertices [begin, end), which starts and ends a run. A
  /// run's keys are read by the run alone: once it is grouped, the entries
  /// of its representatives take the means.
  void groupRuns(const qz::qzVertexBuffer& vertices, std::size_t begin, std::size_t end, tRunScratch& scratch);
  /// The keys sorted into mKeys; the means go into mSorted, free once the
  /// sort is done.
  void groupBySortedKeys(const qz::qzVertexBuffer& vertices, std::size_t count);
  /// Writes a mean into a key entry (three floats).
  static void putMean(tKey& entry, const double sum[3], std::uint32_t members);

  std::unique_ptr<tKey[]> mKeys;
  /// Allocated by the first sort, at the keys' capacity.
  std::unique_ptr<tKey[]> mSorted;
  std::unique_ptr<std::uint32_t[]> mRemap;
  std::size_t mKeyCapacity = 0;
  std::size_t mRemapCapacity = 0;
  std::vector<tRunScratch> mRunScratch;
};

} // namespace kv::client
