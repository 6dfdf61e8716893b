/*
 * Keeps a record per source model, holding its buffers and its direct and mirrored instances, and
 * works out which records can be drawn. setDMU sizes the record table; setSourceModelGeometry and
 * setSourceModelGeometryInstances then fill records in either order, and both rely on
 * updateSourceModel to derive the drawable and error states. updateController refreshes the cut
 * planes, classifies instances against them, advances the uploads of the two dynamic
 * low-definition models and marks the scene dirty when something changed. The video memory total,
 * the ST_HIDELOWDEF bits and the list of drawable records have to stay in step with the records.
 */
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "ofGraphicsTestAccess.h"
#include "ofLogText.h"

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzRendering/GeometryUploader.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace LiveGenGraphics {
namespace {
using Record = qz::impl::VersionRecord<1, 0, 0, 11, 2026, 6>;
}
QZ_VERSION_RECORD_DEFINITIONS(Record)
} // namespace LiveGenGraphics

namespace of {

namespace {

// Read by probeHardwareInstancing, which the constructor calls, so a change leaves managers that
// already exist as they are.
std::atomic<bool> gForceInstancingUnsupported{false};

// Above this, ids that travel to the shaders as floats are no longer exact.
constexpr std::uint32_t kLargestExactFloatId = 16777216;
// When the scene's dirtiness flags hold this bit, updateController gathers the cut planes again.
constexpr std::uint32_t kCutPlaneDirtiness = 0x4000;

// Negative sizes and counts are clamped to 0 before the cast, which would otherwise wrap them to
// huge unsigned values. The product is taken in 64 bits: 1000 vertices of 24 bytes give 24000.
std::uint64_t bytesOf(const qz::qzVertexBuffer* vertices) {
  return vertices ? std::uint64_t(std::max(vertices->GetVertexSizeByte(), 0)) *
                        std::uint64_t(std::max(vertices->GetVertexQuantity(), 0))
                  : 0;
}

// A null buffer or an index type other than the two listed counts as 0 bytes; 1000 indices give
// 2000 or 4000.
std::uint64_t bytesOf(const qz::qzIndexBuffer* indices) {
  if (!indices) return 0;
  const std::uint64_t count = std::uint64_t(std::max(indices->GetIndexQuantity(), 0));
  switch (indices->GetIndexType()) {
  case qz::qzIndexBuffer::IBT_16:
    return count * 2;
  case qz::qzIndexBuffer::IBT_32:
    return count * 4;
  }
  return 0;
}

// The per-instance objects of the instanced path are only valid for the
// record as it was when the pass built them.
void dropInstancedObjects(ofGeometryManager::InstancesOfSourceModel& set) {
  // GLEW leaves the function pointer null where the driver does not offer it, hence the second
  // test. Deleting a real array needs the GL context to be current.
  if (set.mVertexArray != 0 && glDeleteVertexArrays) glDeleteVertexArrays(1, &set.mVertexArray);
  set.mVertexArray = 0;
  set.mInstanceBuffer = nullptr;
}

void info(const std::string& text) {
  qz::qzLogObject(qz::INFO, nullptr, qz::qzLog::editPtr()) << text;
}

} // namespace

namespace impl {
void ForceHardwareInstancingUnsupported(bool unsupported) {
  gForceInstancingUnsupported = unsupported;
}
} // namespace impl

// ---------------------------------------------------------------------------
// Value types.

ofGeometryManager::InstancesOfSourceModel::InstancesOfSourceModel() = default;
// Releases no vertex array: the owner has to call dropInstancedObjects first, as the destructor of
// SourceModel does.
ofGeometryManager::InstancesOfSourceModel::~InstancesOfSourceModel() = default;
ofGeometryManager::InstancesOfSourceModel::InstancesOfSourceModel(
    const InstancesOfSourceModel& other)
    : mMatrices(other.mMatrices), mInstanceIds(other.mInstanceIds),
      mBoundingSpheres(other.mBoundingSpheres), mCutPlaneStates(other.mCutPlaneStates) {}
ofGeometryManager::InstancesOfSourceModel&
ofGeometryManager::InstancesOfSourceModel::operator=(const InstancesOfSourceModel& other) {
  // A copy never shares the GL objects built for the original.
  if (this != &other) {
    mMatrices = other.mMatrices;
    mInstanceIds = other.mInstanceIds;
    mBoundingSpheres = other.mBoundingSpheres;
    mCutPlaneStates = other.mCutPlaneStates;
    dropInstancedObjects(*this);
  }
  return *this;
}
// Moves the four arrays only; the GL objects stay with the source of the move.
ofGeometryManager::InstancesOfSourceModel::InstancesOfSourceModel(
    InstancesOfSourceModel&& other) noexcept
    : mMatrices(std::move(other.mMatrices)), mInstanceIds(std::move(other.mInstanceIds)),
      mBoundingSpheres(std::move(other.mBoundingSpheres)),
      mCutPlaneStates(std::move(other.mCutPlaneStates)) {}
ofGeometryManager::InstancesOfSourceModel&
ofGeometryManager::InstancesOfSourceModel::operator=(InstancesOfSourceModel&& other) noexcept {
  if (this != &other) {
    mMatrices = std::move(other.mMatrices);
    mInstanceIds = std::move(other.mInstanceIds);
    mBoundingSpheres = std::move(other.mBoundingSpheres);
    mCutPlaneStates = std::move(other.mCutPlaneStates);
    dropInstancedObjects(*this);
  }
  return *this;
}

void ofGeometryManager::ResourceStatistics::clear() {
  mLoadedVertexBytes = mLoadedIndexBytes = mUsedVertexBytes = mUsedIndexBytes = 0;
  mUsedInstanceCount = mLoadedSourceModelCount = mUsedSourceModelCount = 0;
  mLoadedTriangleCount = mUsedTriangleCount = mInstanceTriangleCount = 0;
  mDynamicLowDefCounters = {0, 0, 0, 0};
}

// The geometry exists from the start and only its buffers are exchanged later, so the methods
// below use mGeometry without a null test.
SourceModel::SourceModel() : mGeometry(new qz::qzGeometry()) {}
SourceModel::~SourceModel() {
  dropInstancedObjects(mInstances);
  dropInstancedObjects(mMirroredInstances);
}

// ---------------------------------------------------------------------------
// Life.

ofGeometryManager::ofGeometryManager(ofVisualStateTable& table, GeometryFormat format)
    : mDynamicLowDefUploader(std::make_unique<qz::GeometryUploader>()),
      mDynamicLowDefOthersUploader(std::make_unique<qz::GeometryUploader>()),
      mGeometryFormat(format), mVisualStateTable(table) {
  setPriority(2147483647);
  // With no renderer at this point the probe finds no support, and setHardwareInstancingEnabled
  // cannot turn instancing on afterwards.
  probeHardwareInstancing();
}

ofGeometryManager::~ofGeometryManager() {
  // clear() leaves the dynamic low-definition models and their uploaders alone, so they are
  // released here.
  clear();
  mDynamicLowDefUploader.reset();
  mDynamicLowDefOthersUploader.reset();
  mDynamicLowDef = nullptr;
  mDynamicLowDefOthers = nullptr;
}

// Support takes GL 3 or later, vertex array objects, and the ARB or EXT form of both instanced
// drawing and instanced arrays, plus the four entry points themselves. The enabled flag is then
// set to the same result, whatever it was before.
void ofGeometryManager::probeHardwareInstancing() {
  bool supported = false;
  if (qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
      renderer && !gForceInstancingUnsupported) {
    const qz::qzGLConfiguration& configuration = renderer->getGLConfiguration();
    supported = configuration.isSupportedExtension("GL_ARB_vertex_array_object") &&
                (configuration.isSupportedExtension("GL_ARB_draw_instanced") ||
                 configuration.isSupportedExtension("GL_EXT_draw_instanced")) &&
                (configuration.isSupportedExtension("GL_ARB_instanced_arrays") ||
                 configuration.isSupportedExtension("GL_EXT_instanced_arrays")) &&
                configuration.getGLMajor() >= 3;
    if (supported) {
      // An advertised extension does not guarantee a loaded entry point, and calling through a
      // null one would crash. The names are collected first so that the log shows all that are
      // missing.
      std::string missing;
      if (!glBindVertexArray) missing += " glBindVertexArray";
      if (!glDrawElementsInstanced) missing += " glDrawElementsInstanced";
      if (!glGenVertexArrays) missing += " glGenVertexArrays";
      if (!glVertexAttribDivisor) missing += " glVertexAttribDivisor";
      if (!missing.empty()) {
        qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr())
            << "Missing function pointers (" << missing << " ) for hardware instancing";
        supported = false;
      }
    }
  }
  mHardwareInstancingSupported = supported;
  info(std::string("Geometry hardware instancing is ") +
       (supported ? "supported" : "not supported"));
  mHardwareInstancingEnabled = supported;
}

