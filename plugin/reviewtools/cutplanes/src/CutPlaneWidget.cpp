/*
 * Builds the cut plane editor and keeps the numeric fields, the edited plane's transformation and
 * the undo history in step. The plane is known by mContentId, which follows the context's editing
 * id, and its model is looked up by that id when needed. Field values reach the model at once
 * through updateCutPlane and become one undo step when the commit timer fires; changes from
 * elsewhere return through the model's signals to onCutPlaneParametersChanged. While the camera
 * link is on, cameraMoving writes the plane instead. A waiting step must be flushed before
 * mContentId changes, because it is written for the current id.
 */
#include <LumerisPlugin/CutPlaneWidget.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/CutPlaneLookup.h>
#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/CutPlaneObject.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/ShadowWidget.h>

#include "UnitSuffix.h"

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/SelectionServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzGlView/qzMovableObject.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::client {

/// The widget's controls, by the object names the slots bind to.
struct CutPlaneWidgetForm {
  // Plain pointers: every control is a child of the widget given to setupUi, so Qt's parent chain
  // deletes them, not this struct.
  QFrame* headerFrame = nullptr;
  QLabel* editorLabel = nullptr;
  QCheckBox* editorCheckbox = nullptr;
  QCheckBox* linkToCameraCheckBox = nullptr;
  QFrame* gapFrame = nullptr;
  QSlider* gapSlider = nullptr;
  // Distance from the camera to the linked plane, in millimetres whatever the build unit is.
  QDoubleSpinBox* nearSpinBox = nullptr;
  QFrame* locationFrame = nullptr;
  QFrame* rotationFrame = nullptr;
  QFrame* actionsFrame = nullptr;
  // X, Y and Z of the plane's origin, in build units; updateUnits sets their suffix, decimals and
  // range.
  QDoubleSpinBox* mL[3] = {};
  // Angles in whole degrees about X, Y and Z, combined as Rx * Ry * Rz.
  QDoubleSpinBox* mR[3] = {};
  QPushButton* flipButton = nullptr;
  QPushButton* moveToSelectionButton = nullptr;

  void setupUi(QWidget* widget);
};

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CutPlaneWidget", text); }

// The object name is functional: connectSlotsByName, the style sheet selectors and the findChild
// lookups all match on it, so renaming a control can silently disconnect its slot.
template <class T> T* named(QWidget* parent, const char* name) {
  auto* child = new T(parent);
  child->setObjectName(QString::fromLatin1(name));
  return child;
}

// Passing the widget to the layout's constructor installs the layout, so widgets added later are
// parented and arranged without a setLayout call.
template <class L> L* layoutOf(QWidget* widget, int spacing, int margin) {
  auto* layout = new L(widget);
  layout->setSpacing(spacing);
  layout->setContentsMargins(margin, margin, margin, margin);
  return layout;
}

// Fills one row with a label and its box. The row must not have a layout yet, as this installs
// one.
QDoubleSpinBox* coordinateBox(QWidget* row, const char* name, const char* label) {
  auto* layout = layoutOf<QHBoxLayout>(row, 6, 0);
  auto* text = new QLabel(tr(label), row);
  text->setFixedWidth(26);
  text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* box = named<QDoubleSpinBox>(row, name);
  box->setDecimals(0);
  box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  box->setAccelerated(false);
  // The value is reported when typing ends, not at each digit: entering 125 gives one change
  // instead of 1, 12 and 125, so the plane does not jump through the partial numbers.
  box->setKeyboardTracking(false);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(text);
  layout->addWidget(box);
  return box;
}

/// A frame with a title label, its rows laid out below it.
QFrame* titledFrame(QWidget* parent, const char* name, const char* titleName, const char* title,
                    QVBoxLayout*& layout) {
  auto* frame = named<QFrame>(parent, name);
  // The layout is handed back through the reference so that the caller can append rows under the
  // title.
  layout = layoutOf<QVBoxLayout>(frame, 6, 9);
  auto* label = named<QLabel>(frame, titleName);
  label->setText(tr(title));
  layout->addWidget(label);
  return frame;
}

constexpr double cDegrees = 180.0 / 3.14159265358979323846;
// Quiet time after the last field edit before the edits are recorded as one undo step.
constexpr int cCommitDelayMs = 750;

/// Decimals of the location fields by build unit: a tenth of a millimetre
/// at most is lost when a field is written back.
int locationDecimals(ofUnit::Unit unit) {
  // The last digit shown stands for one millimetre in each listed unit: 1234 mm reads 123.4 in
  // centimetres and 12.34 in decimetres.
  switch (unit) {
  case ofUnit::U_Millimeter: return 0;
  case ofUnit::U_Centimeter: return 1;
  case ofUnit::U_Decimeter: return 2;
  default: return 3;
  }
}

QString unitText(ofUnit::Unit unit) {
  // UnitSuffix must return a valid string, as its first character is read here. An empty suffix
  // skips the translation lookup.
  const char* suffix = UnitSuffix(unit);
  return *suffix ? tr(suffix) : QString();
}

} // namespace

