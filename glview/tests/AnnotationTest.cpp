/*
 * Checks how annotations are projected, turned into labels and placed on a Qt graphics scene. The
 * first tests call the static projection and HTML functions and build label items directly,
 * without a renderer. The rest share a fixture with a renderer, a 400 by 300 view and a camera at
 * the origin: a test adds a view instance, usually calls place(), then reads positions and
 * visibility back from the scene's items. The expected pixels follow from that camera, which puts
 * a point (x, y, z) at (200 + 200x/z, 150 - 200y/z).
 */
#include <qzGlView/qzAnnotationGraphicsItem.h>
#include <qzGlView/qzMyQGraphicsNodeItem.h>
#include <qzGlView/qzQtAnnotationRenderer.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzScene.h>

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::qzAnnotationInterface;
using qz::qzAnnotationText;
using qz::qzQtAnnotationRenderer;
using V3 = Wm4::Vector3<float>;
using Text = qzAnnotationText;

// ----------------------------------------------------------------- projection

TEST(AnnotationProjection, PoliciesClampRejectOrPass) {
  // clip = (x, y, ., z): the point's depth is its z.
  Wm4::Matrix4<float> m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  // Each row holds a point, a policy, and the verdict and output expected on a screen of 200 by
  // 100 pixels. The point is divided by its depth, then x runs from -1..1 to 0..200 and y, which
  // points up, from 1..-1 to 0..100. So (0.5, 0.5, 1) gives x = 1.5 / 2 * 200 = 150 and y = 0.5 /
  // 2 * 100 = 25.
  struct Case {
    V3 point;
    qzQtAnnotationRenderer::ProjectionPolicy policy;
    qzQtAnnotationRenderer::ProjectionResult result;
    // The third component is the depth, whose sign survives clamping to a border. With CLAMP_NONE
    // a point in front may leave the screen: (3, -4, 1) gives x = 4 / 2 * 200 = 400 and y = 5 / 2
    // * 100 = 250.
    V3 out;
  } cases[] = {
      {{1, 1, 0}, qzQtAnnotationRenderer::CLAMP_ALL, qzQtAnnotationRenderer::PROJECTION_REJECTED, {0, 0, 0}},
      {{0.5f, 0.5f, 1}, qzQtAnnotationRenderer::CLAMP_ALL, qzQtAnnotationRenderer::PROJECTION_DONE, {150, 25, 1}},
      {{-2, 0, 1}, qzQtAnnotationRenderer::CLAMP_IN_FRONT, qzQtAnnotationRenderer::PROJECTION_CLAMPED, {0, 50, 1}},
      {{0, 0, -1}, qzQtAnnotationRenderer::CLAMP_IN_FRONT, qzQtAnnotationRenderer::PROJECTION_REJECTED, {-0, -0, -1}},
      {{0, 0, -1}, qzQtAnnotationRenderer::CLAMP_NONE, qzQtAnnotationRenderer::PROJECTION_REJECTED, {-0, -0, -1}},
      // Behind, mirrored to (-0.5, 0): onto the nearest (left) border.
      {{-0.5f, 0, -1}, qzQtAnnotationRenderer::CLAMP_ALL, qzQtAnnotationRenderer::PROJECTION_CLAMPED, {0, 50, -1}},
      // Behind, mirrored to (0.1, 0.9): the top border.
      {{0.1f, 0.9f, -1}, qzQtAnnotationRenderer::CLAMP_ALL, qzQtAnnotationRenderer::PROJECTION_CLAMPED, {110, 0, -1}},
      // Behind, mirrored outside the square: clamped.
      {{-3, 0.2f, -1}, qzQtAnnotationRenderer::CLAMP_ALL, qzQtAnnotationRenderer::PROJECTION_CLAMPED, {0, 40, -1}},
      {{3, -4, 1}, qzQtAnnotationRenderer::CLAMP_NONE, qzQtAnnotationRenderer::PROJECTION_DONE, {400, 250, 1}},
  };
  for (const Case& c : cases) {
    // Starting from 7 shows that the output is written on rejection too: a point behind the camera
    // still yields its divided coordinates, and a depth of zero yields zeros.
    V3 out(7, 7, 7);
    EXPECT_EQ(qzQtAnnotationRenderer::ProjectPointToScreen(c.point, m, 200, 100, c.policy, out), c.result)
        << c.point[0] << " " << c.point[1] << " " << c.point[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4f) << i;
  }
}

// ----------------------------------------------------------------- items

qz::qzPointer<Text> text(const std::vector<Text::tLine>& lines) {
  qz::qzPointer<Text> annotation = new Text();
  // The lines are set directly so that a test can mix standard, superscript and subscript
  // segments; label() in the fixture goes through setText() instead.
  annotation->mLines = lines;
  return annotation;
}

