/*
 * Drives a measuring panel with three modes: the coordinates of a point, the distance between two
 * points and the shortest distance between two objects. Picks arrive in onPick, where the point
 * modes answer at once. An object pair goes to a worker thread under lock(), and onFrameUpdate
 * then polls that thread, shows the two points it found and unlocks. The pins, the line, the text
 * fields, the floating label and the clipboard data all derive from mPointA and mPointB.
 * mPickIndex says which half of a pair comes next, and mUnit caches the build's unit until
 * resetThread clears it.
 */
#include <LumerisPlugin/MeasureWidget.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasureThread.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/kv3DWidget.h>

#include "PluginLog.h"

#include <JsonKit/Json2Variant.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

constexpr const char* cAnnotationViewMime = "application/x-com.3davavi:annotationview";
/// Sources above 0 (the top two bits) are not geometry instances of the build.
constexpr std::uint32_t cFirstForeignId = 0x40000000;
// The camera counts as still after this long without a movement.
constexpr unsigned int cCameraQuietMs = 500;
// The low 30 bits of a picked id are its value, the top two its source: 0x80000005 is value 5 of
// source 2.
constexpr std::uint32_t cIdValueMask = 0x3FFFFFFF;

// Not "tr": inside the panel's members that name is QObject::tr, which
// reads its second argument as a disambiguation and translates the first.
QString Translate(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}
QString FormText(const char* text) { return Translate("MeasureWidget", text); }

QString TwoDecimals(float value) { return QString::number(double(value), 'f', 2); }

// A zero vector comes back as zero instead of being divided by its length, so two equal points
// give no NaN. MakeMeasureMimeData relies on this when a equals b.
Wm4::Vector3<float> Normalized(const Wm4::Vector3<float>& v) {
  const float length = v.Length();
  return length > 0.0f ? v / length : Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
}

KevranePlugin* PluginOf(kal::qzDMIApplication* application) { return KevranePlugin::FromApplication(application); }

// Gives U_Invalid while there is no plugin or no build. Callers take that as "not known yet", not
// as an error.
ofUnit::Unit PluginUnit(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = PluginOf(application);
  const of::ofDMUInfo* dmu = plugin ? plugin->getDMUInfo() : nullptr;
  return dmu ? dmu->getBuildProperties().getBuildUnit() : ofUnit::U_Invalid;
}

// Null if a link of the chain from application to camera is absent.
const qz::qzCamera* CameraOf(kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  return engine ? engine->getCamera() : nullptr;
}

} // namespace

/// The panel's controls, named as the style sheets and the tests find them.
struct MeasureWidget::Form {
  // These are plain pointers because the widgets belong to their Qt parents, which delete them.
  // Destroying the Form frees none of them, and they are null until buildForm has run.
  QFrame* backgroundFrame = nullptr;
  QPushButton* quitButton = nullptr;
  QComboBox* modeComboBox = nullptr;
  // Shown in mode 0, while detailFrame is shown in modes 1 and 2; the two frames take turns.
  QFrame* coordinatesFrame = nullptr;
  QLineEdit* coordXEdit = nullptr;
  QLineEdit* coordYEdit = nullptr;
  QLineEdit* coordZEdit = nullptr;
  QLabel* coordUnitX = nullptr;
  QLabel* coordUnitY = nullptr;
  QLabel* coordUnitZ = nullptr;
  QFrame* detailFrame = nullptr;
  QLineEdit* lengthEdit = nullptr;
  QLabel* unitLabel = nullptr;
  QLineEdit* xEdit = nullptr;
  QLineEdit* yEdit = nullptr;
  QLineEdit* zEdit = nullptr;
  QLabel* unitX = nullptr;
  QLabel* unitY = nullptr;
  QLabel* unitZ = nullptr;
};

// Passes an empty Environment, so the other constructor fills in the default for each hook.
MeasureWidget::MeasureWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : MeasureWidget(application, parent, flags, Environment()) {}

