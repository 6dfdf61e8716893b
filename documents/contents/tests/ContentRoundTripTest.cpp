/*
 * Checks the content types together, through the factory and as whole container documents:
 * creation by type, the JSON round trip, the refusal of newer versions, and building from
 * complete, cut or partly unregistered input. FilledModels provides the input for three of the
 * tests, a set of linked models added to the caller's container, which has to outlive the pointers
 * it returns. Tests that use the factory hold a RegisteredContentModels for their whole body,
 * since CreateContent and BuildContainer find the creators through that registration. The last
 * test runs the fuzz entry point over prefixes of stored seeds.
 */
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ContainerInterface.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/PrivateContainer.h>

#include "ContentModelsTestSupport.h"
#include "DocumentTestSupport.h"
#include "QzLogCapture.h"
#include "TreeCuts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The C linkage has to match that of the definition, or the call in the seed test would not link.
extern "C" int ContentBuildFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using kv::asset::factory;

TEST(ContentModels, EachCreatorMakesItsTypeName) {
  querytest::EnsureApplication();
  using namespace kv::client;
  struct Case {
    factory::tCreateContent create;
    const char* type;
  };
  // The creators are called directly, so no registration is needed, and objectGroupContainer can
  // be listed although RegisteredContentModels leaves it out.
  const Case cases[] = {
      {AnnotationModel::CreateInstance, "annotation"},
      {ApplicableConf::CreateInstance, "applicableConf"},
      {CameraModel::CreateInstance, "camera"},
      {ColorBucketModel::CreateInstance, "colorBucket"},
      {ColorsModel::CreateInstance, "colors"},
      {CutPlaneModel::CreateInstance, "cutplane"},
      {CutPlanes::CreateInstance, "cutPlanes"},
      {DrawingModel::CreateInstance, "drawing"},
      {ExportBucketModel::CreateInstance, "exportBucket"},
      {ExportsModel::CreateInstance, "exports"},
      {LayerModel::CreateInstance, "layer"},
      {LegendModel::CreateInstance, "legend"},
      {ObjectGroupModel::CreateInstance, "objectGroup"},
      {ObjectGroupContainerModel::CreateInstance, "objectGroupContainer"},
      {VisibilityModel::CreateInstance, "visibility"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<kv::asset::Content> content(c.create());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->getTypeName(), c.type);
    // Without a QObject parent the content belongs to the caller alone, here to the unique_ptr.
    EXPECT_EQ(content->parent(), nullptr);
  }
  // Compared with literals, so a changed constant fails here even if getTypeName() changes along
  // with it.
  EXPECT_EQ(ApplicableConf::sApplicableConfTypeName, "applicableConf");
  EXPECT_EQ(ColorBucketModel::sColorBucketTypeName, "colorBucket");
  EXPECT_EQ(CutPlaneModel::sCutPlaneTypeName, "cutplane");
  EXPECT_EQ(ExportBucketModel::sExportBucketTypeName, "exportBucket");
  EXPECT_EQ(LayerModel::sLayerModelTypeName, "layer");
  EXPECT_EQ(LegendModel::sLegendModelTypeName, "legend");
}

