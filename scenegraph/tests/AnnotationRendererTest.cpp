// The annotation renderer interface with a test renderer that records its
// hooks (the OpenGL renderers derive from the same interface), and the
// render-to-texture record that points at a camera node.

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzCommonInterface.h>

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzAnnotationRendererInterface;
using qz::qzAnnotationView;
using qz::qzPointer;
using tIds = std::vector<std::uint32_t>;
using tVector = Wm4::Vector3<float>;

// Each hook logs its call instead of drawing, and the using lines open base members to the tests.
// The data handle is ten times the instance ID, so "release 70" can be traced to instance 7.
class TestRenderer : public qzAnnotationRendererInterface {
public:
  using qzAnnotationRendererInterface::qzAnnotationRendererInterface;
  using qzAnnotationRendererInterface::findViewInstance;
  using qzAnnotationRendererInterface::getAnnotationInstanceVector;
  using qzAnnotationRendererInterface::getRasterData;
  using qzAnnotationRendererInterface::updateCumulatedStates;

  std::vector<std::string> calls;
  bool positionsOk = true;

protected:
  std::uint32_t createSubClassData(const ViewInstance& instance) override {
    calls.push_back("create " + std::to_string(instance.mId) + " ids " + std::to_string(instance.mAnnotationIds.size()));
    return instance.mId * 10;
  }
  bool updateSubClassDataPositions(std::uint32_t data, const ViewInstance&) override {
    calls.push_back("update " + std::to_string(data));
    return positionsOk;
  }
  void releaseSubClassData(std::uint32_t data) override { calls.push_back("release " + std::to_string(data)); }
};

qzPointer<qzAnnotationView> viewWith(int annotations) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  for (int i = 0; i < annotations; ++i) {
    qzPointer<qz::qzAnnotationText> text = new qz::qzAnnotationText();
    text->mPosition = tVector(float(i), 0.0f, 0.0f);
    view->mAnnotations.emplace_back(text.get());
  }
  return view;
}

const qz::qzGenericTransformation<float> kIdentity;

// A root whose dirty flags the test can clear.
struct TestRoot : qz::qzNode {
  using qz::qzSpatial::clearOwnFlags;
};

TEST(AnnotationRenderer, IdsAreHandedOutFromOneAndReused) {
  TestRenderer renderer(nullptr);
  auto three = viewWith(3), two = viewWith(2);
  ASSERT_TRUE(renderer.addViewInstance(three, kIdentity, 7, 0x11));
  // The refused call must not reach `createSubClassData` or use up IDs: the log at the end has a
  // single create for 7, and the next view gets 1 and 2.
  EXPECT_FALSE(renderer.addViewInstance(two, kIdentity, 7, 0x11)) << "id in use";
  EXPECT_EQ(*renderer.getAnnotationIdsOfView(7), (tIds{1, 2, 3}));
  tIds freed;
  ASSERT_TRUE(renderer.removeViewInstance(7, &freed));
  EXPECT_EQ(freed, (tIds{1, 2, 3}));
  EXPECT_FALSE(renderer.removeViewInstance(7, nullptr));
  qzPointer<qzAnnotationView> found;
  std::uint32_t instance = 9;
  std::uint64_t index = 9;
  qz::qzGenericTransformation<float> placement;
  // A freed ID belongs to no view. The lookup fails and also resets the instance number, here from
  // the preset 9 to 0.
  EXPECT_FALSE(renderer.getViewInstanceFromAnnotationId(2, found, instance, index, placement));
  EXPECT_EQ(instance, 0u);
  ASSERT_TRUE(renderer.addViewInstance(two, kIdentity, 8, 0));
  EXPECT_EQ(*renderer.getAnnotationIdsOfView(8), (tIds{1, 2}));
  ASSERT_TRUE(renderer.getViewInstanceFromAnnotationId(2, found, instance, index, placement));
  EXPECT_EQ(found.get(), two.get());
  EXPECT_EQ(instance, 8u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(renderer.getAnnotationIdsOfView(7), nullptr);
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"create 7 ids 3", "release 70", "create 8 ids 2"}));
}

