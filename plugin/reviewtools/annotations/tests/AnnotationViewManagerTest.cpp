// The annotation view manager over the plug-in's session objects, a
// recording annotation renderer and a solver answering from tables.
#include "AnnotationTestHost.h"

#include <qzSceneGraph/qzAnnotationText.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using annotationtest::AnnotationTestHost;
using kv::client::CacheElement;
using kv::tAnnotationViewInfo;
using tIds = std::vector<std::uint32_t>;

kv::tPartInstanceId Instance(std::uint32_t id) { return kv::tPartInstanceId(id, kv::BuildSource); }

tAnnotationViewInfo Info(std::uint32_t view, std::uint32_t type = 0, tIds rasters = {}) {
  tAnnotationViewInfo info;
  info.viewId = view;
  info.type = type;
  info.rasterIds = std::move(rasters);
  info.annotationCount = 1;
  return info;
}

qz::qzPointer<qz::qzAnnotationView> ViewWith(int annotations) {
  qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
  for (int index = 0; index < annotations; ++index) {
    qz::qzPointer<qz::qzAnnotationText> text = new qz::qzAnnotationText();
    text->mPosition = Wm4::Vector3<float>(float(index), 0.0f, 0.0f);
    view->mAnnotations.emplace_back(text.get());
  }
  return view;
}

qz::qzGenericTransformation<float> Moved(float x) {
  qz::qzGenericTransformation<float> transformation;
  transformation.SetTranslate(Wm4::Vector3<float>(x, 0.0f, 0.0f));
  return transformation;
}

class AnnotationViewManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.open();
    ASSERT_NE(host.table, nullptr);
    host.table->views = {{10, ViewWith(2)}, {11, ViewWith(1)}, {12, ViewWith(1)}};
    host.table->transformations = {{Instance(1), Moved(5)}, {Instance(2), Moved(7)}, {Instance(3), Moved(9)}};
    host.table->rasters = {{100, {QByteArray("bytes"), std::string("png")}}};
  }
  /// The request in flight answered, and the update it queues run.
  void answer() {
    ASSERT_TRUE(host.table->answer());
    AnnotationTestHost::turn();
  }
  const kv::client::ViewData* view(std::uint32_t id) const { return host.manager.getCache().views.find(id); }

  AnnotationTestHost host;
  kv::client::AnnotationViewManager& manager = host.manager;
};

TEST_F(AnnotationViewManagerTest, OneTurnSendsOneRequestForEverythingAndShowsSharedViewsPerInstance) {
  manager.addInstanceViews(Instance(1), {Info(10, 0, {100})});
  manager.addInstanceViews(Instance(2), {Info(10, 0, {100}), Info(11, 0, {100})});
  EXPECT_TRUE(host.table->requests.empty());
  AnnotationTestHost::turn();
  ASSERT_EQ(host.table->requests.size(), 1u);
  EXPECT_EQ(host.table->requests[0].viewIds, (tIds{10, 11}));
  EXPECT_EQ(host.table->requests[0].instanceIds, (tIds{1, 2}));
  EXPECT_EQ(host.table->requests[0].rasterIds, (tIds{100}));
  EXPECT_FALSE(manager.isUpToDate());
  // Nothing is placed before the answer.
  EXPECT_TRUE(host.renderer.viewInstanceIds().empty());

  answer();
  EXPECT_TRUE(manager.isUpToDate());
  EXPECT_EQ(host.table->requests.size(), 1u);
  EXPECT_EQ(host.renderer.viewInstanceIds(), (tIds{1, 2, 3}));
  // One entry for the shared view, used by both part instances; one for
  // the raster both views name, counting the three nodes.
  EXPECT_EQ(view(10)->mUseCount, 2u);
  EXPECT_EQ(manager.getCache().views.size(), 2u);
  ASSERT_NE(manager.getCache().rasters.find(100), nullptr);
  EXPECT_EQ(manager.getCache().rasters.find(100)->mUseCount, 3u);
  EXPECT_EQ(manager.getCache().rasters.find(100)->mSize, 5u);
  EXPECT_GT(view(10)->mSize, 0u);
  // Each instance shows the view where its part instance is.
  for (const auto& placed : host.renderer.placed) {
    const float x = placed.placement.GetTranslate().X();
    EXPECT_TRUE(x == 5.0f || x == 7.0f) << placed.viewInstanceId;
  }
  // Annotations are shown with state 17.
  for (std::uint32_t id : host.renderer.viewInstance(1)->mAnnotationIds) EXPECT_EQ(host.renderer.stateOf(id), 17);

  // Releasing one part instance's copy removes only its view instance.
  const std::uint32_t secondInstanceOfTen = host.renderer.placed[1].placement.GetTranslate().X() == 7.0f
                                                ? host.renderer.placed[1].viewInstanceId
                                                : host.renderer.placed[0].viewInstanceId;
  manager.releaseInstances(Instance(2), {10});
  AnnotationTestHost::turn();
  EXPECT_EQ(host.renderer.viewInstanceIds().size(), 2u);
  EXPECT_EQ(host.renderer.viewInstance(secondInstanceOfTen), nullptr);
  EXPECT_EQ(view(10)->mUseCount, 1u);
  EXPECT_EQ(manager.getCache().rasters.find(100)->mUseCount, 2u);
  EXPECT_EQ(manager.getCache().viewKeepCount, 2u);
  // Nothing new to fetch: no second request.
  EXPECT_EQ(host.table->requests.size(), 1u);
}

