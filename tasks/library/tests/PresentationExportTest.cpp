// The presentation export: the capture frame by frame through the export
// services' frame updater (driven by the fake of
// support/FrameExportServices.h), the JSON document and the post-export
// command, and the panel that starts it.

#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>
#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/PresentationExportAction.h>
#include <LumerisTasks/PresentationProfilModel.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/VisibilityModel.h>

#include "ExportTestSupport.h"
#include "QueryTestSupport.h"
#include "QzLogCapture.h"
#include "support/ArgumentRecorder.h"
#include "support/PresentationFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using kv::client::ExportServicesInterface;
using kv::client::PresentationExportAction;
using kv::client::PresentationProfilModel;
using kv::client::SlideModel;

// The action's time in milliseconds, moved by hand so that the ten minute limit is tested without
// waiting. It outlives a single test, so SetUp sets it again.
std::int64_t gNowMs = 0;
std::int64_t TestClock() { return gNowMs; }

// A file that cannot be opened gives empty bytes. They parse to a null document, so a missing
// export shows up as a failed comparison.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A profile with PNG slides of the given size and constraint.
PresentationProfilModel Profile(int width, int height, int constraint) {
  PresentationProfilModel profile;
  profile.editImageProfil().setWidth(width);
  profile.editImageProfil().setHeight(height);
  profile.editImageProfil().setConstraint(constraint);
  return profile;
}

// Runs the action against fakes: start() arms and triggers it, then each mExports.frame() is one
// step of the viewer and returns whether the capture goes on. With nothing to wait for, one frame
// takes the screenshot and the next finishes it and applies the following slide. The fakes record
// the screenshots, progress and statuses, and the two counters tell how the capture ended. The
// task starts with one slide.
class PresentationExportTest : public tasklibtest::PresentationFixture {
protected:
  void SetUp() override {
    PresentationFixture::SetUp();
    ASSERT_TRUE(mDir.isValid());
    mTask = serve();
    ASSERT_TRUE(mTask);
    mContext.mActiveTaskId = mTask->getContainerId();
    // This is the instance the library registered with the action manager, so the fixture does not
    // delete it.
    mAction = qobject_cast<PresentationExportAction*>(
        mCommon.mManager.getActionByName("PresentationExportAction"));
    ASSERT_TRUE(mAction);
    gNowMs = 1000;
    mAction->setClock(&TestClock);
    // The action is also the context object, so both connections end with it.
    QObject::connect(mAction, &PresentationExportAction::finished, mAction, [this] { ++mFinished; });
    QObject::connect(mAction, &PresentationExportAction::canceled, mAction, [this] { ++mCanceled; });
  }

  QString path(const QString& name) const { return mDir.filePath(name); }
  kv::asset::Container* container() const { return mTask->editContainer(); }
  // The ids are read again at each call, so the index follows slides added or removed in the
  // meantime.
  SlideModel* slide(int index) const {
    return container()->getContent<SlideModel>(slides(*mTask).at(index));
  }
  /// setData with no receiver, then the trigger.
  void start(const ExportServicesInterface::ExportFileNames& names,
             PresentationProfilModel profile = PresentationProfilModel(),
             float ratio = 16.f / 9.f) {
    // Setting the data already creates the media folder, but the capture only begins with the
    // trigger.
    mAction->setData(container(), mTask->getPresentationModel(), names, std::move(profile), ratio,
                     nullptr, nullptr, nullptr);
    mAction->trigger();
  }
  void start(const QString& document, PresentationProfilModel profile = PresentationProfilModel(),
             float ratio = 16.f / 9.f) {
    // The first name is the document asked for. The second, when given, is where it is really
    // written; left empty, as here, the first serves for both.
    start(ExportServicesInterface::ExportFileNames(document, QString()), std::move(profile), ratio);
  }
  /// A colour bucket of the slide's colours content.
  kv::client::ColorBucketModel* addBucket(SlideModel& target, const QString& name, int state,
                                          const QColor& color) {
    auto* bucket = new kv::client::ColorBucketModel();
    bucket->setName(name);
    bucket->setVisualState(state);
    bucket->setColor(color);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a pointer.
    EXPECT_TRUE(container()->addContent(bucket, nullptr, true));
    container()->getContent<kv::client::ColorsModel>(target.getColorsId())
        ->push_back(bucket->getContentId());
    return bucket;
  }
  /// Frames, with the event loop run between them, until the capture ends.
  void runToTheEnd() {
    // Running the event loop delivers queued solver signals, which frames alone do not. The bound
    // of 100 keeps a capture that never settles from hanging the test, so callers check mFinished
    // afterwards.
    for (int frame = 0; frame < 100 && mExports.frame(); ++frame) querytest::PumpQueued();
  }
  /// Gives a group's solver a context and a backend that answers at once.
  void settle(kv::client::ObjectGroupModel& group) {
    // Without a backend that answers, the capture would wait for this group, as
    // WaitsForEverySolverOfTheSlide shows.
    group.initializeVisualContext(&mConf, nullptr);
    querytest::Attach<querytest::FakeSolverImplementation>(*group.editFilterSolver(),
                                                           querytest::Completion::Immediate);
  }
  kv::client::LegendModel* legend(SlideModel& target) const {
    return container()->getContent<kv::client::LegendModel>(target.getLegendId());
  }

