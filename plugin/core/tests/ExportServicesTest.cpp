/*
 * Runs the export services inside a started viewer, with dialogs, toasts and the hierarchy source
 * replaced by recorders the tests control. A 3D export goes from exportItems to a job on the
 * export thread, which waits until the hierarchy table answers; frame updates then notice the end
 * and show one toast. Screenshots go through a recording action and finish with a signal. Tests
 * hold an export in mid-flight simply by not answering the table, which makes cancelling and
 * overlapping requests repeatable. The remaining tests check naming, picture size and colour
 * buffers directly.
 */
#include "ExportThreadFixture.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <Drawing/DrawingController.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/MaterialManager.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <Wm4/ColorRGBA.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::ExportServices;
using kv::client::ExportServicesInterface;
using exportthreadtest::HierarchyTable;
using exportthreadtest::Leaf;

// One recorded notification; the tests compare all three values, since success and failure differ
// in button and duration as well as in text.
struct Toast {
  QString text;
  bool openButton;
  int durationMs;
};

// The export services with the dialogs answered and the toasts recorded.
class AnsweredServices : public ExportServices {
public:
  using ExportServices::ExportServices;
  // The answer given to the folder dialog.
  QString folder;
  int folderDialogs = 0;
  QStringList errorMessages;
  /// The profile types of the save dialogs asked, which are all cancelled.
  QStringList saveDialogs;
  std::vector<Toast> toasts;

protected:
  QString askFolder(const QString&) override {
    ++folderDialogs;
    return folder;
  }
  // Empty file names are what the services take as a cancelled dialog, so a single item exports
  // only if the test names its files beforehand.
  ExportFileNames askSaveFileNames(const QString&, const QString& profilType, QString&) override {
    saveDialogs << profilType;
    return {};
  }
  // Only the title is kept; the details are checked through the log.
  void showScreenshotErrors(const QString& title, const QString&) override { errorMessages << title; }
  void showToast(const QString& text, bool openButton, int durationMs) override {
    toasts.push_back({text, openButton, durationMs});
  }
};

// The screenshot action with its rendering left out: the batch's calls
// are recorded and each trigger reports the screenshot finished, with
// errors for the paths listed in `failing` (the rendering has tests of its
// own).
class RecordingScreenshotAction : public kv::client::ScreenshotAction {
  Q_OBJECT
public:
  explicit RecordingScreenshotAction(kal::qzDMIApplication* application) : ScreenshotAction(application) {}
  void setScreenshotParameters(int width, int height, const QString&,
                               const kv::client::ExportServicesInterface::ExportFileNames& names, bool,
                               const qz::qzCamera*, bool, const Wm4::ColorRGBA&, const QByteArray& drawingId,
                               bool) override {
    // Size, path and drawing id are appended together, so the same index in the three lists
    // belongs to the same screenshot.
    sizes.push_back({width, height});
    paths << names.getFilePathToExport();
    drawingIds << drawingId;
  }
  void cancelScreenshot() override { ++cancels; }
  void resetBomRetriever() override { ++bomResets; }
  void onTriggered() override {
    // The overlay state is sampled at the moment of the trigger, because it is switched back after
    // the batch and could not be observed later.
    kv::KevranePlugin* plugin = kv::KevranePlugin::FromApplication(application());
    kv::client::GuiServices* gui = plugin ? plugin->editGuiServices() : nullptr;
    if (kv::drawing::controller::DrawingController* overlay = gui ? gui->getDrawingController() : nullptr)
      overlayShown.push_back(overlay->isOverlayEnabled());
    // Looks at the last recorded path, so the parameters must have been set before the action is
    // triggered. Emitting here directly makes the screenshot end within the trigger itself.
    emit screenshotFinished(false, failing.contains(paths.back()));
  }

  std::vector<std::pair<int, int>> sizes;
  QStringList paths;
  QStringList failing;
  QList<QByteArray> drawingIds;
  std::vector<bool> overlayShown;
  int cancels = 0;
  int bomResets = 0;
};

