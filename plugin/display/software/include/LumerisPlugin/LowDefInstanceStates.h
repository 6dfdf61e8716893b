#pragma once

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <vector>

class qz2SATState;

namespace of {
class ofVisualStateTable;
}
namespace qz {
class qzMaterialStateTable;
class qzTriMesh;
} // namespace qz

namespace kv::client {

/// Four per-instance sets derived from the visual states, over the
/// instances present in the low-definition model:
/// - A: drawn normally in the drawn copy (state 0x02, or neither 0x01 nor 0x04);
/// - B: selected (0x02), drawn with the selection material;
/// - C: material may be overridden (0x20 clear);
/// - D: ghost (0x04 without 0x02).
/// The sets are bit sets owned by the caller (the scene updater), one bit
/// per instance slot of the database data; instance ids at or past a set's
/// size belong to no set. The mesh and the visual-state table are not
/// owned either. GUI thread only, or a thread the GUI thread waits for
/// (the low-definition model's preparation initialises the states on one,
/// and the ghost copy is filtered on one while the drawn copy is filtered
/// on the GUI thread: both filters only read the states).
class LUMERISPLUGIN_EXPORT LowDefInstanceStates {
public:
  /// Fills the per-triangle instance ids (fog of each triangle's first
  /// vertex, truncated, in the base wrapper's hierarchy order; 0xFFFFFFFF
  /// for triangles the model does not describe), clears the sets, and lists
  /// the present instances (ascending). Instance ids at or past the size of
  /// set A are not listed.
  void initLowDefStates(const qz::qzTriMesh* mesh, const of::ofVisualStateTable* visualStates,
                        const GeometryBVHWrapper& base, qz2SATState* a, qz2SATState* b, qz2SATState* d,
                        qz2SATState* c);
  /// Recomputes A, B, C and D from the visual states (state 0 for every
  /// instance without a table).
  void updateLowDefStates();
  /// The updater's set of instances drawn at full definition this frame
  /// (not owned; null for none).
  void setDrawnNow(const qz2SATState* drawnNow) { mDrawnNow = drawnNow; }

  /// The ghost copy: triangles of instances in D.
  void filterGhostCopy(const GeometryBVHWrapper& base, GeometryBVHWrapper& ghost) const;
  /// The drawn copy: triangles of instances in A and not drawn now, their
  /// materials overridden as GeometryBVHWrapper::lowDefTriangleMaterial says.
  void filterDrawnCopy(const GeometryBVHWrapper& base, GeometryBVHWrapper& drawn,
                       const qz::qzMaterialStateTable* materials, std::uint32_t selectionMaterial) const;

  /// What a filter of the drawn copy reads of the sets and of `materials`,
  /// one value per present instance in their order: 0 when its triangles
  /// are left out, 1 when they keep their own materials, else 2^32 + the
  /// material they take. The filter decides triangle by triangle from its
  /// instance alone, and writes the same words over what it wrote before:
  /// a filter of one preparation's drawn copy with the key of the last one
  /// leaves the copy as it is. `key` is replaced.
  void drawnFilterKey(const qz::qzMaterialStateTable* materials, std::uint32_t selectionMaterial,
                      std::vector<std::uint64_t>& key) const;
  /// The same for the ghost copy, whose filter reads set D alone: its words.
  void ghostFilterKey(std::vector<std::uint64_t>& key) const;

  const std::vector<std::uint32_t>& getPresentInstances() const { return mPresentInstances; }
  const std::vector<std::uint32_t>& getTriangleInstances() const { return mTriangleInstances; }
  const qz2SATState* getSetA() const { return mA; }
  const qz2SATState* getSetB() const { return mB; }
  const qz2SATState* getSetC() const { return mC; }
  const qz2SATState* getSetD() const { return mD; }

private:
  /// The drawn copy's material rule over sets C and B: what its filter
  /// applies and its key reads.
  GeometryBVHWrapper::tMaterialRule materialRule(const qz::qzMaterialStateTable* materials,
                                                 std::uint32_t selectionMaterial) const;

  const qz::qzTriMesh* mMesh = nullptr;
  const of::ofVisualStateTable* mVisualStates = nullptr;
  qz2SATState* mA = nullptr;
  qz2SATState* mB = nullptr;
  qz2SATState* mC = nullptr;
  const qz2SATState* mDrawnNow = nullptr;
  qz2SATState* mD = nullptr;
  std::vector<std::uint32_t> mPresentInstances;
  std::vector<std::uint32_t> mTriangleInstances;
  /// The smallest size of the four sets.
  std::uint32_t mSlots = 0;
};

} // namespace kv::client
