/*
 * Turns the latest visibility data into a list of load, unload and placement requests. setupBuild
 * fills the tables of one build from the visibler file, the dynamic low-definition file and the
 * geometric cache. After that, a buildRequests step measures and sorts the visiblers, selects
 * instances nearest first within the memory and triangle budgets, and emits the differences from
 * the step before. Tables are indexed directly by geom id or source model id, so ids are checked
 * against the cache's maxima while loading. Instance states and source model marks are scratch
 * data of one step, whereas mLoaded and mLastStates carry over to the next.
 */
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ResourceRequestClientStatisticCollector.h>
#include <LiveGenGraphics/ResourceRequestClient_WorkingThreadContext.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentDynamicGeometryUpdating.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>

#include "ofLogText.h"

#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMapFunctor.h>
#include <qzSystem/qzTimer.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ofLoader {

using Context = ResourceRequestClient_WorkingThreadContext;
using Priority = qz::qzRequestInterface::RequestPriority;

namespace {

void critical(const char* text) { qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << text; }

// The planes a visibler's sphere is tested against: all but the far one.
constexpr int kSpherePlanes[] = {qz::qzCuller::PLANE_NEAR, qz::qzCuller::PLANE_BOTTOM, qz::qzCuller::PLANE_TOP,
                                 qz::qzCuller::PLANE_LEFT, qz::qzCuller::PLANE_RIGHT};

// The culler's planes (they point inwards) with their normals' absolute
// values, for testing many axis-aligned boxes: a box is outside as soon as
// it lies wholly behind one plane.
struct BoxPlanes {
  // Copies the planes once, so the culler must already have its camera; a later camera change is
  // not seen here.
  explicit BoxPlanes(const qz::qzCuller& culler) : count(culler.GetPlaneQuantity()) {
    const Wm4::Plane3<float>* planes = culler.GetPlanes();
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) {
        normal[i][k] = planes[i].Normal[k];
        absolute[i][k] = std::fabs(planes[i].Normal[k]);
        constant[i] = planes[i].Constant;
      }
  }
  bool visible(const float centre[3], const float half[3]) const {
    for (int i = 0; i < count; ++i) {
      // The half size of the box projected on the plane's normal. With normal (0.6, 0, -0.8) and
      // half sizes (1, 2, 5) the reach is 0.6 + 0 + 4 = 4.6, so a centre at side -4 still touches
      // the inner half-space and one at -5 does not.
      const float reach = absolute[i][0] * half[0] + absolute[i][1] * half[1] + absolute[i][2] * half[2];
      const float side = normal[i][0] * centre[0] + normal[i][1] * centre[1] + normal[i][2] * centre[2] - constant[i];
      if (side < -reach) return false;
    }
    // The test errs towards visible: a box outside the frustum that no single plane separates is
    // kept.
    return true;
  }
  int count;
  float normal[qz::qzCuller::kMaxPlanes][3];
  float absolute[qz::qzCuller::kMaxPlanes][3];
  float constant[qz::qzCuller::kMaxPlanes];
};

// A chunk of visibility entries: the unit of work of the visibler map.
struct VisiblerChunk {
  // A half-open range pointing into mVisibility.mInfos, which must not be changed or reallocated
  // while the map runs.
  const VisibilityInfo* begin;
  const VisibilityInfo* end;
};
constexpr std::size_t kChunk = 64;

// Applies the per-entry functor to a whole chunk. Copying this struct copies the functor inside
// it, which is how a copy comes to have a culler to itself.
struct ChunkFunctor {
  Context::ProcessVisiblersFunctor functor;
  void operator()(const VisiblerChunk& chunk, qz::concurrentImpl::IgnoreResultFunctor&) {
    for (const VisibilityInfo* entry = chunk.begin; entry != chunk.end; ++entry) functor(*entry);
  }
};

} // namespace

// ---------------------------------------------------------------------------
// Visibler map.

Context::ProcessVisiblersFunctor::ProcessVisiblersFunctor(VisiblerRecord* records, std::uint32_t recordCount,
                                                          const qz::qzCamera& camera)
    : mRecords(records), mRecordCount(recordCount), mCamera(&camera), mCuller(std::make_unique<qz::qzCuller>()) {
  const Wm4::Vector3<float>& location = camera.GetLocation();
  for (int k = 0; k < 3; ++k) mLocation[k] = location[k];
  mCuller->SetCamera(&camera);
}

// Each copy (one per pool worker) has its own culler.
Context::ProcessVisiblersFunctor::ProcessVisiblersFunctor(const ProcessVisiblersFunctor& other)
    : mRecords(other.mRecords), mRecordCount(other.mRecordCount), mCamera(other.mCamera),
      mCuller(std::make_unique<qz::qzCuller>()) {
  std::memcpy(mLocation, other.mLocation, sizeof mLocation);
  mCuller->SetCamera(mCamera);
}

