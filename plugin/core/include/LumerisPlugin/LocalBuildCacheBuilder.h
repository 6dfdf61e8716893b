#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {
class qzGeometry;
}
namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
} // namespace of

namespace kv {

class LocalBuildCacheBuilderWorker;
class LocalBuildsCache;

/// Rebuilds one build's local cache folder while the build is opened: asks
/// the builds cache whether the folder is still valid, runs at most one
/// worker that fills it again, and registers the finished folder in the
/// builds cache or removes it. The folder is held in the builds cache from
/// the check (LocalBuildsCache::hold), so that no registry's clean-up, in
/// this process or another, deletes the folder that is made or read: a run
/// that fails once its model was handed on leaves the files the open build
/// reads, unregistered, to the end of that hold.
///
/// Keeps its own copy of the build description; the builds cache and the
/// geometric database cache given to `startBuild` are the caller's and must
/// outlive the builder. GUI thread only; the destructor cancels and joins a
/// worker still running, and then ends the folder's hold as `pollFinished`
/// would after a failure.
class LUMERISPLUGIN_EXPORT LocalBuildCacheBuilder {
public:
  LocalBuildCacheBuilder(const of::ofDMUInfo& dmuInfo, LocalBuildsCache& buildsCache, std::uint32_t geometryFormat);
  ~LocalBuildCacheBuilder();
  LocalBuildCacheBuilder(const LocalBuildCacheBuilder&) = delete;
  LocalBuildCacheBuilder& operator=(const LocalBuildCacheBuilder&) = delete;

  /// Holds the build's folder (a hold that cannot be taken is a WARNING
  /// line); true when the builds cache holds no valid entry for the build (a
  /// valid one is stamped as used now).
  bool needsRebuild();
  /// Empties the build's folder, holds it and starts a worker on it; false,
  /// doing nothing, while a worker exists or when the build id does not name
  /// a folder of the builds cache, and false with a CRITICAL line that says
  /// why when the folder cannot be emptied (another viewer holds it, or the
  /// system refused) or held.
  bool startBuild(const qz::qzMultithreadTemplateHolder<std::string>& tokenHolder, of::ofGeometricDbCache& dbCache,
                  std::uint64_t visiblersLimit);
  /// False while the worker runs and has no model to hand on; true once it
  /// has one (the folder's "lowDef.qub" may still be being written, until
  /// `pollFinished` tells the end) and once it ended.
  bool pollModelReady() const;
  /// True while a worker exists: from `startBuild` to the `pollFinished`
  /// that sees its end.
  bool isBuilding() const { return mWorker != nullptr; }
  /// False while no worker has ended. Once one has: `built` set true when
  /// the worker succeeded, the folder registered, or else removed (left
  /// unregistered after a hand-on; a registration that failed after a
  /// successful run is a CRITICAL line with the reason), the worker
  /// deleted, true.
  bool pollFinished(bool& built);
  /// Once `pollModelReady` is true: the low-definition model that the
  /// worker saves in the folder (null without one, after a failure and once
  /// taken), so that the caller need not read back the file. Its buffers may
  /// still be read by the save: the caller reads them, never writes them.
  qz::qzPointer<qz::qzGeometry> takeLowDefModel();
  /// Bytes downloaded from the proxy by the last build.
  std::uint64_t getDownloadedBytes() const { return mDownloadedBytes; }

private:
  /// Removes the build's folder and ends its hold: nothing reads it.
  void dropFolder();

  std::unique_ptr<of::ofDMUInfo> mDmuInfo;
  std::uint32_t mGeometryFormat;
  std::unique_ptr<LocalBuildCacheBuilderWorker> mWorker;
  qz::qzPointer<qz::qzGeometry> mLowDefModel;
  LocalBuildsCache& mBuildsCache;
  std::uint64_t mDownloadedBytes = 0;
};

} // namespace kv
