/*
 * Opens the box filter editor on a filter, changes its box through the fields, the cube or the
 * stored data, and checks that these agree and when the filter is written. The fixture's world
 * supplies the scene nodes, manipulator controller, picking behaviour, unit and build box, while
 * its host supplies the filters and the undo count. The same box has three forms: the fields show
 * a centre and full sizes, the cube holds that centre with half sizes, and the filter stores two
 * corners. Expected numbers therefore differ by the form a test reads.
 */
#include "BoxEditorTestScene.h"
#include "BoxFilterEditorForm.h"
#include "EditorTestHost.h"

#include <LumerisPlugin/BoxFilterData.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>

#include <qz3DManipulation/qzGizmoNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using kv::client::BoxFilterEditorWidget;
using kv::client::Filter;

/// The editor over real scene nodes, a real manipulator controller and
/// picking behaviour, none of them drawn: a build in millimetres whose box
/// runs from (-40, -80, -170) to (60, 120, 230).
class BoxFilterEditorWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.buildBox.Center = Wm4::Vector3<float>(10.0f, 20.0f, 30.0f);
    // Extents are half sizes: 50, 100 and 200 make a build of 100 by 200 by 400.
    world.buildBox.Extent[0] = 50.0f;
    world.buildBox.Extent[1] = 100.0f;
    world.buildBox.Extent[2] = 200.0f;
    editor = std::make_unique<BoxFilterEditorWidget>(host.environment(), world.environment(), &host.mainWidget,
                                                     Qt::SubWindow);
    // Tests that change world.unit call this again, since the decimals and suffixes of the fields
    // depend on it.
    editor->initializeUnits();
  }
  Filter* boxFilter(const QVariant& data) {
    Filter* filter = host.add({Filter::BoxFilter});
    // A null value leaves the filter without box data, which is how a test gets a new filter.
    if (!data.isNull()) filter->setFilterData(data, "b1");
    return filter;
  }
  void open(Filter* filter) {
    // The context is set before the editor is shown, so that it appears with this filter's box.
    editor->setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                            filter->getFilterId(), host.root()->getFilterId());
    editor->showLinkedTo(&host.mainWidget);
  }
  /// X, Y, Z, ∆x, ∆y, ∆z as shown.
  std::vector<double> fields() const {
    const kv::client::BoxFilterEditorForm& form = editor->getForm();
    return {form.xSpinBox->value(), form.ySpinBox->value(), form.zSpinBox->value(),
            form.lSpinBox->value(), form.wSpinBox->value(), form.hSpinBox->value()};
  }
  /// What a drag of the manipulator leaves on the cube.
  void drag(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& half) {
    // The scale is a half size, so a half of 7 shows as 14 in the size field. No real drag runs
    // here, hence the direct call of the motion callback, with the editor's own manipulator
    // because the editor ignores others.
    qz::qzGenericTransformation<float>& transform = editor->getCube()->editLocalTransform(true);
    transform.SetTranslate(centre);
    transform.SetScale(half);
    editor->onManipulatorMotion(editor->getGizmo());
  }

  // Members are destroyed in reverse order, so the editor goes first, while the host and the scene
  // objects it uses still exist. Keep it declared last.
  editortest::EditorTestHost host;
  editortest::BoxEditorTestScene world;
  std::unique_ptr<BoxFilterEditorWidget> editor;
};