TEST_F(AnnotationViewManagerTest, AViewWaitsForItsPartInstancesPlacement) {
  manager.addInstanceViews(Instance(1), {Info(10)});
  AnnotationTestHost::turn();
  answer();
  ASSERT_EQ(host.renderer.placed.size(), 1u);

  // The view is already here; the new part instance's placement is not.
  manager.addInstanceViews(Instance(3), {Info(10)});
  AnnotationTestHost::turn();
  ASSERT_EQ(host.table->requests.size(), 2u);
  EXPECT_TRUE(host.table->requests[1].viewIds.empty());
  EXPECT_EQ(host.table->requests[1].instanceIds, (tIds{3}));
  EXPECT_EQ(host.renderer.placed.size(), 1u);
  answer();
  ASSERT_EQ(host.renderer.placed.size(), 2u);
  EXPECT_EQ(host.renderer.placed[1].placement.GetTranslate().X(), 9.0f);

  // A part instance the answer leaves out is placed with the identity.
  manager.addInstanceViews(Instance(4), {Info(10)});
  AnnotationTestHost::turn();
  answer();
  ASSERT_EQ(host.renderer.placed.size(), 3u);
  EXPECT_TRUE(host.renderer.placed[2].placement.IsIdentity());
}

TEST_F(AnnotationViewManagerTest, PlacedViewsOfAnInstanceAreHiddenAndShownAgain) {
  manager.addInstanceViews(Instance(1), {Info(10), Info(11)});
  manager.addInstanceViews(Instance(2), {Info(10)});
  // Nothing is placed yet: nothing to hide, and the views come shown.
  manager.setViewsVisible(Instance(1), {10, 11}, false);
  AnnotationTestHost::turn();
  answer();
  ASSERT_EQ(host.renderer.placed.size(), 3u);
  const auto stateOfView = [&](std::size_t annotations, float x) {
    for (const auto& placed : host.renderer.placed)
      if (placed.placement.GetTranslate().X() == x && host.renderer.viewInstance(placed.viewInstanceId) &&
          host.renderer.viewInstance(placed.viewInstanceId)->mAnnotationIds.size() == annotations)
        return host.renderer.stateOf(host.renderer.viewInstance(placed.viewInstanceId)->mAnnotationIds[0]);
    return -1;
  };
  // View 10 has two annotations, view 11 one; instance 1 sits at x 5, 2 at x 7.
  EXPECT_EQ(stateOfView(2, 5.0f), 17);
  manager.setViewsVisible(Instance(1), {10, 99}, false);
  EXPECT_EQ(stateOfView(2, 5.0f), 0) << "instance 1's view 10 is hidden";
  EXPECT_EQ(stateOfView(1, 5.0f), 17) << "its view 11 was not named";
  EXPECT_EQ(stateOfView(2, 7.0f), 17) << "instance 2's copy of view 10 stays";
  manager.setViewsVisible(Instance(9), {10}, false);
  manager.setViewsVisible(Instance(1), {10}, true);
  EXPECT_EQ(stateOfView(2, 5.0f), 17);
}

