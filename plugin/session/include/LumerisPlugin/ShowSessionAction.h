#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// "ShowSessionAction": switches the main window to the tasks manager page.
class LUMERISPLUGIN_EXPORT ShowSessionAction : public CommandAction {
  Q_OBJECT
public:
  explicit ShowSessionAction(kal::qzDMIApplication* application);

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
