/*
 * Exercises the camera content against its stored map, the scene-graph camera, the view services
 * and the resource container. Cases build a CameraModel alone or add one to a Container, drive it
 * through setters, maps or a command, then compare what it reports, writes and signals. The
 * fixture gives the model a service bundle whose export services are a fake, so a test chooses the
 * picture that a thumbnail request receives. The last case feeds a camera, a drawing and an
 * annotation together from cut copies of one stored tree.
 */
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/DrawingModel.h>

#include <Drawing/PrimitiveModel.h>
#include <qzSceneGraph/qzCamera.h>

#include "ContentModelsTestSupport.h"
#include "DocumentTestSupport.h"
#include "TreeCuts.h"
#include "ExportTestSupport.h"
#include "FakeGuiServices.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>

#include <memory>

namespace {

using kv::client::CameraModel;

/// Export services that answer the picture the test sets (the plug-in,
/// which renders the 3D view, is not a library these tests link).
class FakeExportServices : public exporttest::TestExportServices {
public:
  // The ratio is recorded before the null check, so a refused request can still be inspected. On
  // refusal the caller's pixmap is left as it was.
  bool generateThumbnail(QPixmap& pixmap, float aspectRatio) override {
    mAspect = aspectRatio;
    if (mPicture.isNull()) return false;
    pixmap = mPicture;
    return true;
  }
  QPixmap mPicture;
  float mAspect = 0;
};

// One flat colour, so two calls with the same size and colour give equal pixels in distinct
// pixmaps. The test of shared thumbnail ids rests on this.
QPixmap Picture(int width, int height, Qt::GlobalColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return QPixmap::fromImage(image);
}

// An invalid variant leaves its key out of the map, which is a different case from a list of the
// wrong length: StoredCamera(ten, QVariant()) has parameters but no "frustum" entry at all.
QVariantMap StoredCamera(const QVariant& parameters, const QVariant& frustum) {
  QVariantMap map{{"notableVersion", 1}, {"name", "view"}, {"description", ""},
                  {"cameraVersion", 2}};
  if (parameters.isValid()) map.insert("parameters", parameters);
  if (frustum.isValid()) map.insert("frustum", frustum);
  return map;
}

/// The application comes before the fixture's members: a picture, even a
/// null one, needs it.
struct WithApplication {
  WithApplication() { querytest::EnsureApplication(); }
};

// Base classes are constructed before members, so WithApplication has run by the time mExports
// builds its null QPixmap. Turning it into a member declared after mExports would break that
// order.
class CameraModelTest : public ::testing::Test, private WithApplication {
protected:
  // The bundle gets the address of the fixture's own fake, so a picture assigned to mExports later
  // in a test is the one the next request answers with.
  void SetUp() override { mServices.mBundle.mExportServices = &mExports; }
  contenttest::Services mServices;
  FakeExportServices mExports;
};

TEST_F(CameraModelTest, ValidityConversionAndFrustum) {
  CameraModel camera;
  EXPECT_FALSE(camera.isValid());
  // Six entries are needed for a valid camera but do not suffice: a new one has six and is still
  // invalid.
  EXPECT_EQ(camera.getFrustum().size(), 6);

  qz::qzCamera scene;
  // The scene camera takes its pairs as -2..2, -1..1, 0.5..100. The model keeps the same pairs in
  // reverse order, so 0.5 and 100 lead its list and -2 and 2 close it.
  scene.SetFrustum(-2.f, 2.f, -1.f, 1.f, 0.5f, 100.f);
  camera.fromQzCamera(&scene, QVector3D(1, 2, 3));
  EXPECT_TRUE(camera.isValid());
  EXPECT_EQ(camera.getFrustum(),
            (QVariantList{0.5f, 100.f, -1.f, 1.f, -2.f, 2.f}));
  // The centre of interest comes from the second argument, not from the scene camera.
  EXPECT_EQ(camera.getCOI(), QVector3D(1, 2, 3));

  // Entries 4, 5, 2, 3, 0, 1 in the six-value order.
  camera.setFrustum({1.f, 2.f, 3.f, 4.f, 5.f, 6.f});
  qz::qzCamera out;
  camera.convertToQz(out);
  EXPECT_EQ(out.GetRMin(), 5.f);
  EXPECT_EQ(out.GetRMax(), 6.f);
  EXPECT_EQ(out.GetUMin(), 3.f);
  EXPECT_EQ(out.GetUMax(), 4.f);
  EXPECT_EQ(out.GetDMin(), 1.f);
  EXPECT_EQ(out.GetDMax(), 2.f);

  // Five entries through the property: not valid, and only the frame is set.
  ASSERT_TRUE(camera.setProperty("frustum", QVariantList{1.f, 2.f, 3.f, 4.f, 5.f}));
  // setProperty() returns true for a declared property that took the value, so the short list did
  // reach the camera and isValid() has to judge it.
  EXPECT_FALSE(camera.isValid());
  qz::qzCamera untouched;
  // The defaults are read from the scene camera itself, so the check does not depend on what they
  // are.
  const float before[6] = {untouched.GetRMin(), untouched.GetRMax(), untouched.GetUMin(),
                           untouched.GetUMax(), untouched.GetDMin(), untouched.GetDMax()};
  // A new location shows that the conversion did run; unchanged frustum values alone would also
  // fit a call that did nothing.
  camera.setLocation(QVector3D(4, 5, 6));
  camera.convertToQz(untouched);
  EXPECT_EQ(untouched.GetRMin(), before[0]);
  EXPECT_EQ(untouched.GetDMax(), before[5]);
  EXPECT_EQ(untouched.GetLocation(), Wm4::Vector3<float>(4, 5, 6));
}

TEST_F(CameraModelTest, MoveToOnlyForAValidCamera) {
  contenttest::FakeGuiServices gui;
  mServices.mBundle.mGuiServices = &gui;
  CameraModel camera;
  camera.initializeWithServices(&mServices.mBundle);
  // This camera has services but no frustum of its own yet, so the request stops in the model and
  // the GUI records no move.
  camera.moveTo();
  EXPECT_TRUE(gui.mCameraMoves.empty());
  camera.setFrustum({1.f, 2.f, 3.f, 4.f, 5.f, 6.f});
  camera.moveTo();
  ASSERT_EQ(gui.mCameraMoves.size(), 1u);
  // The model hands itself over by address, so the GUI reads its values from this very object.
  EXPECT_EQ(gui.mCameraMoves[0].camera, &camera);
  EXPECT_EQ(gui.mCameraMoves[0].transition, 750);
}

TEST_F(CameraModelTest, EqualValuesMarkNothing) {
  CameraModel camera;
  camera.setLocation(QVector3D(1, 1, 1));
  // Created after the first setLocation(), so that real change is not part of the count.
  const contenttest::ModifiedCounter modified(&camera);
  camera.setLocation(QVector3D(1, 1, 1));
  // The null vector and the identity quaternion are what a new camera holds, so these two setters
  // change nothing either.
  camera.setCOI(QVector3D());
  camera.setOrientation(QQuaternion());
  camera.setFrustum(camera.getFrustum());
  EXPECT_EQ(modified.count(), 0);
  camera.setOrientation(QQuaternion(0, 1, 0, 0));
  EXPECT_EQ(modified.count(), 1);

  // Remapping without the drawing id: nothing changes, nothing is emitted.
  int graphics = 0;
  QObject::connect(&camera, &CameraModel::graphicsChanged, [&] { ++graphics; });
  camera.setDrawingId("drawing");
  camera.remapContentId({{"other", "new"}});
  EXPECT_EQ(camera.getDrawingId(), "drawing");
  camera.remapContentId({{"drawing", "renewed"}});
  EXPECT_EQ(camera.getDrawingId(), "renewed");
  // One signal from setDrawingId() and one from the remap that matches; the remap of "other" adds
  // none.
  EXPECT_EQ(graphics, 2);
}

TEST_F(CameraModelTest, StoredFormReadCases) {
  const QVariantList ten{1, 2, 3, 0.1234567890123, 0.5, 0.25, 0.125, 7, 8, 9};
  const QVariantList six{1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    QVariantMap map;
    bool read;
  };
  // A missing frustum and a frustum of the wrong length are told apart: the first reads and leaves
  // the default, the second refuses the whole map.
  const Case cases[] = {
      {"whole", StoredCamera(ten, six), true},
      {"no frustum keeps six zeros", StoredCamera(ten, QVariant()), true},
      {"frustum of five", StoredCamera(ten, QVariantList{1, 2, 3, 4, 5}), false},
      {"nine parameters", StoredCamera(QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9}, six), false},
      {"no version", [] {
         // The map also lacks parameters and frustum, but that is not the reason for the refusal:
         // the oversized thumbnail test reads the same map with its version in place.
         QVariantMap m = StoredCamera(QVariant(), QVariant());
         m.remove("cameraVersion");
         return m;
       }(), false},
  };
  for (const Case& test : cases) {
    CameraModel camera;
    // Reading is not an edit: neither an accepted nor a refused map may mark the content modified.
    const contenttest::ModifiedCounter modified(&camera);
    EXPECT_EQ(camera.fromVariantMap(contenttest::ThroughJson(test.map)), test.read) << test.name;
    EXPECT_EQ(modified.count(), 0) << test.name;
  }