// Export callback that counts its runs. The data pointer must refer to an int that outlives the
// export.
bool CountCall(bool, bool, void* data, bool&) {
  ++*static_cast<int*>(data);
  return true;
}

// The started plug-in with the right to export in 3D, and export services
// over a hierarchy table.
struct ExportingViewer {
  // Leaves services null when the viewer did not start, which is why each test asserts viewer.ok
  // before touching anything else.
  ExportingViewer() {
    if (!viewer.ok) return;
    kv::client::CommonServices* common = viewer.plugin->editCommonServices();
    // The build carries the tag "t" and the user tags below name the same "t" for 3D and 2D
    // export; both are set before the user rights are switched on.
    of::ofBuildProperties build;
    build.initFromJson(R"({"projectid":"p","tags":["t"]})");
    common->setBuildProperties(build);
    common->setUserTags({QStringLiteral("export3d:t"), QStringLiteral("export2d:t")});
    common->setUserRights(true);
    // MakeTableThread also sets the table pointer, through which the tests later supply rows and
    // read requests.
    services = std::make_unique<AnsweredServices>(
        viewer.viewer, exportthreadtest::MakeTableThread(viewer.viewer, table, &retriever));
    // Points the cache at a temporary directory before the jobs are reset, so the tests stay out
    // of the user's own cache.
    viewer.viewer.getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), cache.path());
    services->resetJobs();
    profil.setFormatName("Format_3D_OBJ");
    profil.setSimplification(0);
    services->folder = folder.path();
  }
  // Runs frames until the export ends (a toast is shown), answering the
  // hierarchy requests.
  void followExport() {
    // The toast is the only exit, so call this only for an export that was really queued. Each
    // round answers pending requests, delivers queued events, runs one frame and then sleeps
    // briefly to let the export thread work.
    while (services->toasts.empty()) {
      table->answer();
      QCoreApplication::processEvents();
      services->onFrameUpdate();
      qz::qzThread::msleep(2);
    }
  }
  // Sorted by name, so the result can be compared with a fixed list.
  QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

  // Members are destroyed in reverse order: the services go before the retriever and the viewer
  // they were built on. Keep this order when adding members.
  lumerisplugintest::StartedViewer viewer;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  HierarchyTable* table = nullptr;
  std::unique_ptr<AnsweredServices> services;
  kv::client::GeometricProfilModel profil;
  QTemporaryDir folder;
  QTemporaryDir cache;
};

// Every item refers to part instance 7 of the build, the one that Leaf(7) describes, and carries
// no file names, so the services have to ask for them.
std::vector<ExportServicesInterface::tExportItem> Items(int count) {
  std::vector<ExportServicesInterface::tExportItem> items(count);
  for (auto& item : items) item.mPartInstances.insert(kv::BuildSource, 7);
  return items;
}

// Starts the export of one part into "a.obj" of the viewer's folder and
// waits until its job asks for the hierarchy, which the table holds back.
void StartHeldExport(ExportingViewer& v, int* calls) {
  v.table->rows = {Leaf(7)};
  auto named = Items(1);
  // With the name given beforehand no save dialog is needed, and the export starts at once.
  named[0].mGeometryFileNames = ExportServicesInterface::ExportFileNames(v.folder.filePath("a.obj"), {});
  // A null counter means that no callback is registered. The loop below returns once the job's
  // request has reached the table, so the caller knows the job is running and not merely queued.
  v.services->exportItems(named, &v.profil, nullptr, false, calls ? &CountCall : nullptr, calls);
  while (v.table->requests.empty()) qz::qzThread::msleep(2);
}