TEST_F(AnnotationViewManagerTest, ReleaseAndDetachAllSetTheKeepCount) {
  manager.addInstanceViews(Instance(1), {Info(10), Info(11), Info(12)});
  AnnotationTestHost::turn();
  answer();
  manager.releaseInstances(Instance(1), {});
  EXPECT_EQ(manager.getCache().viewKeepCount, 10u);
  manager.releaseInstances(Instance(1), {10, 11, 12});
  EXPECT_EQ(manager.getCache().viewKeepCount, 4u);
  AnnotationTestHost::turn();
  EXPECT_TRUE(host.renderer.viewInstanceIds().empty());
  EXPECT_EQ(manager.getViewInstanceIds().nextId(), 1u);
  // Released views of an unknown instance or view change nothing.
  manager.releaseInstances(Instance(9), {10});
  EXPECT_EQ(manager.getCache().viewKeepCount, 2u);

  // Detach all releases the locked views only, and always signals.
  QSignalSpy cleared(&manager, &kv::client::AnnotationViewManager::annotationViewsCleared);
  manager.addInstanceViews(Instance(2), {Info(10), Info(11)});
  manager.setViewsLocked(Instance(2), {11, 99}, true);
  AnnotationTestHost::turn();
  answer();
  EXPECT_EQ(host.renderer.viewInstanceIds().size(), 2u);
  manager.onOverlayWidgetClicked();
  AnnotationTestHost::turn();
  EXPECT_EQ(host.renderer.viewInstanceIds().size(), 1u);
  EXPECT_TRUE(manager.hasAnnotationsOnInstances(Instance(2), {10}));
  EXPECT_FALSE(manager.hasAnnotationsOnInstances(Instance(2), {11}));
  manager.onOverlayWidgetClicked();
  EXPECT_EQ(cleared.count(), 2);
}

// Detach all and reset over many part instances whose annotations are
// selected: the freed ids leave the sets in one removal, with one signal.
TEST_F(AnnotationViewManagerTest, DetachAllAndResetRemoveTheFreedIdsOnce) {
  constexpr std::uint32_t kInstances = 2000;
  for (std::uint32_t id = 1; id <= kInstances; ++id) {
    manager.addInstanceViews(Instance(id), {Info(11)});
    manager.setViewsLocked(Instance(id), {11}, id % 2 == 0);
  }
  AnnotationTestHost::turn();
  answer();
  ASSERT_EQ(host.renderer.viewInstanceIds().size(), kInstances);
  for (std::uint32_t instance : host.renderer.viewInstanceIds())
    for (std::uint32_t id : *host.renderer.getAnnotationIdsOfView(instance)) manager.toggleSelection(id);
  ASSERT_EQ(manager.getSelectedAnnotationCount(), kInstances);

  QSignalSpy selected(&manager, &kv::client::AnnotationViewManager::selectedAnnotationChanged);
  manager.onOverlayWidgetClicked();
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(manager.getSelectedAnnotationCount(), kInstances / 2);
  manager.reset();
  EXPECT_EQ(selected.count(), 2);
  EXPECT_EQ(manager.getSelectedAnnotationCount(), 0u);
}

TEST_F(AnnotationViewManagerTest, ReleasedInstanceEntriesBeyondTheKeepCountAreDestroyed) {
  for (std::uint32_t id = 1; id <= 30; ++id) {
    host.clock.now = 1000 + id;
    manager.addInstanceViews(Instance(id), {Info(10)});
    manager.releaseInstances(Instance(id), {10});
  }
  AnnotationTestHost::turn();
  EXPECT_EQ(manager.getCache().instances.size(), 20u);
  EXPECT_EQ(manager.getCache().instances.find(Instance(10)), nullptr);
  EXPECT_NE(manager.getCache().instances.find(Instance(11)), nullptr);

  // Views given in two calls and released together: the entry is released
  // too, and goes like the others.
  host.clock.now = 900;
  manager.addInstanceViews(Instance(31), {Info(10)});
  manager.addInstanceViews(Instance(31), {Info(11)});
  manager.addInstanceViews(Instance(31), {});
  manager.releaseInstances(Instance(31), {10, 11});
  const kv::client::InstanceData* twice = manager.getCache().instances.find(Instance(31));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->mUseCount, 0u);
  EXPECT_EQ(twice->mReleaseTime, 900);
  AnnotationTestHost::turn();
  EXPECT_EQ(manager.getCache().instances.find(Instance(31)), nullptr);
}

