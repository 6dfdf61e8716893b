/*
 * Checks how slides, presentation settings and presentations load from and save to variant maps,
 * and what they accept, refuse or signal on the way. The two record tables fill a model with known
 * values before the load, so a refused or partial record shows whether earlier state survives.
 * Later tests put models in a container to watch its modified flag and the list of slides. The
 * last one feeds stored seeds, cut at each length, to the fuzz entry point.
 */
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/VisibilityModel.h>

#include "ContentModelsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cstdint>

// C linkage leaves the parameter types out of the symbol name, so the linker won't notice if this
// declaration and the definition drift apart.
extern "C" int PresentationFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using kv::client::PresentationModel;
using kv::client::PresentationSettingsModel;
using kv::client::SlideModel;

// The seven ids a slide saves for its view state. The size check in the first test counts them
// too, so a new id changes both places.
const char* const cIdKeys[] = {"visibility", "camera",         "colors", "cutplanes",
                               "annotation", "applicableconf", "legend"};

/// A slide whose own list of aggregated ids can be read.
struct SlideProbe : SlideModel {
  using SlideModel::appendAggregatedContentIdsImpl;
};

// Names a camera but none of the other six ids, so a load can show that an absent key leaves the
// slide's current id alone.
QVariantMap SlideRecord(int slideVersion) {
  return {{"notableVersion", 1},
          {"name", "Intro"},
          {"description", ""},
          {"slideVersion", slideVersion},
          {"camera", "cam-2"}};
}

TEST(SlideModel, NewSlideWritesVersionAndSevenEmptyIds) {
  SlideModel slide;
  QVariantMap map;
  slide.toVariantMap(map);
  EXPECT_EQ(map.value("notableVersion").toInt(), 1);
  EXPECT_EQ(map.value("slideVersion").toInt(), 1);
  for (const char* key : cIdKeys) {
    // Presence is checked first because value() on a missing key also turns into an empty string,
    // and the next check would pass without the key.
    ASSERT_TRUE(map.contains(key)) << key;
    EXPECT_EQ(map.value(key).toString(), QString()) << key;
  }
  // The notable version, name and description, then the slide version, then the seven ids: 11
  // entries. Any extra key the slide starts to write fails here.
  EXPECT_EQ(map.size(), 3 + 1 + 7);
}

