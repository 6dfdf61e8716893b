#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The shared form of the plug-in's named commands: a name, a text translated
/// in the context of the name, and an optional icon, set directly or, with
/// `stateIcon`, through the state visualisation (state 0). Not checkable.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT CommandAction : public kal::kalAction {
  Q_OBJECT

public:
  ~CommandAction() override;

protected:
  /// `name` and `text` are UTF-8 literals; `icon` may be null.
  CommandAction(const char* name, const char* text, kal::kalActionManager* manager, const char* icon = nullptr,
                bool stateIcon = false);
  static kal::kalActionManager* ManagerOf(const kal::qzDMIApplication* application);
};

} // namespace kv::client
