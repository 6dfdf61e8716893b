#include <LumerisPlugin/GeometryBVHWrapper.h>

#include "SoftFeedValues.h"

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzRendering/qzMaterialStateTable.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>

namespace kv {

namespace {

UIntVectorWrapper* newTable() {
  auto* table = new UIntVectorWrapper;
  table->incrementReferences();
  return table;
}

/// A new table for a copy of `source`, null for none; its values are
/// copied by the caller.
UIntVectorWrapper* emptyCopyOf(const UIntVectorWrapper* source) { return source == nullptr ? nullptr : newTable(); }

void drop(UIntVectorWrapper*& table) {
  if (table != nullptr) table->decrementReferences();
  table = nullptr;
}

template <typename Buffer> void hold(Buffer*& held, Buffer* buffer) {
  if (buffer != nullptr) buffer->IncrementReferences();
  if (held != nullptr) held->DecrementReferences();
  held = buffer;
}

bool hasValues(const UIntVectorWrapper* table) { return table != nullptr && !table->values().empty(); }

/// The node numbers of the leaves under `root` (none in an empty
/// hierarchy) in the order of a depth-first walk, left child first.
std::vector<std::uint32_t> leavesInWalkOrder(const qzGenericBVH& bvh, std::uint32_t root = 0) {
  std::vector<std::uint32_t> leaves;
  std::vector<std::uint32_t> stack;
  if (bvh.getNoNodes() > 0) stack.push_back(root);
  while (!stack.empty()) {
    const std::uint32_t index = stack.back();
    const qzGNode& node = bvh.getNode(index);
    stack.pop_back();
    if (node.isLeaf()) {
      leaves.push_back(index);
      continue;
    }
    stack.push_back(node.getRightChildIdx());
    stack.push_back(node.getLeftChildIdx());
  }
  return leaves;
}

/// Numbers the slots of the given leaves (node numbers of `bvh`) in their
/// order from 0: each leaf's corners get the slots of their vertices, the
/// first corner naming a vertex in the leaf the next number. Writes the
/// leaves' corners (entry 3t + k for triangle position t) and leaves in
/// `slots` the vertex of each slot; `pairs` is scratch.
void numberLeafSlots(const qzGenericBVH& bvh, const qz::qzIndexBuffer& indices, const std::uint32_t* leaves,
                     std::size_t leafCount, std::uint32_t vertexCount, std::uint32_t triangleCount,
                     std::uint32_t* corners, std::vector<std::uint64_t>& pairs, std::vector<std::uint32_t>& slots) {
  // Room for a slot per corner, written (and so first touched) only as far
  // as the slots go: corners share the slot of their vertex within a leaf.
  std::size_t cornerCount = 0;
  for (std::size_t leaf = 0; leaf < leafCount; ++leaf)
    cornerCount += 3 * std::size_t(bvh.getNode(leaves[leaf]).getNoPrimitives());
  slots.clear();
  slots.reserve(std::min(cornerCount, 3 * std::size_t(triangleCount)));
  std::uint32_t slotCount = 0;
  for (std::size_t leaf = 0; leaf < leafCount; ++leaf) {
    const qzGNode& node = bvh.getNode(leaves[leaf]);
    const std::uint32_t first = node.getPrimStartIdx();
    const std::uint32_t count = std::min(node.getNoPrimitives(), triangleCount - std::min(first, triangleCount));
    // The leaf's distinct vertices in an open-addressed table at most half
    // full: vertex + 1 in the high word (0 is empty), its slot in the low.
    std::size_t size = 16;
    while (size < 6 * std::size_t(count)) size *= 2;
    pairs.assign(size, 0);
    const std::uint32_t base = 3 * first;
    for (std::uint32_t c = 0; c < 3 * count; ++c) {
      const std::uint32_t triangle = bvh.getPrimitive(first + c / 3);
      std::uint32_t vertex = triangle < triangleCount ? soft::indexAt(indices, 3 * triangle + c % 3) : 0u;
      if (vertex >= vertexCount) vertex = 0;
      const std::uint64_t key = std::uint64_t(vertex) + 1;
      std::size_t at = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
      while (pairs[at] != 0 && pairs[at] >> 32 != key) at = (at + 1) & (size - 1);
      // The first corner naming a vertex gives it the next slot; the later
      // ones share it.
      if (pairs[at] == 0) {
        pairs[at] = key << 32 | slotCount;
        slots.push_back(vertex);
        corners[base + c] = slotCount++;
      } else {
        corners[base + c] = std::uint32_t(pairs[at]);
      }
    }
  }
}

/// A run of leaves (positions in the walk order) numbered on its own, its
/// slots' vertices (but for the first run's, kept in the caller's scratch)
/// and the number its first slot takes.
struct tSlotRun {
  std::size_t firstLeaf = 0;
  std::size_t endLeaf = 0;
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> slots;
  std::uint32_t firstSlot = 0;
};

} // namespace

/// Which triangles a filtered copy keeps and how their materials change.
struct GeometryBVHWrapper::tFilter {
  const std::vector<std::uint32_t>* triangleInstances;
  const qz2SATState* keep;
  const qz2SATState* exclude;
  const tMaterialRule* rule;
  bool copyMaterials;
  bool copyObjectIds;