TEST_F(BoxFilterEditorWidgetTest, ANewFilterGetsATenthOfTheBuildAroundItsCentreStrictlyIncluded) {
  ASSERT_EQ(editor->getCube()->getParent(), world.root.get());
  ASSERT_EQ(editor->getGizmo()->getParent(), world.scene.get());
  // Cleared beforehand, so that the later check proves that opening a new filter ticks it.
  editor->getForm().strictCheckBox->setChecked(false);
  open(boxFilter(QVariant()));
  // A tenth of 100, 200 and 400 gives sizes of 10, 20 and 40; the cube below holds their halves.
  EXPECT_EQ(fields(), (std::vector<double>{10, 20, 30, 10, 20, 40}));
  EXPECT_TRUE(editor->getForm().strictCheckBox->isChecked());
  const qz::qzGenericTransformation<float>& cube = editor->getCube()->getLocalTransform();
  EXPECT_EQ(cube.GetTranslate(), Wm4::Vector3<float>(10, 20, 30));
  EXPECT_EQ(cube.GetScale(), Wm4::Vector3<float>(5, 10, 20));
  EXPECT_EQ(editor->getForm().xSpinBox->suffix(), QStringLiteral(" mm"));
  EXPECT_EQ(host.undoSteps(), 0);
}

// Rounding to the shown decimals must not cut off a corner. From 0 to 1.02 with one decimal, the
// centre 0.51 shows as 0.5; a size of 1.0 would end at 1.0, so it becomes 1.1 and the box spans
// -0.05 to 1.05.
TEST_F(BoxFilterEditorWidgetTest, TheShownBoxEnclosesBothCornersAtTheUnitsDecimals) {
  constexpr float big = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    ofUnit::Unit unit;
    float low, high;
    double centre, size;
    int decimals;
    const char* suffix;
  };
  // The 1.2 case guards against growing on float noise: as a float it is slightly above 1.2, yet
  // must not become 1.21. In the last case the true size is twice the largest float, so the size
  // stops at that largest float.
  const Case cases[] = {
      {"a rounded size grows by a tenth", ofUnit::U_Centimeter, 0.0f, 1.02f, 0.5, 1.1, 1, " cm"},
      {"exact decimals stay as they are", ofUnit::U_Decimeter, 0.0f, 1.2f, 0.6, 1.2, 2, " dm"},
      {"metres keep three decimals", ofUnit::U_Meter, 0.0f, 1.0004f, 0.5, 1.001, 3, " m"},
      {"inches too", ofUnit::U_Inch, -1.0f, 1.0f, 0.0, 2.0, 3, " inch"},
      {"millimetres show none", ofUnit::U_Millimeter, -3.0f, 7.0f, 2.0, 10.0, 0, " mm"},
      {"corners given the wrong way round", ofUnit::U_Millimeter, 5.0f, 1.0f, 3.0, 4.0, 0, " mm"},
      {"an unknown unit has no name", ofUnit::U_Invalid, 0.0f, 4.0f, 2.0, 4.0, 0, " "},
      {"the whole float range", ofUnit::U_Millimeter, -big, big, 0.0, 3.4028234663852886e38, 0, " mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.unit = c.unit;
    // One editor serves every case, so the unit is applied again before the box is set.
    editor->initializeUnits();
    editor->setBox(Wm4::Vector3<float>(c.low, 0, 0), Wm4::Vector3<float>(c.high, 0, 0));
    const kv::client::BoxFilterEditorForm& form = editor->getForm();
    EXPECT_EQ(form.xSpinBox->decimals(), c.decimals);
    EXPECT_EQ(form.lSpinBox->suffix(), QString::fromUtf8(c.suffix));
    EXPECT_DOUBLE_EQ(form.xSpinBox->value(), c.centre);
    EXPECT_DOUBLE_EQ(form.lSpinBox->value(), c.size);
    EXPECT_FLOAT_EQ(editor->getCube()->getLocalTransform().GetScale()[0], float(c.size / 2));
  }
}

