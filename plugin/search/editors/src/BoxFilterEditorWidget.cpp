/*
 * Edits an axis-aligned box filter in three linked forms: six number fields, a selection cube in
 * the 3D scene and a manipulator that drags the cube. Filter data flows through setBox into the
 * fields and from there to the cube; typing rewrites the cube, and dragging rewrites the fields
 * with their signals blocked, so a drag does not echo back. The fields are what gets stored: the
 * valid button builds the corners from them. Showing and hiding switch the picking mode, the
 * motion listener and the cube's culling together.
 */
#include <LumerisPlugin/BoxFilterEditorWidget.h>

#include "BoxFilterEditorForm.h"
#include "UnitSuffix.h"

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/BoxFilterData.h>

#include <TaskCore/FilterSet.h>
#include <qz3DManipulation/qzGizmoController.h>
#include <qz3DManipulation/qzGizmoNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHideEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kv::client {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("BoxFilterEditorWidget", text); }

// The largest single-precision value, written as a double. It bounds the fields because their
// values are narrowed to float for the cube.
constexpr double cLargestFloat = 3.4028234663852886e38;
constexpr unsigned char cAllAxes = 255;
/// What the collapsed editor adds to its header, footer and main frame
/// spacing and margins.
constexpr int cCollapsedAllowance = 12;

/// The fields' decimals in a build of that unit.
int DecimalsOf(ofUnit::Unit unit) {
  // The decimals also set the rounding step in setBox: 3 decimals for metres give 0.001.
  // Millimetres, the fallback of buildUnit, take the default and are edited as whole numbers.
  switch (unit) {
  case ofUnit::U_Centimeter:
    return 1;
  case ofUnit::U_Decimeter:
    return 2;
  case ofUnit::U_Meter:
  case ofUnit::U_Inch:
    return 3;
  default:
    return 0;
  }
}

QString SuffixOf(ofUnit::Unit unit) {
  const char* suffix = UnitSuffix(unit);
  return QLatin1Char(' ') + (*suffix ? tr(suffix) : QString());
}

/// Takes `spatial` out of the node it hangs under, if any.
void Detach(qz::qzSpatial* spatial) {
  auto* parent = spatial ? dynamic_cast<qz::qzNode*>(spatial->editParent()) : nullptr;
  if (parent) parent->removeChild(spatial);
}

} // namespace

BoxFilterEditorWidget::BoxFilterEditorWidget(FilterEditorEnvironment environment, BoxEditorEnvironment boxEnvironment,
                                             QWidget* parent, Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags), mForm(std::make_unique<BoxFilterEditorForm>()),
      mBoxEnvironment(std::move(boxEnvironment)) {
  // The widgets must exist before connectSlotsByName, which finds them by object name to bind the
  // on_..._clicked and on_..._valueChanged slots.
  mForm->setupUi(getCentralWidget());
  QMetaObject::connectSlotsByName(this);

  // Both scene parents are optional. Without them the cube and the manipulator still exist,
  // unattached, so the other methods use them without a null check.
  mCube = new qz::qzSelectionCube();
  if (qz::qzNode* root = mBoxEnvironment.sceneRoot ? mBoxEnvironment.sceneRoot() : nullptr)
    root->attachChild(mCube.get());
  mGizmo = new qz::qzGizmoNode();
  mGizmo->setCullingMode(qz::qzSpatial::CULL_DYNAMIC);
  if (qz::qzNode* scene = mBoxEnvironment.engineScene ? mBoxEnvironment.engineScene() : nullptr)
    scene->attachChild(mGizmo.get());
  mGizmo->loadGPUResources();
  mCube->setCullingMode(qz::qzSpatial::CULL_ALWAYS);

  // Entries 0 to 2 are the centre, 3 to 5 the full sizes along the same axes. The loops that pair
  // mFields[axis] with mFields[axis + 3] depend on this order.
  mFields = {mForm->xSpinBox, mForm->ySpinBox, mForm->zSpinBox, mForm->lSpinBox, mForm->wSpinBox, mForm->hSpinBox};
  // Hidden only now: the hiding handling needs the cube and the manipulator.
  finishPopupSetup(Qt::DockWidgetAreas());
  updateGizmo();
  setExpanded(true);
}