TEST(SlideModel, RecordTable) {
  struct Case {
    const char* name;
    QVariantMap record;
    bool loads;
    const char* warning;
  };
  QVariantMap noNotable = SlideRecord(1);
  noNotable.remove("notableVersion");
  QVariantMap noSlide = SlideRecord(1);
  noSlide.remove("slideVersion");
  const Case cases[] = {
      {"camera only", SlideRecord(1), true, nullptr},
      {"later slide version", SlideRecord(2), false,
       "Fail to load slide model, incompatible version"},
      {"no notable version", noNotable, false, nullptr},
      {"no slide version", noSlide, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture log;
    SlideModel slide;
    // Set before the load so that each outcome is visible: "vis-1" must survive in all cases,
    // while "cam-1" gives way to "cam-2" only if the record loads. A refused record must not
    // change the camera halfway.
    slide.setVisibilityId("vis-1");
    slide.setCameraId("cam-1");
    EXPECT_EQ(slide.fromVariantMap(c.record), c.loads);
    EXPECT_EQ(slide.getVisibilityId(), "vis-1");
    EXPECT_EQ(slide.getCameraId(), c.loads ? "cam-2" : "cam-1");
    // A wrong version is logged once, whereas a missing version key is refused silently.
    if (c.warning) EXPECT_EQ(log.count(c.warning), 1);
    if (!c.warning) EXPECT_TRUE(log.lines().empty());
  }
}

TEST(SlideModel, NewSlideAggregatesItsViewStateInOrder) {
  auto* slide = new SlideProbe();
  std::vector<kv::asset::Content*> made;
  slide->instanciateAggregatedContent(made);
  ASSERT_EQ(made.size(), 7u);
  EXPECT_TRUE(qobject_cast<kv::client::VisibilityModel*>(made[0]));
  EXPECT_TRUE(qobject_cast<kv::client::CameraModel*>(made[1]));
  EXPECT_TRUE(qobject_cast<kv::client::ColorsModel*>(made[2]));
  EXPECT_TRUE(qobject_cast<kv::client::CutPlanes*>(made[3]));
  EXPECT_TRUE(qobject_cast<kv::client::AnnotationModel*>(made[4]));
  EXPECT_TRUE(qobject_cast<kv::client::ApplicableConf*>(made[5]));
  auto* legend = qobject_cast<kv::client::LegendModel*>(made[6]);
  ASSERT_TRUE(legend);
  // The legend is tied to the colors content made beside it and to the slide itself, not just
  // created with empty ids.
  EXPECT_EQ(legend->getColorsContentId(), made[2]->getContentId());
  EXPECT_EQ(legend->getNotableContentId(), slide->getContentId());

  kv::asset::Content::tContentIdVector ids;
  slide->appendAggregatedContentIdsImpl(ids);
  std::vector<QByteArray> expected;
  for (kv::asset::Content* content : made) expected.push_back(content->getContentId());
  EXPECT_EQ(std::vector<QByteArray>(ids.begin(), ids.end()), expected);

  // Only the camera is in the map, so its id is replaced and the legend's must stay as it was.
  slide->remapContentId({{made[1]->getContentId(), "new-camera"}});
  EXPECT_EQ(slide->getCameraId(), "new-camera");
  EXPECT_EQ(slide->getLegendId(), made[6]->getContentId());
  // No container took these contents, so the test has to delete them itself.
  for (kv::asset::Content* content : made) delete content;
  delete slide;
}

TEST(PresentationSettingsModel, RecordTable) {
  struct Case {
    const char* name;
    QVariantList ratio;
    int width;
    int height;
  };
  // Loaded over a ratio of 4:3. A list with one part is ignored and 4:3 stays; parts after the
  // second are dropped. Ratios from 1:100 to 100:1 are kept as given, and those beyond become
  // -1:1, so 100:1 stays but 101:1 is unset.
  const Case cases[] = {
      {"one part keeps", {16}, 4, 3},
      {"three parts take two", {16, 9, 4}, 16, 9},
      {"two parts", {1, 2}, 1, 2},
      {"not set stays not set", {-1, 1}, -1, 1},
      {"widest kept", {100, 1}, 100, 1},
      {"narrowest kept", {1, 100}, 1, 100},
      // Wider ones would ask for slide images no int holds: not set.
      {"too narrow", {1, 2000000000}, -1, 1},
      {"too wide", {2147483647, 1}, -1, 1},
      {"just too wide", {101, 1}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentationSettingsModel settings;
    settings.setAspectRatio(Wm4::Vector2<int>(4, 3));
    // Attached after the 4:3 was set, so it counts only what the load emits, which must be
    // nothing.
    QSignalSpy ratioSpy(&settings, &PresentationSettingsModel::ratioChanged);
    EXPECT_TRUE(settings.fromVariantMap({{"presentationSettingsVersion", 1},
                                         {"applicableConf", "conf"},
                                         {"aspectRatio", c.ratio}}));
    EXPECT_EQ(settings.getAspectRatio().X(), c.width);
    EXPECT_EQ(settings.getAspectRatio().Y(), c.height);
    EXPECT_EQ(settings.getApplicableConfId(), "conf");
    EXPECT_EQ(ratioSpy.count(), 0);
  }
  qztest::LogCapture log;
  PresentationSettingsModel settings;
  EXPECT_FALSE(settings.fromVariantMap({{"presentationSettingsVersion", 2}}));
  EXPECT_EQ(log.count("Fail to load meta presentation settings model, incompatible version"), 1);
  // Refused for its missing version before the ratio is applied: X stays -1 although the record
  // says 1.
  EXPECT_FALSE(settings.fromVariantMap({{"aspectRatio", QVariantList{1, 1}}}));
  EXPECT_EQ(settings.getAspectRatio().X(), -1);
}

TEST(PresentationSettingsModel, NewSettingsSaveAnUnsetRatio) {
  PresentationSettingsModel settings;
  QVariantMap map;
  settings.toVariantMap(map);
  EXPECT_EQ(map.value("presentationSettingsVersion").toInt(), 1);
  EXPECT_EQ(map.value("aspectRatio").toList(), (QVariantList{-1, 1}));
  EXPECT_EQ(map.value("applicableConf").toString(), QString());
}

// A ratio edit alone must mark the container, or it is never saved.
TEST(PresentationSettingsModel, RatioEditMarksTheContainerThenSignals) {
  kv::asset::Container container;
  auto* settings = new PresentationSettingsModel();
  ASSERT_TRUE(container.addContent(settings, nullptr, false));
  // Cleared after the add, so that only a ratio edit can set the flag again.
  container.clearModifiedFlag();
  QStringList order;
  QObject::connect(settings, &kv::asset::Content::contentModified, [&] { order << "modified"; });
  QObject::connect(settings, &PresentationSettingsModel::ratioChanged, [&] { order << "ratio"; });

  // Equal to the ratio of new settings, so it is no edit.
  settings->setAspectRatio(Wm4::Vector2<int>(-1, 1));
  EXPECT_TRUE(order.isEmpty());
  EXPECT_FALSE(container.hasUnsavedModifications());

  // Still an unset ratio by meaning, but the stored parts differ from -1:1, which is enough to
  // count as an edit.
  settings->setAspectRatio(Wm4::Vector2<int>(-1, 2));
  EXPECT_EQ(order, (QStringList{"modified", "ratio"}));
  EXPECT_TRUE(container.hasUnsavedModifications());
}

TEST(PresentationSettingsModel, RatioWithAPartOfZeroOrLessIsUnset) {
  struct Case {
    int width;
    int height;
    float ratio;
  };
  // Both parts are checked, not just the quotient: 5:-2 gives -1 and not -2.5, and 4:0 never gets
  // to the division.
  const Case cases[] = {{16, 9, 16.0f / 9.0f}, {4, 0, -1}, {0, 3, -1}, {-1, 1, -1}, {5, -2, -1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(PresentationSettingsModel::RatioOf(Wm4::Vector2<int>(c.width, c.height)),
                    c.ratio)
        << c.width << ":" << c.height;
}

TEST(PresentationModel, AcceptsSlidesOfItsContainerOnly) {
  // QSignalSpy can store the arguments of a signal only if their types are known to the meta-type
  // system.
  qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
  contenttest::RegisteredContentModels models;
  kv::asset::Container container;
  auto* presentation = new PresentationModel();
  auto* camera = new kv::client::CameraModel();
  auto* slide = new SlideModel();
  ASSERT_TRUE(container.addContent(presentation, nullptr, false));
  ASSERT_TRUE(container.addContent(camera, nullptr, false));
  ASSERT_TRUE(container.addContent(slide, nullptr, false));
  QSignalSpy added(presentation, &PresentationModel::added);
  // The camera is in the same container as the presentation, so it is refused for its type and not
  // because its id can't be found.
  presentation->push_back(camera->getContentId());
  EXPECT_TRUE(presentation->getContentList().empty());
  presentation->push_back(slide->getContentId());
  EXPECT_EQ(presentation->getContentList().size(), 1u);
  EXPECT_EQ(added.count(), 1);
}

// Every seed cut at every length either loads or is refused, and a loaded
// record writes what it reads back.
TEST(PresentationFuzz, EverySeedPrefix) {
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_PRESENTATION_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  // Without this, an empty or wrong folder would pass with nothing tested.
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    // Runs from the empty input up to the whole seed, so a seed of 10 bytes gives 11 runs.
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(PresentationFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                         static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " " << length;
  }
}

} // namespace