// BuildHtml writes one table per line and one cell per standard segment. A superscript followed by
// a subscript shares a single cell, as a nested table of two rows, so the pair stands one above
// the other and not side by side.
TEST(AnnotationItem, HtmlStacksSuperAndSubscriptsAndEscapesEverything) {
  Text::TextSegment tall("<b>", Text::SEGMENT_STANDARD);
  // The quotes in the name have to pass two layers: a backslash for the quoted family inside the
  // style, then an HTML entity for the attribute around it.
  Text::TextProperties style("Evil\" onmouseover=\"x", 1.0f);
  style.setProperty(Text::PROPERTY_BOLD, true);
  tall.setTextProperties(style);
  const auto annotation = text({{tall, Text::TextSegment("up", Text::SEGMENT_SUPERSCRIPT),
                                 Text::TextSegment("down", Text::SEGMENT_SUBSCRIPT),
                                 Text::TextSegment("a & b", Text::SEGMENT_STANDARD)}});
  // The segments without properties of their own take these defaults, 1 em or 12pt. Superscripts
  // and subscripts come out at 8pt, two thirds of that.
  annotation->mDefaultTextProperties = Text::TextProperties("", 1.0f);

  const QString html = AnnotationGraphicsItem::BuildHtml(*annotation);
  const QString cell1 = "<td style=\"vertical-align:middle;font-family:&quot;Evil\\&quot; onmouseover=\\&quot;x&quot;;"
                        "font-weight: bold;font-size:12pt;\">&lt;b&gt;</td>";
  const QString up = "<td style=\"vertical-align:middle;font-size:8pt;\">up</td>";
  const QString down = "<td style=\"vertical-align:middle;font-size:8pt;\">down</td>";
  const QString last = "<td style=\"vertical-align:middle;font-size:12pt;\">a &amp; b</td>";
  EXPECT_EQ(html, "<table><tr>" + cell1 + "<td><table><tr>" + up + "</tr><tr>" + down + "</tr></table></td>" + last +
                      "</tr></table>");

  // Two lines, the second ending with a superscript alone; 2.5 em italic.
  Text::TextSegment big("x", Text::SEGMENT_STANDARD);
  Text::TextProperties italic("Sans", 2.5f);
  italic.setProperty(Text::PROPERTY_ITALIC, true);
  big.setTextProperties(italic);
  // A superscript with no subscript after it still gets the nested table, with the lower row left
  // empty.
  const auto two = text({{big}, {Text::TextSegment("2", Text::SEGMENT_SUPERSCRIPT)}});
  two->mDefaultTextProperties = Text::TextProperties("", 1.0f);
  EXPECT_EQ(AnnotationGraphicsItem::BuildHtml(*two),
            "<table><tr><td style=\"vertical-align:middle;font-family:&quot;Sans&quot;;font-style:italic;"
            "font-size:30pt;\">x</td></tr></table><table><tr><td><table><tr><td style=\"vertical-align:middle;"
            "font-size:8pt;\">2</td></tr><tr></tr></table></td></tr></table>");
}

// Reads the HTML back through QTextDocument, because a comparison of strings cannot show how Qt
// parses the style. The escaping holds if the whole name arrives as the family and no other
// property has changed.
TEST(AnnotationItem, FontNameCannotCloseItsStyleString) {
  // A name from a shared document that ends the quoted family and adds a
  // declaration of its own; the document must read it as one family name.
  const std::string name = "A\";font-style:italic;font-family:\"B\\";
  Text::TextSegment segment("x", Text::SEGMENT_STANDARD);
  // The name also ends in a backslash, which would escape the closing quote if it were written as
  // it stands.
  segment.setTextProperties(Text::TextProperties(name, 1.0f));
  const auto annotation = text({{segment}});
  QTextDocument document;
  document.setHtml(AnnotationGraphicsItem::BuildHtml(*annotation));
  const QTextCharFormat format = document.find("x").charFormat();
  EXPECT_EQ(format.fontFamily().toStdString(), name);
  EXPECT_FALSE(format.fontItalic());
  EXPECT_EQ(format.fontPointSize(), 12.0);
}

