#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <functional>

class QString;
class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class CommonServicesInterface;
class ContextInterface;
class GuiServicesInterface;
struct ServicesInterface;

/// What the filter editors reach of the plug-in, asked on demand: each
/// getter may answer null while that part does not exist (or is gone), and
/// every caller then does nothing. `FromApplication` answers from the
/// application's plug-in; tests give their own. Copied by value; GUI thread.
struct LUMERISPLUGIN_EXPORT FilterEditorEnvironment {
  /// The plug-in's context, whose active task and object group changes
  /// close the editors.
  std::function<ContextInterface*()> context;
  /// The plug-in's main widget: the editors' parent and their placing frame.
  std::function<QWidget*()> mainWidget;
  /// The 3D view; editors opened left of it start at its left edge.
  std::function<QWidget*()> graphicsView;
  /// The action manager, attribute dictionary and build properties.
  std::function<CommonServicesInterface*()> commonServices;
  /// The editors by filter type.
  std::function<GuiServicesInterface*()> guiServices;
  /// The plug-in's whole bundle: the compound editor's filter chips keep
  /// it, the create-filter menu reads the selection through it.
  std::function<ServicesInterface*()> services;
  /// A toast over the 3D view: text and duration in milliseconds, no
  /// button, priority 0.
  std::function<void(const QString& text, int duration)> toast;

  /// Answers from the application's `kv::KevranePlugin` (application not
  /// owned, may be null: every getter then answers null).
  static FilterEditorEnvironment FromApplication(kal::qzDMIApplication* application);
};

} // namespace kv::client
