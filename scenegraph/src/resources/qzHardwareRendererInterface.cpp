/*
 * Draws geometries for a renderer and drops cached textures that have no other user. The basic
 * batch calls walk a list and hand each geometry to the basic geometry call, which loads and binds
 * both buffers, runs the optional callbacks around one draw and unbinds again. The two
 * Implementation methods do less: each enables a single buffer and leaves it enabled, so their
 * callers must have the rest of the state ready.
 */
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

qzHardwareRendererInterface::qzHardwareRendererInterface(qzStatisticsCollector* statistics)
    : mStatistics(statistics) {}

qzHardwareRendererInterface::~qzHardwareRendererInterface() = default;

void qzHardwareRendererInterface::finalizeHardwareRenderer() {}

// The map's entry holds one reference itself, so a count of 1 means that no one else uses the
// texture; null entries go too. Erasing continues from the iterator that erase returns, since the
// erased one is no longer valid.
void qzHardwareRendererInterface::clearOrphanTextures() {
  for (auto it = mTextureMap.begin(); it != mTextureMap.end();) {
    if (!it->second || it->second->GetReferences() == 1)
      it = mTextureMap.erase(it);
    else
      ++it;
  }
}

namespace {
/// Uploads and binds the geometry's buffers around `draw` (null buffers are
/// handed on as null).
template <class Draw>
void withBuffers(qzHardwareRendererInterface& renderer, qzBaseGeometry& geometry, Draw draw) {
  qzVertexBuffer* vertices = geometry.getVertexBuffer().get();
  qzIndexBuffer* indices = geometry.getIndexBuffer().get();
  // Each buffer is loaded before it is enabled, and both stay enabled while the draw runs.
  renderer.loadGPUData(vertices, true);
  renderer.enableVBuffer(vertices);
  renderer.loadGPUData(indices, true);
  renderer.enableIBuffer(indices);
  draw();
  renderer.disableVBuffer(vertices);
  renderer.disableIBuffer();
}
} // namespace

void qzHardwareRendererInterface::drawBasicGeometry(qzBaseGeometry* geometry) {
  if (geometry) withBuffers(*this, *geometry, [&] { drawGeometry(geometry, 1); });
}

void qzHardwareRendererInterface::drawBasicGeometry(qzGeometry* geometry,
                                                    qzOpenGLPassRenderingContext* context,
                                                    std::uint32_t& counter, tDrawCallback before,
                                                    tDrawCallback after, qzBatchData* batch) {
  if (!geometry) return;
  withBuffers(*this, *geometry, [&] {
    // The callbacks run with the buffers bound, and either may be empty. They receive the caller's
    // counter itself, so a change made in the first is seen by the second and by the caller.
    if (before) before(context, geometry, counter, batch);
    drawGeometry(geometry, 1);
    if (after) after(context, geometry, counter, batch);
  });
}

void qzHardwareRendererInterface::drawBasicBatch(const std::vector<qzGeometry*>& geometries,
                                                 qzOpenGLPassRenderingContext* context,
                                                 tDrawCallback before, tDrawCallback after,
                                                 qzBatchData* batch) {
  for (qzGeometry* geometry : geometries) {
    // The counter restarts at 0 for each geometry, so callbacks cannot use it to number the batch.
    std::uint32_t counter = 0;
    drawBasicGeometry(geometry, context, counter, before, after, batch);
  }
}

void qzHardwareRendererInterface::drawBasicBatch(const std::vector<qzRenderableSpatial*>& spatials,
                                                 qzOpenGLPassRenderingContext* context,
                                                 tDrawCallback before, tDrawCallback after,
                                                 qzBatchData* batch) {
  for (qzRenderableSpatial* spatial : spatials) {
    // Null entries and spatials that are not geometries are passed over; this test is what makes
    // the static_cast below valid.
    if (!spatial || !spatial->IsDerived(qzGeometry::TYPE)) continue;
    std::uint32_t counter = 0;
    drawBasicGeometry(static_cast<qzGeometry*>(spatial), context, counter, before, after, batch);
  }
}

void qzHardwareRendererInterface::drawQzGeometryImplementation(
    qzOpenGLPassRenderingContext* context, qzGeometry* geometry, std::uint32_t& counter,
    tDrawCallback before, tDrawCallback after, qzBatchData* batch) {
  if (!geometry) return;
  // The vertex buffer must already be enabled, here or by the callback, and the index data already
  // loaded.
  enableIBuffer(geometry->getIndexBuffer().get());
  if (before) before(context, geometry, counter, batch);
  drawGeometry(geometry, 1);
  if (after) after(context, geometry, counter, batch);
}

void qzHardwareRendererInterface::drawInstancedQzGeometryImplementation(
    qzOpenGLPassRenderingContext* context, qzGeometry* geometry, std::uint32_t& counter,
    tDrawCallback before, tDrawCallback after, qzBatchData* batch, std::uint32_t instances) {
  if (!geometry) return;
  // Here it is the vertex buffer that gets enabled; loading it is left to the caller.
  enableVBuffer(geometry->getVertexBuffer().get());
  if (before) before(context, geometry, counter, batch);
  drawGeometry(geometry, instances);
  if (after) after(context, geometry, counter, batch);
}

} // namespace qz