BoxFilterEditorWidget::~BoxFilterEditorWidget() {
  // Destroyed while shown: no hide event would reach this class any more,
  // and the view would stay in box picking with nobody to take the picks.
  if (isVisible()) hide();
  // The controller would otherwise report drags to a destroyed listener.
  if (qz::qzGizmoController* controller = mBoxEnvironment.manipulators ? mBoxEnvironment.manipulators() : nullptr)
    controller->uninstall3DManipulatorMotionListener(this);
  mGizmo->setReferenceObject(nullptr);
  Detach(mGizmo.get());
  Detach(mCube.get());
}

void BoxFilterEditorWidget::initializeUnits() {
  const ofUnit::Unit unit = buildUnit();
  const QString suffix = SuffixOf(unit);
  // A new range can clamp a value and emit valueChanged, which would rewrite the cube halfway
  // through the loop. Sizes start at 0, centres may be negative.
  blockFieldSignals(true);
  for (std::size_t i = 0; i < mFields.size(); ++i) {
    mFields[i]->setSuffix(suffix);
    mFields[i]->setRange(i < 3 ? -cLargestFloat : 0.0, cLargestFloat);
  }
  blockFieldSignals(false);
}

void BoxFilterEditorWidget::initializeEditor() {
  // The watch on the previously edited filter goes first, or its changes would keep refilling
  // these fields. The opened state is saved before anything is edited, as cancelling returns to
  // it.
  disconnect(mDataWatch);
  const Filter* filter = getFilter();
  if (!filter || !saveOpenedFilter()) return;
  mDataWatch = connect(filter, &Filter::dataChanged, this, &BoxFilterEditorWidget::initializeBoxEditorWidget);
  initializeBoxEditorWidget();
}

void BoxFilterEditorWidget::initializeBoxEditorWidget() {
  const Filter* filter = getFilter();
  if (!filter) return;
  const QVariantList data = filter->getFilterData().toList();
  bool strict = true;
  // Data too short to hold the strict flag gets a default box around the build's centre, a tenth
  // of its extent to each side: centre 50 and extent 20 give corners 48 and 52. Strict is then on.
  if (data.size() <= BoxFilterData::cStrictIndex) {
    const Wm4::Box3<float> build = mBoxEnvironment.buildBox ? mBoxEnvironment.buildBox() : Wm4::Box3<float>();
    Wm4::Vector3<float> minimum, maximum;
    for (int axis = 0; axis < 3; ++axis) {
      // In double: a build near the float range would overflow.
      const double tenth = double(build.Extent[axis]) / 10.0;
      minimum[axis] = BoxFilterData::Narrowed(double(build.Center[axis]) - tenth);
      maximum[axis] = BoxFilterData::Narrowed(double(build.Center[axis]) + tenth);
    }
    setBox(minimum, maximum);
  } else {
    // When the corners cannot be read the fields keep their values, while the strict flag is still
    // taken from the data.
    setBoxFromData(data);
    strict = data[BoxFilterData::cStrictIndex].toBool();
  }
  mForm->strictCheckBox->setChecked(strict);
}

void BoxFilterEditorWidget::setBoxFromData(const QVariantList& data) {
  Wm4::Vector3<float> minimum, maximum;
  if (BoxFilterData::ReadCorners(data, minimum, maximum)) setBox(minimum, maximum);
}