/// A model of each registered type with every stored value away from its
/// default, in one container.
std::vector<kv::asset::Content*> FilledModels(kv::asset::Container& container,
                                              contenttest::Services& services) {
  using namespace kv::client;
  // Contents that others refer to are made first, because the lists and the legend below take the
  // ids of existing contents.
  auto* layer = contenttest::Add(container, new LayerModel);
  layer->setName("layer");
  layer->setColor(Qt::green);
  layer->initializeWithServices(&services.mBundle);
  auto* bucket = contenttest::Add(container, new ColorBucketModel);
  bucket->setDescription("a bucket");
  bucket->setVisualState(2);
  bucket->setIgnoreCutplane(true);
  bucket->initializeWithServices(&services.mBundle);
  // The returned id goes into the second createFilter call, so the set has to be created before
  // the box.
  const Filter::FilterId set =
      bucket->createFilter({Filter::SetFilter, Filter::GenericSet}, Filter::FilterId::null, -1,
                           Filter::FilterId::null, false);
  bucket->createFilter({Filter::BoxFilter, Filter::GenericSet}, set, -1, Filter::FilterId::null,
                       false);
  auto* exportBucket = contenttest::Add(container, new ExportBucketModel);
  exportBucket->setSimplification(3);
  auto* group = contenttest::Add(container, new ObjectGroupModel);
  group->setName("group");
  auto* plane = contenttest::Add(container, new CutPlaneModel);
  QMatrix4x4 placed;
  placed.rotate(30, 1, 2, 3);
  placed.translate(1.5f, -2, 7);
  plane->setTransformation(placed);
  plane->setIsCutting(true);
  auto* visibility = contenttest::Add(container, new VisibilityModel);
  visibility->push_back(layer->getContentId());
  visibility->setBaseVisualState(2);
  visibility->setBaseColor(QColor(1, 2, 3, 128));
  auto* colors = contenttest::Add(container, new ColorsModel);
  colors->push_back(bucket->getContentId());
  colors->push_back(layer->getContentId());
  auto* exports = contenttest::Add(container, new ExportsModel);
  exports->push_back(exportBucket->getContentId());
  auto* planes = contenttest::Add(container, new CutPlanes);
  planes->push_back(plane->getContentId());
  auto* conf = contenttest::Add(container, new ApplicableConf);
  conf->appendGroup({"a", "b"});
  // A non-ASCII name, so the round trip also covers text encoding.
  conf->appendGroup({"é"});
  auto* legend = contenttest::Add(container, new LegendModel);
  legend->setNotableContentId(group->getContentId());
  legend->setColorsContentId(colors->getContentId());
  // Needed for the title parameters set below to be stored: a legend writes only the parts in its
  // configuration, and by default that is the description alone.
  legend->setLegendConfiguration(LegendModel::LEGEND_TITLE | LegendModel::LEGEND_COLOR);
  LegendModel::Parameters title;
  title.fontColor = QColor(9, 8, 7, 60);
  legend->setParameters(LegendModel::LEGEND_TITLE, title);
  // Eleven contents. ContainerWithEveryModel expects this number, so adding a model here means
  // changing it there.
  return {layer,  bucket,  exportBucket, group, plane, visibility,
          colors, exports, planes,       conf,  legend};
}

TEST(ContentModels, EveryModelReadsBackItsJsonForm) {
  querytest::EnsureApplication();
  const contenttest::RegisteredContentModels types;
  kv::asset::Container container;
  contenttest::Services services;
  for (kv::asset::Content* model : FilledModels(container, services)) {
    SCOPED_TRACE(model->getTypeName().toStdString());
    const QVariantMap written = contenttest::Written(*model);
    const QVariantMap stored = contenttest::ThroughJson(written);
    // The copy is put in no container and given no services, yet its id lists and filters must
    // still be written back unchanged.
    const std::unique_ptr<kv::asset::Content> read(
        factory::CreateContent(model->getTypeName(), "R"));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->fromVariantMap(stored));
    // Both sides have been through JSON, so a difference means lost or altered data and not merely
    // another QVariant number type.
    EXPECT_EQ(contenttest::ThroughJson(contenttest::Written(*read)), stored);
  }
}

// Stored versions are compared as the numbers they are: 4294967298 (2^32 + 2)
// and 1e300 are newer than any a model knows, as is its own plus one, where
// an int conversion wrapped the first into 2 and accepted it.
TEST(ContentModels, EveryStoredVersionBeyondTheModelsIsRefused) {
  querytest::EnsureApplication();
  const contenttest::RegisteredContentModels types;
  kv::asset::Container container;
  contenttest::Services services;
  std::vector<kv::asset::Content*> models = FilledModels(container, services);
  // FilledModels does not make these three; they are added with default values so that their
  // versions are checked too.
  models.push_back(contenttest::Add(container, new kv::client::CameraModel));
  models.push_back(contenttest::Add(container, new kv::client::AnnotationModel));
  models.push_back(contenttest::Add(container, new kv::client::DrawingModel));
  const qztest::LogCapture quiet;
  for (kv::asset::Content* model : models) {
    const QVariantMap written = contenttest::Written(*model);
    int versions = 0;
    for (auto entry = written.constBegin(); entry != written.constEnd(); ++entry) {
      // Key spelling varies between models, for example "VisibilityModelVersion" and
      // "cutplaneversion", hence the case-insensitive match. It also finds the list's own version,
      // so a model may have several.
      if (!entry.key().contains(QLatin1String("version"), Qt::CaseInsensitive)) continue;
      ++versions;
      for (const QVariant& newer :
           {QVariant(qlonglong(4294967298LL)), QVariant(1e300), QVariant(entry.value().toInt() + 1)}) {
        // Each attempt starts again from the valid map and changes a single version, so the
        // refusal can only come from that key.
        QVariantMap stored = written;
        stored.insert(entry.key(), newer);
        const std::unique_ptr<kv::asset::Content> read(factory::CreateContent(model->getTypeName(), "R"));
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->fromVariantMap(stored))
            << model->getTypeName().toStdString() << " " << entry.key().toStdString() << " "
            << newer.toString().toStdString();
      }
    }
    // Without a matching key the loop above would check nothing and the model would pass
    // unexamined.
    EXPECT_GE(versions, 1) << model->getTypeName().toStdString();
  }
}