void CutPlaneWidgetForm::setupUi(QWidget* widget) {
  widget->setObjectName(QStringLiteral("CutPlaneWidget"));
  widget->resize(457, 506);
  widget->setWindowTitle(tr("CutPlaneWidget"));
  widget->setStyleSheet(QStringLiteral(
      "#widget_Tx, #widget_Rx { border: none; border-left: 3px solid #99365E; }\n"
      "#widget_Ty, #widget_Ry { border: none; border-left: 3px solid #4D734B; }\n"
      "#widget_Tz, #widget_Rz { border: none; border-left: 3px solid #4E43BF; }\n"
      "QCheckBox#enableCutPlane::indicator { width: 24px; height: 24px; }\n"
      "QCheckBox#enableCutPlane::indicator:unchecked { image: url(:/icons/icons/cutting_off.png); }\n"
      "QCheckBox#enableCutPlane::indicator:checked { image: url(:/icons/icons/cutting_on.png); }"));
  auto* outer = layoutOf<QVBoxLayout>(widget, 0, 0);
  auto* background = named<QFrame>(widget, "backgroundFrame");
  background->setProperty("class", QStringLiteral("popupEditor"));
  outer->addWidget(background);
  auto* column = layoutOf<QVBoxLayout>(background, 0, 0);

  headerFrame = named<QFrame>(background, "headerFrame");
  auto* header = layoutOf<QHBoxLayout>(headerFrame, 6, 9);
  auto* title = named<QLabel>(headerFrame, "label_10");
  title->setText(tr("Cut plane editor"));
  title->setStyleSheet(QStringLiteral("font-size:12pt;"));
  auto* cancel = named<QPushButton>(headerFrame, "cancelButton");
  cancel->setProperty("class", QStringLiteral("iconButton"));
  cancel->setIcon(QIcon(QStringLiteral(":/icons/icons/close.png")));
  cancel->setIconSize(QSize(20, 20));
  cancel->setMinimumSize(28, 28);
  cancel->setMaximumWidth(28);
  header->addWidget(title);
  header->addStretch();
  header->addWidget(cancel);
  column->addWidget(headerFrame);

  auto* scroll = named<QScrollArea>(background, "scrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the contents take the width of the scroll area, so the rows stretch with the editor and
  // only scroll when they do not fit.
  scroll->setWidgetResizable(true);
  auto* contents = named<QWidget>(scroll, "scrollAreaWidgetContents");
  auto* rows = layoutOf<QVBoxLayout>(contents, 6, 0);
  scroll->setWidget(contents);
  column->addWidget(scroll);

  auto* buttons = named<QFrame>(contents, "buttonsFrame");
  auto* buttonsLayout = layoutOf<QHBoxLayout>(buttons, 15, 9);
  auto* switchRow = named<QWidget>(buttons, "widget_3");
  auto* switchLayout = layoutOf<QHBoxLayout>(switchRow, 6, 0);
  editorLabel = named<QLabel>(switchRow, "editorLabel");
  editorCheckbox = named<QCheckBox>(switchRow, "editorCheckbox");
  editorCheckbox->setProperty("class", QStringLiteral("switch"));
  switchLayout->addWidget(editorLabel);
  switchLayout->addStretch();
  switchLayout->addWidget(editorCheckbox);
  buttonsLayout->addWidget(switchRow);
  rows->addWidget(buttons);

  auto* cameraRow = named<QWidget>(contents, "widget_2");
  auto* cameraLayout = layoutOf<QHBoxLayout>(cameraRow, 15, 9);
  auto* cameraLabel = named<QLabel>(cameraRow, "label");
  cameraLabel->setText(tr("Linked to the camera"));
  auto* cameraSwitch = named<QWidget>(cameraRow, "widget");
  auto* cameraSwitchLayout = layoutOf<QHBoxLayout>(cameraSwitch, 6, 0);
  cameraSwitchLayout->addWidget(named<QLabel>(cameraSwitch, "label_11"));
  cameraSwitchLayout->addStretch();
  linkToCameraCheckBox = named<QCheckBox>(cameraSwitch, "linkToCameraCheckBox");
  linkToCameraCheckBox->setProperty("class", QStringLiteral("switch"));
  cameraSwitchLayout->addWidget(linkToCameraCheckBox);
  cameraLayout->addWidget(cameraLabel);
  cameraLayout->addWidget(cameraSwitch);
  rows->addWidget(cameraRow);

  gapFrame = named<QFrame>(contents, "gapFrame");
  auto* gapLayout = layoutOf<QHBoxLayout>(gapFrame, 15, 9);
  auto* gapLabel = named<QLabel>(gapFrame, "label_12");
  gapLabel->setText(tr("Gap"));
  gapLabel->setMaximumWidth(50);
  gapSlider = named<QSlider>(gapFrame, "gapSlider");
  gapSlider->setOrientation(Qt::Horizontal);
  gapSlider->setRange(1, 10000);
  gapSlider->setValue(10);
  nearSpinBox = named<QDoubleSpinBox>(gapFrame, "nearSpinBox");
  nearSpinBox->setDecimals(0);
  // Starting bounds only; updateUnits replaces them with bounds taken from the build once its box
  // is known.
  nearSpinBox->setRange(10, 10000);
  nearSpinBox->setValue(100);
  nearSpinBox->setSuffix(QStringLiteral(" mm"));
  gapLayout->addWidget(gapLabel);
  gapLayout->addWidget(gapSlider);
  gapLayout->addWidget(nearSpinBox);
  rows->addWidget(gapFrame);

  // The arrays run in parallel, index 0 to 2 for X, Y and Z. The row names must match the
  // selectors in the style sheet above, which give each axis its coloured edge.
  const char* const locationRows[] = {"widget_Tx", "widget_Ty", "widget_Tz"};
  const char* const locationNames[] = {"mLX", "mLY", "mLZ"};
  const char* const locationLabels[] = {"X ", "Y ", "Z "};
  const char* const rotationRows[] = {"widget_Rx", "widget_Ry", "widget_Rz"};
  const char* const rotationNames[] = {"mRX", "mRY", "mRZ"};
  const char* const rotationLabels[] = {"Rx", "Ry", "Rz"};
  QVBoxLayout* locationLayout = nullptr;
  QVBoxLayout* rotationLayout = nullptr;
  locationFrame = titledFrame(contents, "locationFrame", "label_13", "Location", locationLayout);
  rotationFrame = titledFrame(contents, "rotationFrame", "label_14", "Rotation", rotationLayout);
  for (int i = 0; i < 3; ++i) {
    auto* locationRow = named<QWidget>(locationFrame, locationRows[i]);
    mL[i] = coordinateBox(locationRow, locationNames[i], locationLabels[i]);
    locationLayout->addWidget(locationRow);
    auto* rotationRow = named<QWidget>(rotationFrame, rotationRows[i]);
    mR[i] = coordinateBox(rotationRow, rotationNames[i], rotationLabels[i]);
    // Wide enough for each angle the refresh can compute: atan2 stays within 180 degrees either
    // way and asin within 90, so setValue does not clamp them.
    mR[i]->setRange(-180, 180);
    mR[i]->setSuffix(QStringLiteral("°"));
    rotationLayout->addWidget(rotationRow);
  }
  mL[1]->setMinimum(-180);
  rows->addWidget(locationFrame);
  rows->addWidget(rotationFrame);

  QVBoxLayout* actionsLayout = nullptr;
  actionsFrame = titledFrame(contents, "actionsFrame", "label_2", "Actions", actionsLayout);
  flipButton = named<QPushButton>(actionsFrame, "flipButton");
  flipButton->setText(tr("FLIP"));
  moveToSelectionButton = named<QPushButton>(actionsFrame, "moveToSelectionButton");
  moveToSelectionButton->setText(tr("MOVE TO SELECTION CENTER"));
  for (QPushButton* button : {flipButton, moveToSelectionButton})
    button->setProperty("class", QStringLiteral("raisedButton"));
  actionsLayout->addWidget(flipButton);
  actionsLayout->addWidget(moveToSelectionButton);
  rows->addWidget(actionsFrame);
  rows->addStretch();
}

// Uses the application's environment but replaces its session lookup with the given pointer. The
// lambda keeps that raw pointer, so the session must outlive the widget.
CutPlaneWidget::CutPlaneWidget(kal::qzDMIApplication* application, Session* session, QWidget* parent,
                               Qt::WindowFlags flags)
    : CutPlaneWidget(application,
                     [application, session] {
                       CutPlaneEnvironment environment = CutPlaneEnvironment::FromApplication(application);
                       environment.session = [session] { return session; };
                       return environment;
                     }(),
                     parent, flags) {}

// The environment's optional functions may be unset and are tested before use, but findModel and
// pushUpdate are called unconditionally. The application is not owned and is used again in the
// destructor, so it must still exist then.
CutPlaneWidget::CutPlaneWidget(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment,
                               QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags), qz::qzCameraMovementListener(100),
      mForm(std::make_unique<CutPlaneWidgetForm>()), mApplication(application), mEnvironment(environment),
      mCommitTimer(new QTimer()) {
  mForm->setupUi(getCentralWidget());
  // Must follow setupUi: slots are bound by matching on_<object name>_<signal> against children
  // that already exist. The values set in setupUi therefore do not trigger any slot.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setBackgroundFrameClass(QStringLiteral("popupEditor"));
  if (qApp) setStyleSheet(qApp->styleSheet());

  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setAnchorObject(mForm->headerFrame, this);
  mMover->setExpandOnDlbClick(false);
  // Stays disabled until a selection or annotation signal reaches onSelectionSyncDone, which
  // decides whether there is something to move to.
  mForm->moveToSelectionButton->setEnabled(false);

  mCommitTimer->setInterval(cCommitDelayMs);
  connect(mCommitTimer, &QTimer::timeout, this, &CutPlaneWidget::onTimeout);

  if (KevranePlugin* plugin = KevranePlugin::FromApplication(application)) {
    ServicesInterface* services = plugin->editServicesInterface();
    if (services && services->mSelectionServices)
      connect(services->mSelectionServices, &SelectionServicesInterface::selectionSyncDone, this,
              &CutPlaneWidget::onSelectionSyncDone);
    // Annotation changes share the selection handler because the button's text and enabled state
    // depend on both kinds of selection.
    if (AnnotationViewManager* annotations = plugin->editAnnotationViewManager()) {
      connect(annotations, &AnnotationViewManager::selectedAnnotationChanged, this,
              &CutPlaneWidget::onSelectionSyncDone);
      connect(annotations, &AnnotationViewManager::selectedApplicationAnnotationChanged, this,
              &CutPlaneWidget::onSelectionSyncDone);
    }
  }
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    connect(context, &ContextInterface::editingCutPlaneIdChanged, this, &CutPlaneWidget::onEditingCutPlaneIdChanged);
  if (kal::KalNavigationManager* navigation = application ? application->getNavigationManager() : nullptr)
    navigation->installMovementListener(this);

  mShadow = std::make_unique<ShadowWidget>(this);
  // An explicit hide keeps the editor closed when its parent is shown; otherwise Qt would show
  // this child along with it.
  hide();
  // Sets the first layout by hand: the box is unchecked, so the gap row is hidden and the
  // location, rotation and action rows stay available.
  on_linkToCameraCheckBox_clicked();
  resize(300, 488);
}

CutPlaneWidget::~CutPlaneWidget() {
  // The navigation manager was given a raw pointer to this widget, so it has to be removed before
  // the widget goes away.
  if (kal::KalNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr)
    navigation->removeMovementListener(this);
  // The timer was created without a parent, so nothing else deletes it.
  delete mCommitTimer;
}

CutPlaneModel* CutPlaneWidget::findModel() const { return mEnvironment.findModel(mContentId); }

// Switches the editor to another plane, or closes it when the id is empty. Everything owed to the
// old plane happens while mContentId still names it; only then is the id replaced and the new
// model bound.
void CutPlaneWidget::onEditingCutPlaneIdChanged(const kv::asset::tContentId& pContentId) {
  // Also ends the round trip on closing: hide() runs closeEditor, which sets the empty id again,
  // and that call stops here.
  if (pContentId == mContentId) return;
  if (!mContentId.isEmpty()) {
    // A burst of edits still waiting keeps its undo step.
    flushPendingCommit();
    // Disconnected before the cut is stopped, so the old model's isCuttingChanged no longer
    // refreshes the fields.
    if (mModel) disconnect(mModel, nullptr, this, nullptr);
    mModel = nullptr;
    stopCuttingUnlessKept();
  }
  mContentId = pContentId;
  if (!mContentId.isEmpty()) {
    CutPlaneModel* model = findModel();
    if (!model) return;
    // The same switch has two meanings: for a consultation plane it controls keepActive, for other
    // planes the cut itself.
    mForm->editorLabel->setText(model->property("consultationCutPlane").toBool()
                                    ? QCoreApplication::translate("", "Stay active after editor closing")
                                    : QCoreApplication::translate("", "Cutting activated"));
    mForm->editorCheckbox->show();
    // Each newly edited plane starts unlinked. setChecked does not emit clicked, so the slot is
    // called by hand to update the rows and the plane's object.
    mForm->linkToCameraCheckBox->setChecked(false);
    on_linkToCameraCheckBox_clicked();
    mModel = model;
    connect(model, &CutPlaneModel::transformationChanged, this, &CutPlaneWidget::onCutPlaneParametersChanged);
    connect(model, &CutPlaneModel::isCuttingChanged, this, &CutPlaneWidget::onCutPlaneParametersChanged);
  }
  if (!mContentId.isEmpty())
    QTimer::singleShot(0, this, &CutPlaneWidget::computeEditorPosition);
  else
    hide();
  onCutPlaneParametersChanged();
  // The starting point for the next undo step is read back from the controls, in the same way as
  // onTimeout reads the new value, so both carry the fields' rounding.
  mLastCommittedTransformation = transformationFromControls();
}

// Copies the model into the controls. A refresh caused by updateCutPlane itself is skipped once,
// since the fields are already the source of that matrix and rewriting them would disturb the
// user's entry.
void CutPlaneWidget::onCutPlaneParametersChanged() {
  if (mIgnoreNextRefresh) {
    mIgnoreNextRefresh = false;
    return;
  }
  const CutPlaneModel* model = findModel();
  if (!model) return;
  // setValue would emit valueChanged as if the user had typed, at a moment when some fields hold
  // new values and others old ones. Blocking the signals keeps such a mixed matrix away from the
  // model.
  QWidget* blocked[] = {mForm->mL[0], mForm->mL[1], mForm->mL[2], mForm->mR[0],
                        mForm->mR[1], mForm->mR[2], mForm->editorCheckbox};
  for (QWidget* widget : blocked) widget->blockSignals(true);
  mForm->editorCheckbox->setChecked(model->property("consultationCutPlane").toBool()
                                        ? model->property("keepActive").toBool()
                                        : model->getIsCutting());
  const QMatrix4x4& m = model->getTransformation();
  // For R = Rx * Ry * Rz, the entry in row 0, column 2 is sin(ry), and the other two angles follow
  // from entries scaled by cos(ry). Example: rows (0 1 0), (0 0 1), (1 0 0) give ry = 0, rx =
  // atan2(-1, 0) = -90 and rz = atan2(-1, 0) = -90 degrees.
  const double e = m(0, 2);
  double rx = 0.0, ry = 0.0, rz = 0.0;
  // At ry = 90 degrees cos(ry) is 0 and the general formulas have nothing to divide the turn by.
  // Only rx + rz is determined, so rz stays 0 and rx takes the whole sum: 30 and 20 come back as
  // 50 and 0. The comparison also keeps asin away from values above 1 caused by rounding.
  if (e >= 1.0) {
    ry = M_PI / 2;
    rx = std::atan2(m(1, 0), m(1, 1));
  } else if (e > -1.0) {
    ry = std::asin(e);
    rx = std::atan2(-m(1, 2), m(2, 2));
    rz = std::atan2(-m(0, 1), m(0, 0));
  } else {
    // At -90 degrees only rx - rz is determined; atan2 yields rz - rx, hence the minus sign.
    // Angles of 30 and 20 come back as 10 and 0.
    ry = -M_PI / 2;
    rx = -std::atan2(m(1, 0), m(1, 1));
  }
  for (int i = 0; i < 3; ++i) mForm->mL[i]->setValue(m(i, 3));
  mForm->mR[0]->setValue(rx * cDegrees);
  mForm->mR[1]->setValue(ry * cDegrees);
  mForm->mR[2]->setValue(rz * cDegrees);
  for (QWidget* widget : blocked) widget->blockSignals(false);
}

// The inverse of the refresh: builds the rotation and origin from the fields. It reads rounded
// values, so it returns what the fields show, not necessarily what the model last held.
QMatrix4x4 CutPlaneWidget::transformationFromControls() const {
  const float toRadians = float(M_PI / 180.0);
  const float a = float(mForm->mR[0]->value()) * toRadians;
  const float b = float(mForm->mR[1]->value()) * toRadians;
  const float c = float(mForm->mR[2]->value()) * toRadians;
  const QMatrix3x3 rx(std::array<float, 9>{1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}.data());
  const QMatrix3x3 ry(std::array<float, 9>{std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)}.data());
  const QMatrix3x3 rz(std::array<float, 9>{std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1}.data());
  // The order must match the decomposition in onCutPlaneParametersChanged; another order would
  // make the angles change when a matrix is written and read back.
  const QMatrix3x3 r = rx * (ry * rz);
  // Starts as the identity, so the bottom row stays 0 0 0 1 and only the rotation and origin need
  // filling.
  QMatrix4x4 result;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) result(row, column) = r(row, column);
    result(row, 3) = float(mForm->mL[row]->value());
  }
  return result;
}