void ofGeometryManager::setHardwareInstancingEnabled(bool enabled) {
  // A request to enable without support becomes false. If instancing was already off, nothing
  // changes and nothing is logged.
  const bool value = enabled && mHardwareInstancingSupported;
  if (value == mHardwareInstancingEnabled) return;
  mHardwareInstancingEnabled = value;
  info(std::string("Geometry hardware instancing is ") + (value ? "enable" : "disable"));
}

std::string ofGeometryManager::FormatSize(std::uint64_t bytes) {
  return impl::formatWithUnitPrefix(bytes, 3, 1, true, true, false);
}

// Drops the previous build, makes an empty record for each id and then obtains the low-definition
// model, from savedModel if given, else from lowDef.qub in the build's cache folder. A false
// return does not always mean an empty manager: when only that file fails to load, the records
// stay.
bool ofGeometryManager::setDMU(const ofGeometricDbCache& cache, const ofDMUInfo& dmu,
                               bool reportErrors, qz::qzGeometry* savedModel) {
  clear();
  mMaxInstancePerSourceModel = cache.isValid() ? cache.getMaxInstancePerSourceModel() : 0;
  const std::uint32_t count = cache.isValid() ? cache.getMaxSourceModelBuildId() : 0;
  if (count == 0) return false;
  // As a float, 16777217 rounds to 16777216, so two neighbouring ids would become one. This only
  // warns; the setup goes on.
  if (cache.getMaxGeomId() > kLargestExactFloatId)
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "ofGeometryManager. The largest geometry id (" << std::to_string(cache.getMaxGeomId())
        << ") exceeds 16777216: instance ids above it cannot be told apart on the GPU";
  // Ids start at 1 and index the table directly, so 5 source models take 6 slots and slot 0 stays
  // null. Loops over the table have to test for null.
  mSourceModels.resize(std::size_t(count) + 1);
  for (std::uint32_t id = 1; id <= count; ++id) {
    mSourceModels[id] = std::make_unique<SourceModel>();
    mSourceModels[id]->mId = id;
  }
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "ofGeometryManager use " << FormatSize((std::uint64_t(count) + 1) * kRecordBytes)
      << "B of memory";

  if (savedModel) {
    mLowDefModel = savedModel;
    mLowDefModel->SetName("LowDefModel");
    return true;
  }
  const std::string folder = dmu.getBuildLocalCacheFolderUtf8();
  UniversalQebDriver driver(
      reportErrors ? (UniversalQebDriver::DeCompressors | UniversalQebDriver::DeCipherer)
                   : (UniversalQebDriver::DeCompressors | UniversalQebDriver::DeCipherer |
                      UniversalQebDriver::NoBadKeyError));
  driver.configureUniversalDriver(ofBuildProperties::CL_Raw, dmu.getLocalCacheKey(),
                                  dmu.getLocalCacheIVector());
  qz::qzCoreMeshDriver::tObjects objects;
  qz::qzCatalog<qz::qzImage> images("images");
  // An empty folder (a build id refused by the description) reads nothing.
  if (folder.empty() ||
      !driver.editMeshDriver()->loadMeshes(objects, folder + "/lowDef.qub", nullptr, {}, images)) {
    if (reportErrors)
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "ofGeometryManager. Fail to load low def model from : " << folder;
    return false;
  }
  mLowDefModel = nullptr;
  // Anything but exactly one object of a geometry type leaves the low-definition model null, and
  // the result is still true because the file was read. The type test is what makes the
  // static_cast valid.
  if (objects.size() == 1 && objects.front() && objects.front()->IsDerived(qz::qzGeometry::TYPE)) {
    mLowDefModel = static_cast<qz::qzGeometry*>(objects.front().get());
    mLowDefModel->SetName("LowDefModel");
  }
  return true;
}

