#include <LumerisPlugin/LocalBuildCacheBuilder.h>

#include <LumerisPlugin/LocalBuildCacheBuilderWorker.h>
#include <LumerisPlugin/LocalBuildsCache.h>

#include "PluginLog.h"

#include <LiveGenCore/ofDMUInfo.h>

#include <qzSceneGraph/qzGeometry.h>

namespace kv {

LocalBuildCacheBuilder::LocalBuildCacheBuilder(const of::ofDMUInfo& dmuInfo, LocalBuildsCache& buildsCache,
                                               std::uint32_t geometryFormat)
    : mDmuInfo(std::make_unique<of::ofDMUInfo>(dmuInfo)), mGeometryFormat(geometryFormat),
      mBuildsCache(buildsCache) {}

LocalBuildCacheBuilder::~LocalBuildCacheBuilder() {
  // A run not yet seen to its end is never registered. Its model can have
  // been taken only once handed on: without that, nothing reads the folder.
  const bool handedOn = mWorker && mWorker->hasHandedOn();
  const bool ended = mWorker != nullptr;
  mWorker.reset();
  if (ended && !handedOn) dropFolder();
  mDmuInfo.reset();
}

void LocalBuildCacheBuilder::dropFolder() {
  const std::string buildId = mDmuInfo->getBuildProperties().getBuildId();
  mBuildsCache.remove(buildId);
  mBuildsCache.release(buildId);
}

bool LocalBuildCacheBuilder::needsRebuild() {
  const std::string buildId = mDmuInfo->getBuildProperties().getBuildId();
  // Held before it is checked: a folder found valid is then read by the
  // open build, which no registry's clean-up may delete meanwhile.
  std::string error;
  if (LocalBuildsCache::IsFolderName(buildId) && !mBuildsCache.hold(buildId, &error))
    pluginlog::Line(qz::WARNING) << "The local cache folder of the build is not kept from other viewers: " << error;
  return !mBuildsCache.touch(buildId);
}

bool LocalBuildCacheBuilder::startBuild(const qz::qzMultithreadTemplateHolder<std::string>& tokenHolder,
                                        of::ofGeometricDbCache& dbCache, std::uint64_t visiblersLimit) {
  if (mWorker) return false;
  const std::string buildId = mDmuInfo->getBuildProperties().getBuildId();
  // The id names the folder that is emptied and filled: one that would
  // reach outside the cache's root is refused before anything is touched.
  if (!LocalBuildsCache::IsFolderName(buildId)) {
    pluginlog::Line(qz::CRITICAL) << "Refused build id as a cache folder name";
    return false;
  }
  mDownloadedBytes = 0;
  // A model an earlier build left untaken is not this build's.
  mLowDefModel = nullptr;
  pluginlog::Line(qz::INFO) << "Start build ZeRirAro local cache";
  const std::string folder = mDmuInfo->getBuildLocalCacheFolderUtf8();
  std::string error;
  if (!mBuildsCache.remove(buildId, &error)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to empty the local cache folder " << folder << ": " << error;
    return false;
  }
  // Unregistered until the save ends, and read by the open build from the
  // hand-on: no registry's clean-up deletes it meanwhile. The hold makes
  // the folder.
  if (!mBuildsCache.hold(buildId, &error)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to prepare the local cache folder " << folder << ": " << error;
    return false;
  }
  mWorker = std::make_unique<LocalBuildCacheBuilderWorker>(tokenHolder, dbCache, *mDmuInfo, mGeometryFormat,
                                                           visiblersLimit, &mDownloadedBytes);
  return true;
}

bool LocalBuildCacheBuilder::pollFinished(bool& built) {
  if (!mWorker || !mWorker->hasFinished()) return false;
  const std::string buildId = mDmuInfo->getBuildProperties().getBuildId();
  const bool succeeded = !mWorker->hasFailed();
  std::string error;
  const bool registered = succeeded && mBuildsCache.add(buildId, &error);
  if (succeeded && !registered)
    pluginlog::Line(qz::CRITICAL) << "Fail to register the local cache folder "
                                  << mDmuInfo->getBuildLocalCacheFolderUtf8() << ": " << error;
  if (registered) {
    mLowDefModel = mWorker->takeLowDefModel();
  } else if (!mWorker->hasHandedOn()) {
    // Nothing reads the folder: it goes now.
    dropFolder();
  }
  // Otherwise the open build reads the folder's other files: they stay,
  // unregistered (the next opening makes the folder again), until the
  // builds cache ends the hold. The failed save left no model file.
  if (succeeded) built = true;
  mWorker.reset();
  return true;
}

bool LocalBuildCacheBuilder::pollModelReady() const { return !mWorker || mWorker->hasModelReady(); }

qz::qzPointer<qz::qzGeometry> LocalBuildCacheBuilder::takeLowDefModel() {
  // The worker gives its model up once it is ready; a failed run has none.
  if (mWorker && mWorker->hasModelReady())
    return mWorker->hasFinished() && mWorker->hasFailed() ? nullptr : mWorker->takeLowDefModel();
  qz::qzPointer<qz::qzGeometry> model = mLowDefModel;
  mLowDefModel = nullptr;
  return model;
}

} // namespace kv