TEST(AnnotationRenderer, StatesMaskCumulateAndSkipIdsPastTheTable) {
  qzPointer<TestRoot> root = new TestRoot();
  TestRenderer renderer(qzPointer<qz::qzNode>(root.get()));
  ASSERT_TRUE(renderer.addViewInstance(viewWith(3), kIdentity, 1, 0x11));
  // With mask 0xFF all eight bits are replaced: the callback later sees exactly 0x3A for ID 2.
  renderer.setAnnotationInstanceState({2}, 0xFF, 0x3A);
  // ID 1000000 lies past the table and is skipped. The table must not grow for it: the size check
  // at the end still finds 4, IDs 1 to 3 plus slot 0.
  renderer.setAnnotationInstanceState({3, 1000000}, 0xFF, 0x01);
  struct Seen {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> states;
  } seen;
  auto callback = [](std::uint32_t id, std::uint8_t state, void* user) {
    static_cast<Seen*>(user)->states.emplace_back(id, state);
  };
  bool changed = false;
  auto position = renderer.findViewInstance(1);
  renderer.updateCumulatedStates(position, changed, callback, &seen);
  EXPECT_TRUE(changed);
  EXPECT_EQ(position->second->mCumulatedStates, 0x06) << "levels 1 and 2 of the visible states";
  EXPECT_EQ(seen.states.size(), 3u);
  EXPECT_EQ(seen.states[1], (std::pair<std::uint32_t, std::uint8_t>(2, 0x3A)));
  // Nothing was set since the last call, so no change is reported. The callback may be null.
  renderer.updateCumulatedStates(position, changed, nullptr, nullptr);
  EXPECT_FALSE(changed);

  // Clears the flags left by the earlier calls, so that bit 0 shows what the next state calls do.
  root->clearOwnFlags();
  renderer.setViewInstanceState(1, 0x00, 0xFF);
  EXPECT_EQ(root->getDirtinessFlags() & 1u, 0u) << "a zero mask changes nothing";
  renderer.setViewInstanceState(1, 0xFF, 0x01);
  EXPECT_NE(root->getDirtinessFlags() & 1u, 0u);
  renderer.updateCumulatedStates(position, changed, nullptr, nullptr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(position->second->mCumulatedStates, 0) << "no state is visible";
  renderer.setViewInstanceState(99, 0xFF, 0xFF);
  EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 4u);
}

