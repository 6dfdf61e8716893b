// The pick listeners over a started viewer: the plug-in's selection and
// annotation selection receive what a click picked.

#include "ViewerWithHub.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/BoxPickListener.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasurePickListener.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/NavigationPickListener.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/SelectionPickListener.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QComboBox>
#include <QLineEdit>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

namespace {

using kv::client::PickRequest;
using kv::client::ScreenPicker;
using lumerisplugintest::StartedViewer;

// Pairs an id and its source with the point that was hit. The default point serves rows where only
// the id matters; the navigation and measure tests pass their own, because there the point decides
// the result.
ScreenPicker::PickResult Hit(std::uint32_t id, kv::SourceName source,
                             const Wm4::Vector3<float>& point = Wm4::Vector3<float>(1.0f, 2.0f,
                                                                                    3.0f)) {
  return {kv::tGeometryInstanceId(id, source), point};
}

// Runs one listener through a table of clicks. The selection and the annotation manager outlive
// each row, so the loop puts both back to the same start before every pick, and rows can be added
// or reordered freely.
TEST(LumerisPickListeners, SelectionTable) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::Selection* selection = v.plugin->editSelection();
  kv::client::AnnotationViewManager* annotations = v.plugin->editAnnotationViewManager();
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(annotations, nullptr);
  kv::client::SelectionPickListener listener(&v.viewer, selection);

  struct Row {
    const char* what;
    std::vector<ScreenPicker::PickResult> hits;
    bool control;
    // Compared as a whole list, so the order counts: hits 9, 7, 9 must come back as 7, 9,
    // ascending and without the repeat.
    std::vector<std::uint32_t> instancesAfter;
    // Only ids 4, 5 and 6 are checked against this set, so a row using another annotation id needs
    // the loop at the end widened too.
    std::set<std::uint32_t> annotationsAfter;
  };
  // Before each row: instance 3 selected, annotation 4 selected.
  const Row rows[] = {
      {"empty click", {}, false, {}, {}},
      {"empty click with Control", {}, true, {3}, {4}},
      {"instance and annotation", {Hit(9, kv::BuildSource), Hit(5, kv::TertiarySource)}, false, {9}, {}},
      {"instances sorted, once each", {Hit(9, kv::BuildSource), Hit(7, kv::BuildSource), Hit(9, kv::BuildSource)},
       false, {7, 9}, {}},
      {"the only selected annotation", {Hit(4, kv::TertiarySource)}, false, {3}, {}},
      {"the selected annotation with Control", {Hit(4, kv::TertiarySource)}, true, {3}, {}},
      {"another annotation", {Hit(5, kv::TertiarySource)}, false, {3}, {5}},
      {"another annotation with Control", {Hit(5, kv::TertiarySource)}, true, {3}, {4, 5}},
      {"two annotations", {Hit(5, kv::TertiarySource), Hit(6, kv::TertiarySource)}, false, {}, {}},
      {"scene items only", {Hit(8, kv::SecondarySource), Hit(8, kv::UnlistedSource)}, false, {}, {}},
  };
  // The rows fix these rules: a lone annotation changes the annotation selection and leaves
  // instance 3 alone; an instance among the hits replaces the instances and clears the
  // annotations; two annotations, or scene items only, clear both when Control is up.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kv::tGIIDVector before;
    before.insert(kv::BuildSource, 3);
    selection->setSelection(before, kv::client::Selection::Replace, nullptr);
    // Clearing has to come before the toggle, which flips the state. After the row that ends with
    // 4 and 5 selected, a toggle alone would switch 4 off and the next row would start wrong.
    annotations->clearSelection(true);
    annotations->toggleSelection(4);
    PickRequest request;
    // The mode stays Replace in the Control rows as well, so what differs between them and the
    // plain rows comes from the modifier alone.
    request.selectionMode = kv::client::Selection::Replace;
    request.modifiers = row.control ? Qt::ControlModifier : Qt::NoModifier;
    listener.onPick(row.hits, request);
    EXPECT_EQ(selection->getSelection().getList(kv::BuildSource), row.instancesAfter);
    // Checks absence as well as presence: an annotation left selected that the row doesn't list
    // fails just as a missing one does.
    for (std::uint32_t id : {4u, 5u, 6u}) EXPECT_EQ(annotations->isSelected(id), row.annotationsAfter.count(id) == 1) << id;
  }
}