MeasureWidget::MeasureWidget(kal::qzDMIApplication* application, QWidget* parent,
                             Qt::WindowFlags flags, Environment environment)
    : QWidget(parent, flags | Qt::FramelessWindowHint),
      qz::qzCameraMovementListener(cCameraQuietMs), mApplication(application),
      mEnvironment(std::move(environment)),
      mUi(std::make_unique<Form>()), mThread(std::make_unique<MeasureThread>(application)) {
  // Hooks the caller supplied are kept and the empty ones get a default, so later code can call
  // them without a check. The defaults capture the application and look the plugin up at each
  // call, so they follow a plugin or build that appears later.
  if (!mEnvironment.buildUnit) mEnvironment.buildUnit = [application] { return PluginUnit(application); };
  if (!mEnvironment.camera)
    mEnvironment.camera = [application](Wm4::Vector3<float>& direction, Wm4::Vector3<float>& up) {
      // Without a camera this returns false and leaves both vectors as they were; copyMeasure
      // depends on that for its fallback values.
      const qz::qzCamera* camera = CameraOf(application);
      if (!camera) return false;
      direction = camera->GetDVector();
      up = camera->GetUVector();
      return true;
    };
  if (!mEnvironment.execMenu)
    mEnvironment.execMenu = [](QMenu& menu, const QPoint& position) { return menu.exec(position); };
  if (!mEnvironment.reportFailure)
    mEnvironment.reportFailure = [application] {
      KevranePlugin* plugin = PluginOf(application);
      qz::qzMessageBox::ShowMessage(
          Translate("kvMeasureWidget", "Measure failed"),
          Translate("kvMeasureWidget", "Your 3D measure has failed"), QMessageBox::Ok,
          plugin ? plugin->getApplicationWidget() : nullptr, QStringLiteral("textButton"));
    };
  if (!mEnvironment.coordinatesFormatting)
    mEnvironment.coordinatesFormatting = [application](const Wm4::Vector3<float>& point) {
      // An empty map stands for "no custom formatting" and makes MakeCoordinatesMimeData write
      // plain text.
      KevranePlugin* plugin = PluginOf(application);
      GuiScriptCustomizer* script = plugin ? plugin->editScriptCustomizer() : nullptr;
      return script ? script->getCoordinatesFormatting(point.X(), point.Y(), point.Z()) : QMap<QString, QVariant>();
    };
  // Must come before anything that reads mUi: mode() and resetDisplay dereference the controls
  // unchecked.
  buildForm();

  mPins = new qz::qzPoint(2);
  mPins->SetName("Pin1");
  mPins->setWidth(6.0f);
  mPins->setVisibleColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
  mPins->setHiddenColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
  mLine = new qz::qzLine(2, 2, true);
  // Joins vertex 0 to vertex 1, the same two slots that setMeasurePoint fills for the pins.
  mLine->setIndex(0, 0);
  mLine->setIndex(1, 1);
  mLine->setWidth(2.0f);
  mLine->setColor(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
  mLine->setDrawMethod(qz::qzLine::DM_DASHED_DEPTH);
  // Neither node has points yet, so both stay hidden until a pick shows them.
  showScene(false, false);
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  // Without a renderer the nodes stay detached, and the destructor then finds no parent to remove
  // them from.
  if (qz::qzNode* root = renderer ? renderer->getRoot() : nullptr) {
    root->attachChild(mPins.get());
    root->attachChild(mLine.get());
  }
  KevranePlugin* plugin = PluginOf(application);
  // Without an annotation manager the view and its text are never created. labelMeasure and
  // showMeasureView test for that, so measuring still works, just without the floating label.
  if (plugin && plugin->getAnnotationViewManager()) {
    mMeasureView = new qz::qzAnnotationView();
    mMeasureText = new qz::qzAnnotationText();
    mMeasureText->setColor(Wm4::Vector3<unsigned char>(255, 127, 127));
    qz::qzGenericTransformation<float> scale;
    scale.SetUniformScale(3.0f);
    mMeasureText->transform(scale);
    mMeasureView->mAnnotations.push_back(mMeasureText.get());
  }
  mNavigation = application ? application->getNavigationManager() : nullptr;
  // Paired with removeMovementListener in the destructor, since the manager is given a pointer to
  // this panel.
  if (mNavigation) mNavigation->installMovementListener(this);
  if (Selection* selection = plugin ? plugin->editSelection() : nullptr) selection->clearSelection(this);

  mUi->modeComboBox->clear();
  // The mode number travels as item data, which mode() reads back, so the translated text has no
  // influence on it.
  mUi->modeComboBox->addItem(Translate("", "Coordinates"), 0);
  mUi->modeComboBox->addItem(Translate("", "Point / Point"), 1);
  mUi->modeComboBox->addItem(Translate("", "Object / Object"), 2);
  // Connects the on_<object name>_<signal> slots by name. It runs after the combo box is filled,
  // because adding the first item changes the current index and would otherwise already call
  // on_modeComboBox_currentIndexChanged. That is why the lines below set the starting state by
  // hand.
  QMetaObject::connectSlotsByName(this);
  resetDisplay();
  mPickIndex = 0;
  mUi->detailFrame->setVisible(false);
  mUi->coordinatesFrame->setVisible(true);
  // An explicit hide keeps Qt from showing the panel along with its parent.
  hide();
  resetDisplay();
  // Comes after detailFrame is hidden, so the size fits the coordinates rows alone.
  adjustSize();
}

// Undoes the registrations that point to this panel. unlock() matters if a measure is still
// running: it takes the frame updater away and enables the parent again, which would otherwise
// outlive the panel in a disabled state.
MeasureWidget::~MeasureWidget() {
  mThread->clearJobs();
  unlock();
  // The nodes hang under the renderer's root, so they have to be detached here or they would
  // remain in the scene after the panel is gone.
  for (qz::qzSpatial* spatial : {static_cast<qz::qzSpatial*>(mLine.get()), static_cast<qz::qzSpatial*>(mPins.get())})
    if (auto* parent = dynamic_cast<qz::qzNode*>(const_cast<qz::qzSpatial*>(spatial->getParent()))) parent->removeChild(spatial);
  if (mNavigation) mNavigation->removeMovementListener(this);
  removeMeasureView();
}

// Builds the controls in code. The object names are part of the contract: connectSlotsByName finds
// quitButton and modeComboBox by them, and the style sheet selects the row frames by them, so
// renaming one breaks its slot or its colour without a compile error.
void MeasureWidget::buildForm() {
  setObjectName(QStringLiteral("MeasureWidget"));
  setWindowTitle(FormText("MeasureWidget"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mUi->backgroundFrame = new QFrame(this);
  mUi->backgroundFrame->setObjectName(QStringLiteral("backgroundFrame"));
  mUi->backgroundFrame->setMinimumSize(250, 140);
  mUi->backgroundFrame->setProperty("class", FormText("defaultBack"));
  // The names pair up by axis: frame and frame_4 are the two X rows, frame_2 and frame_5 the Y
  // rows, frame_3 and frame_6 the Z rows, so an axis has the same colour in both parts of the
  // panel.
  mUi->backgroundFrame->setStyleSheet(QStringLiteral(
      "#frame,#frame_4{border:none;border-left:3px solid #99365E;}\n#frame_2,#frame_5{border:none;border-left:3px "
      "solid #4D734B ;}\n#frame_3,#frame_6{border:none;border-left:3px solid #4E43BF;}\n"));
  outer->addWidget(mUi->backgroundFrame);
  auto* layout = new QVBoxLayout(mUi->backgroundFrame);

  auto* header = new QFrame(mUi->backgroundFrame);
  header->setObjectName(QStringLiteral("headerFrame"));
  header->setFixedHeight(32);
  auto* headerLayout = new QHBoxLayout(header);
  auto* title = new QLabel(FormText("Measure"), header);
  title->setObjectName(QStringLiteral("label_17"));
  headerLayout->addWidget(title);
  mUi->quitButton = new QPushButton(header);
  mUi->quitButton->setObjectName(QStringLiteral("quitButton"));
  mUi->quitButton->setMinimumSize(28, 28);
  mUi->quitButton->setIcon(QIcon(QStringLiteral(":/icons/icons/close.png")));
  mUi->quitButton->setIconSize(QSize(20, 20));
  mUi->quitButton->setProperty("class", FormText("iconButton"));
  headerLayout->addWidget(mUi->quitButton);
  layout->addWidget(header);

  auto* typeFrame = new QFrame(mUi->backgroundFrame);
  typeFrame->setObjectName(QStringLiteral("measureTypeFrame"));
  auto* typeLayout = new QHBoxLayout(typeFrame);
  auto* typeLabel = new QLabel(FormText("Type :"), typeFrame);
  typeLabel->setObjectName(QStringLiteral("label"));
  typeLayout->addWidget(typeLabel);
  mUi->modeComboBox = new QComboBox(typeFrame);
  mUi->modeComboBox->setObjectName(QStringLiteral("modeComboBox"));
  typeLayout->addWidget(mUi->modeComboBox);
  layout->addWidget(typeFrame);

  // One row: a coloured frame holding a label, a read-only value and a unit.
  const auto row = [](QWidget* parent, const char* frameName, const char* labelName, const char* text,
                      int labelWidth, const char* editName, const char* placeholder, const char* unitName,
                      QLineEdit*& edit, QLabel*& unit) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(frameName));
    frame->setLineWidth(0);
    auto* rowLayout = new QHBoxLayout(frame);
    auto* label = new QLabel(FormText(text), frame);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setMinimumWidth(labelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(label);
    // The value field and the unit label go back through the reference parameters, which is how a
    // row fills its members of the Form.
    edit = new QLineEdit(frame);
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    // Visible whenever resetDisplay has cleared the field.
    edit->setPlaceholderText(FormText(placeholder));
    rowLayout->addWidget(edit);
    // This text does not last: the constructor's resetDisplay clears it, and a measure later
    // writes the build's unit.
    unit = new QLabel(FormText("mm"), frame);
    unit->setObjectName(QString::fromLatin1(unitName));
    unit->setMinimumWidth(32);
    rowLayout->addWidget(unit);
    return frame;
  };

  mUi->coordinatesFrame = new QFrame(mUi->backgroundFrame);
  mUi->coordinatesFrame->setObjectName(QStringLiteral("coordinatesFrame"));
  auto* coordinates = new QVBoxLayout(mUi->coordinatesFrame);
  coordinates->addWidget(row(mUi->coordinatesFrame, "frame_4", "label_8", "X", 28, "coordXEdit", "- ", "coordUnitX",
                             mUi->coordXEdit, mUi->coordUnitX));
  coordinates->addWidget(row(mUi->coordinatesFrame, "frame_5", "label_9", "Y", 28, "coordYEdit", "- ", "coordUnitY",
                             mUi->coordYEdit, mUi->coordUnitY));
  coordinates->addWidget(row(mUi->coordinatesFrame, "frame_6", "label_10", "Z", 28, "coordZEdit", "- ",
                             "coordUnitZ", mUi->coordZEdit, mUi->coordUnitZ));
  layout->addWidget(mUi->coordinatesFrame);

  mUi->detailFrame = new QFrame(mUi->backgroundFrame);
  mUi->detailFrame->setObjectName(QStringLiteral("detailFrame"));
  auto* detail = new QVBoxLayout(mUi->detailFrame);
  QWidget* distanceRow = row(mUi->detailFrame, "distanceFrame", "label_3", "Distance ", 68, "lengthEdit", "n/a",
                             "unitLabel", mUi->lengthEdit, mUi->unitLabel);
  mUi->unitLabel->setProperty("emptyValue", false);
  detail->addWidget(distanceRow);
  auto* components = new QFrame(mUi->detailFrame);
  components->setObjectName(QStringLiteral("distanceComposantFrame"));
  auto* componentLayout = new QVBoxLayout(components);
  // Indents the three component rows below the total distance.
  componentLayout->setContentsMargins(34, 0, 0, 0);
  componentLayout->addWidget(
      row(components, "frame", "label_5", "∆x ", 32, "xEdit", "- ", "unitX", mUi->xEdit, mUi->unitX));
  componentLayout->addWidget(
      row(components, "frame_2", "label_6", "∆y ", 32, "yEdit", "- ", "unitY", mUi->yEdit, mUi->unitY));
  componentLayout->addWidget(
      row(components, "frame_3", "label_7", "∆z ", 32, "zEdit", "- ", "unitZ", mUi->zEdit, mUi->unitZ));
  detail->addWidget(components);
  layout->addWidget(mUi->detailFrame);
}

// An item without data would read as 0, the coordinates mode.
int MeasureWidget::mode() const { return mUi->modeComboBox->currentData().toInt(); }

// Writes one end of the measure, index 0 or 1, into the pins and the line together so that they
// cannot drift apart. The pin also gets a normal along the view direction, 10 centimetres long in
// build units: with a conversion factor of 10 and a direction of length 1 it is 100 long. An
// unknown unit counts as factor 1, and without a camera the normal is left alone.
void MeasureWidget::setMeasurePoint(int index, const Wm4::Vector3<float>& point) {
  mPins->addPoint(unsigned(index), point);
  Wm4::Vector3<float> direction;
  Wm4::Vector3<float> up;
  if (mEnvironment.camera(direction, up)) {
    const ofUnit::Unit unit = mEnvironment.buildUnit();
    const double factor =
        unit == ofUnit::U_Invalid ? 1.0 : ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Centimeter, unit);
    mPins->addNormal(unsigned(index), direction * float(10.0 * factor));
  }
  mLine->addPoint(unsigned(index), point);
}

// The arguments say what to show, while forceIgnore takes what to hide, hence the negations.
void MeasureWidget::showScene(bool pins, bool line) {
  mPins->forceIgnore(!pins, true, true);
  mLine->forceIgnore(!line, true, true);
}

void MeasureWidget::refreshUnit() {
  // Once found, the unit is kept until resetThread. While the build has none, mUnit stays empty
  // and the next call asks again.
  if (!mUnit.isEmpty()) return;
  const ofUnit::Unit unit = mEnvironment.buildUnit();
  if (unit != ofUnit::U_Invalid) mUnit = QString::fromStdString(ofUnit::UnitToStringShort(unit));
}

// Takes the difference of the two points. Components are shown without sign, so the picking order
// does not matter: (3, -4, 0) gives a length of 5.00 with 3.00, 4.00 and 0.00. mUnit must have
// been refreshed before.
void MeasureWidget::showDistance(const Wm4::Vector3<float>& d) {
  mUi->lengthEdit->setText(TwoDecimals(d.Length()));
  mUi->unitLabel->setText(mUnit);
  mUi->xEdit->setText(TwoDecimals(std::fabs(d.X())));
  mUi->yEdit->setText(TwoDecimals(std::fabs(d.Y())));
  mUi->zEdit->setText(TwoDecimals(std::fabs(d.Z())));
  for (QLabel* unit : {mUi->unitX, mUi->unitY, mUi->unitZ}) unit->setText(mUnit);
}

// Puts the distance halfway between the points: (0, 0, 0) and (3, 4, 0) with the unit "mm" give
// "5.00 mm" at (1.5, 2, 0). Both points and mUnit have to be up to date before the call.
void MeasureWidget::labelMeasure() {
  if (!mMeasureText) return;
  mMeasureLabel = TwoDecimals((mPointB - mPointA).Length()) + QStringLiteral(" ") + mUnit;
  mMeasureText->setText(mMeasureLabel.toStdString());
  mMeasureText->mPosition = (mPointA + mPointB) * 0.5f;
  showMeasureView();
}

void MeasureWidget::showMeasureView() {
  KevranePlugin* plugin = PluginOf(mApplication);
  AnnotationViewManager* manager = plugin ? plugin->editAnnotationViewManager() : nullptr;
  if (!manager || !mMeasureView) return;
  // The previous instance goes first; its id is overwritten on the next line, after which nothing
  // could remove it any more.
  removeMeasureView();
  mViewInstanceId = manager->addApplicationView(mMeasureView, nullptr, nullptr, true);
  // The plugin needs no test here, because a non-null manager proves it exists.
  KevraneDisplay* display = plugin->editKevraneDisplay();
  if (qz::qzAnnotationRendererInterface* renderer = display ? display->getAnnotationRenderer() : nullptr)
    renderer->setViewInstanceState(mViewInstanceId, 255, 178);
}

void MeasureWidget::removeMeasureView() {
  // An id of 0 means that no view is displayed, which makes repeated calls harmless.
  if (mViewInstanceId == 0) return;
  KevranePlugin* plugin = PluginOf(mApplication);
  if (AnnotationViewManager* manager = plugin ? plugin->editAnnotationViewManager() : nullptr)
    manager->removeApplicationView(mViewInstanceId);
  mViewInstanceId = 0;
}

// Clears what is displayed but leaves mPointA, mPointB and mPickIndex alone; code that starts a
// new pair sets the index itself. Since this hides the pins and the line, a caller that wants them
// visible must call showScene afterwards.
void MeasureWidget::resetDisplay() {
  showScene(false, false);
  removeMeasureView();
  for (QLineEdit* edit : {mUi->lengthEdit, mUi->xEdit, mUi->yEdit, mUi->zEdit, mUi->coordXEdit, mUi->coordYEdit,
                          mUi->coordZEdit})
    edit->clear();
  for (QLabel* label : {mUi->unitLabel, mUi->unitX, mUi->unitY, mUi->unitZ, mUi->coordUnitX, mUi->coordUnitY,
                        mUi->coordUnitZ})
    label->clear();
}

void MeasureWidget::markSceneDirty() {
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (qz::qzScene* scene = engine ? engine->getScene() : nullptr) scene->setDirty(0x442, true, false);
}

void MeasureWidget::onPick(std::uint32_t id, const Wm4::Vector3<float>& point) {
  // Comes before the switch because the texts written below use mUnit.
  refreshUnit();
  switch (mode()) {
  case 0:
    mUi->coordXEdit->setText(TwoDecimals(point.X()));
    mUi->coordYEdit->setText(TwoDecimals(point.Y()));
    mUi->coordZEdit->setText(TwoDecimals(point.Z()));
    for (QLabel* unit : {mUi->coordUnitX, mUi->coordUnitY, mUi->coordUnitZ}) unit->setText(mUnit);
    // Kept for copyCoordinates, which reads the point and not the rounded text.
    mPointA = point;
    setMeasurePoint(0, point);
    // Both pins go to the same place, so no second pin from an earlier measure remains visible
    // elsewhere.
    setMeasurePoint(1, point);
    showScene(true, false);
    break;
  case 1:
    (mPickIndex == 0 ? mPointA : mPointB) = point;
    // The index names the slot of the next pick and alternates 0, 1, 0. After this step 0 means
    // that the pair is complete and 1 that the first point has just arrived.
    mPickIndex = (mPickIndex + 1) % 2;
    if (mPickIndex == 0) {
      showDistance(mPointB - mPointA);
      setMeasurePoint(1, mPointB);
      showScene(true, true);
      labelMeasure();
    } else {
      // A first point discards the previous measure. The reset has to precede showScene, or it
      // would hide the new pin again.
      resetDisplay();
      showScene(true, false);
      setMeasurePoint(0, mPointA);
      setMeasurePoint(1, mPointA);
    }
    break;
  case 2: {
    // Leaves before mPickIndex changes, so a wrong pick does not cost the user the first object.
    // For example, 0x40000001 has source 1 and is turned down with a message.
    if (id >= cFirstForeignId) {
      KevranePlugin* plugin = PluginOf(mApplication);
      KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
      DeclarativeManager* declarative = main ? main->getDeclarativeManager() : nullptr;
      if (OverlayWidget* overlay = declarative ? declarative->getOverlayWidget() : nullptr)
        overlay->pushToastMessage(Translate("", "Please select an object to proceed the measure."),
                                  QString(), nullptr, nullptr, 2500, 0);
      return;
    }
    mPickedIds[mPickIndex] = id;
    mPickIndex = (mPickIndex + 1) % 2;
    KevranePlugin* plugin = PluginOf(mApplication);
    Selection* selection = plugin ? plugin->editSelection() : nullptr;
    if (mPickIndex == 0) {
      // Locks before the job is queued. This also registers the frame updater, through which the
      // result is collected.
      lock();
      auto job = std::make_unique<MeasureThread::MeasureJob>();
      // Ids that passed the check above have 0 in their top two bits, so the shift gives source 0
      // and the mask leaves the id unchanged.
      job->mIdsA.editList(kv::SourceName(mPickedIds[0] >> 30)).push_back(mPickedIds[0] & cIdValueMask);
      job->mIdsB.editList(kv::SourceName(mPickedIds[1] >> 30)).push_back(mPickedIds[1] & cIdValueMask);
      // Drops jobs still waiting, so that the new pair is the one to be measured.
      mThread->clearJobs();
      mThread->addJob(std::move(job));
      if (selection) {
        kv::tGIIDVector ids;
        for (std::uint32_t picked : mPickedIds) ids.insert(kv::SourceName(picked >> 30), picked & cIdValueMask);
        // Picking the same object twice puts its id in the list twice; the selection should hold
        // it once.
        ids.sortAndRemoveDuplicated(kv::BuildSource);
        selection->setSelection(ids, 1, this, true);
      }
    } else {
      if (selection) {
        kv::tGIIDVector ids;
        ids.insert(kv::SourceName(id >> 30), id & cIdValueMask);
        selection->setSelection(ids, 1, this, true);
      }
      // The first object of a new pair makes the old pins, line and label obsolete.
      showScene(false, false);
      removeMeasureView();
    }
    break;
  }
  default:
    break;
  }
  markSceneDirty();
}

// The worker has no build before its first reset, and a job run in that state ends with status 0,
// so this must be called before object measures can succeed.
void MeasureWidget::resetThread() {
  mThread->reset();
  // The next build may have another unit.
  mUnit.clear();
}

// Blocks interaction while the worker measures. mLocked makes a second call do nothing, so the
// frame updater is not installed twice. Whatever is switched here has its counterpart in unlock().
void MeasureWidget::lock() {
  if (mLocked) return;
  mLocked = true;
  KevranePlugin* plugin = PluginOf(mApplication);
  if (KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr) display->enableRC(false);
  if (mApplication) {
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusExporting, QString());
    // From here on onFrameUpdate is called and can notice the end of the job; without it the lock
    // would not be released by a finished measure.
    mApplication->installFrameUpdater(this);
  }
  // Qt disables the children along with the parent, so a panel that has one cannot take clicks
  // during the measure either.
  if (parentWidget()) parentWidget()->setEnabled(false);
}

