/*
 * Serves geometry by opening one pool file per source model and handing its bytes to the mesh
 * driver for extraction. A new build sets the pool folder, the normal format and the table that
 * turns a build id into a source model id and version; getGeometricData then looks up the id,
 * reads the file and extracts it. A master and its slaves work on one State without a lock, so a
 * new build must not arrive while one of them is reading.
 */
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofNumberParse.h>

#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace ofLoader {

namespace {
qz::qzLogObject debug() { return qz::qzLogObject(qz::DEBUG, "ofgeom", qz::qzLog::editPtr()); }
} // namespace

struct GeometricDataRetrieverPoolImplementation::State {
  of::ofBuildProperties::NormalFormat mNormalFormat = of::ofBuildProperties::NF_Invalid;
  std::string mBuildFolderUtf8;
  std::string mPoolFolderUtf8;
  // Indexed directly by source model build id; entry 0 is not served, so real models start at 1.
  std::vector<of::SourceModelBuildIdInfo> mSourceModels;
};

// The text becomes part of one folder name, so a slash or a dot name would lead to another folder.
// An embedded NUL is refused because fopen takes a C string and would cut the path there.
bool impl::IsSafePathComponent(const std::string& text) {
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
         text.find('\0') == std::string::npos;
}

GeometricDataRetrieverPoolImplementation::GeometricDataRetrieverPoolImplementation()
    : mState(new State), mIsSlave(false) {}

GeometricDataRetrieverPoolImplementation::GeometricDataRetrieverPoolImplementation(
    const GeometricDataRetrieverPoolImplementation& master)
    : GeometricDataRetrieverInterface(master), mState(master.mState), mIsSlave(true) {}

// The master owns the State and slaves merely borrow the pointer, so every slave must be gone
// before its master is destroyed.
GeometricDataRetrieverPoolImplementation::~GeometricDataRetrieverPoolImplementation() {
  if (!mIsSlave)
    delete mState;
}

void GeometricDataRetrieverPoolImplementation::setSettings(const GeometricDataRetrieverSettings&) {}
void GeometricDataRetrieverPoolImplementation::getCurrentStats(GeometricDataRetrieverStats&) {}

// Returns null when the allocation fails. The new object is not recorded here, so releasing it is
// up to the caller.
GeometricDataRetrieverInterface* GeometricDataRetrieverPoolImplementation::instanciateSlave() {
  return new (std::nothrow) GeometricDataRetrieverPoolImplementation(*this);
}

const std::string& GeometricDataRetrieverPoolImplementation::getPoolFolderUtf8() const {
  return mState->mPoolFolderUtf8;
}

// The driver is created on first use and reused by later calls on the same object.
of::UniversalQebDriver& GeometricDataRetrieverPoolImplementation::getDriver() {
  if (!mDriver)
    mDriver = std::make_unique<of::UniversalQebDriver>(of::UniversalQebDriver::DeCompressors);
  return *mDriver;
}

std::string GeometricDataRetrieverPoolImplementation::PoolFilePathUtf8(const std::string& poolFolderUtf8,
                                                                       std::uint32_t sourceModelId,
                                                                       std::uint32_t highDefVersion) {
  // Unsigned decimals, as the pool manager names its files: an id of 2^31
  // or more names the file that was written, not a negative one.
  return poolFolderUtf8 + "/" + std::to_string(sourceModelId & 0x7ffu) + "/" + std::to_string(sourceModelId) + "_" +
         std::to_string(highDefVersion) + ".qub";
}

void GeometricDataRetrieverPoolImplementation::onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels,
                                                            const of::ofDMUInfo& dmu,
                                                            const GeometricDataRetrieverSettings& settings) {
  setSettings(settings);
  State& state = *mState;
  state.mBuildFolderUtf8 = dmu.getBuildRepositoryFolderUtf8();
  const of::ofBuildProperties& properties = dmu.getBuildProperties();
  const std::string project = properties.getProjectId();
  const std::string mirror = properties.getSourceModelMirrorVersion();
  state.mNormalFormat = properties.getNormalFormat();
  if (!impl::IsSafePathComponent(project) || !impl::IsSafePathComponent(mirror)) {
    qz::qzLogObject(qz::WARNING, "ofgeom", qz::qzLog::editPtr())
        << "Refused geometry pool of project id \"" << project << "\" and mirror version \"" << mirror
        << "\": not a plain folder name";
    // Emptying the table makes every later id fail the range check, so nothing is read from the
    // pool of the preceding build.
    state.mPoolFolderUtf8.clear();
    state.mSourceModels.clear();
    return;
  }
  // The pool lies two levels above the build folder: for "/r/a/b", project "P" and mirror "1" the
  // path resolves to "/r/sourcemodels/P-1/data".
  state.mPoolFolderUtf8 = state.mBuildFolderUtf8 + "/../../sourcemodels/" + project + "-" + mirror + "/data";
  state.mSourceModels = sourceModels;
}

