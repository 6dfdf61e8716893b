/*
 * Sorts the instances of a low-definition model into bit sets by visual state and uses the sets to
 * filter the drawn and ghost copies of its hierarchy. initLowDefStates() comes first: it reads
 * each triangle's instance from the vertex fog and lists the instances present.
 * updateLowDefStates() then refills the sets from that list whenever it is called. The key methods
 * condense what the filters depend on, so that two states can be compared without filtering.
 */
#include <LumerisPlugin/LowDefInstanceStates.h>

#include "SoftFeedValues.h"

#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>

namespace kv::client {

namespace {

constexpr std::uint8_t kHidden = 0x01;
constexpr std::uint8_t kSelected = 0x02;
constexpr std::uint8_t kGhost = 0x04;
constexpr std::uint8_t kDefaultMaterial = 0x20;

} // namespace

// The last two sets come as d, then c; all four share one type, so the compiler won't catch a
// swap. The sets are borrowed, and base's hierarchy must already be built.
void LowDefInstanceStates::initLowDefStates(const qz::qzTriMesh* mesh, const of::ofVisualStateTable* visualStates,
                                            const GeometryBVHWrapper& base, qz2SATState* a, qz2SATState* b,
                                            qz2SATState* d, qz2SATState* c) {
  mMesh = mesh;
  mVisualStates = visualStates;
  mA = a;
  mB = b;
  mC = c;
  mD = d;
  mPresentInstances.clear();
  mTriangleInstances.clear();
  // The sets hold the database data's instance slots (none without a
  // cache); the model's ids come from a file and are bounded by them.
  mSlots = 0;
  if (a != nullptr && b != nullptr && c != nullptr && d != nullptr) {
    mSlots = soft::variableCount(*a);
    for (qz2SATState* set : {a, b, c, d}) {
      // The smallest set bounds them all: sizes 128, 128, 64 and 128 give 64 slots.
      mSlots = std::min(mSlots, soft::variableCount(*set));
      set->clear(false);
    }
  }
  const qz::qzVertexBuffer* vertices = mesh == nullptr ? nullptr : mesh->getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh == nullptr ? nullptr : mesh->getIndexBuffer().get();
  if (vertices == nullptr || indices == nullptr || !soft::hasIndexData(*indices)) return;
  const std::uint32_t triangleCount = std::uint32_t(std::max(indices->GetIndexQuantity(), 0)) / 3;
  soft::reserveFaulted(mTriangleInstances, triangleCount);
  // Entries follow the hierarchy's primitive order, not triangle numbers: if position 0 holds
  // triangle 7, entry 0 takes the fog of the vertex at index 21. Positions skipped below keep
  // 0xFFFFFFFF.
  mTriangleInstances.assign(triangleCount, 0xFFFFFFFFu);
  if (!vertices->GetAttributes().HasFog()) return;
  const qzGenericBVH& bvh = base.getBVH();
  const std::uint32_t positions =
      std::min({std::uint32_t(std::max(bvh.getNoPrimitives(), 0)), std::uint32_t(bvh.getPrimitives().size()),
                triangleCount});
  const std::uint32_t vertexCount = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  // In parts on several threads: each writes its positions' ids and marks
  // its instances in words of its own, joined into A after them (the bits
  // do not depend on the split).
  const std::uint32_t parts = soft::preparationParts(positions);
  // Without mA the mark vectors are empty, but mSlots is then 0, so no instance passes the test
  // that guards the write.
  const std::size_t words = mA == nullptr ? 0 : mA->getNoDataChunks();
  std::vector<std::vector<std::uint64_t>> marks(parts);
  soft::forEachRange(positions, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    std::vector<std::uint64_t>& marked = marks[part];
    marked.assign(words, 0);
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t triangle = bvh.getPrimitive(std::uint32_t(i));
      if (triangle >= triangleCount) continue;
      const std::uint32_t vertex = soft::indexAt(*indices, 3 * triangle);
      if (vertex >= vertexCount) continue;
      const std::uint32_t instance = soft::truncateToId(vertices->Fog1(int(vertex)));
      mTriangleInstances[i] = instance;
      // Instance 130 sets bit 2 of word 2.
      if (instance < mSlots) marked[instance >> 6] |= std::uint64_t(1) << (instance & 63);
    }
  });
  if (mA == nullptr) return;
  std::uint64_t* setA = mA->editData();
  for (const std::vector<std::uint64_t>& marked : marks)
    for (std::size_t w = 0; w < marked.size(); ++w) setA[w] |= marked[w];
  for (std::uint32_t w = 0; w < mA->getNoDataChunks(); ++w) {
    for (std::uint64_t bits = setA[w]; bits != 0; bits &= bits - 1) {
      // Isolates the lowest set bit; the multiplication then puts a pattern unique to that bit in
      // the top six bits, which index the table. For bits 1100 in word 1, the first pass finds bit
      // 2 and adds instance 66. The list comes out ascending and without duplicates.
      const std::uint64_t lowest = bits & (~bits + 1);
      mPresentInstances.push_back(64 * w + qz2SATState::msDeBruijn64[(lowest * qz2SATState::msDeBruijnSequence64) >> 58]);
    }
  }
}

