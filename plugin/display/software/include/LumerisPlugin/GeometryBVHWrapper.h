#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/UIntVectorWrapper.h>

#include <qzCommonAddOns/qzGenericBVH.h>

#include <cstdint>
#include <memory>
#include <vector>

class qz2SATState;
class qzBVHTriangleContainer;
class qzLinearGenericBVHBuilder;

namespace qz {
class qzIndexBuffer;
class qzMaterialStateTable;
class qzVertexBuffer;
} // namespace qz

namespace kv {

/// One triangle mesh in the form the software renderer draws: its two
/// buffers, a triangle hierarchy whose primitives are triangle indices, and
/// the tables the renderer reads leaf by leaf:
/// - the corner table: entry 3t + k is the vertex slot of corner k of the
///   triangle at hierarchy position t, and one last entry holds the number
///   of slots; each leaf owns the contiguous slots from its first corner's
///   value to the next leaf's;
/// - the slot table: the vertex-buffer index of each slot;
/// - the slot positions: x, y and z of each slot's vertex in slot order, so
///   that the renderer reads a leaf's positions in one run;
/// - per triangle position (hierarchy order), optionally, a material index
///   and an object id.
///
/// The tables are counted UIntVectorWrapper objects so that copies share
/// the slot table (and the slot positions, held by shared pointer); the
/// buffers are counted scene objects. The wrapper
/// itself is counted too (see the reference operations): the updater's
/// low-definition wrappers die with their last reference, the fetcher's
/// cache deletes its wrappers directly. A wrapper is built once and then
/// only read, except the filtered low-definition copies, which the
/// filterGhostCopy and filterDrawnCopy walks rewrite in place. One thread
/// at a time, but for the two builds named below (buildLeafLocalTables and
/// computeTriangleTables), which may run at the same time on one wrapper.
/// For a large mesh (65,536 triangles or more) the builds, the copy and the
/// filters work in parts on threads of their own, which end before they
/// return, with the same result.
class LUMERISPLUGIN_EXPORT GeometryBVHWrapper {
public:
  /// Per-triangle tables made by computeTriangleTables, not yet the
  /// wrapper's: empty and not made until then.
  struct tTriangleTables {
    std::vector<std::uint32_t> materials;
    std::vector<std::uint32_t> objectIds;
    bool made = false;
    bool withObjectIds = false;
  };

  /// How the drawn low-definition copy overrides triangle materials: an
  /// instance whose bit is set in `overridable` (state bit 0x20 clear) takes
  /// the selection material when its bit is set in `selected`, else its
  /// material index in `materials` when it has one; otherwise the triangle
  /// keeps its own material. Instances at or past a set's size are in no
  /// set. Nothing is owned.
  struct tMaterialRule {
    const qz2SATState* overridable = nullptr;
    const qz2SATState* selected = nullptr;
    const qz::qzMaterialStateTable* materials = nullptr;
    std::uint32_t selectionMaterial = 0;
  };

  /// Empty hierarchy, no buffers, new empty corner, slot and material
  /// tables, no object-id table, reference count 0.
  GeometryBVHWrapper();
  /// Shares the source's buffers and slot table; new corner, material and
  /// object-id tables with the source's contents (the last two only when
  /// the source has them); a copy of the hierarchy; reference count 0.
  GeometryBVHWrapper(const GeometryBVHWrapper& source);
  GeometryBVHWrapper& operator=(const GeometryBVHWrapper&) = delete;
  /// A copy as the copy constructor makes, but that shares the source's
  /// corner table too until a filter of it keeps a triangle (a filter that
  /// keeps none writes no corner): that filter first gives it a table of
  /// its own with the shared contents, the table the copy constructor
  /// would have made. Reference count 0; the caller takes the first.
  static GeometryBVHWrapper* copySharingCorners(const GeometryBVHWrapper& source);
  /// Drops the references on the tables and the buffers.
  virtual ~GeometryBVHWrapper();

  void incrementReferences() { ++mReferences; }
  /// Deletes this object when the count goes from 1 to 0.
  void decrementReferences();
  std::uint32_t getReferences() const { return mReferences; }

  /// Takes a reference on each buffer (null allowed) and drops the old ones,
  /// and the slot positions made from them.
  void setBuffers(qz::qzVertexBuffer* vertices, qz::qzIndexBuffer* indices);
  const qz::qzVertexBuffer* getVertexBuffer() const { return mVertices; }
  const qz::qzIndexBuffer* getIndexBuffer() const { return mIndices; }

  const qzGenericBVH& getBVH() const { return mBVH; }
  qzGenericBVH& editBVH() { return mBVH; }

