/*
 * Checks how a meta annotation is written to its variant map record and read back, and how it
 * keeps its 3D view in a separate annotation content of the same container. The record tests use a
 * bare model, while the others share a fixture whose container holds the model and the annotation
 * content that model created. Views go in through setAnnotation3DJsonContent and come back through
 * getAnnotation3DJsonContent, with the customizer passed along as the source of raster pictures.
 * The last tests cover content ids: which ones the model reports, how they are remapped, and which
 * ones the list takes.
 */
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include "ContentModelsTestSupport.h"
#include "FakeGuiServices.h"
#include "QzLogCapture.h"
#include "support/GenericView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using kv::client::AnnotationModel;
using kv::client::MetaAnnotationCustomizer;
using kv::client::MetaAnnotationList;
using kv::client::MetaAnnotationModel;

// Counted in the captured log: the refusal of version 2 has to log it once, while a record without
// any version is refused silently.
const char* const kWarning = "Fail to load meta annotation model, incompatible version";

// A missing key gives an empty list, which differs from seven zeros, so a record that left the
// camera out fails the comparisons.
QVariantList Params(const QVariantMap& record) { return record.value("cameraparams").toList(); }

/// A container holding one meta annotation with its annotation content.
class MetaAnnotationModelTest : public ::testing::Test {
protected:
  // The annotation content comes from the model itself, so the id the model keeps names the
  // content added here. Both have to be in the container, because the model is later handed only
  // the container and finds its view there.
  void SetUp() override {
    mModel = new MetaAnnotationModel();
    std::vector<kv::asset::Content*> aggregated;
    mModel->instanciateAggregatedContent(aggregated);
    ASSERT_EQ(aggregated.size(), 1u);
    contenttest::Add(mContainer, mModel);
    mAnnotation = contenttest::Add(mContainer, qobject_cast<AnnotationModel*>(aggregated[0]));
    ASSERT_NE(mAnnotation, nullptr);
    mAnnotation->initializeWithServices(&mBundle);
  }

  /// The generic annotation the customizer makes without a script.
  QVariantMap genericView() { return tasklibtest::GenericView(mCustomizer); }

  // The bundle stores the addresses of the two service objects, so they are declared before it.
  // Destruction runs in reverse order, so the container goes before the services its annotation
  // was initialized with.
  contenttest::ActionServices mCommon;
  contenttest::FakeGuiServices mGui;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui};
  kv::asset::Container mContainer;
  MetaAnnotationModel* mModel = nullptr;
  AnnotationModel* mAnnotation = nullptr;
  MetaAnnotationCustomizer mCustomizer;
};

// The camera is stored as seven numbers, the three of the location and then the four of the
// rotation, in the order the quaternion's constructor takes them. A new model writes zeros for the
// rotation too, not an identity.
TEST(MetaAnnotationRecord, NewModelWritesZeroFrameAndReadsBack) {
  MetaAnnotationModel model;
  const QVariantMap record = contenttest::Written(model);
  EXPECT_EQ(record.value("metaAnnotationVersion").toInt(), 1);
  EXPECT_EQ(Params(record), (QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

  model.setType("Valve");
  model.setJsonContent({{"title", "T"}});
  qzCameraFrame frame;
  // All seven values are exact in binary, so the way from float to double, to JSON text and back
  // can be compared with plain equality.
  frame.mLocation = Wm4::Vector3<float>(1.5f, 2, 3);
  frame.mRotation = Wm4::Quaternion<float>(0.5f, 0.25f, 0.125f, 1);
  model.setCameraFrame(frame);
  MetaAnnotationModel read;
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(model))));
  EXPECT_EQ(read.getType(), "Valve");
  EXPECT_EQ(read.getJsonContent(), model.getJsonContent());
  EXPECT_EQ(Params(contenttest::Written(read)),
            (QVariantList{1.5, 2.0, 3.0, 0.5, 0.25, 0.125, 1.0}));
}

