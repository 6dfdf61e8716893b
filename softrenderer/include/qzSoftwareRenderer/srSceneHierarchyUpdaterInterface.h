#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzObject;
class qzRenderableSpatial;
} // namespace qz

namespace sr {

class srSceneHierarchy;

/// What fills the flat scenes: the engine's standard updater or the
/// plug-in's. Called on the rendering thread. Implementations declare their
/// own destructor after these three operations; the caller never deletes
/// through this interface.
class QZSOFTWARERENDERER_EXPORT srSceneHierarchyUpdaterInterface {
public:
  /// True asks for an update in this frame even without a scene change.
  virtual bool shouldUpdate() = 0;
  /// Leaves a consistent flat scene in `main` (and `ghost`, when given, with
  /// the same source model and material tables): valid source model
  /// indices, complete source models, and a scene hierarchy over the
  /// instances whose boxes hold each placed source model. `visited`, when
  /// given, receives the renderable geometries the update went through.
  /// False tells the renderer that the picture changed.
  virtual bool updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                                    std::vector<qz::qzRenderableSpatial*>* visited) = 0;
  /// The object drawn with `identifier`, or null.
  virtual qz::qzObject* getObjectFromId(std::uint32_t identifier) const = 0;

  /// Tells this updater apart from every other one of the process, one made
  /// later at the same address included: the renderer knows by it whether
  /// the flat scene is this updater's. Never 0; a copy has its own.
  std::uint64_t getSerial() const { return mSerial; }

protected:
  srSceneHierarchyUpdaterInterface();
  srSceneHierarchyUpdaterInterface(const srSceneHierarchyUpdaterInterface&);
  /// The updater then fills the scene as the other one does: a new serial.
  srSceneHierarchyUpdaterInterface& operator=(const srSceneHierarchyUpdaterInterface&);
  ~srSceneHierarchyUpdaterInterface() = default;

private:
  std::uint64_t mSerial;
};

} // namespace sr
