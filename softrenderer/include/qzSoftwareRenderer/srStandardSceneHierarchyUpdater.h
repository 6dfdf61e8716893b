#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>

namespace qz {
class qzCamera;
class qzLODPolicy;
class qzMaterialState;
class qzSpatial;
} // namespace qz

namespace sr {

class srGhostGeometrySelector;

/// The engine's own updater: flattens a scene graph into instances, packed
/// materials and source models with their triangle hierarchies. Instances
/// persist across updates by (vertex buffer, index buffer, placement); a
/// source model's hierarchy is built once, when its buffer pair first gets
/// an instance, and released with its last instance; the scene hierarchies
/// are rebuilt only when the set of instances or the ghost flag of one
/// changes. Materials, identifiers and cut-plane flags are refreshed at
/// every update.
///
/// The flat scenes it fills point into memory it owns, valid until its next
/// update or its destruction. It holds a reference on the current scene;
/// the camera, the LOD policy and the ghost selector are not owned.
/// Rendering thread only.
///
/// Geometries are left out of the flat scene (but listed as visited) while
/// their vertex data is not in memory, or, when their source model is first
/// made, while their index data is not in memory or names a vertex the
/// vertex buffer does not have.
class QZSOFTWARERENDERER_EXPORT srStandardSceneHierarchyUpdater : public srSceneHierarchyUpdaterInterface {
public:
  srStandardSceneHierarchyUpdater();
  virtual ~srStandardSceneHierarchyUpdater();
  srStandardSceneHierarchyUpdater(const srStandardSceneHierarchyUpdater&) = delete;
  srStandardSceneHierarchyUpdater& operator=(const srStandardSceneHierarchyUpdater&) = delete;

  void setCurrentScene(qz::qzSpatial* scene);
  /// Needed before a scene with level-of-detail nodes is updated; without a
  /// policy such a node shows nothing, without a camera the policy is asked
  /// for none.
  void setLODPolicy(qz::qzLODPolicy* policy);
  void setCamera(const qz::qzCamera* camera);
  void setGhostGeometrySelector(srGhostGeometrySelector* selector);

  /// False: the standard updater runs on scene changes only.
  bool shouldUpdate() override;
  /// Always true.
  bool updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                            std::vector<qz::qzRenderableSpatial*>* visited) override;
  /// The geometry drawn with identifier `id` (1-based), looked up in the
  /// current scene; null for 0, an unknown identifier or no scene.
  qz::qzObject* getObjectFromId(std::uint32_t id) const override;

  /// The packed form of a material; null gives mid grey.
  static srSceneHierarchy::tMaterialData PackMaterial(const qz::qzMaterialState* material);
  /// The hash of a placement that orders the instances of one source model.
  static std::uint32_t TransformHash(const qz::qzGenericTransformation<float>& transformation);
  /// How many times the scene hierarchies and source-model hierarchies were
  /// built since construction (for callers that watch the update's cost).
  std::uint64_t getNoSceneBuilds() const;
  std::uint64_t getNoSourceModelBuilds() const;

  struct QZSOFTWARERENDERER_NO_EXPORT tPrivate;

private:
  tPrivate* d;
};

} // namespace sr
