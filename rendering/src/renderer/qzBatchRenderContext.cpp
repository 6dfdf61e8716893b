/*
 * Draws a batch of items under one shared shader. draw activates the shader, passes the geometries
 * one by one to the installed hardware renderer, then drops the buffers and the shader again.
 */
#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzIlluminationModelBuilderInterface.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

namespace qz {

qzBatchData::~qzBatchData() = default;
qzIlluminationModelBuilderInterface::~qzIlluminationModelBuilderInterface() = default;
qzBatchRenderContext::~qzBatchRenderContext() = default;

void qzBatchRenderContext::clear() {
  // The vector keeps its capacity, so a reused context can refill without allocating.
  mItems.clear();
  mShader = nullptr;
}

void qzBatchRenderContext::draw(qzOpenGLPassRenderingContext* context, tDrawCallback before, tDrawCallback after,
                                qzBatchData* batch) {
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  // Leaves before any shader or buffer state is touched, so nothing has to be undone.
  if (mItems.empty() || !renderer || !mItems.front()) return;
  qzShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
  if (shaders) {
    shaders->use(mShader);
    shaders->activateCurrent();
  }
  // The drawing routine follows the first item; a batch of other kinds has
  // none, and later items that are no geometry are skipped.
  qzGeometry* last = nullptr;
  if (mItems.front()->IsDerived(qzGeometry::TYPE)) {
    for (qzRenderableSpatial* item : mItems) {
      if (!item || !item->IsDerived(qzGeometry::TYPE)) continue;
      auto* geometry = static_cast<qzGeometry*>(item);
      renderer->enableVBuffer(geometry->getVertexBuffer().get());
      std::uint32_t counter = 0;
      renderer->drawQzGeometryImplementation(context, geometry, counter, before, after, batch);
      last = geometry;
    }
  }
  // Each geometry's buffer replaces the one before without a disable in between, so one disable
  // after the loop is enough.
  if (last) renderer->disableVBuffer(last->getVertexBuffer().get());
  renderer->disableIBuffer();
  // Asks for the current shader first, since use may have left none to deactivate.
  if (shaders && shaders->getCurrent()) shaders->desactivateCurrent();
}

} // namespace qz
