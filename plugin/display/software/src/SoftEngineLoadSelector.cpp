/*
 * Picks the instances to load for a camera, and the source models they use, within a triangle and
 * an instance budget. A first phase samples the id buffer of a drawn frame and takes the instances
 * that cover the most samples per triangle, up to half of each budget. A second phase walks the
 * instance hierarchy outwards from the camera and spends what is left. Both phases append to the
 * same result lists and share one set of selected instances, so none is taken twice. Budgets and
 * id buffer must be set before the selection runs.
 */
#include <LumerisPlugin/SoftEngineLoadSelector.h>

#include <LumerisPlugin/InstancesBVH.h>

#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzSceneGraph/qzCamera.h>

#include <Wm4/Vector4.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::client {

namespace {

// Strips the top bit of an id, so that samples with and without the kLightSample flag compare as
// the same instance.
constexpr std::uint32_t kIdMask = 0x7FFFFFFFu;

// The standard heap functions keep the greatest element in front; comparing with greater-than
// turns that round, so the smallest key is popped first.
bool heapAfter(const std::pair<std::uint32_t, float>& a, const std::pair<std::uint32_t, float>& b) {
  return a.second > b.second;
}

// Takes a point at depth 1 in normalized device coordinates back to world space, as a row vector.
// A zero w is replaced by 1 to avoid dividing by zero.
Wm4::Vector3<float> farCorner(const qz::qzCamera& camera, float x, float y) {
  const Wm4::Vector4<float> ndc(x, y, 1.0f, 1.0f);
  const Wm4::Vector4<float> world = ndc * camera.getProjectionInverse() * camera.getViewInverse();
  const float w = world[3] != 0.0f ? world[3] : 1.0f;
  return Wm4::Vector3<float>(world[0] / w, world[1] / w, world[2] / w);
}

} // namespace

SoftEngineLoadSelector::SoftEngineLoadSelector() {
  mHeap.reserve(10000);
  mSelectedInstances.reserve(10000);
  mIdSamples.reserve(kMaxSamples);
}

SoftEngineLoadSelector::~SoftEngineLoadSelector() = default;

void SoftEngineLoadSelector::setLoadingBudgets(std::uint32_t maxTriangles, std::uint32_t maxInstances) {
  mMaxTriangles = maxTriangles;
  mMaxInstances = maxInstances;
}

// Keeps the pointer, not a copy: the pixels must stay valid until selectForLoading has run. A null
// pointer or a zero size skips the visible phase.
void SoftEngineLoadSelector::setIdBuffer(const std::uint32_t* ids, std::uint32_t width, std::uint32_t height) {
  mIds = ids;
  mWidth = width;
  mHeight = height;
}

void SoftEngineLoadSelector::resetSets(std::uint32_t instanceSlots, std::uint32_t sourceModelSlots) {
  if (mInstanceSelected == nullptr || mInstanceSlots != instanceSlots)
    mInstanceSelected = std::make_unique<qz2SATState>(instanceSlots);
  if (mSourceModelSelected == nullptr || mSourceModelSlots != sourceModelSlots)
    mSourceModelSelected = std::make_unique<qz2SATState>(sourceModelSlots);
  mInstanceSlots = instanceSlots;
  mSourceModelSlots = sourceModelSlots;
  mInstanceSelected->clear(false);
  mSourceModelSelected->clear(false);
}

void SoftEngineLoadSelector::selectForLoading(const InstancesBVH* filtered,
                                              const std::vector<std::uint32_t>& sourceModelOfInstance,
                                              const std::vector<std::int32_t>& triangleCounts,
                                              const qz::qzCamera& camera) {
  mSelectedInstances.clear();
  mSelectedSourceModels.clear();
  mIdSamples.clear();
  // Must come before both phases: loadable checks its indices against the slot counts stored here,
  // which are the sizes of these two vectors.
  resetSets(std::uint32_t(sourceModelOfInstance.size()), std::uint32_t(triangleCounts.size()));
  std::uint32_t instances = 0;
  // 64 bits, so that adding up many triangle counts does not wrap.
  std::uint64_t triangles = 0;
  if (mIds != nullptr && mWidth != 0 && mHeight != 0) {
    sampleIds();
    selectVisible(sourceModelOfInstance, triangleCounts, instances, triangles);
  }
  selectByDistance(filtered, sourceModelOfInstance, triangleCounts, camera, instances, triangles);
}

