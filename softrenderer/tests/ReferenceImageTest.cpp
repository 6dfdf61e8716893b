// Whole frames of the engine (25 accumulated sub-pixel frames) against
// reference images kept beside the tests. The references were made once by
// this code and reviewed by eye; a run with QZ_UPDATE_REFERENCE_IMAGES=1
// writes them again. Exact arithmetic keeps them the same on every
// processor; a step of one per channel is tolerated.

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPasses.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srFastMath.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>

#include "FrameRecordingView.h"
#include "RasterSceneSupport.h"
#include "ShadingTestSupport.h"

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

using namespace qz;
using srtest::tVec;

namespace {

// Side length of the viewport, the recorded frame and the reference images alike. After a change
// here the size checks of the test fail until the references are written again.
constexpr std::uint32_t sSize = 256;

bool readPng(const std::string& path, std::vector<std::uint32_t>& words, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  // libpng's simplified API wants a zeroed struct with its version filled in before the first
  // call, and refuses the read otherwise.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // BGRA bytes are the 0xAARRGGBB words of the frame.
  image.format = PNG_FORMAT_BGRA;
  // The size comes from the file, so the caller has to compare it with its own before indexing the
  // words.
  width = image.width;
  height = image.height;
  words.assign(std::size_t(width) * height, 0);
  // A row stride of 0 means tightly packed rows, top row first. The background may be null because
  // the format keeps its alpha channel.
  const bool ok = png_image_finish_read(&image, nullptr, words.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool writePng(const std::string& path, const std::vector<std::uint32_t>& words, std::uint32_t width, std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, words.data(), 0, nullptr) != 0;
}

// Compares addresses, so an equal copy of the chosen geometry does not count. While `ghost` is
// null nothing is selected.
struct PickOne : sr::srGhostGeometrySelector {
  bool isGhostGeometry(const qzGeometry& geometry) override { return &geometry == ghost; }
  const qzGeometry* ghost = nullptr;
};

/// A light node whose light shines along `direction` from `position`.
qzLightNode* lightNode(qzLight::LightType type, const tVec& position, tVec direction, const Wm4::ColorRGB& color,
                       float intensity) {
  auto* light = new qzLight(type);
  light->setOn(true);
  light->setAmbient(color);
  light->setDiffuse(color);
  light->setIntensity(intensity);
  direction.Normalize();
  // The helper axis must not be parallel to the direction, or the cross product vanishes and
  // cannot be normalized. For (0, 0, -1) the z part is 1, so y is taken, which gives right = (1,
  // 0, 0) and up = (0, 1, 0).
  tVec up = std::fabs(direction.Z()) < 0.9f ? tVec(0, 0, 1) : tVec(0, 1, 0);
  tVec right = direction.Cross(up);
  right.Normalize();
  // Right and direction are perpendicular unit vectors by now, so this product has unit length
  // without another normalization.
  up = right.Cross(direction);
  light->setPosition(position);
  light->setDVector(direction);
  light->setUVector(up);
  light->setRVector(right);
  return new qzLightNode(light);
}

// One reference image. The name is both the file name and the suffix of the test's name, so it
// must be unique and consist of letters, digits and underscores.
struct Scene {
  std::string name;
  std::uint32_t flags;
  std::uint32_t tile;
  bool perspective = true;
  qzSoftwareRendererPassGeometryContouring::tContourRenderingMode contours =
      qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL;
  bool ghost = false;
  bool cut = false;
  bool lines = false;
};

// GoogleTest would otherwise print the record's bytes, padding included.
void PrintTo(const Scene& s, std::ostream* out) {
  *out << s.name << " (flags " << s.flags << ", tile " << s.tile << (s.perspective ? ", perspective" : ", orthographic")
       << ", contours " << int(s.contours) << (s.ghost ? ", ghost" : "") << (s.cut ? ", cut" : "")
       << (s.lines ? ", lines" : "") << ")";
}

class ReferenceFrames : public ::testing::TestWithParam<Scene> {};

// Builds the whole scene and a new engine for each call, lets the engine accumulate its frames
// into the recording view and returns a copy of the view's words. No engine state passes from one
// scene to the next.
std::vector<std::uint32_t> renderFrame(const Scene& s) {
  // The mode is a static setting that outlasts this function, so it is switched back off after the
  // last frame; an early return in between would leave it on for later tests.
  sr::srFastMath::setExactMode(true);
  // The scene outlives the engine that draws it.
  qzPointer<qzScene> scene = new qzScene();
  qzPointer<qzCameraNode> cameraNode = new qzCameraNode(new qzCamera());
  // Declared before the engine and so destroyed after it, since the engine is given a plain
  // pointer to it.
  PickOne selector;
  qzCutPlaneManager manager;
  qzSoftwareRendererEngine engine;
  srtest::RecordingView view;
  engine.initializeDefaultPipeline(s.flags);
  qzSoftwareRenderingContext& context = *engine.editSoftwareContext();
  context.drawBuffer->setTilePixelSize(s.tile);
  // The ghost buffer can be null, depending on the pipeline's flags. Where it exists it gets the
  // same tile size as the main one.
  if (context.ghostDrawBuffer) context.ghostDrawBuffer->setTilePixelSize(s.tile);
  for (qzGenericPass* pass : engine.getPipeline()->getConfiguration("standard")->getPasses())
    if (auto* contouring = dynamic_cast<qzSoftwareRendererPassGeometryContouring*>(pass))
      contouring->setContouringMode(s.contours);

  qzCamera* camera = cameraNode->editCamera(true, true);
  tVec eye(1.5f, -4.0f, 4.5f), direction = tVec(0, 0, 0) - eye;
  direction.Normalize();
  tVec right = direction.Cross(tVec(0, 0, 1));
  right.Normalize();
  const tVec up = right.Cross(direction);
  camera->SetFrame(eye, direction, up, right);
  camera->setPerspective(s.perspective);
  // Both frusta are square, like the image, and share the depth range 0.5 to 30; the eye is about
  // 6.2 from the origin it looks at.
  if (s.perspective)
    camera->SetFrustum(40.0f, 1.0f, 0.5f, 30.0f);
  else
    camera->SetFrustum(-2.4f, 2.4f, -2.4f, 2.4f, 0.5f, 30.0f);
  camera->updateMatrices();

  qzPointer<qzGeometry> floor = srtest::tessellatedSquare(2.5f, 6, -1.0f);
  qzPointer<qzGeometry> sphere = srtest::sphereGeometry(24, 48);
  qzPointer<qzGeometry> box = srtest::boxGeometry();
  box->editLocalTransform(true).SetTranslate(tVec(1.2f, 0.8f, -0.4f));
  box->editLocalTransform(true).SetUniformScale(0.6f);
  sphere->editLocalTransform(true).SetTranslate(tVec(-0.6f, -0.2f, 0.0f));
  // Scale and translation are separate parts of the transform, so the centre stays at x = -0.6 and
  // the cut at x = -0.3 still passes through the enlarged sphere.
  if (s.cut) sphere->editLocalTransform(true).SetUniformScale(1.4f);
  scene->attachChild(floor.get());
  scene->attachChild(sphere.get());
  scene->attachChild(box.get());

  // The helper normalizes the direction, so even a light without a meaningful one is given a
  // vector that is not zero.
  scene->attachChild(lightNode(qzLight::LT_AMBIENT, tVec(0, 0, 0), tVec(0, 0, -1), Wm4::ColorRGB(1, 1, 1), 0.15f));
  scene->attachChild(lightNode(qzLight::LT_DIRECTIONAL, tVec(0, 0, 0), tVec(-0.4f, 0.6f, -1.0f), Wm4::ColorRGB(1, 0.95f, 0.9f), 0.5f));
  qzLightNode* point = lightNode(qzLight::LT_POINT, tVec(1.8f, -1.5f, 1.5f), tVec(0, 0, -1), Wm4::ColorRGB(0.4f, 0.6f, 1.0f), 0.7f);
  // The centres of box and sphere are about 3.04 and 3.11 from this light, inside the range from
  // 1.5 to 4, so the image depends on the attenuation.
  point->GetLight()->setFarOn(1.0f);
  point->GetLight()->setFarAttenuationStart(1.5f);
  point->GetLight()->setFarAttenuationEnd(4.0f);
  scene->attachChild(point);
  qzLightNode* spot = lightNode(qzLight::LT_SPOT, tVec(-2.0f, 1.5f, 3.0f), tVec(1.4f, -1.7f, -4.0f), Wm4::ColorRGB(1, 0.7f, 0.3f), 0.8f);
  spot->GetLight()->setHotSpot(20.0f);
  spot->GetLight()->setFalloff(35.0f);
  scene->attachChild(spot);

  if (s.cut) {
    qzCutPlane* plane = manager.createCutplane();
    // Normal +x: the part of the sphere beyond x = -0.3 is cut away.
    plane->editLocalTransform(true).SetTranslate(tVec(-0.3f, 0, 0));
    scene->attachChild(plane);
  }
  // The selector matches by address, which `box` keeps valid through all updates.
  if (s.ghost) {
    selector.ghost = box.get();
    engine.setGhostGeometrySelector(&selector);
  }
  if (s.lines) {
    auto* strip = new qzLine(5, 5, true);
    // The fifth corner repeats the first, which closes the strip into a loop.
    const tVec corners[5] = {{-2, -2, -0.9f}, {2, -2, -0.9f}, {2, 2, 0.5f}, {-2, 2, 0.5f}, {-2, -2, -0.9f}};
    for (unsigned i = 0; i < 5; ++i) {
      strip->setVertexPosition(i, corners[i]);
      strip->setIndex(i, i);
    }
    strip->setColor(Wm4::ColorRGBA(1.0f, 0.2f, 0.1f, 1.0f));
    strip->setWidth(2.5f);
    scene->attachChild(strip);
    // Through the sphere: visible parts solid, hidden parts dashed.
    auto* through = new qzLine(2, 2, false);
    through->setVertexPosition(0, tVec(-2.5f, -0.2f, 0.0f));
    through->setVertexPosition(1, tVec(1.5f, -0.2f, 0.0f));
    through->setIndex(0, 0);
    through->setIndex(1, 1);
    through->setDrawMethod(qzLine::DM_DASHED_DEPTH);
    through->setColor(Wm4::ColorRGBA(0.1f, 1.0f, 0.2f, 1.0f));
    through->setWidth(1.5f);
    scene->attachChild(through);
    auto* points = new qzPoint(3);
    points->addPoint(0, tVec(0.5f, -1.5f, -0.5f));
    points->addPoint(1, tVec(1.0f, -1.5f, -0.5f));
    points->addPoint(2, tVec(1.5f, -1.5f, -0.5f));
    points->setVisibleColor(Wm4::ColorRGB(1, 1, 0.2f));
    points->setWidth(6.0f);
    scene->attachChild(points);
    auto* cube = new qzSelectionCube();
    cube->editLocalTransform(true).SetTranslate(tVec(1.2f, 0.8f, -0.4f));
    cube->editLocalTransform(true).SetUniformScale(0.7f);
    cube->setEdgeColor(Wm4::ColorRGB(0.2f, 0.9f, 1.0f));
    scene->attachChild(cube);
  }

  engine.setView(&view);
  engine.setBackgroundColor(Wm4::ColorRGBA(0.55f, 0.6f, 0.68f, 1.0f));
  engine.setScene(scene.get());
  engine.setCameraNode(cameraNode.get());
  engine.resizeContext({int(sSize), int(sSize)});
  engine.setViewport({0, 0}, {int(sSize), int(sSize)});
  // Several threads draw the frame, so the comparison also requires that the result does not
  // depend on their timing.
  engine.setCoreNumber(4);
  // The pass count and the frame index of 25 checked afterwards belong together: another count
  // changes both that index and the image.
  for (int i = 0; i < 26; ++i) {
    engine.updateEngine();
    engine.restorePreviousFrame();
  }
  engine.setGhostGeometrySelector(nullptr);
  sr::srFastMath::setExactMode(false);
  // An ASSERT cannot be used in a function that returns a value. After a failure here the words
  // are still returned and compared.
  EXPECT_EQ(context.frameIndex, 25u);
  return view.words;
}

} // namespace

TEST_P(ReferenceFrames, MatchWithinOneStep) {
  const Scene& s = GetParam();
  const std::vector<std::uint32_t> frame = renderFrame(s);
  // The comparison loop takes its bounds from the frame and indexes the reference with them, so
  // both sizes must be asserted before it.
  ASSERT_EQ(frame.size(), std::size_t(sSize) * sSize);
  const std::string path = std::string(QZ_SR_REFERENCE_DIR) + "/" + s.name + ".png";
  const char* update = std::getenv("QZ_UPDATE_REFERENCE_IMAGES");
  // Just the exact value 1 rewrites the image; that run returns without comparing anything.
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(QZ_SR_REFERENCE_DIR);
    ASSERT_TRUE(writePng(path, frame, sSize, sSize)) << path;
    return;
  }
  std::vector<std::uint32_t> reference;
  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(readPng(path, reference, width, height)) << "no reference image " << path;
  ASSERT_EQ(width, sSize);
  ASSERT_EQ(height, sSize);
  int differing = 0;
  for (std::size_t i = 0; i < frame.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = int((frame[i] >> shift) & 0xFF), b = int((reference[i] >> shift) & 0xFF);
      // With b = 128, a = 127 passes and a = 126 counts. The counter is advanced for each channel
      // that is off, but only the first ten are printed, so a wholly wrong image does not flood
      // the log.
      if (std::abs(a - b) > 1 && differing++ < 10)
        ADD_FAILURE() << s.name << ": pixel " << i % sSize << "," << i / sSize << " channel " << shift / 8 << ": " << a
                      << " against " << b;
    }
  EXPECT_EQ(differing, 0) << s.name;
}

// The fields are given by position, so a new member of Scene belongs at its end. A new entry fails
// until an update run has written its image.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ReferenceFrames,
    ::testing::Values(Scene{"lit_t128", 0, 128},
                      Scene{"contours_t32", 1, 32},
                      Scene{"fast_contours_orthographic_t32", 1, 32, false,
                            qzSoftwareRendererPassGeometryContouring::CONTOURS_FAST},
                      Scene{"ghost_contours_t128", 3, 128, true, qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL,
                            true},
                      Scene{"cut_scaled_instance_t32", 1, 32, true,
                            qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL, false, true},
                      Scene{"lines_ghost_t32", 3, 32, true, qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL,
                            true, false, true}),
    [](const ::testing::TestParamInfo<Scene>& info) { return info.param.name; });