TEST(LumerisPluginExportServices, UniqueBaseNames) {
  // The list is updated by each call, so the cases depend on their order. "Left" first becomes
  // "Left (1)" because Left.stp exists; that name is then taken too, and the second "Left" becomes
  // "Left (2)". The same happens to "Unnamed" after the empty name has claimed it.
  QStringList existing{QStringLiteral("Left.stp")};
  const QStringList stp{QStringLiteral("stp")};
  const struct {
    const char* name;
    const char* base;
  } cases[] = {{"Left", "Left (1)"}, {"Left", "Left (2)"}, {"", "Unnamed"}, {"a/b:c", "a_b_c"}, {"Unnamed", "Unnamed (1)"}};
  for (const auto& c : cases)
    EXPECT_EQ(ExportServices::makeUniqueBaseName(QString::fromUtf8(c.name), existing, stp), c.base) << c.name;

  // With two files a base name is free only when neither file exists.
  QStringList both{QStringLiteral("Part.json")};
  // Part.stp would be free, but Part.json is not, so both files move on to "Part (1)" and keep a
  // common base name.
  EXPECT_EQ(ExportServices::makeUniqueBaseName("Part", both, {"stp", "json"}), "Part (1)");
  EXPECT_TRUE(both.contains("Part (1).stp") && both.contains("Part (1).json"));
}

TEST(LumerisPluginExportServices, BuildIdPrefixIsTheLittleEndianCrc) {
  // The CRC-32 of "abc" is 0x352441c2; written lowest byte first, its bytes are c2 41 24 35.
  EXPECT_EQ(ExportServices::buildIdInstancePrefix("abc"), "id_c2412435_");
}

TEST(LumerisPluginExportServices, SeveralItemsGoToTheChosenFolderAndTheSuccessIsToldOnce) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  v.table->rows = {Leaf(7)};
  // An empty file already occupies the default name, so the two unnamed items must become (1) and
  // (2) and leave this one in place.
  QFile existing(v.folder.filePath("Unnamed.obj"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  int calls = 0;
  v.services->exportItems(Items(2), &v.profil, nullptr, false, &CountCall, &calls);
  EXPECT_EQ(v.services->folderDialogs, 1);
  v.followExport();
  EXPECT_EQ(v.files(), (QStringList{"Unnamed (1).obj", "Unnamed (2).obj", "Unnamed.obj"}));
  ASSERT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.services->toasts[0].text, "Export successful");
  EXPECT_TRUE(v.services->toasts[0].openButton);
  EXPECT_EQ(v.services->toasts[0].durationMs, 3500);
  EXPECT_EQ(calls, 1);
  // One more frame after the end must neither repeat the toast nor run the callback again.
  v.services->onFrameUpdate();
  EXPECT_EQ(calls, 1) << "the callback runs once";
  EXPECT_EQ(v.services->toasts.size(), 1u);
}

TEST(LumerisPluginExportServices, FailedJobEndsTheExportWithTheFailureToast) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  // No hierarchy row: the job fails.
  int calls = 0;
  qztest::LogCapture log;
  v.services->exportItems(Items(2), &v.profil, nullptr, false, &CountCall, &calls);
  v.followExport();
  // Two items were requested but only one error is logged: the first failure ends the whole
  // export.
  EXPECT_EQ(log.count("Export job return an error"), 1);
  ASSERT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.services->toasts[0].text, "Your export procedure has failed; ");
  EXPECT_FALSE(v.services->toasts[0].openButton);
  EXPECT_EQ(v.services->toasts[0].durationMs, 2500);
  // The callback belongs to success only.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(v.files().isEmpty()) << "the second job was dropped";
}