bool SoftEngineLoadSelector::loadable(std::uint32_t instance, const std::vector<std::uint32_t>& sourceModelOfInstance,
                                      const std::vector<std::int32_t>& triangleCounts) const {
  if (instance == 0 || instance >= mInstanceSlots) return false;
  const std::uint32_t sourceModel = sourceModelOfInstance[instance];
  // Source model 0 is none, and a negative count one that no instance uses:
  // neither has geometry to load.
  return sourceModel != 0 && sourceModel < mSourceModelSlots && triangleCounts[sourceModel] >= 0;
}

// Gathers at most mMaxSamples samples, spread evenly over the buffer. With a limit of 100 and 1000
// pixels, blocks grow to 16 pixels, which gives 62 blocks; the first 12 give four light samples
// each and the other 50 give one, 98 in all. The 8 pixels after the last full block are not read.
void SoftEngineLoadSelector::sampleIds() {
  const std::uint64_t pixels = std::uint64_t(mWidth) * mHeight;
  if (pixels <= mMaxSamples) {
    for (std::uint64_t p = 0; p < pixels; ++p)
      if (mIds[p] != 0) mIdSamples.push_back(mIds[p] & kIdMask);
    return;
  }
  std::uint64_t block = 4;
  while (pixels / block > mMaxSamples) block *= 4;
  const std::uint64_t blocks = pixels / block;
  // Offsets inside a block: for 64 pixels, the four light samples are at 3, 19, 35 and 51, and the
  // single one is at 15.
  const std::uint64_t fourFirst = std::max<std::uint64_t>(block / 16, 1) - 1;
  const std::uint64_t oneOffset = std::max<std::uint64_t>(block / 4, 1) - 1;
  std::uint64_t fourBlocks = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::uint32_t* pixel = mIds + b * block;
    // Four samples instead of one cost three more, so this holds only while the remaining blocks
    // can still have one each.
    if (blocks + 3 * (fourBlocks + 1) <= mMaxSamples) {
      ++fourBlocks;
      for (std::uint64_t j = 0; j < 4; ++j) {
        const std::uint32_t id = pixel[fourFirst + j * (block / 4)];
        if (id != 0) mIdSamples.push_back((id & kIdMask) | kLightSample);
      }
    } else if (pixel[oneOffset] != 0) {
      mIdSamples.push_back(pixel[oneOffset] & kIdMask);
    }
  }
}

