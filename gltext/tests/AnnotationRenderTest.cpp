// The renderer on Mesa's llvmpipe: the annotation programs of the shipped
// catalogue, a camera looking down -z at the view plane, and the colour and
// id textures read back after a frame.

#include <qzGLText/qzGLAnnotationRenderer.h>

#include "renderer/AnnotationRendererData.h"

#include "GLTextTestSupport.h"
#include "QzLogCapture.h"
#include "RendererTestSupport.h"

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCoreImageDrivers.h>
#include <qzSceneGraph/qzIoManager.h>

#include <GL/glew.h>

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace qz;

namespace {

// Side in pixels of the context, the viewport and the images read back. The probe offsets in the
// tests, such as 22, 31 and 33, were worked out for 128 and must be redone if this changes.
constexpr int kSize = 128;

/// PNG files through QImage, until the image drivers land: the rows in file
/// order, as RGBA.
class QImagePngDriver : public qzCoreImageIODriver {
public:
  // Matches on the exact lower-case string "png", and only when the request's first member is
  // null, so other requests fall through to whatever else is registered.
  HandleRequestResult canLoad(const qzDeviceExtensionRequest& request, const qzVariant::qzVariantMapImpl&) const override {
    return request.first == nullptr && request.second == "png" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string&, const qzVariant::qzVariantMapImpl&) const override {
    return CANNOT_HANDLE;
  }
  // A file that QImage can't read leaves image untouched and returns false. When name is empty the
  // image is named after its path.
  bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                 qzImage::FormatMode) const override {
    QImage file(QString::fromStdString(path));
    if (file.isNull()) return false;
    // RGBA8888 stores the bytes as red, green, blue, alpha on any machine, which gives the four
    // bytes a pixel that the buffer size and the row copies below count on.
    file = file.convertToFormat(QImage::Format_RGBA8888);
    auto* bytes = new unsigned char[std::size_t(file.width()) * file.height() * 4];
    for (int y = 0; y < file.height(); ++y)
      std::memcpy(bytes + std::size_t(y) * file.width() * 4, file.constScanLine(y), std::size_t(file.width()) * 4);
    image = new qzImage(qzImage::IT_RGBA8888, file.width(), file.height(), bytes, (name.empty() ? path : name).c_str());
    return true;
  }
  bool saveImage(const qzImage&, const std::string&) const override { return false; }
};

// One texture as read back from GL: four bytes a pixel, rows packed without gaps, and the bottom
// row first, so a larger y is higher up in the view.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // There is no bounds check, so x and y must lie inside the image. In a 128 wide image the pixel
  // (2, 1) starts at byte (1 * 128 + 2) * 4 = 520.
  std::array<unsigned char, 4> at(int x, int y) const {
    const unsigned char* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // The id is spread over red, green and blue with the lowest byte in red: the bytes 3, 1, 0 give
  // 3 + 256 = 259. Alpha is left out because it carries the pixel-type bits that the tests mask
  // with 1, 2 and 4.
  std::uint32_t idAt(int x, int y) const {
    const auto p = at(x, y);
    return p[0] + 256u * p[1] + 65536u * p[2];
  }
};