// A pick moves the orbit centre to the nearest picked item of the build or
// of the annotations, or with "fit" frames the picked parts with the
// selection; scene items and empty picks move nothing.
TEST(LumerisPickListeners, NavigationMovesToTheNearestPickOrFramesThePickedParts) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  kal::KalNavigationManager* navigation = v.viewer.getNavigationManager();
  const qz::qzEngineInterface* engine = v.viewer.getDMRenderer() ? v.viewer.getDMRenderer()->getEngine() : nullptr;
  ASSERT_TRUE(navigation && engine && engine->getCamera());
  // The points are built from the camera's own position, so their order by distance holds wherever
  // the viewer starts: near is 1 away and far is 50. The scene item placed at the eye itself, at
  // distance 0, would win if its source were not ignored.
  const Wm4::Vector3<float> eye = engine->getCamera()->GetLocation();
  const Wm4::Vector3<float> near = eye + Wm4::Vector3<float>(1.0f, 0.0f, 0.0f);
  const Wm4::Vector3<float> far = eye + Wm4::Vector3<float>(50.0f, 0.0f, 0.0f);
  kv::client::NavigationPickListener listener(&v.viewer);
  EXPECT_FALSE(listener.isFit());
  const of::ofGeometricDbCache* cache = v.plugin->getGeometricDbCache();
  ASSERT_NE(cache, nullptr);
  // Takes the expected centre from the plug-in's own geometry cache instead of fixed numbers. It
  // runs while the table is being built, so the cache must already know instances 3, 4 and 40 by
  // then.
  const auto boxCentre = [cache](const std::vector<std::uint32_t>& ids) {
    Wm4::Box3<float> box;
    EXPECT_TRUE(cache->getGeometricInstanceAABB(ids, box));
    return box.Center;
  };
  kv::client::Selection* selection = v.plugin->editSelection();
  ASSERT_NE(selection, nullptr);
  struct Row {
    const char* what;
    std::vector<ScreenPicker::PickResult> hits;
    bool fit;
    std::vector<std::uint32_t> selected;
    bool moves;
    // Read only when the row expects a move; the other rows leave it empty.
    Wm4::Vector3<float> centre;
  };
  const Row rows[] = {
      {"scene items only", {Hit(8, kv::SecondarySource, near), Hit(8, kv::UnlistedSource, near)}, false, {}, false, {}},
      {"nothing", {}, false, {}, false, {}},
      {"the nearer of an instance and an annotation",
       {Hit(3, kv::BuildSource, far), Hit(5, kv::TertiarySource, near), Hit(9, kv::SecondarySource, eye)}, false, {},
       true, near},
      {"an instance alone", {Hit(3, kv::BuildSource, far)}, false, {}, true, far},
      {"fit frames the picked parts", {Hit(3, kv::BuildSource, far), Hit(4, kv::BuildSource, far)}, true, {}, true,
       boxCentre({3, 4})},
      {"fit frames the selection too", {Hit(3, kv::BuildSource, far)}, true, {40}, true, boxCentre({3, 40})},
      {"fit needs a part the build knows", {Hit(900001, kv::BuildSource, far)}, true, {}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kv::tGIIDVector selected;
    for (std::uint32_t id : row.selected) selected.insert(kv::BuildSource, id);
    // Set even when the row selects nothing. Otherwise instance 40 from the row before would still
    // be selected in the last row, and fit would have a known part to frame.
    selection->setSelection(selected, kv::client::Selection::Replace, nullptr);
    listener.setFit(row.fit);
    EXPECT_EQ(listener.isFit(), row.fit);
    // A move of our own first: a pick's move replaces it.
    const Wm4::Vector3<float> mark(123.0f, 456.0f, 789.0f);
    navigation->moveToFrame(eye, mark, 1000);
    listener.onPick(row.hits, PickRequest{});
    // The move queued above guarantees an entry, so taking the last one is valid even when the
    // pick adds nothing. If that entry still has the mark as its centre, the pick moved nothing.
    ASSERT_FALSE(navigation->getMoveQueue().empty());
    const Wm4::Vector3<float> centre = navigation->getMoveQueue().back().centerOfInterest;
    EXPECT_EQ(centre != mark, row.moves);
    if (row.moves) {
      EXPECT_EQ(centre, row.centre);
      EXPECT_EQ(navigation->getTargetCoi(), row.centre) << "the orbit turns about it";
    }
  }
}

