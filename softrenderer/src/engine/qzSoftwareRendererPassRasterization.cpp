/*
 * Passes the frame's state from the shared context to the rasterizer, which then draws the flat
 * scene into the draw buffer.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassRasterization.h>

#include <qzSoftwareRenderer/srRasterizer.h>

#include <qzSceneGraph/qzEngineInterface.h>

namespace qz {

qzSoftwareRendererPassRasterization::qzSoftwareRendererPassRasterization(const std::string& name)
    : qzSoftwareRendererPass(name), rasterizer(std::make_unique<sr::srRasterizer>()) {}
qzSoftwareRendererPassRasterization::~qzSoftwareRendererPassRasterization() = default;

void qzSoftwareRendererPassRasterization::run() {
  // Checked before any setter, so a skipped run leaves the rasterizer's former settings as they
  // were.
  if (!context->sceneHierarchy || !context->drawBuffer || !context->camera) return;
  rasterizer->setBackFaceCullingState(context->getEngine()->getBackFaceCulling());
  rasterizer->setNoThreads(context->noThreads);
  rasterizer->setCamera(context->camera);
  rasterizer->setSubPixelOffset(context->subPixelOffset);
  rasterizer->setDrawBuffer(context->drawBuffer);
  rasterizer->setSceneHierarchy(context->sceneHierarchy);
  // The plane arrays are borrowed from the object that last ran updateCutPlanes, which has to
  // happen before this pass.
  rasterizer->setClipPlanes(context->clipPlanes, context->planeMasks, context->groupSizes, context->noPlanes,
                            context->noGroups);
  rasterizer->renderScene();
}

} // namespace qz