void BoxFilterEditorWidget::setBox(const Wm4::Vector3<float>& minimum, const Wm4::Vector3<float>& maximum) {
  const int decimals = DecimalsOf(buildUnit());
  const double step = std::pow(10.0, -decimals);
  blockFieldSignals(true);
  // Decimals come before values, because setValue rounds to the decimals in force.
  for (QDoubleSpinBox* field : mFields) field->setDecimals(decimals);
  for (int axis = 0; axis < 3; ++axis) {
    // In double: the sum of two corners near the float range overflows.
    const double low = minimum[axis];
    const double high = maximum[axis];
    QDoubleSpinBox* centreField = mFields[axis];
    QDoubleSpinBox* sizeField = mFields[axis + 3];
    centreField->setValue((low + high) * 0.5);
    // Read back after rounding, and the size is measured from this centre to the farther corner.
    // With one decimal, corners 0 and 0.25 give centre 0.1 and size 0.3; the plain size 0.25 would
    // end at 0.225 and cut the upper corner off.
    const double centre = centreField->value();
    const double asked = 2.0 * std::max(std::fabs(centre - low), std::fabs(high - centre));
    // With no decimals, corners 0 and 2.2 give centre 1 and an asked size of 2.4, which the field
    // rounds to 2. The step below makes it 3, so the box runs from -0.5 to 2.5 and holds both
    // corners.
    sizeField->setValue(asked);
    // A size rounded down would leave a corner outside: one unit of the
    // last decimal more. A shortfall within the single precision the
    // corners were read in is no shortfall, or every stored box would grow.
    if (asked - sizeField->value() > asked * FLT_EPSILON * 4.0)
      sizeField->setValue(sizeField->value() + step);
  }
  blockFieldSignals(false);
  updateCubeFromSpinBoxes();
}

QVariantList BoxFilterEditorWidget::getBoxFilterData() const {
  Wm4::Vector3<double> minimum, maximum;
  for (int axis = 0; axis < 3; ++axis) {
    // The inverse of setBox, worked out in double: centre 10 and size 4 give corners 8 and 12. It
    // reads the fields, so a dragged box is stored as rounded there.
    const double centre = mFields[axis]->value();
    const double half = mFields[axis + 3]->value() / 2.0;
    minimum[axis] = centre - half;
    maximum[axis] = centre + half;
  }
  return BoxFilterData::Make(minimum, maximum, mForm->strictCheckBox->isChecked(), buildUnit());
}

void BoxFilterEditorWidget::updateCubeFromSpinBoxes() {
  qz::qzGenericTransformation<float>& transform = mCube->editLocalTransform(true);
  transform.SetTranslate(Wm4::Vector3<float>(float(mFields[0]->value()), float(mFields[1]->value()),
                                             float(mFields[2]->value())));
  // The cube's scale is half the size, so a size of 4 becomes a scale of 2;
  // updateSpinBoxesFromCube doubles it again.
  transform.SetScale(Wm4::Vector3<float>(float(mFields[3]->value() / 2.0), float(mFields[4]->value() / 2.0),
                                         float(mFields[5]->value() / 2.0)));
}

void BoxFilterEditorWidget::updateSpinBoxesFromCube() {
  const qz::qzGenericTransformation<float>& transform = mCube->getLocalTransform();
  // A transformation not kept as rotation and scale has no separate scale to read; it counts as 1,
  // which shows as size 2.
  const Wm4::Vector3<float> scale = transform.IsRSMatrix() ? transform.GetScale() : Wm4::Vector3<float>(1, 1, 1);
  // Unblocked, the first setValue would write the cube from fields that are only partly updated,
  // undoing the drag on the other axes.
  blockFieldSignals(true);
  for (int axis = 0; axis < 3; ++axis) {
    mFields[axis]->setValue(transform.GetTranslate()[axis]);
    mFields[axis + 3]->setValue(2.0 * double(scale[axis]));
  }
  blockFieldSignals(false);
}

void BoxFilterEditorWidget::onManipulatorMotion(qz::qzGizmoNode* node) {
  if (node && node == mGizmo.get()) updateSpinBoxesFromCube();
}

void BoxFilterEditorWidget::on_xSpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }
void BoxFilterEditorWidget::on_ySpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }
void BoxFilterEditorWidget::on_zSpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }
void BoxFilterEditorWidget::on_lSpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }
void BoxFilterEditorWidget::on_wSpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }
void BoxFilterEditorWidget::on_hSpinBox_valueChanged(double) { updateCubeFromSpinBoxes(); }

void BoxFilterEditorWidget::updateGizmo() {
  // Qt has already changed isVisible() when show() or hide() delivers its event, so both handlers
  // can call this and get the new state. Hidden, the manipulator has neither a target nor a mode.
  mGizmo->setReferenceObject(isVisible() ? mCube.get() : nullptr);
  mGizmo->setEnabledAxis(qz::GIZMO_TRANSLATE, cAllAxes);
  mGizmo->setEnabledAxis(qz::GIZMO_SCALE, cAllAxes);
  if (!isVisible())
    mGizmo->setMode(qz::GIZMO_NONE);
  else
    mGizmo->setMode(mForm->scale->isChecked() ? qz::GIZMO_SCALE : qz::GIZMO_TRANSLATE);
}

