#include <qzSoftwareRenderer/qzSoftwareRendererPassComputeLighting.h>

#include <qzSoftwareRenderer/srLightingComputation.h>

#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

namespace qz {

qzSoftwareRendererPassComputeLighting::qzSoftwareRendererPassComputeLighting(const std::string& name)
    : qzSoftwareRendererPass(name), lighting(std::make_unique<sr::srLightingComputation>()) {}
qzSoftwareRendererPassComputeLighting::~qzSoftwareRendererPassComputeLighting() = default;

void qzSoftwareRendererPassComputeLighting::setLights(const qzSpatial* spatial) {
  if (!spatial || spatial->getCullingMode() == qzSpatial::CULL_ALWAYS) return;
  if (spatial->IsDerived(qzNode::TYPE)) {
    const auto* node = static_cast<const qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) {
      const qzSpatial* child = node->getChild(i);
      if (!child) break;
      setLights(child);
    }
  }
  if (spatial->IsDerived(qzLightNode::TYPE)) lights.push_back(static_cast<const qzLightNode*>(spatial)->GetLight());
}

void qzSoftwareRendererPassComputeLighting::run() {
  lighting->setNoThreads(context->noThreads);
  lighting->setDrawBuffer(context->drawBuffer);
  lighting->setCamera(context->camera);
  lighting->setSubPixelOffset(context->subPixelOffset);
  if (context->lightsChanged) {
    lights.clear();
    setLights(rootLightNode ? rootLightNode : context->scene);
    lighting->setLights(lights);
    context->lightsChanged = false;
  }
  lighting->computeLighting();
}

} // namespace qz