class qzGLTextRender : public qztest::RendererTest {
protected:
  void SetUp() override {
    qztest::RendererTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so its failure has to be
    // asked for here before anything below builds on what it prepared.
    if (HasFatalFailure()) return;
    qzIoManager::edit().editImageIOManager().registerDriver(&mPng, true);
    // The path is relative, so the tests depend on the working directory. The check after it ends
    // the set-up early if the catalogue wasn't found or parsed, instead of letting each test fail
    // in its own way.
    shaders().parseAndAnalyzeXML("./resources/xml/qzAnnotationShaders.xml");
    ASSERT_NE(shaders().get("annotationFrame"), nullptr);
    mAnnotations = std::make_unique<qzGLAnnotationRenderer>(nullptr, annotation::AnnotationRenderMetrics());
    qztest::RegisterTestFonts(mAnnotations->editFontLoader());
    mAnnotations->editFontLoader().setGetFontDataCallback(&annotation::FontLoader::ReadFileCallback, nullptr);
    // HighlightedFramesAreOutlined compares the outline with one exact colour, so the highlight
    // must not vary from frame to frame.
    mAnnotations->editRendererSettings().mPulseHighlight = false;
    // These names are the ones read() asks the texture manager for. Colour is attachment 0 and id
    // attachment 1, and a changed name has to be changed in the tests too.
    mAnnotations->setTextureSources({"AnnotationColor", TM_DYNAMIC, false}, {"AnnotationId", TM_DYNAMIC, false},
                                    {"AnnotationDepth", TM_DYNAMIC, false});

    // With the eye at z = 10 the plane z = 0 is 10 away and a larger z is nearer. Half of the 45
    // degree opening spans 10 * tan(22.5°), about 4.14 units, on 64 pixels, which gives the scale
    // of about 15.5 pixels a unit behind the probe positions.
    Wm4::Vector3<float> eye(0.0f, 0.0f, 10.0f), d(0.0f, 0.0f, -1.0f), u(0.0f, 1.0f, 0.0f), r(1.0f, 0.0f, 0.0f);
    mCamera.SetFrame(eye, d, u, r);
    mCamera.SetFrustum(45.0f, 1.0f, 0.1f, 100.0f);
    mCamera.setPerspective(true);
    mCamera.updateMatrices();
    // The pass is given the camera's address, so both are members of the fixture and live equally
    // long.
    mPass.setCamera(&mCamera);
    mPass.setContextSize({kSize, kSize});
    mPass.setViewport({kSize, kSize}, false, {0, 0});
    mPass.mShaderMgr = &shaders();
    mPass.mTextureManager = mRenderer->getTextureManager();
  }
  // Undoes SetUp in reverse: the renderer goes before the base fixture takes down what it was
  // created on. The driver must be unregistered because mPng dies with the fixture while the image
  // manager would still hold its address.
  void TearDown() override {
    mAnnotations.reset();
    qzIoManager::edit().editImageIOManager().unregisterDriver(&mPng);
    qztest::RendererTest::TearDown();
  }