TEST(ContentModels, ContainerWithEveryModel) {
  querytest::EnsureApplication();
  const contenttest::RegisteredContentModels types;
  kv::asset::Container container;
  contenttest::Services services;
  FilledModels(container, services);
  kv::asset::PrivateContainer record;
  container.toPrivateContainer(record);
  QVariantMap document;
  record.toVariantMap(document, false);
  const std::string text = tasktest::ToJson(document);

  // Whole, the document builds again with every content.
  {
    // Parsed from the text and not taken from document, so the builder sees the value types a
    // stored file would give.
    QVariantMap map = tasktest::FromJson(text);
    kv::asset::PrivateContainer read;
    ASSERT_TRUE(tasktest::Read(read, map));
    const std::unique_ptr<kv::asset::ContainerInterface> built(factory::BuildContainer(read));
    ASSERT_TRUE(built);
    EXPECT_EQ(tasktest::Access::contents(read).size(), 11u);
  }

  // Cut at every point of its tree, it reads and builds or fails, cleanly;
  // most cuts reach the builder.
  const qztest::LogCapture quiet;
  const QVariantMap whole = tasktest::FromJson(text);
  const std::vector<QVariant> cuts = tasktest::NestedCuts(whole);
  // Guards the loop against passing with hardly any input, should the document or the cutting
  // shrink.
  ASSERT_GT(cuts.size(), 500u);
  int built = 0;
  for (const QVariant& cut : cuts) {
    QVariantMap map = cut.toMap();
    kv::asset::PrivateContainer read;
    // A cut that cannot be read is an accepted outcome; only those that can be read go on to the
    // builder.
    if (!tasktest::Read(read, map)) continue;
    const std::unique_ptr<kv::asset::ContainerInterface> container(factory::BuildContainer(read));
    built += container != nullptr;
  }
  // Keeps the test meaningful: if nearly all cuts failed early, the builder would hardly be
  // exercised. With 600 cuts, more than 200 have to build.
  EXPECT_GT(built, int(cuts.size()) / 3);
}

TEST(ContentModels, ObjectGroupContainerIsNotRegistered) {
  querytest::EnsureApplication();
  const contenttest::RegisteredContentModels types;
  // Two types without a creator: objectGroupContainer is simply not registered, while
  // "configuration" is registered as ignored. The first must give one critical message and the
  // second none.
  QVariantMap document = tasktest::FromJson(tasktest::ContainerDocument(
      "2.3",
      "[" + tasktest::Content("objectGroupContainer", R"({"orderedListVersion":1,"list":[]})") +
          "," + tasktest::Content("configuration", "{}", "K2") + "]"));
  kv::asset::PrivateContainer record;
  ASSERT_TRUE(tasktest::Read(record, document));
  // Starts after the record is read, so only messages from building are counted.
  qztest::LogCapture capture;
  const std::unique_ptr<kv::asset::ContainerInterface> built(factory::BuildContainer(record));
  EXPECT_EQ(capture.count("Missing factory for objectGroupContainer"), 1);
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Missing factory for objectGroupContainer"));
  EXPECT_FALSE(capture.has(qz::CRITICAL, "", "configuration"));
}

TEST(ContentBuildFuzz, Seeds) {
  const std::vector<QByteArray> seeds = tasktest::ReadSeeds(QZ_TASKCORE_CONTENT_CORPUS);
  // With too few seeds the loop would prove little, and with none it would pass without a single
  // call.
  ASSERT_GE(seeds.size(), 4u);
  for (const QByteArray& seed : seeds) {
    // Both ends are included: a seed of 3 bytes is run with lengths 0, 1, 2 and 3, so empty input
    // and the whole seed are covered as well as each truncation.
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(ContentBuildFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                         static_cast<std::size_t>(length)),
                0)
          << length;
  }
}

} // namespace
