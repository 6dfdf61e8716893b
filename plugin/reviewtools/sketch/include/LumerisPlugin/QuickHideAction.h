#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "quickhideaction" (Backspace, Delete): deletes the selected sketch
/// primitives while a sketch is edited; otherwise hides the selected part
/// instances (or, in the hidden space, shows them again) as one undo step,
/// and hides the selected annotations. The application is not owned and
/// must outlive the action. GUI thread.
class LUMERISPLUGIN_EXPORT QuickHideAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickHideAction(kal::qzDMIApplication* application);
  ~QuickHideAction() override;

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication = nullptr;
};

} // namespace kv::client