  bool keeps(std::uint32_t instance) const {
    return soft::inSet(*keep, instance) && (exclude == nullptr || !soft::inSet(*exclude, instance));
  }
};

/// Where a filter's walk writes the next kept triangle, and the position
/// from which the walk of another part writes: a leaf ending there leaves
/// its bound (the source position after its last triangle) in boundAtEnd
/// instead of writing it.
struct GeometryBVHWrapper::tFilterWalk {
  std::uint32_t output = 0;
  std::uint32_t bound = 0xFFFFFFFFu;
  std::int64_t boundAtEnd = -1;
};

GeometryBVHWrapper::GeometryBVHWrapper() : mCorners(newTable()), mSlots(newTable()), mMaterials(newTable()) {}

GeometryBVHWrapper::GeometryBVHWrapper(const GeometryBVHWrapper& source) : GeometryBVHWrapper(source, false) {}

GeometryBVHWrapper* GeometryBVHWrapper::copySharingCorners(const GeometryBVHWrapper& source) {
  return new GeometryBVHWrapper(source, true);
}

GeometryBVHWrapper::GeometryBVHWrapper(const GeometryBVHWrapper& source, bool shareCorners)
    : mCorners(shareCorners ? source.mCorners : emptyCopyOf(source.mCorners)), mSlots(source.mSlots),
      mMaterials(emptyCopyOf(source.mMaterials)), mObjectIds(emptyCopyOf(source.mObjectIds)),
      mSlotPositions(source.mSlotPositions) {
  hold(mVertices, source.mVertices);
  hold(mIndices, source.mIndices);
  if (mSlots != nullptr) mSlots->incrementReferences();
  if (shareCorners && mCorners != nullptr) mCorners->incrementReferences();
  // The hierarchy and the three tables are copied at the same time for a
  // large model, whose copies cost more in first touches of new memory than
  // in bytes; the counted references stay on this thread.
  const auto copyValues = [](UIntVectorWrapper* to, const UIntVectorWrapper* from) {
    if (to == nullptr) return;
    soft::reserveFaulted(to->values(), from->values().size());
    to->values().assign(from->values().begin(), from->values().end());
  };
  const auto hierarchy = [&] {
    // The assignment copies into arrays that have the room.
    soft::reserveFaulted(mBVH.editNodes(), source.mBVH.getNodes().size());
    soft::reserveFaulted(mBVH.editPrimitives(), source.mBVH.getPrimitives().size());
    mBVH = source.mBVH;
  };
  const auto corners = [&] {
    if (!shareCorners) copyValues(mCorners, source.mCorners);
  };
  const auto materials = [&] { copyValues(mMaterials, source.mMaterials); };
  const auto objectIds = [&] { copyValues(mObjectIds, source.mObjectIds); };
  if (soft::preparationParts(source.mBVH.getPrimitives().size()) > 1) {
    soft::runTogether(hierarchy, corners, materials, objectIds);
  } else {
    hierarchy();
    corners();
    materials();
    objectIds();
  }
}

GeometryBVHWrapper::~GeometryBVHWrapper() {
  drop(mCorners);
  drop(mSlots);
  drop(mMaterials);
  drop(mObjectIds);
  hold<qz::qzVertexBuffer>(mVertices, nullptr);
  hold<qz::qzIndexBuffer>(mIndices, nullptr);
}

void GeometryBVHWrapper::decrementReferences() {
  if (--mReferences == 0) delete this;
}

void GeometryBVHWrapper::setBuffers(qz::qzVertexBuffer* vertices, qz::qzIndexBuffer* indices) {
  hold(mVertices, vertices);
  hold(mIndices, indices);
  mSlotPositions.reset();
}

const std::uint32_t* GeometryBVHWrapper::dataOf(const UIntVectorWrapper* table) {
  return hasValues(table) ? table->values().data() : nullptr;
}

const float* GeometryBVHWrapper::getSlotPositions() const { return mSlotPositions.get(); }

void GeometryBVHWrapper::buildLeafLocalTables(std::vector<std::uint64_t>& pairs, std::vector<std::uint32_t>& slots) {
  if (mIndices == nullptr) return;
  const std::uint32_t indexCount = std::uint32_t(std::max(mIndices->GetIndexQuantity(), 0));
  // An index outside the vertex buffer (a damaged file) stands for vertex 0,
  // so that every slot names a vertex.
  const std::uint32_t vertexCount =
      mVertices == nullptr ? 0u : std::uint32_t(std::max(mVertices->GetVertexQuantity(), 0));
  std::vector<std::uint32_t>& corners = mCorners->values();
  soft::reserveFaulted(corners, std::size_t(indexCount) + 1);
  corners.assign(std::size_t(indexCount) + 1, 0u);
  const std::uint32_t triangleCount = indexCount / 3;
  const std::vector<std::uint32_t> leaves =
      soft::hasIndexData(*mIndices) ? leavesInWalkOrder(mBVH) : std::vector<std::uint32_t>();

  // Slots are numbered leaf by leaf in walk order. A large hierarchy's
  // leaves are cut into runs, each numbered from 0 on a thread of its own;
  // each run's numbers then move up by the slots of the runs before it,
  // which gives the numbers of one walk over all leaves. The first run
  // works in the caller's scratch vectors.
  const std::uint32_t parts = soft::preparationParts(triangleCount);
  std::vector<tSlotRun> runs(parts);
  soft::forEachRange(leaves.size(), parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    tSlotRun& run = runs[part];
    run.firstLeaf = begin;
    run.endLeaf = end;
    numberLeafSlots(mBVH, *mIndices, leaves.data() + begin, end - begin, vertexCount, triangleCount, corners.data(),
                    part == 0 ? pairs : run.pairs, part == 0 ? slots : run.slots);
  });
  std::uint32_t slotCount = 0;
  for (tSlotRun& run : runs) {
    run.firstSlot = slotCount;
    slotCount += std::uint32_t((&run == &runs.front() ? slots : run.slots).size());
  }
  corners[indexCount] = slotCount;