void ofGeometryManager::replaceLowDefModel(qz::qzGeometry* model) { mLowDefModel = model; }

void ofGeometryManager::clear() {
  mLowDefModel = nullptr;
  // Destroying the records also deletes their vertex arrays, so the GL context must be current if
  // there are some. The drawable and loading-error lists hold plain pointers to these records and
  // have to be emptied in the same call.
  mSourceModels.clear();
  mPreviousCutPlaneEquations.clear();
  mCutPlanes.clear();
  mDrawableSourceModels.clear();
  mLoadingErrorSourceModels.clear();
  // The buffers went with their records: counting them on would make the
  // client unload for memory nobody holds.
  mUsedVideoMemory = 0;
  mMaxInstancePerSourceModel = 0;
  // Makes the next updateController walk the scene and mark the records for classification, even
  // if neither the scene nor the planes report a change.
  mRescanCutPlanes = true;
}

void ofGeometryManager::clearController() {}

// ---------------------------------------------------------------------------
// Records.

std::uint32_t ofGeometryManager::getSourceModelCount() const {
  // Slot 0 is counted too, so this is the largest id plus one, or 0 when no records exist.
  return std::uint32_t(mSourceModels.size());
}

const SourceModel* ofGeometryManager::getSourceModel(std::uint32_t id) const {
  // Null for id 0 as well as for an id past the end.
  return id < mSourceModels.size() ? mSourceModels[id].get() : nullptr;
}

