// The clipboard forms of the selected annotations, made from the manager
// and the recording renderer of the test kit, read back with an outside
// JSON parser and with the scene graph's own reader.
#include "AnnotationTestHost.h"
#include "ClaimedRasters.h"

#include <LumerisPlugin/CopyAnnotationAction.h>

#include <JsonKit/Json2Variant.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QImage>
#include <QMimeData>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Manager = kv::client::AnnotationViewManager;
using V3 = Wm4::Vector3<float>;

// The body goes in through setText and the name through SetName, so a test can follow the two
// separately into the clipboard text.
qz::qzPointer<qz::qzAnnotationInterface> text(const std::string& name, const std::string& body) {
  qz::qzPointer<qz::qzAnnotationText> annotation(new qz::qzAnnotationText);
  annotation->SetName(name);
  annotation->setText(body);
  return annotation;
}

// Only the picture's name is set here, no bytes. A test that wants the picture itself first
// registers it under the same name with addActiveTask.
qz::qzPointer<qz::qzAnnotationInterface> raster(const std::string& name, const std::string& picture) {
  qz::qzPointer<qz::qzAnnotationRaster> annotation(new qz::qzAnnotationRaster);
  annotation->SetName(name);
  annotation->mRasterName = picture;
  return annotation;
}

class CopyAnnotationTest : public ::testing::Test {
protected:
  void SetUp() override { host.open(); }

  // Places a view of these annotations with the placement and selects them all.
  void placeAndSelect(const std::vector<qz::qzPointer<qz::qzAnnotationInterface>>& annotations,
                      const qz::qzGenericTransformation<float>& placement = {}) {
    qz::qzPointer<qz::qzAnnotationView> view(new qz::qzAnnotationView);
    view->SetName("view");
    // An origin away from zero lets a test tell a world position from the placement alone:
    // dropping either part changes the sum.
    view->mOrigin = V3(1.0f, 0.0f, 0.0f);
    view->mAnnotations = annotations;
    // The pre-increment makes 801 the first id, and the next line reads the same id back. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(host.renderer.addViewInstance(view, placement, ++nextInstance, Manager::StateShown));
    // Toggling selects only what was not selected before, so this relies on the ids being new to
    // the selection.
    for (std::uint32_t id : *host.renderer.getAnnotationIdsOfView(nextInstance)) host.manager.toggleSelection(id);
  }
  std::unique_ptr<QMimeData> copy() const {
    return kv::client::CopyAnnotationAction::MakeMimeData(host.manager, host.renderer);
  }
  // Malformed JSON makes nlohmann's parse throw, which fails the test, so a successful return
  // already proves the syntax.
  static nlohmann::json parse(const QMimeData& mime) {
    const QByteArray data = mime.data(QString::fromLatin1(kv::client::CopyAnnotationAction::cMimeType));
    return nlohmann::json::parse(data.constData(), data.constData() + data.size());
  }

  annotationtest::AnnotationTestHost host;
  std::uint32_t nextInstance = 800;
};

// With an empty selection the result is a null pointer, not an empty QMimeData.
TEST_F(CopyAnnotationTest, NothingSelectedGivesNothing) { EXPECT_EQ(copy(), nullptr); }

TEST_F(CopyAnnotationTest, EachAnnotationBecomesAViewInWorldCoordinates) {
  qz::qzGenericTransformation<float> placement;
  placement.SetTranslate(V3(0.0f, 2.0f, 3.0f));
  placeAndSelect({text("N", "T"), text("M", "U\nV")}, placement);
  const std::unique_ptr<QMimeData> mime = copy();
  ASSERT_NE(mime, nullptr);
  // Each entry is the name, a line break and the body. The row of # stands only between entries,
  // and a line break inside a body is kept.
  EXPECT_EQ(mime->text(), QStringLiteral("N\nT\n###########################\nM\nU\nV"));
  EXPECT_FALSE(mime->hasImage());

  const nlohmann::json json = parse(*mime);
  ASSERT_TRUE(json.at("views").is_array());
  ASSERT_EQ(json["views"].size(), 2u);
  // The rasters key is there even when no annotation has a picture; at() would throw if it were
  // missing.
  EXPECT_TRUE(json.at("rasters").is_object());
  EXPECT_TRUE(json["rasters"].empty());

  // Read back as the paste reads them.
  const QByteArray data = mime->data(QString::fromLatin1(kv::client::CopyAnnotationAction::cMimeType));
  qz::qzVariant::qzVariantMapImpl root;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(data.constData(), std::uint64_t(data.size()), root));
  // This reference points into root, so root has to outlive the loop below.
  const qz::qzVariant::qzVariantListImpl& views = root["views"].getList();
  const char* names[] = {"N", "M"};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::string> errors;
    const qz::qzPointer<qz::qzAnnotationView> view =
        qz::qzAnnotationView::FromVariantMap(views[i].getMap(), errors);
    ASSERT_NE(view, nullptr) << (errors.empty() ? "" : errors.front());
    ASSERT_EQ(view->mAnnotations.size(), 1u);
    EXPECT_EQ(view->mAnnotations.front()->GetName(), names[i]);
    // The view's origin (1, 0, 0) moved by the placement (0, 2, 3) gives (1, 2, 3).
    EXPECT_EQ(view->mOrigin, V3(1.0f, 2.0f, 3.0f));
    // A translation moves points but not directions, so normal and axis keep the values of an
    // unplaced view.
    EXPECT_EQ(view->mNormal, V3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(view->mAxis, V3(1.0f, 0.0f, 0.0f));
  }
}