  std::vector<std::uint32_t>& slotTable = mSlots->values();
  soft::reserveFaulted(slotTable, slotCount);
  slotTable.resize(slotCount);
  // Written whole below, by the runs, so that each run's threads touch the
  // positions' memory first.
  std::shared_ptr<float[]> positions(slotCount == 0 ? nullptr : new float[3 * std::size_t(slotCount)]);
  soft::forEachRange(runs.size(), std::uint32_t(runs.size()), [&](std::uint32_t, std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) {
      const tSlotRun& run = runs[r];
      const std::vector<std::uint32_t>& own = r == 0 ? slots : run.slots;
      if (run.firstSlot != 0)
        for (std::size_t leaf = run.firstLeaf; leaf < run.endLeaf; ++leaf) {
          const qzGNode& node = mBVH.getNode(leaves[leaf]);
          const std::uint32_t first = node.getPrimStartIdx();
          const std::uint32_t count = std::min(node.getNoPrimitives(), triangleCount - std::min(first, triangleCount));
          for (std::uint32_t c = 3 * first; c < 3 * (first + count); ++c) corners[c] += run.firstSlot;
        }
      std::copy(own.begin(), own.end(), slotTable.begin() + run.firstSlot);
      float* out = positions.get() + 3 * std::size_t(run.firstSlot);
      for (const std::uint32_t vertex : own) {
        if (vertex >= vertexCount) {
          out[0] = out[1] = out[2] = std::numeric_limits<float>::quiet_NaN();
        } else {
          const Wm4::Vector3<float> p = mVertices->Position3(int(vertex));
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
        }
        out += 3;
      }
    }
  });
  mSlotPositions = std::move(positions);
}