TEST(AnnotationItem, SizesAndFrames) {
  // A raster of 2 x 1 em, without a renderer (no pixmap).
  qz::qzPointer<qz::qzAnnotationRaster> raster = new qz::qzAnnotationRaster();
  // One em is 12 pixels, so the label measures 24 by 12, and an offset of minus half that size
  // centres it on the item's origin.
  raster->mSizeEm = Wm4::Vector2<float>(2.0f, 1.0f);
  raster->mFlags = qzAnnotationInterface::FRAME_FLAG_RIGHT;
  raster->setColor(Wm4::Vector3<unsigned char>(10, 20, 30));
  AnnotationGraphicsItem item(*raster, nullptr);
  EXPECT_EQ(item.getSize(), QSizeF(24, 12));
  EXPECT_EQ(item.getOffset(), QPointF(-12, -6));
  EXPECT_EQ(item.getFillColor(), QColor(10, 20, 30));
  // The tip sticks out by 0.3 of the height, 0.3 * 12 = 3.6, at half the height. The frame is
  // measured from the label's top left corner, while boundingRect() adds the offset, so it spans
  // -12 to 15.6 in x.
  EXPECT_EQ(item.getFramePolygon(), QPolygonF({{0, 0}, {24, 0}, {24 + 3.6, 6}, {24, 12}, {0, 12}}));
  EXPECT_EQ(item.boundingRect(), QRectF(-12, -6, 27.6, 12));

  // FRAME_SQUARE uses the longer side, 24, both ways and stays centred on the label: y runs from 6
  // - 12 = -6 to 6 + 12 = 18. Diamond, circle and none are expected to give the label's plain
  // rectangle.
  struct Case {
    std::uint8_t shape;
    QPolygonF frame;
  } cases[] = {
      {qzAnnotationInterface::FRAME_SQUARE, QPolygonF({{0, -6}, {0, 18}, {24, 18}, {24, -6}})},
      {qzAnnotationInterface::FRAME_FLAG_LEFT, QPolygonF({{-3.6, 6}, {0, 0}, {24, 0}, {24, 12}, {0, 12}})},
      {qzAnnotationInterface::FRAME_FLAG_BOTH, QPolygonF({{-3.6, 6}, {0, 0}, {24, 0}, {27.6, 6}, {24, 12}, {0, 12}})},
      {qzAnnotationInterface::FRAME_PARALLELOGRAM, QPolygonF({{0, 0}, {27.6, 0}, {24, 12}, {-3.6, 12}})},
      {qzAnnotationInterface::FRAME_DIAMOND, QPolygonF({{0, 0}, {0, 12}, {24, 12}, {24, 0}})},
      {qzAnnotationInterface::FRAME_CIRCLE, QPolygonF({{0, 0}, {0, 12}, {24, 12}, {24, 0}})},
      {qzAnnotationInterface::FRAME_NONE, QPolygonF({{0, 0}, {0, 12}, {24, 12}, {24, 0}})},
  };
  // Polygons are compared point by point, so the starting corner and the direction around the
  // frame are part of the expectation.
  for (const Case& c : cases) {
    raster->mFlags = c.shape;
    AnnotationGraphicsItem shaped(*raster, nullptr);
    EXPECT_EQ(shaped.getFramePolygon(), c.frame) << int(c.shape);
  }

  // A flag-right frame of a 100 x 20 label reaches 6 pixels beyond it.
  raster->mSizeEm = Wm4::Vector2<float>(100.0f / 12.0f, 20.0f / 12.0f);
  raster->mFlags = qzAnnotationInterface::FRAME_FLAG_RIGHT;
  AnnotationGraphicsItem flag(*raster, nullptr);
  // The reach depends on the height and not on the width: 0.3 * 20 = 6. The tolerance is there
  // because 100 / 12 has no exact float value.
  EXPECT_NEAR(flag.getFramePolygon()[2].x(), 106.0, 1e-4);
  EXPECT_NEAR(flag.getFramePolygon()[2].y(), 10.0, 1e-4);

  // While a screen polygon is set, it is the bounds.
  item.editScreenPolygon() << QPointF(5, 5) << QPointF(50, 8) << QPointF(40, 30);
  // The polygon was edited in place, so updateBounds() is called before the bounds are read. The
  // points span 5..50 and 5..30, and the label's offset is not added to them.
  item.updateBounds();
  EXPECT_EQ(item.boundingRect(), QRectF(5, 5, 45, 25));
}

// ----------------------------------------------------------------- renderer

// An engine that does not draw: the placement reads only its scene, camera
// and viewport.
class PlacementEngine : public qz::qzEngineInterface {
public:
  // The renderer's updateController() takes a rendering context and not an engine, so one is made
  // here that points back to this engine; place() hands it over.
  PlacementEngine() { mRenderingContext = new qz::qzGenericRenderingContext(this); }
  bool needOpenGL() const override { return false; }
  bool isReady() const override { return true; }
  bool loadCoreSettings(const std::string&) override { return true; }
  void initializeEngine() override {}
  void privateDraw() override {}
  void privateRestorePreviousFrame() override {}
};

// A renderer whose view-instance records the tests may read.
class TestRenderer : public qzQtAnnotationRenderer {
public:
  using qzQtAnnotationRenderer::qzQtAnnotationRenderer;
  using qzAnnotationRendererInterface::getViewInstanceMap;
  // For this renderer mSubClassData holds the slot number given to the instance, which the test of
  // slot reuse follows.
  std::uint32_t dataOf(std::uint32_t instance) const { return getViewInstanceMap().at(instance)->mSubClassData; }
};

