#include <LumerisPlugin/LocalBuildCacheBuilderWorker.h>

#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/LocalBuildsCache.h>

#include "PluginLog.h"

#include <HttpKit/HttpConnection.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <HttpKit/Url.h>
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>
#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceBroadcast.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzTimer.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <list>
#include <memory>
#include <new>
#include <system_error>

namespace kv {

namespace {

const char* const kThreadName = "LocalBuildCacheBuilderWorker";
const char* const kDynamicLowDefSuffix = ".compressed";

std::string elapsed(const qz::qzTimer& timer) { return client::formatDuration(timer.getElapsedMs(), 1, false); }

std::string visiblersFileName(std::uint64_t count) {
  return "visiblers_" + std::to_string(count) + ".vis.compressed";
}

void writeWord(qz::qzIoDevice& device, std::int32_t value, bool& good) {
  unsigned char bytes[4];
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  if (good && device.writeBytes(reinterpret_cast<const char*>(bytes), 4) != 4) good = false;
}

/// Flushes what the system holds of the file or folder at `path` to the
/// disk; a CRITICAL line names it and the reason when it cannot.
bool flushToDisk(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  const bool flushed = fd >= 0 && ::fsync(fd) == 0;
  if (!flushed) pluginlog::Line(qz::CRITICAL) << "Fail to sync " << path << ": " << std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return flushed;
}

/// The folder's files on the disk, and their names, before the folder is
/// registered: all but "lowDef.qub", which its save synced, and the lock
/// file; links are not followed.
bool flushFolderFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (name == LocalBuildsCache::sLowDefFileName || name == LocalBuildsCache::sFolderLockFileName ||
        !fs::is_regular_file(it->symlink_status(ignored)))
      continue;
    if (!flushToDisk(it->path().string(), O_RDONLY)) return false;
  }
  if (error) {
    pluginlog::Line(qz::CRITICAL) << "Fail to list " << folder << ": " << error.message();
    return false;
  }
  return flushToDisk(folder, O_RDONLY | O_DIRECTORY);
}

/// One output of the instance-id table: its file, the proxy over it and the
/// compressor writing into the proxy.
struct OpenOutput {
  std::string path;
  std::ofstream file;
  std::unique_ptr<qz::qzIoDeviceStdStreamProxy> proxy;
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> compressor;
  bool started = false;
  ~OpenOutput() {
    if (started) compressor->clearDelegation();
  }
};

/// What the array query's handler fills.
struct ArrayTarget {
  std::vector<std::int32_t>* values;
  std::int64_t expected;
};

bool takeArray(qz::pg::qzPostgreResult& result, void* userData) {
  auto& target = *static_cast<ArrayTarget*>(userData);
  const bool decoded = result.getRowCount() == 1 && result.getValueAsInt32Array(0, 0, *target.values);
  const bool sized = decoded && std::int64_t(target.values->size()) == target.expected;
  if (decoded && !sized)
    pluginlog::Line(qz::CRITICAL) << "Unexpected size for InstanceIdToGeomIdConverter cache";
  if (!sized) target.values->clear();
  return sized;
}

} // namespace

LocalBuildCacheBuilderWorker::LocalBuildCacheBuilderWorker(const tTokenHolder& tokenHolder,
                                                           of::ofGeometricDbCache& dbCache,
                                                           const of::ofDMUInfo& dmuInfo, std::uint32_t geometryFormat,
                                                           std::uint64_t visiblersLimit,
                                                           std::uint64_t* downloadedBytes)
    : mTokenHolder(tokenHolder), mDbCache(dbCache), mDmuInfo(dmuInfo), mGeometryFormat(geometryFormat),
      mDownloadedBytes(downloadedBytes), mVisiblersLimit(visiblersLimit < 1 ? 1 : visiblersLimit) {
  startThread(kThreadName);
}

LocalBuildCacheBuilderWorker::~LocalBuildCacheBuilderWorker() {
  if (isRunning()) mCancel.raise();
  if (!isFinished()) waitThread(kInfinite);
}

std::uint64_t LocalBuildCacheBuilderWorker::ChooseVisiblerCount(const std::set<std::uint64_t>& counts,
                                                                std::uint64_t limit) {
  std::uint64_t chosen = 0;
  bool first = true;
  for (std::uint64_t count : counts) {
    if (first || count <= limit) chosen = count;
    first = false;
  }
  return chosen;
}

