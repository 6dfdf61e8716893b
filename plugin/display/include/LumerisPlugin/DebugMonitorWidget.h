#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Frustum3.h>
#include <Wm4/Vector3.h>

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzNode;
}

namespace kv::client {

/// The developers' debug panel: display aids of the occlusion and streaming
/// machinery. "Capture and display frustum" leaves the camera's frustum of
/// that moment in the scene (pressed again, it goes); "Finalize all" makes
/// the resource scheduler finalize every pending request; the visibler list
/// ("3, 1, 0x10") shows the boxes of those visiblers and can stand for the
/// occlusion manager's visible set.
///
/// The nodes it adds to the scene are its own (counted); the application is
/// not owned and outlives the panel. Without an engine, or without the
/// plug-in's display, the controls do nothing. GUI thread only.
class LUMERISPLUGIN_EXPORT DebugMonitorWidget : public QWidget {
  Q_OBJECT
public:
  explicit DebugMonitorWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~DebugMonitorWidget() override;

  /// The visiblers of a list text: comma-separated integers (decimal, "0x"
  /// hexadecimal, leading-0 octal), ascending and without duplicates. A
  /// piece that is not a whole number from 0 to 2^31 - 1 is skipped with one
  /// CRITICAL line "Invalid manual visiblers" each.
  static std::vector<std::int32_t> ParseVisiblerList(const std::string& text);
  /// Corners 0 to 3 on the near plane, 4 to 7 on the far one, corner k + 4
  /// on the ray of corner k.
  static void ComputeFrustumCorners(const Wm4::Frustum3<float>& frustum, Wm4::Vector3<float> corners[8]);

  QPushButton* getCaptureFrustumButton() const { return mPushButtonCaptureAndDisplayFrustum; }
  QPushButton* getFinalizeAllButton() const { return mPushButtonFinalizeAll; }
  QLineEdit* getVisiblerListEdit() const { return mLineEditVisiblerList; }
  QCheckBox* getDisplayManualVisiblersBox() const { return mCheckBoxDisplayManualVisiblers; }
  QCheckBox* getUseManualVisiblersBox() const { return mCheckBoxUseManualVisiblersAsVisibility; }
  qz::qzNode* getFrustumNode() const { return mFrustumNode.get(); }
  qz::qzNode* getManualVisiblersNode() const { return mManualVisiblersNode.get(); }

private slots:
  void on_mPushButtonCaptureAndDisplayFrustum_pressed();
  void on_mPushButtonFinalizeAll_pressed();
  void on_mLineEditVisiblerList_editingFinished();
  void on_mCheckBoxDisplayManualVisiblers_stateChanged(int state);
  void on_mCheckBoxUseManualVisiblersAsVisibility_stateChanged(int state);

private:
  void applyManualVisiblers();

  kal::qzDMIApplication* mApplication = nullptr;
  QPushButton* mPushButtonCaptureAndDisplayFrustum = nullptr;
  QPushButton* mPushButtonFinalizeAll = nullptr;
  QLineEdit* mLineEditVisiblerList = nullptr;
  QCheckBox* mCheckBoxDisplayManualVisiblers = nullptr;
  QCheckBox* mCheckBoxUseManualVisiblersAsVisibility = nullptr;
  qz::qzPointer<qz::qzNode> mFrustumNode;
  qz::qzPointer<qz::qzNode> mManualVisiblersNode;
};

} // namespace kv::client