TEST(AnnotationRenderer, BoundingDummiesFollowTheViewsAnnotations) {
  qzPointer<qz::qzNode> root = new qz::qzNode();
  TestRenderer renderer(root);
  auto view = viewWith(0);
  ASSERT_TRUE(renderer.addViewInstance(view, kIdentity, 1, 0x11));
  auto position = renderer.findViewInstance(1);
  EXPECT_FALSE(position->second->mBoundingDummy) << "no annotations, no dummy";

  // The list is copied out of a temporary view, so its entries must outlive that view.
  auto text = viewWith(2)->mAnnotations;
  view->mAnnotations = text;
  qz::qzAnnotationInterface::MeasureLeader measure;
  measure.mPointB = tVector(0.0f, 4.0f, 0.0f);
  measure.mOffset = tVector(0.0f, 0.0f, 2.0f);
  view->mAnnotations[0]->mMeasureLeaders.push_back(measure);
  // Annotations edited directly on the view take effect through this call. It gives the instance
  // the dummy it lacked and hangs it under the root.
  ASSERT_TRUE(renderer.recomputeViewPosition(view));
  qz::qzDummy* dummy = position->second->mBoundingDummy;
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(root->getChild(0), dummy);
  // Points span (0..1, 0..4, 0..2); the bound is the cube of the half
  // diagonal around their middle, placed by the instance.
  const float half = tVector(0.5f, 2.0f, 1.0f).Length();
  // The half diagonal of (0.5, 2, 1) is sqrt(0.25 + 4 + 1), about 2.29. A cube of that half size
  // encloses the box however it is rotated.
  EXPECT_EQ(dummy->getWorldBound().getCenter(), tVector(0.5f, 2.0f, 1.0f));
  EXPECT_FLOAT_EQ(dummy->getWorldBound().getExtent()[0], half);

  qz::qzGenericTransformation<float> moved;
  moved.SetTranslate(tVector(10.0f, 0.0f, 0.0f));
  ASSERT_TRUE(renderer.updateViewInstanceXForm(1, moved));
  // The dummy follows the placement without a new `recomputeViewPosition`: 0.5 + 10 = 10.5 on x.
  EXPECT_EQ(dummy->getWorldBound().getCenter(), tVector(10.5f, 2.0f, 1.0f));
  EXPECT_FALSE(renderer.updateViewInstanceXForm(2, moved));
  renderer.positionsOk = false;
  EXPECT_FALSE(renderer.recomputeViewPosition(view));

  ASSERT_TRUE(renderer.removeAllInstanceOfAllViews(nullptr));
  EXPECT_EQ(root->getChild(0), nullptr) << "the dummy left the root";
}

// One view may be shown by several instances. `a` has instances 1 and 3, whose annotations got IDs
// 1 and 3 in order of adding; both come back in one list, while instance 2 of `b` stays. A second
// removal, or a list of unknown instances, returns false.
TEST(AnnotationRenderer, RemovingEveryInstanceOfOneView) {
  TestRenderer renderer(nullptr);
  auto a = viewWith(1), b = viewWith(1);
  renderer.addViewInstance(a, kIdentity, 1, 0);
  renderer.addViewInstance(b, kIdentity, 2, 0);
  renderer.addViewInstance(a, kIdentity, 3, 0);
  tIds freed;
  ASSERT_TRUE(renderer.removeAllInstanceOfView(a, &freed));
  EXPECT_EQ(freed, (tIds{1, 3}));
  EXPECT_NE(renderer.getAnnotationIdsOfView(2), nullptr);
  EXPECT_FALSE(renderer.removeAllInstanceOfView(a, nullptr));
  EXPECT_FALSE(renderer.removeViewInstances({5, 6}, nullptr));
}

TEST(AnnotationRenderer, TheTableShrinksAtItsEndButNotBelowItsFloor) {
  TestRenderer renderer(nullptr);
  renderer.addViewInstance(viewWith(19000), kIdentity, 1, 0);
  renderer.addViewInstance(viewWith(3000), kIdentity, 2, 0);
  // 19000 + 3000 IDs, plus slot 0 that is not handed out, make 22001.
  EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 22001u);
  renderer.removeViewInstance(2, nullptr);
  // The 19001 slots still needed lie below the floor, so the cut stops at 20000, and the capacity
  // shrinks with the size. The floor limits shrinking alone: a renderer with three annotations has
  // just 4 slots.
  EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 20000u);
  EXPECT_EQ(renderer.getAnnotationInstanceVector().capacity(), 20000u);
}