// A 96 x 96 atlas whose 32 x 32 tiles have distinct colours, in a private
// folder: the program's own resources folder is shared with other renderers'
// tests.
void writeLeaderAtlas(const QString& path) {
  QImage atlas(96, 96, QImage::Format_ARGB32);
  // Integer division picks the tile: pixel (64, 64) gives 64 / 32 * 100 = 200 for red and green,
  // so a head's colour tells the column and row it was cut from.
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) atlas.setPixel(x, y, qRgb(x / 32 * 100, y / 32 * 100, 50));
  // PNG is lossless, which the exact colour comparison of the arrow's tile relies on.
  ASSERT_TRUE(atlas.save(path, "PNG"));
}

class AnnotationRendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    writeLeaderAtlas(folder.filePath("annotation_leader_shape.png"));
    // The path is set before the renderer is made, so the renderer finds this atlas no matter when
    // it reads it.
    qzQtAnnotationRenderer::SetLeaderAtlasPathUtf8(folder.filePath("annotation_leader_shape.png").toStdString());
    view.resize(400, 300);
    // The scene rectangle has the view's size, and scroll bars and frame are turned off below, so
    // scene coordinates equal view pixels. Item positions and the points given to
    // pickAnnotationAt() can then be worked out in the same way.
    scene.setSceneRect(0, 0, 400, 300);
    view.setScene(&scene);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    renderer = std::make_unique<TestRenderer>(&view, nullptr, 10.0f);
    renderer->setRasterAccessCallback(&AnnotationRendererTest::Raster, this);

    engine.setScene(new qz::qzScene());
    engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
    engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(400, 300));
    qz::qzCamera* camera = engine.getCameraNode()->editCamera(true, true);
    // The camera looks along +z with y up and x to the right. The frustum is 2 wide and 1.5 high
    // at depth 1, the same 4:3 as the viewport, so both axes share one scale: at depth 10 a unit
    // covers 20 pixels.
    camera->SetFrame(V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0));
    camera->SetFrustum(-1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1.0e6f);
    camera->updateMatrices();
  }
  void TearDown() override {
    // The renderer goes first, while the view, scene and engine it works with still exist. The
    // atlas path is static and outlives the fixture, whose folder is deleted with it, so the path
    // is replaced as well.
    renderer.reset();
    qzQtAnnotationRenderer::SetLeaderAtlasPathUtf8("");
  }

  // Static, since it is handed over as a plain callback; the fixture arrives as the user data. The
  // call is counted before the name is checked, so a failed lookup counts too. The 4 by 2 image
  // differs in size from the 32 by 32 default.
  static qz::qzPointer<qz::qzImage> Raster(const std::string& name, void* self) {
    ++static_cast<AnnotationRendererTest*>(self)->rasterCalls;
    if (name != "logo") return nullptr;
    qz::qzPointer<qz::qzImage> image = new qz::qzImage(qz::qzImage::IT_RGB888, 4, 2, nullptr, "logo");
    image->AllocateData();
    return image;
  }

  // The order of the roots matters: getAnnotationIdsOfView() is expected to list their ids in the
  // same order, so index 0 is the first root given here.
  qz::qzPointer<qz::qzAnnotationView> newView(const std::vector<qz::qzPointer<qzAnnotationInterface>>& roots) {
    qz::qzPointer<qz::qzAnnotationView> v = new qz::qzAnnotationView();
    for (const auto& root : roots) v->mAnnotations.push_back(root);
    return v;
  }
  qz::qzPointer<Text> label(const char* content, const V3& position) {
    qz::qzPointer<Text> annotation = new Text();
    annotation->setText(content);
    annotation->mPosition = position;
    return annotation;
  }
  void place() { renderer->updateController(engine.editRenderingContext()); }

  // Labels are found by type, in stacking order from the bottom up. The pointers are to the
  // scene's current items, so fetch them again after a view instance has been removed.
  std::vector<AnnotationGraphicsItem*> labels() {
    std::vector<AnnotationGraphicsItem*> found;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder))
      if (auto* l = dynamic_cast<AnnotationGraphicsItem*>(item)) found.push_back(l);
    return found;
  }
  template <class Item> std::vector<Item*> itemsOf() {
    std::vector<Item*> found;
    for (QGraphicsItem* item : scene.items())
      if (auto* l = dynamic_cast<Item*>(item)) found.push_back(l);
    return found;
  }

  QTemporaryDir folder;
  // Members are destroyed in reverse order, so the view goes before the scene it shows, and the
  // folder goes last.
  QGraphicsScene scene;
  QGraphicsView view;
  PlacementEngine engine;
  std::unique_ptr<TestRenderer> renderer;
  int rasterCalls = 0;
  const qz::qzGenericTransformation<float> identity;
};