void GeometryBVHWrapper::buildTriangleTables(bool withObjectIds) {
  tTriangleTables tables;
  computeTriangleTables(withObjectIds, tables);
  setTriangleTables(tables);
}

void GeometryBVHWrapper::computeTriangleTables(bool withObjectIds, tTriangleTables& tables) const {
  tables = tTriangleTables();
  if (mVertices == nullptr || mIndices == nullptr || !soft::hasIndexData(*mIndices) ||
      !mVertices->GetAttributes().HasTCoord(0))
    return;
  const bool hasFog = mVertices->GetAttributes().HasFog();
  const std::uint32_t triangleCount = std::uint32_t(std::max(mIndices->GetIndexQuantity(), 0)) / 3;
  const std::uint32_t positions = std::min(std::uint32_t(std::max(mBVH.getNoPrimitives(), 0)),
                                           std::uint32_t(mBVH.getPrimitives().size()));
  const std::uint32_t vertexCount = std::uint32_t(std::max(mVertices->GetVertexQuantity(), 0));
  // The first vertex of the triangle at hierarchy position i, or
  // 0xFFFFFFFF when the position names no triangle or vertex.
  const auto firstVertex = [&](std::uint32_t i) {
    const std::uint32_t triangle = mBVH.getPrimitive(i);
    if (triangle >= triangleCount) return 0xFFFFFFFFu;
    const std::uint32_t vertex = soft::indexAt(*mIndices, 3 * triangle);
    return vertex < vertexCount ? vertex : 0xFFFFFFFFu;
  };
  const std::uint32_t filled = std::min(positions, triangleCount);
  // Both tables are filled in one pass over the positions, in parts on
  // several threads, each reading its triangles' first vertices once for
  // both; their pages are made present on those threads first.
  for (std::vector<std::uint32_t>* table : {&tables.objectIds, &tables.materials}) {
    const std::uint32_t size = table == &tables.materials || withObjectIds ? triangleCount : 0u;
    soft::reserveFaulted(*table, size);
    table->assign(size, 0u);
  }
  const bool fillIds = withObjectIds && hasFog;
  soft::forEachRange(filled, soft::preparationParts(filled), [&](std::uint32_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t vertex = firstVertex(std::uint32_t(i));
      if (vertex == 0xFFFFFFFFu) continue;
      if (fillIds) tables.objectIds[i] = soft::truncateToId(mVertices->Fog1(int(vertex)) + 0.45f);
      const std::uint32_t material = soft::truncateToId(mVertices->TCoord1(0, int(vertex)) + 0.45f);
      tables.materials[i] = material == 0xFFFFFFFFu ? material : material + 1;
    }
  });
  tables.made = true;
  tables.withObjectIds = withObjectIds;
}

void GeometryBVHWrapper::setTriangleTables(tTriangleTables& tables) {
  if (!tables.made) return;
  drop(mMaterials);
  mMaterials = newTable();
  mMaterials->values().swap(tables.materials);
  if (tables.withObjectIds) {
    drop(mObjectIds);
    mObjectIds = newTable();
    mObjectIds->values().swap(tables.objectIds);
  }
  tables = tTriangleTables();
}