Context::ProcessVisiblersFunctor& Context::ProcessVisiblersFunctor::operator=(const ProcessVisiblersFunctor& other) {
  if (this != &other) {
    mRecords = other.mRecords;
    mRecordCount = other.mRecordCount;
    mCamera = other.mCamera;
    std::memcpy(mLocation, other.mLocation, sizeof mLocation);
    // The assigned object keeps the culler it already has and only points it at the other camera.
    mCuller->SetCamera(mCamera);
  }
  return *this;
}

Context::ProcessVisiblersFunctor::~ProcessVisiblersFunctor() = default;

void Context::ProcessVisiblersFunctor::operator()(const VisibilityInfo& entry) {
  // The producer's ids come from outside this build's tables.
  if (entry.mVisiblerId >= mRecordCount) return;
  VisiblerRecord& r = mRecords[entry.mVisiblerId];
  const float dx = r.mCenter[0] - mLocation[0], dy = r.mCenter[1] - mLocation[1], dz = r.mCenter[2] - mLocation[2];
  r.mCenterDistance = dx * dx + dy * dy + dz * dz;
  // Squared centre distance less squared radius, clamped at zero. At distance 5 from a sphere of
  // radius 3 the key is 25 - 9 = 16, which is not the squared gap of 4. Zero means that the camera
  // is in or on the sphere.
  r.mDistanceKey = std::max(r.mCenterDistance - r.mRadiusSquared, 0.f);
  r.mNotOpaque = !(entry.mFlags & Opaque);
  r.mGhost = entry.mFlags & Ghost;
  r.mCullInstances = false;
  // With the camera in the sphere the plane tests are skipped, and the instances are always tested
  // one by one.
  if (r.mDistanceKey != 0.f) {
    const Wm4::Plane3<float>* planes = mCuller->GetPlanes();
    for (const int p : kSpherePlanes) {
      const Wm4::Vector3<float>& n = planes[p].Normal;
      const float side = n[0] * r.mCenter[0] + n[1] * r.mCenter[1] + n[2] * r.mCenter[2] - planes[p].Constant;
      // A sphere that is not wholly on the inner side of a plane needs its instances tested. With
      // radius 3, side 5 passes this plane and side 2 sets the flag. The sphere itself is never
      // rejected here, even when it lies completely outside.
      if (r.mRadius > side) {
        r.mCullInstances = true;
        break;
      }
    }
  } else {
    r.mCullInstances = true;
  }
}

// ---------------------------------------------------------------------------
// Life.

Context::ResourceRequestClient_WorkingThreadContext(const tTokenHolder& tokenHolder, of::ofGeometryManager* manager)
    : mSourceModels(std::make_shared<std::vector<SourceModelRecord>>()),
      mInstances(std::make_shared<std::vector<InstanceRecord>>()),
      mDynamicLowDef(std::make_shared<std::vector<of::DynamicLowDef::ClientConnexityData>>()), mManager(manager),
      mTokenHolder(tokenHolder) {}

Context::~ResourceRequestClient_WorkingThreadContext() = default;

void Context::clearTables() {
  // Fresh vectors: a dynamic low-definition request on a worker keeps the
  // former ones alive until it is done with them.
  mSourceModels = std::make_shared<std::vector<SourceModelRecord>>();
  mInstances = std::make_shared<std::vector<InstanceRecord>>();
  mDynamicLowDef = std::make_shared<std::vector<of::DynamicLowDef::ClientConnexityData>>();
  // Swapping with an empty vector also releases the capacity, which clear() would keep.
  std::vector<VisiblerRecord>().swap(mVisiblers);
  // These are pointers into mVisiblers, so the two vectors have to be dropped together.
  std::vector<const VisiblerRecord*>().swap(mVisiblerOrder);
  std::vector<std::uint8_t>().swap(mInstanceStates);
  std::vector<InstanceKey>().swap(mInstanceKeys);
  std::vector<std::array<float, 6>>().swap(mInstanceBoxes);
  std::vector<std::uint8_t>().swap(mLastStates);
  std::vector<std::uint8_t>().swap(mSourceModelMarks);
  std::vector<SourceModelKey>().swap(mSourceModelKeys);
  mTranslator.clear();
  mTranslator.mVisiblerOffsets.shrink_to_fit();
  mTranslator.mPackedGeomIds.shrink_to_fit();
}

