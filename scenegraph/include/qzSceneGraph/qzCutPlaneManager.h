#pragma once

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzCutPlane;
class qzScene;

/// Hands out the sixteen cut-plane ids (one bit each) and the eight group
/// numbers, cleans the excluded cut-plane flags of geometry when a plane
/// goes away and, as a per-frame engine controller, renumbers the planes of
/// the drawn scene after planes entered or left it (the scene root then
/// carries 0x4000). It never owns the planes it creates: they belong to the
/// tree the caller attaches them to. Used in the engine's frame on the
/// thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzCutPlaneManager : public qzGenericControllerInterface {
public:
  static constexpr std::uint32_t kPlanesChangedFlag = 0x4000;

  qzCutPlaneManager();
  qzCutPlaneManager(const qzCutPlaneManager&) = default;
  qzCutPlaneManager& operator=(const qzCutPlaneManager&) = default;
  ~qzCutPlaneManager() override;

  /// False for 0; otherwise whether count ids are free.
  bool canInstanciate(std::uint32_t count) const;
  /// A new plane with the lowest free id (no reference taken), or null when
  /// all sixteen are used.
  qzCutPlane* createCutplane();
  /// Frees the id bits; with a scene, also clears them from the excluded
  /// cut-plane flags of every geometry of its tree (ignored ones included).
  void removeCutPlane(std::uint16_t idMask, qzScene* scene);
  /// Gives the planes the lowest free group number and returns it; 0, and
  /// nothing changes, when all eight are in use.
  std::uint32_t groupCutPlanes(const std::vector<qzPointer<qzCutPlane>>& planes);
  void ungroupCutPlanes(const std::vector<qzPointer<qzCutPlane>>& planes);
  bool isCutPlaneGrouped() const;

  /// Renumbers the planes of the context's scene, in pre-order (ignored
  /// subtrees left out), when the scene carries 0x4000; planes past the
  /// sixteenth get no id. Each plane keeps its group, and the group table
  /// is rebuilt under the new ids from the renumbered planes.
  void updateController(qzGenericRenderingContext* context) override;
  /// Marks all ids free.
  void clearController() override;

protected:
  /// Takes the lowest free id; 0xFFFF when none is free.
  std::uint16_t getFreeCutPlaneId();

private:
  static int groupSlot(std::uint16_t id);

  std::uint16_t mUsedIds = 0;
  std::int32_t mGroups[16] = {};
  std::vector<qzCutPlane*> mCreated;
};

} // namespace qz
