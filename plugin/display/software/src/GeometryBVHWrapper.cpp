#include <LumerisPlugin/GeometryBVHWrapper.h>

#include "SoftFeedValues.h"

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzRendering/qzMaterialStateTable.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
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

} // namespace

/// Which triangles a filtered copy keeps and how their materials change.
struct GeometryBVHWrapper::tFilter {
  const std::vector<std::uint32_t>* triangleInstances;
  const qz2SATState* keep;
  const qz2SATState* exclude;
  const tMaterialRule* rule;
  bool copyMaterials;
  bool copyObjectIds;
};

GeometryBVHWrapper::GeometryBVHWrapper() : mCorners(newTable()), mSlots(newTable()), mMaterials(newTable()) {}

GeometryBVHWrapper::GeometryBVHWrapper(const GeometryBVHWrapper& source)
    : mCorners(emptyCopyOf(source.mCorners)), mSlots(source.mSlots), mMaterials(emptyCopyOf(source.mMaterials)),
      mObjectIds(emptyCopyOf(source.mObjectIds)), mSlotPositions(source.mSlotPositions) {
  hold(mVertices, source.mVertices);
  hold(mIndices, source.mIndices);
  if (mSlots != nullptr) mSlots->incrementReferences();
  // The hierarchy and the three tables are copied at the same time for a
  // large model, whose copies cost more in first touches of new memory than
  // in bytes; the counted references stay on this thread.
  const auto copyValues = [](UIntVectorWrapper* to, const UIntVectorWrapper* from) {
    if (to != nullptr) to->values() = from->values();
  };
  const auto hierarchy = [&] { mBVH = source.mBVH; };
  const auto corners = [&] { copyValues(mCorners, source.mCorners); };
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

const float* GeometryBVHWrapper::getSlotPositions() const {
  return mSlotPositions && !mSlotPositions->empty() ? mSlotPositions->data() : nullptr;
}

void GeometryBVHWrapper::buildLeafLocalTables(std::vector<std::uint64_t>& pairs, std::vector<std::uint32_t>& slots) {
  if (mIndices == nullptr) return;
  const std::uint32_t indexCount = std::uint32_t(std::max(mIndices->GetIndexQuantity(), 0));
  const bool readable = soft::hasIndexData(*mIndices);
  // An index outside the vertex buffer (a damaged file) stands for vertex 0,
  // so that every slot names a vertex.
  const std::uint32_t vertexCount =
      mVertices == nullptr ? 0u : std::uint32_t(std::max(mVertices->GetVertexQuantity(), 0));
  std::vector<std::uint32_t>& corners = mCorners->values();
  corners.assign(std::size_t(indexCount) + 1, 0u);
  // Room for a slot per corner, written (and so first touched) only as far
  // as the slots go: corners share the slot of their vertex within a leaf.
  slots.clear();
  slots.reserve(indexCount);
  std::uint32_t slotCount = 0;
  const std::uint32_t triangleCount = indexCount / 3;

  std::vector<std::uint32_t> stack;
  if (mBVH.getNoNodes() > 0 && readable) stack.push_back(0);
  while (!stack.empty()) {
    const qzGNode& node = mBVH.getNode(stack.back());
    stack.pop_back();
    if (!node.isLeaf()) {
      stack.push_back(node.getRightChildIdx());
      stack.push_back(node.getLeftChildIdx());
      continue;
    }
    const std::uint32_t first = node.getPrimStartIdx();
    const std::uint32_t count = std::min(node.getNoPrimitives(), triangleCount - std::min(first, triangleCount));
    // The leaf's distinct vertices in an open-addressed table at most half
    // full: vertex + 1 in the high word (0 is empty), its slot in the low.
    std::size_t size = 16;
    while (size < 6 * std::size_t(count)) size *= 2;
    pairs.assign(size, 0);
    const std::uint32_t base = 3 * first;
    for (std::uint32_t c = 0; c < 3 * count; ++c) {
      const std::uint32_t triangle = mBVH.getPrimitive(first + c / 3);
      std::uint32_t vertex = triangle < triangleCount ? soft::indexAt(*mIndices, 3 * triangle + c % 3) : 0u;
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
  corners[indexCount] = slotCount;
  mSlots->values().assign(slots.begin(), slots.end());

  auto positions = std::make_shared<std::vector<float>>(3 * std::size_t(slotCount));
  float* out = positions->data();
  for (std::uint32_t s = 0; s < slotCount; ++s, out += 3) {
    if (slots[s] >= vertexCount) {
      out[0] = out[1] = out[2] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    const Wm4::Vector3<float> p = mVertices->Position3(int(slots[s]));
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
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
  // Each table is filled on its own thread, which also first touches its
  // memory: for a large model that costs as much as the values.
  soft::runTogether(
      [&] {
        if (!withObjectIds) return;
        tables.objectIds.assign(triangleCount, 0u);
        if (!hasFog) return;
        for (std::uint32_t i = 0; i < filled; ++i)
          if (const std::uint32_t vertex = firstVertex(i); vertex != 0xFFFFFFFFu)
            tables.objectIds[i] = soft::truncateToId(mVertices->Fog1(int(vertex)) + 0.45f);
      },
      [&] {
        tables.materials.assign(triangleCount, 0u);
        for (std::uint32_t i = 0; i < filled; ++i) {
          const std::uint32_t vertex = firstVertex(i);
          if (vertex == 0xFFFFFFFFu) continue;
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
  std::uint32_t output = 0;
  soft::settleFilteredRoot(mBVH, filterNode(source, 0, filter, output));
}

// The hierarchies come from the linear builder, whose depth is bounded by
// its code bits (at most 63 levels), so the walk may recurse.
std::int64_t GeometryBVHWrapper::filterNode(const GeometryBVHWrapper& source, std::uint32_t index,
                                            const tFilter& filter, std::uint32_t& output) {
  const qzGNode& node = source.mBVH.getNode(index);
  if (!node.isLeaf()) {
    const std::int64_t left = filterNode(source, node.getLeftChildIdx(), filter, output);
    const std::int64_t right = filterNode(source, node.getRightChildIdx(), filter, output);
    if (left < 0) return right;
    if (right < 0) return left;
    qzGNode& rewritten = mBVH.getNode(index);
    rewritten.word0 = std::uint32_t(left) & qzGNode::sLeftMask;
    rewritten.word1 = std::uint32_t(right);
    return index;
  }
  const std::vector<std::uint32_t>& sourceCorners = source.mCorners->values();
  std::vector<std::uint32_t>& corners = mCorners->values();
  const std::uint32_t positions = std::uint32_t(filter.triangleInstances->size());
  const std::uint32_t first = node.getPrimStartIdx();
  const std::uint32_t end = std::min(first + std::min(node.getNoPrimitives(), positions), positions);
  const std::uint32_t start = output;
  for (std::uint32_t j = first; j < end; ++j) {
    const std::uint32_t instance = (*filter.triangleInstances)[j];
    if (!soft::inSet(*filter.keep, instance)) continue;
    if (filter.exclude != nullptr && soft::inSet(*filter.exclude, instance)) continue;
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
  if (3 * std::size_t(output) < corners.size() && 3 * std::size_t(end) < sourceCorners.size())
    corners[3 * output] = sourceCorners[3 * end];
  return index;
}

} // namespace kv
