#pragma once

#include <LumerisPlugin/BoxEditorEnvironment.h>
#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qz3DManipulation/qz3DManipulatorMotionListener.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <QMetaObject>
#include <QVariant>
#include <QVariantList>

#include <array>
#include <memory>

class QDoubleSpinBox;
class QHideEvent;
class QShowEvent;

namespace qz {
class qzGizmoNode;
class qzSelectionCube;
} // namespace qz

namespace kv::client {

class BoxFilterEditorForm;

/// The pop-up editor of a box filter (type 2): the parts inside an
/// axis-aligned box. The box shows as a selection cube in the scene with a
/// manipulator on it, and as six fields: the centre and the size along each
/// axis in the build's unit, with the decimals of that unit. Dragging the
/// manipulator updates the fields, editing a field moves or resizes the
/// cube; while the editor is shown the view picks in box-filter mode. The
/// filter changes only on validation, as one undoable update; cancel puts
/// back the data and inverted flag read when the editor was opened.
///
/// The cube and the manipulator are owned (counted references) and hang in
/// the scene for the editor's life, drawn only while it is shown; the
/// editor listens to the manipulator controller only while shown. The scene
/// nodes, the controller and the picking behaviour are not owned and are
/// asked for through the environment on each use. GUI thread only.
class LUMERISPLUGIN_EXPORT BoxFilterEditorWidget : public CommonEditorWidget,
                                                   public qz::qz3DManipulatorMotionListener {
  Q_OBJECT

public:
  /// `flags` are passed on as given. The cube and the manipulator are put
  /// in the scenes the environment answers now (none when it answers null).
  BoxFilterEditorWidget(FilterEditorEnvironment environment, BoxEditorEnvironment boxEnvironment,
                        QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~BoxFilterEditorWidget() override;

  /// The manipulator moved an object: when it is this editor's, the fields
  /// take the cube's box.
  void onManipulatorMotion(qz::qzGizmoNode* node) override;

  /// The fields' unit suffix and ranges for the loaded build.
  void initializeUnits();
  /// The box of the fields and the strictly-included flag, as stored.
  QVariantList getBoxFilterData() const;
  /// The box of an eight-value list (see `BoxFilterData::ReadCorners`);
  /// any other list leaves the box as it is.
  void setBoxFromData(const QVariantList& data);
  /// Shows the box that encloses both corners, rounded outwards to the
  /// fields' decimals.
  void setBox(const Wm4::Vector3<float>& minimum, const Wm4::Vector3<float>& maximum);
  /// Full: centre, extent and parameters shown; otherwise header and
  /// footer only.
  void setExpanded(bool full);

  /// Validation: writes the fields' box when it differs from the filter's
  /// data, then hides and emits `editingFinished()`. Reached through the
  /// common editor's slot of the valid button.
  void on_validButton_clicked() override;

  const BoxFilterEditorForm& getForm() const { return *mForm; }
  qz::qzSelectionCube* getCube() const { return mCube.get(); }
  qz::qzGizmoNode* getGizmo() const { return mGizmo.get(); }

public slots:
  /// The fields from the edited filter's data: a new filter (fewer than
  /// seven values) gets a tenth of the build around its centre.
  void initializeBoxEditorWidget();
  void on_xSpinBox_valueChanged(double value);
  void on_ySpinBox_valueChanged(double value);
  void on_zSpinBox_valueChanged(double value);
  void on_lSpinBox_valueChanged(double value);
  void on_wSpinBox_valueChanged(double value);
  void on_hSpinBox_valueChanged(double value);
  void on_cancelButton_clicked();
  void on_location_clicked();
  void on_scale_clicked();
  void on_sizeButton_clicked();

protected:
  void initializeEditor() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void updateCubeFromSpinBoxes();
  void updateSpinBoxesFromCube();
  void updateGizmo();
  void blockFieldSignals(bool block);
  ofUnit::Unit buildUnit() const;

  std::unique_ptr<BoxFilterEditorForm> mForm;
  BoxEditorEnvironment mBoxEnvironment;
  /// X, Y, Z, then ∆x, ∆y, ∆z; children of the form.
  std::array<QDoubleSpinBox*, 6> mFields{};
  qz::qzPointer<qz::qzSelectionCube> mCube;
  qz::qzPointer<qz::qzGizmoNode> mGizmo;
  /// The edited filter's data changes, for the context that set it up.
  QMetaObject::Connection mDataWatch;
};

} // namespace kv::client