void LocalBuildCacheBuilderWorker::run() {
  mFailed.store(true, std::memory_order_release);
  const std::string folder = mDmuInfo.getBuildLocalCacheFolderUtf8();
  std::string lowDefSource;
  bool built = false;
  if (folder.empty()) {
    pluginlog::Line(qz::CRITICAL) << "Refused build id as a cache folder name";
  } else {
    switch (mDmuInfo.getDataLocation()) {
    case 0:
    case 1: {
      // The instance-id table is made on a thread of its own, over a
      // connection of its own, beside the database cache tables, the files
      // and the low-definition model, none of which needs it.
      const auto makeTable = [this, &folder] { return fetchInstanceIdTable(folder); };
      std::future<bool> table;
      try {
        table = std::async(std::launch::async, makeTable);
      } catch (const std::system_error&) {
      }
      const bool fetched = fetchLocalFiles(folder, lowDefSource);
      // The viewer reads the table once it has the model: it is waited
      // for before the model is handed on.
      built = fetched && buildLowDefModel(folder, lowDefSource, [&] { return table.valid() ? table.get() : makeTable(); });
      break;
    }
    case 2: {
      const bool fetched = downloadFiles(folder, lowDefSource);
      built = fetched && buildLowDefModel(folder, lowDefSource, [] { return true; });
      if (!lowDefSource.empty()) qz::qzDirUtils::RemoveFileUtf8(lowDefSource);
      break;
    }
    default:
      pluginlog::Line(qz::CRITICAL) << "Unsupported data retriever";
      break;
    }
  }
  if (built) built = flushFolderFiles(folder);
  if (built) mFailed.store(false, std::memory_order_release);
  // Ready after the end: a poller that sees the model ready without an
  // early hand-on sees the end and the outcome too.
  mFinished.store(true, std::memory_order_release);
  mModelReady.store(true, std::memory_order_release);
}

qz::qzPointer<qz::qzGeometry> LocalBuildCacheBuilderWorker::takeLowDefModel() {
  qz::qzPointer<qz::qzGeometry> model = mLowDefModel;
  mLowDefModel = nullptr;
  return model;
}

bool LocalBuildCacheBuilderWorker::fetchInstanceIdTable(const std::string& folder) {
  qz::qzTimer timer(true);
  qz::pg::qzPostgreConnection connection(mDmuInfo.getDbConnectionParameters());
  if (!connection.open()) {
    pluginlog::Line(qz::CRITICAL) << "ofGeneratorClientWorker Fail to open pg connection";
    return false;
  }
  const Output table{folder + "/" + LocalBuildsCache::sInstanceIdTableFileName,
                     of::UniversalQebDriver::CompressionMethodToIoDeviceType(
                         mDmuInfo.getBuildProperties().getCompressionMethod())};
  if (!buildInstanceIdTable(connection, {table}, mCancel.pointer())) {
    pluginlog::Line(qz::CRITICAL) << "Fail to build InstanceIdToGeomIdConverter cache";
    return false;
  }
  pluginlog::Line(qz::INFO) << "Build instance id table in " << elapsed(timer);
  return true;
}

bool LocalBuildCacheBuilderWorker::fetchLocalFiles(const std::string& folder, std::string& lowDefSource) {
  qz::qzTimer timer(true);
  qz::pg::qzPostgreConnection connection(mDmuInfo.getDbConnectionParameters());
  if (!connection.open()) {
    pluginlog::Line(qz::CRITICAL) << "ofGeneratorClientWorker Fail to open pg connection";
    return false;
  }
  if (!of::ofGeometricDbCache::DumpDBTablesUtf8(connection, folder, mCancel.flag())) {
    pluginlog::Line(qz::CRITICAL) << "Fail to build local pg db cache";
    return false;
  }
  const std::string& repository = mDmuInfo.getBuildRepositoryFolderUtf8();
  std::set<std::uint64_t> counts;
  ofLoader::GeometricDataRetrieverPoolImplementation::GetVisiblerSetsList(repository, counts);
  const std::string visiblers = repository + "/" + visiblersFileName(ChooseVisiblerCount(counts, mVisiblersLimit));
  if (!qz::qzDirUtils::CopyFileUtf8(visiblers, folder + "/" + LocalBuildsCache::sVisiblersFileName, true)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve visiblers file " << visiblers;
    return false;
  }
  const std::string dynamicLowDef = repository + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + kDynamicLowDefSuffix;
  if (!qz::qzDirUtils::CopyFileUtf8(dynamicLowDef,
                                    folder + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + kDynamicLowDefSuffix,
                                    true)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve dynamic lowdef file " << dynamicLowDef;
    return false;
  }
  lowDefSource = repository + "/ld.ofgeom";
  pluginlog::Line(qz::INFO) << "Build local cache files in " << elapsed(timer);
  return true;
}