TEST(LumerisPluginExportServices, NewExportCancelsTheRunningOne) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  v.table->rows = {Leaf(7)};
  int first = 0, second = 0;
  // This first request has no file name and its save dialog is cancelled, so it must not disturb
  // the counter shared with the next request.
  v.services->exportItems(Items(1), &v.profil, nullptr, false, &CountCall, &first);
  EXPECT_TRUE(v.services->toasts.empty()) << "one item, save dialog cancelled: nothing queued";
  auto named = Items(1);
  named[0].mGeometryFileNames = ExportServicesInterface::ExportFileNames(v.folder.filePath("a.obj"), {});
  v.services->exportItems(named, &v.profil, nullptr, false, &CountCall, &first);
  while (v.table->requests.empty()) qz::qzThread::msleep(2);
  // By now the job for a.obj is waiting on the table, so the new request meets a running export.
  named[0].mGeometryFileNames = ExportServicesInterface::ExportFileNames(v.folder.filePath("b.obj"), {});
  v.services->exportItems(named, &v.profil, nullptr, false, &CountCall, &second);
  // The waiting hierarchy request has to be withdrawn, or the old job would stay blocked on it.
  EXPECT_EQ(v.table->cancelled, 1);
  v.followExport();
  EXPECT_EQ(v.files(), QStringList{"b.obj"});
  // A cancelled export does not run its callback, even though the export that replaced it
  // succeeds.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(LumerisPluginExportServices, NewExportStoppedAtItsNamesEndsTheRunningOneWithoutASuccess) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  int first = 0, second = 0;
  StartHeldExport(v, &first);
  // The save dialog of the new export is cancelled: nothing new runs.
  v.services->exportItems(Items(1), &v.profil, nullptr, false, &CountCall, &second);
  // The running export is cancelled even though the new one stops at its file name.
  EXPECT_EQ(v.table->cancelled, 1);
  // A few frames are run by hand, since followExport would wait for a toast that must not come
  // here.
  for (int frame = 0; frame < 3; ++frame) {
    QCoreApplication::processEvents();
    v.services->onFrameUpdate();
  }
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(v.services->toasts.empty()) << v.services->toasts.front().text.toStdString();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(v.files().isEmpty());
  // The application status must return to idle although no toast closes the export.
  EXPECT_EQ(v.viewer.viewer.getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
}

TEST(LumerisPluginExportServices, OneItemAsksForTheMetadataNameFirstAndACancelQueuesNothing) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  kv::client::MetadataProfilModel metadata;
  v.services->exportItems(Items(1), &v.profil, &metadata, false, nullptr, nullptr);
  // Both profiles are given, yet just one dialog is recorded: cancelling the metadata name also
  // skips the question for the geometry name.
  EXPECT_EQ(v.services->saveDialogs, QStringList{kv::client::MetadataProfilModel::cProfilType});
  EXPECT_EQ(v.services->folderDialogs, 0);
  v.services->onFrameUpdate();
  EXPECT_TRUE(v.services->toasts.empty());
  EXPECT_TRUE(v.table->requests.empty());
}

TEST(LumerisPluginExportServices, QuoteInTheMetadataPathRefusesItsCommandWhenTheGeometryPathIsPlain) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  v.table->rows = {Leaf(7)};
  // Substituted in quotes, this folder would hand the command an option.
  const QString quoted = v.folder.filePath(QStringLiteral("a\" --option \"b"));
  ASSERT_TRUE(QDir().mkpath(quoted));
  kv::client::MetadataProfilModel metadata;
  // The template's %s receives the metadata path in double quotes; the command built further down
  // has the same form.
  metadata.setCommandLineTemplate(QStringLiteral("/bin/true %s"));
  auto named = Items(1);
  named[0].mMetadataFileNames = ExportServicesInterface::ExportFileNames(quoted + "/x.csv", {});
  // The geometry path has no quote, so the refusal can only come from the metadata path.
  named[0].mGeometryFileNames = ExportServicesInterface::ExportFileNames(v.folder.filePath("x.obj"), {});
  qztest::LogCapture log;
  v.services->exportItems(named, &v.profil, &metadata, false, nullptr, nullptr);
  v.followExport();
  const std::string command = "/bin/true \"" + (quoted + "/x.csv").toStdString() + "\"";
  EXPECT_EQ(log.count("Fail to start post process " + command), 1);
  EXPECT_EQ(log.count("Start post export " + command), 1) << "the metadata file was written";
  // The refused command fails the whole export, although the metadata file itself was written.
  ASSERT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.services->toasts[0].text, "Your export procedure has failed; ");
}

