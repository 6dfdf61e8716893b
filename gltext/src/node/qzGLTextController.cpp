/*
 * Keeps a list of the text nodes below the current scene and updates each of them on every
 * controller update. The tree is walked again only when the scene changes or its root reports a
 * dirty world bound; otherwise the stored list is reused.
 */
#include <qzGLText/qzGLTextController.h>

#include <qzGLText/qzGLText.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

namespace qz {

qzGLTextController::qzGLTextController() = default;
qzGLTextController::~qzGLTextController() = default;

void qzGLTextController::collect(qzSpatial* root) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    // An ignored node cuts off its whole subtree, so text below it is not collected.
    if (spatial->isIgnored()) walk.skipChildren();
    else if (spatial->IsDerived(qzGLText::TYPE)) mNodes.emplace_back(static_cast<qzGLText*>(spatial));
  }
}

void qzGLTextController::updateController(qzGenericRenderingContext* context) {
  qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  qzScene* root = engine ? engine->getScene() : nullptr;
  if (!root) {
    mNodes.clear();
    mScene = nullptr;
    return;
  }
  if ((root->getDirtinessFlags() & qzSpatial::SF_WORLD_BOUND) || root != mScene) {
    mNodes.clear();
    mScene = root;
    collect(root);
  }
  for (const qzPointer<qzGLText>& node : mNodes)
    node->updateText();
}

} // namespace qz
