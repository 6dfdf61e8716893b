#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzIoDeviceDelegable.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
} // namespace of
namespace qz {
class qzGeometry;
class qzObject;
} // namespace qz
namespace qz::pg {
class qzPostgreConnection;
}

namespace kv {

/// The thread that fills a build's local cache folder: the four tables of
/// the geometric database cache, the instance-id table, one visibility file
/// and the dynamic low-definition file, taken from the build's own database
/// and repository folder (data locations 0 and 1) or downloaded from the
/// proxy (2), then the low-definition model "lowDef.qub" made from them.
/// Once the model is saved, the folder's other files and the folder itself
/// are synced to the disk, so that the registration that follows never
/// describes files a crash could lose; a failed sync fails the run.
///
/// The thread starts in the constructor and runs once (from a local build,
/// the instance-id table is made on a second thread that the run joins
/// before it hands the model on). The owner's thread polls `hasModelReady`
/// and may take the model once it is true, while "lowDef.qub" may still be
/// being written; it polls `hasFinished` and, once it is true, reads
/// `hasFailed`; the worker sets the failure flag before the end flag, so a
/// poller that sees the end sees the final outcome and the files. The
/// destructor cancels a run still going and joins the thread (a save under
/// way is not cut short). Every failure is a CRITICAL line; nothing is
/// thrown and nothing retried. The build description and the geometric
/// database cache are the owner's and must outlive the worker.
class LUMERISPLUGIN_EXPORT LocalBuildCacheBuilderWorker final : public qz::qzThread {
public:
  using tTokenHolder = qz::qzMultithreadTemplateHolder<std::string>;

  /// One file that `buildInstanceIdTable` writes, through a compressor of
  /// the given device type.
  struct Output {
    std::string mPathUtf8;
    qz::qzIoDeviceDelegable::DelegableType mType = 0;
  };

  /// Compression level and buffer of the instance-id table's compressors.
  static constexpr int kInstanceIdTableLevel = 5;
  static constexpr std::uint64_t kInstanceIdTableBuffer = 3145728;

  /// `visiblersLimit` below 1 counts as 1; `downloadedBytes` is the owner's
  /// counter, added to while files are downloaded.
  LocalBuildCacheBuilderWorker(const tTokenHolder& tokenHolder, of::ofGeometricDbCache& dbCache,
                               const of::ofDMUInfo& dmuInfo, std::uint32_t geometryFormat,
                               std::uint64_t visiblersLimit, std::uint64_t* downloadedBytes);
  ~LocalBuildCacheBuilderWorker() override;

  bool hasFinished() const { return mFinished.load(std::memory_order_acquire); }
  /// Meaningful once `hasFinished` is true.
  bool hasFailed() const { return mFailed.load(std::memory_order_acquire); }
  /// True once every file but "lowDef.qub" is made and the model is baked
  /// (its save may still run), and once the run ended, whatever its outcome.
  bool hasModelReady() const { return mModelReady.load(std::memory_order_acquire); }
  /// True once the model was made ready before the run's end, to be read
  /// while "lowDef.qub" is written: from then on the owner may be reading
  /// the folder's other files, whatever the outcome.
  bool hasHandedOn() const { return mHandedOn.load(std::memory_order_acquire); }
  /// Once `hasModelReady` is true, and the run has not failed: the
  /// low-definition model as "lowDef.qub" holds it or will hold it (null for
  /// a build without one), given up to the caller; null once taken. Handed
  /// on before the save, it is a model object of the caller's own over the
  /// buffers that the save may still be reading: the caller may read them
  /// and drop its model, never write them (the software engine welds into
  /// buffers of its own).
  qz::qzPointer<qz::qzGeometry> takeLowDefModel();

  /// Writes the instance-id table of the connection's build into every
  /// output in one pass over the data: version 1, the largest geometry
  /// instance id, N the largest part instance id, then the N geometry
  /// instance ids in part-instance order. `cancel` (may be null; a
  /// qz::qzCancelFlag's `pointer()`, read with IsRaised) is polled during the
  /// array query. On failure the outputs are deleted.
  static bool buildInstanceIdTable(qz::pg::qzPostgreConnection& connection, const std::vector<Output>& outputs,
                                   const bool* cancel);
  /// The largest count not above the limit, or the smallest one when all are
  /// above it; 0 for an empty set.
  static std::uint64_t ChooseVisiblerCount(const std::set<std::uint64_t>& counts, std::uint64_t limit);

protected:
  void run() override;

private:
  /// Fills the folder from the database and the repository folder, but
  /// for the instance-id table; the low-definition source is set on
  /// success.
  bool fetchLocalFiles(const std::string& folder, std::string& lowDefSource);
  /// Writes the instance-id table into the folder over a database
  /// connection of its own. Runs on a second thread of the worker, beside
  /// fetchLocalFiles and buildLowDefModel, which the run joins it after;
  /// it reads only the build description and the cancel flag.
  bool fetchInstanceIdTable(const std::string& folder);
  /// Downloads the files from the proxy; the low-definition source is set
  /// once the download succeeded.
  bool downloadFiles(const std::string& folder, std::string& lowDefSource);
  /// Puts the calling thread (the save's) below every other thread of the
  /// process: the idle policy, else nice 19.
  static void lowerSavePriority();
  /// Loads the database cache from the folder, bakes the low-definition
  /// model, waits for `otherFilesMade` (false fails the build), hands a copy
  /// of the model on and writes "lowDef.qub".
  bool buildLowDefModel(const std::string& folder, const std::string& lowDefSource,
                        const std::function<bool()>& otherFilesMade);

  tTokenHolder mTokenHolder;
  of::ofGeometricDbCache& mDbCache;
  const of::ofDMUInfo& mDmuInfo;
  std::uint32_t mGeometryFormat;
  std::uint64_t* mDownloadedBytes;
  std::uint64_t mVisiblersLimit;
  /// Raised only by the destructor (the owner's thread), polled by this
  /// thread, the instance-id table's and the bake's pool threads.
  qz::qzCancelFlag mCancel;
  /// Written by the thread before the end flag, read by the owner after it.
  qz::qzPointer<qz::qzGeometry> mLowDefModel;
  /// Once the model is handed on before its save: the baked model the save
  /// writes, set before the hand-on and let go by the destructor (on the
  /// owner's thread, after the join), never by this thread.
  qz::qzPointer<qz::qzObject> mBakedModel;
  std::atomic<bool> mModelReady{false};
  std::atomic<bool> mHandedOn{false};
  std::atomic<bool> mFinished{false};
  std::atomic<bool> mFailed{false};
};

} // namespace kv