void SoftEngineLoadSelector::selectVisible(const std::vector<std::uint32_t>& sourceModelOfInstance,
                                           const std::vector<std::int32_t>& triangleCounts,
                                           std::uint32_t& instances, std::uint64_t& triangles) {
  mVisible.clear();
  // Brings all samples of an instance together, whatever their flag, so that one pass can add them
  // up.
  std::sort(mIdSamples.begin(), mIdSamples.end(),
            [](std::uint32_t a, std::uint32_t b) { return (a & kIdMask) < (b & kIdMask); });
  for (std::size_t s = 0; s < mIdSamples.size();) {
    const std::uint32_t instance = mIdSamples[s] & kIdMask;
    // A light sample counts 1 and a plain one 4, so a block weighs the same whichever way it was
    // sampled.
    std::uint32_t weight = 0;
    for (; s < mIdSamples.size() && (mIdSamples[s] & kIdMask) == instance; ++s)
      weight += (mIdSamples[s] & kLightSample) != 0 ? 1u : 4u;
    if (loadable(instance, sourceModelOfInstance, triangleCounts))
      mVisible.push_back({instance, sourceModelOfInstance[instance], weight, 0.0f});
  }
  std::sort(mVisible.begin(), mVisible.end(),
            [](const tVisibleRecord& a, const tVisibleRecord& b) { return a.sourceModel < b.sourceModel; });
  // All instances of a source model share one score, their summed weight over its triangle count:
  // weights 40 and 20 on a model of 30 triangles give both instances a score of 2.
  for (std::size_t r = 0; r < mVisible.size();) {
    std::size_t end = r;
    std::uint64_t weight = 0;
    for (; end < mVisible.size() && mVisible[end].sourceModel == mVisible[r].sourceModel; ++end)
      weight += mVisible[end].weight;
    // Zero triangles score infinity.
    const float score = float(weight) / float(triangleCounts[mVisible[r].sourceModel]);
    for (; r < end; ++r) mVisible[r].score = score;
  }
  std::sort(mVisible.begin(), mVisible.end(), [](const tVisibleRecord& a, const tVisibleRecord& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.weight != b.weight) return a.weight > b.weight;
    // Each instance has one record, so this last tie-break makes the order fully determined.
    return a.instance < b.instance;
  });
  const std::uint32_t maxInstances = mMaxInstances / 2;
  const std::uint64_t maxTriangles = mMaxTriangles / 2;
  for (const tVisibleRecord& record : mVisible) {
    const std::uint64_t cost = std::uint64_t(triangleCounts[record.sourceModel]);
    // Stops at the first record that does not fit, without trying smaller ones behind it. With
    // half a budget of 500 triangles and costs of 300, 250 and 100, only the first is taken. The
    // cost is charged per instance, even when the source model is already selected.
    if (instances + 1 > maxInstances || triangles + cost > maxTriangles) break;
    ++instances;
    triangles += cost;
    mInstanceSelected->setTrue(record.instance);
    mSelectedInstances.push_back(record.instance);
    markSourceModel(record.sourceModel);
  }
}

void SoftEngineLoadSelector::markSourceModel(std::uint32_t sourceModel) {
  // Keeps the list free of duplicates, in order of first selection.
  if (mSourceModelSelected->getVar(sourceModel) != 0) return;
  mSourceModelSelected->setTrue(sourceModel);
  mSelectedSourceModels.push_back(sourceModel);
}

void SoftEngineLoadSelector::computeFrustumPlanes(const qz::qzCamera& camera, float planes[5][4]) {
  const Wm4::Vector3<float> location = camera.GetLocation();
  const Wm4::Vector3<float> direction = camera.GetDVector();
  // Plane 0 passes through the camera and faces along the view, so its value grows with depth;
  // boxInFrustum also takes its sort key from it. There is no far plane.
  planes[0][0] = direction[0];
  planes[0][1] = direction[1];
  planes[0][2] = direction[2];
  planes[0][3] = -direction.Dot(location);
  // The far rectangle's corners in turn; each side plane passes through the
  // camera and two adjacent corners, facing the rectangle's centre.
  const Wm4::Vector3<float> corners[4] = {farCorner(camera, -1.0f, -1.0f), farCorner(camera, 1.0f, -1.0f),
                                          farCorner(camera, 1.0f, 1.0f), farCorner(camera, -1.0f, 1.0f)};
  const Wm4::Vector3<float> centre = farCorner(camera, 0.0f, 0.0f);
  for (int side = 0; side < 4; ++side) {
    const Wm4::Vector3<float> a = corners[side] - location;
    const Wm4::Vector3<float> b = corners[(side + 1) % 4] - location;
    Wm4::Vector3<float> normal = a.Cross(b);
    normal.Normalize();
    float offset = -normal.Dot(location);
    // The cross product may point either way, depending on the corners' winding. Negating normal
    // and offset together keeps the same plane but makes its inside positive.
    if (normal.Dot(centre) + offset < 0.0f) {
      normal = -normal;
      offset = -offset;
    }
    planes[side + 1][0] = normal[0];
    planes[side + 1][1] = normal[1];
    planes[side + 1][2] = normal[2];
    planes[side + 1][3] = offset;
  }
}