  // The colour is that of the frame, not of the letters, and the pixel tests look for it in the
  // colour texture.
  static qzPointer<qzAnnotationText> Text(const std::string& text, const Wm4::Vector3<float>& at,
                                          Wm4::Vector3<unsigned char> colour) {
    qzPointer<qzAnnotationText> a = new qzAnnotationText();
    a->mDefaultTextProperties.setFontName("DejaVu Sans");
    a->setText(text);
    a->mPosition = at;
    a->mColor = colour;
    return a;
  }
  /// Places the view and gives tree i the priority levels[i].
  void place(const qzPointer<qzAnnotationView>& view, std::uint32_t instance, const std::vector<int>& levels) {
    // The instance starts with state 0, so a tree without an entry in levels stays hidden. ids[i]
    // belongs to the view's i-th annotation, and levels must not be longer than that list. A
    // failing ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(mAnnotations->addViewInstance(view, qzGenericTransformation<float>(), instance, 0));
    const auto& ids = *mAnnotations->getAnnotationIdsOfView(instance);
    // The priority is or-ed into the same byte as STATE_VISIBLE, so a level must stay clear of
    // that bit.
    for (std::size_t i = 0; i < levels.size(); ++i)
      mAnnotations->setAnnotationInstanceState({ids[i]}, 0xFF,
                                               std::uint8_t(qzAnnotationRendererInterface::STATE_VISIBLE | levels[i]));
  }
  // Draws one frame and returns the flag the renderer wrote. The GL error check doesn't stop the
  // test, so the pixel checks after it still run and add their own messages.
  bool render() {
    bool visible = false;
    mAnnotations->renderAnnotations(&mPass, visible);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return visible;
  }
  // Call it after render(). The descriptor is copied from the render target's own attachment and
  // completed with size and target, so that the request by name describes the texture just drawn
  // into. Name and attachment must belong together: "AnnotationColor" with 0, "AnnotationId" with
  // 1.
  Pixels read(const std::string& name, int attachment) {
    auto& data = impl::AnnotationRendererAccess::Data(*mAnnotations);
    TextureDescriptor descriptor;
    data.mTargets[0]->getDescriptor().getColorDescriptors()[std::size_t(attachment)].copyToTextureDescriptor(descriptor);
    descriptor.width = kSize;
    descriptor.height = kSize;
    descriptor.target = GL_TEXTURE_2D;
    const TextureReference texture = mRenderer->getTextureManager()->requestNamedTexture(name, descriptor);
    Pixels out;
    out.width = out.height = kSize;
    out.rgba.resize(std::size_t(kSize) * kSize * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The call takes no buffer size: it writes the whole of level 0, so the texture must really be
    // kSize by kSize to fit the 128 * 128 * 4 = 65536 bytes reserved above.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }
  /// Bounding box of the pixels carrying the id (pixel-type background or
  /// edge), or width -1.
  static std::array<int, 4> boxOf(const Pixels& ids, std::uint32_t id) {
    // The box starts inside out, so the first match sets all four sides. Without a match it stays
    // that way, and a width computed from it is -1 - 128 + 1 = -128, which fails a test for a
    // width above 0.
    std::array<int, 4> box{kSize, kSize, -1, -1};
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Pixels that have only the leader bit 4 are passed over; otherwise a leader running away
        // from its frame would widen the box.
        if (ids.idAt(x, y) != id || (ids.at(x, y)[3] & 3) == 0) continue;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    return box;
  }

  QImagePngDriver mPng;
  std::unique_ptr<qzGLAnnotationRenderer> mAnnotations;
  qzCamera mCamera;
  qzOpenGLPassRenderingContext mPass;
  qztest::LogCapture mLog;
};

TEST_F(qzGLTextRender, ProgramsOfTheCatalogueBuild) {
  for (const char* name : {"annotationFrame", "annotationText", "annotationLeader", "annotationLeaderSymbol",
                           "annotationMeasureLeader", "annotationCopyIdAndDepth", "annotationEdge"}) {
    // A name missing from the catalogue ends the test, since there is no shader to ask. A program
    // that didn't build is only recorded, so the remaining names are still tried.
    qzShader* shader = shaders().get(name);
    ASSERT_NE(shader, nullptr) << name;
    EXPECT_TRUE(shader->hasProgram()) << name;
  }
}

TEST_F(qzGLTextRender, NothingVisibleDrawsNothing) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->mAnnotations.push_back(Text("Hidden", {0, 0, 0}, {255, 255, 255}).get());
  ASSERT_TRUE(mAnnotations->addViewInstance(view, qzGenericTransformation<float>(), 1, 0));
  // The instance was added with state 0, so the frame must report that nothing is visible.
  EXPECT_FALSE(render());
  EXPECT_EQ(shaders().get("annotationTextFrame_1"), nullptr) << "programs are made on the first visible frame";
}

TEST_F(qzGLTextRender, IdsDecodeAndHigherPriorityStaysOnTop) {
  // Two overlapping frames; the first is nearer the camera. Whichever has
  // the higher priority covers the middle of the view, where both are.
  struct Case {
    // The first two are the priorities of the trees "Near" and "Far"; winner is the index of the
    // tree expected on top, not a priority.
    int first, second;
    int winner;
  };
  // In the first case priority contradicts depth: "Far" has 3 against 1 and must cover the nearer
  // frame. In the second both agree on "Near", so a renderer that sorted by depth alone would pass
  // only that one.
  for (const Case c : {Case{1, 3, 1}, Case{3, 1, 0}}) {
    qzPointer<qzAnnotationView> view = new qzAnnotationView();
    // At z = 1 this frame is 9 away, so its centre lands about 10 pixels left of the middle, and
    // that of "Far" about 9 pixels right. The probes 22 pixels out therefore lie on the outer part
    // of each frame, beyond the overlap.
    view->mAnnotations.push_back(Text("Near", {-0.6f, 0.0f, 1.0f}, {40, 200, 40}).get());
    view->mAnnotations.push_back(Text("Far", {0.6f, 0.0f, 0.0f}, {200, 40, 40}).get());
    place(view, 1, {c.first, c.second});
    ASSERT_TRUE(render());
    const auto& ids = *mAnnotations->getAnnotationIdsOfView(1);
    const Pixels id = read("AnnotationId", 1);
    EXPECT_EQ(id.idAt(kSize / 2, kSize / 2), ids[std::size_t(c.winner)]) << c.first;
    // Each frame shows on its own side, its id decoded from the colour.
    EXPECT_EQ(id.idAt(kSize / 2 - 22, kSize / 2), ids[0]) << c.first;
    EXPECT_EQ(id.idAt(kSize / 2 + 22, kSize / 2), ids[1]) << c.first;
    EXPECT_EQ(id.idAt(2, 2), 0u);
    // The next round adds its view under the same instance number 1, so this one must go first.
    // The ids are fetched anew in each round and not used past this point.
    ASSERT_TRUE(mAnnotations->removeViewInstance(1, nullptr));
  }
}

// Sorts the pixels by colour: plain frame, empty and outline pixels are set aside, and what
// remains must be text, whose id has to match the frame its hue belongs to.
TEST_F(qzGLTextRender, TextStaysInsideItsFrame) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->mAnnotations.push_back(Text("Wide text", {0.0f, 0.0f, 0.0f}, {40, 200, 40}).get());
  // A frame of higher priority over part of the text hides it there.
  view->mAnnotations.push_back(Text("X", {0.6f, 0.0f, 0.0f}, {200, 40, 40}).get());
  place(view, 1, {1, 2});
  ASSERT_TRUE(render());
  const auto& ids = *mAnnotations->getAnnotationIdsOfView(1);
  const Pixels id = read("AnnotationId", 1);
  const Pixels colour = read("AnnotationColor", 0);
  int textPixels = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const auto p = colour.at(x, y);
      const bool green = p[0] == 40 && p[1] == 200 && p[2] == 40;
      const bool red = p[0] == 200 && p[1] == 40 && p[2] == 40;
      const bool empty = p[3] == 0;
      const bool outline = p[0] == 0 && p[1] == 0 && p[2] == 0 && (id.at(x, y)[3] & 2);
      // The frame colours are compared exactly, so even a slightly covered pixel at the rim of a
      // glyph counts as text. No leader may be added to this scene, as its pixels would be taken
      // for text.
      if (green || red || empty || outline) continue;
      // A glyph pixel, black text mixed into its frame's colour: a greenish
      // one lies on the green frame (never on the red one above it), a
      // reddish one on the red frame.
      ++textPixels;
      EXPECT_NE(id.idAt(x, y), 0u) << x << "," << y;
      // Mixing with black scales the frame's strongest channel: from 200 it drops below 24 at
      // about 88 percent coverage, where rounding could blur the comparison of red and green.
      if (std::max(p[0], p[1]) < 24) continue;  // full coverage: no hue left
      // Darkening keeps the order of the channels: half covered green is about 20, 100, 20 and
      // half covered red about 100, 20, 20.
      const std::uint32_t expected = p[1] > p[0] ? ids[0] : ids[1];
      EXPECT_EQ(id.idAt(x, y), expected) << x << "," << y;
    }
  // Without a minimum the loop would also pass if no text had been drawn at all.
  EXPECT_GT(textPixels, 20);
}

