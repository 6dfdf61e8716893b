#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzCommonAddOns/qzBBox.h>

#include <cstdint>
#include <vector>

class qz2SATState;

namespace of {
class ofVisualStateTable;
}
namespace qz {
class qzGeometry;
}

namespace kv {
class GeometryBVHWrapper;
}

namespace kv::client {

class LowDefInstanceStates;

/// The software feed's form of the build's low-definition model: a counted
/// reference on the model, the base wrapper (welded model, triangle
/// hierarchy, leaf-local tables and, when the model has texture set 0,
/// per-triangle material and object-id tables) and its two filtered copies,
/// the ghost copy (no per-triangle tables) and the drawn copy. The three
/// wrappers are held by counted references. Owned by the scene updater;
/// called on the GUI thread, but for testLowDefCoverage (see there).
class LUMERISPLUGIN_EXPORT LowDefModel {
public:
  /// The triangle hierarchy's build parameters.
  struct tHierarchyParameters {
    std::uint32_t bitsPerAxis = 10;
    std::uint32_t trianglesPerLeaf = 16;
  };

  LowDefModel() = default;
  LowDefModel(const LowDefModel&) = delete;
  LowDefModel& operator=(const LowDefModel&) = delete;
  ~LowDefModel();

  /// Holds `model` (null: none) in place of the current one, or a welded
  /// copy of it when the weld merges vertices (getModel then returns the
  /// copy; `model` is only read, and not held), builds the three wrappers and initialises `states` with the
  /// given sets. Without a model only the old data is dropped. The scratch
  /// vectors are the caller's, kept between calls. The steps run in parts
  /// on threads that end before it returns; nothing else may write the
  /// model's buffers, the states or the sets meanwhile (other threads may
  /// read the model's buffers).
  void rebuild(qz::qzGeometry* model, const tHierarchyParameters& parameters, std::vector<std::uint64_t>& pairs,
               std::vector<std::uint32_t>& slots, LowDefInstanceStates& states,
               const of::ofVisualStateTable* visualStates, qz2SATState* a, qz2SATState* b, qz2SATState* d,
               qz2SATState* c);
  /// Drops the model and the wrappers.
  void reset();

  qz::qzGeometry* getModel() const { return mModel; }
  GeometryBVHWrapper* getBase() const { return mBase; }
  GeometryBVHWrapper* getDrawn() const { return mDrawn; }
  GeometryBVHWrapper* getGhost() const { return mGhost; }

  /// Sets the bit of each instance whose low-definition triangles span its
  /// database box (`databaseBoxes`, one per instance slot) to within 10 % of
  /// the boxes' union: both the minimum and the maximum corners lie closer
  /// than 0.1 x its largest extent. Instances at or past the size of
  /// `covered` or of `databaseBoxes` are not tested. Bits are only set.
  /// Nothing without texture set 0 (no instance ids). Reads the model and
  /// the base wrapper only: it may run on another thread while this object
  /// is read, never while it is rebuilt or reset.
  void testLowDefCoverage(const std::vector<qzBBox>& databaseBoxes, qz2SATState& covered) const;

private:
  qz::qzGeometry* mModel = nullptr;
  GeometryBVHWrapper* mBase = nullptr;
  GeometryBVHWrapper* mDrawn = nullptr;
  GeometryBVHWrapper* mGhost = nullptr;
};

} // namespace kv::client
