#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// "quickhideaction": both Backspace and Delete trigger it.
class LUMERISPLUGIN_EXPORT QuickHideAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickHideAction(kal::qzDMIApplication* application);
};

} // namespace kv::client