  // A refused frustum is not taken, so what the camera writes reads again.
  CameraModel refused;
  ASSERT_FALSE(refused.fromVariantMap(StoredCamera(ten, QVariantList{1, 2, 3, 4, 5, 6, 7})));
  EXPECT_EQ(refused.getFrustum().size(), 6);
  CameraModel reread;
  EXPECT_TRUE(reread.fromVariantMap(contenttest::Written(refused)));

  CameraModel kept;
  ASSERT_TRUE(kept.fromVariantMap(StoredCamera(ten, QVariant())));
  EXPECT_EQ(kept.getFrustum(), (QVariantList{0.f, 0.f, 0.f, 0.f, 0.f, 0.f}));

  qztest::LogCapture capture;
  QVariantMap newer = StoredCamera(ten, six);
  // One above the version 2 that the camera writes, so a document from a later format is refused
  // with a logged message, not half read.
  newer["cameraVersion"] = 3;
  EXPECT_FALSE(kept.fromVariantMap(newer));
  EXPECT_EQ(capture.count("Fail to load CameraModel, incompatible version"), 1);
}

TEST_F(CameraModelTest, OrientationDoublesComeBackEqual) {
  CameraModel camera;
  // 0.7071067690849304 is exactly the double value of the float nearest to the square root of one
  // half. Narrowing it to float and widening it again gives the same digits, so the lists can be
  // compared for equality.
  const QVariantList ten{1.5, 2.5, 3.5, 0.7071067690849304, 0.0, 0.7071067690849304, 0.0, 7, 8, 9};
  QVariantMap map = StoredCamera(ten, QVariantList{1, 2, 3, 4, 5, 6});
  map.insert("drawing", "sketch");
  map.insert("thumbnailId", "thumb_x.png");
  ASSERT_TRUE(camera.fromVariantMap(map));
  // Both sides pass through JSON, so that the integers 7, 8, 9 of the source list and the numbers
  // the camera writes are compared in the same form.
  const QVariantMap written = contenttest::ThroughJson(contenttest::Written(camera));
  EXPECT_EQ(written.value("parameters").toList(), contenttest::ThroughJson(map).value("parameters").toList());
  EXPECT_EQ(written.value("drawing"), "sketch");
  EXPECT_EQ(written.value("thumbnailId"), "thumb_x.png");
  EXPECT_EQ(written.value("cameraVersion"), 2);
}