TEST_F(AnnotationRendererTest, BuildsHiddenItemsTaggedWithTheirTreesId) {
  EXPECT_EQ(renderer->getPriority(), 1001);
  // The renderer's third constructor argument ends up as the root's z value, and the root has its
  // three layers before a view instance is added.
  EXPECT_EQ(renderer->getRootItem()->zValue(), 10.0);
  EXPECT_EQ(renderer->getRootItem()->childItems().size(), 3);

  auto root = label("root", V3(0, 0, 10));
  root->mLeaders.push_back(qzAnnotationInterface::Leader(V3(1, 0, 10)));
  root->mLeaders.back().mHead = qzAnnotationInterface::HEAD_ARROW;
  root->mLeaders.push_back(qzAnnotationInterface::Leader(V3(2, 0, 10)));
  root->mMeasureLeaders.emplace_back();
  auto child = label("child", V3(0, 1, 10));
  root->editSubAnnots().push_back({child, qzAnnotationInterface::ANCHOR_TC});
  // In the state 0x11, bit 4 shows the instance and the two low bits, here 1, choose its level and
  // with it the layer.
  ASSERT_TRUE(renderer->addViewInstance(newView({root, label("second", V3(0, 0, 10))}), identity, 7, 0x11));

  EXPECT_EQ(labels().size(), 3u);
  const auto lines = itemsOf<QGraphicsLineItem>();
  // Each leader gives one line and the measure leader gives eight. Only the first leader has a
  // head set, hence the single pixmap below, scaled from the 32 pixel tile to 24.
  EXPECT_EQ(lines.size(), 2u + 8u);
  const auto heads = itemsOf<QGraphicsPixmapItem>();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0]->pixmap().size(), QSize(24, 24));
  // The arrow's tile: (64, 64) to (95, 95).
  EXPECT_EQ(heads[0]->pixmap().toImage().pixel(12, 12), qRgb(200, 200, 50));
  const std::vector<std::uint32_t>& ids = *renderer->getAnnotationIdsOfView(7);
  for (QGraphicsItem* item : scene.items()) {
    // The root, its layers and the groups are containers and are passed over. The other items have
    // not been placed yet and must be hidden. The child label and the leaders carry their root's
    // id, so only two ids may occur.
    if (item == renderer->getRootItem() || item->parentItem() == renderer->getRootItem()) continue;
    if (dynamic_cast<QGraphicsItemGroup*>(item)) continue;
    EXPECT_FALSE(item->isVisible());
    const int id = item->data(qzQtAnnotationRenderer::kAnnotationIdKey).toInt();
    EXPECT_TRUE(id == int(ids[0]) || id == int(ids[1]));
  }
}

TEST_F(AnnotationRendererTest, RasterLabelsShareOneCountedPixmap) {
  auto raster = [] {
    qz::qzPointer<qz::qzAnnotationRaster> r = new qz::qzAnnotationRaster();
    r->mRasterName = "logo";
    return r;
  };
  ASSERT_TRUE(renderer->addViewInstance(newView({raster(), raster()}), identity, 1, 0x11));
  // Two labels cause a single fetch because the pixmap is shared by name. The getPixmap() below
  // adds a third use, again without a callback.
  EXPECT_EQ(rasterCalls, 1);
  QPixmap pixmap;
  renderer->getPixmap("logo", pixmap);
  EXPECT_EQ(rasterCalls, 1);
  EXPECT_EQ(pixmap.size(), QSize(4, 2));
  renderer->releasePixmap("logo");
  // Releasing a name that was never fetched has to be harmless to the pixmaps in use.
  renderer->releasePixmap("never seen");

  // Removing the view drops the uses held by its two labels. With the extra use already released,
  // none is left, so the next getPixmap() must call back again, the second call in all.
  ASSERT_TRUE(renderer->removeViewInstance(1, nullptr));
  renderer->getPixmap("logo", pixmap);
  EXPECT_EQ(rasterCalls, 2);
  renderer->releasePixmap("logo");
  // An unknown name gives the interface's default raster.
  renderer->getPixmap("nothing", pixmap);
  EXPECT_EQ(pixmap.size(), QSize(32, 32));
  renderer->releasePixmap("nothing");
}

