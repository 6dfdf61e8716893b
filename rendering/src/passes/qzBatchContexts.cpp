// Batch sorting and the instanced batch.
#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzInstanciedBatchData.h>
#include <qzRendering/qzInstanciedBatchRenderContext.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <qzSystem/qzStringUtils.h>

#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace qz {

namespace {

constexpr std::uint32_t kSeeThroughBits = 0x4000u | 0x10000u;

struct DistanceKeys {
  float mSquared;       // squared distance from the eye to the bound's centre
  float mOutside;       // the same less the squared radius: >= 0 with the eye outside
  const void* mIdentity;
};

DistanceKeys keysOf(const qzRenderableSpatial* item, const Wm4::Vector3<float>& eye) {
  const qzBoundingVolume& bound = item->getWorldBound();
  const Wm4::Vector3<float> offset = bound.getCenter() - eye;
  const float squared = offset.Dot(offset);
  return {squared, squared - bound.getRadius() * bound.getRadius(), &bound};
}

} // namespace

void qzBatchRenderContext::sort(const Wm4::Vector3<float>& eye) {
  if (mItems.empty()) return;
  // Null items have no distance: they go last, whatever the direction.
  const auto end = std::stable_partition(mItems.begin(), mItems.end(), [](const qzRenderableSpatial* item) {
    return item != nullptr;
  });
  if (end == mItems.begin()) return;
  const bool farthestFirst = (mItems.front()->getDescription() & kSeeThroughBits) != 0;
  const auto before = [&eye, farthestFirst](const qzRenderableSpatial* a, const qzRenderableSpatial* b) {
    const DistanceKeys ka = keysOf(a, eye), kb = keysOf(b, eye);
    // With the eye outside both spheres the distance to the sphere counts,
    // otherwise the distance to the centres.
    const bool outside = ka.mOutside >= 0.0f && kb.mOutside >= 0.0f;
    const float da = outside ? ka.mOutside : ka.mSquared, db = outside ? kb.mOutside : kb.mSquared;
    if (da == db) return std::less<const void*>()(ka.mIdentity, kb.mIdentity);
    return farthestFirst ? da > db : da < db;
  };
  // The key of a pair depends on both items, so the comparison is no strict
  // weak order once the eye is inside some spheres; a merge sort stays
  // inside the range whatever the comparison answers, an introsort may not.
  std::stable_sort(mItems.begin(), end, before);
}

bool qzBatchRenderContext::debugFind(const std::string& text) const {
  for (const qzRenderableSpatial* item : mItems) {
    if (!item || !qzStringUtils::Contains(item->GetName(), text, false)) continue;
    std::cout << "Found object in batch" << std::endl;
    return true;
  }
  return false;
}

qzInstanciedBatchRenderContext::qzInstanciedBatchRenderContext() {
  GLint components = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
  mMaxInstancesPerBatch = std::uint32_t(components) / 16u / 2u;
}

qzInstanciedBatchRenderContext::~qzInstanciedBatchRenderContext() = default;

void qzInstanciedBatchRenderContext::draw(qzOpenGLPassRenderingContext* context, tDrawCallback before,
                                          tDrawCallback after, qzBatchData* batch) {
  qzShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
  if (shaders) {
    shaders->use(mShader);
    shaders->activateCurrent();
  }
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  qzRenderableSpatial* first = mItems.empty() ? nullptr : mItems.front();
  if (!renderer || !first || !first->IsDerived(qzGeometry::TYPE)) {
    if (shaders && shaders->getCurrent()) shaders->desactivateCurrent();
    return;
  }
  auto* geometry = static_cast<qzGeometry*>(first);
  renderer->enableVBuffer(geometry->getVertexBuffer().get());
  renderer->enableIBuffer(geometry->getIndexBuffer().get());
  auto* range = dynamic_cast<qzInstanciedBatchData*>(batch);
  // A budget of 0 (no context at construction) would never finish.
  const std::uint32_t maximum = std::max<std::uint32_t>(mMaxInstancesPerBatch, 1u);
  std::uint32_t drawn = 0;
  do {
    const std::uint32_t count = std::min(maximum, mInstanceNumber - drawn);
    if (range) {
      range->setInstanceNumber(count);
      range->setInstanceBatchIndex(drawn);
    }
    std::uint32_t counter = 0;
    renderer->drawInstancedQzGeometryImplementation(context, geometry, counter, before, after, batch, count);
    drawn += count;
  } while (drawn < mInstanceNumber);
  renderer->disableVBuffer(geometry->getVertexBuffer().get());
  renderer->disableIBuffer();
  if (shaders && shaders->getCurrent()) shaders->desactivateCurrent();
}

} // namespace qz
