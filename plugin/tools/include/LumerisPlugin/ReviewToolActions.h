#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// The review tools' commands; each shows its tool when the tool's page
/// handles the trigger. Icons through the state visualisation.
class LUMERISPLUGIN_EXPORT CutPlaneAction : public CommandAction {
  Q_OBJECT
public:
  explicit CutPlaneAction(kal::qzDMIApplication* application);
};

/// "quickhideaction": both Backspace and Delete trigger it.
class LUMERISPLUGIN_EXPORT QuickHideAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickHideAction(kal::qzDMIApplication* application);
};

} // namespace kv::client
