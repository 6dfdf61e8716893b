#pragma once

// How the tool widgets reach the actions of the kernel's action manager
// through the services bundle. Internal to the library; GUI thread only.

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

namespace kv::client::widgets {

/// The bundle's action manager; null without bundle or common services.
inline kal::kalActionManager* ActionManager(const ServicesInterface* services) {
  return services && services->mCommonServices ? services->mCommonServices->getActionManager()
                                               : nullptr;
}

/// The action registered under `name` when it is a `tAction`; else null.
template <class tAction> tAction* FindAction(const ServicesInterface* services, const char* name) {
  kal::kalActionManager* manager = ActionManager(services);
  return manager ? dynamic_cast<tAction*>(manager->getActionByName(name)) : nullptr;
}

} // namespace kv::client::widgets
