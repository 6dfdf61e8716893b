#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>

#include <vector>

namespace kv::asset {
class Container;
class ContainerInterface;
} // namespace kv::asset

namespace kv::client {

class ContextInterface;
class CutPlaneModel;
class Session;

// A cut plane is resolved in the active task first and in the consultation
// task second; an empty id resolves to nothing. The containers and models
// stay the session's. GUI thread.

/// The consultation task's container (held by the session's internal
/// container set); null without a session or task.
LUMERISPLUGIN_EXPORT kv::asset::Container* findConsultationContainer(const Session* session);
/// The active task's container when it holds a cut-plane model of that id,
/// else the consultation task's container; null when there is no active
/// task's container.
LUMERISPLUGIN_EXPORT kv::asset::Container* findCutPlaneContainer(ContextInterface* context, const Session* session,
                                                                const kv::asset::tContentId& id);
/// The cut-plane model of that id in the container `findCutPlaneContainer`
/// chooses; null when absent.
LUMERISPLUGIN_EXPORT CutPlaneModel* findCutPlaneModel(ContextInterface* context, const Session* session,
                                                      const kv::asset::tContentId& id);
/// Every cut-plane model of the container, in its content order.
LUMERISPLUGIN_EXPORT std::vector<CutPlaneModel*> collectCutPlaneModels(const kv::asset::ContainerInterface* container);

} // namespace kv::client