void BoxFilterEditorWidget::on_location_clicked() { updateGizmo(); }
void BoxFilterEditorWidget::on_scale_clicked() { updateGizmo(); }

void BoxFilterEditorWidget::showEvent(QShowEvent* event) {
  if (Behavior* behavior = mBoxEnvironment.behavior ? mBoxEnvironment.behavior() : nullptr)
    behavior->setPickingMode(Behavior::BoxFilterPicking);
  if (qz::qzGizmoController* controller = mBoxEnvironment.manipulators ? mBoxEnvironment.manipulators() : nullptr)
    controller->install3DManipulatorMotionListener(this);
  updateGizmo();
  mCube->setCullingMode(qz::qzSpatial::CULL_DYNAMIC);
  CommonEditorWidget::showEvent(event);
}

void BoxFilterEditorWidget::hideEvent(QHideEvent* event) {
  // Undoes showEvent step by step. Picking returns to selection whatever mode was active before
  // the editor was shown.
  if (Behavior* behavior = mBoxEnvironment.behavior ? mBoxEnvironment.behavior() : nullptr)
    behavior->setPickingMode(Behavior::SelectionPicking);
  if (qz::qzGizmoController* controller = mBoxEnvironment.manipulators ? mBoxEnvironment.manipulators() : nullptr)
    controller->uninstall3DManipulatorMotionListener(this);
  updateGizmo();
  mCube->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  CommonEditorWidget::hideEvent(event);
}

void BoxFilterEditorWidget::on_validButton_clicked() {
  const Filter* filter = getFilter();
  if (!filter) return;
  const QVariant data = getBoxFilterData();
  // Unchanged data runs no update action. The filter is not touched after the commit, since
  // listeners to the update may change the tree.
  if (data != filter->getFilterData()) commitFilterUpdate(data, filter->isInverted());
  hide();
  emit editingFinished();
}

void BoxFilterEditorWidget::on_cancelButton_clicked() {
  // The update announces the data even when it is the same, which brings
  // the cube and the fields back.
  if (cancelToOpenedFilter(Filter::BoxFilter)) return;
  hide();
  emit editingFinished();
}

// A checked button means collapsed, and a click has already toggled it when this runs.
void BoxFilterEditorWidget::on_sizeButton_clicked() { setExpanded(!mForm->sizeButton->isChecked()); }

void BoxFilterEditorWidget::setExpanded(bool full) {
  mForm->ExtentFrame->setVisible(full);
  mForm->centerFrame->setVisible(full);
  mForm->mainContent->setVisible(full);
  mForm->sizeButton->setChecked(!full);
  if (full) {
    // The hint is taken after the frames are shown again, as it depends on which are visible.
    // Equal minimum and maximum fix the size.
    setMinimumSize(sizeHint());
    setMaximumSize(sizeHint());
    return;
  }
  const QLayout* layout = mForm->mainFrame->layout();
  const QMargins margins = layout->contentsMargins();
  // Only header and footer remain, hence a single spacing. Heights 30 and 40, spacing 6 and
  // margins 9 and 9 give 30 + 40 + 6 + 18 + 12 = 106.
  const int height = mForm->headerFrame->height() + mForm->footerFrame->height() + layout->spacing() +
                     margins.top() + margins.bottom() + cCollapsedAllowance;
  setMinimumSize(width(), height);
  setMaximumSize(width(), height);
}

void BoxFilterEditorWidget::blockFieldSignals(bool block) {
  // Blocking is a flag, not a count: a nested call with false would release the signals while the
  // outer caller still relies on the block.
  for (QDoubleSpinBox* field : mFields) field->blockSignals(block);
}

ofUnit::Unit BoxFilterEditorWidget::buildUnit() const {
  return mBoxEnvironment.buildUnit ? mBoxEnvironment.buildUnit() : ofUnit::U_Millimeter;
}

} // namespace kv::client