  // Removed with all its contents at the end of the test, so the exports need no cleaning up.
  QTemporaryDir mDir;
  kv::client::ConfContext mConf;
  kv::client::PresentationTask* mTask = nullptr;
  PresentationExportAction* mAction = nullptr;
  int mFinished = 0;
  int mCanceled = 0;
};

TEST_F(PresentationExportTest, TheLibraryOwnsTheActionAndHandsOutTheProfileKind) {
  EXPECT_EQ(mAction->text(), "Export presentation");
  const kv::client::SuffixesAndDescription format =
      mExports.getSuffixesAndDescription("Format_Presentation_JSON");
  EXPECT_EQ(format.mSuffixes, QStringList{"json"});
  EXPECT_EQ(format.mShortDescription, "JSON JavaScript Object Notation");
  EXPECT_EQ(format.mLongDescription, "JSON JavaScript Object Notation (ECMA-404)");

  // The builders are handed out as raw pointers that belong to the caller, hence the loop that
  // deletes them. The models they create are owned here too.
  kv::asset::TaskInterface::tExportProfilBuilders builders;
  mLibrary->getExportProfilBuilders(builders);
  // Data package, presentation then annotations, each builder making its
  // own kind.
  ASSERT_EQ(builders.size(), 3u);
  EXPECT_EQ(builders[0].first, kv::client::DatapackageProfilModel::cProfilType);
  EXPECT_EQ(builders[1].first, PresentationProfilModel::cProfilType);
  EXPECT_EQ(builders[2].first, kv::client::MetaAnnotationProfilModel::cProfilType);
  std::unique_ptr<kv::client::ExportProfilModelInterface> package(
      builders[0].second->createProfilModel());
  std::unique_ptr<kv::client::ExportProfilModelInterface> presentation(
      builders[1].second->createProfilModel());
  std::unique_ptr<kv::client::ExportProfilModelInterface> annotations(
      builders[2].second->createProfilModel());
  EXPECT_TRUE(dynamic_cast<kv::client::DatapackageProfilModel*>(package.get()));
  EXPECT_TRUE(dynamic_cast<PresentationProfilModel*>(presentation.get()));
  EXPECT_TRUE(dynamic_cast<kv::client::MetaAnnotationProfilModel*>(annotations.get()));
  for (auto& [type, builder] : builders) delete builder;

  // Destroying the library has to take back both the action and the format. mAction dangles from
  // here on and must not be used.
  mLibrary.reset();
  EXPECT_EQ(mCommon.mManager.getActionByName("PresentationExportAction"), nullptr);
  EXPECT_FALSE(mExports.getRegisteredFormats().count("Format_Presentation_JSON"));
}

TEST_F(PresentationExportTest, ThreeSlidesAreCapturedInOrderThenDescribed) {
  addSlide(*mTask);
  addSlide(*mTask);
  start(path("deck.json"));
  // The media folder stands next to the document and takes its name with the dot turned into an
  // underscore.
  EXPECT_EQ(mAction->getScreenshotOutputPath(), path("deck_json"));
  EXPECT_TRUE(mExports.mUpdaterInstalled);
  // Three screenshots and the two steps between them that finish one slide and apply the next make
  // five frames.
  EXPECT_EQ(mExports.runFrames(), 5);
  EXPECT_FALSE(mExports.mFailed);

  ASSERT_EQ(mExports.mShots.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& shot = mExports.mShots[i];
    EXPECT_EQ(shot.path, path("deck_json/slide_%1.png").arg(i));
    EXPECT_TRUE(QFileInfo::exists(shot.path));
    EXPECT_EQ(shot.width, 1920);
    EXPECT_EQ(shot.height, 1080);
    EXPECT_EQ(shot.constraint, 0);
  }
  // After each image, then once more when the document is written.
  const std::vector<float> progress{0.f, 1.f / 3, 2.f / 3, 1.f, 1.f};
  ASSERT_EQ(mGui.mProgress.size(), progress.size());
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_FLOAT_EQ(mGui.mProgress[i], progress[i]);
  // Status 2 is set when the capture starts and 0 when the viewer is idle again.
  EXPECT_EQ(mGui.mStatuses, (std::vector<int>{2, 0}));
  EXPECT_EQ(mFinished, 1);
  EXPECT_EQ(mCanceled, 0);
  EXPECT_FALSE(mExports.mUpdaterInstalled);
  EXPECT_EQ(mExports.callback(), nullptr);

  const QJsonDocument document = QJsonDocument::fromJson(ReadFile(path("deck.json")));
  ASSERT_TRUE(document.isObject());
  // The document holds names without directories: the folder's name once, and each image relative
  // to that folder.
  EXPECT_EQ(document["mediafoldername"].toString(), "deck_json");
  EXPECT_EQ(document["slides"][2]["imgpath"].toString(), "slide_2.png");
  // Each slide was made the active state in turn.
  EXPECT_TRUE(mContext.mCalls.contains("visual " + slides(*mTask).at(2)));
}

