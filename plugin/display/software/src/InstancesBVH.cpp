/*
 * Builds a bounding volume hierarchy over the database's instances and derives copies that hold
 * just the drawable ones. Builder runs build() on its own thread and hands the result over once,
 * through takeResult(). A primitive is a position in mInstanceIds, not an instance id, so
 * hierarchy and id list must match. filterByVisualStates() only reads the full hierarchy and
 * rewrites the destination from it, so instances dropped earlier can come back when their states
 * change.
 */
#include <LumerisPlugin/InstancesBVH.h>

#include "SoftFeedValues.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzInverseKinematicsLib/qz2SATState.h>

namespace kv::client {

namespace {

constexpr unsigned kBitsPerAxis = 20;

/// The filtering walk over the full hierarchy (see filterByVisualStates).
/// Hierarchies of the linear builder are at most 63 levels deep.
struct tStateFilter {
  const qzGenericBVH& full;
  const std::vector<std::uint32_t>& ids;
  const of::ofVisualStateTable& states;
  qzGenericBVH& destination;
  std::uint32_t output = 0;

  // Bit 0x02 wins over the other two: 0x03 is drawable, 0x01 and 0x04 are not, and 0x20 is.
  static bool drawable(std::uint8_t state) { return (state & 0x02) != 0 || (state & (0x01 | 0x04)) == 0; }

  // Returns the destination index of the node that stands for this subtree, or -1 when nothing in
  // it is drawable. Nodes keep their source index, and a parent with one surviving child is
  // bypassed: if node 3 keeps only child 7, it returns 7 and node 3's parent links to 7.
  std::int64_t walk(std::uint32_t index) {
    const qzGNode& node = full.getNode(index);
    qzGNode& target = destination.getNode(index);
    if (!node.isLeaf()) {
      const std::int64_t left = walk(node.getLeftChildIdx());
      const std::int64_t right = walk(node.getRightChildIdx());
      if (left < 0) return right;
      if (right < 0) return left;
      target.word0 = std::uint32_t(left) & qzGNode::sLeftMask;
      target.word1 = std::uint32_t(right);
      target.setBBox(destination.getNode(std::uint32_t(left)).getBBox().bboxUnion(
          destination.getNode(std::uint32_t(right)).getBBox()));
      return index;
    }
    const std::uint32_t start = output;
    const std::uint32_t first = node.getPrimStartIdx();
    const std::size_t primitives = full.getPrimitives().size();
    for (std::uint32_t p = first; p < first + node.getNoPrimitives() && p < primitives; ++p) {
      const std::uint32_t primitive = full.getPrimitive(p);
      if (primitive >= ids.size() || !drawable(states.getState(ids[primitive]))) continue;
      destination.editPrimitives()[output++] = primitive;
    }
    if (output == start) return -1;
    target.setLeaf(start, output - start);
    // The source box still encloses the kept primitives, though it may be loose when some were
    // dropped.
    target.setBBox(node.getBBox());
    return index;
  }
};

} // namespace

InstancesBVH::Builder::Builder(const of::ofGeometricDbCache* cache, const qz2SATState* covered)
    : mCache(cache), mCovered(covered), mResult(std::make_unique<InstancesBVH>()) {
  // Comes last, since run() reads the members set above; cache and covered are borrowed and must
  // outlive the thread's work.
  startThread();
}

InstancesBVH::Builder::~Builder() { waitThread(); }

// The caller owns the returned object; a second call gives null, as release() empties mResult.
InstancesBVH* InstancesBVH::Builder::takeResult() {
  if (!isDone()) return nullptr;
  return mResult.release();
}

void InstancesBVH::Builder::run() {
  if (isDone()) return;
  mResult->build(mCache, mCovered);
  // Release order publishes the finished hierarchy to a thread that reads the flag with acquire
  // order.
  mDone.store(true, std::memory_order_release);
}

InstancesBVH::InstancesBVH() = default;
InstancesBVH::~InstancesBVH() = default;

void InstancesBVH::setBVH(std::unique_ptr<qzGenericBVH> bvh) { mBVH = std::move(bvh); }

void InstancesBVH::build(const of::ofGeometricDbCache* cache, const qz2SATState* covered) {
  mBVH.reset();
  mInstanceIds.clear();
  if (cache == nullptr) return;
  const std::uint32_t count = cache->isValid() ? cache->getMaxGeomId() : 0u;
  // The covered set has one bit per instance slot; ids past it are not covered.
  const std::uint64_t coveredBits = covered == nullptr ? 0 : std::uint64_t(covered->getNoDataChunks()) * 64;
  // Ids start at 1, and id != 0 ends the loop if count is 0xFFFFFFFF and id wraps. With two chunks
  // coveredBits is 128, so ids from 128 up are kept without a lookup.
  for (std::uint32_t id = 1; id != 0 && id <= count; ++id)
    if (id >= coveredBits || covered->getVar(id) == 0) mInstanceIds.push_back(id);
  if (mInstanceIds.empty()) return;
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(1);
  fillBuilderFromInstances(builder, *cache);
  auto bvh = std::make_unique<qzGenericBVH>();
  if (builder.build(*bvh, nullptr, kBitsPerAxis)) mBVH = std::move(bvh);
}

void InstancesBVH::fillBuilderFromInstances(qzLinearGenericBVHBuilder& builder,
                                            const of::ofGeometricDbCache& cache) const {
  const std::uint32_t count = std::uint32_t(mInstanceIds.size());
  builder.noItems = count;
  builder.sceneBBox = qzBBox();
  builder.itemBBoxes.resize(count);
  builder.itemCenters.resize(count);
  builder.items.resize(count);
  for (std::uint32_t p = 0; p < count; ++p) {
    Wm4::Vector3<float> minimum, maximum;
    cache.getBBox(mInstanceIds[p], minimum, maximum);
    const qzBBox box = qzBBox::Make(minimum, maximum);
    builder.itemBBoxes[p] = box;
    builder.itemCenters[p] = (box.getMaxPoint() + box.getMinPoint()) * 0.5f;
    // With mInstanceIds {1, 3, 4}, primitive 1 stands for instance 3.
    builder.items[p] = p;
    builder.sceneBBox.selfUnion(box);
  }
}

void InstancesBVH::filterByVisualStates(InstancesBVH& destination, const of::ofVisualStateTable* visualStates) const {
  if (visualStates == nullptr) return;
  if (mBVH == nullptr || mBVH->getNoNodes() <= 0) {
    destination.mBVH.reset();
    return;
  }
  // A copy of another hierarchy (an earlier build) takes this one's arrays
  // and counts first; so does an id list that differs in content, not only
  // in length, or the copy's primitives would name other instances.
  if (destination.mBVH == nullptr) destination.mBVH = std::make_unique<qzGenericBVH>(*mBVH);
  qzGenericBVH& target = *destination.mBVH;
  if (target.getNoNodes() != mBVH->getNoNodes() || target.getNoPrimitives() != mBVH->getNoPrimitives()) target = *mBVH;
  target.editNodes().resize(mBVH->getNodes().size());
  target.editPrimitives().resize(mBVH->getPrimitives().size());
  if (destination.mInstanceIds != mInstanceIds) destination.mInstanceIds = mInstanceIds;
  tStateFilter filter{*mBVH, mInstanceIds, *visualStates, target};
  // The walk may end at a node below the root, or at -1 with nothing kept; the root's box is
  // replaced only when a kept node comes back.
  if (const qzGNode* kept = soft::settleFilteredRoot(target, filter.walk(0))) target.getNode(0).setBBox(kept->getBBox());
}

} // namespace kv::client
