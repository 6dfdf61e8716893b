/*
 * Walks a scene depth first with an explicit stack: one walk hands each node to a callback, the
 * other fills in the names and metadata of freshly attached geometry.
 */
#include <LumerisPlugin/ExportSceneTraversal.h>

#include <LumerisPlugin/ExportGeometryAttacher.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <vector>

namespace kv::client {

// The callback steers the walk: 1 goes on to the children, 2 skips them, and any other value ends
// it with false. A cancel gives false as well, even after the last node.
bool traverseExportScene(qz::qzSpatial* root, qz::qzProgressNotifierInterface* notifier,
                         tExportSceneCallback callback, void* userData) {
  std::vector<qz::qzSpatial*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    if (notifier && notifier->shouldCancel()) return false;
    qz::qzSpatial* node = stack.back();
    stack.pop_back();
    // A node without link metadata counts as representative.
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
  if (!node) return;
  // Parents come before their children, so below `node` each node reads
  // its parent only; a stack of its own keeps deep geometry off the
  // thread's stack.
  std::vector<qz::qzSpatial*> stack{node};
  while (!stack.empty()) {
    if (notifier && notifier->shouldCancel()) return;
    qz::qzSpatial* next = stack.back();
    stack.pop_back();
    if (next == node)
      ExportGeometryAttacher::applyInstanceContext(context, next);
    else
      ExportGeometryAttacher::inheritInstanceContext(context, next);
    // Pushed from last to first, so that the first child is popped, and visited, first.
    if (auto* group = dynamic_cast<qz::qzNode*>(next))
      for (int i = group->getNbChildren() - 1; i >= 0; --i)
        if (qz::qzSpatial* child = group->getChild(i)) stack.push_back(child);
  }
}

} // namespace kv::client
