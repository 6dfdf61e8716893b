// The screen picker over the software engine: the engine's own draw buffer
// holds the ids and depths (written by the test after the engine has drawn
// its empty scene), a Qt annotation renderer holds one label in the middle
// of the view.

#include "FrameRecordingView.h"

#include <LumerisPlugin/ScreenPicker.h>

#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzScene.h>

#include <QGraphicsScene>
#include <QGraphicsView>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kv::client::ScreenPicker;
using V3 = Wm4::Vector3<float>;

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr float kFar = 5.0f;  // every geometry pixel but those under the label
constexpr float kNear = 2.0f; // the geometry hidden by the label

class SoftwarePicker : public ::testing::Test {
protected:
  void SetUp() override {
    view.resize(kWidth, kHeight);
    graphics.setSceneRect(0, 0, kWidth, kHeight);
    view.setScene(&graphics);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    annotations = std::make_unique<qz::qzQtAnnotationRenderer>(&view, nullptr, 10.0f);

    engine.initializeDefaultPipeline(3);
    engine.setView(&recording);
    engine.setScene(new qz::qzScene());
    engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
    engine.resizeContext({kWidth, kHeight});
    engine.setViewport({0, 0}, {kWidth, kHeight});
    qz::qzCamera* camera = engine.getCameraNode()->editCamera(true, true);
    camera->SetFrame(V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0));
    camera->SetFrustum(-1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1.0e6f);
    camera->updateMatrices();
    // The empty scene drawn once: the draw buffer exists at the view's size.
    engine.updateEngine();
    engine.restorePreviousFrame();
    sr::srDrawBuffer* buffer = engine.editSoftwareContext()->drawBuffer;
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->getScreenWidth(), std::uint32_t(kWidth));

    // One label at the view's centre.
    qz::qzPointer<qz::qzAnnotationText> label = new qz::qzAnnotationText();
    label->setText("label");
    label->mPosition = V3(0, 0, 10);
    qz::qzPointer<qz::qzAnnotationView> annotationView = new qz::qzAnnotationView();
    annotationView->mAnnotations.push_back(label);
    ASSERT_TRUE(annotations->addViewInstance(annotationView, qz::qzGenericTransformation<float>(), 1, 0x11));
    annotations->updateController(engine.editRenderingContext());
    annotationId = (*annotations->getAnnotationIdsOfView(1))[0];

    // Geometry 42 far away everywhere, 43 nearer under the label, nothing
    // in the top left pixel (screen coordinates, y downwards).
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        std::uint32_t id = 0;
        V3 anchor;
        const bool underLabel = annotations->pickAnnotationAt(px, py, id, anchor);
        labelPixels += underLabel;
        const bool empty = px == 0 && py == 0;
        const std::uint32_t word = buffer->getPixelIndex(std::uint32_t(px), std::uint32_t(kHeight - 1 - py));
        buffer->editIdentifierChannel()[word] = empty ? 0u : underLabel ? 43u : 42u;
        buffer->editDepthChannel()[word] = empty ? 0.0f : 1.0f / (underLabel ? kNear : kFar);
      }
    ASSERT_GT(labelPixels, 0);
    ASSERT_LT(labelPixels, kWidth * kHeight / 4);
  }
  void TearDown() override { annotations.reset(); }

  QGraphicsScene graphics;
  QGraphicsView view;
  std::unique_ptr<qz::qzQtAnnotationRenderer> annotations;
  srtest::RecordingView recording;
  qz::qzSoftwareRendererEngine engine;
  std::uint32_t annotationId = 0;
  int labelPixels = 0;
};