TEST_F(qzGLTextRender, ScaleFactorDoublesFramesAndLeaderWidthZeroDrawsNoLeader) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  qzPointer<qzAnnotationText> text = Text("Ab", {0.0f, 0.5f, 0.0f}, {250, 250, 250});
  // The anchor lies about 39 pixels right of and below the middle, so a good length of the line
  // runs outside the frame, where it can be counted.
  text->mLeaders.emplace_back(Wm4::Vector3<float>(2.5f, -2.5f, 0.0f));
  view->mAnnotations.push_back(text.get());
  place(view, 1, {2});
  const std::uint32_t id = mAnnotations->getAnnotationIdsOfView(1)->at(0);
  // Counts the pixels that carry both this annotation's id and the leader bit 4.
  const auto leaderPixels = [&](const Pixels& ids) {
    int count = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) count += ids.idAt(x, y) == id && (ids.at(x, y)[3] & 4) != 0;
    return count;
  };
  ASSERT_TRUE(render());
  const Pixels normal = read("AnnotationId", 1);
  const auto box1 = boxOf(normal, id);
  EXPECT_GT(leaderPixels(normal), 10);

  mAnnotations->setAnnotationScaleFactor(2.0f);
  ASSERT_TRUE(render());
  const auto box2 = boxOf(read("AnnotationId", 1), id);
  const int w1 = box1[2] - box1[0] + 1, h1 = box1[3] - box1[1] + 1;
  const int w2 = box2[2] - box2[0] + 1, h2 = box2[3] - box2[1] + 1;
  // Both sides are rounded to whole pixels in each of the two frames, hence the tolerance of 2.
  EXPECT_NEAR(w2, 2 * w1, 2);
  EXPECT_NEAR(h2, 2 * h1, 2);

  // The factor goes back to 1 first, so that the line width is the only difference from the first
  // frame, which did show leader pixels.
  mAnnotations->setAnnotationScaleFactor(1.0f);
  mAnnotations->editRendererSettings().mLeaderLineWidth = 0.0f;
  ASSERT_TRUE(render());
  EXPECT_EQ(leaderPixels(read("AnnotationId", 1)), 0);
}

