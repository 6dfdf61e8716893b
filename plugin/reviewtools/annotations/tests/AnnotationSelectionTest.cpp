// Selection, hiding, application views and the drag geometry of the
// annotation view manager, over the recording renderer of the test kit.
#include "AnnotationDragPlane.h"
#include "AnnotationTestHost.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzAnnotationText.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Manager = kv::client::AnnotationViewManager;
using tIds = Manager::tIds;
using V3 = Wm4::Vector3<float>;

// Annotation i sits at (i, 0, 0) in the view, so a position in a test tells which annotation it
// came from. The flag makes all of them frame-locked.
qz::qzPointer<qz::qzAnnotationView> makeView(int annotations, bool frameLocked = false) {
  qz::qzPointer<qz::qzAnnotationView> view(new qz::qzAnnotationView);
  for (int i = 0; i < annotations; ++i) {
    qz::qzPointer<qz::qzAnnotationText> text(new qz::qzAnnotationText);
    text->SetName("a" + std::to_string(i));
    text->setText("t" + std::to_string(i));
    text->mPosition = V3(float(i), 0.0f, 0.0f);
    if (frameLocked) text->mFlags |= qz::qzAnnotationInterface::FLAG_FRAME_LOCKED;
    view->mAnnotations.push_back(text);
  }
  return view;
}

// Keeps the start and anchor positions reported to a move callback. The object is passed as the
// callback's context and must live as long as the view is registered.
struct Moves {
  std::vector<std::pair<V3, V3>> calls;
  static void Record(const float start[3], const float anchor[3], std::uint32_t, int, void* context) {
    static_cast<Moves*>(context)->calls.push_back(
        {V3(start[0], start[1], start[2]), V3(anchor[0], anchor[1], anchor[2])});
  }
};

// Gives each test one database view with two annotations and one application view with a single
// annotation. The spies exist before SetUp runs, so their counts would include signals sent while
// the views are added; the expected counts rely on there being none.
class AnnotationSelectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.open();
    // A database view of two annotations, placed as the manager places them.
    ASSERT_TRUE(host.renderer.addViewInstance(makeView(2), qz::qzGenericTransformation<float>(), 500,
                                              Manager::StateShown));
    database = *host.renderer.getAnnotationIdsOfView(500);
    application = host.manager.addApplicationView(makeView(1), &Moves::Record, &moves, false);
    ASSERT_NE(application, 0u);
    applicationAnnotation = host.renderer.getAnnotationIdsOfView(application)->front();
  }
  int state(std::uint32_t id) const { return host.renderer.stateOf(id); }

  // Has to be declared before the spies: members are built in this order, and the spies connect to
  // host.manager.
  annotationtest::AnnotationTestHost host;
  Moves moves;
  tIds database;
  std::uint32_t application = 0;
  std::uint32_t applicationAnnotation = 0;
  QSignalSpy selected{&host.manager, &Manager::selectedAnnotationChanged};
  QSignalSpy hidden{&host.manager, &Manager::hiddenAnnotationChanged};
  QSignalSpy selectedApplication{&host.manager, &Manager::selectedApplicationAnnotationChanged};
};

// Each step: the operation, then the states of the first database
// annotation and of the application annotation, and the signal counts.
TEST_F(AnnotationSelectionTest, StatesAndSignals) {
  // The signal counts are totals since the start of the test, not per step.
  struct Step {
    const char* what;
    std::function<void()> run;
    int databaseState, applicationState, selectedSignals, hiddenSignals, applicationSignals;
  };
  Manager& m = host.manager;
  const std::uint32_t d = database[0];
  // The steps build on each other and cannot be reordered. As they show, 123 is the state of a
  // selected annotation, 17 and 58 those of an unselected database and application one, and 0 that
  // of a hidden one. Signals also come without a change: "hide with nothing selected" raises both
  // the selected count, from 5 to 6, and the hidden count, from 1 to 2.
  const Step steps[] = {
      {"toggle database on", [&] { m.toggleSelection(d); }, 123, 58, 1, 0, 0},
      {"toggle database off", [&] { m.toggleSelection(d); }, 17, 58, 2, 0, 0},
      {"toggle application on", [&] { m.toggleSelection(applicationAnnotation); }, 17, 123, 2, 0, 1},
      {"clear without application", [&] { m.clearSelection(false); }, 17, 123, 3, 0, 2},
      {"select database again", [&] { m.toggleSelection(d); }, 123, 123, 4, 0, 2},
      {"hide the selection", [&] { m.hideSelectedAnnotations(); }, 0, 123, 5, 1, 2},
      {"hide with nothing selected", [&] { m.hideSelectedAnnotations(); }, 0, 123, 6, 2, 2},
      {"clear with application", [&] { m.clearSelection(true); }, 0, 58, 7, 2, 3},
      {"show the hidden", [&] { m.clearHiddenAnnotations(); }, 17, 58, 7, 3, 3},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(state(d), step.databaseState) << step.what;
    EXPECT_EQ(state(applicationAnnotation), step.applicationState) << step.what;
    EXPECT_EQ(selected.count(), step.selectedSignals) << step.what;
    EXPECT_EQ(hidden.count(), step.hiddenSignals) << step.what;
    EXPECT_EQ(selectedApplication.count(), step.applicationSignals) << step.what;
  }
  EXPECT_FALSE(m.hasHiddenAnnotations());
  EXPECT_FALSE(m.hasSelection());
}

