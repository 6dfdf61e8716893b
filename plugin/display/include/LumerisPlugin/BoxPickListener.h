#pragma once

#include <LumerisPlugin/BehaviorPickListener.h>

namespace kv::client {

/// Box filter by click (picking mode 1): the box editor's box becomes the
/// bounding box of the picked instances of the build, with Control widened
/// to enclose the editor's current box as well. A pick without instances of
/// the build, or without the plug-in's box editor, does nothing. GUI thread
/// only; the application is not owned.
class LUMERISPLUGIN_EXPORT BoxPickListener : public BehaviorPickListener {
public:
  explicit BoxPickListener(kal::qzDMIApplication* application) : BehaviorPickListener(application) {}

  void onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) override;
};

} // namespace kv::client