// A missing version and a wrong one are different cases: no key refuses the record, while the text
// "x", which QVariant's toInt turns into 0, gives the same result as version 0.
TEST(MetaAnnotationRecord, VersionsAndShortCameraList) {
  struct Case {
    const char* what;
    QVariantMap record;
    bool loads;
    int warnings;
  };
  // The input holds integers and the expected lists hold doubles, so numbers of either kind have
  // to be accepted.
  const QVariantList seven{1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {"no version", {{"type", "T"}}, false, 0},
      {"version 0", {{"metaAnnotationVersion", 0}, {"type", "T"}}, true, 0},
      {"version 1", {{"metaAnnotationVersion", 1}, {"type", "T"}}, true, 0},
      {"version text", {{"metaAnnotationVersion", "x"}, {"type", "T"}}, true, 0},
      {"version 2", {{"metaAnnotationVersion", 2}, {"type", "T"}}, false, 1},
      {"six numbers",
       {{"metaAnnotationVersion", 1}, {"cameraparams", QVariantList{1, 2, 3, 4, 5, 6}}},
       true,
       0},
      {"seven numbers", {{"metaAnnotationVersion", 1}, {"cameraparams", seven}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qztest::LogCapture log;
    MetaAnnotationModel model;
    EXPECT_EQ(model.fromVariantMap(c.record), c.loads);
    EXPECT_EQ(log.count(kWarning), c.warnings);
    // A refused record must leave the model untouched, so its type stays empty although the record
    // carries one.
    if (c.record.contains("type")) EXPECT_EQ(model.getType(), c.loads ? "T" : "");
    if (c.record.contains("cameraparams")) {
      // A list of the wrong length is dropped as a whole: 1 to 6 do not fill six fields, the frame
      // stays at seven zeros, and the record still loads.
      const QVariantList expected = c.record["cameraparams"].toList().size() == 7
                                        ? QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}
                                        : QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
      EXPECT_EQ(Params(contenttest::Written(model)), expected);
    }
  }
}

// The count goes 0, 1, 2 and stays at 2: setting the current frame is no change, moving only the
// location is one, changing only the rotation is another. A comparison that looked at just one of
// the two parts would miss a step.
TEST(MetaAnnotationRecord, CameraFrameTakesPureMovesAndIgnoresItsOwnFrame) {
  MetaAnnotationModel model;
  contenttest::ModifiedCounter modified(&model);
  qzCameraFrame frame = model.getCameraFrame();
  model.setCameraFrame(frame);
  EXPECT_EQ(modified.count(), 0);

  frame.mLocation = Wm4::Vector3<float>(4, 5, 6);
  model.setCameraFrame(frame);
  EXPECT_EQ(modified.count(), 1);
  EXPECT_EQ(Params(contenttest::Written(model)), (QVariantList{4.0, 5.0, 6.0, 0.0, 0.0, 0.0, 0.0}));

  frame.mRotation = Wm4::Quaternion<float>(1, 0, 0, 0);
  model.setCameraFrame(frame);
  model.setCameraFrame(model.getCameraFrame());
  EXPECT_EQ(modified.count(), 2);
}

// Setting equal content twice signals once. A value path separates its steps with a slash, so
// "a/b" reaches into the nested map, and a path that leads nowhere gives an UNKNOWN variant, also
// before there is any content.
TEST(MetaAnnotationRecord, JsonContentSignalsOnlyChangesAndValuePaths) {
  MetaAnnotationModel model;
  EXPECT_EQ(model.getValuePath("a").getType(), qz::qzVariant::UNKNOWN);
  QSignalSpy changed(&model, &MetaAnnotationModel::jsonContentChanged);
  const QVariantMap content{{"a", QVariantMap{{"b", "deep"}}}};
  model.setJsonContent(content);
  model.setJsonContent(content);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model.getValuePath("a/b").toString(), "deep");
  EXPECT_EQ(model.getValuePath("a/c").getType(), qz::qzVariant::UNKNOWN);
}

TEST_F(MetaAnnotationModelTest, ViewIsStoredInTheAnnotationContentAndReadBack) {
  // With no view stored yet, and also with no container at all, the result is an empty map.
  EXPECT_TRUE(mModel->getAnnotation3DJsonContent(&mContainer).isEmpty());
  EXPECT_TRUE(mModel->getAnnotation3DJsonContent(nullptr).isEmpty());
  const QVariantMap view = genericView();
  mModel->setAnnotation3DJsonContent(view, &mContainer, &mCustomizer);
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 1u);
  EXPECT_TRUE(mAnnotation->isDisplayedIn3D());
  const QVariantMap read = mModel->getAnnotation3DJsonContent(&mContainer);
  // Only the origin is compared with the map put in. The whole map is compared after the second
  // round, once it has been through the model.
  EXPECT_EQ(read.value("origin"), view.value("origin"));

  // A second call replaces the view, also with the view read back (what the
  // task's first activation does); a broken map leaves none.
  mModel->setAnnotation3DJsonContent(read, &mContainer, &mCustomizer);
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 1u);
  EXPECT_EQ(mModel->getAnnotation3DJsonContent(&mContainer), read);
  mModel->setAnnotation3DJsonContent({{"ver", "1.0"}}, &mContainer, &mCustomizer);
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 0u);
}