// Prepares the context for one build. Called on an initialized context it drops the tables,
// reports an error and leaves the context uninitialized, after which buildRequests returns at
// once. Failures while loading also end with empty tables, so no half-filled build remains.
// Without the load flag the tables stay empty, but a valid cache is still required and a retriever
// is still created.
bool Context::setupBuild(const of::ofDMUInfo& dmu, const of::ofGeometricDbCache* cache,
                         of::ofGeometryManager::GeometryFormat format) {
  clearTables();
  // A notice not yet sent belongs to the build being dropped; left pending,
  // the status call would ask for builds that an uninitialized context
  // never runs.
  mLoaderInitializedPending = false;
  if (mInitialized) {
    critical("Error for now we can't change the VAZ of the ResourceRequestClient");
    mInitialized = false;
    return false;
  }
  qzHighResTimer setupTimer;
  setupTimer.start();
  mDMU = dmu;
  mNormalFormat = dmu.getBuildProperties().getNormalFormat();
  mGeometryFormat = format;
  // Only the pointer is kept, and generateRequests reads materials through it, so the cache must
  // live as long as this build is in use.
  mCache = cache;
  mInitialized = false;
  const bool load = getLoadFlag();
  const std::string folder = dmu.getBuildLocalCacheFolderUtf8();
  std::vector<Wm4::Box3<float>> boxes;
  if (load) {
    if (!ofVisibler::FileStreaming::LoadVisiblersUtf8(folder + "/visiblers.vis.compressed",
                                                       dmu.getBuildProperties().getCompressionMethod(), &mTranslator,
                                                       &boxes)) {
      critical("Error while loading visibler data");
      clearTables();
      return false;
    }
    mVisiblers.resize(boxes.size());
    mVisiblerOrder.resize(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      VisiblerRecord& r = mVisiblers[i];
      r.mId = std::uint32_t(i);
      for (int k = 0; k < 3; ++k) r.mCenter[k] = boxes[i].Center[k];
      // The sphere encloses the box: extents 1, 2 and 2 give a squared radius of 9 and a radius of
      // 3.
      r.mRadiusSquared = boxes[i].Extent[0] * boxes[i].Extent[0] + boxes[i].Extent[1] * boxes[i].Extent[1] +
                         boxes[i].Extent[2] * boxes[i].Extent[2];
      r.mRadius = std::sqrt(r.mRadiusSquared);
      // Points at the element itself, so mVisiblers must not be resized from here on without
      // rebuilding the order.
      mVisiblerOrder[i] = &r;
    }
    if (!of::DynamicLowDef::FileStreaming::LoadDynamicLowDefUtf8(
            folder + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + ".compressed",
            dmu.getBuildProperties().getCompressionMethod(), *mDynamicLowDef)) {
      critical("Error while loading dynamic lowdef data");
      clearTables();
      return false;
    }
  }
  qz::qzTimer readTimer(true);
  if (!cache || !cache->isValid()) {
    critical("Fail to load the Geometric Cache, the resource loader will not work ");
    clearTables();
    return false;
  }
  if (cache->getMaxGeomId() == 0 || cache->getMaxSourceModelBuildId() == 0) {
    critical("Fail to retrive max geom_id/source_model_id, the resource loader will not work");
    clearTables();
    return false;
  }
  if (load && !loadTables(*cache)) {
    clearTables();
    return false;
  }
  qz::qzLogObject(qz::DEBUG, "perf", qz::qzLog::editPtr())
      << "Loader read db content in " << of::impl::formatDuration(readTimer.getElapsedMs(), 1, true);

  // Requests are created with the raw retriever pointer, so the former retriever is moved to the
  // retired list instead of being destroyed under them.
  if (mRetriever) mRetiredRetrievers.push_back(std::move(mRetriever));
  switch (dmu.getDataLocation()) {
  case of::ofDMUInfo::GDL_Local:
    mRetriever = std::make_unique<GeometricDataRetrieverPoolImplementation>();
    break;
  case of::ofDMUInfo::GDL_Distant:
    mRetriever = std::make_unique<GeometricDataRetrieverHttpImplementation>(mTokenHolder);
    break;
  default:
    mRetriever = std::make_unique<GeometricDataRetrieverTestImplementation>();
    break;
  }
  std::vector<of::SourceModelBuildIdInfo> sourceModels;
  cache->getSourceModelTableData(sourceModels);
  mRetriever->onNewDMU(sourceModels, dmu, mSettings);

  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "Loader initialized in "
      << of::impl::formatDuration(std::int64_t(setupTimer.getElapsedTimeInMilliSec()), 1, false) << ", use "
      << of::impl::formatWithUnitPrefix(estimateMemory(), 3, 1, true, true, false) << "B of memory";
  // Set only once the tables and the retriever are ready, because it is the one condition
  // buildRequests checks before using them.
  mInitialized = true;
  mLoaderInitializedPending = true;
  return true;
}