qz::qzGeometry* ofGeometryManager::getLowDefModel() const { return mLowDefModel.get(); }

qz::qzGeometry* ofGeometryManager::getDynamicLowDefModel(bool first) const {
  return first ? mDynamicLowDef.get() : mDynamicLowDefOthers.get();
}

std::uint64_t ofGeometryManager::getSourceModelMemoryConsumption(std::uint32_t id) const {
  const SourceModel* record = getSourceModel(id);
  if (!record) return 0;
  return bytesOf(record->mGeometry->getVertexBuffer().get()) +
         bytesOf(record->mGeometry->getIndexBuffer().get());
}

// Works on the ids the record holds at the time of the call, so bits of ids about to be replaced
// must be cleared before the lists change.
void ofGeometryManager::setHideLowDef(SourceModel& record, bool set) {
  for (const InstancesOfSourceModel* instances : {&record.mInstances, &record.mMirroredInstances}) {
    if (instances->empty()) continue;
    if (set)
      mVisualStateTable.setState(instances->mInstanceIds, ST_HIDELOWDEF);
    else
      mVisualStateTable.resetState(instances->mInstanceIds, ST_HIDELOWDEF);
  }
}

// Exchanges the buffers of one record; null buffers unload it. Ids without a record are ignored.
void ofGeometryManager::setSourceModelGeometry(std::uint32_t id,
                                               const qz::qzPointer<qz::qzVertexBuffer>& vertices,
                                               const qz::qzPointer<qz::qzIndexBuffer>& indices,
                                               bool loadFailed) {
  if (id == 0 || id >= mSourceModels.size() || !mSourceModels[id]) return;
  SourceModel& record = *mSourceModels[id];
  qz::qzGeometry& geometry = *record.mGeometry;
  // Sizes are read from the buffers themselves, so the old ones must be subtracted before they are
  // replaced. With a total of 10000, going from 3000 to 5000 bytes gives 7000 and then 12000.
  mUsedVideoMemory -=
      bytesOf(geometry.getVertexBuffer().get()) + bytesOf(geometry.getIndexBuffer().get());
  mUsedVideoMemory += bytesOf(vertices.get()) + bytesOf(indices.get());
  geometry.setVertexBuffer(vertices.get());
  geometry.setIndexBuffer(indices.get());
  record.mLoadFailed = loadFailed;
  // Reads the buffers and mLoadFailed, so it has to follow the assignments above; the next two
  // lines use the mDrawable it sets.
  updateSourceModel(record);
  setHideLowDef(record, record.mDrawable);
  // The flag follows the resulting state and not a transition: reloading a record that was already
  // drawable raises GUF_BecameDrawable again.
  mGeometryUpdateFlags |= record.mDrawable ? GUF_BecameDrawable : GUF_StoppedBeingDrawable;
}