// Reverses lock() and does nothing when not locked, so the destructor, cancelTreatment and
// onFrameUpdate can call it freely.
void MeasureWidget::unlock() {
  if (!mLocked) return;
  // The parent is enabled before the focus is set below, because Qt ignores setFocus on a disabled
  // widget.
  if (parentWidget()) parentWidget()->setEnabled(true);
  if (mApplication) {
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    mApplication->removeFrameUpdater(this);
  }
  if (KevranePlugin* plugin = PluginOf(mApplication)) {
    KevraneWidget* main = plugin->editKevraneWidget();
    if (QWidget* view = main ? main->get3DWidget() : nullptr) view->setFocus(Qt::MouseFocusReason);
    if (KevraneDisplay* display = plugin->editKevraneDisplay()) display->enableRC(true);
  }
  mLocked = false;
}

// Runs while locked. As long as the worker is busy it just reports progress; the first call that
// finds it idle shows the result and ends the lock.
void MeasureWidget::onFrameUpdate() {
  bool busy = false;
  bool hasResults = false;
  mThread->getStatus(busy, hasResults);
  KevranePlugin* plugin = PluginOf(mApplication);
  if (busy) {
    if (plugin) plugin->setProgress(-1.0);
    return;
  }
  std::unique_ptr<WorkerThread::ResultInterface> result = mThread->takeResult();
  // The cast gives null when there is no result or one of another type. Both cases fall through to
  // the unlock without a message.
  if (auto* measured = dynamic_cast<MeasureThread::MeasureResult*>(result.get())) {
    if (measured->status != 0) {
      // The points found by the worker take the place of picked ones, so the label and copyMeasure
      // work the same way in modes 1 and 2.
      mPointA = measured->mPointA;
      mPointB = measured->mPointB;
      setMeasurePoint(0, mPointA);
      setMeasurePoint(1, mPointB);
      showScene(true, true);
      refreshUnit();
      showDistance(mPointB - mPointA);
      labelMeasure();
    } else {
      // Unlocks before reporting, so the parent is enabled and this updater removed by the time
      // the message box appears. The unlock at the end then returns at once.
      unlock();
      mEnvironment.reportFailure();
    }
  }
  // Throws away further results, which could otherwise be taken for the answer to the next pair.
  // The busy flag is filled in again but not used.
  for (bool more = true; more;) {
    mThread->getStatus(busy, more);
    if (more) mThread->takeResult();
  }
  unlock();
}