// Fills the instance and source model tables from the cache. The ids that came from the two files
// are checked first, and a bad one fails the whole load before any table is sized; setupBuild then
// clears what was read. Ids met later in the cache's own iteration are skipped when out of range.
bool Context::loadTables(const of::ofGeometricDbCache& cache) {
  const std::uint32_t maxGeom = cache.getMaxGeomId();
  const std::uint32_t maxSource = cache.getMaxSourceModelBuildId();
  // The visibler file and the cache come apart from each other: every id
  // the translator holds indexes the instance tables, and every visibler
  // needs its box.
  if (!mTranslator.isValid() || mTranslator.getVisiblerQuantity() != mVisiblers.size()) {
    critical("Error while loading visibler data");
    return false;
  }
  for (std::uint32_t v = 0; v < mTranslator.getVisiblerQuantity(); ++v) {
    const std::uint32_t *begin = nullptr, *end = nullptr;
    mTranslator.getGeomIdOfVisibler(v, begin, end);
    for (const std::uint32_t* g = begin; g != end; ++g)
      if (*g > maxGeom) {
        critical("Error while loading visibler data");
        return false;
      }
  }
  for (const of::DynamicLowDef::ClientConnexityData& entry : *mDynamicLowDef)
    if (entry.getSourceModelId() > maxSource) {
      critical("Error while loading dynamic lowdef data");
      return false;
    }

  std::vector<SourceModelRecord>& sourceModels = *mSourceModels;
  std::vector<InstanceRecord>& instances = *mInstances;
  // Ids run up to and including the maximum, hence the extra element in this table and those
  // below.
  instances.resize(std::size_t(maxGeom) + 1);
  mInstanceStates.assign(std::size_t(maxGeom) + 1, 0);
  mInstanceKeys.assign(std::size_t(maxGeom) + 1, InstanceKey());
  mInstanceBoxes.assign(std::size_t(maxGeom) + 1, {0.f, 0.f, 0.f, 0.f, 0.f, 0.f});
  mLastStates.assign(std::size_t(maxGeom) + 1, 0);
  sourceModels.resize(std::size_t(maxSource) + 1);
  mSourceModelMarks.assign(std::size_t(maxSource) + 1, 0);
  mSourceModelKeys.assign(std::size_t(maxSource) + 1, SourceModelKey());
  mPriorityAndStateList.resize(maxGeom + 1);

  // These sizes feed the memory estimate. For format 2, a model with 1000 vertices and 3000
  // indices counts 3000 * 2 + 1000 * 20 = 26000 bytes. From 65536 vertices on, an index counts 4
  // bytes whatever the format.
  const std::uint32_t vertexSize = mGeometryFormat == 0 ? 28 : 20;
  const std::uint32_t indexSize = mGeometryFormat == 2 ? 2 : 4;
  float smallest = FLT_MAX, largest = -FLT_MAX;
  std::vector<std::uint8_t> xform;
  for (of::ofGeometricDbCache::SrcModelWithInstancesIterator it(cache); it.isNext(); ++it) {
    const std::vector<std::uint32_t>& ids = it.getInstances();
    const std::uint32_t s = it.getSourceModelBuildId();
    if (ids.empty() || s > maxSource) continue;
    SourceModelRecord& record = sourceModels[s];
    std::uint32_t n = 0, m = 0;
    cache.getSourceModel_Vertex_Index_Count(s, n, m);
    const std::uint64_t estimate = std::uint64_t(n < 65536 ? indexSize : 4) * m + std::uint64_t(n) * vertexSize;
    // Clamped instead of truncated, since a wrapped value would make a huge model look cheap to
    // the memory budget.
    record.mMemoryEstimate = std::uint32_t(std::min<std::uint64_t>(estimate, UINT32_MAX));
    record.mTriangles = m / 3;
    bool first = true;
    for (const std::uint32_t g : ids) {
      if (g > maxGeom) continue;
      record.mInstances.push_back(g);
      InstanceRecord& instance = instances[g];
      instance.mSourceModel = s;
      mInstanceKeys[g].mSourceModel = s;
      cache.getXForm(g, xform);
      // The blob holds twelve floats, translation first and then the 3x3 matrix. A shorter one
      // leaves the record's initial placement untouched.
      if (xform.size() >= 48) {
        std::memcpy(instance.mTranslation, xform.data(), 12);
        std::memcpy(instance.mMatrix, xform.data() + 12, 36);
      }
      Wm4::Vector3<float> lo, hi;
      cache.getBBox(g, lo, hi);
      for (int k = 0; k < 3; ++k) {
        instance.mCenter[k] = (hi[k] - lo[k]) * 0.5f + lo[k];
        // A box is stored as centre then half sizes, the layout selectionPass hands to
        // BoxPlanes::visible. Bounds 2 and 6 on an axis give centre 4 and half size 2.
        mInstanceBoxes[g][k] = instance.mCenter[k];
        mInstanceBoxes[g][3 + k] = (hi[k] - lo[k]) * 0.5f;
      }
      // The first instance with a valid id sets the model's diameter, the diagonal of its box; the
      // other instances do not change it.
      if (first) {
        record.mDiameter = std::max(record.mDiameter, (hi - lo).Length());
        smallest = std::min(smallest, record.mDiameter);
        largest = std::max(largest, record.mDiameter);
        first = false;
      }
    }
  }
  for (of::DynamicLowDef::ClientConnexityData& entry : *mDynamicLowDef)
    entry.updateMaterialId(cache.getMaterialBuildIdOfSourceModel(entry.getSourceModelId(), entry.getMaterialId()));
  // Maps diameters linearly so that the smallest gives 0 and the largest 1: with 2 and 10 as
  // limits, 6 becomes 0.5. When all are equal the factor is 1, which avoids a division by zero.
  const float k = largest - smallest > 0 ? 1.f / (largest - smallest) : 1.f;
  for (SourceModelRecord& record : sourceModels) {
    record.mNormalizedSize = (record.mDiameter - smallest) * k;
    std::sort(record.mInstances.begin(), record.mInstances.end());
  }
  return true;
}

