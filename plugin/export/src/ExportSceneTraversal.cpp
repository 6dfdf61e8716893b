#include <LumerisPlugin/ExportSceneTraversal.h>

#include <LumerisPlugin/ExportGeometryAttacher.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <vector>

namespace kv::client {

bool traverseExportScene(qz::qzSpatial* root, qz::qzProgressNotifierInterface* notifier,
                         tExportSceneCallback callback, void* userData) {
  std::vector<qz::qzSpatial*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    if (notifier && notifier->shouldCancel()) return false;
    qz::qzSpatial* node = stack.back();
    stack.pop_back();
    const ExportTmpMetadata* link = ExportTmpMetadata::find(*node);
    const int next = callback(node, userData, !link || link->representative);
    if (next == 2) continue;
    if (next != 1) return false;
    if (auto* group = dynamic_cast<qz::qzNode*>(node)) {
      for (int i = 0; i < group->getNbChildren(); ++i)
        if (qz::qzSpatial* child = group->getChild(i)) stack.push_back(child);
    }
  }
  return !(notifier && notifier->shouldCancel());
}

void visitSceneSubtree(qz::qzSpatial* node, const ExportInstanceContext& context,
                       qz::qzProgressNotifierInterface* notifier) {
  if ((notifier && notifier->shouldCancel()) || !node) return;
  if (!ExportGeometryAttacher::applyInstanceContext(context, node)) return;
  auto* group = dynamic_cast<qz::qzNode*>(node);
  if (!group) return;
  for (int i = 0; i < group->getNbChildren(); ++i)
    if (qz::qzSpatial* child = group->getChild(i)) visitSceneSubtree(child, context, notifier);
}

} // namespace kv::client
