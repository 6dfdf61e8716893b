#pragma once

// What the task types ask of the library's services record: each part may
// be missing (a throw-away task has no library), and then is null.

#include <LumerisTasks/KevraneTaskLibrary.h>

#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>

#include "TaskLog.h"

namespace kv::client::taskservices {

inline ServicesInterface* ServicesOf(const KevraneTaskLibrary* library) {
  return library ? library->getServices() : nullptr;
}

inline ContextInterface* ContextOf(const KevraneTaskLibrary* library) {
  ServicesInterface* services = ServicesOf(library);
  return services ? services->mContext : nullptr;
}

/// Creates the visual context of a container a task is made for; false,
/// logged, when there is no context or the container has one already (it
/// belongs to whoever made it).
inline bool ClaimVisualContext(const KevraneTaskLibrary* library, const QByteArray& containerId) {
  ContextInterface* context = ContextOf(library);
  if (context && context->createVisualContext(containerId)) return true;
  tasklog::Line(qz::DEBUG) << "Unable to create visual context";
  return false;
}

} // namespace kv::client::taskservices
