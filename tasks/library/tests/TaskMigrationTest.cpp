/*
 * Builds task containers at older data versions, runs the library's migration on them and checks
 * what it adds, what it keeps and which version it leaves. A data package is brought to 1.2 and a
 * presentation to 1.1, gaining the contents that the steps on the way find missing. A refused
 * container keeps its version and gets a log message. The last two tests pass a container through
 * its stored record and show that the library serves it after the migration but not before.
 * Migrations run through one helper, which also checks that the container does not end up marked
 * as modified.
 */
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/VisibilityModel.h>

#include "QzLogCapture.h"
#include "support/LibraryServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::ApplicableConf;
using kv::client::ColorsModel;
using kv::client::LegendModel;
using kv::client::PresentationModel;
using kv::client::PresentationSettingsModel;
using kv::client::SlideModel;

/// Stored task containers brought to the current task data versions through
/// the library, as the document model asks for it before serving them.
class TaskMigrationTest : public ::testing::Test, protected tasklibtest::LibraryServices {
protected:
  void SetUp() override {
    mLibrary = std::make_unique<kv::client::KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
  }
  // The reference stays valid when more containers are made: a growing vector moves the
  // unique_ptrs, not the containers they own.
  kv::asset::Container& container(const char* type, const char* version) {
    mContainers.push_back(std::make_unique<kv::asset::Container>());
    kv::asset::Container& made = *mContainers.back();
    made.setApplicationType(type);
    made.setApplicationVersion(version);
    return made;
  }
  /// Migrates, checking that the migration marked nothing modified.
  bool migrate(kv::asset::Container& made) {
    // Filling the container may have marked it, so the flag is cleared first and whatever shows
    // afterwards comes from the migration. The two checks below also run when the migration is
    // refused.
    made.clearModifiedFlag();
    const bool done = mLibrary->migrateContainer(&made);
    EXPECT_FALSE(made.hasUnsavedModifications());
    EXPECT_FALSE(made.isBlockModifiedFlag());
    return done;
  }
  template <class T> T* add(kv::asset::Container& made) {
    auto* content = new T();
    EXPECT_TRUE(made.addContent(content, nullptr, false));
    return content;
  }
  template <class T> static std::size_t count(const kv::asset::Container& made) {
    return made.getContentsOfType<T>().size();
  }
  // Fills the list through its stored form, which lets a test list ids that name no slide. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  static void setSlides(PresentationModel& presentation, const std::vector<QByteArray>& ids) {
    QStringList list;
    for (const QByteArray& id : ids) list << QString::fromUtf8(id);
    ASSERT_TRUE(presentation.fromVariantMap({{"orderedListVersion", 1}, {"list", list}}));
  }

  std::vector<std::unique_ptr<kv::asset::Container>> mContainers;
  // Declared after the containers, so it is destroyed before them and never outlives a container
  // it serves.
  std::unique_ptr<kv::client::KevraneTaskLibrary> mLibrary;
};