// Gives control back at once instead of waiting for the worker to become idle. With the frame
// updater removed, onFrameUpdate no longer polls for the cancelled measure.
void MeasureWidget::cancelTreatment() {
  mThread->clearJobs();
  unlock();
}

// Closes by triggering the application's action instead of hiding the panel directly. If the
// action cannot be found, the click has no effect.
void MeasureWidget::on_quitButton_clicked() {
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  if (QAction* action = actions ? actions->getActionByName("measureaction") : nullptr)
    action->trigger();
}

void MeasureWidget::on_modeComboBox_currentIndexChanged(int pIndex) {
  resetDisplay();
  // Forgets half a pair: after one point in mode 1, a switch to mode 2 makes the next pick the
  // first object.
  mPickIndex = 0;
  KevranePlugin* plugin = PluginOf(mApplication);
  if (Selection* selection = plugin ? plugin->editSelection() : nullptr) selection->clearSelection(this);
  const int newMode = mUi->modeComboBox->itemData(pIndex).toInt();
  mUi->detailFrame->setVisible(newMode == 1 || newMode == 2);
  mUi->coordinatesFrame->setVisible(newMode == 0);
}

void MeasureWidget::showEvent(QShowEvent* event) {
  if (KevranePlugin* plugin = PluginOf(mApplication)) {
    if (Selection* selection = plugin->editSelection()) selection->clearSelection(this);
    // Picking mode 2 lasts as long as the panel is shown; hideEvent sets mode 0, not the mode that
    // was active before.
    if (Behavior* behavior = plugin->editBehavior()) behavior->setPickingMode(2);
  }
  QWidget::showEvent(event);
}