TEST_F(CameraModelTest, ThumbnailsScaleShareIdsAndDropTheOld) {
  kv::asset::Container container;
  auto* camera = contenttest::Add(container, new CameraModel());
  camera->initializeWithServices(&mServices.mBundle);

  struct Case {
    QSize picture;
    QSize thumbnail;
  };
  // Pictures are fitted into 320x200 with their proportions kept. For 1000x1000 the height limits:
  // 200/1000 = 0.2 gives 200x200. For 1600x500 the width limits: 320/1600 = 0.2 gives 320x100.
  for (const Case& test : {Case{{1000, 1000}, {200, 200}}, Case{{1600, 500}, {320, 100}}}) {
    camera->setThumbnail(Picture(test.picture.width(), test.picture.height(), Qt::red));
    EXPECT_EQ(camera->getThumbnail().size(), test.thumbnail);
  }

  camera->setThumbnail(Picture(640, 400, Qt::blue));
  const QByteArray first = camera->getThumbnailId();
  EXPECT_TRUE(first.startsWith("thumb_"));
  EXPECT_TRUE(first.endsWith(".png"));
  // A second pixmap built from equal pixels gets the same id, so the id follows the picture's
  // content and not the object.
  camera->setThumbnail(Picture(640, 400, Qt::blue));
  EXPECT_EQ(camera->getThumbnailId(), first);

  camera->setThumbnail(Picture(640, 400, Qt::green));
  QByteArray bytes;
  // Once the camera points at the green picture, the blue one's resource must be gone from the
  // container, or replaced thumbnails would pile up there.
  EXPECT_FALSE(container.getResource(first, bytes));
  ASSERT_TRUE(container.getResource(camera->getThumbnailId(), bytes));

  // A fresh reader of the container gets the picture from the resource.
  QVariantMap stored;
  camera->toVariantMap(stored);
  // The copy joins the same container because the stored map holds just the thumbnail id; the
  // bytes are looked up there. 640x400 was halved to 320x200 when it was set.
  auto* copy = contenttest::Add(container, new CameraModel());
  ASSERT_TRUE(copy->fromVariantMap(stored));
  EXPECT_EQ(copy->getThumbnail().size(), QSize(320, 200));
}