// The step from 1.0 adds a missing configuration and the step from 1.1 missing colours. An empty
// 1.0 container takes both steps and gains 2 contents; with a configuration it gains the colours
// alone, so 1. An empty 1.1 container gains 1 and stays without a configuration.
TEST_F(TaskMigrationTest, DatapackageTable) {
  struct Case {
    const char* what;
    const char* version;
    bool holdsConf;
    bool holdsColours;
    std::size_t contentsAdded;
  };
  const Case cases[] = {
      {"1.0, nothing", "1.0", false, false, 2},
      {"1.0 with a configuration", "1.0", true, false, 1},
      {"1.1 without colours", "1.1", false, false, 1},
      {"1.1 with colours: only the version", "1.1", false, true, 0},
      // A 1.1 container misses no configuration: the step leaves it be.
      {"1.1 with both", "1.1", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::asset::Container& made = container("DatapackageTask", c.version);
    if (c.holdsConf) add<ApplicableConf>(made);
    if (c.holdsColours) add<ColorsModel>(made);
    const std::size_t before = made.listContents().size();
    EXPECT_TRUE(migrate(made));
    EXPECT_EQ(made.getApplicationVersion(), "1.2");
    EXPECT_EQ(made.listContents().size(), before + c.contentsAdded);
    EXPECT_EQ(count<ColorsModel>(made), 1u);
    // Down the table this expects 1, 1, 0, 0, 1. The version is wrapped in a std::string because
    // == on two char pointers would compare addresses, not text.
    EXPECT_EQ(count<ApplicableConf>(made),
              c.holdsConf || std::string(c.version) == "1.0" ? 1u : 0u);
  }
}

TEST_F(TaskMigrationTest, PresentationWithoutModelGetsSettingsAndTheirConfiguration) {
  kv::asset::Container& made = container("PresentationTask", "1.0");
  EXPECT_TRUE(migrate(made));
  EXPECT_EQ(made.getApplicationVersion(), "1.1");
  const auto settings = made.getContentsOfType<PresentationSettingsModel>();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_NE(made.getContent<ApplicableConf>(settings[0]->getApplicableConfId()), nullptr);
  // The settings and their configuration make up the two; no presentation model is created for a
  // container that lacks one.
  EXPECT_EQ(made.listContents().size(), 2u);
}

TEST_F(TaskMigrationTest, SlidesKeepTheirStateOrGetAConfigurationAndALegend) {
  kv::asset::Container& made = container("PresentationTask", "1.0");
  auto* kept = add<PresentationSettingsModel>(made);
  auto* presentation = add<PresentationModel>(made);
  auto* complete = add<SlideModel>(made);
  auto* bare = add<SlideModel>(made);
  auto* ownLegend = add<LegendModel>(made);
  complete->setLegendId(ownLegend->getContentId());
  // No content in the container has this id. The migration keeps an id the slide already has and
  // does not require it to resolve.
  complete->setApplicableConfId("conf-of-the-slide");
  bare->setColorsId("colours-of-the-slide");
  setSlides(*presentation, {complete->getContentId(), bare->getContentId()});

  EXPECT_TRUE(migrate(made));
  EXPECT_EQ(made.getApplicationVersion(), "1.1");
  // Compares pointers, so the settings must be the very object added above, neither replaced nor
  // joined by a second one.
  EXPECT_EQ(made.getContentsOfType<PresentationSettingsModel>(),
            std::vector<PresentationSettingsModel*>{kept});
  EXPECT_EQ(complete->getLegendId(), ownLegend->getContentId());
  EXPECT_EQ(complete->getApplicableConfId(), "conf-of-the-slide");
  EXPECT_NE(made.getContent<ApplicableConf>(bare->getApplicableConfId()), nullptr);
  auto* legend = made.getContent<LegendModel>(bare->getLegendId());
  ASSERT_NE(legend, nullptr);
  // The new legend is tied to its slide: it takes over the slide's colours id and names the slide
  // itself as its notable content.
  EXPECT_EQ(legend->getColorsContentId(), "colours-of-the-slide");
  EXPECT_EQ(legend->getNotableContentId(), bare->getContentId());
  // One is the complete slide's own legend, the other was made for the bare slide.
  EXPECT_EQ(count<LegendModel>(made), 2u);
}

TEST_F(TaskMigrationTest, RefusedContainersTable) {
  struct Case {
    const char* what;
    const char* type;
    const char* version;
    bool nonSlide;
    const char* log;
  };
  const Case cases[] = {
      {"a slide id naming nothing", "PresentationTask", "1.0", false,
       "Fail to migrate PresentationTask from version 1.0"},
      {"a slide id naming a configuration", "PresentationTask", "1.0", true,
       "Fail to migrate PresentationTask from version 1.0"},
      {"an annotation container of no known version", "AnnotationTask", "0.9", false,
       "Fail to migrate AnnotationTask from version 0.9"},
      {"a data package from a later release", "DatapackageTask", "1.3", false,
       "Fail to migrate DatapackageTask from version 1.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::asset::Container& made = container(c.type, c.version);
    if (made.getApplicationType() == QLatin1String("PresentationTask")) {
      auto* presentation = add<PresentationModel>(made);
      auto* slide = add<SlideModel>(made);
      auto* conf = add<ApplicableConf>(made);
      // The first id is a valid slide, so the refusal comes from the second: either an id that
      // names nothing, or one that resolves to a content of another type.
      setSlides(*presentation,
                {slide->getContentId(), c.nonSlide ? conf->getContentId() : QByteArray("gone")});
    }
    // Opened after the container is filled and closed with each row, so the count of 1 covers this
    // row's migration alone.
    qztest::LogCapture log;
    EXPECT_FALSE(migrate(made));
    EXPECT_EQ(log.count(c.log), 1);
    EXPECT_EQ(made.getApplicationVersion(), c.version);
  }
  // What was added before the stop stays.
  EXPECT_EQ(count<PresentationSettingsModel>(*mContainers[0]), 1u);
}

TEST_F(TaskMigrationTest, CurrentAndUnfilledContainersAreLeftAlone) {
  for (const auto& [type, version] : {std::pair{"AnnotationTask", "1.0"},
                                      {"PresentationTask", "1.1"},
                                      {"DatapackageTask", "1.2"},
                                      {"PresentationTask", ""}}) {
    SCOPED_TRACE(std::string(type) + " " + version);
    kv::asset::Container& made = container(type, version);
    EXPECT_TRUE(migrate(made));
    EXPECT_EQ(made.getApplicationVersion(), version);
    EXPECT_TRUE(made.listContents().empty());
  }
}

TEST_F(TaskMigrationTest, StoredPresentationIsMigratedThenServed) {
  // The container as the document store gives it back: rebuilt from its
  // record through the content factory.
  kv::asset::Container& written = container("PresentationTask", "1.0");
  auto* presentation = add<PresentationModel>(written);
  auto* slide = add<SlideModel>(written);
  setSlides(*presentation, {slide->getContentId()});
  kv::asset::PrivateContainer record;
  written.toPrivateContainer(record);
  // Type and version are placeholders here; reading the record fills in the real ones, as the
  // version check below confirms.
  kv::asset::Container& stored = container("", "");
  ASSERT_TRUE(stored.fromPrivateContainer(record));
  ASSERT_EQ(stored.getApplicationVersion(), "1.0");
  // The same container is accepted at the end of the test, so this refusal must not keep the
  // library from serving it later.
  EXPECT_FALSE(mLibrary->instantiateTask(&stored));

  EXPECT_TRUE(migrate(stored));
  EXPECT_EQ(stored.getApplicationVersion(), "1.1");
  // Reading the record made new objects, so the slide is looked up by its id; the pointer from
  // above still belongs to the written container.
  auto* migrated = stored.getContent<SlideModel>(slide->getContentId());
  ASSERT_NE(migrated, nullptr);
  EXPECT_NE(stored.getContent<LegendModel>(migrated->getLegendId()), nullptr);
  EXPECT_TRUE(mLibrary->instantiateTask(&stored));
}

TEST_F(TaskMigrationTest, StoredDatapackageIsMigratedThenServed) {
  kv::asset::Container& written = container("DatapackageTask", "1.0");
  add<kv::client::ExportsModel>(written);
  add<kv::client::VisibilityModel>(written);
  kv::asset::PrivateContainer record;
  written.toPrivateContainer(record);
  kv::asset::Container& stored = container("", "");
  ASSERT_TRUE(stored.fromPrivateContainer(record));
  // Without its configuration the task cannot serve it yet.
  EXPECT_FALSE(mLibrary->instantiateTask(&stored));
  EXPECT_TRUE(migrate(stored));
  EXPECT_EQ(stored.getApplicationVersion(), "1.2");
  // The exports and visibility models came from the record; the configuration and the colours were
  // added by the two steps from 1.0 to 1.2.
  EXPECT_EQ(stored.listContents().size(), 4u);
  EXPECT_TRUE(mLibrary->instantiateTask(&stored));
}

} // namespace