TEST_F(MetaAnnotationModelTest, RasterPicturesComeFromTheCustomizer) {
  const QString script = "function getVersion() { return 1; }\n"
                         "function getAnnotationType() { return []; }\n"
                         "function getRasterData() { return [{id: 'a', name: 'A', extension: "
                         "'png', data: 'YWJj'}]; }\n"
                         "function getFormEditor(t) { return []; }\n"
                         "function getInformationDisplay(t, j, k) { return {}; }\n"
                         "function onEvent(n, t, j, k, e) { return 0; }\n";
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(script));
  // The script names its picture "a", but a view refers to it by the customizer's internal id,
  // which is also the name of the resource in the container.
  const QString internalId = mCustomizer.getRasterDataByUserId("a").internalId;
  // Builds the stored form of a view with a single raster. The view writes itself to the scene
  // graph's own map type, which is then converted to the Qt map the model takes.
  const auto viewWith = [](const std::string& rasterName) {
    qz::qzAnnotationView view;
    auto* raster = new qz::qzAnnotationRaster();
    raster->SetName("R");
    raster->mRasterName = rasterName;
    raster->mSizeEm = Wm4::Vector2<float>(1, 1);
    view.mAnnotations.push_back(raster);
    qz::qzVariant::qzVariantMapImpl form;
    view.toVariantMap(form);
    QVariantMap map;
    form.toQVariantMap(map);
    return map;
  };
  qztest::LogCapture log;
  mModel->setAnnotation3DJsonContent(viewWith(internalId.toStdString()), &mContainer, &mCustomizer);
  QByteArray picture;
  // Storing the view also copied the picture into the container, as decoded bytes rather than the
  // script's text.
  EXPECT_TRUE(mContainer.getResource(internalId.toUtf8(), picture));
  EXPECT_EQ(picture, "abc");
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 1u);

  // A raster name the customizer does not know costs one log entry, but the view is stored all the
  // same.
  mModel->setAnnotation3DJsonContent(viewWith("unknown"), &mContainer, &mCustomizer);
  EXPECT_EQ(log.count("Unable to get raster data in meta anotation customizer"), 1);
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 1u);
}

TEST_F(MetaAnnotationModelTest, MoveOriginPutsEveryLeaderInThePlane) {
  mModel->setAnnotation3DJsonContent(genericView(), &mContainer, &mCustomizer);
  // The plane is at (1, 2, 3) with normal +z and axis +x.
  mModel->moveOriginPos(Wm4::Vector3<float>(2, 4, 3), &mContainer, &mCustomizer);
  // The leader is kept in plane coordinates: (2, 4, 3) minus the plane's origin (1, 2, 3) is (1,
  // 2, 0), and the last number is 0 because the point lies in the plane.
  const QVariantMap read = mModel->getAnnotation3DJsonContent(&mContainer);
  const QVariantList annotations = read.value("annotations").toList();
  ASSERT_EQ(annotations.size(), 1);
  const QVariantList leaders = annotations[0].toMap().value("leaders").toList();
  ASSERT_EQ(leaders.size(), 1);
  const QVariantList pos = leaders[0].toMap().value("pos").toList();
  ASSERT_EQ(pos.size(), 3);
  EXPECT_FLOAT_EQ(pos[0].toFloat(), 1);
  EXPECT_FLOAT_EQ(pos[1].toFloat(), 2);
  EXPECT_FLOAT_EQ(pos[2].toFloat(), 0);
}

TEST_F(MetaAnnotationModelTest, MoveOriginWithoutAnnotationsWritesAnEmptyList) {
  // No view at all: the rewritten map holds only an empty "annotations",
  // which builds no view, so the content stays without one.
  mModel->moveOriginPos(Wm4::Vector3<float>(0, 0, 0), &mContainer, &mCustomizer);
  EXPECT_EQ(mAnnotation->getAnnotationCount(), 0u);
}

// Only the annotation content is reported, not the model's own id. The remap table goes from old
// id to new id, and an id it does not contain stays as it is.
TEST_F(MetaAnnotationModelTest, AggregationAndRemap) {
  kv::asset::Content::tContentIdVector ids;
  kv::asset::tResourceIdSet resources;
  mModel->getAggregatedContentsAndReferencedResources(ids, resources);
  EXPECT_EQ(ids, (kv::asset::Content::tContentIdVector{mAnnotation->getContentId()}));
  mModel->remapContentId({{"other", "x"}});
  EXPECT_EQ(mModel->getAnnotationId(), mAnnotation->getContentId());
  mModel->remapContentId({{mAnnotation->getContentId(), "new"}});
  EXPECT_EQ(mModel->getAnnotationId(), "new");
}

TEST_F(MetaAnnotationModelTest, ListTakesOnlyMetaAnnotations) {
  // QSignalSpy records arguments through the meta type system, so the id type has to be registered
  // under this name before the spies are made.
  qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
  auto* list = contenttest::Add(mContainer, new MetaAnnotationList());
  QSignalSpy added(list, &MetaAnnotationList::added);
  QSignalSpy deleted(list, &MetaAnnotationList::deleted);
  auto* layer = contenttest::Add(mContainer, new kv::client::LayerModel());
  // Both ways of adding have to check the type: the layer is refused by insert and the plain
  // annotation content by push_back, and neither sends a signal.
  list->insert(0, layer->getContentId());
  list->push_back(mAnnotation->getContentId());
  EXPECT_TRUE(list->getContentList().empty());
  EXPECT_EQ(added.count(), 0);

  list->push_back(mModel->getContentId());
  EXPECT_EQ(added.count(), 1);
  EXPECT_EQ(list->getOrder(mModel->getContentId()), 0u);
  EXPECT_TRUE(list->remove(0));
  EXPECT_EQ(deleted.count(), 1);
  EXPECT_EQ(list->getTypeName(), "metaAnnotationList");
}

} // namespace
