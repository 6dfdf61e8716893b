#pragma once

#include <qzSimplificationLib/MultiPassSimplification.h>

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

namespace MultiPassSimplification {

/// Where one mesh's cost log lies in the dump file (the whole-scene driver
/// defines it).
struct tDumpedCostList;

/// A mesh's cost log in collapse order: (negated collapse cost, triangles
/// removed by the collapse).
using tCostLog = std::list<std::pair<float, std::uint32_t>>;
/// Per mesh, ordered by pointer value.
using tEdgeCostMap = std::map<qz::qzTriMesh*, tCostLog>;
using tDumpableEdgeCostMap = std::map<qz::qzTriMesh*, tDumpedCostList>;
/// Per mesh, the triangles to remove at each level, in order of increasing
/// removal.
using tCollapseCountMap = std::map<qz::qzTriMesh*, std::vector<std::uint64_t>>;

/// What one pass is asked to do, built by the whole-scene driver once per
/// pass and copied whole by the job scheduler. Every pointer is borrowed
/// from the driver, which outlives the pass.
struct tPassParameters {
  static constexpr std::uint32_t kFirstPass = 1u << 0;
  /// The output directory is set and not empty.
  static constexpr std::uint32_t kDumpMeshFiles = 1u << 1;
  /// The original mesh becomes level 0 of every level-of-detail node.
  static constexpr std::uint32_t kKeepOriginalData = 1u << 2;
  /// CPU copies are freed even where they cannot be reloaded.
  static constexpr std::uint32_t kForceDeleteCPUData = 1u << 3;
  static constexpr std::uint32_t kDoNotStreamAlreadyStreamedNodes = 1u << 4;
  static constexpr std::uint32_t kAppendToBatchFiles = 1u << 5;

  const qz::qzVertexBuffer* mWeights = nullptr;
  /// The thread-safe proxy over the settings' notifier, or null.
  qz::qzProgressNotifierInterface* mProgressNotifier = nullptr;
  const std::string* mUtf8OutputDirectory = nullptr;
  /// Open on the dump file when the settings name one, in both passes;
  /// written only through mDumpableEdgeCostMap.
  std::fstream* mDumpStream = nullptr;
  /// Second pass only.
  tCollapseCountMap* mCollapseCounts = nullptr;
  /// First pass without a dump file.
  tEdgeCostMap* mEdgeCostMap = nullptr;
  /// First pass with a dump file.
  tDumpableEdgeCostMap* mDumpableEdgeCostMap = nullptr;
  /// Reported in the parameter log.
  std::uint64_t mChunkSize = 0;
  std::uint32_t mMinNoTrianglesPerJob = 0;
  std::uint32_t mFlags = 0;

  bool getFirstPass() const { return hasFlag(mFlags, kFirstPass); }
  void setFirstPass(bool on) { mFlags = withFlag(mFlags, kFirstPass, on); }
  bool getDumpMeshFiles() const { return hasFlag(mFlags, kDumpMeshFiles); }
  void setDumpMeshFiles(bool on) { mFlags = withFlag(mFlags, kDumpMeshFiles, on); }
  bool getKeepOriginalData() const { return hasFlag(mFlags, kKeepOriginalData); }
  void setKeepOriginalData(bool on) { mFlags = withFlag(mFlags, kKeepOriginalData, on); }
  bool getForceDeleteCPUData() const { return hasFlag(mFlags, kForceDeleteCPUData); }
  void setForceDeleteCPUData(bool on) { mFlags = withFlag(mFlags, kForceDeleteCPUData, on); }
  bool getDoNotStreamAlreadyStreamedNodes() const { return hasFlag(mFlags, kDoNotStreamAlreadyStreamedNodes); }
  void setDoNotStreamAlreadyStreamedNodes(bool on) { mFlags = withFlag(mFlags, kDoNotStreamAlreadyStreamedNodes, on); }
  bool getAppendToBatchFiles() const { return hasFlag(mFlags, kAppendToBatchFiles); }
  void setAppendToBatchFiles(bool on) { mFlags = withFlag(mFlags, kAppendToBatchFiles, on); }
};

} // namespace MultiPassSimplification