// Used for the log line of setupBuild. The factors are fixed byte counts per element that do not
// follow sizeof, so a change to a record type does not reach this figure by itself.
std::uint64_t Context::estimateMemory() const {
  return 76 * std::uint64_t(mInstances->size()) + mInstanceStates.size() + 33 * std::uint64_t(mInstanceKeys.size()) + mSourceModelMarks.size() +
         mPriorityAndStateList.getMemoryConsumption() + mTranslator.getMemoryConsumption() +
         8 * (std::uint64_t(mVisiblerOrder.size()) + 7 * std::uint64_t(mSourceModels->size()) +
              6 * std::uint64_t(mDynamicLowDef->size()) + mSourceModelKeys.size()) +
         36 * std::uint64_t(mVisiblers.size());
}

// ---------------------------------------------------------------------------
// Thresholds and steps.

void Context::updateDistanceThresholds() {
  float rMin, rMax, uMin, uMax, dMin, dMax;
  mVisibility.mCamera.GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  const float h = float(mVisibility.mPixelHeight), w = float(mVisibility.mPixelWidth);
  const float up = (uMax - uMin) / h, right = (rMax - rMin) / w;
  // The diagonal of one pixel measured on the near plane. Both pixel dimensions must be non-zero
  // for it to be finite.
  const float pixel = std::sqrt(up * up + right * right);
  const float inverse = 1.f / (pixel * mParameters.mMinProjectedSize);
  const std::vector<SourceModelRecord>& sourceModels = *mSourceModels;
  std::vector<InstanceRecord>& instances = *mInstances;
  for (std::size_t g = 0; g < instances.size(); ++g) {
    InstanceRecord& instance = instances[g];
    const float diameter =
        instance.mSourceModel < sourceModels.size() ? sourceModels[instance.mSourceModel].mDiameter : 0.f;
    // The distance at which the model's diameter projects to mMinProjectedSize pixel diagonals.
    // With near distance 1, a pixel of 0.001, a minimum size of 5 and a diameter of 2, it is 2 /
    // 0.005 = 400. The full load distance is the lower limit, and also the result for an instance
    // whose source model is out of range.
    const float d = std::max(dMin * diameter * inverse, mParameters.mFullLoadDistance);
    instance.mDistanceThresholdSquared = d * d;
    // selectionPass reads the threshold from the key table, so both copies have to be written
    // together. They are squared because the visiblers' distance keys are.
    if (g < mInstanceKeys.size()) mInstanceKeys[g].mDistanceThresholdSquared = d * d;
  }
}

void Context::processVisiblers() {
  // Visiblers without an entry in this step keep FLT_MAX, sort to the end and stop the walk in
  // selectionPass.
  for (VisiblerRecord& r : mVisiblers) {
    r.mDistanceKey = r.mCenterDistance = FLT_MAX;
    r.mNotOpaque = true;
    r.mGhost = false;
    r.mCullInstances = false;
  }
  const std::vector<VisibilityInfo>& infos = mVisibility.mInfos;
  if (!infos.empty() && !mVisiblers.empty()) {
    using tJob = qz::concurrentImpl::MapFunctorJob<VisiblerChunk, qz::concurrentImpl::IgnoreResultFunctor>;
    std::vector<VisiblerChunk> chunks;
    chunks.reserve(infos.size() / kChunk + 1);
    // Splits the entries into runs of 64, the last one possibly shorter: 130 entries give chunks
    // of 64, 64 and 2.
    for (std::size_t at = 0; at < infos.size(); at += kChunk)
      chunks.push_back({infos.data() + at, infos.data() + std::min(at + kChunk, infos.size())});
    // The jobs hold pointers to these elements and to the chunks, so both vectors are complete
    // before the first job is made and must not grow afterwards. The real results are written
    // straight into mVisiblers.
    std::vector<qz::concurrentImpl::IgnoreResultFunctor> results(chunks.size());
    std::vector<tJob*> jobs;
    jobs.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) jobs.push_back(new tJob{&chunks[i], &results[i]});
    ChunkFunctor functor{ProcessVisiblersFunctor(mVisiblers.data(), std::uint32_t(mVisiblers.size()),
                                                 mVisibility.mCamera)};
    qz::concurrentImpl::MapFunctor<VisiblerChunk, qz::concurrentImpl::IgnoreResultFunctor, ChunkFunctor> map(functor);
    // The sort that follows reads the keys written by the workers, so it depends on the map being
    // finished when this call returns.
    qz::concurrent::GetConcurrentPool().run(jobs, map, 1);
  }
  sortVisiblerOrder();
}

