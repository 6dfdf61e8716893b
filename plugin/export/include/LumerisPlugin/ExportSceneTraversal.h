#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

namespace qz {
class qzProgressNotifierInterface;
class qzSpatial;
} // namespace qz

namespace kv::client {

struct ExportInstanceContext;

/// What a walk does after a node: 0 stops it (the walk fails), 1 descends
/// into the node's children, 2 goes on without them.
using tExportSceneCallback = int (*)(qz::qzSpatial* node, void* userData, bool representative);

/// Depth-first walk of an exported product structure from `root` with an
/// explicit stack: children are pushed in child order, so the last child is
/// visited first. `representative` is false only for a node whose
/// ExportTmpMetadata says it is not the first of its instance definition.
/// False when a callback returns anything but 1 or 2, or when `notifier`
/// (may be null) asks to cancel. Runs on the caller's thread.
LUMERISPLUGIN_EXPORT bool traverseExportScene(qz::qzSpatial* root, qz::qzProgressNotifierInterface* notifier,
                                              tExportSceneCallback callback, void* userData);

/// Applies ExportGeometryAttacher::applyInstanceContext to `node` and then,
/// depth first in child order (first child first), to every node below it;
/// stops when `notifier` (may be null) asks to cancel.
LUMERISPLUGIN_EXPORT void visitSceneSubtree(qz::qzSpatial* node, const ExportInstanceContext& context,
                                            qz::qzProgressNotifierInterface* notifier);

} // namespace kv::client