TEST(AnnotationRenderer, RastersFallBackToRedAndTheHighlightPulses) {
  TestRenderer renderer(nullptr);
  qzPointer<qz::qzImage> fallback = renderer.getRasterData("logo");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->GetName(), "DefaultRaster");
  EXPECT_EQ(fallback->GetBound(0), 32);
  // Three bytes per pixel: index 300 is the red byte of pixel 100 and 301 its green byte.
  EXPECT_EQ(fallback->GetData()[3 * 100], 255);
  EXPECT_EQ(fallback->GetData()[3 * 100 + 1], 0);
  // Static, so that the lambda can use it without a capture. It is reset below, so this pointer
  // does not hold the image until the program ends.
  static qzPointer<qz::qzImage> logo = new qz::qzImage(qz::qzImage::IT_RGB888, 2, 2, nullptr, "logo");
  renderer.setRasterAccessCallback(
      [](const std::string& name, void*) { return name == "logo" ? logo : qzPointer<qz::qzImage>(); }, nullptr);
  EXPECT_EQ(renderer.getRasterData("logo").get(), logo.get());
  // A null result from the callback leads to the same fallback object as having no callback.
  EXPECT_EQ(renderer.getRasterData("other").get(), fallback.get());
  logo = nullptr;

  auto& settings = renderer.editRendererSettings();
  const Wm4::ColorRGB atZero = settings.computePulsedHighlightColor(0.0);
  EXPECT_EQ(atZero[0], 1.0f);
  EXPECT_EQ(atZero[1], 1.0f);
  EXPECT_EQ(atZero[2], 0.0f);
  const Wm4::ColorRGB dim = settings.computePulsedHighlightColor(1000.0 * 3.14159265358979 / 2.0);
  EXPECT_NEAR(dim[0], 0.5f, 1e-5f);
  EXPECT_NEAR(dim[1], 0.3f, 1e-5f);
  settings.mPulseHighlight = false;
  // With the pulse off the time has no effect here: green reads 1.0, as at time 0.
  EXPECT_EQ(settings.computePulsedHighlightColor(1234.0)[1], 1.0f);
  EXPECT_EQ(qzAnnotationRendererInterface::ComputePriorityLevelBitPos(6), 4);
}

TEST(RenderToTextureRecord, LinksItsCameraNodeThroughTheStream) {
  SceneRegistry registry;
  qz::qzCommonInterface::RegisterFactory();
  qzPointer<qz::qzCameraNode> camera = new qz::qzCameraNode();
  qzPointer<qz::qzCommonInterface> record = new qz::qzCommonInterface();
  record->setRTT(true);
  record->setRTTFrequency(5);
  record->setResX(640);
  record->setResY(480);
  record->setRTTCamera(camera);
  auto loaded = loadAlone(saveAlone(record, qz::qzStreamVersion(6, 32)), qz::qzStreamVersion(6, 32));
  ASSERT_TRUE(loaded);
  auto* back = static_cast<qz::qzCommonInterface*>(loaded.get());
  EXPECT_TRUE(back->getRTT());
  EXPECT_EQ(back->getRTTFrequency(), 5);
  EXPECT_EQ(back->getResY(), 480);
  ASSERT_TRUE(back->getRTTCamera());
  // The camera travelled in the stream with the record, so the loaded record points at a new node.
  // `Equals` takes that link into account and fails although the values checked above match.
  EXPECT_NE(back->getRTTCamera().get(), camera.get());
  EXPECT_FALSE(back->Equals(record)) << "another camera node";

  qzPointer<qz::qzCommonInterface> plain = new qz::qzCommonInterface();
  EXPECT_EQ(plain->getRTTFrequency(), 25);
  Bytes expected;
  // The record's own part: the RTT flag as one byte, the frequency 25, the two sizes as 0, and a
  // null key as no camera is set.
  expected.marker().objectPart(*plain, true, "").u8(0).i32(25).i32(0).i32(0).key(nullptr).endRecord();
  EXPECT_EQ(saveAlone(plain, qz::qzStreamVersion(6, 32)), expected.data);
  qz::qzRttiInterface* clone = nullptr;
  // `Clone` hands back a raw pointer, which a `qzPointer` takes over at once. Unlike the stream,
  // it keeps the width of 640 but leaves the camera out.
  ASSERT_TRUE(record->Clone(clone));
  qzPointer<qz::qzCommonInterface> cloned = static_cast<qz::qzCommonInterface*>(clone);
  EXPECT_EQ(cloned->getResX(), 640);
  EXPECT_FALSE(cloned->getRTTCamera());
}

} // namespace