TEST_F(BoxFilterEditorWidgetTest, ValidationWritesOnlyAChangedBoxRounded) {
  world.unit = ofUnit::U_Centimeter;
  editor->initializeUnits();
  // Two corners, then the strict flag and a factor. The factor has no field checked here, but must
  // survive a rewrite.
  const QVariantList stored{0.0, -1.0, 2.0, 1.2, 1.0, 4.0, false, 0.1};
  Filter* filter = boxFilter(stored);
  open(filter);
  EXPECT_EQ(fields(), (std::vector<double>{0.6, 0, 3, 1.2, 2, 2}));
  EXPECT_FALSE(editor->getForm().strictCheckBox->isChecked());
  QSignalSpy finished(editor.get(), &kv::client::FilterEditorWidgetInterface::editingFinished);
  editor->getForm().validButton->click();
  // Validating an unchanged box adds no undo step and leaves the data as it was, yet still closes
  // the editor and reports the end of editing.
  EXPECT_EQ(host.undoSteps(), 0);
  EXPECT_EQ(filter->getFilterData(), QVariant(stored));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);

  open(filter);
  // Another manipulator's motion is not this editor's.
  qz::qzPointer<qz::qzGizmoNode> other(new qz::qzGizmoNode());
  editor->onManipulatorMotion(other.get());
  EXPECT_EQ(fields(), (std::vector<double>{0.6, 0, 3, 1.2, 2, 2}));
  // Unlike setBox, a drag rounds to the nearest decimal: the centre 1.04 shows as 1.0, and the
  // half size 0.26 gives 0.52, shown as 0.5.
  drag(Wm4::Vector3<float>(1.04f, 2.0f, -3.0f), Wm4::Vector3<float>(0.5f, 0.26f, 1.0f));
  EXPECT_EQ(fields(), (std::vector<double>{1.0, 2, -3, 1, 0.5, 2}));
  editor->getForm().validButton->click();
  EXPECT_EQ(host.undoSteps(), 1) << "one update for one click";
  EXPECT_EQ(finished.count(), 2);
  const QVariantList written = filter->getFilterData().toList();
  // The corners come from the rounded fields, not from the raw cube: 1.0 minus 0.5 gives 0.5 where
  // the cube would give 0.54, and 2 minus 0.25 gives 1.75. Flag and factor are carried over.
  const QVariantList expected{0.5, 1.75, -4.0, 1.5, 2.25, -2.0, false, 0.1};
  ASSERT_EQ(written.size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(written[i], expected[i]) << i;
}

TEST_F(BoxFilterEditorWidgetTest, CancelAfterADragBringsTheCubeBackToTheStoredBox) {
  const QVariantList stored{-2.0, -2.0, -2.0, 2.0, 4.0, 6.0, true, 1.0};
  Filter* filter = boxFilter(stored);
  open(filter);
  drag(Wm4::Vector3<float>(50, 50, 50), Wm4::Vector3<float>(7, 7, 7));
  EXPECT_EQ(fields(), (std::vector<double>{50, 50, 50, 14, 14, 14}));
  // The stored corners -2 to 2, -2 to 4 and -2 to 6 must return as centres 0, 1, 2 and sizes 4, 6,
  // 8, in the fields and in the cube, although the editor is already hidden.
  editor->on_cancelButton_clicked();
  EXPECT_EQ(filter->getFilterData(), QVariant(stored));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(fields(), (std::vector<double>{0, 1, 2, 4, 6, 8}));
  const qz::qzGenericTransformation<float>& cube = editor->getCube()->getLocalTransform();
  EXPECT_EQ(cube.GetTranslate(), Wm4::Vector3<float>(0, 1, 2));
  EXPECT_EQ(cube.GetScale(), Wm4::Vector3<float>(2, 3, 4));
}

TEST_F(BoxFilterEditorWidgetTest, TheCubeFollowsTheFieldsWithoutTouchingTheFilter) {
  Filter* filter = boxFilter(QVariantList{0.0, 0.0, 0.0, 2.0, 2.0, 2.0, true, 1.0});
  const QVariant stored = filter->getFilterData();
  open(filter);
  // Each edit changes one component only: the stored box has centre 1 and size 2 on each axis, so
  // Y moves to 9, the Z half size becomes 15, and the rest stays.
  editor->getForm().ySpinBox->setValue(9);
  editor->getForm().hSpinBox->setValue(30);
  const qz::qzGenericTransformation<float>& cube = editor->getCube()->getLocalTransform();
  EXPECT_EQ(cube.GetTranslate(), Wm4::Vector3<float>(1, 9, 1));
  EXPECT_EQ(cube.GetScale(), Wm4::Vector3<float>(1, 1, 15));
  EXPECT_EQ(filter->getFilterData(), stored);
  EXPECT_EQ(host.undoSteps(), 0);
}