GeometricDataRetrieverInterface::GetGeometricDataResult
GeometricDataRetrieverPoolImplementation::getGeometricData(std::uint32_t id, tBuffers& buffers,
                                                           qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) {
  // Both outputs are reset before any check, so an early return does not leave the caller with the
  // result of an earlier call.
  if (out)
    *out = nullptr;
  buffers.mBuffer.clear();
  const State& state = *mState;
  const std::size_t count = state.mSourceModels.size();
  // With 10 entries the valid ids are 1 to 9. An empty table refuses every id.
  if (id == 0 || id >= count) {
    debug() << "source model build id (" << id << ") is out of range [1;" << count << "[";
    return GDR_Failed;
  }
  const auto& entry = state.mSourceModels[id];
  const std::string path = PoolFilePathUtf8(state.mPoolFolderUtf8, entry.mSourceModelId, entry.mHighDefVersion);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    debug() << "Fail to open file " << path;
    return GDR_Failed;
  }
  // Only a regular file has a length: a folder opens too, and its end
  // offset would size a buffer of exabytes.
  struct stat status {};
  // Stays -1 unless the file is regular and the seek to its end works; a failing ftell gives -1 as
  // well, so one test below covers all these cases.
  long length = -1;
  if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) && std::fseek(file, 0, SEEK_END) == 0)
    length = std::ftell(file);
  bool ok = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    buffers.mBuffer.resize(std::size_t(length));
    // A short read counts as a failure, for instance when the file shrank after its length was
    // taken.
    ok = std::fread(buffers.mBuffer.data(), 1, std::size_t(length), file) == std::size_t(length);
  }
  std::fclose(file);
  if (!ok) {
    debug() << "Fail to read data from file " << path;
    return GDR_Failed;
  }
  // An existing file of length zero means that the model has no geometry, which is told apart from
  // a failed read.
  if (buffers.mBuffer.empty())
    return GDR_NoData;
  return ExtractSpatialFromQubBuffer(getDriver().editMeshDriver(),
                                     buffers.mBuffer, out, state.mNormalFormat, wanted);
}

GeometricDataRetrieverInterface::GetGeometricDataResult
GeometricDataRetrieverPoolImplementation::getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                                  qz::qzPointer<qz::qzSpatial>* out,
                                                                  tNormalFormat wanted) {
  return getGeometricData(id, buffers, out, wanted);
}

// Nothing is prefetched. The call succeeds only without a callback, so a caller who expects to be
// called back learns that this will not happen.
bool GeometricDataRetrieverPoolImplementation::prefetchData(const std::vector<std::uint32_t>&, tPrefetchCallback callback,
                                                            void*, const bool&) {
  return callback == nullptr;
}

// Adds to the ids already in the set, and repeated ids collapse. The result is true even when no
// file was found.
bool GeometricDataRetrieverPoolImplementation::GetVisiblerSetsList(const std::string& folderUtf8,
                                                                   std::set<std::uint64_t>& ids) {
  std::vector<std::string> files;
  const std::vector<std::string> extensions = {"vis.compressed"};
  qz::qzDirUtils::GlobFileAndFolderUtf8(folderUtf8, nullptr, &files, &extensions, 4);
  for (std::string name : files) {
    for (const char* cut : {"visiblers_", ".vis.compressed"}) {
      // Each search restarts at the front, so every occurrence is cut:
      // "visiblers_42.vis.compressed" first becomes "42.vis.compressed" and then "42".
      for (std::size_t at; (at = name.find(cut)) != std::string::npos;)
        name.erase(at, std::char_traits<char>::length(cut));
    }
    if (name.empty())
      continue;
    const auto value = of::impl::parseAutoBase(name, INT64_MIN, INT64_MAX);
    // Names that do not parse and the id 0 are skipped. A negative number keeps its bit pattern,
    // so -1 is stored as 2^64 - 1.
    if (value && *value != 0) ids.insert(std::uint64_t(*value));
  }
  return true;
}

} // namespace ofLoader