TEST_F(AnnotationSelectionTest, SelectedIdsListDatabaseOnesFirst) {
  Manager& m = host.manager;
  m.toggleSelection(applicationAnnotation);
  m.toggleSelection(database[1]);
  m.toggleSelection(database[0]);
  tIds ids;
  m.getSelectedAnnotations(ids);
  // Database ids keep the order in which they were selected, 1 before 0. The application
  // annotation comes last although it was selected first.
  EXPECT_EQ(ids, (tIds{database[1], database[0], applicationAnnotation}));
  EXPECT_EQ(m.getSelectedAnnotationCount(), 3u);
  EXPECT_TRUE(m.isSelected(applicationAnnotation));
  // Hiding twice keeps one copy of each id.
  m.hideSelectedAnnotations();
  m.toggleSelection(database[0]);
  m.hideSelectedAnnotations();
  // Hidden ids come back in ascending order, unlike the selected ones, which were added as 1 then
  // 0.
  EXPECT_EQ(m.getHiddenAnnotations(), (tIds{database[0], database[1]}));
  // Hiding acts on database annotations only, so the application annotation stays selected through
  // both calls.
  EXPECT_TRUE(m.isSelected(applicationAnnotation));
}

TEST_F(AnnotationSelectionTest, ApplicationViewsSelectAndGo) {
  Manager& m = host.manager;
  const std::uint32_t second = m.addApplicationView(makeView(2), nullptr, nullptr, true);
  // The unknown id 9999 is passed over, and the whole batch sends a single signal. The count of 3
  // is one annotation of the first view plus two of the second.
  m.setApplicationViewsSelected({application, second, 9999}, true);
  EXPECT_EQ(selectedApplication.count(), 1);
  EXPECT_TRUE(m.isApplicationViewSelected(second));
  EXPECT_EQ(m.getSelectedAnnotationCount(), 3u);
  // Selecting again changes no size: no signal.
  m.setApplicationViewsSelected({second}, true);
  EXPECT_EQ(selectedApplication.count(), 1);
  m.setApplicationViewsSelected({second}, false);
  EXPECT_EQ(selectedApplication.count(), 2);
  EXPECT_FALSE(m.isApplicationViewSelected(second));
  EXPECT_EQ(state(host.renderer.getAnnotationIdsOfView(second)->front()), 58);

  // This view is still selected, so removing it must also take its annotation out of the
  // selection, with a signal, and out of the renderer.
  m.removeApplicationView(application);
  EXPECT_EQ(selectedApplication.count(), 3);
  EXPECT_EQ(m.getSelectedAnnotationCount(), 0u);
  EXPECT_EQ(host.renderer.getAnnotationIdsOfView(application), nullptr);
  EXPECT_FALSE(m.isApplicationViewSelected(application));
  // Removing an id that is already gone does nothing and sends no signal.
  m.removeApplicationView(application);
  EXPECT_EQ(selectedApplication.count(), 3);
  // A released id: the former id of the removed view comes again.
  EXPECT_EQ(m.addApplicationView(makeView(1), nullptr, nullptr, false), application);
}

