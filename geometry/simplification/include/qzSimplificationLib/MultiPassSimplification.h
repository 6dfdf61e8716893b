#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzAttributes;
class qzProgressNotifierInterface;
class qzSpatial;
class qzVertexBuffer;
} // namespace qz

/// The whole-scene simplification: its settings, the default weights, and
/// the result code shared by every pass of this library.
namespace MultiPassSimplification {

/// The bits of a result code; 0 is success. Passes OR the bits of their
/// sources together.
enum tResultBits : std::uint32_t {
  /// Never set by this library's passes; kept for callers' codes.
  RESULT_SIMPLIFICATION_ERROR = 1u << 0,
  /// The dump file could not be opened or written.
  RESULT_DUMP_FILE_ERROR = 1u << 1,
  /// A batch file could not be saved.
  RESULT_DUMP_MESH_ERROR = 1u << 2,
  /// The ratio list is empty.
  RESULT_INVALID_RATIO = 1u << 3,
  /// The notifier asked to cancel.
  RESULT_CANCELED = 1u << 4,
  /// A mesh without vertex or index buffer.
  RESULT_INVALID_MESH = 1u << 5,
  /// An exception other than out-of-memory, or a level-of-detail node
  /// without a parent to receive it.
  RESULT_UNSPECIFIED_ERROR = 1u << 6,
  /// The first pass ran out of memory. It has no text of its own.
  RESULT_OUT_OF_MEMORY = 1u << 7,
};

/// Bit helpers of the records' flag words.
constexpr bool hasFlag(std::uint32_t word, std::uint32_t bit) { return (word & bit) != 0; }
constexpr std::uint32_t withFlag(std::uint32_t word, std::uint32_t bit, bool on) {
  return on ? word | bit : word & ~bit;
}

/// The settings a caller of the whole-scene simplification fills. A plain
/// record passed by const reference; nothing keeps a pointer to it after the
/// call. Its pointers are borrowed: the caller keeps the weight buffer, the
/// strings and the notifier alive for the whole call. The initialisers are
/// the defaults (CreateDefaultSimplificationAttributes).
struct tSimplificationAttributes {
  static constexpr std::uint32_t kDoNotStreamAlreadyStreamedNodes = 1u << 0;
  static constexpr std::uint32_t kAppendToBatchFiles = 1u << 1;

  /// One-vertex buffer whose components weigh each vertex attribute in the
  /// collapse error (CreateDefaultWeights); null: geometry only.
  const qz::qzVertexBuffer* mWeights = nullptr;
  /// UTF-8 path. Set: the first pass streams every mesh's collapse costs
  /// into this file and the cost sorting reads them back; null: in memory.
  const std::string* mUtf8DumpFile = nullptr;
  /// UTF-8 folder. Set and not empty: results are written as mesh files.
  const std::string* mUtf8OutputDirectory = nullptr;
  /// Progress and cancellation; null: none.
  qz::qzProgressNotifierInterface* mProgressNotifier = nullptr;
  /// Bytes of read buffers shared out among the dumped cost lists during
  /// the cost sorting.
  std::uint64_t mCostReadBufferSize = 1048576;
  /// Vertex and index bytes that loaded jobs may hold at once; 0: no
  /// budget; 2^31 and more act as 2,147,483,647.
  std::uint64_t mMaxLoadedBytes = 536870912;
  /// Worker threads; 0 and 1 both give one.
  std::uint32_t mNoThreads = 1;
  /// Meshes that loaded jobs may hold at once; 0: no limit.
  std::uint32_t mMaxLoadedMeshes = 0;
  /// Top-level parts whose batch file may be outstanding at once in the
  /// second pass; 0: no limit.
  std::uint32_t mMaxPendingBatchFiles = 0;
  /// A job closes once its triangles exceed this; 0 acts as 1.
  std::uint32_t mMinNoTrianglesPerJob = 100000;
  /// Bits 0 and 1 (the accessors below); the other bits stay 0.
  std::uint32_t mFlags = 0;