// Applies the fields to the model immediately for a live view, while the undo step waits for the
// timer. Nothing happens when pUseWidget is false, no plane is edited or the model is gone.
void CutPlaneWidget::updateCutPlane(bool pUseWidget) {
  if (!pUseWidget || mContentId.isEmpty()) return;
  CutPlaneModel* model = findModel();
  if (!model) return;
  const QMatrix4x4 matrix = transformationFromControls();
  // The model signals only a new matrix: the flag is set only when one
  // comes, or it would swallow the next outside change.
  if (model->getTransformation() != matrix) {
    mIgnoreNextRefresh = true;
    model->setTransformation(matrix);
  }
  // start() restarts a running timer, so a burst becomes one step: edits at 0, 300 and 600 ms are
  // recorded together at about 1350 ms.
  mCommitTimer->start();
}

void CutPlaneWidget::onTimeout() {
  // A plane removed meanwhile gets no step: it would change nothing.
  if (!mContentId.isEmpty() && findModel()) {
    const QMatrix4x4 matrix = transformationFromControls();
    // The model already holds the new matrix by now, so the value to undo to has to be passed
    // along explicitly.
    const QVariant old = QVariant::fromValue(mLastCommittedTransformation);
    pushUpdate(QByteArrayLiteral("transformation"), QVariant::fromValue(matrix), &old);
    mLastCommittedTransformation = matrix;
  }
  // The timer repeats by default; without this the same step would be pushed again after every
  // interval.
  mCommitTimer->stop();
}