TEST(LumerisPluginExportServices, CompositeFormatSplitsStructureAndLeafExtensions) {
  ExportingViewer v;
  ASSERT_TRUE(v.viewer.ok);
  v.table->rows = {Leaf(7)};
  // The format names two parts: the structure file takes its extension from the chosen name,
  // plmxml, while the leaves are written as jt.
  v.profil.setFormatName("Format_3D_STEP+JT");
  auto named = Items(1);
  named[0].mGeometryFileNames = ExportServicesInterface::ExportFileNames(v.folder.filePath("part.plmxml"), {});
  qztest::LogCapture log;
  v.services->exportItems(named, &v.profil, nullptr, false, nullptr, nullptr);
  v.followExport();
  EXPECT_TRUE(log.has(qz::DEBUG, "export", "Starting export, jt, plmxml"));
}

TEST(LumerisPluginExportServices, ColourBuffersCountFromOneUntilAnIdleClearAndLeaveTheDisplaysMaterials) {
  lumerisplugintest::StartedViewer v(false, {{"engine", "software"}});
  ASSERT_TRUE(v.ok);
  kv::client::MaterialManager* materials = v.plugin->editKevraneDisplay()->editMaterialManager();
  // The pick material may not exist yet, and the test needs a named one to compare against.
  if (materials->findMaterialState(materials->getPickMaterialId()) == nullptr) materials->createNamedMaterials();
  materials->setMaxGeometryInstanceId(0);
  // Instance 0 is given the pick material, so the display has a material in use when the colour
  // buffers are made.
  materials->setInstanceMaterial(0, std::uint16_t(materials->getPickMaterialId().mId));
  const qz::qzMaterialState* shown = materials->findMaterialState(materials->getPickMaterialId());
  ASSERT_NE(shown, nullptr);
  // Copied as a string, because the check needs the name from before the buffers were created.
  const std::string shownName = shown->GetName();

  QTemporaryDir cache, folder;
  v.viewer.getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), cache.path());
  HierarchyTable* table = nullptr;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  auto thread = exportthreadtest::MakeTableThread(v.viewer, table, &retriever);
  // The thread is reset before the first buffer, the state from which numbering starts at 1.
  thread->reset();
  EXPECT_EQ(thread->createColourBuffer(), 1);
  EXPECT_EQ(thread->createColourBuffer(), 2);
  EXPECT_EQ(shown->GetName(), shownName) << "the snapshot names its own copies";

  // A job waiting for its hierarchy keeps the buffers.
  auto job = std::make_unique<kv::client::ExportThread::ExportJob>();
  job->partInstances.insert(kv::BuildSource, 7);
  // The job refers to the second buffer, and the table is never answered, so it stays pending
  // until clearJobs.
  job->colourBufferId = 2;
  thread->addJob(std::move(job));
  while (table->requests.empty()) qz::qzThread::msleep(2);
  // This clear comes while the job is pending and must do nothing: the next buffer is 3, not 1.
  // After clearJobs the same call takes effect and numbering starts over.
  thread->clearColourBuffers();
  thread->clearJobs();
  EXPECT_EQ(thread->createColourBuffer(), 3);
  thread->clearColourBuffers();
  EXPECT_EQ(thread->createColourBuffer(), 1);
}