TEST_F(AnnotationRendererTest, ReleasedSlotsAreReusedLowestFirst) {
  // The three instances take slots 0, 1 and 2; a view without annotations is enough to occupy one.
  for (std::uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(renderer->addViewInstance(newView({}), identity, id, 0));
  EXPECT_EQ(renderer->dataOf(3), 2u);
  ASSERT_TRUE(renderer->removeViewInstance(3, nullptr));
  ASSERT_TRUE(renderer->addViewInstance(newView({}), identity, 4, 0));
  EXPECT_EQ(renderer->dataOf(4), 2u);
  // Slot 2 has gone from instance 3 to instance 4. Now slot 0 becomes free, and instance 5 must
  // take it and not a new slot 3.
  ASSERT_TRUE(renderer->removeViewInstance(1, nullptr));
  ASSERT_TRUE(renderer->addViewInstance(newView({}), identity, 5, 0));
  EXPECT_EQ(renderer->dataOf(5), 0u);
}

TEST_F(AnnotationRendererTest, PickingFindsTheRootsOwnAnchor) {
  view.show();
  auto first = label("first", V3(-2, 1, 10));
  // ANCHOR_ABS leaves the child at its own projected position, away from its parent's label, so
  // the two can be picked separately.
  first->editSubAnnots().push_back({label("child", V3(-2, -3, 10)), qzAnnotationInterface::ANCHOR_ABS});
  auto second = label("second", V3(2, -1, 10));
  ASSERT_TRUE(renderer->addViewInstance(newView({first, second}), identity, 1, 0x11));
  place();

  std::uint32_t id = 99;
  V3 anchor;
  EXPECT_FALSE(renderer->pickAnnotationAt(5, 5, id, anchor));
  // The second root's label is centred on pixel (240, 170), the first's on
  // (160, 130), the first's child's on (160, 210).
  ASSERT_TRUE(renderer->pickAnnotationAt(240, 170, id, anchor));
  EXPECT_EQ(id, (*renderer->getAnnotationIdsOfView(1))[1]);
  // The comparison is exact: picking returns the position as it was given, not one computed back
  // from the pixel.
  EXPECT_TRUE(anchor == V3(2, -1, 10)) << anchor[0] << " " << anchor[1];
  ASSERT_TRUE(renderer->pickAnnotationAt(160, 130, id, anchor));
  EXPECT_EQ(id, (*renderer->getAnnotationIdsOfView(1))[0]);
  EXPECT_TRUE(anchor == V3(-2, 1, 10)) << anchor[0] << " " << anchor[1];
  // The child belongs to the first tree: its root's anchor.
  ASSERT_TRUE(renderer->pickAnnotationAt(160, 210, id, anchor));
  EXPECT_EQ(id, (*renderer->getAnnotationIdsOfView(1))[0]);
  EXPECT_TRUE(anchor == V3(-2, 1, 10)) << anchor[0] << " " << anchor[1];
}

// The visible rows fit a scale of 1000 / distance, capped at 1: 2000 gives 0.5 and 3000 gives a
// third. The text is still shown at 0.5 but not at a third. At 60000 the whole label hides,
// although the far plane is only at 1.0e6.
TEST_F(AnnotationRendererTest, DistanceScalesLabelsAndShowsTextAboveItsThreshold) {
  struct Case {
    float distance;
    bool visible;
    double scale;
    bool content;
  } cases[] = {{500, true, 1.0, true}, {2000, true, 0.5, true}, {3000, true, 1.0 / 3.0, false},
               {60000, false, 0, false}};
  for (const Case& c : cases) {
    // Clearing the renderer lets each distance use instance id 1 again and leaves labels() with
    // exactly one item.
    renderer->removeAllInstanceOfAllViews(nullptr);
    ASSERT_TRUE(renderer->addViewInstance(newView({label("far", V3(0, 0, c.distance))}), identity, 1, 0x11));
    place();
    ASSERT_EQ(labels().size(), 1u);
    AnnotationGraphicsItem* item = labels()[0];
    EXPECT_EQ(item->isVisible(), c.visible) << c.distance;
    if (!c.visible) continue;
    EXPECT_NEAR(item->scale(), c.scale, 1e-6) << c.distance;
    EXPECT_EQ(item->isContentShown(), c.content) << c.distance;
    EXPECT_EQ(item->transform(), QTransform::fromTranslate(200, 150));
    // The group's z value is the negative distance, so within a layer a nearer tree is drawn over
    // a farther one.
    EXPECT_DOUBLE_EQ(item->parentItem()->zValue(), -c.distance);
  }

  // Scale-locked trees and instances keep scale 1.
  renderer->removeAllInstanceOfAllViews(nullptr);
  auto locked = label("locked", V3(0, 0, 3000));
  locked->mFlags |= qzAnnotationInterface::FLAG_SCALE_LOCKED;
  ASSERT_TRUE(renderer->addViewInstance(newView({locked}), identity, 1, 0x11));
  // 0x91 is 0x11 with bit 7 added, which locks the scale for the whole instance as the flag does
  // for one tree. Without a lock both labels would shrink to a third at this distance.
  ASSERT_TRUE(renderer->addViewInstance(newView({label("state", V3(0, 0, 3000))}), identity, 2, 0x91));
  place();
  for (AnnotationGraphicsItem* item : labels()) EXPECT_EQ(item->scale(), 1.0);
}

TEST_F(AnnotationRendererTest, ChildLabelsSitOnTheirParentAndLeadersFollow) {
  auto root = label("parent", V3(0, 0, 10));
  // This position alone would project to (300, 50). ANCHOR_TC makes the parent decide instead, and
  // the child is stacked above it.
  auto child = label("child", V3(5, 5, 10));
  child->mLeaders.push_back(qzAnnotationInterface::Leader(V3(0.5f, 0, 10)));
  child->mLeaders.back().mHead = qzAnnotationInterface::HEAD_SQUARE;
  root->editSubAnnots().push_back({child, qzAnnotationInterface::ANCHOR_TC});
  ASSERT_TRUE(renderer->addViewInstance(newView({root}), identity, 1, 0x11));
  place();

  const auto items = labels();
  ASSERT_EQ(items.size(), 2u);
  // The labels are told apart by their width, which does not depend on the order of the scene's
  // items.
  AnnotationGraphicsItem* parent = items[0]->getSize().width() > items[1]->getSize().width() ? items[0] : items[1];
  AnnotationGraphicsItem* label = parent == items[0] ? items[1] : items[0];
  EXPECT_EQ(parent->transform(), QTransform::fromTranslate(200, 150));
  // The centres are half of each height plus a gap of 2 pixels apart. Screen y grows downwards, so
  // the child is at 150 - lift.
  const double lift = (parent->getSize().height() + label->getSize().height()) / 2 + 2;
  EXPECT_NEAR(label->transform().dx(), 200, 1e-9);
  EXPECT_NEAR(label->transform().dy(), 150 - lift, 1e-4);

  // The child's leader runs from its label point to (210, 150).
  const auto lines = itemsOf<QGraphicsLineItem>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0]->isVisible());
  EXPECT_NEAR(lines[0]->line().p1().y(), 150 - lift, 1e-4);
  EXPECT_NEAR(lines[0]->line().p2().x(), 210, 1e-4);
  EXPECT_NEAR(lines[0]->line().p2().y(), 150, 1e-4);
  const auto heads = itemsOf<QGraphicsPixmapItem>();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_TRUE(heads[0]->isVisible());
  // (12, 12) is the middle of the 24 by 24 pixmap, so the head must be centred on the leader's end
  // however it is rotated.
  EXPECT_NEAR(heads[0]->transform().map(QPointF(12, 12)).x(), 210, 1e-4);
  EXPECT_NEAR(heads[0]->transform().map(QPointF(12, 12)).y(), 150, 1e-4);
}

