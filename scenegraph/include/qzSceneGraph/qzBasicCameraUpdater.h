#pragma once

#include <qzSceneGraph/qzCameraUpdater.h>
#include <qzSceneGraph/qzCoreCameraListener.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>
#include <vector>

namespace qz {

class qzCameraNode;
class qzEngineInterface;

/// The ordinary updater: writes the node's local transformation (vectors
/// unchanged, neither normalised nor made orthogonal), marks it changed and
/// tells its listeners in installation order. A disabled updater does
/// nothing. Listeners and engine are not owned.
class QZSCENEGRAPH_EXPORT qzBasicCameraUpdater : public qzCameraUpdater {
public:
  qzBasicCameraUpdater() = default;
  qzBasicCameraUpdater(const qzBasicCameraUpdater&) = default;
  qzBasicCameraUpdater& operator=(const qzBasicCameraUpdater&) = default;
  ~qzBasicCameraUpdater() override;

  void setEngine(qzEngineInterface* engine) { mEngine = engine; }
  /// No duplicate check: a listener installed twice is told twice.
  void installCameraListener(qzCoreCameraListener* listener) { mListeners.push_back(listener); }
  /// Removes the first occurrence; false when not installed.
  bool removeCameraListener(qzCoreCameraListener* listener);

  void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& location, bool local) override;
  void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                     const Wm4::Vector3<float>& r, bool local) override;
  /// Tells the listeners when an engine is set; the value is not used.
  void setCameraMoving(bool moving) override;
  bool isEnabled() const override { return mEnabled; }
  void setEnabled(bool enabled) override { mEnabled = enabled; }

private:
  void cameraStateChanged();

  std::vector<qzCoreCameraListener*> mListeners;
  qzEngineInterface* mEngine = nullptr;
  bool mEnabled = true;
};

} // namespace qz