TEST_F(AnnotationSelectionTest, AnnotationPositionUsesThePlacementAndLeader) {
  auto view = makeView(2, true);
  view->mOrigin = V3(10.0f, 0.0f, 0.0f);
  view->mAnnotations[1]->mLeaders.emplace_back(V3(0.0f, 5.0f, 0.0f));
  qz::qzGenericTransformation<float> placement;
  placement.SetTranslate(V3(0.0f, 0.0f, 3.0f));
  ASSERT_TRUE(host.renderer.addViewInstance(view, placement, 600, Manager::StateShown));
  const tIds ids = *host.renderer.getAnnotationIdsOfView(600);
  V3 position;
  qz::qzGenericTransformation<float> world;
  bool locked = false;
  ASSERT_TRUE(host.manager.getAnnotationPosition(ids[1], false, position, world, locked));
  EXPECT_TRUE(locked);
  // Sum of the view's origin (10, 0, 0), the annotation's position (1, 0, 0) and the placement's
  // translation (0, 0, 3).
  EXPECT_EQ(position, V3(11.0f, 0.0f, 3.0f));
  ASSERT_TRUE(host.manager.getAnnotationPosition(ids[1], true, position, world, locked));
  // With the leader asked for, its point (0, 5, 0) takes the place of the annotation's position
  // instead of being added to it: x is 10, not 11.
  EXPECT_EQ(position, V3(10.0f, 5.0f, 3.0f));
  EXPECT_FALSE(host.manager.getAnnotationPosition(77777, false, position, world, locked));
  // The flag was true after the calls before, so a failed lookup has to reset it.
  EXPECT_FALSE(locked);
}