bool SoftEngineLoadSelector::boxInFrustum(const float planes[5][4], const qzBBox& box, float& key) {
  const Wm4::Vector3<float>& low = box.getMinPoint();
  const Wm4::Vector3<float>& high = box.getMaxPoint();
  for (int p = 0; p < 5; ++p) {
    float distance = planes[p][3];
    // Uses the box corner furthest along the normal: if even that one is not inside, the whole box
    // is out. For normal (1,0,0) and offset -5, a box with x from 2 to 4 gives -1 and is rejected,
    // while 2 to 8 gives 3 and passes.
    for (int a = 0; a < 3; ++a) distance += planes[p][a] * (planes[p][a] > 0.0f ? high[a] : low[a]);
    // Written as a negation so that a NaN distance is rejected too.
    if (!(distance > 0.0f)) return false;
  }
  float nearest = planes[0][3];
  for (int a = 0; a < 3; ++a) nearest += planes[0][a] * (planes[0][a] > 0.0f ? low[a] : high[a]);
  // A box reaching behind the camera gets key 0, in front of all others. The key is left unwritten
  // when the box is rejected.
  key = std::max(nearest, 0.0f);
  return true;
}

void SoftEngineLoadSelector::selectByDistance(const InstancesBVH* filtered,
                                              const std::vector<std::uint32_t>& sourceModelOfInstance,
                                              const std::vector<std::int32_t>& triangleCounts,
                                              const qz::qzCamera& camera, std::uint32_t instances,
                                              std::uint64_t triangles) {
  // Without a hierarchy the result of the visible phase stands as it is.
  if (filtered == nullptr || filtered->getBVH() == nullptr || filtered->getBVH()->getNoNodes() <= 0) return;
  const qzGenericBVH& bvh = *filtered->getBVH();
  const std::vector<std::uint32_t>& ids = filtered->getInstanceIds();
  computeFrustumPlanes(camera, mPlanes);
  const std::size_t firstOfPhase = mSelectedInstances.size();
  mHeap.clear();
  // The root enters without a frustum test; only children are tested.
  mHeap.push_back({0u, 0.0f});
  // Budgets are checked between nodes, so a leaf is taken whole: at 900 of 1000 triangles, a leaf
  // of 300 ends the walk at 1200.
  while (!mHeap.empty() && instances < mMaxInstances && triangles < mMaxTriangles) {
    std::pop_heap(mHeap.begin(), mHeap.end(), heapAfter);
    const std::uint32_t index = mHeap.back().first;
    mHeap.pop_back();
    const qzGNode& node = bvh.getNode(index);
    if (!node.isLeaf()) {
      for (const std::uint32_t child : {node.getLeftChildIdx(), node.getRightChildIdx()}) {
        float key = 0.0f;
        // Dropping a child here drops its whole subtree.
        if (!boxInFrustum(mPlanes, bvh.getNode(child).getBBox(), key)) continue;
        mHeap.push_back({child, key});
        std::push_heap(mHeap.begin(), mHeap.end(), heapAfter);
      }
      continue;
    }
    const std::uint32_t first = node.getPrimStartIdx();
    for (std::uint32_t p = first; p < first + node.getNoPrimitives() && p < bvh.getPrimitives().size(); ++p) {
      const std::uint32_t primitive = bvh.getPrimitive(p);
      if (primitive >= ids.size()) continue;
      const std::uint32_t instance = ids[primitive];
      // Instances taken by the visible phase are already counted in the totals, so they are
      // skipped without being charged again.
      if (!loadable(instance, sourceModelOfInstance, triangleCounts) || mInstanceSelected->getVar(instance) != 0)
        continue;
      mInstanceSelected->setTrue(instance);
      mSelectedInstances.push_back(instance);
      ++instances;
      triangles += std::uint64_t(triangleCounts[sourceModelOfInstance[instance]]);
    }
  }
  // Starts after the visible phase's instances, whose source models are already marked.
  for (std::size_t i = firstOfPhase; i < mSelectedInstances.size(); ++i)
    markSourceModel(sourceModelOfInstance[mSelectedInstances[i]]);
}

} // namespace kv::client
