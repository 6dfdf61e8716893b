/*
 * Copies per-instance and per-source-model facts out of a geometry cache into flat arrays indexed
 * by id, so that later lookups need no cache call. The constructor only sizes the id ranges; load
 * fills the arrays, and until it has run the getters answer with fallbacks, as they do for an id
 * past the arrays. Id 0 stands for no source model, so both loops in load start at 1. The nested
 * loader runs load on its own thread and hands the object over only once that has ended.
 */
#include <LumerisPlugin/SoftRendererDBData.h>

#include <KevraneDBAdapter/PackedTransformation.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <algorithm>

namespace kv::client {

namespace {

/// One slot per id up to `largest`, plus slot 0. The largest id 0xFFFFFFFF
/// would wrap to no slot: it stays one short.
std::uint32_t SlotsFor(std::uint32_t largest) { return largest == 0xFFFFFFFFu ? largest : largest + 1; }

// One shared object, so that getTransformation can return a reference even for an id without a
// slot.
const qz::qzGenericTransformation<float>& Identity() {
  static const qz::qzGenericTransformation<float> identity;
  return identity;
}

} // namespace

SoftRendererDBData::SoftRendererDBData(const of::ofGeometricDbCache* cache) : mCache(cache) {
  if (!cache) return;
  // Both getters answer 0 for a cache that is not valid: one slot each.
  mInstanceSlots = SlotsFor(cache->getMaxGeomId());
  mSourceModelSlots = SlotsFor(cache->getMaxSourceModelBuildId());
}

SoftRendererDBData::~SoftRendererDBData() = default;

// With no valid cache the arrays stay as they were, empty on a first call, and the getters give
// their fallbacks. Material lists take two passes: the first counts them, the second packs them
// into one array.
void SoftRendererDBData::load() {
  if (!mCache || !mCache->isValid()) return;
  mSourceModelOfInstance.assign(mInstanceSlots, 0);
  mTransformations.assign(mInstanceSlots, Identity());
  mBoxes.assign(mInstanceSlots, qzBBox());
  mTriangleCounts.assign(mSourceModelSlots, -1);
  mMaterialOffsets.assign(mSourceModelSlots, 0);
  mMaterialCounts.assign(mSourceModelSlots, 0);

  std::vector<std::uint32_t> materials;
  std::vector<std::uint8_t> blob;
  std::size_t total = 0;
  for (std::uint32_t instance = 1; instance < mInstanceSlots; ++instance) {
    std::uint32_t sourceModel = mCache->getSourceModelBuildId(instance);
    // Build tables may name a source model the cache does not count.
    if (sourceModel >= mSourceModelSlots) sourceModel = 0;
    mSourceModelOfInstance[instance] = sourceModel;
    // A count of -1 marks a source model not met yet, so one shared by many instances is read from
    // the cache once. An index count of 36 is stored as 12 triangles. A source model that no
    // instance uses keeps -1 and no materials.
    if (sourceModel != 0 && mTriangleCounts[sourceModel] == -1) {
      mTriangleCounts[sourceModel] = std::int32_t(mCache->getSourceModelICount(sourceModel) / 3);
      materials.clear();
      mCache->getMaterialBuildIdOfSourceModel(sourceModel, materials);
      total += materials.size();
      mMaterialCounts[sourceModel] = std::uint32_t(materials.size());
    }
    // The cache leaves the buffer alone for an id it does not know.
    blob.clear();
    mCache->getXForm(instance, blob);
    // An instance without a stored transformation keeps the identity assigned above; an empty blob
    // is not passed to the decoder.
    if (!blob.empty()) mTransformations[instance] = DecodeTransformation(blob);
    Wm4::Vector3<float> minimum, maximum;
    mCache->getBBox(instance, minimum, maximum);
    mBoxes[instance] = qzBBox::Make(minimum, maximum);
  }

  mMaterials.clear();
  mMaterials.reserve(total);
  for (std::uint32_t sourceModel = 1; sourceModel < mSourceModelSlots; ++sourceModel) {
    if (mMaterialCounts[sourceModel] == 0) continue;
    materials.clear();
    mCache->getMaterialBuildIdOfSourceModel(sourceModel, materials);
    // The offset is where this list starts in the packed array: if source model 1 has two
    // materials and source model 3 has one, their offsets are 0 and 2.
    mMaterialOffsets[sourceModel] = std::int32_t(mMaterials.size());
    // The count read the first time bounds what the list may hold.
    mMaterialCounts[sourceModel] = std::uint32_t(std::min<std::size_t>(materials.size(), mMaterialCounts[sourceModel]));
    mMaterials.insert(mMaterials.end(), materials.begin(), materials.begin() + mMaterialCounts[sourceModel]);
  }
}

std::uint32_t SoftRendererDBData::getSourceModelOfInstance(std::uint32_t instance) const {
  return instance < mSourceModelOfInstance.size() ? mSourceModelOfInstance[instance] : 0;
}

std::int32_t SoftRendererDBData::getTriangleCount(std::uint32_t sourceModel) const {
  return sourceModel < mTriangleCounts.size() ? mTriangleCounts[sourceModel] : -1;
}

const qz::qzGenericTransformation<float>& SoftRendererDBData::getTransformation(std::uint32_t instance) const {
  return instance < mTransformations.size() ? mTransformations[instance] : Identity();
}

const qzBBox& SoftRendererDBData::getBBox(std::uint32_t instance) const {
  static const qzBBox none;
  return instance < mBoxes.size() ? mBoxes[instance] : none;
}

// The pointer leads into the shared packed array, so it holds only until the next load. count is
// written in every case, and a null result goes with a count of 0.
const std::uint32_t* SoftRendererDBData::getMaterials(std::uint32_t sourceModel, std::size_t& count) const {
  count = sourceModel < mMaterialCounts.size() ? mMaterialCounts[sourceModel] : 0;
  return count ? mMaterials.data() + mMaterialOffsets[sourceModel] : nullptr;
}

qz::qzGenericTransformation<float> SoftRendererDBData::DecodeTransformation(const std::vector<std::uint8_t>& blob) {
  return kvimpl::PackedTransformation::Decode(reinterpret_cast<const char*>(blob.data()), blob.size());
}

// The slot count is copied before the thread starts, so reading it later needs no access to the
// data the thread is filling.
SoftRendererDBData::AsynchronousDBDataLoader::AsynchronousDBDataLoader(const of::ofGeometricDbCache* cache)
    : mData(std::make_unique<SoftRendererDBData>(cache)), mInstanceSlots(mData->getNoInstanceSlots()) {
  startThread();
}

SoftRendererDBData::AsynchronousDBDataLoader::~AsynchronousDBDataLoader() { waitThread(); }

// Null while the load still runs, and null again once the data has been taken. The acquire pairs
// with the release in run, so a caller that sees the flag also sees the filled arrays.
std::unique_ptr<SoftRendererDBData> SoftRendererDBData::AsynchronousDBDataLoader::takeData() {
  if (!mDone.load(std::memory_order_acquire)) return nullptr;
  return std::move(mData);
}

void SoftRendererDBData::AsynchronousDBDataLoader::run() {
  // Once loaded, mData may have been moved out by takeData, so a further run must not reach the
  // load call.
  if (mDone.load(std::memory_order_relaxed)) return;
  mData->load();
  mDone.store(true, std::memory_order_release);
}

} // namespace kv::client