// A stored thumbnail is a few kilobytes of PNG; one that declares a picture
// far larger than any the camera writes (here 20000x20000 in a 48 KB
// resource, 1.6 GB once decoded) is not decoded at all.
TEST_F(CameraModelTest, OversizedStoredThumbnailIsNotDecoded) {
  kv::asset::Container container;
  QByteArray huge;
  {
    // One bit per pixel keeps the source image at 20000 / 8 * 20000 = 50 MB here, and the inner
    // scope frees it before the reads begin.
    QImage image(20000, 20000, QImage::Format_Mono);
    image.fill(0);
    QBuffer buffer(&huge);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
  }
  QByteArray fits;
  {
    QBuffer buffer(&fits);
    buffer.open(QIODevice::WriteOnly);
    // The control case: 320x200 is the full size of a thumbnail the camera makes itself, so a size
    // limit must let it through.
    ASSERT_TRUE(Picture(320, 200, Qt::red).save(&buffer, "PNG"));
  }
  ASSERT_TRUE(container.addResource("thumb_huge.png", huge));
  ASSERT_TRUE(container.addResource("thumb_fits.png", fits));

  struct Case {
    const char* id;
    QSize expected;
    int warnings;
  };
  for (const Case& test :
       {Case{"thumb_huge.png", QSize(0, 0), 1}, Case{"thumb_fits.png", {320, 200}, 0}}) {
    auto* camera = contenttest::Add(container, new CameraModel());
    QVariantMap stored = StoredCamera(QVariant(), QVariant());
    stored.insert("thumbnailId", test.id);
    // Both maps are accepted. The picture is judged later, in getThumbnail(), so a refused
    // thumbnail does not cost the user the camera.
    ASSERT_TRUE(camera->fromVariantMap(stored));
    qztest::LogCapture capture;
    EXPECT_EQ(camera->getThumbnail().size(), test.expected) << test.id;
    // Asked again (every repaint does), a refused picture is not read again.
    EXPECT_EQ(camera->getThumbnail().size(), test.expected) << test.id;
    // Each comparison adds 0 or 1. getThumbnail() was called twice above, so a count of 1 shows
    // that the refusal was remembered.
    int warnings = 0;
    for (const auto& line : capture.lines())
      warnings += line.message.find("Camera thumbnail not loaded") != std::string::npos;
    EXPECT_EQ(warnings, test.warnings) << test.id;
  }
}

TEST_F(CameraModelTest, ThumbnailCommandAndRequest) {
  kv::asset::Container container;
  auto* camera = contenttest::Add(container, new CameraModel());
  camera->initializeWithServices(&mServices.mBundle);
  camera->setThumbnail(Picture(320, 200, Qt::red));
  const QByteArray old = camera->getThumbnailId();

  mExports.mPicture = Picture(800, 500, Qt::blue);
  // The command is given the container and the content id, and reaches the camera through them.
  kv::client::UpdateCameraThumbnailCommand command(&container, camera->getContentId());
  command.redo();
  // 320 / 200 = 1.6, the shape of a full thumbnail, is the ratio the view is asked for.
  EXPECT_FLOAT_EQ(mExports.mAspect, 1.6f);
  EXPECT_NE(camera->getThumbnailId(), old);
  command.undo();
  EXPECT_EQ(camera->getThumbnailId(), old);

  // No picture from the view: the thumbnail stays.
  mExports.mPicture = QPixmap();
  camera->requestThumbnail();
  EXPECT_EQ(camera->getThumbnailId(), old);
}