void CutPlaneWidget::flushPendingCommit() {
  // An active timer is the only sign of unrecorded edits, so calling this twice does not record a
  // second step.
  if (mCommitTimer->isActive()) onTimeout();
}

void CutPlaneWidget::pushUpdate(const QByteArray& property, const QVariant& value, const QVariant* oldValue) {
  mEnvironment.pushUpdate(mContentId, property, value, oldValue);
}

void CutPlaneWidget::on_editorCheckbox_clicked() {
  CutPlaneModel* model = mContentId.isEmpty() ? nullptr : findModel();
  if (!model) return;
  if (model->property("consultationCutPlane").toBool()) {
    // keepActive is toggled on the model directly and creates no undo step. No signal connected
    // here reports it, so the refresh that follows is called by hand to bring the checkbox in
    // line.
    model->setProperty("keepActive", !model->property("keepActive").toBool());
    onCutPlaneParametersChanged();
    return;
  }
  pushUpdate(QByteArrayLiteral("isCutting"), mForm->editorCheckbox->isChecked(), nullptr);
}

void CutPlaneWidget::on_flipButton_clicked() {
  const CutPlaneModel* model = mContentId.isEmpty() ? nullptr : findModel();
  if (!model) return;
  QMatrix4x4 matrix = model->getTransformation();
  // Column 0 is the plane's normal. Negating it swaps the side that is cut, while column 3 keeps
  // the plane through the same point.
  matrix.setColumn(0, -matrix.column(0));
  pushUpdate(QByteArrayLiteral("transformation"), QVariant::fromValue(matrix), nullptr);
}