void MeasureWidget::hideEvent(QHideEvent* event) {
  if (KevranePlugin* plugin = PluginOf(mApplication))
    if (Behavior* behavior = plugin->editBehavior()) behavior->setPickingMode(0);
  // The pins, the line and the label live in the 3D scene, so hiding the widget would not take
  // them away.
  showScene(false, false);
  removeMeasureView();
  QWidget::hideEvent(event);
}

void MeasureWidget::contextMenuEvent(QContextMenuEvent* event) {
  // The mode is read before the menu runs, so the choice below matches what was displayed when it
  // opened.
  const int current = mode();
  QMenu menu(this);
  QAction* copy =
      menu.addAction(QIcon(QStringLiteral(":/icons/icons/copy.png")), Translate("", "Copy"));
  // A dismissed menu returns null, which differs from the copy action and ends here as well.
  if (mEnvironment.execMenu(menu, event->globalPos()) != copy) return;
  if (current == 0)
    copyCoordinates();
  else
    copyMeasure();
}

void MeasureWidget::copyCoordinates() {
  // The clipboard takes ownership of the data, hence release().
  QApplication::clipboard()->setMimeData(
      MakeCoordinatesMimeData(mEnvironment.coordinatesFormatting(mPointA), mPointA).release());
}

void MeasureWidget::copyMeasure() {
  // A viewer looking along -Z with Y up, used when the camera hook returns false without touching
  // the vectors.
  Wm4::Vector3<float> direction(0.0f, 0.0f, -1.0f);
  Wm4::Vector3<float> up(0.0f, 1.0f, 0.0f);
  mEnvironment.camera(direction, up);
  // Number and unit are joined without a space, as in "5.00mm", unlike the label in the scene.
  const QString text = mUi->lengthEdit->text() + mUi->unitLabel->text();
  QApplication::clipboard()->setMimeData(MakeMeasureMimeData(mPointA, mPointB, direction, up, text).release());
}