TEST_F(BoxFilterEditorWidgetTest, CollapsingKeepsHeaderAndFooterExpandingRestoresTheSizeHint) {
  open(boxFilter(QVariant()));
  const kv::client::BoxFilterEditorForm& form = editor->getForm();
  form.sizeButton->click();
  EXPECT_TRUE(form.sizeButton->isChecked());
  // isHidden reports the widget's own hidden state, so it does not depend on whether its parents
  // are on screen.
  EXPECT_TRUE(form.centerFrame->isHidden());
  EXPECT_TRUE(form.ExtentFrame->isHidden());
  EXPECT_TRUE(form.mainContent->isHidden());
  const int collapsed = 32 + 42 + 9 + 12;
  // Equal minimum and maximum heights pin the editor at the collapsed height; expanding must reset
  // both, or it would stay that small.
  EXPECT_EQ(editor->minimumHeight(), collapsed);
  EXPECT_EQ(editor->maximumHeight(), collapsed);
  form.sizeButton->click();
  EXPECT_FALSE(form.sizeButton->isChecked());
  EXPECT_FALSE(form.centerFrame->isHidden());
  EXPECT_EQ(editor->minimumSize(), editor->sizeHint());
  EXPECT_EQ(editor->maximumSize(), editor->sizeHint());
  EXPECT_GT(editor->sizeHint().height(), collapsed);
}

TEST_F(BoxFilterEditorWidgetTest, ShownItPicksBoxesAndDrawsTheCubeWithItsManipulator) {
  qz::qzGizmoNode* gizmo = editor->getGizmo();
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_NONE);
  open(boxFilter(QVariant()));
  EXPECT_EQ(world.behavior.getPickingMode(), kv::client::Behavior::BoxFilterPicking);
  EXPECT_EQ(editor->getCube()->getCullingMode(), qz::qzSpatial::CULL_DYNAMIC);
  ASSERT_EQ(gizmo->getReferenceObjects().size(), 1u);
  EXPECT_EQ(gizmo->getReferenceObjects().front(), editor->getCube());
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_TRANSLATE);
  EXPECT_EQ(gizmo->getEnabledAxis(qz::GIZMO_SCALE), 255);
  // Installing returns false for a listener that is already registered, which shows that opening
  // registered the editor.
  EXPECT_FALSE(world.controller.install3DManipulatorMotionListener(editor.get())) << "listening already";
  editor->getForm().scale->click();
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_SCALE);
  editor->getForm().location->click();
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_TRANSLATE);

  // Hiding must undo what showing set up: picking mode, cube drawing, manipulator target and mode,
  // and the listener.
  editor->hide();
  EXPECT_EQ(world.behavior.getPickingMode(), kv::client::Behavior::SelectionPicking);
  EXPECT_EQ(editor->getCube()->getCullingMode(), qz::qzSpatial::CULL_ALWAYS);
  // The manipulator may drop its reference list or keep an empty entry; both mean that it no
  // longer holds the cube.
  EXPECT_TRUE(gizmo->getReferenceObjects().empty() || gizmo->getReferenceObjects().front() == nullptr);
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_NONE);
  EXPECT_FALSE(world.controller.uninstall3DManipulatorMotionListener(editor.get())) << "not listening any more";
}