  /// Geometry that can reload its data from its own source is left out of
  /// the second pass's batch files.
  bool getDoNotStreamAlreadyStreamedNodes() const { return hasFlag(mFlags, kDoNotStreamAlreadyStreamedNodes); }
  void setDoNotStreamAlreadyStreamedNodes(bool on) { mFlags = withFlag(mFlags, kDoNotStreamAlreadyStreamedNodes, on); }
  /// Every part's result is appended to the one file "/data.qeb" of the
  /// output directory; clear, each part gets its own file.
  bool getAppendToBatchFiles() const { return hasFlag(mFlags, kAppendToBatchFiles); }
  void setAppendToBatchFiles(bool on) { mFlags = withFlag(mFlags, kAppendToBatchFiles, on); }
};

/// The defaults above. Any thread may call it.
QZSIMPLIFICATIONLIB_EXPORT tSimplificationAttributes CreateDefaultSimplificationAttributes();

/// A new buffer of one vertex in the layout, which the caller owns (it has
/// no reference yet): normals weigh 0.001, texture coordinates 0.5, every
/// other component 0 (a weight of 0 switches a component off). Any thread
/// may call it.
QZSIMPLIFICATIONLIB_EXPORT qz::qzVertexBuffer* CreateDefaultWeights(const qz::qzAttributes& layout);

/// Process-wide layouts for building weights, made once on first use (any
/// thread may call, the first callers wait for the one construction) and
/// destroyed at exit. None has positions. NormalsOnly: 3 normal channels.
/// TCoordsOnly: texture-coordinate sets 0, 1 and 2 of 2 channels each.
/// NormalsAndTCoords: both.
QZSIMPLIFICATIONLIB_EXPORT const qz::qzAttributes& NormalsOnly();
QZSIMPLIFICATIONLIB_EXPORT const qz::qzAttributes& TCoordsOnly();
QZSIMPLIFICATIONLIB_EXPORT const qz::qzAttributes& NormalsAndTCoords();

/// "no error" when none of bits 0 to 6 is set; otherwise the texts of the
/// set bits among them, in bit order, with nothing between them (for
/// instance "simplification error;process canceled;" for 17). Bit 7 and
/// the bits above have no text. Any thread may call it.
QZSIMPLIFICATIONLIB_EXPORT std::string ErrorCodeToString(unsigned int code);

/// Simplifies every triangle mesh under `root` (may be null) into levels of
/// detail whose triangle counts are set for the scene as a whole, each
/// removed triangle counting once per instance of its part (the instance
/// counter metadata on the mesh). One level per distinct ratio: above 1 an
/// absolute number of instanced triangles to keep, else the fraction kept
/// (1 keeps everything: the original becomes level 0 of every level node;
/// 0, negative and NaN keep nothing the cost logs can remove).
///
/// Blocks on the caller's thread until both passes are over; the passes run
/// their own threads and report through a thread-safe proxy over the
/// settings' notifier, which must stay alive for the call. The scene is
/// changed in place (meshes replaced by level nodes or given new buffers)
/// and must not be touched by anyone else meanwhile; the output directory,
/// when set, receives the result files; the dump file is left on disk.
///
/// Returns the result bits (0: success): RESULT_INVALID_RATIO for an empty
/// list, RESULT_DUMP_FILE_ERROR when the dump file cannot be opened (both
/// before the scene is touched), RESULT_CANCELED, and whatever the passes
/// report. Without a level to make, the parts are saved as they are when an
/// output directory is given, and the result is 0 even if a save failed
/// (its CRITICAL line says so).
QZSIMPLIFICATIONLIB_EXPORT unsigned int simplifyMeshes(qz::qzSpatial* root, const std::vector<float>& ratios,
                                                       const tSimplificationAttributes& settings,
                                                       bool forceDeleteCPUData);

} // namespace MultiPassSimplification
