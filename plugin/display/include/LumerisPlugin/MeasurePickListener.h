#pragma once

#include <LumerisPlugin/BehaviorPickListener.h>

namespace kv::client {

/// Measure by click (picking mode 2): the first picked item, whatever its
/// class, goes with its whole id word (source bits included) and its point
/// to the "measureaction" of the application's action manager, which hands
/// it to the measure panel; the panel tells instances from other items. A
/// pick of nothing, or no such action, does nothing. GUI thread only; the
/// application is not owned.
class LUMERISPLUGIN_EXPORT MeasurePickListener : public BehaviorPickListener {
public:
  explicit MeasurePickListener(kal::qzDMIApplication* application)
      : BehaviorPickListener(application) {}

  void onPick(const std::vector<ScreenPicker::PickResult>& results,
              const PickRequest& request) override;
};

} // namespace kv::client
