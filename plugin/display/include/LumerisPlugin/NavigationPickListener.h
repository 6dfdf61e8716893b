#pragma once

#include <LumerisPlugin/BehaviorPickListener.h>

namespace kv::client {

/// Navigation by click: without fit, the centre of interest moves (350 ms)
/// to the nearest picked instance or annotation point; with fit, the camera
/// frames the picked instances together with the selected ones, or, when
/// only annotations were picked, goes to the first of them (350 ms). Scene
/// items are skipped. The behaviour sets both flags before each pick. GUI thread
/// only; the application is not owned.
class LUMERISPLUGIN_EXPORT NavigationPickListener : public BehaviorPickListener {
public:
  explicit NavigationPickListener(kal::qzDMIApplication* application) : BehaviorPickListener(application) {}

  void setFit(bool fit) { mFit = fit; }
  bool isFit() const { return mFit; }
  /// With the flag, an annotation fit aims at the annotation's anchor.
  void setAnchor(bool anchor) { mAnchor = anchor; }
  bool isAnchor() const { return mAnchor; }

  void onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) override;

private:
  bool mFit = false;
  bool mAnchor = false;
};

} // namespace kv::client