TEST_F(AnnotationViewManagerTest, AResetInFlightDropsTheAnswerAndTheNextBuildAsksAgain) {
  QSignalSpy cleared(&manager, &kv::client::AnnotationViewManager::annotationViewsCleared);
  manager.addInstanceViews(Instance(1), {Info(10, 0, {100})});
  AnnotationTestHost::turn();
  ASSERT_TRUE(host.table->pending());
  manager.reset();
  EXPECT_TRUE(manager.isUpToDate());
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(view(10)->mState, CacheElement::NotRequested);
  EXPECT_EQ(view(10)->mView.get(), nullptr);
  // Unbound: nothing is placed nor asked for.
  AnnotationTestHost::turn();
  EXPECT_TRUE(host.renderer.viewInstanceIds().empty());

  host.open();
  SetUp();
  manager.addInstanceViews(Instance(1), {Info(10, 0, {100})});
  AnnotationTestHost::turn();
  ASSERT_EQ(host.table->requests.size(), 1u);
  EXPECT_EQ(host.table->requests[0].viewIds, (tIds{10}));
  EXPECT_EQ(host.table->requests[0].rasterIds, (tIds{100}));
  answer();
  EXPECT_EQ(host.renderer.viewInstanceIds().size(), 1u);
}

TEST_F(AnnotationViewManagerTest, ASolverErrorIsLoggedAndTheAnswerStillStored) {
  manager.addInstanceViews(Instance(1), {Info(10), Info(77)});
  AnnotationTestHost::turn();
  host.table->error = QStringLiteral("connection lost");
  answer();
  EXPECT_EQ(host.renderer.viewInstanceIds().size(), 1u);
  // The view the answer lacks stays requested and is not asked again.
  EXPECT_EQ(view(77)->mState, CacheElement::Requested);
  manager.addInstanceViews(Instance(2), {Info(77)});
  AnnotationTestHost::turn();
  ASSERT_EQ(host.table->requests.size(), 2u);
  EXPECT_TRUE(host.table->requests[1].viewIds.empty());
}

TEST_F(AnnotationViewManagerTest, TheBlackListAppliesWhenASessionHasLoadedAndWhenItChanges) {
  host.annotationTypes = {{QStringLiteral("Note"), 5}, {QStringLiteral("Zero"), 0}};
  // Stored in the session before it finished loading.
  host.settings()->setAnnotationTypeBlackList({QStringLiteral("Note"), QStringLiteral("Zero"),
                                               QStringLiteral("Unknown")});
  emit host.session->loadingComplete();
  emit host.session->loadingComplete();
  EXPECT_EQ(manager.getHiddenTypes(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}));

  manager.addInstanceViews(Instance(1), {Info(10, 5), Info(11, 0)});
  AnnotationTestHost::turn();
  answer();
  // Type 0 always shows; the black-listed type gets no view instance.
  ASSERT_EQ(host.renderer.viewInstanceIds(), (tIds{1}));
  EXPECT_EQ(host.renderer.viewInstance(1)->mView.get(), host.table->views[11].get());

  // Off the list: fetched now and placed.
  host.settings()->setAnnotationTypeBlackList({});
  AnnotationTestHost::turn();
  ASSERT_EQ(host.table->requests.size(), 2u);
  EXPECT_EQ(host.table->requests[1].viewIds, (tIds{10}));
  answer();
  EXPECT_EQ(host.renderer.viewInstanceIds(), (tIds{1, 2}));
  host.settings()->setAnnotationTypeBlackList({QStringLiteral("Note")});
  AnnotationTestHost::turn();
  EXPECT_EQ(host.renderer.viewInstanceIds(), (tIds{1}));
  // The view stays cached: taking the type off the list again places it
  // under a new view instance id at once, asking nothing.
  host.settings()->setAnnotationTypeBlackList({});
  AnnotationTestHost::turn();
  EXPECT_EQ(host.renderer.viewInstanceIds(), (tIds{1, 2}));
  EXPECT_EQ(host.table->requests.size(), 2u);
}

} // namespace