TEST(LumerisPluginExportServices, ScreenshotSizeFollowsTheConstraintAndRefusesFlatFrustums) {
  const float inf = std::numeric_limits<float>::infinity();
  // Aspect is width over height. Constraint 1 keeps the width: 1920 / 2.0 gives 960. Constraint 2
  // keeps the height: 1080 * 2.0 gives 2160. Constraint 0 takes both profile values and ignores
  // the aspect. An aspect of zero, infinity or NaN is refused, as is a zero width; with 1e-9 the
  // height would be about 1.9e12, more than an int can hold.
  const struct {
    int constraint, profilWidth, profilHeight;
    float aspect;
    bool ok;
    int width, height;
  } cases[] = {
      {1, 1920, 1080, 2.0f, true, 1920, 960}, {2, 1920, 1080, 2.0f, true, 2160, 1080},
      {0, 800, 600, 2.0f, true, 800, 600},    {1, 1000, 0, 3.0f, true, 1000, 333},
      {1, 1920, 1080, 0.0f, false, 0, 0},     {1, 1920, 1080, inf, false, 0, 0},
      {2, 1920, 1080, 0.0f, false, 0, 0},     {2, 1920, 1080, inf, false, 0, 0},
      {1, 1920, 1080, std::nanf(""), false, 0, 0}, {0, 0, 600, 1.0f, false, 0, 0},
      {1, 1920, 1080, 1e-9f, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Both start at zero, so a refused case also shows that no partial size was left in the
    // outputs.
    int width = 0, height = 0;
    EXPECT_EQ(ExportServices::screenshotSize(c.constraint, c.profilWidth, c.profilHeight, c.aspect, width, height), c.ok)
        << c.constraint << " " << c.aspect;
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.width, c.height)) << c.constraint << " " << c.aspect;
  }
}

// The viewer with the recording action in place of the plug-in's own.
struct ScreenshotViewer : ExportingViewer {
  ScreenshotViewer() {
    if (!viewer.ok) return;
    kal::kalActionManager* actions = viewer.viewer.getActionManager();
    // The plug-in's action is removed first, because actions are looked up by name and the
    // replacement has to be the one found.
    actions->removeAction(actions->getActionByName("ScreenshotAction"));
    action = new RecordingScreenshotAction(&viewer.viewer);
    actions->addAction(action);
    // Constraint 0 takes width and height as they are, so the expected size does not depend on the
    // view's aspect.
    image.setConstraint(0);
    image.setWidth(640);
    image.setHeight(480);
  }
  // This body runs before the base members are destroyed, so the action goes while the viewer
  // still exists. If the viewer never started, the pointer is null and the delete does nothing.
  ~ScreenshotViewer() { delete action; }
  ExportServicesInterface::tImageExportItem item(const char* name) const {
    ExportServicesInterface::tImageExportItem request;
    request.mFileNames = ExportServicesInterface::ExportFileNames(folder.filePath(name), {});
    return request;
  }
  // Gives up after 500 rounds instead of hanging; callers therefore check the spy afterwards.
  void waitForBatchEnd(QSignalSpy& finished) {
    for (int i = 0; i < 500 && finished.isEmpty(); ++i) QCoreApplication::processEvents();
  }
  RecordingScreenshotAction* action = nullptr;
  kv::client::ImageProfilModel image;
};

TEST(LumerisPluginExportServices, ScreenshotBatchHandsTheActionItsSizeAndEndsWithOneMessage) {
  ScreenshotViewer v;
  ASSERT_TRUE(v.viewer.ok);
  v.services->resetJobs();
  // The constructor had already reset the jobs once, but before the recording action was
  // installed, so only the call above is counted.
  EXPECT_EQ(v.action->bomResets, 1) << "a build opened resets the action's bill-of-materials worker";

  QSignalSpy finished(v.services.get(), &ExportServices::allScreenshotFinished);
  v.services->exportImage(v.item("a.png"), &v.image, true);
  {
    qztest::LogCapture log;
    // No events have been processed since the first request, so its batch is still open and this
    // one is refused, not queued; b.png must not appear among the recorded paths.
    v.services->exportImage(v.item("b.png"), &v.image, true);
    EXPECT_EQ(log.count("Ignoring screenshot request: export process is still running"), 1);
  }
  v.waitForBatchEnd(finished);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(v.action->sizes, (std::vector<std::pair<int, int>>{{640, 480}}));
  EXPECT_EQ(v.action->paths, QStringList{v.folder.filePath("a.png")});
  ASSERT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.services->toasts[0].text, "Screenshot ready");
  EXPECT_TRUE(v.services->toasts[0].openButton);
  EXPECT_TRUE(v.services->errorMessages.isEmpty());

  // A failed screenshot: the error message instead of the toast, and the
  // action is asked to cancel.
  v.action->failing << v.folder.filePath("c.png");
  // Without this the wait below would return at once on the signal left from the first batch.
  finished.clear();
  v.services->exportImage(v.item("c.png"), &v.image, true);
  v.waitForBatchEnd(finished);
  // Further rounds give a late toast or a second message the chance to appear before the counts
  // are checked.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(v.services->errorMessages, QStringList{"Screenshot errors"});
  EXPECT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.action->cancels, 1);
}