void GeometryBVHWrapper::fillBuilderFromTriangles(qzLinearGenericBVHBuilder& builder,
                                                  const qzBVHTriangleContainer& triangles) {
  const std::uint32_t count = triangles.getQuantity();
  builder.noItems = count;
  // The three arrays take some 40 bytes a triangle: their fresh pages are
  // made present on several threads before the fill below.
  soft::reserveFaulted(builder.itemBBoxes, count);
  soft::reserveFaulted(builder.items, count);
  soft::reserveFaulted(builder.itemCenters, count);
  builder.itemBBoxes.resize(count);
  builder.items.resize(count);
  builder.itemCenters.resize(count);
  // The union keeps the first of equal corners, so the parts' unions
  // joined in order give the union of all boxes in order.
  const std::uint32_t parts = soft::preparationParts(count);
  std::vector<qzBBox> totals(parts);
  soft::forEachRange(count, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    qzBBox total;
    for (std::size_t i = begin; i < end; ++i) {
      const qzBBox box = triangles.getBBox(unsigned(i));
      builder.itemBBoxes[i] = box;
      builder.itemCenters[i] = (box.getMaxPoint() + box.getMinPoint()) * 0.5f;
      total.selfUnion(box);
      builder.items[i] = std::uint32_t(i);
    }
    totals[part] = total;
  });
  builder.sceneBBox = qzBBox();
  for (const qzBBox& total : totals) builder.sceneBBox.selfUnion(total);
}

bool GeometryBVHWrapper::lowDefTriangleMaterial(const tMaterialRule& rule, std::uint32_t instance,
                                                std::uint32_t& material) {
  if (rule.overridable == nullptr || !soft::inSet(*rule.overridable, instance)) return false;
  if (rule.selected != nullptr && soft::inSet(*rule.selected, instance)) {
    material = rule.selectionMaterial;
    return true;
  }
  std::uint16_t index = 0;
  if (rule.materials != nullptr && rule.materials->getMaterialIndex(instance, index)) {
    material = index;
    return true;
  }
  return false;
}

void GeometryBVHWrapper::filterGhostCopy(const GeometryBVHWrapper& source, GeometryBVHWrapper& copy,
                                         const std::vector<std::uint32_t>& triangleInstances,
                                         const qz2SATState& ghostSet) {
  const tFilter filter{&triangleInstances, &ghostSet, nullptr, nullptr, hasValues(copy.mMaterials),
                       hasValues(copy.mObjectIds)};
  copy.filterCopy(source, filter);
}

void GeometryBVHWrapper::filterDrawnCopy(const GeometryBVHWrapper& source, GeometryBVHWrapper& copy,
                                         const std::vector<std::uint32_t>& triangleInstances,
                                         const qz2SATState& drawnSet, const qz2SATState* drawnNow,
                                         const tMaterialRule& rule) {
  const tFilter filter{&triangleInstances, &drawnSet, drawnNow, &rule, hasValues(copy.mMaterials),
                       hasValues(copy.mObjectIds)};
  copy.filterCopy(source, filter);
}

void GeometryBVHWrapper::filterCopy(const GeometryBVHWrapper& source, const tFilter& filter) {
  if (source.mBVH.getNoNodes() <= 0 || mBVH.getNodes().size() < std::size_t(source.mBVH.getNoNodes())) return;
  // Only a copy's own tables are written: a corner table it still shares
  // (copySharingCorners) is copied before a walk that keeps a triangle,
  // the one kind that writes corners. Its count changes here, on the
  // filter's thread, while the thread that holds the wrappers waits.
  if (mCorners != nullptr && mCorners->getReferences() > 1 &&
      std::any_of(filter.keep->getData(), filter.keep->getData() + filter.keep->getNoDataChunks(),
                  [](std::uint64_t word) { return word != 0; })) {
    UIntVectorWrapper* own = newTable();
    soft::reserveFaulted(own->values(), mCorners->values().size());
    own->values().assign(mCorners->values().begin(), mCorners->values().end());
    drop(mCorners);
    mCorners = own;
  }
  const std::uint32_t parts = soft::preparationParts(filter.triangleInstances->size());
  std::int64_t kept = -1;
  if (parts > 1) {
    kept = filterInParts(source, filter, parts);
  } else {
    tFilterWalk walk;
    kept = filterNode(source, 0, filter, walk);
  }
  soft::settleFilteredRoot(mBVH, kept);
}

