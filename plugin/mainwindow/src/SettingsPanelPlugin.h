#pragma once

// What the options dialog's pages ask of the review plug-in. GUI thread.

#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/qzDMIApplication.h>

#include <QTimer>

namespace kv::client {

/// The application's GUI plug-in when it is the review plug-in, else null
/// (also without an application).
inline kv::KevranePlugin* reviewPlugin(kal::qzDMIApplication* application) {
  return application ? dynamic_cast<kv::KevranePlugin*>(application->getGuiPlugin()) : nullptr;
}

/// Has the plug-in apply the stored settings once the caller's event (the
/// dialog's button) has been handled. Nothing without the plug-in.
inline void queuePluginSettingsApply(kal::qzDMIApplication* application) {
  if (kv::KevranePlugin* plugin = reviewPlugin(application))
    QTimer::singleShot(0, plugin, &kv::KevranePlugin::applySettings);
}

} // namespace kv::client