std::unique_ptr<QMimeData> MeasureWidget::MakeCoordinatesMimeData(const QMap<QString, QVariant>& formatting,
                                                                  const Wm4::Vector3<float>& point) {
  auto mime = std::make_unique<QMimeData>();
  // The fallback is a bracketed list: the point (1.5, 2, -0.25) becomes "[1.5,2,-0.25]".
  if (formatting.isEmpty()) {
    mime->setText(QStringLiteral("[%1,%2,%3]")
                      .arg(double(point.X()), 0, 'g', -1, QLatin1Char(' '))
                      .arg(double(point.Y()), 0, 'g', -1, QLatin1Char(' '))
                      .arg(double(point.Z()), 0, 'g', -1, QLatin1Char(' ')));
    return mime;
  }
  // Keys serve as MIME types and values as their bytes, so one copy can offer several formats.
  // Plain text is then present only if the map supplies it.
  for (auto entry = formatting.cbegin(); entry != formatting.cend(); ++entry)
    mime->setData(entry.key(), entry.value().toByteArray());
  return mime;
}

// Builds an annotation view whose plane contains the measured direction and is turned to the
// viewer. For a = (0, 0, 0), b = (10, 0, 0), up = (0, 1, 0) and direction = (0, 0, -1), v is (1,
// 0, 0), the normal (0, 0, 1) and the axis (1, 0, 0).
std::unique_ptr<QMimeData> MeasureWidget::MakeMeasureMimeData(const Wm4::Vector3<float>& a,
                                                              const Wm4::Vector3<float>& b,
                                                              const Wm4::Vector3<float>& direction,
                                                              const Wm4::Vector3<float>& up, const QString& text) {
  const Wm4::Vector3<float> v = Normalized(b - a);
  Wm4::Vector3<float> normal = v.Cross(up);
  // Along the up vector (or a = b) the cross product vanishes: the view then
  // faces the viewer straight on.
  normal = normal.Length() < 1e-6f ? -Normalized(direction) : Normalized(normal);
  // The normal has to point against the view direction. Swapping a and b in the example above
  // gives (0, 0, -1), whose dot product with the direction is 1, so it is flipped back to (0, 0,
  // 1).
  if (normal.Dot(direction) > 0.0f) normal = -normal;

  qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
  view->SetName("Measure");
  view->mOrigin = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  view->mNormal = normal;
  view->mAxis = up.Cross(normal);
  qz::qzGenericTransformation<float> plane;
  // The transform is derived from the view, so origin, normal and axis must be set before this
  // call.
  view->getPlaneTransform(plane);

  qz::qzPointer<qz::qzAnnotationText> label = new qz::qzAnnotationText();
  label->SetName("Measure");
  label->mDefaultTextProperties.setFontName("Arial");
  label->mDefaultTextProperties.setFontHeightEm(1.0f);
  label->mLines = {{qz::qzAnnotationText::TextSegment(text.toStdString(), qz::qzAnnotationText::SEGMENT_STANDARD)}};
  // The label and the leader are stored in the coordinates of the view's plane, so the world
  // points go through the inverse transform. The flag is true for positions and false for the
  // leader's offset, which is a direction.
  label->mPosition = plane.ApplyInverse((a + b) * 0.5f, true);
  label->setColor(Wm4::Vector3<unsigned char>(255, 255, 255));
  label->mFlags = qz::qzAnnotationInterface::FLAG_FRAME_LOCKED | qz::qzAnnotationInterface::FLAG_SCALE_LOCKED |
                  qz::qzAnnotationInterface::FLAG_IGNORE_Z_TEST | qz::qzAnnotationInterface::FRAME_RECTANGLE;
  qz::qzAnnotationInterface::MeasureLeader leader;
  leader.mPointA = plane.ApplyInverse(a, true);
  leader.mPointB = plane.ApplyInverse(b, true);
  // Moves the leader 10 units sideways from the measured line, within the plane: in the example
  // v.Cross(normal) is (0, -1, 0).
  leader.mOffset = plane.ApplyInverse(v.Cross(normal), false) * 10.0f;
  leader.mArrowDirection = qz::qzAnnotationInterface::ARROW_OUTOUT;
  label->mMeasureLeaders.push_back(leader);
  view->mAnnotations.push_back(label.get());

  qz::qzVariant::qzVariantMapImpl root;
  root["rasters"] = qz::qzVariant(qz::qzVariant::MAP);
  // A reference into the map, so the list filled below ends up in root without another assignment.
  qz::qzVariant& views = root["views"];
  views = qz::qzVariant(qz::qzVariant::LIST);
  qz::qzVariant::qzVariantMapImpl entry;
  view->toVariantMap(entry);
  // The entry is moved into the list and must not be read afterwards.
  views.editList().push_back(qz::qzVariant(std::move(entry)));

  auto mime = std::make_unique<QMimeData>();
  std::string json;
  // A failed conversion costs just the annotation format; it is logged, and the text set below can
  // still be pasted.
  if (qz::json::Json2Variant::Convert(root, json, false))
    mime->setData(QString::fromLatin1(cAnnotationViewMime), QByteArray::fromStdString(json));
  else
    pluginlog::Line(qz::WARNING) << "Fail to stream annotation view in json";
  mime->setText(text);
  return mime;
}

} // namespace kv::client