namespace {

/// The depth at which the hierarchy is cut into the subtrees that a
/// filter in parts walks on its threads: at most 256 of them.
constexpr unsigned kFilterCutDepth = 8;

/// The subtrees that a cut at kFilterCutDepth leaves (and the leaves above
/// it), in the walk's order, left first.
std::vector<std::uint32_t> subtreesBelowCut(const qzGenericBVH& bvh) {
  std::vector<std::uint32_t> subtrees;
  std::vector<std::pair<std::uint32_t, unsigned>> stack{{0u, 0u}};
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    const qzGNode& node = bvh.getNode(index);
    if (node.isLeaf() || depth == kFilterCutDepth) {
      subtrees.push_back(index);
      continue;
    }
    stack.push_back({node.getRightChildIdx(), depth + 1});
    stack.push_back({node.getLeftChildIdx(), depth + 1});
  }
  return subtrees;
}

/// Calls task(i) for every i below count on `parts` threads, each taking
/// the next index as it finishes one (subtrees differ in size).
template <class Task> void forEachTaken(std::size_t count, std::uint32_t parts, const Task& task) {
  std::atomic<std::size_t> next{0};
  soft::forEachRange(parts, parts, [&](std::uint32_t, std::size_t, std::size_t) {
    for (std::size_t i = next++; i < count; i = next++) task(i);
  });
}

} // namespace

// The walk numbers the kept triangles' positions in its order, and a leaf
// that keeps none still takes one: each subtree below the cut counts its
// own first, so that its walk can start at its first position, and the
// subtrees are walked at the same time. They write disjoint positions and
// nodes, but for the bound a leaf's walk writes after its last triangle:
// at a subtree's end that is the next subtree's first position, which the
// one walk overwrites unless the next leaf keeps nothing, and so it is
// written last, where it remains. The nodes above the cut are joined as
// the one walk joins them.
std::int64_t GeometryBVHWrapper::filterInParts(const GeometryBVHWrapper& source, const tFilter& filter,
                                               std::uint32_t parts) {
  const std::vector<std::uint32_t> subtrees = subtreesBelowCut(source.mBVH);
  std::vector<std::uint32_t> firsts(subtrees.size() + 1, 0);
  std::vector<std::uint8_t> firstLeafKeeps(subtrees.size(), 0);
  forEachTaken(subtrees.size(), parts, [&](std::size_t k) {
    bool keeps = false;
    firsts[k + 1] = filteredPositions(source, subtrees[k], filter, keeps);
    firstLeafKeeps[k] = keeps;
  });
  for (std::size_t k = 0; k < subtrees.size(); ++k) firsts[k + 1] += firsts[k];
  // The one walk stops a leaf's triangles where the tables end; it never
  // does when they hold every position it numbers, else it runs as it is.
  const std::size_t positions = filter.triangleInstances->size();
  if (3 * std::size_t(firsts.back()) > mCorners->values().size() ||
      3 * positions > source.mCorners->values().size()) {
    tFilterWalk walk;
    return filterNode(source, 0, filter, walk);
  }
  std::vector<std::int64_t> kept(subtrees.size(), -1);
  std::vector<std::int64_t> lastBounds(subtrees.size(), -1);
  forEachTaken(subtrees.size(), parts, [&](std::size_t k) {
    tFilterWalk walk{firsts[k], firsts[k + 1]};
    kept[k] = filterNode(source, subtrees[k], filter, walk);
    lastBounds[k] = walk.boundAtEnd;
  });
  const std::vector<std::uint32_t>& sourceCorners = source.mCorners->values();
  std::vector<std::uint32_t>& corners = mCorners->values();
  for (std::size_t k = 0; k < subtrees.size(); ++k) {
    const bool overwritten = k + 1 < subtrees.size() && firstLeafKeeps[k + 1];
    const std::size_t at = 3 * std::size_t(firsts[k + 1]);
    const std::size_t from = 3 * std::size_t(std::max<std::int64_t>(lastBounds[k], 0));
    if (lastBounds[k] >= 0 && !overwritten && at < corners.size() && from < sourceCorners.size())
      corners[at] = sourceCorners[from];
  }
  // The nodes above the cut, joined in the walk's order.
  std::size_t next = 0;
  const auto join = [&](const auto& self, std::uint32_t index, unsigned depth) -> std::int64_t {
    const qzGNode& node = source.mBVH.getNode(index);
    if (node.isLeaf() || depth == kFilterCutDepth) return kept[next++];
    const std::int64_t left = self(self, node.getLeftChildIdx(), depth + 1);
    const std::int64_t right = self(self, node.getRightChildIdx(), depth + 1);
    return joinFiltered(index, left, right);
  };
  return join(join, 0, 0);
}