void Context::sortVisiblerOrder() {
  const auto before = [](const VisiblerRecord* a, const VisiblerRecord* b) {
    if (a->mDistanceKey != b->mDistanceKey) return a->mDistanceKey < b->mDistanceKey;
    // Visiblers that contain the camera all have key 0, so the centre distance decides among them,
    // and the id settles what is still equal.
    if (a->mCenterDistance != b->mCenterDistance) return a->mCenterDistance < b->mCenterDistance;
    return a->mId < b->mId;
  };
  // Ids are distinct, so without a NaN key the order is a total one with a
  // single sorted arrangement: an order kept from the last step that is
  // still sorted (the camera did not move) is that arrangement, and one
  // pass over it costs far less than the sort. NaN keys always take the
  // sort, which alone defines their arrangement.
  const std::vector<const VisiblerRecord*>& order = mVisiblerOrder;
  bool sorted = true;
  for (std::size_t i = 0; i < order.size() && sorted; ++i) {
    const VisiblerRecord* r = order[i];
    if (std::isnan(r->mDistanceKey) || std::isnan(r->mCenterDistance) || (i > 0 && before(r, order[i - 1])))
      sorted = false;
  }
  if (!sorted) std::sort(mVisiblerOrder.begin(), mVisiblerOrder.end(), before);
}

// Walks the visiblers nearest first and decides the instances still in state 0: 1 means selected,
// 2 means culled by the planes. The accumulators and states carry over between passes, so an
// earlier pass has first claim on the budgets and its decisions are final for the step. The
// visibler order must be sorted, and states and marks must have been zeroed before the first pass.
void Context::selectionPass(std::uint8_t classMask, PassRule rule, const MappedStateRecord& mapped,
                            qz::qzCuller& culler, PassAccumulators& acc) {
  if ((mapped.mOr & classMask) == 0) return;
  std::vector<SourceModelRecord>& sourceModels = *mSourceModels;
  const BoxPlanes planes(culler);
  for (const VisiblerRecord* v : mVisiblerOrder) {
    // The order is sorted, so all visiblers from here on were not reported in this step.
    if (v->mDistanceKey == FLT_MAX) break;
    const std::uint32_t *begin = nullptr, *end = nullptr;
    mTranslator.getGeomIdOfVisibler(v->mId, begin, end);
    for (const std::uint32_t* at = begin; at != end; ++at) {
      const std::uint32_t g = *at;
      // An instance listed under several visiblers is decided through the nearest one that accepts
      // it. One that is skipped stays at 0 and can still be taken through a farther visibler or by
      // a later pass.
      if (g >= mInstanceStates.size() || mInstanceStates[g] != 0) continue;
      const InstanceKey& instance = mInstanceKeys[g];
      // Written as a negated <= so that a NaN key fails the test and the instance is skipped.
      if (rule == PassRule::SizeTest && !(v->mDistanceKey <= instance.mDistanceThresholdSquared)) continue;
      const std::uint8_t t = g < mapped.mCount ? mapped.mStates[g] : 0;
      // Bit 2 excludes an instance outright, bit 1 excludes it under an opaque visibler, and a
      // ghost visibler takes only instances with bit 128. A state of 65 therefore passes class 64
      // only through a non-opaque visibler, while 66 never passes. Instances beyond the mapped
      // count read as 0 and match no class.
      if ((t & classMask) == 0 || (t & 2) || ((t & 1) && !v->mNotOpaque) || (v->mGhost && !(t & 128))) continue;
      const std::uint32_t s = instance.mSourceModel;
      // Source model 0 stands for no model here and is never selected.
      if (s == 0 || s >= sourceModels.size()) continue;
      const SourceModelRecord& record = sourceModels[s];
      const bool isNew = mSourceModelMarks[s] == 0;
      // Memory is charged once per source model, triangles once per instance: three instances of a
      // model of 10 MB and 1000 triangles add 10 MB and 3000 triangles.
      const std::uint64_t memory = acc.memory + (isNew ? record.mMemoryEstimate : 0);
      const std::uint64_t triangles = acc.triangles + record.mTriangles;
      // Under DistanceOnly the triangle budget is tested only when a model is first taken; further
      // instances of it are accepted and still added to the total.
      const bool testTriangles = rule != PassRule::DistanceOnly || isNew;
      if (memory > mParameters.mGpuMemory || (testTriangles && triangles > mParameters.mHighDefTriangles)) {
        acc.exceeded = true;
        // The walk goes on, since a smaller model farther away may still fit. The instance stays
        // at 0, so it is not reported as culled.
        continue;
      }
      if (v->mCullInstances) {
        if (!planes.visible(mInstanceBoxes[g].data(), mInstanceBoxes[g].data() + 3)) {
          // Culled instances are charged to neither budget, and the non-zero state keeps later
          // passes from testing them again.
          mInstanceStates[g] = 2;
          continue;
        }
      }
      acc.triangles = triangles;
      mInstanceStates[g] = 1;
      if (isNew) {
        mSourceModelMarks[s] = 1;
        // Records the visibler and class through which the model was first taken; computePriority
        // derives the load priority from them.
        mSourceModelKeys[s] = {v->mDistanceKey, classMask};
        acc.memory = memory;
      }
    }
  }
}