TEST_F(AnnotationRendererTest, BehindTheCameraEverythingHides) {
  auto root = label("behind", V3(0, 0, -10));
  // The leader's target is in front of the camera and would project well on its own, yet it has to
  // hide together with its label.
  root->mLeaders.push_back(qzAnnotationInterface::Leader(V3(0, 0, 10)));
  root->mMeasureLeaders.emplace_back();
  ASSERT_TRUE(renderer->addViewInstance(newView({root}), identity, 1, 0x11));
  place();
  for (QGraphicsItem* item : scene.items()) {
    if (dynamic_cast<QGraphicsItemGroup*>(item) || dynamic_cast<MyQGraphicsNodeItem*>(item)) continue;
    EXPECT_FALSE(item->isVisible());
  }
}

TEST_F(AnnotationRendererTest, MeasureLeadersDrawOutwardArrowsOnTheExtensionLines) {
  auto root = label("measure", V3(0, 1, 10));
  qzAnnotationInterface::MeasureLeader measure;
  measure.mPointA = V3(-1, 0, 10);
  measure.mPointB = V3(1, 0, 10);
  // Point A plus this offset projects to y = 110, but the dimension line is expected at the
  // label's height, 130.
  measure.mOffset = V3(0, 2, 0);
  measure.mArrowDirection = qzAnnotationInterface::ARROW_OUTOUT;
  root->mMeasureLeaders.push_back(measure);
  ASSERT_TRUE(renderer->addViewInstance(newView({root}), identity, 1, 0x11));
  place();

  const auto lines = itemsOf<QGraphicsLineItem>();
  ASSERT_EQ(lines.size(), 8u);
  for (QGraphicsLineItem* line : lines) EXPECT_TRUE(line->isVisible());
  // Extension lines at x = 180 and 220 (pixels), the dimension line at the
  // anchor's height (y = 130) reaching 30 pixels beyond each of them.
  bool dimension = false;
  int outward = 0;
  for (QGraphicsLineItem* line : lines) {
    const QLineF l = line->line();
    // The points are 40 pixels apart, and 30 more on each side make 100. Taking absolute values
    // accepts the line drawn in either direction.
    if (std::abs(l.y1() - 130) < 1e-3 && std::abs(l.y2() - 130) < 1e-3 && std::abs(std::abs(l.dx()) - 100) < 1e-3) {
      dimension = true;
    }
    // Outward arrowheads: tips on the extension lines, strokes reaching
    // 15 scaled pixels back towards the other end.
    if (std::abs(l.y1() - 130) < 1e-3 && std::abs(std::abs(l.x1() - 200) - 20) < 1e-3 &&
        std::abs(std::abs(l.x2() - 200) - 5) < 1e-3 && std::abs(l.y2() - 130) > 1 && std::abs(l.y2() - 130) < 10) {
      ++outward;
    }
  }
  EXPECT_TRUE(dimension);
  // Two heads with two strokes each. The tips are at x = 180 and 220, and the strokes end at 195
  // and 205, one above and one below the dimension line.
  EXPECT_EQ(outward, 4);
}

