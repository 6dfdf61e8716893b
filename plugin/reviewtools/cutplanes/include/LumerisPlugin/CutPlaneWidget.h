#pragma once

#include <LumerisPlugin/CutPlaneEnvironment.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <qzGlView/qzCameraMovementListener.h>
#include <qzGlView/qzResizableWidget.h>

#include <QMatrix4x4>
#include <QPointer>

#include <memory>

class QTimer;

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzMovableObject;
}

namespace kv::client {

class CutPlaneModel;
class Session;
class ShadowWidget;
struct CutPlaneWidgetForm;

/// The pop-up editor of the cut plane the context names as edited: its
/// centre and XYZ angles as six fields, a switch (keep the consultation
/// plane active after closing, or cut with a task's plane), the link to the
/// camera with a gap in front of it, FLIP and a move to the selection or
/// annotation centre. Location and rotation edits move the plane at once
/// and become one undo step 750 ms after the last one; a pending step is
/// committed at once when the editor closes or switches plane.
///
/// Made by the main widget (its parent), which calls `updateUnits` once a
/// build is loaded. Owns its form, shadow, mover and timer; the application
/// and session are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CutPlaneWidget : public qz::qzResizableWidget, public qz::qzCameraMovementListener {
  Q_OBJECT

public:
  CutPlaneWidget(kal::qzDMIApplication* application, Session* session, QWidget* parent,
                 Qt::WindowFlags flags = Qt::WindowFlags());
  CutPlaneWidget(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment, QWidget* parent,
                 Qt::WindowFlags flags = Qt::WindowFlags());
  ~CutPlaneWidget() override;

  const kv::asset::tContentId& getContentId() const { return mContentId; }
  /// The matrix the six fields describe.
  QMatrix4x4 transformationFromControls() const;
  /// The location suffix, decimals and ranges, and the gap's bounds, for
  /// the loaded build's unit.
  void updateUnits();
  /// Switches the consultation cut plane's cutting off unless kept active.
  void stopCuttingUnlessKept();

public slots:
  void computeEditorPosition();
  void onEditingCutPlaneIdChanged(const kv::asset::tContentId& pContentId);
  void onCutPlaneParametersChanged();
  void updateCutPlane(bool pUseWidget = false);
  void onTimeout();
  void onSelectionSyncDone();

  void on_editorCheckbox_clicked();
  void on_linkToCameraCheckBox_clicked();
  void on_flipButton_clicked();
  void on_moveToSelectionButton_clicked();
  void on_mLX_valueChanged(double) { updateCutPlane(true); }
  void on_mLY_valueChanged(double) { updateCutPlane(true); }
  void on_mLZ_valueChanged(double) { updateCutPlane(true); }
  void on_mRX_valueChanged(double) { updateCutPlane(true); }
  void on_mRY_valueChanged(double) { updateCutPlane(true); }
  void on_mRZ_valueChanged(double) { updateCutPlane(true); }
  void on_cancelButton_clicked() { closeEditor(); }
  void on_gapSlider_valueChanged(int value);
  void on_nearSpinBox_valueChanged(double) { cameraMoving(); }

protected:
  void hideEvent(QHideEvent* event) override;
  void onCameraMoved() override { cameraMoving(); }
  void onCameraStopped() override {}
  /// Follows the camera while linked.
  void cameraMoving();

private:
  CutPlaneModel* findModel() const;
  /// The closing logic of the hide event and the close button.
  void closeEditor();
  /// Commits a pending location or rotation change now.
  void flushPendingCommit();
  /// An undoable update of one property of the edited plane.
  void pushUpdate(const QByteArray& property, const QVariant& value, const QVariant* oldValue);

  std::unique_ptr<CutPlaneWidgetForm> mForm;
  kv::asset::tContentId mContentId;
  kal::qzDMIApplication* mApplication;
  CutPlaneEnvironment mEnvironment;
  std::unique_ptr<ShadowWidget> mShadow;
  std::unique_ptr<qz::qzMovableObject> mMover;
  QTimer* mCommitTimer;
  /// The model whose signals are connected.
  QPointer<CutPlaneModel> mModel;
  QMatrix4x4 mLastCommittedTransformation;
  bool mIgnoreNextRefresh = false;
};

} // namespace kv::client