  /// The tables; the material and object-id tables may be null, and a
  /// material table may be empty (no per-triangle material).
  const UIntVectorWrapper* getCornerTable() const { return mCorners; }
  const UIntVectorWrapper* getSlotTable() const { return mSlots; }
  const UIntVectorWrapper* getMaterialTable() const { return mMaterials; }
  const UIntVectorWrapper* getObjectIdTable() const { return mObjectIds; }
  /// The table's first value, or null when the table is null or empty: the
  /// pointers the software renderer's source-model records take.
  static const std::uint32_t* dataOf(const UIntVectorWrapper* table);
  /// Three floats a slot, or null until buildLeafLocalTables made them (and
  /// for no slot).
  const float* getSlotPositions() const;

  /// Fills the corner and slot tables from the hierarchy and the index
  /// buffer (16- or 32-bit indices, three per triangle), then the slot
  /// positions from the vertex buffer (NaN for a slot past it: an empty
  /// buffer, whose vertex 0 is missing too). The two vectors are
  /// scratch space that the caller keeps between calls. Does nothing
  /// without an index buffer.
  void buildLeafLocalTables(std::vector<std::uint64_t>& pairs, std::vector<std::uint32_t>& slots);

  /// Per-triangle tables from the first vertex of each triangle in
  /// hierarchy order: material = texture u of set 0 + 0.45, truncated, + 1;
  /// object id (when asked for) = fog + 0.45, truncated. Non-finite or
  /// negative values give 0 and values past 32 bits saturate. Replaces the
  /// material table (and creates or replaces the object-id table). Does
  /// nothing unless the vertex buffer has texture set 0.
  void buildTriangleTables(bool withObjectIds);
  /// The tables buildTriangleTables makes, into `tables` instead of the
  /// wrapper (`made` stays false where it would do nothing); the two are
  /// filled on two threads. Reads the hierarchy and the buffers only, so
  /// buildLeafLocalTables may run on this wrapper meanwhile, and other
  /// threads may read it.
  void computeTriangleTables(bool withObjectIds, tTriangleTables& tables) const;
  /// Moves tables that computeTriangleTables made in as this wrapper's
  /// material table (and object-id table when made with them), as
  /// buildTriangleTables would have; nothing for tables not made.
  void setTriangleTables(tTriangleTables& tables);

  /// One primitive per triangle of the container into the builder: its box,
  /// its centre, its index, and the union of the boxes as the total box.
  /// From 65,536 triangles on, in parts on several threads (the same
  /// result), which end before it returns.
  static void fillBuilderFromTriangles(qzLinearGenericBVHBuilder& builder, const qzBVHTriangleContainer& triangles);

  /// Rewrites `copy` (a copy of `source`) to keep the triangles whose
  /// instance (triangleInstances, one per hierarchy position of the source)
  /// is in `ghostSet`. Per-triangle tables of the copy are copied.
  static void filterGhostCopy(const GeometryBVHWrapper& source, GeometryBVHWrapper& copy,
                              const std::vector<std::uint32_t>& triangleInstances, const qz2SATState& ghostSet);
  /// Rewrites `copy` to keep the triangles whose instance is in `drawnSet`
  /// and not in `drawnNow` (null: none); kept materials follow `rule`.
  static void filterDrawnCopy(const GeometryBVHWrapper& source, GeometryBVHWrapper& copy,
                              const std::vector<std::uint32_t>& triangleInstances, const qz2SATState& drawnSet,
                              const qz2SATState* drawnNow, const tMaterialRule& rule);
  /// The material the rule gives an instance, false for none.
  static bool lowDefTriangleMaterial(const tMaterialRule& rule, std::uint32_t instance, std::uint32_t& material);

private:
  GeometryBVHWrapper(const GeometryBVHWrapper& source, bool shareCorners);

  struct tFilter;
  struct tFilterWalk;
  std::int64_t filterNode(const GeometryBVHWrapper& source, std::uint32_t node, const tFilter& filter,
                          tFilterWalk& walk);
  static std::uint32_t filteredPositions(const GeometryBVHWrapper& source, std::uint32_t node, const tFilter& filter,
                                         bool& firstLeafKeeps);
  std::int64_t joinFiltered(std::uint32_t node, std::int64_t left, std::int64_t right);
  std::int64_t filterInParts(const GeometryBVHWrapper& source, const tFilter& filter, std::uint32_t parts);
  void filterCopy(const GeometryBVHWrapper& source, const tFilter& filter);

  qzGenericBVH mBVH;
  qz::qzVertexBuffer* mVertices = nullptr;
  qz::qzIndexBuffer* mIndices = nullptr;
  UIntVectorWrapper* mCorners = nullptr;
  UIntVectorWrapper* mSlots = nullptr;
  UIntVectorWrapper* mMaterials = nullptr;
  UIntVectorWrapper* mObjectIds = nullptr;
  std::shared_ptr<const float[]> mSlotPositions;
  std::uint32_t mReferences = 0;
};

} // namespace kv