bool LocalBuildCacheBuilderWorker::downloadFiles(const std::string& folder, std::string& lowDefSource) {
  qz::qzTimer timer(true);
  qz::http::HttpConnection connection;
  qz::Url url;
  url.setSchema(mDmuInfo.getDbConnectionParameters().mSslRequired ? "https" : "http");
  url.setHost(mDmuInfo.getHttpServerHost());
  url.setPort(std::uint16_t(mDmuInfo.getHttpPort()));
  url.setPath(mDmuInfo.getHttpNonEncodedBaseUrl());

  const std::string compressed = ".compressed";
  std::list<std::string> files{"ld.ofgeom",
                               of::ofGeometricDbCache::sFileNameAABBAndIdsTable + compressed,
                               of::ofGeometricDbCache::sFileNameXFormsTable + compressed,
                               of::ofGeometricDbCache::sFileNameMaterialsTable + compressed,
                               of::ofGeometricDbCache::sFileNameSourceModelsTable + compressed,
                               of::ofGeometricDbCache::sFileNameDynamicLowDef + compressed,
                               LocalBuildsCache::sInstanceIdTableFileName};
  std::set<std::uint64_t> counts;
  if (!ofLoader::GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(connection, url, mTokenHolder.getValue(),
                                                                                 "", counts, nullptr)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve visiblers count " << connection.getLastErrorMsg();
    return false;
  }
  const std::string visiblers = visiblersFileName(ChooseVisiblerCount(counts, mVisiblersLimit));
  files.push_back(visiblers);
  const std::string& buildId = mDmuInfo.getBuildProperties().getBuildId();
  if (!ofLoader::GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
          mTokenHolder, url, buildId, files, folder, mDmuInfo.getBuildProperties().getCompressionMethod(), nullptr, 1,
          mDownloadedBytes)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve build files";
    return false;
  }
  // A missing file makes the builds cache refuse the folder.
  qz::qzDirUtils::RenameFileUtf8(folder + "/" + visiblers, folder + "/" + LocalBuildsCache::sVisiblersFileName);
  lowDefSource = folder + "/ld.ofgeom";
  pluginlog::Line(qz::INFO) << "Download local cache files in " << elapsed(timer);
  return true;
}

bool LocalBuildCacheBuilderWorker::buildLowDefModel(const std::string& folder, const std::string& lowDefSource,
                                                    const std::function<bool()>& otherFilesMade) {
  mDbCache.loadGeometricDbCache(folder);
  if (!mDbCache.isValid()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to load geometric db cache";
    return false;
  }
  if (mCancel.isRaised()) return false;
  qz::qzTimer timer(true);
  of::ofLowDefModelBuilder builder(mDbCache, mDmuInfo.getBuildProperties());
  of::UniversalQebDriver driver(of::UniversalQebDriver::Compressors | of::UniversalQebDriver::Cipherer);
  if (!driver.editMeshDriver()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve mesh driver";
    return false;
  }
  driver.configureUniversalDriver(of::ofBuildProperties::CL_Zip, mDmuInfo.getLocalCacheKey(),
                                  mDmuInfo.getLocalCacheIVector());
  if (!builder.bakeLowDefGeometricModelUtf8(lowDefSource, mGeometryFormat, mCancel.flag())) {
    pluginlog::Line(qz::CRITICAL) << "Fail to build low def model " << builder.getLastError();
    return false;
  }
  if (!otherFilesMade()) return false;
  // The owner may start on the model before the file is written: it gets
  // a model object of its own over the baked buffers, which the save and
  // the owner then only read. The buffers' reference counts are touched by
  // this thread before the flag and by the owner's after it: the baked
  // model is kept (mBakedModel) until the owner deletes the worker, so that
  // it never goes on this thread, whatever the save's outcome. Every
  // reference this thread took on the shared model is dropped before the
  // flag hands it on.
  {
    qz::qzPointer<qz::qzGeometry> shared = builder.shareBakedModel();
    if (shared) {
      mBakedModel = builder.getBakedModel();
      mLowDefModel = shared;
      shared = nullptr;
      pluginlog::Line(qz::INFO) << "Hand low def model on in " << elapsed(timer);
      mHandedOn.store(true, std::memory_order_release);
      mModelReady.store(true, std::memory_order_release);
      lowerSavePriority();
    }
  }
  if (!builder.saveBakedModelUtf8(driver.editMeshDriver(), folder + "/" + LocalBuildsCache::sLowDefFileName)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to build low def model " << builder.getLastError();
    return false;
  }
  pluginlog::Line(qz::INFO) << "Build low def model in " << elapsed(timer);
  // Without a hand-on (a build without low-definition geometry) the saved
  // model is handed on at the end.
  if (!mModelReady.load(std::memory_order_relaxed)) mLowDefModel = builder.takeSavedModel();
  return true;
}