TEST_F(BoxFilterEditorWidgetTest, DestroyedShownItLeavesTheScenesAndTheController) {
  open(boxFilter(QVariant()));
  // These counted pointers keep the cube and the manipulator alive after the editor is gone, so
  // their final state can be read.
  const qz::qzPointer<qz::qzSelectionCube> cube = editor->getCube();
  const qz::qzPointer<qz::qzGizmoNode> gizmo = editor->getGizmo();
  // Only compared once the editor is gone.
  const qz::qz3DManipulatorMotionListener* listener = editor.get();
  // Destroyed without hiding first, so the destructor path itself has to restore the picking mode
  // and detach the nodes and the listener.
  editor.reset();
  EXPECT_EQ(world.behavior.getPickingMode(), kv::client::Behavior::SelectionPicking);
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_NONE);
  EXPECT_EQ(world.root->getNbChildren(), 0);
  EXPECT_EQ(world.scene->getNbChildren(), 0);
  EXPECT_EQ(cube->getParent(), nullptr);
  EXPECT_TRUE(gizmo->getReferenceObjects().empty() || gizmo->getReferenceObjects().front() == nullptr);
  EXPECT_FALSE(world.controller.uninstall3DManipulatorMotionListener(
      const_cast<qz::qz3DManipulatorMotionListener*>(listener)));
}

TEST_F(BoxFilterEditorWidgetTest, OnlyAReadableListOfEightSetsTheBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr double big = 3.4028234663852886e38;
  struct Case {
    const char* what;
    QVariantList data;
    bool read;
    double low, high;
  };
  // One unreadable corner value refuses the whole list, and so does any length other than eight.
  // Infinite or too large values are clamped to the float range instead, and a bad flag or factor
  // does not stop the corners from being read.
  const Case cases[] = {
      {"eight numbers", {1, 0, 0, 3, 0, 0, true, 1.0}, true, 1, 3},
      {"texts of numbers", {"1", 0, 0, "3", 0, 0, true, 1.0}, true, 1, 3},
      {"seven values", {1, 0, 0, 3, 0, 0, true}, false, 0, 0},
      {"nine values", {1, 0, 0, 3, 0, 0, true, 1.0, 5}, false, 0, 0},
      {"empty", {}, false, 0, 0},
      {"a NaN", {nan, 0, 0, 3, 0, 0, true, 1.0}, false, 0, 0},
      {"a NaN as text", {1, 0, 0, "nan", 0, 0, true, 1.0}, false, 0, 0},
      {"a list", {QVariantList{1}, 0, 0, 3, 0, 0, true, 1.0}, false, 0, 0},
      {"a word", {1, 0, 0, "three", 0, 0, true, 1.0}, false, 0, 0},
      {"a null", {1, 0, 0, QVariant(), 0, 0, true, 1.0}, false, 0, 0},
      {"infinities", {-inf, 0, 0, inf, 0, 0, true, 1.0}, true, -big, big},
      {"beyond float", {-1e300, 0, 0, 1e39, 0, 0, true, 1.0}, true, -big, big},
      {"a wrong flag and factor", {1, 0, 0, 3, 0, 0, QVariantMap(), nan}, true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start values that no case produces: if 7 and 8 are still there, a refused list has left the
    // outputs alone.
    Wm4::Vector3<float> minimum(7, 7, 7), maximum(8, 8, 8);
    EXPECT_EQ(kv::client::BoxFilterData::ReadCorners(c.data, minimum, maximum), c.read);
    EXPECT_EQ(double(minimum[0]), c.read ? float(c.low) : 7.0);
    EXPECT_EQ(double(maximum[0]), c.read ? float(c.high) : 8.0);
    EXPECT_TRUE(std::isfinite(minimum[0]) && std::isfinite(maximum[0]));

    // Sets a known box of size 8 again for each case, so a refused list must still show 8. For the
    // infinities, high minus low is twice the float limit, and the shown size is capped at it.
    editor->setBox(Wm4::Vector3<float>(-4, 0, 0), Wm4::Vector3<float>(4, 0, 0));
    editor->setBoxFromData(c.data);
    EXPECT_EQ(editor->getForm().lSpinBox->value(), c.read ? std::min(c.high - c.low, big) : 8.0);
  }
}

} // namespace