// Takes the new lists by swapping, without copying elements: on return the caller's two sets hold
// the record's former matrices, ids and spheres.
void ofGeometryManager::setSourceModelGeometryInstances(std::uint32_t id,
                                                        InstancesOfSourceModel& direct,
                                                        InstancesOfSourceModel& mirrored) {
  if (id == 0 || id >= mSourceModels.size() || !mSourceModels[id]) return;
  SourceModel& record = *mSourceModels[id];
  // Must run before the swap, while the record still has the old ids; an id absent from the new
  // lists would otherwise keep its bit.
  if (record.mDrawable) setHideLowDef(record, false);
  record.mNeedsCutPlaneClassification = true;
  for (auto [mine, given] :
       {std::pair{&record.mInstances, &direct}, std::pair{&record.mMirroredInstances, &mirrored}}) {
    mine->mMatrices.swap(given->mMatrices);
    mine->mInstanceIds.swap(given->mInstanceIds);
    mine->mBoundingSpheres.swap(given->mBoundingSpheres);
    // Swapping with a temporary gives the storage back, which clear() would not promise. A
    // non-empty set gets one 0 per instance, a value classify never writes, until classify has
    // run.
    if (mine->mInstanceIds.empty())
      std::vector<std::uint8_t>().swap(mine->mCutPlaneStates);
    else
      mine->mCutPlaneStates.assign(mine->mInstanceIds.size(), 0);
  }
  mGeometryUpdateFlags |= GUF_InstancesReplaced;
  updateSourceModel(record);
  // Tests the state just recomputed: if both new lists are empty, the record is no longer drawable
  // and no bit is set.
  if (record.mDrawable) setHideLowDef(record, true);
}

// A record is drawable with at least one instance, both buffers and no load failure; a failed load
// counts as an error only if there are instances. The lists are touched only when a state flips,
// so a record is never entered twice. The instanced objects go on every call, since the buffers or
// instances they were built from may have changed.
void ofGeometryManager::updateSourceModel(SourceModel& record) {
  mGeometryDirty = true;
  dropInstancedObjects(record.mInstances);
  dropInstancedObjects(record.mMirroredInstances);
  const bool hasInstances = !record.mInstances.empty() || !record.mMirroredInstances.empty();
  const bool hasBuffers = record.mGeometry->getVertexBuffer() && record.mGeometry->getIndexBuffer();
  const bool drawable = hasInstances && hasBuffers && !record.mLoadFailed;
  const bool error = hasInstances && record.mLoadFailed;
  if (drawable != record.mDrawable) {
    // The list is kept sorted by record address, so a binary search finds the place to insert or
    // erase. std::less orders unrelated pointers consistently, which the plain operator does not
    // guarantee.
    const auto at = std::lower_bound(mDrawableSourceModels.begin(), mDrawableSourceModels.end(),
                                     &record, std::less<SourceModel*>());
    if (drawable)
      mDrawableSourceModels.insert(at, &record);
    else if (at != mDrawableSourceModels.end() && *at == &record)
      mDrawableSourceModels.erase(at);
    record.mDrawable = drawable;
  }
  if (error != record.mLoadingError) {
    if (error)
      mLoadingErrorSourceModels.push_front(&record);
    else
      mLoadingErrorSourceModels.remove(&record);
    record.mLoadingError = error;
  }
}

void ofGeometryManager::onLoaderInitialized() { mVisualStateTable.forceUpdate(); }

// ---------------------------------------------------------------------------
// Per frame.

void ofGeometryManager::rescanCutPlanes(qz::qzSpatial* root) {
  // Appends to mCutPlanes, so the caller has to empty it first. An ignored object is left out
  // together with everything below it.
  for (qz::qzSubtreeWalk walk(root); qz::qzSpatial* spatial = walk.next();) {
    if (spatial->isIgnored()) walk.skipChildren();
    else if (auto* plane = dynamic_cast<qz::qzCutPlane*>(spatial)) mCutPlanes.push_back(plane);
  }
}