// Texts are the users' own: quotes, backslashes, markup and control
// characters stay valid JSON and come back unchanged.
TEST_F(CopyAnnotationTest, TextsWithMarkupAndControlCharactersRoundTrip) {
  const std::string name = "<b>\"q\"</b>\\";
  // The zero byte is appended separately because building a std::string from a literal stops at
  // the first one; "z" after it shows whether the text gets cut there.
  const std::string body = std::string("a\tb\x01\x1f\r\n</script>&amp;\xc3\xa9") + '\0' + "z";
  placeAndSelect({text(name, body)});
  const std::unique_ptr<QMimeData> mime = copy();
  ASSERT_NE(mime, nullptr);
  const nlohmann::json json = parse(*mime);
  ASSERT_EQ(json.at("views").size(), 1u);
  EXPECT_EQ(json["views"][0].at("annotations").at(0).at("name"), name);

  const QByteArray data = mime->data(QString::fromLatin1(kv::client::CopyAnnotationAction::cMimeType));
  qz::qzVariant::qzVariantMapImpl root;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(data.constData(), std::uint64_t(data.size()), root));
  std::vector<std::string> errors;
  const qz::qzPointer<qz::qzAnnotationView> view =
      qz::qzAnnotationView::FromVariantMap(root["views"].getList()[0].getMap(), errors);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->mAnnotations.size(), 1u);
  EXPECT_EQ(view->mAnnotations.front()->GetName(), name);
  std::string read;
  static_cast<const qz::qzAnnotationText*>(view->mAnnotations.front().get())->toString(read);
  std::string written;
  // The expected string comes from a fresh annotation with the same input, so the test does not
  // depend on how toString formats it. The temporary lives until the end of this statement, which
  // keeps the raw pointer valid during the call.
  static_cast<const qz::qzAnnotationText*>(text(name, body).get())->toString(written);
  EXPECT_EQ(read, written);
}

TEST_F(CopyAnnotationTest, OnePictureTravelsOnce) {
  // Width and height differ, so swapped dimensions would fail the size check below.
  const QByteArray png = annotationtest::Encoded(4, 3, "PNG");
  ASSERT_NE(host.addActiveTask("logo.png", png), nullptr);
  placeAndSelect({raster("R1", "logo.png"), raster("R2", "logo.png")});
  const std::unique_ptr<QMimeData> mime = copy();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QStringLiteral("R1\nRaster annotation\n###########################\nR2\nRaster annotation"));
  ASSERT_TRUE(mime->hasImage());
  EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(4, 3));

  const nlohmann::json json = parse(*mime);
  ASSERT_EQ(json.at("rasters").size(), 1u);
  const std::string id = json["rasters"].begin().key();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(id.rfind("annot_raster_", 0), 0u);
  EXPECT_EQ(id.substr(id.size() - 4), ".png");
  // The decoded bytes must equal the task's bytes exactly, so the file travels as it was and is
  // not encoded anew.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(json["rasters"][id].get<std::string>())), png);
  // Both views must name the generated key, no longer "logo.png", or the reader could not find the
  // picture in the rasters object.
  for (const auto& view : json["views"]) EXPECT_EQ(view.at("annotations").at(0).at("rastername"), id);
}

// Pictures come from other users' tasks: one whose header claims more
// pixels than may be decoded travels as bytes, without a clipboard picture.
TEST_F(CopyAnnotationTest, OversizedPictureIsNotDecoded) {
  // 40000 x 40000 is 1.6 billion pixels, about 6.4 GB at four bytes each.
  ASSERT_NE(host.addActiveTask("huge.png", annotationtest::PngClaiming(40000, 40000)), nullptr);
  placeAndSelect({raster("R", "huge.png")});
  const std::unique_ptr<QMimeData> mime = copy();
  ASSERT_NE(mime, nullptr);
  EXPECT_FALSE(mime->hasImage());
  EXPECT_EQ(parse(*mime).at("rasters").size(), 1u);
}

} // namespace