// With exactly one annotation selected the plane takes over its position and orientation.
// Otherwise, two or more annotations included, it moves to the centre of the selection box and
// keeps its orientation.
void CutPlaneWidget::on_moveToSelectionButton_clicked() {
  const CutPlaneModel* model = mContentId.isEmpty() ? nullptr : findModel();
  if (!model) return;
  const std::vector<std::uint32_t> annotations =
      mEnvironment.selectedAnnotations ? mEnvironment.selectedAnnotations() : std::vector<std::uint32_t>();
  QMatrix4x4 matrix = model->getTransformation();
  if (annotations.size() == 1) {
    Wm4::Vector3<float> position;
    Wm4::Matrix4<float> placement;
    if (!mEnvironment.annotationPlacement || !mEnvironment.annotationPlacement(annotations.front(), position, placement))
      return;
    // The placement stores its axes as rows, the plane as columns. Row 2 becomes the normal in
    // column 0, and rows 0 and 1 become the in-plane axes. The shift is cyclic, so the handedness
    // is kept.
    const int sourceRows[3] = {2, 0, 1};
    for (int column = 0; column < 3; ++column)
      for (int row = 0; row < 3; ++row) matrix(row, column) = placement(sourceRows[column], row);
    for (int row = 0; row < 3; ++row) matrix(row, 3) = position[row];
  } else {
    Wm4::Box3<float> box;
    if (!mEnvironment.selectionBox || !mEnvironment.selectionBox(box)) return;
    for (int row = 0; row < 3; ++row) matrix(row, 3) = box.Center[row];
  }
  pushUpdate(QByteArrayLiteral("transformation"), QVariant::fromValue(matrix), nullptr);
}