TEST(LumerisPluginExportServices, ScreenshotBatchHidesTheDrawingOverlayAndTakesTheViewsDrawing) {
  ScreenshotViewer v;
  ASSERT_TRUE(v.viewer.ok);
  kv::drawing::controller::DrawingController* overlay = v.viewer.plugin->editGuiServices()->getDrawingController();
  ASSERT_NE(overlay, nullptr);
  // Switched on beforehand, so that both the hiding during the batch and the restoring after it
  // can be seen.
  overlay->setOverlayEnabled(true);
  QSignalSpy finished(v.services.get(), &ExportServices::allScreenshotFinished);
  v.services->exportImage(v.item("a.png"), &v.image, true);
  v.waitForBatchEnd(finished);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(v.action->overlayShown, std::vector<bool>{false}) << "the screenshot paints its own drawing";
  EXPECT_TRUE(overlay->isOverlayEnabled());
  // Without an active camera content the view has no drawing.
  EXPECT_EQ(v.action->drawingIds, QList<QByteArray>{QByteArray()});
}

TEST(LumerisPluginExportServices, AScreenshotEndingDuringAnExportLeavesTheExportFollowed) {
  ScreenshotViewer v;
  ASSERT_TRUE(v.viewer.ok);
  // The export is held at its hierarchy request, so the screenshot below starts and ends entirely
  // while it is running.
  StartHeldExport(v, nullptr);
  QSignalSpy finished(v.services.get(), &ExportServices::allScreenshotFinished);
  v.services->exportImage(v.item("a.png"), &v.image, false);
  v.waitForBatchEnd(finished);
  ASSERT_FALSE(finished.isEmpty());
  const auto& updaters = v.viewer.viewer.getFrameUpdaters();
  // Both kinds of work rely on the services being a frame updater; if the screenshot's end removed
  // them, the export's end would go unnoticed.
  EXPECT_NE(std::find(updaters.begin(), updaters.end(), v.services.get()), updaters.end())
      << "the frames still follow the export";
  v.followExport();
  ASSERT_EQ(v.services->toasts.size(), 1u);
  EXPECT_EQ(v.services->toasts[0].text, "Export successful");
  // Once the export has ended too, the services are no longer among the updaters.
  EXPECT_EQ(std::find(updaters.begin(), updaters.end(), v.services.get()), updaters.end());
}

TEST(LumerisPluginExportServices, ScreenshotWithoutAUsableSizeIsAnErrorNotACast) {
  ScreenshotViewer v;
  ASSERT_TRUE(v.viewer.ok);
  // With constraint 0 the profile's width is used directly, so zero makes the size unusable
  // whatever the view looks like.
  v.image.setWidth(0);
  QSignalSpy finished(v.services.get(), &ExportServices::allScreenshotFinished);
  qztest::LogCapture log;
  v.services->exportImage(v.item("flat.png"), &v.image, true);
  // The batch has to signal its end even though the action was never triggered, or callers would
  // wait for it in vain.
  v.waitForBatchEnd(finished);
  EXPECT_TRUE(v.action->sizes.empty()) << "the action is never handed a size";
  EXPECT_EQ(v.services->errorMessages, QStringList{"Screenshot errors"});
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to take screenshot " + v.folder.filePath("flat.png").toStdString() +
                                           ": no usable picture size for the view"));
}

} // namespace

#include "ExportServicesTest.moc"