// Computes a model's priority on first demand and keeps it in the record. PP_LOWEST marks a
// priority not yet computed, so generateRequests has to reset the records in each step, or a
// priority from an earlier camera position would be returned.
Priority Context::computePriority(std::uint32_t sourceModel) {
  if (sourceModel >= mSourceModels->size()) return Priority(Priority::PP_LOWEST);
  SourceModelRecord& record = (*mSourceModels)[sourceModel];
  if (record.mPriority.isPriority(Priority::PP_LOWEST)) {
    const SourceModelKey& key = mSourceModelKeys[sourceModel];
    const float k = key.mDistanceKey;
    float value = -FLT_MAX;
    // Large and near models come out highest: a normalized size of 0.5 at key 4 gives 0.125, the
    // same size at key 1 gives 0.5. A key of 0 takes FLT_MAX, which avoids the division.
    if (mParameters.mPolicy == ResourceRequestClient::SizeAndDistance)
      value = k > 0 ? record.mNormalizedSize / k : FLT_MAX;
    else if (mParameters.mPolicy == ResourceRequestClient::DistanceOnly)
      value = k > 0 ? -k : -FLT_MAX;
    record.mPriority = Priority(value, std::int32_t(key.mClassMask));
  }
  return record.mPriority;
}

// Compares the selection with the previous step and appends unloads first, then at most one matrix
// batch, then the loads, which are collected separately for that order. The marks left by
// selectionPass are consumed by the first loop and then reused for another purpose.
void Context::generateRequests(ResourceRequestClient* client, qz::tRequestList& requests) {
  std::vector<SourceModelRecord>& sourceModels = *mSourceModels;
  std::vector<InstanceRecord>& instances = *mInstances;
  std::vector<Request*> loads;
  for (std::uint32_t i = 0; i < sourceModels.size(); ++i) {
    SourceModelRecord& record = sourceModels[i];
    record.mPriority.clearPriority(Priority::PP_LOWEST);
    const bool marked = mSourceModelMarks[i] != 0;
    if (marked && !record.mLoaded) {
      // Records that a load was requested, not that it has finished, so a model still being loaded
      // is not requested again.
      record.mLoaded = true;
      std::vector<std::uint32_t> materials;
      if (mCache) mCache->getMaterialBuildIdOfSourceModel(i, materials);
      auto* request = new Request(client, mManager, i, Request::LOAD,
                                  new RequestContentGeometryLoading(record.mMemoryEstimate, materials, mNormalFormat,
                                                                    mGeometryFormat),
                                  mRetriever.get());
      request->setRequestPriority(computePriority(i));
      loads.push_back(request);
    } else if (!marked && record.mLoaded) {
      record.mLoaded = false;
      requests.push_back(new Request(client, mManager, i, Request::UNLOAD, nullptr, mRetriever.get()));
    }
  }
  // From here on a mark means that the selection of at least one instance of the model has
  // changed.
  std::fill(mSourceModelMarks.begin(), mSourceModelMarks.end(), 0);
  for (std::size_t g = 0; g < mLastStates.size(); ++g)
    if ((mInstanceStates[g] == 1) != (mLastStates[g] == 1)) mSourceModelMarks[mInstanceKeys[g].mSourceModel] = 1;

  auto batch = std::make_unique<RequestContentMatrixUpdatingBatch>();
  qz::qzGenericTransformation<float> placement;
  Wm4::Matrix4<float> homogeneous;
  for (std::uint32_t i = 0; i < sourceModels.size(); ++i) {
    if (!mSourceModelMarks[i]) continue;
    const SourceModelRecord& record = sourceModels[i];
    // An entry lists all selected instances of the model, not just the changed ones. When the last
    // instance has gone, it is still sent with both sets empty.
    RequestContentMatrixUpdatingBatch::Entry entry;
    entry.mSourceModelId = i;
    for (const std::uint32_t g : record.mInstances) {
      InstanceRecord& instance = instances[g];
      instance.mLastState = mLastStates[g] = mInstanceStates[g];
      if (mInstanceStates[g] != 1) continue;
      placement.SetMatrix(Wm4::Matrix3<float>(instance.mMatrix, true));
      placement.SetTranslate(
          Wm4::Vector3<float>(instance.mTranslation[0], instance.mTranslation[1], instance.mTranslation[2]));
      placement.GetHomogeneous(homogeneous);
      // A negative determinant means a mirrored placement, which reverses the winding of the
      // triangles, so these instances go to their own set. A scale of (-1, 1, 1), for example, has
      // determinant -1.
      of::ofGeometryManager::InstancesOfSourceModel& set =
          homogeneous.Determinant() < 0 ? entry.mMirroredInstances : entry.mInstances;
      set.mInstanceIds.push_back(g);
      const float* m = homogeneous;
      // The arrays of a set run in parallel: the instance at position n has its matrix at 16 * n
      // and its sphere, centre then radius, at 4 * n.
      set.mMatrices.insert(set.mMatrices.end(), m, m + 16);
      set.mBoundingSpheres.insert(set.mBoundingSpheres.end(), {instance.mCenter[0], instance.mCenter[1],
                                                               instance.mCenter[2], record.mDiameter * 0.5f});
    }
    batch->mEntries.push_back(std::move(entry));
  }
  if (!batch->mEntries.empty())
    requests.push_back(
        new Request(client, mManager, 0, Request::MATRIX_UPDATING_BATCH, batch.release(), mRetriever.get()));
  requests.insert(requests.end(), loads.begin(), loads.end());
}