// The first hit goes, whole id word and point, through "measureaction" to
// the main widget's measure panel, which reads the id's source itself.
TEST(LumerisPickListeners, BoxPicksSetTheBoxEditorsBox) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::BoxFilterEditorWidget* editor = v.plugin->editKevraneWidget()->getBoxFilterEditorWidget();
  ASSERT_NE(editor, nullptr);
  kv::client::BoxPickListener listener(&v.viewer);
  // The first six values are the lower corner, then the upper one: a box set from 2 to 6 reads 2,
  // 2, 2, 6, 6, 6.
  const auto corners = [editor] { return editor->getBoxFilterData().mid(0, 6); };
  PickRequest control;
  control.modifiers = Qt::ControlModifier;
  // The cache knows none of these instances: their box is the origin.
  struct Row {
    const char* what;
    std::vector<ScreenPicker::PickResult> hits;
    PickRequest request;
    QVariantList after;
  };
  const Row rows[] = {
      {"no instance of the build", {Hit(5, kv::TertiarySource), Hit(8, kv::SecondarySource)}, control,
       {2.0, 2.0, 2.0, 6.0, 6.0, 6.0}},
      {"with Control the box encloses the editor's too", {Hit(900001, kv::BuildSource)}, control,
       {0.0, 0.0, 0.0, 6.0, 6.0, 6.0}},
      {"without, the instances' box alone", {Hit(900001, kv::BuildSource), Hit(900002, kv::BuildSource)},
       PickRequest{}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from the box 2 to 6. Joined with the box at the origin it gives 0 to 6, and
    // replaced by it, 0 to 0, so the three possible outcomes can't be confused.
    editor->setBox(Wm4::Vector3<float>(2, 2, 2), Wm4::Vector3<float>(6, 6, 6));
    listener.onPick(row.hits, row.request);
    EXPECT_EQ(corners(), row.after);
  }
  editor->setBox(Wm4::Vector3<float>(2, 2, 2), Wm4::Vector3<float>(6, 6, 6));
  // No Control here, so a pick that reached the editor would set its box to zeros; the unchanged 2
  // to 6 shows that it didn't.
  kv::client::BoxPickListener(nullptr).onPick({Hit(900001, kv::BuildSource)}, PickRequest{});
  EXPECT_EQ(corners(), (QVariantList{2.0, 2.0, 2.0, 6.0, 6.0, 6.0})) << "without a plug-in nobody hears it";
}

