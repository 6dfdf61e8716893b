// The cut plane editor on the offscreen platform over the test host's
// session, context, scene objects and undo stack.
#include "CutPlaneTestHost.h"

#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/CutPlaneObject.h>
#include <LumerisPlugin/CutPlaneWidget.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using cutplanetest::CutPlaneTestHost;
using kv::client::CutPlaneWidget;

// Puts an editor on top of the host and a manager. The editor is declared last and so destroyed
// first, while the objects its environment refers to still exist. Tests drive it through its named
// controls and the editing id, then read the plane's matrix and the undo stack.
struct CutPlaneWidgetTest : ::testing::Test {
  CutPlaneWidgetTest() {
    main.resize(1000, 700);
    main.show();
    kv::client::CutPlaneEnvironment environment = host.environment();
    // These lambdas read the fixture's members when called, not when set. A test can therefore
    // change the unit, the annotations or the selection later and have the editor pick it up on
    // updateUnits or onSelectionSyncDone.
    environment.manager = [this] { return manager.get(); };
    environment.mainWidget = [this] { return &main; };
    environment.buildUnit = [this] { return unit; };
    environment.minimumNear = [] { return 0.01f; };
    environment.selectedAnnotations = [this] { return annotations; };
    // The annotation id is ignored: whichever one is asked for gets the same position and
    // placement.
    environment.annotationPlacement = [this](std::uint32_t, Wm4::Vector3<float>& position,
                                             Wm4::Matrix4<float>& placement) {
      position = annotationPosition;
      placement = annotationPlacement;
      return true;
    };
    environment.hasSelection = [this] { return selected; };
    // Fills in the centre and leaves the extents as they are, so a test may rely on the centre
    // alone.
    environment.selectionBox = [this](Wm4::Box3<float>& box) {
      box.Center = selectionCentre;
      return selected;
    };
    editor = std::make_unique<CutPlaneWidget>(nullptr, environment, &main);
    // As the switch to the consultation task at a session loading does.
    manager->updateCutPlaneObjects();
  }
  // Looks a control up by its object name. A wrong name is reported but null is still returned,
  // since the ASSERT macros cannot be used in a function that returns a value.
  template <class T> T* control(const char* name) const {
    T* found = editor->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QDoubleSpinBox* box(const char* name) const { return control<QDoubleSpinBox>(name); }
  /// Types a value: the field counts it when editing finishes.
  void type(const char* name, double value) { box(name)->setValue(value); }
  // Setting the editing id is what opens the editor. The events are processed so that queued work
  // is done before a test reads the controls.
  void openConsultation() {
    host.context.setEditingCutPlaneId(host.consultationPlane()->getContentId());
    QApplication::processEvents();
  }
  // Creates a new task on each call and makes it active before its plane becomes the edited one.
  // The order matters, because a task switch clears the editing id.
  kv::client::CutPlaneModel* openTaskPlane() {
    kv::client::CutPlanes* list = host.addActiveTask(1);
    auto* plane = host.task->getContent<kv::client::CutPlaneModel>(list->getContentList().front());
    host.context.setEditingCutPlaneId(plane->getContentId());
    QApplication::processEvents();
    return plane;
  }
  // Each rotate multiplies from the right, so the result is Rx * Ry * Rz. Element (0, 2) is then
  // sin(ry), for example 1 at ry = 90, which is where the angles stop being unique.
  static QMatrix4x4 eulerXYZ(double rx, double ry, double rz) {
    QMatrix4x4 m;
    m.rotate(float(rx), 1, 0, 0);
    m.rotate(float(ry), 0, 1, 0);
    m.rotate(float(rz), 0, 0, 1);
    return m;
  }

  CutPlaneTestHost host;
  QWidget main;
  std::unique_ptr<kv::client::CutPlaneManager> manager =
      std::make_unique<kv::client::CutPlaneManager>(nullptr, host.environment());
  ofUnit::Unit unit = ofUnit::U_Millimeter;
  std::vector<std::uint32_t> annotations;
  Wm4::Vector3<float> annotationPosition{0, 0, 0};
  Wm4::Matrix4<float> annotationPlacement = Wm4::Matrix4<float>::IDENTITY;
  bool selected = false;
  Wm4::Vector3<float> selectionCentre{0, 0, 0};
  std::unique_ptr<CutPlaneWidget> editor;
};

TEST_F(CutPlaneWidgetTest, ABurstOfEditsMovesAtOnceAndIsOneUndoStep) {
  openConsultation();
  kv::client::CutPlaneModel* plane = host.consultationPlane();
  EXPECT_TRUE(editor->isVisible());
  const QMatrix4x4 before = plane->getTransformation();
  // Both edits reach the plane immediately, but no undo step exists until the timeout. Element (0,
  // 2) is sin(90) = 1 whatever the z angle is.
  type("mRY", 90);
  type("mRZ", 30);
  EXPECT_TRUE(qFuzzyCompare(plane->getTransformation(), editor->transformationFromControls()))
      << "moved at once";
  EXPECT_NEAR(plane->getTransformation()(0, 2), 1.0f, 1e-6f);
  EXPECT_EQ(host.undoCount(), 0);
  // Called directly, so the test need not wait for the burst to end. The two edits become a single
  // step.
  editor->onTimeout();
  ASSERT_EQ(host.undoCount(), 1);
  const QMatrix4x4 after = plane->getTransformation();
  host.actions.editUndoStack().undo();
  EXPECT_EQ(plane->getTransformation(), before) << "one step back to the last committed matrix";
  host.actions.editUndoStack().redo();
  EXPECT_EQ(plane->getTransformation(), after);
}

TEST_F(CutPlaneWidgetTest, APendingEditKeepsItsUndoStepWhenTheEditorSwitchesOrCloses) {
  openConsultation();
  type("mLX", 12);
  // The x edit is still waiting for its timeout when the edited plane changes. It has to be
  // recorded first, or the consultation plane's move could not be undone.
  kv::client::CutPlaneModel* task = openTaskPlane();
  EXPECT_EQ(host.undoCount(), 1) << "committed before switching plane";
  EXPECT_EQ(editor->getContentId(), task->getContentId());
  // A second waiting edit, this time ended by closing the editor. The value must also stay in the
  // plane, as row 1, column 3 of its matrix.
  type("mLY", 7);
  control<QPushButton>("cancelButton")->click();
  EXPECT_EQ(host.undoCount(), 2) << "committed before closing";
  EXPECT_TRUE(host.context.getEditingCutPlaneId().isEmpty());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_FLOAT_EQ(task->getTransformation()(1, 3), 7.0f);
}

TEST_F(CutPlaneWidgetTest, APendingEditOfAPlaneRemovedMeanwhileRecordsNoStep) {
  kv::client::CutPlaneModel* task = openTaskPlane();
  type("mLX", 12);
  // The plane disappears while its edit is still waiting, so at closing there is no model left to
  // record a step for. The editor must close normally all the same.
  ASSERT_TRUE(host.task->removeContent(task->getContentId()));
  control<QPushButton>("cancelButton")->click();
  EXPECT_EQ(host.undoCount(), 0) << "no empty step in the history";
  EXPECT_TRUE(host.context.getEditingCutPlaneId().isEmpty());
}

TEST_F(CutPlaneWidgetTest, AnglesRoundTripThroughTheFields) {
  openConsultation();
  kv::client::CutPlaneModel* plane = host.consultationPlane();
  // The y angles stay within -90 and 90 degrees, where a matrix gives back the same three angles.
  // Outside that range another triple describes the same rotation and the comparison would fail.
  const double angles[][3] = {{0, 0, 0}, {30, 0, 0}, {0, -45, 0}, {10, 20, 30}, {-120, 60, 170}, {45, 89, -10}};
  for (const auto& a : angles) {
    QMatrix4x4 m = eulerXYZ(a[0], a[1], a[2]);
    m(0, 3) = 5;
    plane->setTransformation(m);
    // The angles come back from a float matrix, which alone would not meet a tolerance of 1e-9.
    // The field must therefore hold the whole number of degrees.
    EXPECT_NEAR(box("mRX")->value(), std::round(a[0]), 1e-9) << a[0] << " " << a[1] << " " << a[2];
    EXPECT_NEAR(box("mRY")->value(), std::round(a[1]), 1e-9);
    EXPECT_NEAR(box("mRZ")->value(), std::round(a[2]), 1e-9);
    EXPECT_EQ(box("mLX")->value(), 5.0);
    // The way back from the fields to a matrix, compared over three rows and four columns so that
    // the translation is covered as well.
    const QMatrix4x4 back = editor->transformationFromControls();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(back(r, c), m(r, c), 1e-5f) << r << c;
  }
  // The gimbal lock: M(0,2) = 1.
  const QMatrix4x4 locked(0, 0, 1, 0, 0.5f, std::sqrt(0.75f), 0, 0, -std::sqrt(0.75f), 0.5f, 0, 0, 0, 0, 0, 1);
  // With y at 90 degrees, x and z turn about the same axis and the matrix fixes just their sum.
  // Here sin(x + z) = 0.5 and cos(x + z) = 0.866, a sum of 30 degrees. The fields put all of it
  // into x and leave z at 0.
  plane->setTransformation(locked);
  EXPECT_EQ(box("mRY")->value(), 90.0);
  EXPECT_EQ(box("mRZ")->value(), 0.0);
  EXPECT_EQ(box("mRX")->value(), std::round(std::atan2(0.5, std::sqrt(0.75)) * 180.0 / M_PI));
}

TEST_F(CutPlaneWidgetTest, TheSwitchKeepsTheConsultationPlaneOrCutsWithATaskPlane) {
  openConsultation();
  kv::client::CutPlaneModel* consultation = host.consultationPlane();
  consultation->setIsCutting(true);
  EXPECT_EQ(control<QLabel>("editorLabel")->text(), QStringLiteral("Stay active after editor closing"));
  auto* check = control<QCheckBox>("editorCheckbox");
  // The plane is cutting, yet the box is clear: for the consultation plane it shows the keepActive
  // property, not the cut.
  EXPECT_FALSE(check->isChecked());
  check->click();
  EXPECT_TRUE(consultation->property("keepActive").toBool());
  EXPECT_TRUE(check->isChecked());
  // Kept active: closing leaves the cut on.
  control<QPushButton>("cancelButton")->click();
  EXPECT_TRUE(consultation->getIsCutting());
  // Cleared while the editor is closed. The cut is still on from before, so the next closing is
  // what turns it off.
  consultation->setProperty("keepActive", false);
  openConsultation();
  control<QPushButton>("cancelButton")->click();
  EXPECT_FALSE(consultation->getIsCutting()) << "closing stops the cut unless kept";

  kv::client::CutPlaneModel* task = openTaskPlane();
  EXPECT_EQ(control<QLabel>("editorLabel")->text(), QStringLiteral("Cutting activated"));
  // The same check box now stands for the task plane's cutting flag, which is off for a new plane.
  EXPECT_FALSE(check->isChecked());
  check->click();
  EXPECT_TRUE(task->getIsCutting());
  // The count of 1 also shows that the keepActive click and the closings above recorded nothing.
  // Cutting with a task plane is an undoable change.
  EXPECT_EQ(host.undoCount(), 1);
  host.actions.editUndoStack().undo();
  EXPECT_FALSE(task->getIsCutting());
  control<QPushButton>("cancelButton")->click();
}

TEST_F(CutPlaneWidgetTest, KeptAndLinkedTheConsultationPlaneFollowsTheCameraAfterClosing) {
  unit = ofUnit::U_Meter;
  // A changed build unit takes effect in the editor through this call.
  editor->updateUnits();
  openConsultation();
  kv::client::CutPlaneModel* plane = host.consultationPlane();
  control<QCheckBox>("editorCheckbox")->click();
  control<QCheckBox>("linkToCameraCheckBox")->click();
  // Linking replaces the location fields with the gap. isVisibleTo tests the frame's own state
  // relative to the editor, whether or not the windows above it are shown.
  EXPECT_FALSE(control<QWidget>("locationFrame")->isVisibleTo(editor.get()));
  EXPECT_TRUE(control<QWidget>("gapFrame")->isVisibleTo(editor.get()));
  ASSERT_NE(manager->findCutPlaneObject(plane->getContentId()), nullptr);
  EXPECT_TRUE(manager->findCutPlaneObject(plane->getContentId())->isLinkedToCamera());
  // 100 mm on a metre build: 0.1 in front of the camera.
  box("nearSpinBox")->setValue(100);
  const QMatrix4x4& m = plane->getTransformation();
  // The camera is at z = 100 and looks along -z, so a gap of 0.1 puts the centre at z = 99.9.
  // Column 0 holds the normal, which points back at the camera along +z.
  EXPECT_NEAR(m(2, 3), 100.0f - 0.1f, 1e-4f);
  EXPECT_NEAR(m(2, 0), 1.0f, 1e-6f) << "normal against the viewing direction";
  // Other closings clear the editing id. It has to stay here, since the plane is both kept active
  // and linked to the camera.
  control<QPushButton>("cancelButton")->click();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(host.context.getEditingCutPlaneId(), plane->getContentId()) << "still edited, following the camera";
}

TEST_F(CutPlaneWidgetTest, UnitsGiveDecimalsAndTheGapBoundsInMillimetres) {
  host.hasFullBox = true;
  // A Wm4 extent is half a side, so the box is 100 build units wide. The gap's upper bound is this
  // width in millimetres: 100 cm give 1000, 100 inch give 2540.
  host.fullBox.Extent[0] = 50.0f;
  struct Case {
    ofUnit::Unit unit;
    // Enough digits to resolve a millimetre: 0.1 cm, 0.01 dm and 0.001 m are each 1 mm, and 0.001
    // inch is finer still.
    int decimals;
    const char* suffix;
    double gapMaximum;
  };
  const Case cases[] = {{ofUnit::U_Millimeter, 0, " mm", 100.0},
                        {ofUnit::U_Centimeter, 1, " cm", 1000.0},
                        {ofUnit::U_Decimeter, 2, " dm", 10000.0},
                        {ofUnit::U_Meter, 3, " m", 100000.0},
                        {ofUnit::U_Inch, 3, " inch", 2540.0}};
  for (const Case& c : cases) {
    unit = c.unit;
    editor->updateUnits();
    EXPECT_EQ(box("mLX")->decimals(), c.decimals) << c.suffix;
    EXPECT_EQ(box("mLZ")->suffix(), QString::fromLatin1(c.suffix));
    EXPECT_NEAR(box("nearSpinBox")->maximum(), c.gapMaximum, 1e-6) << c.suffix;
    EXPECT_EQ(control<QSlider>("gapSlider")->maximum(), int(c.gapMaximum));
  }
  // A build 20,000 km wide in metres: the slider stops at the largest int.
  unit = ofUnit::U_Meter;
  // Twice 1e7 m is 2e10 mm, more than an int can hold. The slider has to be clamped, while the
  // spin box works in doubles and keeps the full value.
  host.fullBox.Extent[0] = 1e7f;
  editor->updateUnits();
  EXPECT_EQ(control<QSlider>("gapSlider")->maximum(), std::numeric_limits<int>::max());
  EXPECT_NEAR(box("nearSpinBox")->maximum(), 2e10, 1e3);
  host.fullBox.Extent[0] = 50.0f;

  // A metre build keeps a typed angle from moving the centre.
  openConsultation();
  // A typed angle rebuilds the matrix from all the fields, the location included. Three decimals
  // hold 1.234 unchanged, whereas a field without decimals would hold 1 and shift the plane.
  host.consultationPlane()->setTransformation(QMatrix4x4(1, 0, 0, 1.234f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  type("mRZ", 10);
  EXPECT_NEAR(host.consultationPlane()->getTransformation()(0, 3), 1.234f, 1e-6f);

  // Without a full box the form's bounds stay.
  host.hasFullBox = false;
  // A second editor is needed, because the first one's maximum was already changed by the full
  // boxes above.
  CutPlaneWidget fresh(nullptr, host.environment(), &main);
  fresh.updateUnits();
  EXPECT_EQ(fresh.findChild<QDoubleSpinBox*>(QStringLiteral("nearSpinBox"))->maximum(), 10000.0);
}

TEST_F(CutPlaneWidgetTest, FlipAndTheMovesToTheSelectionOrTheAnnotation) {
  openConsultation();
  kv::client::CutPlaneModel* plane = host.consultationPlane();
  const QMatrix4x4 first = eulerXYZ(10, 20, 30);
  plane->setTransformation(first);
  control<QPushButton>("flipButton")->click();
  // Flipping reverses the normal in column 0. Two flips must restore the matrix exactly, and each
  // click is its own undo step without waiting for the timeout.
  EXPECT_EQ(plane->getTransformation().column(0), -first.column(0));
  control<QPushButton>("flipButton")->click();
  EXPECT_EQ(plane->getTransformation(), first);
  EXPECT_EQ(host.undoCount(), 2);

  auto* move = control<QPushButton>("moveToSelectionButton");
  // The button's text and state are refreshed by this call, not by the selection itself. With
  // nothing selected, the text is set but the button is disabled.
  editor->onSelectionSyncDone();
  EXPECT_EQ(move->text(), QStringLiteral("MOVE TO SELECTION CENTER"));
  EXPECT_FALSE(move->isEnabled());
  selected = true;
  selectionCentre = Wm4::Vector3<float>(4, 5, 6);
  editor->onSelectionSyncDone();
  EXPECT_TRUE(move->isEnabled());
  move->click();
  // The move replaces the centre in column 3.
  EXPECT_EQ(plane->getTransformation().column(3), QVector4D(4, 5, 6, 1));

  // The selection is still set, so this also shows that a selected annotation takes precedence
  // over the selection's centre.
  annotations = {7};
  annotationPosition = Wm4::Vector3<float>(1, 2, 3);
  // Given row by row. The rows are the unit axes shifted by one place, so each matrix column
  // checked below can come from one row only, and a wrong assignment shows up. Taken in the right
  // order they give the identity rotation.
  const float rows[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  annotationPlacement = Wm4::Matrix4<float>(rows, true);
  editor->onSelectionSyncDone();
  EXPECT_EQ(move->text(), QStringLiteral("MOVE TO ANNOTATION CENTER"));
  move->click();
  const QMatrix4x4& m = plane->getTransformation();
  EXPECT_EQ(m.column(0), QVector4D(1, 0, 0, 0)) << "the placement's third row";
  EXPECT_EQ(m.column(1), QVector4D(0, 1, 0, 0)) << "its first row";
  EXPECT_EQ(m.column(2), QVector4D(0, 0, 1, 0)) << "its second row";
  EXPECT_EQ(m.column(3), QVector4D(1, 2, 3, 1));
}

TEST_F(CutPlaneWidgetTest, TheConsultationEditorOpensBesideItsToolButton) {
  // Both widgets must exist under their object names before the editor opens, because its position
  // is worked out from them.
  auto* central = new QWidget(&main);
  central->setObjectName(QStringLiteral("centralWidget"));
  central->setGeometry(0, 40, 1000, 600);
  auto* button = new QWidget(&main);
  button->setObjectName(QStringLiteral("cutplaneaction"));
  button->setGeometry(500, 650, 40, 40);
  openConsultation();
  // The button's middle is at 500 + 40 / 2 = 520, and the editor's left edge lies 150 before it.
  // The central widget ends at 40 + 600 = 640, and the editor's bottom edge stays 3 pixels above
  // that.
  EXPECT_EQ(editor->x(), 520 - 150);
  EXPECT_EQ(editor->y() + editor->height(), 640 - 3);
}

} // namespace