// Gives an instance 1 when its bounding sphere touches at least one enabled plane, and 2 when it
// touches none, whichever side it lies on.
void ofGeometryManager::classify(SourceModel& record) const {
  for (InstancesOfSourceModel* set : {&record.mInstances, &record.mMirroredInstances}) {
    set->mCutPlaneStates.resize(set->mInstanceIds.size());
    for (std::size_t i = 0; i < set->mInstanceIds.size(); ++i) {
      std::uint8_t state = 2;
      // Spheres are packed as four floats, centre then radius. An instance without a complete one
      // keeps 2: with 8 floats, i = 1 passes because 7 < 8, and i = 2 fails because 11 is not.
      if (4 * i + 3 < set->mBoundingSpheres.size()) {
        const float* sphere = &set->mBoundingSpheres[4 * i];
        for (const Wm4::Vector4<float>& plane : mCutPlaneEquations) {
          // This is a true distance only for a plane normal of unit length. For plane (0, 0, 1,
          // -5) and a centre at z = 7 it is 2, so a radius of 3 gives state 1 and a radius of 1
          // leaves 2.
          const float distance =
              plane[0] * sphere[0] + plane[1] * sphere[1] + plane[2] * sphere[2] + plane[3];
          if (sphere[3] >= std::fabs(distance)) {
            state = 1;
            break;
          }
        }
      }
      set->mCutPlaneStates[i] = state;
    }
  }
}

void ofGeometryManager::updateController(qz::qzGenericRenderingContext* genericContext) {
  auto* context = dynamic_cast<qz::qzOpenGLPassRenderingContext*>(genericContext);
  // Leaving here also skips the uploads; pending marks such as mGeometryDirty stay set for a later
  // call.
  if (!context || !context->mScene) return;
  qz::qzScene* scene = context->mScene;
  // Only the list of planes depends on this test. Their equations and enabled states are read
  // again on each call, so moving or toggling a known plane needs no new walk.
  if ((scene->getDirtinessFlags() & kCutPlaneDirtiness) || mRescanCutPlanes) {
    mCutPlanes.clear();
    rescanCutPlanes(scene);
  }
  mHasEnabledCutPlane = mHasGroupedCutPlane = false;
  mCutPlaneEquations.clear();
  for (const qz::qzCutPlane* plane : mCutPlanes) {
    if (!plane->isCutPlaneEnabled()) continue;
    mCutPlaneEquations.push_back(plane->getPlaneEquation());
    mHasEnabledCutPlane = true;
    if (plane->getCutPlaneGroupId() != 0) mHasGroupedCutPlane = true;
  }
  // The sizes are compared first because std::equal would read past the end of a shorter previous
  // list.
  const bool changed =
      mCutPlaneEquations.size() != mPreviousCutPlaneEquations.size() ||
      !std::equal(mCutPlaneEquations.begin(), mCutPlaneEquations.end(),
                  mPreviousCutPlaneEquations.begin(),
                  [](const Wm4::Vector4<float>& a, const Wm4::Vector4<float>& b) {
                    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
                  });
  if (changed || mRescanCutPlanes) {
    mPreviousCutPlaneEquations = mCutPlaneEquations;
    // Records that are not drawable are marked too, so that one which becomes drawable later is
    // classified against the current planes.
    for (auto& record : mSourceModels)
      if (record) record->mNeedsCutPlaneClassification = true;
    mGeometryDirty = true;
  }
  // Records outside this list keep their mark, which saves classifying instances that cannot be
  // drawn yet.
  for (SourceModel* record : mDrawableSourceModels)
    if (record->mNeedsCutPlaneClassification) {
      classify(*record);
      record->mNeedsCutPlaneClassification = false;
    }
  // Reset only now, since both the walk and the marking above depend on it.
  mRescanCutPlanes = false;

  // The first model has precedence: the second gets what is left of the budget, and nothing in a
  // call where the first uses it up. If the budget were 100 and the first used 30, the second
  // would get 70.
  const std::uint64_t used = mDynamicLowDefUploader->uploadFragment(kDynamicLowDefUploadBudget);
  if (used < kDynamicLowDefUploadBudget)
    mDynamicLowDefOthersUploader->uploadFragment(kDynamicLowDefUploadBudget - used);
  // The previous model stays in place until its uploader returns a drawable geometry, so the
  // replacement happens in one step.
  for (auto [uploader, geometry] :
       {std::pair{mDynamicLowDefUploader.get(), &mDynamicLowDef},
        std::pair{mDynamicLowDefOthersUploader.get(), &mDynamicLowDefOthers}})
    if (qz::qzGeometry* drawable = uploader->getDrawableGeometry()) {
      *geometry = drawable;
      uploader->detach();
      mGeometryDirty = true;
    }

  // The flag gathers the changes made since the last call, so many loaded models lead to a single
  // setDirty.
  if (mGeometryDirty) {
    scene->setDirty(1, false, false);
    mGeometryDirty = false;
  }
}