// Constraint 0 takes the profile's size as it is, 1 keeps the width and derives the height from
// the ratio, and 2 keeps the height and derives the width. A ratio that is zero, negative,
// infinite or not a number is ignored.
TEST_F(PresentationExportTest, CaptureSizeTable) {
  struct Case {
    PresentationProfilModel profile;
    float ratio;
    int width;
    int height;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // As a float, 8/7 lies slightly above its exact value, so 1920 divided by it falls just short of
  // 1680 and is cut to 1679. With the height kept, 1000 times 8/7 is 1142.86, cut to 1142. A ratio
  // of 1/2e9 would ask for a height of about 3.84e12, far past an int. The magnitude of the
  // smallest int is one more than the largest int, so that row expects the largest.
  const Case cases[] = {
      {Profile(1920, 1080, 1), 16.f / 9.f, 1920, 1080},
      // The document says 1679: the screenshot is asked at that, not at the
      // 1678 the ratio of 1920 x 1679 gives back.
      {Profile(1920, 1080, 1), 8.f / 7.f, 1920, 1679},
      {Profile(1920, 1000, 2), 8.f / 7.f, 1142, 1000},
      {Profile(800, 600, 0), 16.f / 9.f, 800, 600},
      {Profile(800, 600, 1), 0.f, 800, 600},
      {Profile(800, 600, 1), -2.f, 800, 600},
      {Profile(800, 600, 2), nan, 800, 600},
      {Profile(800, 600, 1), std::numeric_limits<float>::infinity(), 800, 600},
      // A side past an int keeps the profile's size; the most negative
      // width is taken at its largest magnitude.
      {Profile(1920, 1080, 1), 1.f / 2e9f, 1920, 1080},
      {Profile(1920, 1080, 2), 2e9f, 1920, 1080},
      {Profile(std::numeric_limits<int>::min(), 600, 0), 1.f, std::numeric_limits<int>::max(), 600},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A name of its own for each row gives each export its own document and media folder.
    const QString document = path(QStringLiteral("size%1.json").arg(index++));
    mExports.mShots.clear();
    start(document, c.profile, c.ratio);
    mExports.runFrames();
    ASSERT_EQ(mExports.mShots.size(), 1u) << c.ratio;
    EXPECT_EQ(mExports.mShots[0].width, c.width) << c.ratio;
    EXPECT_EQ(mExports.mShots[0].height, c.height) << c.ratio;
    // The size is already worked out, so the screenshot is asked without a constraint that could
    // change it once more.
    EXPECT_EQ(mExports.mShots[0].constraint, 0);
    const QJsonDocument written = QJsonDocument::fromJson(ReadFile(document));
    // Image and document have to agree on the size to the pixel.
    EXPECT_EQ(written["slides"][0]["imgwidth"].toInt(), c.width);
    EXPECT_EQ(written["slides"][0]["imgheight"].toInt(), c.height);
  }
}

// Every dot in the file name is replaced, not only the one before the suffix. The changed image
// extension is reported once and ignored, so the slide is still a PNG.
TEST_F(PresentationExportTest, MediaFolderAndImageSuffixFollowTheNames) {
  PresentationProfilModel profile;
  profile.editImageProfil().setCommandLineResultExtension("pdf");
  // Capturing starts before setData because the warning is logged there, ahead of the trigger.
  qztest::LogCapture log;
  mAction->setData(container(), mTask->getPresentationModel(),
                   ExportServicesInterface::ExportFileNames(path("my.deck.json"), QString()),
                   profile, 1.f, nullptr, nullptr, nullptr);
  EXPECT_EQ(mAction->getScreenshotOutputPath(), path("my_deck_json"));
  EXPECT_TRUE(QFileInfo(path("my_deck_json")).isDir());
  EXPECT_EQ(log.count("Changing extension of image export profile is not supported in "
                      "Presentation export"),
            1);
  mAction->trigger();
  mExports.runFrames();
  ASSERT_EQ(mExports.mShots.size(), 1u);
  // One slide keeps its path as built.
  EXPECT_EQ(mExports.mShots[0].path, path("my_deck_json/slide_0.png"));
}

TEST_F(PresentationExportTest, WaitsForEverySolverOfTheSlide) {
  SlideModel& target = *slide(0);
  kv::client::ConfContext conf;
  std::vector<querytest::FakeSolverImplementation*> backends;
  // Attached without the immediate mode, these backends answer only when complete() is called, so
  // the test decides when each group is ready.
  const auto track = [&](kv::client::ObjectGroupModel& group) {
    group.initializeVisualContext(&conf, nullptr);
    backends.push_back(
        querytest::Attach<querytest::FakeSolverImplementation>(*group.editFilterSolver()));
  };
  auto* visibility = container()->getContent<kv::client::VisibilityModel>(target.getVisibilityId());
  for (int i = 0; i < 2; ++i) {
    auto* layer = new kv::client::LayerModel();
    ASSERT_TRUE(container()->addContent(layer, nullptr, true));
    visibility->push_back(layer->getContentId());
    track(*layer);
  }
  track(*addBucket(target, "Pump", 3, Qt::red));

  start(path("deck.json"));
  // The start of the capture launches each solver exactly once.
  for (auto* backend : backends) EXPECT_EQ(backend->mStarts, 1);
  // One backend completes per round, after the frame. Even in the third round, with two of the
  // three answered, no screenshot may be taken.
  for (auto* backend : backends) {
    EXPECT_TRUE(mExports.frame());
    EXPECT_TRUE(mExports.mShots.empty());
    backend->complete();
  }
  // Ready, but their signals are still to come from the event loop.
  EXPECT_TRUE(mExports.frame());
  EXPECT_TRUE(mExports.mShots.empty());
  // The queued signals arrive here, and only the frame after that takes the screenshot.
  querytest::PumpQueued();
  EXPECT_TRUE(mExports.frame());
  EXPECT_EQ(mExports.mShots.size(), 1u);
}

// Two conditions have to be met in order: the annotations become ready, then the display reports
// an update. mDisplayUpToDate stays false throughout, so it is the signal that releases the
// screenshot.
TEST_F(PresentationExportTest, AStaleDisplayWaitsForItsUpdate) {
  mGui.mAnnotationsReady = false;
  mGui.mDisplayUpToDate = false;
  start(path("deck.json"));
  // An update before the slide is ready does not count.
  emit mGui.displayUpdated();
  EXPECT_TRUE(mExports.frame());
  mGui.mAnnotationsReady = true;
  // This frame sees the slide ready and the display stale. From now on an update counts.
  EXPECT_TRUE(mExports.frame());
  EXPECT_TRUE(mExports.mShots.empty());
  emit mGui.displayUpdated();
  EXPECT_TRUE(mExports.frame());
  EXPECT_EQ(mExports.mShots.size(), 1u);
}

// The limit is strict: the capture starts at 1000, still waits at 601000 and gives up at 601001,
// which is the 600001 ms named in the message. Giving up marks the export as failed, yet it emits
// finished and not canceled, and no document is written.
TEST_F(PresentationExportTest, ASlideThatDoesNotSettleEndsAfterTenMinutes) {
  mGui.mAnnotationsReady = false;
  start(path("deck.json"));
  qztest::LogCapture log;
  gNowMs += 600000;
  EXPECT_TRUE(mExports.frame());
  EXPECT_FALSE(mExports.mFailed);
  EXPECT_EQ(mFinished, 0);
  gNowMs += 1;
  EXPECT_FALSE(mExports.frame());
  EXPECT_TRUE(mExports.mFailed);
  EXPECT_EQ(mFinished, 1);
  EXPECT_TRUE(log.has(qz::CRITICAL, "",
                      "Presentation export error : Took more than 600001ms to synchronize filters"));
  EXPECT_EQ(mExports.callback(), nullptr);
  // The viewer is idle again and follows no capture.
  EXPECT_EQ(mGui.mStatuses.back(), 0);
  EXPECT_FALSE(mExports.mUpdaterInstalled);
  EXPECT_FALSE(QFileInfo::exists(path("deck.json")));
}

TEST_F(PresentationExportTest, CancelRemovesTheImagesWritten) {
  addSlide(*mTask);
  addSlide(*mTask);
  start(path("deck.json"));
  EXPECT_TRUE(mExports.frame()); // first screenshot
  EXPECT_TRUE(mExports.frame()); // done; second slide applied
  // Holds the second slide back, so that the cancel comes while one image is on disk and the next
  // is still awaited.
  mGui.mAnnotationsReady = false;
  EXPECT_TRUE(mExports.frame());
  ASSERT_TRUE(QFileInfo::exists(path("deck_json/slide_0.png")));
  mExports.cancel();
  EXPECT_EQ(mCanceled, 1);
  EXPECT_EQ(mFinished, 0);
  EXPECT_EQ(mExports.mShots.size(), 1u);
  // The folder goes as well, because it held nothing but the capture's own images.
  EXPECT_FALSE(QFileInfo::exists(path("deck_json")));
  EXPECT_EQ(mGui.mStatuses.back(), 0);
  // Without a callback there is no further frame to run.
  EXPECT_FALSE(mExports.frame());

  // A folder that holds something else stays.
  mGui.mAnnotationsReady = true;
  // The same target can be exported again after a cancel, and its folder is created anew.
  start(path("deck.json"));
  EXPECT_TRUE(mExports.frame());
  EXPECT_TRUE(mExports.frame());
  QFile other(path("deck_json/notes.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  mExports.cancel();
  EXPECT_FALSE(QFileInfo::exists(path("deck_json/slide_0.png")));
  EXPECT_TRUE(QFileInfo::exists(path("deck_json/notes.txt")));
}

// Three ways to end without an export. They share one fixture, so mStatuses must still be empty
// after the first two, and the pair 2, 0 at the end belongs to the empty presentation alone.
TEST_F(PresentationExportTest, RefusalsAndNothingToCapture) {
  mCommon.mCanExport2D = false;
  start(path("deck.json"));
  EXPECT_EQ(mGui.mStatus.last(), "Unauthorized operation: you cannot access this feature|0");
  EXPECT_FALSE(mExports.frame());
  EXPECT_TRUE(mGui.mStatuses.empty());
  mCommon.mCanExport2D = true;

  // Without file names nothing starts.
  start(ExportServicesInterface::ExportFileNames());
  EXPECT_TRUE(mGui.mStatuses.empty());

  // An empty presentation leaves the viewer idle again, without a signal.
  mTask->getPresentationModel()->remove(0);
  start(path("empty.json"));
  EXPECT_EQ(mGui.mStatuses, (std::vector<int>{2, 0}));
  EXPECT_EQ(mExports.callback(), nullptr);
  EXPECT_FALSE(mExports.mUpdaterInstalled);
  // Neither signal is sent, so a receiver cannot count on one when there was nothing to capture.
  EXPECT_EQ(mFinished + mCanceled, 0);
  EXPECT_FALSE(QFileInfo::exists(path("empty.json")));
}

TEST_F(PresentationExportTest, AnIdNamingNoSlideIsSkippedUnnumbered) {
  const QByteArray second = addSlide(*mTask);
  const QByteArray first = slides(*mTask).front();
  // Loading the list from a record puts an id that names no content between the two real slides.
  ASSERT_TRUE(mTask->getPresentationModel()->fromVariantMap(
      {{"orderedListVersion", 1},
       {"list", QVariantList{QString::fromUtf8(first), "no-such-slide", QString::fromUtf8(second)}}}));
  start(path("deck.json"));
  mExports.runFrames();
  ASSERT_EQ(mExports.mShots.size(), 2u);
  // The number counts captured slides, not list positions: the third entry becomes slide_1.
  EXPECT_EQ(mExports.mShots[1].path, path("deck_json/slide_1.png"));
  EXPECT_EQ(mFinished, 1);
}

// A slide's number is given for good: the first is removed after its screenshot, and the one that
// remains is still described as slide_1.png.
TEST_F(PresentationExportTest, ASlideRemovedDuringTheCaptureIsNotDescribed) {
  addSlide(*mTask);
  const QByteArray first = slides(*mTask).front();
  start(path("deck.json"));
  EXPECT_TRUE(mExports.frame());
  ASSERT_TRUE(container()->removeContent(first));
  mExports.runFrames();
  EXPECT_EQ(mFinished, 1);
  const QJsonDocument written = QJsonDocument::fromJson(ReadFile(path("deck.json")));
  ASSERT_EQ(written["slides"].toArray().size(), 1);
  EXPECT_EQ(written["slides"][0]["imgpath"].toString(), "slide_1.png");
}

// The second slide's camera disappears before its turn. The slide is captured all the same, with a
// null camera instead of a pointer to the deleted one.
TEST_F(PresentationExportTest, ACameraRemovedDuringTheCaptureIsNotHandedOn) {
  addSlide(*mTask);
  // The id is copied while the slide can still be asked for it.
  const QByteArray camera = slide(1)->getCameraId();
  start(path("deck.json"));
  EXPECT_TRUE(mExports.frame());
  ASSERT_EQ(mExports.mShots.size(), 1u);
  EXPECT_NE(mExports.mShots[0].camera, nullptr);
  ASSERT_TRUE(container()->removeContent(camera));
  mExports.runFrames();
  EXPECT_EQ(mFinished, 1);
  ASSERT_EQ(mExports.mShots.size(), 2u);
  EXPECT_EQ(mExports.mShots[1].camera, nullptr);
}

TEST_F(PresentationExportTest, AContainerDestroyedDuringTheCaptureEndsIt) {
  addSlide(*mTask);
  start(path("deck.json"));
  EXPECT_TRUE(mExports.frame()); // first screenshot
  EXPECT_TRUE(mExports.frame()); // done; second slide applied
  ASSERT_TRUE(QFileInfo::exists(path("deck_json/slide_0.png")));
  kv::asset::Container* removed = nullptr;
  // The session hands the container back instead of deleting it, so the delete that follows is the
  // moment the capture loses its data.
  ASSERT_TRUE(mSession.removeContainer(mTask->getContainerId(), &removed, nullptr));
  delete removed;
  mExports.runFrames();
  // As a cancel: no document, the images written so far and their folder go.
  EXPECT_EQ(mCanceled, 1);
  EXPECT_EQ(mFinished, 0);
  EXPECT_EQ(mGui.mStatuses.back(), 0);
  EXPECT_FALSE(QFileInfo::exists(path("deck_json")));
  EXPECT_EQ(mExports.callback(), nullptr);
  EXPECT_FALSE(mExports.mUpdaterInstalled);
  EXPECT_FALSE(QFileInfo::exists(path("deck.json")));
}

TEST_F(PresentationExportTest, DestroyingTheActionMidCaptureLeavesNoCallback) {
  addSlide(*mTask);
  // A separate action without a parent, so the test can delete it in the middle of a capture. The
  // counters are connected to mAction and do not see this one.
  auto* action = new PresentationExportAction(&mBundle, nullptr);
  action->setData(container(), mTask->getPresentationModel(),
                  ExportServicesInterface::ExportFileNames(path("deck.json"), QString()),
                  PresentationProfilModel(), 1.f, nullptr, nullptr, nullptr);
  action->trigger();
  EXPECT_TRUE(mExports.frame());
  ASSERT_NE(mExports.callback(), nullptr);
  // The export services outlive the action, so its destructor has to withdraw the callback and the
  // updater and set the viewer to idle. A callback left behind would run on a deleted object at
  // the next frame.
  delete action;
  EXPECT_EQ(mExports.callback(), nullptr);
  EXPECT_FALSE(mExports.mUpdaterInstalled);
  EXPECT_FALSE(mExports.frame());
  EXPECT_EQ(mGui.mStatuses.back(), 0);
}

// The document step.

TEST_F(PresentationExportTest, DocumentOfTwoSlidesByteForByte) {
  // Comparing bytes fixes what a parsed comparison would miss: keys in alphabetical order, no
  // white space, and the exact form of numbers and null.
  addSlide(*mTask);
  SlideModel& first = *slide(0);
  SlideModel& second = *slide(1);
  first.setName("Intro");
  first.setDescription("<b>Pump</b> room");
  second.setName("End");
  // Visual state 3 writes the colour and transparent false. State 2 writes a null colour and
  // transparent true, so Casing's blue does not appear. Both groups get a solver that answers, as
  // the capture waits for them.
  settle(*addBucket(first, "Pump", 3, Qt::red));
  settle(*addBucket(first, "Casing", 2, Qt::blue));
  kv::client::LegendModel& firstLegend = *legend(first);
  // Title and colours are shown but not the comment, so the expected legend has two parameter
  // objects and a plain "comment":false.
  firstLegend.setLegendConfiguration(kv::client::LegendModel::LEGEND_TITLE |
                                     kv::client::LegendModel::LEGEND_COLOR);
  kv::client::LegendModel::Parameters title;
  title.fontFamily = "DejaVu Sans";
  title.fontSize = 30;
  title.fontColor = QColor(0x11, 0x22, 0x33);
  // The alpha of 0x80 is not written: the expected text is #aabbcc.
  title.backgroundColor = QColor(0xaa, 0xbb, 0xcc, 0x80);
  title.anchors = kv::client::LegendModel::ANCHOR_TOP | kv::client::LegendModel::ANCHOR_LEFT;
  firstLegend.setParameters(kv::client::LegendModel::LEGEND_TITLE, title);
  // A slide without a legend still writes a legend object, with its three flags false and no
  // parameters.
  second.setLegendId(QByteArray());

  start(path("deck.json"));
  // The buckets' solvers send their signals through the event loop, so frames without pumping in
  // between would not get past the first slide.
  runToTheEnd();
  ASSERT_EQ(mFinished, 1);

  // No parameters are set for the colour part, so these are the defaults of the legend model.
  const QByteArray colorParameters =
      R"({"anchor":"left","backgroundcolor":"#ffffff","font":"Euclid Flex B","fontsize":22,)"
      R"("textcolor":"#000000"})";
  // Id and revision differ between runs and are taken from the container.
  const QByteArray expected =
      R"({"history":[],"id":")" + container()->getContainerId() + R"(","mediafoldername":"deck_json",)"
      R"("rev":")" + container()->getRevision().toUtf8() + R"(","slides":[)"
      R"({"colors":[{"color":"#ff0000","name":"Pump","transparent":false},)"
      R"({"color":null,"name":"Casing","transparent":true}],)"
      R"("description":"<b>Pump</b> room","descriptionraw":"Pump room","imgheight":1080,)"
      R"("imgpath":"slide_0.png","imgwidth":1920,"legend":{"colors":true,"colors_parameters":)" +
      colorParameters +
      R"(,"comment":false,"title":true,"title_parameters":{"anchor":"topleft",)"
      R"("backgroundcolor":"#aabbcc","font":"DejaVu Sans","fontsize":30,"textcolor":"#112233"}},)"
      R"("title":"Intro"},)"
      R"({"colors":[],"description":"","descriptionraw":"","imgheight":1080,"imgpath":"slide_1.png",)"
      R"("imgwidth":1920,"legend":{"colors":false,"comment":false,"title":false},"title":"End"}],)"
      R"("version":1})";
  const QByteArray written = ReadFile(path("deck.json"));
  // Compared as standard strings, so that a difference is printed as text.
  EXPECT_EQ(written.toStdString(), expected.toStdString());
  // Another parser reads it.
  EXPECT_TRUE(QJsonDocument::fromJson(written).isObject());
}

// The vertical word comes first and the horizontal one follows without a separator. When opposite
// flags are both set, top wins over bottom and left over right. Centre flags add no word, and
// "center" is written only when nothing else is left.
TEST_F(PresentationExportTest, LegendAnchorTable) {
  struct Case {
    int anchors;
    const char* name;
  };
  using L = kv::client::LegendModel;
  const Case cases[] = {
      {L::ANCHOR_BOTTOM | L::ANCHOR_RIGHT, "bottomright"},
      {0, "center"},
      {L::ANCHOR_VCENTER | L::ANCHOR_HCENTER, "center"},
      {L::ANCHOR_TOP | L::ANCHOR_BOTTOM, "top"},
      {L::ANCHOR_TOP | L::ANCHOR_RIGHT, "topright"},
      {L::ANCHOR_BOTTOM, "bottom"},
      {L::ANCHOR_LEFT | L::ANCHOR_RIGHT, "left"},
      {L::ANCHOR_RIGHT, "right"},
      {L::ANCHOR_BOTTOM | L::ANCHOR_LEFT, "bottomleft"},
  };
  // The title's parameters are written only when the legend shows a title, so without this there
  // would be no anchor to read.
  legend(*slide(0))->setLegendConfiguration(L::LEGEND_TITLE);
  int index = 0;
  for (const Case& c : cases) {
    L::Parameters parameters;
    parameters.anchors = c.anchors;
    legend(*slide(0))->setParameters(L::LEGEND_TITLE, parameters);
    const QString document = path(QStringLiteral("anchor%1.json").arg(index++));
    start(document);
    mExports.runFrames();
    const QJsonDocument written = QJsonDocument::fromJson(ReadFile(document));
    EXPECT_EQ(written["slides"][0]["legend"]["title_parameters"]["anchor"].toString(), c.name)
        << c.anchors;
  }
}

/// With a post-export program that records its arguments.
class PresentationPostExportTest : public PresentationExportTest {
protected:
  // In the command line, %s stands for the document asked for and %o for the file really written.
  PresentationProfilModel withCommand(const QByteArray& format = "Format_Presentation_JSON") const {
    PresentationProfilModel profile;
    profile.setFormatName(format);
    profile.setCommandLineTemplate(mRecorder.program() + " %s %o");
    return profile;
  }
  // Base class members are constructed first, so mDir already exists when this initializer runs.
  tasklibtest::ArgumentRecorder mRecorder{mDir.path()};
};

TEST_F(PresentationPostExportTest, PathsGoWholeIntoTheirArguments) {
  // The name holds quotes and spaces that would split it into several arguments if the paths were
  // put into the template before it is cut into words.
  const QString requested = path("x\" --evil \"y.json");
  const QString written = path("out.json");
  qztest::LogCapture log;
  start(ExportServicesInterface::ExportFileNames(requested, written), withCommand());
  mExports.runFrames();
  EXPECT_EQ(mFinished, 1);
  // The recorder writes one bracketed line per argument, so exactly two lines show that each path
  // arrived whole.
  EXPECT_EQ(mRecorder.recorded(), "[" + requested.toUtf8() + "]\n[" + written.toUtf8() + "]\n");
  EXPECT_TRUE(QFileInfo::exists(written));
  // The log puts plain quotes around the paths and does not escape those inside, so this text is
  // for reading and is not the command as it was started.
  EXPECT_TRUE(log.has(qz::DEBUG, "export",
                      ("Start post export " + mRecorder.program() + " \"" + requested + "\" \"" +
                       written + "\"")
                          .toStdString()));
}

// Each row ends as canceled and failed, with the same status message, but the post-export command
// differs: it still runs for the ODP format, for which no document is written, and does not run
// when writing the JSON document fails.
TEST_F(PresentationPostExportTest, FailuresOfTheDocumentStep) {
  struct Case {
    const char* name;
    QByteArray format;
    QString target;
    bool commandRuns;
    const char* log;
  };
  // A directory under the document's name makes opening it for writing fail. /dev/full, a Linux
  // device, can be opened but refuses each write for lack of space.
  QDir().mkpath(path("folder.json"));
  const Case cases[] = {
      {"odp", "Format_Presentation_ODP", path("deck.json"), true, nullptr},
      {"not a file", "Format_Presentation_JSON", path("folder.json"), false, "Cannot open '"},
      {"full disk", "Format_Presentation_JSON", "/dev/full", false, nullptr},
  };
  for (const Case& c : cases) {
    // The rows share one fixture, so the traces of the row before are cleared first.
    mRecorder.clear();
    mCanceled = mFinished = 0;
    mGui.mStatus.clear();
    qztest::LogCapture log;
    start(ExportServicesInterface::ExportFileNames(c.target, QString()), withCommand(c.format));
    mExports.runFrames();
    EXPECT_EQ(mCanceled, 1) << c.name;
    EXPECT_EQ(mFinished, 0) << c.name;
    EXPECT_TRUE(mExports.mFailed) << c.name;
    EXPECT_EQ(mGui.mStatus.value(0), "Cannot export presentation|0") << c.name;
    if (c.log) {
      EXPECT_TRUE(log.has(qz::WARNING, "", (c.log + c.target + "' for writing").toStdString()))
          << c.name;
    }
    if (c.commandRuns) {
      // Two lines stand for two arguments: %o is filled in even though no document was written.
      EXPECT_EQ(mRecorder.recorded().count('\n'), 2) << c.name;
      EXPECT_FALSE(QFileInfo::exists(c.target)) << c.name;
    } else {
      // Queued events run before the check, so a command started late would be noticed.
      querytest::PumpQueued();
      EXPECT_FALSE(QFileInfo::exists(mRecorder.recordPath())) << c.name;
    }
  }
}

// The panel's export button.

TEST_F(PresentationExportTest, PanelExportsThroughTheSaveDialog) {
  exporttest::ExportEnvironment environment;
  // The account folder is emptied before the database is made, so that nothing stored by an
  // earlier run is found in it.
  QDir(kv::client::AccountDatabase::GetAccountFolderPath()).removeRecursively();
  kv::client::AccountDatabase accounts;
  mCommon.mAccounts = &accounts;
  mCommon.mAccountId = QString::fromLatin1(kv::client::AccountItem::kLocalId);
  ASSERT_TRUE(accounts.editAccount(mCommon.mAccountId));

  // The manager knows the presentation kind from the library; its current
  // profile gives the slide size.
  kv::client::ExportProfilManager* profiles = mExports.editExportProfilManager();
  // The manager needs the library's builders before it can turn the stored map below into a
  // presentation profile.
  profiles->initializeExportProfilBuilders(nullptr, mLibrary.get());
  PresentationProfilModel stored = Profile(640, 480, 0);
  stored.setProfileName("Small");
  profiles->appendProfil(stored.toQVariantMap(), true);
  profiles->setCurrentProfilModel(PresentationProfilModel::cProfilType, profiles->getProfilModels().back());

  // The panel's parent is what the export disables; the task keeps
  // owning the panel.
  QWidget host;
  mTask->setTaskActive(true);
  kv::client::PresentationContainer* panel = mTask->getPanel();
  panel->setParent(&host);
  // Detaches the panel before the host is destroyed. A QWidget deletes its children, but the task
  // owns this panel. The order of declaration matters: this object comes after the host and is
  // therefore destroyed first.
  const std::unique_ptr<QWidget, void (*)(QWidget*)> release(panel,
                                                             [](QWidget* w) { w->setParent(nullptr); });
  auto* button = panel->findChild<QPushButton*>("exportSlideShowButton");

  // Cancelled: nothing stored, nothing started.
  exporttest::AnswerSaveDialog(QString());
  button->click();
  EXPECT_TRUE(accounts.editAccount(mCommon.mAccountId)->getCustomPath("lastExportDirectory").isEmpty());
  EXPECT_EQ(mExports.callback(), nullptr);

  exporttest::AnswerSaveDialog(path("deck.json"));
  button->click();
  // Only the folder of the chosen file is remembered, not the file itself.
  EXPECT_EQ(accounts.editAccount(mCommon.mAccountId)->getCustomPath("lastExportDirectory"),
            mDir.path());
  // The panel's parent stays disabled while the capture runs and is enabled again however it ends,
  // by finishing or by a cancel.
  EXPECT_FALSE(host.isEnabled());
  mExports.runFrames();
  ASSERT_EQ(mExports.mShots.size(), 1u);
  EXPECT_EQ(mExports.mShots[0].width, 640);
  EXPECT_EQ(mExports.mShots[0].height, 480);
  EXPECT_TRUE(QFileInfo::exists(path("deck.json")));
  EXPECT_TRUE(host.isEnabled());

  // A second export is told to the panel once.
  exporttest::AnswerSaveDialog(path("again.json"));
  button->click();
  mExports.cancel();
  // A connection left over from the first export would show this message twice.
  EXPECT_EQ(mGui.mStatus.count("Presentation export canceled|1750"), 1);
  EXPECT_TRUE(host.isEnabled());
  mTask->setTaskActive(false);
}

} // namespace