TEST_F(CameraModelTest, NewCameraAggregatesAnEmptyDrawing) {
  CameraModel camera;
  std::vector<kv::asset::Content*> created;
  camera.instanciateAggregatedContent(created);
  ASSERT_EQ(created.size(), 1u);
  // The caller owns what was created; the unique_ptr takes it over, as no container holds the
  // drawing here. The size check above must come first, since created[0] needs an element.
  std::unique_ptr<kv::asset::Content> drawing(created[0]);
  EXPECT_EQ(drawing->getTypeName(), "drawing");
  EXPECT_EQ(camera.getDrawingId(), drawing->getContentId());
}

// A stored camera with its drawing and an annotation of two views, cut at
// every point of its tree (the cuts of its JSON text almost never parse):
// each cut is read or refused cleanly, and the whole one reads back.
TEST_F(CameraModelTest, StoredCameraAndDrawingCutAtEveryLength) {
  CameraModel camera;
  camera.setLocation(QVector3D(1, 2, 3));
  camera.setFrustum({0.5f, 100.f, -1.f, 1.f, -2.f, 2.f});
  kv::client::DrawingModel drawing;
  drawing.model()->addPrimitive(
      {{"type", "Image"}, {"resourceid", "pic"}, {"center", QVariantList{1, 2}}});
  drawing.model()->addPrimitive(
      {{"type", "Text"}, {"pos", QVariantList{3, 4}}, {"width", 100}, {"html", "<b>note</b>"}});
  const std::string raster =
      R"({"color":"ffffff","frameshape":"rectangle","isframelocked":false,"isignoreztest":false,)"
      R"("isscalelocked":false,"leaders":[],"measures":[],"metadata":{},"name":"B","position":[0,0,0],)"
      R"("rastername":"b.png","sizeem":[2,3],"type":"raster"})";
  const std::string view = R"({"annotations":[)" + raster + "," + raster +
                           R"(],"axis":[0,1,0],"metadata":{},"name":"view","normal":[1,0,0],"origin":[1,2,3],"ver":"6.32"})";
  kv::client::AnnotationModel annotation;
  ASSERT_TRUE(annotation.fromVariantMap(
      tasktest::FromJson(R"({"annotationVersion":1,"annotationViews":[)" + view + "," + view + "]}")));
  // Views are counted, not the annotations in them: two views with two rasters each give 2.
  ASSERT_EQ(annotation.getAnnotationCount(), 2u);
  // The three contents share one tree, so a single list of cuts reaches into each of them in turn.
  const QVariantMap both{{"camera", contenttest::Written(camera)},
                         {"drawing", contenttest::Written(drawing)},
                         {"annotation", contenttest::Written(annotation)}};
  const std::vector<QVariant> cuts = tasktest::NestedCuts(both);
  ASSERT_GT(cuts.size(), 200u);
  const qztest::LogCapture quiet;
  int camerasRead = 0, drawingsRead = 0, annotationsRead = 0;
  for (const QVariant& cut : cuts) {
    // toMap() and value() give an empty map or an invalid variant where a cut has removed the
    // part, so the readers also meet completely empty input.
    const QVariantMap read = cut.toMap();
    CameraModel camera2;
    kv::client::DrawingModel drawing2;
    kv::client::AnnotationModel annotation2;
    camerasRead += camera2.fromVariantMap(read.value("camera").toMap());
    drawingsRead += drawing2.fromVariantMap(read.value("drawing").toMap());
    annotationsRead += annotation2.fromVariantMap(read.value("annotation").toMap());
    // A partly read drawing may hold fewer primitives than the two stored, but must not gain one.
    EXPECT_LE(drawing2.model()->count(), 2);
    EXPECT_LE(annotation2.getAnnotationCount(), 2u);
    if (cut == QVariant(both)) {
      EXPECT_EQ(camera2.getFrustum(), camera.getFrustum());
      EXPECT_EQ(drawing2.neededResourcesIds(), QList<QByteArray>{"pic"});
      EXPECT_EQ(annotation2.getAnnotationCount(), 2u);
      EXPECT_EQ(contenttest::Written(annotation2), contenttest::Written(annotation));
    }
  }
  // Every cut reached the three readers; many are whole enough to read.
  EXPECT_GT(camerasRead, 10);
  EXPECT_GT(drawingsRead, 10);
  EXPECT_GT(annotationsRead, 10);
}

} // namespace