// Keeps the button's text and state in line with the choice on_moveToSelectionButton_clicked
// makes: exactly one annotation wins over any other selection.
void CutPlaneWidget::onSelectionSyncDone() {
  const std::size_t annotations = mEnvironment.selectedAnnotations ? mEnvironment.selectedAnnotations().size() : 0;
  if (annotations == 1) {
    mForm->moveToSelectionButton->setText(tr("MOVE TO ANNOTATION CENTER"));
    mForm->moveToSelectionButton->setEnabled(true);
    return;
  }
  mForm->moveToSelectionButton->setText(tr("MOVE TO SELECTION CENTER"));
  mForm->moveToSelectionButton->setEnabled(mEnvironment.hasSelection && mEnvironment.hasSelection());
}

void CutPlaneWidget::on_linkToCameraCheckBox_clicked() {
  const bool linked = mForm->linkToCameraCheckBox->isChecked();
  for (QWidget* frame : {static_cast<QWidget*>(mForm->actionsFrame), static_cast<QWidget*>(mForm->locationFrame),
                         static_cast<QWidget*>(mForm->rotationFrame)})
    frame->setVisible(!linked);
  mForm->gapFrame->setVisible(linked);
  // Places the plane at once instead of waiting for the next camera movement.
  if (linked) cameraMoving();
  CutPlaneManager* manager = mEnvironment.manager ? mEnvironment.manager() : nullptr;
  if (CutPlaneObject* object = manager ? manager->findCutPlaneObject(mContentId) : nullptr)
    object->setLinkedToCamera(linked);
}