// Runs one step of the context. Visiblers are measured first, then the passes fill the states and
// marks, and generateRequests turns these into requests. The dynamic geometry request follows when
// needed, and the processed visibility info always closes the list. Before a successful setupBuild
// the call adds nothing.
void Context::buildRequests(ResourceRequestClient* client, qz::tRequestList& requests) {
  if (!mInitialized) return;
  processVisiblers();
  // mLastStates is deliberately not reset with these: it holds the selection that generateRequests
  // compares against.
  std::fill(mInstanceStates.begin(), mInstanceStates.end(), 0);
  std::fill(mSourceModelMarks.begin(), mSourceModelMarks.end(), 0);
  if (mLoaderInitializedPending) {
    mLoaderInitializedPending = false;
    requests.push_back(new Request(client, mManager, 0, Request::LOADER_INITIALIZED, nullptr, mRetriever.get()));
  }
  // Taken after the initialization notice, so mRequestCount covers neither that notice nor the
  // closing info request.
  const std::size_t before = requests.size();
  // Mapped once, so that all passes and the dynamic geometry request work from the same record.
  const MappedStateRecord mapped = mPriorityAndStateList.map();
  qz::qzCuller culler;
  culler.SetCamera(&mVisibility.mCamera);
  PassAccumulators acc;
  if (mParameters.mPolicy == ResourceRequestClient::SizeAndDistance) {
    // The passes share one accumulator, so class 64 uses the budgets first, then 32, 16, 8 and 4.
    // Only the last three also apply the distance thresholds, which updateDistanceThresholds must
    // have set for the current camera and window size.
    selectionPass(64, PassRule::Plain, mapped, culler, acc);
    selectionPass(32, PassRule::Plain, mapped, culler, acc);
    for (const std::uint8_t k : {16, 8, 4}) selectionPass(k, PassRule::SizeTest, mapped, culler, acc);
    if (client) client->setOutOfBudget(acc.exceeded);
  } else if (mParameters.mPolicy == ResourceRequestClient::DistanceOnly) {
    selectionPass(96, PassRule::DistanceOnly, mapped, culler, acc);
    selectionPass(96, PassRule::DistanceOnly, mapped, culler, acc);
  }
  mLastSelection = acc;
  generateRequests(client, requests);

  // Exchanged before the condition, not inside it: behind the || it could be skipped, and the flag
  // left set would trigger a second request in the next step.
  const bool dirty = mDynamicLowDefDirty.exchange(false);
  if ((mapped.mChanged & 2) || dirty) {
    auto* content = new RequestContentDynamicGeometryUpdating();
    content->mSourceModels = mSourceModels;
    content->mInstances = mInstances;
    content->mDynamicLowDef = mDynamicLowDef;
    // The bytes are copied because the request lives on after this call, while mStates is only a
    // pointer to the mapped data.
    content->mMappedStates.mBytes.assign(mapped.mStates, mapped.mStates + mapped.mCount);
    content->mMappedStates.mOr = mapped.mOr;
    content->mMappedStates.mChanged = mapped.mChanged;
    content->mGeometryFormat = mGeometryFormat;
    content->mTriangleBudget = client ? client->readDynamicLowDefBudget() : mParameters.mDynamicLowDefTriangles;
    requests.push_back(new Request(client, mManager, 0, Request::DYNAMIC_GEOMETRY_UPDATING, content, mRetriever.get()));
  }

  if (client)
    if (ResourceRequestClientStatisticCollector* collector = client->getStatisticCollector())
      collector->addRequests(requests);

  auto* info = new RequestContentProcessedVisibilityInfo(mStamp);
  // State 2 is the mark selectionPass gives to instances rejected by the box test; they are listed
  // only under this policy.
  if (mParameters.mPolicy == ResourceRequestClient::DistanceOnly)
    for (std::size_t g = 0; g < mInstanceStates.size(); ++g)
      if (mInstanceStates[g] == 2) info->mCulledInstances.push_back(std::uint32_t(g));
  info->mPixelHeight = mVisibility.mPixelHeight;
  info->mPixelWidth = mVisibility.mPixelWidth;
  info->mRequestCount = requests.size() - before;
  info->mCamera = mVisibility.mCamera;
  requests.push_back(new Request(client, mManager, 0, Request::PROCESSED_VISIBILITY_INFO, info, mRetriever.get()));
}

} // namespace ofLoader
