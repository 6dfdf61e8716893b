#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/ScreenPicker.h>

#include <Qt>

#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// What the picking behaviour asks of a listener with a pick: the keyboard
/// modifiers of the gesture and the selection mode to apply (one of the
/// selection's flags, passed on untouched). A plain value.
struct PickRequest {
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  int selectionMode = 0;
};

/// Turns the hits of one pick into an action. Hits carry their class in the
/// id's source: 0 instances of the streamed build, 2 annotations; scene
/// items (1) and class 3 are ignored by every listener.
/// The behaviour owns its listeners; the application is not owned and
/// outlives them. GUI thread only, during the behaviour's event handling.
class LUMERISPLUGIN_EXPORT BehaviorPickListener {
public:
  explicit BehaviorPickListener(kal::qzDMIApplication* application) : mApplication(application) {}
  virtual ~BehaviorPickListener();
  BehaviorPickListener(const BehaviorPickListener&) = delete;
  BehaviorPickListener& operator=(const BehaviorPickListener&) = delete;

  virtual void onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) = 0;

  kal::qzDMIApplication* getApplication() const { return mApplication; }

protected:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