void ofGeometryManager::updateDynamicLowDef(const qz::qzPointer<qz::qzGeometry>& first,
                                            const qz::qzPointer<qz::qzGeometry>& others) {
  // A given geometry is only attached for upload, and updateController puts it in place later. A
  // null one takes effect at once: the current model is dropped and its uploader detached.
  for (auto [given, current, uploader] :
       {std::tuple{&first, &mDynamicLowDef, mDynamicLowDefUploader.get()},
        std::tuple{&others, &mDynamicLowDefOthers, mDynamicLowDefOthersUploader.get()}}) {
    if (*given) {
      uploader->attachToGeometry(*given);
    } else {
      *current = nullptr;
      uploader->detach();
      mGeometryDirty = true;
    }
  }
}

void ofGeometryManager::updateDynamicLowDefStats(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                                 std::uint64_t d) {
  mDynamicLowDefCounters = {a, b, c, d};
}

// Adds the figures up afresh from the records, walking the whole table on each call.
ofGeometryManager::ResourceStatistics ofGeometryManager::getStatistics() const {
  ResourceStatistics statistics;
  for (const auto& record : mSourceModels) {
    if (!record) continue;
    const qz::qzVertexBuffer* vertices = record->mGeometry->getVertexBuffer().get();
    const qz::qzIndexBuffer* indices = record->mGeometry->getIndexBuffer().get();
    if (!vertices || !indices) continue;
    const std::uint64_t vertexBytes = bytesOf(vertices), indexBytes = bytesOf(indices);
    // Three indices make a triangle, so 3000 indices count as 1000; a remainder is dropped.
    const std::uint64_t triangles = std::uint64_t(std::max(indices->GetIndexQuantity(), 0)) / 3;
    statistics.mLoadedVertexBytes += vertexBytes;
    statistics.mLoadedIndexBytes += indexBytes;
    statistics.mLoadedSourceModelCount += 1;
    statistics.mLoadedTriangleCount += triangles;
    if (record->mInstances.empty()) continue;
    statistics.mUsedVertexBytes += vertexBytes;
    statistics.mUsedIndexBytes += indexBytes;
    statistics.mUsedSourceModelCount += 1;
    statistics.mUsedInstanceCount += record->mInstances.size();
    statistics.mUsedTriangleCount += triangles;
    // Counts the triangles once per instance: 1000 triangles placed 5 times add 1000 to the used
    // count and 5000 here.
    statistics.mInstanceTriangleCount += triangles * record->mInstances.size();
  }
  // Checks the total that setSourceModelGeometry maintains against the fresh sum. A difference is
  // only logged, and the statistics are still returned.
  if (statistics.mLoadedVertexBytes + statistics.mLoadedIndexBytes != mUsedVideoMemory)
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Desync between VRAM occupation actually in use and its value cumulated over time !";
  statistics.mDynamicLowDefCounters = mDynamicLowDefCounters;
  return statistics;
}

void ofGeometryManager::debugGetSourceModelInfo(std::uint32_t id, bool& loaded,
                                                std::vector<std::uint32_t>& ids) const {
  ids.clear();
  const SourceModel* record = getSourceModel(id);
  // An unknown id reports loaded as true with an empty list, so the flag alone does not prove that
  // a record exists.
  if (!record) {
    loaded = true;
    return;
  }
  loaded = bool(record->mGeometry->getVertexBuffer());
  ids = record->mMirroredInstances.mInstanceIds;
  ids.insert(ids.end(), record->mInstances.mInstanceIds.begin(),
             record->mInstances.mInstanceIds.end());
  // Sorting makes the result independent of the order of the instances and of which of the two
  // sets holds them.
  std::sort(ids.begin(), ids.end());
}

} // namespace of
