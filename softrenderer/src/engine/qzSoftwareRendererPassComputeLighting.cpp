/*
 * Gathers the lights of the scene and has the draw buffer lit with them. The list is rebuilt only
 * when the context reports a change, and is otherwise kept from the run before.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassComputeLighting.h>

#include <qzSoftwareRenderer/srLightingComputation.h>

#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

namespace qz {

qzSoftwareRendererPassComputeLighting::qzSoftwareRendererPassComputeLighting(const std::string& name)
    : qzSoftwareRendererPass(name), lighting(std::make_unique<sr::srLightingComputation>()) {}
qzSoftwareRendererPassComputeLighting::~qzSoftwareRendererPassComputeLighting() = default;

void qzSoftwareRendererPassComputeLighting::setLights(const qzSpatial* root) {
  const auto keep = [](const qzSpatial* spatial, auto& walk) {
    // Unlike the cut plane walk, this also applies to the root: if it is always culled, no light
    // is found.
    if (spatial->getCullingMode() == qzSpatial::CULL_ALWAYS) return false;
    // The children up to the first empty slot.
    if (spatial->IsDerived(qzNode::TYPE)) {
      const auto* node = static_cast<const qzNode*>(spatial);
      int count = 0;
      while (count < node->getNbChildren() && node->getChild(count)) ++count;
      walk.limitChildren(count);
    }
    return true;
  };
  for (const qzSpatial* spatial : listChildrenFirst(root, keep))
    if (spatial->IsDerived(qzLightNode::TYPE)) lights.push_back(static_cast<const qzLightNode*>(spatial)->GetLight());
}

void qzSoftwareRendererPassComputeLighting::run() {
  lighting->setNoThreads(context->noThreads);
  lighting->setDrawBuffer(context->drawBuffer);
  lighting->setCamera(context->camera);
  lighting->setSubPixelOffset(context->subPixelOffset);
  // With a ghost layer this pass runs twice per frame; the second run finds the flag cleared and
  // reuses the lights.
  if (context->lightsChanged) {
    // setLights only appends, so old entries must go first.
    lights.clear();
    // An explicit light root replaces the whole scene as the place to search.
    setLights(rootLightNode ? rootLightNode : context->scene);
    lighting->setLights(lights);
    context->lightsChanged = false;
  }
  lighting->computeLighting();
}

} // namespace qz