TEST_F(SoftwarePicker, AnAnnotationPixelWinsAndTheNearestHitSkipsIt) {
  ScreenPicker picker;
  picker.setSoftwareEngine(&engine, annotations.get());
  kv::tGeometryInstanceId id;
  V3 point;
  picker.pickPoint(kWidth / 2, kHeight / 2, id, point);
  EXPECT_EQ(id.type(), kv::TertiarySource);
  EXPECT_EQ(id.value(), annotationId);
  EXPECT_TRUE(point == V3(0, 0, 10)) << point[0] << " " << point[1] << " " << point[2];

  // Geometry: its id from the build, the point at its depth on the pixel's
  // ray (the camera looks down +z from the origin).
  picker.pickPoint(100, 10, id, point);
  EXPECT_EQ(id.type(), kv::BuildSource);
  EXPECT_EQ(id.value(), 42u);
  EXPECT_NEAR(point[2], kFar, 1e-4f);
  EXPECT_NEAR(point[0], ((100 + 0.5f) * 2.0f / kWidth - 1.0f) * kFar, 1e-4f);
  EXPECT_NEAR(point[1], ((kHeight - 10 - 1 + 0.5f) * 2.0f / kHeight - 1.0f) * kFar * 0.75f, 1e-4f);
  picker.pickPoint(0, 0, id, point);
  EXPECT_EQ(id.rawData(), 0u);
  EXPECT_EQ(point, V3(FLT_MAX, FLT_MAX, FLT_MAX));

  // Over the whole view the nearer geometry lies only under the label: the
  // nearest hit skips it. Without the annotation renderer it is found.
  float distance = 0.0f;
  ASSERT_TRUE(picker.pickNearest(0, 0, kWidth, kHeight, distance));
  EXPECT_NEAR(distance, kFar, 1e-4f);
  std::vector<ScreenPicker::PickResult> results;
  picker.pickArea(0, 0, kWidth, kHeight, results);
  int annotationHits = 0;
  for (const ScreenPicker::PickResult& r : results) annotationHits += r.id.type() == kv::TertiarySource;
  EXPECT_EQ(annotationHits, labelPixels);
  EXPECT_EQ(results.size(), std::size_t(kWidth * kHeight - 1));

  picker.setSoftwareEngine(&engine, nullptr);
  ASSERT_TRUE(picker.pickNearest(0, 0, kWidth, kHeight, distance));
  EXPECT_NEAR(distance, kNear, 1e-4f);
  picker.pickPoint(kWidth / 2, kHeight / 2, id, point);
  EXPECT_EQ(id.type(), kv::BuildSource);
  EXPECT_EQ(id.value(), 43u);
}

TEST_F(SoftwarePicker, RectanglesAreClippedToTheView) {
  ScreenPicker picker;
  picker.setSoftwareEngine(&engine, annotations.get());
  struct Rectangle {
    int x, y, w, h;
    std::size_t hits;
  };
  const Rectangle rectangles[] = {
      {-3, 5, 5, 2, 4},                  // off the left edge
      {5, -3, 2, 5, 4},                  // off the top edge
      {5, kHeight - 2, 2, 10, 4},        // off the bottom edge
      {kWidth - 2, 5, 10, 2, 4},         // off the right edge
      {-3, -3, 5, 5, 3},                 // over the top left corner, one empty pixel
      {kWidth, 5, 3, 3, 0},              // wholly right of the view
      {5, kHeight, 3, 3, 0},             // wholly below it
      {-100, 5, 50, 1, 0},               // wholly left of it
      {5, 5, -3, 4, 0},                  // negative and zero sizes give nothing
      {5, 5, 4, 0, 0},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0},
      {1, 1, INT_MAX, INT_MAX, std::size_t(kWidth - 1) * (kHeight - 1)},
  };
  std::vector<ScreenPicker::PickResult> results;
  float distance = 0.0f;
  for (const Rectangle& r : rectangles) {
    SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y << ", " << r.w << ", " << r.h);
    picker.pickArea(r.x, r.y, r.w, r.h, results);
    EXPECT_EQ(results.size(), r.hits);
    EXPECT_EQ(picker.pickNearest(r.x, r.y, r.w, r.h, distance), r.hits != 0);
  }
  // Clipped off the left edge, rows outer: (0, 5), (1, 5), (0, 6), (1, 6).
  picker.pickArea(-3, 5, 5, 2, results);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_NEAR(results[0].point[0], results[2].point[0], 1e-5f);
  EXPECT_LT(results[0].point[0], results[1].point[0]);
  EXPECT_GT(results[0].point[1], results[2].point[1]);
}

} // namespace