// Beyond the optimal reading distance (the camera is 10 away) an unlocked
// frame shrinks with distance while a scale-locked one keeps its size; below
// the minimum text scale factor the text goes before its frame.
TEST_F(qzGLTextRender, DistanceScaleAndLocks) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  qzPointer<qzAnnotationText> locked = Text("Locked", {-1.0f, 1.0f, 0.0f}, {250, 250, 250});
  locked->mFlags |= qzAnnotationInterface::FLAG_SCALE_LOCKED;
  view->mAnnotations = {locked.get(), Text("Free", {1.0f, -1.0f, 0.0f}, {250, 250, 250}).get()};
  place(view, 1, {1, 1});
  const auto& ids = *mAnnotations->getAnnotationIdsOfView(1);
  // Reads the texture again on each call, so the result belongs to the latest render(). Widths to
  // be compared later are therefore stored before the settings change.
  const auto width = [&](std::uint32_t id) {
    const auto box = boxOf(read("AnnotationId", 1), id);
    return box[2] - box[0] + 1;
  };
  // The frames have a red value of 250, so a drawn pixel below 128 comes from text or outline. The
  // count covers both annotations together.
  const auto darkPixels = [&]() {
    const Pixels colour = read("AnnotationColor", 0);
    int dark = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) dark += colour.at(x, y)[3] != 0 && colour.at(x, y)[0] < 128;
    return dark;
  };
  ASSERT_TRUE(render());
  const int lockedNear = width(ids[0]), freeNear = width(ids[1]);
  const int textNear = darkPixels();
  auto& settings = mAnnotations->editRendererSettings();
  settings.mMaxOptimalReadingDistance = 5.0f;  // factor 0.5 at 10
  ASSERT_TRUE(render());
  // The locked frame must match to the pixel, since the distance isn't to touch it; the free one
  // is halved and gets a tolerance for rounding.
  EXPECT_EQ(width(ids[0]), lockedNear);
  EXPECT_NEAR(width(ids[1]), freeNear / 2, 2);
  // The free frame's factor of 0.5 is now below the limit of 0.6, so its text goes while the frame
  // stays. The locked one isn't scaled by distance and keeps its text, so dark pixels remain.
  settings.mMinTextScaleFactor = 0.6f;  // the free frame's text goes
  ASSERT_TRUE(render());
  EXPECT_GT(width(ids[1]), 0);
  EXPECT_LT(darkPixels(), textNear);
  EXPECT_GT(darkPixels(), 0);
  settings.mMinAnnotationScaleFactor = 0.6f;  // and then the frame
  ASSERT_TRUE(render());
  // -1 is what boxOf leaves when no pixel carries the id, so the free frame is gone altogether.
  EXPECT_EQ(boxOf(read("AnnotationId", 1), ids[1])[2], -1);
  EXPECT_EQ(width(ids[0]), lockedNear);
}