// The drag: only the first annotation of an identity-placed view starts;
// a frame-locked one moves in its view's plane, another in the plane facing
// the camera through its anchor.
TEST_F(AnnotationSelectionTest, DragPlaneStartsOnlyOnFirstIdentityPlacedAnnotations) {
  auto placedView = makeView(1);
  qz::qzGenericTransformation<float> moved;
  moved.SetTranslate(V3(1.0f, 0.0f, 0.0f));
  // Added to the renderer directly because the test needs an application view placed with a
  // translation.
  ASSERT_TRUE(host.renderer.addViewInstance(placedView, moved, 700, Manager::StateApplicationShown));
  const std::uint32_t placed = host.renderer.getAnnotationIdsOfView(700)->front();
  const std::uint32_t second = host.manager.addApplicationView(makeView(2), nullptr, nullptr, false);
  const std::uint32_t notFirst = (*host.renderer.getAnnotationIdsOfView(second))[1];

  using Ray = kv::client::AnnotationDragPlane::Ray;
  kv::client::AnnotationDragPlane plane;
  const V3 down(0.0f, 0.0f, -1.0f);
  const Ray fromAbove{V3(1.0f, 0.0f, 10.0f), down};
  // The camera looks down z, so the drag plane is z = 0; this ray runs parallel to it at z = 10.
  const Ray alongThePlane{V3(0.0f, 0.0f, 10.0f), V3(1.0f, 0.0f, 0.0f)};
  struct Refused {
    const char* what;
    std::uint32_t annotation;
    const Ray* ray;
  };
  // Apart from the last two rows the ray is a good one, so the annotation alone is the reason for
  // the refusal. A null ray stands for a view that could give none.
  const Refused refused[] = {
      {"placed with a translation", placed, &fromAbove},
      {"not the view's first annotation", notFirst, &fromAbove},
      {"unknown to the renderer", 55555, &fromAbove},
      {"a ray that never meets the plane", applicationAnnotation, &alongThePlane},
      {"no ray from the view", applicationAnnotation, nullptr},
  };
  for (const Refused& r : refused) {
    qztest::LogCapture log;
    EXPECT_FALSE(plane.start(&host.renderer, r.annotation, r.ray, down)) << r.what;
    // Exactly one log line per refusal, and the plane stays inactive so that a later start is not
    // affected.
    EXPECT_EQ(log.count("Fail to start annotation drag"), 1) << r.what;
    EXPECT_FALSE(plane.isActive()) << r.what;
  }
  EXPECT_FALSE(plane.start(nullptr, applicationAnnotation, &fromAbove, down));

  // Hits the plane at (0.5, 0, 0), half a unit beside the anchor. The move ray hits it at (2.5, 1,
  // 0); the anchor follows the difference of the two hits, (2, 1, 0), and does not jump to the
  // pointer.
  const Ray grab{V3(0.5f, 0.0f, 10.0f), down};
  ASSERT_TRUE(plane.start(&host.renderer, applicationAnnotation, &grab, down));
  EXPECT_EQ(plane.getStartAnchor(), V3(0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(plane.move(host.renderer, V3(2.5f, 1.0f, 10.0f), down));
  EXPECT_TRUE(plane.hasMoved());
  EXPECT_EQ(plane.getCurrentAnchor(), V3(2.0f, 1.0f, 0.0f));
}

TEST_F(AnnotationSelectionTest, FrameLockedAnnotationsStayInTheirPlane) {
  auto view = makeView(1, true);
  // With this normal the plane is x = 0. The grab ray hits it at (0, 0, 0) and the move ray at (0,
  // 2, 3), which is where the anchor must end.
  view->mNormal = V3(1.0f, 0.0f, 0.0f);
  view->mAxis = V3(0.0f, 1.0f, 0.0f);
  const std::uint32_t id = host.manager.addApplicationView(view, nullptr, nullptr, false);
  const std::uint32_t annotation = host.renderer.getAnnotationIdsOfView(id)->front();
  kv::client::AnnotationDragPlane plane;
  // The camera looks down z, but the view's plane is x = 0.
  const V3 camera(0.0f, 0.0f, -1.0f);
  // Runs along x, parallel to the plane facing the camera. If the frame lock were ignored, the
  // start would fail already.
  const kv::client::AnnotationDragPlane::Ray grab{V3(5.0f, 0.0f, 0.0f), V3(-1.0f, 0.0f, 0.0f)};
  ASSERT_TRUE(plane.start(&host.renderer, annotation, &grab, camera));
  ASSERT_TRUE(plane.move(host.renderer, V3(5.0f, 2.0f, 3.0f), V3(-1.0f, 0.0f, 0.0f)));
  const V3 anchor = plane.getCurrentAnchor();
  EXPECT_NEAR(anchor.X(), 0.0f, 1e-5f);
  EXPECT_NEAR(anchor.Y(), 2.0f, 1e-5f);
  EXPECT_NEAR(anchor.Z(), 3.0f, 1e-5f);
}


// The black list takes the views of a type away with their ids: a selected
// and a hidden annotation go with their signals; type 0 always shows.
TEST(AnnotationSelectionBlackList, DropsTheIdsOfBlackListedViewsWithTheirSignals) {
  annotationtest::AnnotationTestHost host;
  host.open();
  ASSERT_NE(host.table, nullptr);
  host.table->views = {{10, makeView(2)}, {11, makeView(1)}};
  host.annotationTypes = {{QStringLiteral("Note"), 5}};
  emit host.session->loadingComplete();
  // The annotation count is 1 for both views although view 10 holds two; the test still finds two
  // ids, so these follow the view that arrives.
  auto info = [](std::uint32_t view, std::uint32_t type) {
    kv::tAnnotationViewInfo entry;
    entry.viewId = view;
    entry.type = type;
    entry.annotationCount = 1;
    return entry;
  };
  host.manager.addInstanceViews(kv::tPartInstanceId(1, kv::BuildSource), {info(10, 5), info(11, 0)});
  // The request for the views goes out in this turn, so answer() would find nothing to serve
  // before it. The turn after the answer places the views.
  annotationtest::AnnotationTestHost::turn();
  ASSERT_TRUE(host.table->answer());
  annotationtest::AnnotationTestHost::turn();
  tIds note, always;
  // Sorts the ids by the view they belong to, since the order of the instances is not something
  // the test relies on.
  for (std::uint32_t instance : host.renderer.viewInstanceIds()) {
    const auto* placed = host.renderer.viewInstance(instance);
    (placed->mView.get() == host.table->views[10].get() ? note : always) = placed->mAnnotationIds;
  }
  ASSERT_EQ(note.size(), 2u);
  ASSERT_EQ(always.size(), 1u);
  Manager& m = host.manager;
  // Sets up one id of each kind: note[0] hidden, note[1] selected and always[0] selected.
  m.toggleSelection(note[0]);
  m.hideSelectedAnnotations();
  m.toggleSelection(note[1]);
  m.toggleSelection(always[0]);

  // Created only now, so that the counts cover the black list change and not the selections above.
  QSignalSpy selected(&m, &Manager::selectedAnnotationChanged);
  QSignalSpy hidden(&m, &Manager::hiddenAnnotationChanged);
  host.settings()->setAnnotationTypeBlackList({QStringLiteral("Note")});
  annotationtest::AnnotationTestHost::turn();
  tIds ids;
  m.getSelectedAnnotations(ids);
  // Of the selected pair only always[0] is left, and the one hidden id is gone. Each list changed
  // once, hence one signal each.
  EXPECT_EQ(ids, always);
  EXPECT_FALSE(m.hasHiddenAnnotations());
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(hidden.count(), 1);
  // The annotation that stays must also keep its selected state in the renderer.
  EXPECT_EQ(host.renderer.stateOf(always[0]), 123);
}

} // namespace
