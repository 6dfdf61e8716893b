/*
 * Keeps the flat scene in step with the updater, then refreshes the cut planes. A changed updater
 * serial clears both hierarchies and forces an update; otherwise the updater runs when the scene
 * changed or when it asks to. The main hierarchy must exist, while the ghost one may be null.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassSceneUpdate.h>

#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

namespace {

void clearFlatScene(sr::srSceneHierarchy* hierarchy) {
  if (!hierarchy) return;
  hierarchy->editInstances().clear();
  hierarchy->editSrcModels().clear();
  hierarchy->editSrcModelPositions().clear();
  hierarchy->editMaterials().clear();
  hierarchy->setSceneBVH(nullptr);
}

} // namespace

qzSoftwareRendererPassSceneUpdate::qzSoftwareRendererPassSceneUpdate(const std::string& name)
    : qzSoftwareRendererPass(name) {}
qzSoftwareRendererPassSceneUpdate::~qzSoftwareRendererPassSceneUpdate() = default;

std::uint32_t qzSoftwareRendererPassSceneUpdate::getResourceValidationMask() const {
  return qzIndexBuffer::msIndexBufferID | qzVertexBuffer::GetResourceType();
}

void qzSoftwareRendererPassSceneUpdate::run() {
  if (!context->sceneHierarchy) return;
  sr::srSceneHierarchyUpdaterInterface* updater = context->updater;
  bool update = context->sceneChanged;
  // Serials start at 1, so 0 can stand for no updater. Comparing serials rather than addresses
  // also catches a new updater placed where a deleted one lay.
  const std::uint64_t serial = updater ? updater->getSerial() : 0;
  if (serial != lastUpdaterSerial) {
    // A flat scene filled by another updater (or by none) may name
    // instances and arrays that the present one does not keep: start from
    // nothing, as on a scene change.
    clearFlatScene(context->sceneHierarchy);
    clearFlatScene(context->ghostSceneHierarchy);
    lastUpdaterSerial = serial;
    update = true;
  }
  if (!updater) {
    clearFlatScene(context->sceneHierarchy);
    clearFlatScene(context->ghostSceneHierarchy);
    context->sceneChanged = false;
  } else if (update || updater->shouldUpdate()) {
    // A false result restarts accumulation at frame 0.
    if (!updater->updateSceneHierarchy(*context->sceneHierarchy, context->ghostSceneHierarchy, &visibleSet))
      context->frameIndex = 0;
    context->sceneChanged = false;
  }
  // Reached with or without an updater, since the planes come from the scene graph itself.
  updateCutPlanes(context, context->scene);
}

} // namespace qz