// Puts the plane in front of the camera, facing it. This goes straight to the model without an
// undo step; the model's signal then updates the hidden fields.
void CutPlaneWidget::cameraMoving() {
  if (!mForm->linkToCameraCheckBox->isChecked()) return;
  CutPlaneModel* model = findModel();
  const qz::qzEngineInterface* engine = mEnvironment.engine ? mEnvironment.engine() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!model || !camera) return;
  const ofUnit::Unit unit = mEnvironment.buildUnit ? mEnvironment.buildUnit() : ofUnit::U_Millimeter;
  // The gap is typed in millimetres but the camera works in build units: 100 mm becomes 0.1 in a
  // metre build.
  const double gap = mForm->nearSpinBox->value() * ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Millimeter, unit);
  const Wm4::Vector3<float>& d = camera->GetDVector();
  const Wm4::Vector3<float>& r = camera->GetRVector();
  const Wm4::Vector3<float>& u = camera->GetUVector();
  const Wm4::Vector3<float> centre = camera->GetLocation() + d * float(gap);
  // The columns are the reversed viewing direction as normal, then right and up as in-plane axes,
  // then the origin.
  model->setTransformation(QMatrix4x4(-d[0], r[0], u[0], centre[0], -d[1], r[1], u[1], centre[1], -d[2], r[2], u[2],
                                      centre[2], 0, 0, 0, 1));
}

// The box clamps to its own range: with the starting bounds, slider position 5 gives a gap of 10.
void CutPlaneWidget::on_gapSlider_valueChanged(int value) { mForm->nearSpinBox->setValue(value); }

void CutPlaneWidget::updateUnits() {
  // New decimals, ranges and bounds can round or clamp a value and emit valueChanged; blocked, a
  // change of unit is not mistaken for an edit.
  QWidget* blocked[] = {mForm->mL[0], mForm->mL[1], mForm->mL[2], mForm->mR[0],
                        mForm->mR[1], mForm->mR[2], mForm->nearSpinBox};
  for (QWidget* widget : blocked) widget->blockSignals(true);
  const ofUnit::Unit unit = mEnvironment.buildUnit ? mEnvironment.buildUnit() : ofUnit::U_Millimeter;
  const QString suffix = QLatin1Char(' ') + unitText(unit);
  // The matrix stores floats, so a larger number could not be carried over from the fields.
  const double largest = double(std::numeric_limits<float>::max());
  for (QDoubleSpinBox* box : mForm->mL) {
    box->setSuffix(suffix);
    box->setDecimals(locationDecimals(unit));
    box->setRange(-largest, largest);
  }
  // The gap is typed in millimetres; its bounds come in build units.
  Wm4::Box3<float> box;
  if (mEnvironment.fullBox && mEnvironment.fullBox(box)) {
    const double toMillimetres =
        unit == ofUnit::U_Invalid ? 1.0 : ofUnit::GetMulFactorToConvertUnit(unit, ofUnit::U_Millimeter);
    // minimumNear is in build units and needs converting; the box's own minimum, used as the
    // fallback, is already in millimetres.
    const double minimum = mEnvironment.minimumNear ? mEnvironment.minimumNear() * toMillimetres
                                                   : mForm->nearSpinBox->minimum();
    // Extents are half lengths, hence the factor 2: extents 2, 5 and 3 in a metre build allow a
    // gap up to 10000 mm. A build smaller than the minimum would invert the range, which the
    // std::max on the next line prevents.
    const double maximum = 2.0 * std::max({box.Extent[0], box.Extent[1], box.Extent[2]}) * toMillimetres;
    mForm->nearSpinBox->setRange(minimum, std::max(minimum, maximum));
    // Blocked because a clamped slider would emit valueChanged, and its slot would overwrite the
    // gap typed in the box.
    mForm->gapSlider->blockSignals(true);
    // A slider position is an int: a wide build in a large unit would
    // overflow the conversion.
    const auto position = [](double millimetres) {
      return int(std::clamp(millimetres, 0.0, double(std::numeric_limits<int>::max())));
    };
    mForm->gapSlider->setRange(position(minimum), position(std::max(minimum, maximum)));
    mForm->gapSlider->blockSignals(false);
  }
  for (QWidget* widget : blocked) widget->blockSignals(false);
}