TEST_F(AnnotationRendererTest, ALevelZeroGroupComesBackWithALayer) {
  ASSERT_TRUE(renderer->addViewInstance(newView({label("level", V3(0, 0, 10))}), identity, 1, 0x11));
  place();
  QGraphicsItem* top = nullptr;
  // The layers are told apart by their z value; level 1 belongs to the one at 3.
  for (QGraphicsItem* layer : renderer->getRootItem()->childItems())
    if (layer->zValue() == 3) top = layer;
  AnnotationGraphicsItem* item = labels()[0];
  // The pointer is kept to follow one group through the changes: the same object must leave its
  // layer and come back.
  QGraphicsItem* group = item->parentItem();
  EXPECT_EQ(group->parentItem(), top);
  EXPECT_TRUE(item->isVisible());

  // The second argument is the mask of bits to change and the third their new values, so bit 4
  // stays set here. Level 0 has no layer: the group loses its parent and hides.
  renderer->setViewInstanceState(1, 0x03, 0x00);
  place();
  EXPECT_EQ(group->parentItem(), nullptr);
  EXPECT_FALSE(group->isVisible());

  renderer->setViewInstanceState(1, 0x03, 0x01);
  place();
  EXPECT_EQ(group->parentItem(), top);
  EXPECT_TRUE(group->isVisible());
  EXPECT_TRUE(item->isVisible());

  // Not shown at all: hidden, the group keeps its layer.
  renderer->setViewInstanceState(1, 0x10, 0x00);
  place();
  EXPECT_FALSE(item->isVisible());
}

} // namespace

namespace {

TEST_F(AnnotationRendererTest, FrameLockedLabelsSeenEdgeOnBecomeTheirProjectedRectangle) {
  auto root = label("edge", V3(0, 0, 0));
  root->mFlags |= qzAnnotationInterface::FLAG_FRAME_LOCKED;
  auto plane = newView({root});
  // A plane through (0, 0, 10) that contains the viewing direction; the
  // annotation sits at its origin.
  plane->mOrigin = V3(0, 0, 10);
  plane->mNormal = V3(1, 0, 0);
  plane->mAxis = V3(0, 0, 1);
  // 0x51 is the usual 0x11 with the highlight bit, 0x40, added.
  ASSERT_TRUE(renderer->addViewInstance(plane, identity, 1, 0x51));
  place();
  AnnotationGraphicsItem* item = labels()[0];
  // The four corners are already screen pixels, so neither scale nor transform may act on them
  // again. The text is left out in this form.
  ASSERT_EQ(item->getScreenPolygon().size(), 4);
  EXPECT_FALSE(item->isContentShown());
  EXPECT_EQ(item->scale(), 1.0);
  EXPECT_TRUE(item->transform().isIdentity());
  EXPECT_EQ(item->boundingRect(), item->getScreenPolygon().boundingRect());
  // The rectangle runs along the view's X axis, the viewing direction: its
  // near and far edges project at different widths around the anchor.
  EXPECT_NE(item->getScreenPolygon()[0].y(), item->getScreenPolygon()[2].y());
  // Highlighted (state bit 6): the outline takes the pulsing colour.
  EXPECT_NE(item->getOutlineColor(), QColor(Qt::black));

  // With the orientation policy 1 every label faces the viewer.
  renderer->editRendererSettings().mOrientationPolicy = 1;
  // The highlight is cleared along with the change of policy, which is why the outline is expected
  // to be black again.
  renderer->setViewInstanceState(1, 0x40, 0x00);
  place();
  EXPECT_TRUE(item->getScreenPolygon().isEmpty());
  EXPECT_TRUE(item->isContentShown());
  EXPECT_EQ(item->getOutlineColor(), QColor(Qt::black));
}

} // namespace
