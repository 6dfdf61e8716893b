/*
 * Serves geometry from the "high" geometry pack of the current build. A new build publishes a
 * freshly loaded header and raises a generation number in the State that master and slaves share.
 * Each retriever compares that number with the one it last saw and, when they differ, points its
 * own pack reader at the new header before reading. The mutex covers just this exchange, so
 * reading and extraction run in parallel across retrievers.
 */
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <LiveGenCore/GeometryPackHeader.h>
#include <LiveGenCore/GeometryPackReader.h>
#include <LiveGenCore/UniversalQebDriver.h>

#include <qzSceneGraph/qzSpatial.h>

#include <mutex>

namespace ofLoader {

// Shared ownership lets slaves outlive the master. The mutex guards all the other fields; a
// published header is const and is replaced as a whole, so it can be read without the lock.
struct GeometricDataRetrieverTestImplementation::State {
  std::mutex mMutex;
  std::string mBuildFolderUtf8;
  std::shared_ptr<const of::GeometryPackHeader> mPackHeader = std::make_shared<of::GeometryPackHeader>();
  std::uint32_t mGeneration = 0;
  of::ofBuildProperties::NormalFormat mNormalFormat = of::ofBuildProperties::NF_Invalid;
};

GeometricDataRetrieverTestImplementation::GeometricDataRetrieverTestImplementation()
    : mState(std::make_shared<State>()), mIsSlave(false) {}

GeometricDataRetrieverTestImplementation::GeometricDataRetrieverTestImplementation(
    const GeometricDataRetrieverTestImplementation& master)
    : GeometricDataRetrieverInterface(master), mState(master.mState), mIsSlave(true) {}

GeometricDataRetrieverTestImplementation::~GeometricDataRetrieverTestImplementation() = default;

void GeometricDataRetrieverTestImplementation::setSettings(const GeometricDataRetrieverSettings&) {}
void GeometricDataRetrieverTestImplementation::getCurrentStats(GeometricDataRetrieverStats&) {}

// Returns null when the allocation fails; the slave shares the State but makes its own reader and
// driver when it first needs them.
GeometricDataRetrieverInterface* GeometricDataRetrieverTestImplementation::instanciateSlave() {
  return new (std::nothrow) GeometricDataRetrieverTestImplementation(*this);
}

void GeometricDataRetrieverTestImplementation::onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>&,
                                                            const of::ofDMUInfo& dmu,
                                                            const GeometricDataRetrieverSettings& settings) {
  setSettings(settings);
  // Loaded aside and swapped in whole: slaves may be reading the old one.
  auto header = std::make_shared<of::GeometryPackHeader>();
  // Loading happens before the lock is taken, so retrievers are not held up while the pack header
  // is read.
  header->loadPackHeader(dmu.getBuildRepositoryFolderUtf8(), "high");
  std::lock_guard<std::mutex> lock(mState->mMutex);
  mState->mBuildFolderUtf8 = dmu.getBuildRepositoryFolderUtf8();
  mState->mPackHeader = std::move(header);
  mState->mNormalFormat = dmu.getBuildProperties().getNormalFormat();
  // Raised under the same lock as the other fields, so a retriever that sees the new number also
  // sees the header and normal format that belong to it.
  ++mState->mGeneration;
}

GeometricDataRetrieverInterface::GetGeometricDataResult
GeometricDataRetrieverTestImplementation::getGeometricData(std::uint32_t id, tBuffers& buffers,
                                                           qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) {
  if (out)
    *out = nullptr;
  buffers.mBuffer.clear();
  of::ofBuildProperties::NormalFormat stored;
  {
    std::lock_guard<std::mutex> lock(mState->mMutex);
    // Copied while locked because the extraction below runs after the lock is released, when a new
    // build may already have changed the shared value.
    stored = mState->mNormalFormat;
    if (mSeenGeneration != mState->mGeneration) {
      mSeenGeneration = mState->mGeneration;
      // The reader is given a raw pointer, so this shared reference must keep the header alive for
      // as long as the reader uses it, even after a newer build has replaced it in the State.
      mReaderHeader = mState->mPackHeader;
      if (!mPackReader)
        mPackReader = std::make_unique<of::GeometryPackReader>();
      mPackReader->init(mReaderHeader.get());
    }
  }
  // A build without a pack is reported as having no data, not as a failure.
  if (!mReaderHeader || mReaderHeader->empty())
    return GDR_NoData;
  const GetGeometricDataResult result =
      mPackReader->getGeometryData(id, buffers.mBuffer) ? GDR_Success : GDR_Failed;
  // Without bytes there is nothing to extract, so the reader's own verdict is returned; otherwise
  // the extraction decides the result.
  if (buffers.mBuffer.empty())
    return result;
  if (!mDriver)
    mDriver = std::make_unique<of::UniversalQebDriver>(of::UniversalQebDriver::DeCompressors);
  return ExtractSpatialFromQubBuffer(mDriver->editMeshDriver(), buffers.mBuffer, out, stored, wanted);
}

GeometricDataRetrieverInterface::GetGeometricDataResult
GeometricDataRetrieverTestImplementation::getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                                  qz::qzPointer<qz::qzSpatial>* out,
                                                                  tNormalFormat wanted) {
  return getGeometricData(id, buffers, out, wanted);
}

// Nothing is prefetched; a request that carries a callback is refused, since the callback would
// not be called.
bool GeometricDataRetrieverTestImplementation::prefetchData(const std::vector<std::uint32_t>&,
                                                            tPrefetchCallback callback, void*, const bool&) {
  return callback == nullptr;
}

} // namespace ofLoader