// A highlighted frame has its outline in the highlight colour on every side.
TEST_F(qzGLTextRender, HighlightedFramesAreOutlined) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->mAnnotations.push_back(Text("Hot", {0.0f, 0.0f, 0.0f}, {30, 60, 160}).get());
  ASSERT_TRUE(mAnnotations->addViewInstance(view, qzGenericTransformation<float>(), 1, 0));
  const std::uint32_t id = mAnnotations->getAnnotationIdsOfView(1)->at(0);
  mAnnotations->setAnnotationInstanceState({id}, 0xFF, qzAnnotationRendererInterface::STATE_VISIBLE | 64 | 1);
  ASSERT_TRUE(render());
  const Pixels ids = read("AnnotationId", 1), colour = read("AnnotationColor", 0);
  const auto box = boxOf(ids, id);
  ASSERT_GE(box[2], 0);
  // The box takes in the outline pixels, so its own border columns and rows are the outline. Their
  // midpoints keep the four probes away from the corners.
  const int midX = (box[0] + box[2]) / 2, midY = (box[1] + box[3]) / 2;
  for (const auto& [x, y] : {std::pair{box[0], midY}, std::pair{box[2], midY}, std::pair{midX, box[1]}, std::pair{midX, box[3]}}) {
    const auto p = colour.at(x, y);
    EXPECT_EQ(p[0], 255) << x << "," << y;
    EXPECT_EQ(p[1], 255) << x << "," << y;
    EXPECT_EQ(p[2], 0) << x << "," << y;
    EXPECT_NE(ids.at(x, y)[3] & 2, 0) << x << "," << y;
  }
  // Inside, the frame keeps its own colour.
  EXPECT_EQ(colour.at(box[0] + 2, box[1] + 2)[2], 160);
}

// A measure leader draws its extension lines from A and B along the offset
// and the dimension line between them, in leader pixels of its annotation.
TEST_F(qzGLTextRender, MeasureLeaderDrawsItsLines) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  qzPointer<qzAnnotationText> text = Text("12", {0.0f, 2.0f, 0.0f}, {250, 250, 250});
  qzAnnotationInterface::MeasureLeader measure;
  measure.mPointA = {-2.0f, -1.0f, 0.0f};
  measure.mPointB = {2.0f, -1.0f, 0.0f};
  // The offset lifts the dimension line from y = -1 to y = 1.5, about 23 pixels above the middle.
  // The extension lines thus run from row 49 to about row 87, and the rows 52 to 69 scanned below
  // see nothing but them.
  measure.mOffset = {0.0f, 2.5f, 0.0f};
  text->mMeasureLeaders.push_back(measure);
  view->mAnnotations.push_back(text.get());
  place(view, 1, {1});
  ASSERT_TRUE(render());
  const std::uint32_t id = mAnnotations->getAnnotationIdsOfView(1)->at(0);
  const Pixels ids = read("AnnotationId", 1);
  const auto leaderAt = [&](int x, int y) { return ids.idAt(x, y) == id && (ids.at(x, y)[3] & 4) != 0; };
  // About 15.5 px a unit at the camera's distance: A and B at x = 64 -+ 31,
  // the extension lines upwards from y = 64 - 15.
  int left = 0, right = 0;
  // Five columns allow for rounding of the line's place. A line one pixel wide would give about 18
  // hits over the 18 rows, so asking for more than 8 leaves room for gaps but not for a missing
  // line.
  for (int y = 52; y < 70; ++y)
    for (int dx = -2; dx <= 2; ++dx) {
      left += leaderAt(kSize / 2 - 31 + dx, y);
      right += leaderAt(kSize / 2 + 31 + dx, y);
    }
  EXPECT_GT(left, 8);
  EXPECT_GT(right, 8);
}