void LocalBuildCacheBuilderWorker::lowerSavePriority() {
  // The viewer's work on the model comes first: the save is needed only by
  // the next opening. The compressor's threads, started from this one,
  // inherit its policy; the thread ends after the save. Where the idle
  // policy is refused, the lowest nice value serves.
  const sched_param parameters{};
  if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &parameters) == 0) return;
  ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
}

bool LocalBuildCacheBuilderWorker::buildInstanceIdTable(qz::pg::qzPostgreConnection& connection,
                                                        const std::vector<Output>& outputs, const bool* cancel) {
  std::vector<std::unique_ptr<OpenOutput>> open;
  const auto deleteAll = [&] {
    open.clear();
    for (const Output& output : outputs) std::remove(output.mPathUtf8.c_str());
    return false;
  };
  std::vector<qz::qzIoDevice*> compressors;
  for (const Output& output : outputs) {
    auto out = std::make_unique<OpenOutput>();
    out->path = output.mPathUtf8;
    out->file.open(output.mPathUtf8, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!out->file.is_open()) {
      pluginlog::Line(qz::CRITICAL) << "Fail to open " << output.mPathUtf8;
      return deleteAll();
    }
    out->proxy = std::make_unique<qz::qzIoDeviceStdStreamProxy>(nullptr, &out->file);
    out->compressor =
        qz::qzIoDeviceCompressFactory::CreateCompressor(output.mType, kInstanceIdTableLevel, kInstanceIdTableBuffer);
    out->started = out->compressor && out->compressor->beginDelegation(out->proxy.get());
    if (!out->started) {
      pluginlog::Line(qz::CRITICAL) << "Fail to initialize compressor";
      return deleteAll();
    }
    compressors.push_back(out->compressor.get());
    open.push_back(std::move(out));
  }
  qz::qzIoDeviceBroadcast broadcast(compressors);
  bool good = true;
  writeWord(broadcast, std::int32_t(client::InstanceIdToGeomIdCache::sCacheVersion), good);

  qz::pg::qzPostgreSynchronousBinaryQuery maxima(connection, 1);
  std::int32_t maxInstanceId = 0;
  std::int32_t maxGeometryId = 0;
  if (maxima.execSynchronous(
          "SELECT max(instanceid), max(geometryinstanceid) FROM \"Metadata\".\"PartInstancesLeaves\"")) {
    maxInstanceId = maxima.getResult().getValueAsInt32(0, 0);
    maxGeometryId = maxima.getResult().getValueAsInt32(0, 1);
  }
  writeWord(broadcast, maxGeometryId, good);
  writeWord(broadcast, maxInstanceId, good);
  // The count comes from the database: a negative one cannot size a table.
  if (maxInstanceId < 0) {
    pluginlog::Line(qz::CRITICAL) << "Unexpected size for InstanceIdToGeomIdConverter cache";
    return deleteAll();
  }
  std::vector<std::int32_t> values;
  try {
    // Reserved, not filled: the decoded array fills it, so a count far above
    // the rows the server holds costs address space, not memory.
    values.reserve(std::size_t(maxInstanceId));
  } catch (const std::bad_alloc&) {
    pluginlog::Line(qz::CRITICAL) << "Fail to allocate InstanceIdToGeomIdConverter " << maxInstanceId;
    return deleteAll();
  }

  qz::pg::qzPostgreAsynchronousBinaryQuery query(connection, 1);
  if (!query.setStatement(
          "SELECT array_agg(geometryinstanceid ORDER BY instanceid) FROM \"Metadata\".\"PartInstancesLeaves\"", {},
          false) ||
      !query.execAsynchronous()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to fetch InstanceIdToGeomIdConverter cache " << query.getLastErrorMsg();
    return deleteAll();
  }
  ArrayTarget target{&values, maxInstanceId};
  const bool never = false;
  if (!query.iterateOverAsyncResult(takeArray, &target, cancel ? cancel : &never)) return deleteAll();
  if (values.empty()) {
    pluginlog::Line(qz::CRITICAL) << "Error while building InstanceIdToGeomIdConverter cache";
    return deleteAll();
  }
  static_assert(std::endian::native == std::endian::little, "the table is written in memory order");
  const std::uint64_t bytes = 4 * std::uint64_t(values.size());
  if (good && broadcast.writeBytes(reinterpret_cast<const char*>(values.data()), bytes) != bytes) good = false;

  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    OpenOutput& out = **it;
    out.started = false;
    if (!out.compressor->endDelegation()) {
      pluginlog::Line(qz::CRITICAL) << "Fail to finalize compressor";
      return false;
    }
    const bool proxyGood = !out.proxy->hasError();
    out.file.close();
    if (!good || !proxyGood || out.file.fail()) {
      pluginlog::Line(qz::CRITICAL) << "Fail to finalize cache file " << out.path;
      return deleteAll();
    }
  }
  return true;
}

} // namespace kv