void LowDefInstanceStates::updateLowDefStates() {
  if (mA == nullptr || mB == nullptr || mC == nullptr || mD == nullptr) return;
  // Clearing mA loses nothing, as the instances it held after initialisation are kept in
  // mPresentInstances.
  for (qz2SATState* set : {mA, mB, mC, mD}) set->clear(false);
  for (const std::uint32_t instance : mPresentInstances) {
    if (instance >= mSlots) continue;
    const std::uint8_t state = mVisualStates == nullptr ? 0 : mVisualStates->getState(instance);
    // State 0 gives A and C, 0x01 only C, 0x04 C and D, and 0x20 only A. Selection overrides
    // hiding and ghosting: 0x06 gives A, B and C but not D.
    if ((state & (kHidden | kGhost)) == 0) mA->setTrue(instance);
    if ((state & kSelected) != 0) {
      mA->setTrue(instance);
      mB->setTrue(instance);
    } else if ((state & kGhost) != 0) {
      mD->setTrue(instance);
    }
    if ((state & kDefaultMaterial) == 0) mC->setTrue(instance);
  }
}

// The rule points at the live sets, so it sees later updates and must not outlive them.
GeometryBVHWrapper::tMaterialRule LowDefInstanceStates::materialRule(const qz::qzMaterialStateTable* materials,
                                                                   std::uint32_t selectionMaterial) const {
  GeometryBVHWrapper::tMaterialRule rule;
  rule.overridable = mC;
  rule.selected = mB;
  rule.materials = materials;
  rule.selectionMaterial = selectionMaterial;
  return rule;
}

// Writes one value per present instance, in list order: 0 when left out, 1 when drawn without a
// material from the rule, otherwise 2^32 plus the material. The offset keeps material 1
// (4294967297) apart from the plain 1.
void LowDefInstanceStates::drawnFilterKey(const qz::qzMaterialStateTable* materials, std::uint32_t selectionMaterial,
                                          std::vector<std::uint64_t>& key) const {
  key.clear();
  if (mA == nullptr) return;
  const GeometryBVHWrapper::tMaterialRule rule = materialRule(materials, selectionMaterial);
  key.reserve(mPresentInstances.size());
  for (const std::uint32_t instance : mPresentInstances) {
    std::uint32_t material = 0;
    if (!soft::inSet(*mA, instance) || (mDrawnNow != nullptr && soft::inSet(*mDrawnNow, instance)))
      key.push_back(0);
    else if (GeometryBVHWrapper::lowDefTriangleMaterial(rule, instance, material))
      key.push_back((std::uint64_t(1) << 32) + material);
    else
      key.push_back(1);
  }
}

void LowDefInstanceStates::ghostFilterKey(std::vector<std::uint64_t>& key) const {
  key.clear();
  if (mD != nullptr) key.assign(mD->getData(), mD->getData() + mD->getNoDataChunks());
}

// Base must be the hierarchy given to initLowDefStates(), since mTriangleInstances is indexed by
// its primitive positions.
void LowDefInstanceStates::filterGhostCopy(const GeometryBVHWrapper& base, GeometryBVHWrapper& ghost) const {
  if (mD == nullptr) return;
  GeometryBVHWrapper::filterGhostCopy(base, ghost, mTriangleInstances, *mD);
}

// Depends on the same sets and material rule as drawnFilterKey(); an input added here must also
// enter that key, or a change in it would go unnoticed.
void LowDefInstanceStates::filterDrawnCopy(const GeometryBVHWrapper& base, GeometryBVHWrapper& drawn,
                                           const qz::qzMaterialStateTable* materials,
                                           std::uint32_t selectionMaterial) const {
  if (mA == nullptr) return;
  GeometryBVHWrapper::filterDrawnCopy(base, drawn, mTriangleInstances, *mA, mDrawnNow,
                                      materialRule(materials, selectionMaterial));
}

} // namespace kv::client