// Takes one panel through its modes in sequence. The steps build on each other, since the panel
// keeps its state between picks, so moving one changes what the later ones see.
TEST(LumerisPickListeners, MeasureHandsTheFirstHitToThePanel) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  kv::client::MeasureWidget* panel = v.plugin->editKevraneWidget()->getMeasureWidget();
  ASSERT_NE(panel, nullptr);
  auto* mode = panel->findChild<QComboBox*>(QStringLiteral("modeComboBox"));
  auto* x = panel->findChild<QLineEdit*>(QStringLiteral("coordXEdit"));
  auto* length = panel->findChild<QLineEdit*>(QStringLiteral("lengthEdit"));
  ASSERT_TRUE(mode && x && length);
  kv::client::MeasurePickListener listener(&v.viewer);

  listener.onPick(
      {Hit(3, kv::BuildSource, {1.5f, 0.0f, 0.0f}), Hit(4, kv::BuildSource, {9.0f, 0.0f, 0.0f})},
      PickRequest{});
  EXPECT_EQ(x->text(), QStringLiteral("1.50")) << "the first hit, not the second";
  listener.onPick({}, PickRequest{});
  EXPECT_EQ(x->text(), QStringLiteral("1.50")) << "a pick of nothing changes nothing";

  mode->setCurrentIndex(1);
  listener.onPick({Hit(3, kv::BuildSource, {0.0f, 0.0f, 0.0f})}, PickRequest{});
  // Second point of the pair: from the origin to (3, 4, 0) the length is 5, shown with two
  // decimals.
  listener.onPick({Hit(5, kv::TertiarySource, {3.0f, 4.0f, 0.0f})}, PickRequest{});
  EXPECT_EQ(length->text(), QStringLiteral("5.00")) << "a point pick takes any item's point";

  // In object mode an annotation's id (source 2 in its top bits) is no
  // object: the panel says so and keeps its state, so the next instance is
  // still the first object.
  mode->setCurrentIndex(2);
  listener.onPick({Hit(5, kv::TertiarySource)}, PickRequest{});
  const kv::client::OverlayWidget* overlay =
      v.plugin->editKevraneWidget()->getDeclarativeManager()->getOverlayWidget();
  ASSERT_TRUE(overlay && overlay->getToastItem() && overlay->getToastItem()->rootObject());
  const QQuickItem* toast = overlay->getToastItem()->rootObject();
  // The toast's text can change later than the pick, so this polls, ending as soon as the text
  // matches or failing after 30 seconds.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return toast->property("currentText").toString() ==
               QStringLiteral("Please select an object to proceed the measure.");
      },
      30000));
  listener.onPick({Hit(3, kv::BuildSource)}, PickRequest{});
  // Had the annotation counted as the first object, this pick would have completed the pair and
  // locked the panel already.
  EXPECT_FALSE(panel->isLocked());
  listener.onPick({Hit(4, kv::BuildSource)}, PickRequest{});
  EXPECT_TRUE(panel->isLocked()) << "two objects start a measure";
  panel->cancelTreatment();
  EXPECT_FALSE(panel->isLocked());

  // With the action gone from the manager, or without an application, a
  // pick reaches nobody.
  kal::kalActionManager* actions = v.viewer.getActionManager();
  // Looked up before the removal, because the same pointer is needed to put the action back
  // afterwards.
  kal::kalAction* action = actions ? actions->getActionByName("measureaction") : nullptr;
  ASSERT_NE(action, nullptr);
  mode->setCurrentIndex(0);
  const QString before = x->text();
  actions->removeAction(action);
  listener.onPick({Hit(3, kv::BuildSource, {7.0f, 0.0f, 0.0f})}, PickRequest{});
  kv::client::MeasurePickListener(nullptr).onPick({Hit(3, kv::BuildSource, {7.0f, 0.0f, 0.0f})},
                                                  PickRequest{});
  EXPECT_EQ(x->text(), before);
  ASSERT_TRUE(actions->addAction(action));
  // The same listener and the same pick as before the action returned. That it works now shows the
  // action is looked up at pick time, not kept from construction.
  listener.onPick({Hit(3, kv::BuildSource, {7.0f, 0.0f, 0.0f})}, PickRequest{});
  EXPECT_EQ(x->text(), QStringLiteral("7.00")) << "back in the manager, it is found again";
}

TEST(LumerisPickListeners, TheGuiServicesPickThroughTheDisplaysPicker) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  kv::client::GuiServicesInterface* gui = v.plugin->getServicesInterface()->mGuiServices;
  ASSERT_NE(gui, nullptr);
  // No frame has published an id image: the picker's answer for nothing.
  unsigned int id = 77;
  Wm4::Vector3<float> point;
  // The id goes in as 77, so the 0 expected below can only have been written by the call.
  gui->pickPoint(5, 5, id, point);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(point, Wm4::Vector3<float>(FLT_MAX, FLT_MAX, FLT_MAX));
}

} // namespace