std::int64_t GeometryBVHWrapper::joinFiltered(std::uint32_t index, std::int64_t left, std::int64_t right) {
  if (left < 0) return right;
  if (right < 0) return left;
  qzGNode& rewritten = mBVH.getNode(index);
  rewritten.word0 = std::uint32_t(left) & qzGNode::sLeftMask;
  rewritten.word1 = std::uint32_t(right);
  return index;
}

std::uint32_t GeometryBVHWrapper::filteredPositions(const GeometryBVHWrapper& source, std::uint32_t index,
                                                    const tFilter& filter, bool& firstLeafKeeps) {
  const std::uint32_t positions = std::uint32_t(filter.triangleInstances->size());
  std::uint32_t taken = 0;
  bool first = true;
  for (const std::uint32_t leaf : leavesInWalkOrder(source.mBVH, index)) {
    const qzGNode& node = source.mBVH.getNode(leaf);
    const std::uint32_t begin = node.getPrimStartIdx();
    const std::uint32_t end = std::min(begin + std::min(node.getNoPrimitives(), positions), positions);
    std::uint32_t keeps = 0;
    for (std::uint32_t j = begin; j < end; ++j) keeps += filter.keeps((*filter.triangleInstances)[j]) ? 1 : 0;
    if (first) firstLeafKeeps = keeps > 0;
    first = false;
    taken += std::max(keeps, 1u);
  }
  return taken;
}

// The hierarchies come from the linear builder, whose depth is bounded by
// its code bits (at most 63 levels), so the walk may recurse.
std::int64_t GeometryBVHWrapper::filterNode(const GeometryBVHWrapper& source, std::uint32_t index,
                                            const tFilter& filter, tFilterWalk& walk) {
  const qzGNode& node = source.mBVH.getNode(index);
  if (!node.isLeaf()) {
    const std::int64_t left = filterNode(source, node.getLeftChildIdx(), filter, walk);
    const std::int64_t right = filterNode(source, node.getRightChildIdx(), filter, walk);
    return joinFiltered(index, left, right);
  }
  const std::vector<std::uint32_t>& sourceCorners = source.mCorners->values();
  std::vector<std::uint32_t>& corners = mCorners->values();
  const std::uint32_t positions = std::uint32_t(filter.triangleInstances->size());
  const std::uint32_t first = node.getPrimStartIdx();
  const std::uint32_t end = std::min(first + std::min(node.getNoPrimitives(), positions), positions);
  std::uint32_t& output = walk.output;
  const std::uint32_t start = output;
  for (std::uint32_t j = first; j < end; ++j) {
    const std::uint32_t instance = (*filter.triangleInstances)[j];
    if (!filter.keeps(instance)) continue;
    if (3 * std::size_t(output) + 3 > corners.size() || 3 * std::size_t(j) + 3 > sourceCorners.size()) break;
    std::copy_n(sourceCorners.begin() + 3 * j, 3, corners.begin() + 3 * output);
    if (filter.copyMaterials && j < source.mMaterials->values().size() && output < mMaterials->values().size()) {
      std::uint32_t material = source.mMaterials->values()[j];
      if (filter.rule != nullptr) lowDefTriangleMaterial(*filter.rule, instance, material);
      mMaterials->values()[output] = material;
    }
    if (filter.copyObjectIds && source.mObjectIds != nullptr && j < source.mObjectIds->values().size() &&
        output < mObjectIds->values().size())
      mObjectIds->values()[output] = source.mObjectIds->values()[j];
    ++output;
  }
  if (output == start) {
    ++output;
    return -1;
  }
  mBVH.getNode(index).setLeaf(start, output - start);
  if (output == walk.bound)
    walk.boundAtEnd = end;
  else if (3 * std::size_t(output) < corners.size() && 3 * std::size_t(end) < sourceCorners.size())
    corners[3 * output] = sourceCorners[3 * end];
  return index;
}

} // namespace kv