void CutPlaneWidget::computeEditorPosition() {
  QWidget* main = mEnvironment.mainWidget ? mEnvironment.mainWidget() : nullptr;
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  const kv::asset::Container* consultation = findConsultationContainer(session);
  // An empty id takes this branch too, but only the position is affected, since the editor is
  // hidden at the end.
  const bool consultationPlane =
      mContentId.isEmpty() || (consultation && consultation->getContent<CutPlaneModel>(mContentId));
  QWidget* parent = parentWidget();
  if (main && parent) {
    if (consultationPlane) {
      const QWidget* button = main->findChild<QWidget*>(QStringLiteral("cutplaneaction"));
      const QWidget* central = main->findChild<QWidget*>(QStringLiteral("centralWidget"));
      if (button && central) {
        const QPoint centre = button->mapTo(main, QPoint(button->width() / 2, button->height() / 2));
        const int bottom = central->mapTo(main, QPoint(0, central->height())).y() - 3;
        // Centres the editor over the toolbar button; 150 is half the width of 300 set in the
        // constructor. With the button's centre at x = 520, the central widget ending at y = 640
        // and a height of 488, the editor goes to (370, 149).
        move(parent->mapFrom(main, QPoint(centre.x() - 150, bottom - height())));
      }
    } else {
      const QWidget* panel = main->findChild<QWidget*>(QStringLiteral("panelFrame"));
      const QWidget* row = panel ? panel->findChild<QWidget*>(QStringLiteral("activeCutPlaneWidget")) : nullptr;
      // The row may sit outside the panel, so the search widens to the whole window. It must still
      // lie below this editor's parent, as mapTo only works towards an ancestor.
      if (!row) row = main->window()->findChild<QWidget*>(QStringLiteral("activeCutPlaneWidget"));
      if (row) move(row->mapTo(parent, QPoint(9, 9)));
    }
  }
  setVisible(!mContentId.isEmpty());
}

// Makes every way of hiding the editor end the edit, including when a parent is hidden.
void CutPlaneWidget::hideEvent(QHideEvent* event) {
  qz::qzResizableWidget::hideEvent(event);
  closeEditor();
}

void CutPlaneWidget::closeEditor() {
  const CutPlaneModel* model = findModel();
  // A kept consultation plane linked to the camera only loses its window. The editing id and link
  // stay, so cameraMoving still finds the plane and lets it follow the camera.
  if (model && model->property("consultationCutPlane").toBool() && model->property("keepActive").toBool() &&
      mForm->linkToCameraCheckBox->isChecked()) {
    hide();
    return;
  }
  // Both calls rely on mContentId, which is cleared once the context announces the empty id.
  flushPendingCommit();
  stopCuttingUnlessKept();
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    context->setEditingCutPlaneId(kv::asset::tContentId());
}

// Searches only the consultation container, so a plane belonging to a task keeps its cut when its
// editor closes.
void CutPlaneWidget::stopCuttingUnlessKept() {
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  const kv::asset::Container* consultation = findConsultationContainer(session);
  CutPlaneModel* model =
      consultation && !mContentId.isEmpty() ? consultation->getContent<CutPlaneModel>(mContentId) : nullptr;
  if (!model) return;
  if (model->property("consultationCutPlane").toBool() && model->property("keepActive").toBool()) return;
  model->setIsCutting(false);
}

} // namespace kv::client