// A raster frame shows its raster: the interface's red stand-in when no
// raster access is installed; the frame colour stays out.
TEST_F(qzGLTextRender, RasterFramesShowTheirRaster) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
  raster->mRasterName = "nowhere";
  raster->mSizeEm = {2.0f, 2.0f};
  // Green has no red in it, so if the frame colour showed in place of the raster, both channel
  // checks below would fail.
  raster->mColor = {0, 255, 0};
  view->mAnnotations.push_back(raster.get());
  place(view, 1, {1});
  ASSERT_TRUE(render());
  const auto p = read("AnnotationColor", 0).at(kSize / 2, kSize / 2);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  // A raster frame must write its id as a text frame does, or it couldn't be found from the id
  // texture.
  EXPECT_EQ(read("AnnotationId", 1).idAt(kSize / 2, kSize / 2), mAnnotations->getAnnotationIdsOfView(1)->at(0));
}

// The colour texture of a fixed scene against the reviewed image in
// tests/data (QZ_WRITE_REFERENCE_IMAGES=1 writes it anew for review).
TEST_F(qzGLTextRender, ReferenceImage) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  qzPointer<qzAnnotationText> a = Text("Gap 0.2", {-1.2f, 1.2f, 0.0f}, {255, 230, 80});
  // Assigned rather than or-ed, so this flag replaces whatever flags the annotation started with.
  a->mFlags = qzAnnotationInterface::FRAME_FLAG_RIGHT;
  qzAnnotationInterface::Leader arrow(Wm4::Vector3<float>(-2.0f, -2.0f, 0.0f));
  arrow.mHead = qzAnnotationInterface::HEAD_CIRCLE;
  a->mLeaders.push_back(arrow);
  qzPointer<qzAnnotationText> b = Text("OK", {1.5f, -1.0f, 0.0f}, {30, 60, 160});
  view->mAnnotations = {a.get(), b.get()};
  place(view, 1, {2, 1});
  ASSERT_TRUE(render());
  // The circle symbol sits on the anchor, (-2, -2) about 31 px from the
  // middle: leader pixels of the first tree all around that point.
  const Pixels id = read("AnnotationId", 1);
  const std::uint32_t first = mAnnotations->getAnnotationIdsOfView(1)->at(0);
  int symbol = 0;
  // The square around the anchor has 13 * 13 = 169 pixels. More than 100 of them can only come
  // from the filled symbol, as a thin line crossing the square covers far fewer.
  for (int y = 33 - 6; y <= 33 + 6; ++y)
    for (int x = 33 - 6; x <= 33 + 6; ++x) symbol += id.idAt(x, y) == first && (id.at(x, y)[3] & 4) != 0;
  EXPECT_GT(symbol, 100);
  const Pixels colour = read("AnnotationColor", 0);
  QImage image(kSize, kSize, QImage::Format_RGBA8888);
  for (int y = 0; y < kSize; ++y) std::memcpy(image.scanLine(kSize - 1 - y), &colour.rgba[std::size_t(y) * kSize * 4], kSize * 4);
  const QString path = QStringLiteral(QZ_GLTEXT_TEST_DATA "/annotation_render.png");
  // Only the variable's presence counts, so even the value 0 writes the file. Since this happens
  // before the file is loaded, such a run compares the image with itself.
  if (std::getenv("QZ_WRITE_REFERENCE_IMAGES")) image.save(path);
  QImage reference(path);
  ASSERT_FALSE(reference.isNull());
  reference = reference.convertToFormat(QImage::Format_RGBA8888);
  int different = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QColor p = image.pixelColor(x, y), q = reference.pixelColor(x, y);
      // A pixel counts as different once any single channel is off by more than 8, which absorbs
      // small shifts in blending and rounding.
      if (std::abs(p.red() - q.red()) > 8 || std::abs(p.green() - q.green()) > 8 || std::abs(p.blue() - q.blue()) > 8 ||
          std::abs(p.alpha() - q.alpha()) > 8)
        ++different;
    }
  // 128 * 128 / 200 is 81, so about half a percent of the pixels may differ.
  EXPECT_LE(different, kSize * kSize / 200) << "pixels beyond the tolerance";
}

} // namespace
