// The screenshot set-up of the engine and the quick capture, over a started
// plug-in with the software engine.
#include "SchedulingTestSupport.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/EngineSearch.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/ScreenshotViewGrab.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/Session.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <LumerisPlugin/kv3DWidget.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/qzDMRenderer.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kv::client::ScreenshotAction;

// Opens the set-up operations to the test.
class SetupAction : public ScreenshotAction {
public:
  using ScreenshotAction::ScreenshotAction;
  using ScreenshotAction::beginScreenshot;
  using ScreenshotAction::endScreenshot;
  using ScreenshotAction::isLoadingDoneForLQScreenShot;
};

// The tests check ok before they use an accessor, because each one dereferences the plug-in or the
// renderer without a test of its own. The pointers returned are borrowed from the started plug-in
// and last no longer than this viewer.
struct SoftwareViewer : lumerisplugintest::StartedViewer {
  SoftwareViewer() : StartedViewer(false, {{QStringLiteral("engine"), QStringLiteral("software")}}) {}
  kal::qzDMIApplication* application() { return &plugin->getApplication(); }
  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
  kv::client::KevraneDisplay* display() const { return plugin->editKevraneDisplay(); }
  // Gives null when the engine draws with another kind of context, since the dynamic_cast then
  // fails. The const is stripped so that callers get a pointer they can also write through.
  qz::qzSoftwareRenderingContext* software() const {
    return const_cast<qz::qzSoftwareRenderingContext*>(
        dynamic_cast<const qz::qzSoftwareRenderingContext*>(engine()->getRenderingContext()));
  }
};

// What the set-up changes, read from the engine and the display.
struct Observed {
  // A field keeps its zero when the part it is read from is absent. Two snapshots can therefore be
  // equal although nothing was read, which is why the tests also compare single fields with
  // expected numbers.
  std::int32_t drawCount = 0;
  float annotationSetting = 0.0f;
  unsigned finalizeBudget = 0;
  std::uint64_t occlusionDelay = 0;
  std::uint32_t accumulatedFrames = 0;
  Wm4::Vector3<float> location;
  Wm4::Vector3<float> direction;
  // Exact comparison, floats included: a restored setting or camera vector has to be the very same
  // value, not a close one.
  bool operator==(const Observed& o) const {
    return drawCount == o.drawCount && annotationSetting == o.annotationSetting && finalizeBudget == o.finalizeBudget &&
           occlusionDelay == o.occlusionDelay && accumulatedFrames == o.accumulatedFrames && location == o.location &&
           direction == o.direction;
  }
};

// Reading is not free of effects: the camera node is updated on the way, so that the engine's
// camera is current when its location and direction are taken. Call it after the step under test,
// not in the middle of one.
Observed Observe(SoftwareViewer& v) {
  Observed o;
  qz::qzEngineInterface* engine = v.engine();
  o.drawCount = engine->getNbDrawAfterLastChange();
  if (qz::qzAnnotationRendererInterface* annotations = v.display()->getAnnotationRenderer())
    o.annotationSetting = annotations->editRendererSettings().mMinTextScaleFactor;
  // The software engine has no resource controller until a test installs one, and the budget then
  // stays 0.
  if (qz::qzResourceController* resources = kv::client::findResourceController(*engine))
    o.finalizeBudget = resources->getMaxFinalizeRequestDurationPerFrame();
  if (kv::OcclusionManager* occlusion = v.display()->editOcclusionManager())
    o.occlusionDelay = occlusion->getUpdateDelay();
  if (qz::qzSoftwareRenderingContext* context = v.software()) o.accumulatedFrames = context->noFramesToAccumulate;
  // The camera follows its node at the node's next update.
  if (qz::qzCameraNode* node = engine->getCameraNode()) node->UpdateGS(true);
  o.location = engine->getCamera()->GetLocation();
  o.direction = engine->getCamera()->GetDVector();
  return o;
}

// A camera at 5 on the X axis that looks back towards the origin with Z up. It is returned by
// value, so each test holds it in a local and passes that local's address, keeping it alive until
// the capture has ended.
qz::qzCamera ShotCamera() {
  qz::qzCamera camera;
  camera.SetFrame(Wm4::Vector3<float>(5.0f, 0.0f, 0.0f), Wm4::Vector3<float>(-1.0f, 0.0f, 0.0f),
                  Wm4::Vector3<float>(0.0f, 0.0f, 1.0f), Wm4::Vector3<float>(0.0f, -1.0f, 0.0f));
  camera.SetFrustum(30.0f, 2.0f, 0.1f, 100.0f);
  return camera;
}

// Calls beginScreenshot and endScreenshot by hand instead of activating the action, so that the
// tuned engine can be read between the two. No picture is awaited.
TEST(ScreenshotSetup, AQuickScreenshotTunesTheEngineAndPutsEverythingBack) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.software(), nullptr);
  SetupAction action(v.application());
  const qz::qzCamera camera = ShotCamera();
  // The flag after the paths asks for the quick capture; the HD test passes false there. The flag
  // after the camera goes with the red background, which is expected on the engine during the
  // capture.
  action.setScreenshotParameters(320, 160, QString(), {QStringLiteral("/x/a.png"), QString()}, true, &camera, true,
                                 Wm4::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  // The software engine streams nothing: a resource controller of the
  // test's own carries the budget.
  ASSERT_EQ(kv::client::findResourceController(*v.engine()), nullptr);
  // The test owns the controller and the engine receives a plain pointer. Since owned is destroyed
  // before v, the controller has to be removed from the engine first. From the installation on the
  // test uses EXPECT, because a failing ASSERT would return early and skip that removal.
  auto owned = std::make_unique<qz::qzResourceController>(v.engine(), 1u);
  qz::qzResourceController* resources = owned.get();
  v.engine()->installController(resources);
  // Taken after the controller is installed, so that its budget belongs to the state that must
  // come back. An earlier snapshot would hold 0 and differ from the one taken at the end.
  const Observed before = Observe(v);
  const Wm4::ColorRGBA background = v.engine()->getBackgroundColor();

  action.beginScreenshot();
  const Observed during = Observe(v);
  EXPECT_EQ(during.drawCount, -1) << "no frame is skipped";
  EXPECT_FLOAT_EQ(during.annotationSetting, 0.02f) << "the second annotation setting";
  EXPECT_EQ(during.accumulatedFrames, 9u);
  EXPECT_EQ(during.finalizeBudget, 400u);
  EXPECT_EQ(during.occlusionDelay, 0u);
  EXPECT_EQ(during.location, camera.GetLocation()) << "the engine shows the screenshot camera";
  EXPECT_EQ(during.direction, camera.GetDVector());
  EXPECT_EQ(v.engine()->getBackgroundColor(), Wm4::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(action.isRunning());

  action.endScreenshot();
  const Observed after = Observe(v);
  EXPECT_EQ(after, before);
  // Equality with the first snapshot says only that the value came back. The fixed 25 also shows
  // that the 9 seen during the capture was a change.
  EXPECT_EQ(after.accumulatedFrames, 25u);
  EXPECT_EQ(v.engine()->getBackgroundColor(), background);
  EXPECT_FALSE(action.isRunning());
  v.engine()->removeController(resources);
}

// Runs the whole capture through activate and the event loop, down to the file on disk, unlike the
// test above, which stops at the engine's settings.
TEST(ScreenshotSetup, AQuickScreenshotIsSavedOnceTheSoftwareImageIsStable) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir folder;
  ScreenshotAction action(v.application());
  const QString path = folder.filePath("quick.png");
  const qz::qzCamera camera = ShotCamera();
  action.setScreenshotParameters(320, 160, QString(), {path, path}, true, &camera, false,
                                 Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  // Connected before the action is activated, so that no signal can be missed.
  QSignalSpy finished(&action, &ScreenshotAction::screenshotFinished);
  action.activate(QAction::Trigger);
  // The wait runs the event loop, on which the capture makes its progress. It has to be an ASSERT,
  // since reading entry 0 of an empty spy would be out of range.
  ASSERT_TRUE(finished.wait(60000));
  // The first argument tells whether the screenshot was cancelled: the cancel test below expects
  // true here.
  EXPECT_EQ(finished.at(0).at(0).toBool(), false);
  EXPECT_EQ(finished.at(0).at(1).toBool(), false);
  const QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  // The 320 by 160 asked for does not decide the size of a quick capture. The saved picture is as
  // large as a grab of the view, so the expected size is measured and not written down.
  const QImage view = kv::client::grabViewImage(v.application(), QByteArray());
  EXPECT_EQ(saved.size(), view.size()) << "the view's own size";
  // One more turn of the event loop gives a wrongly repeated signal the chance to arrive before
  // the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 1);
}

TEST(ScreenshotSetup, AnHdRequestWithTheSoftwareEngineIsSavedAsAQuickCapture) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir folder;
  ScreenshotAction action(v.application());
  const QString path = folder.filePath("hd.png");
  const qz::qzCamera camera = ShotCamera();
  // A large size with the quick flag off makes this an HD request. The software engine cannot
  // serve it, so the action warns once and still writes a picture to the path.
  action.setScreenshotParameters(3840, 2160, QString(), {path, path}, false, &camera, false,
                                 Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), true);
  // Starts before the action does, so that a warning logged during activate is counted too.
  qztest::LogCapture log;
  QSignalSpy finished(&action, &ScreenshotAction::screenshotFinished);
  action.activate(QAction::Trigger);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(log.count("Screenshot HD is only supported by hardware renderer"), 1);
  EXPECT_EQ(finished.at(0).at(1).toBool(), false);
  EXPECT_FALSE(QImage(path).isNull());
  // Neither of these two side files may lie next to the picture after the fallback.
  EXPECT_FALSE(QFile::exists(path + ".tmp/res.conv"));
  EXPECT_FALSE(QFile::exists(path + ".bom.json"));
}

// The cancel comes straight after activate, before the test has given the event loop a turn, so
// the screenshot is stopped at its earliest.
TEST(ScreenshotSetup, ACancelledQuickScreenshotEndsOnceAndSavesNothing) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir folder;
  ScreenshotAction action(v.application());
  const QString path = folder.filePath("quick.png");
  const qz::qzCamera camera = ShotCamera();
  action.setScreenshotParameters(320, 160, QString(), {path, path}, true, &camera, false,
                                 Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  QSignalSpy finished(&action, &ScreenshotAction::screenshotFinished);
  action.activate(QAction::Trigger);
  action.cancelScreenshot();
  // QSignalSpy counts as success only a signal emitted while it waits. The end must therefore be
  // reported from the event loop: if cancelScreenshot emitted it directly, this wait would time
  // out.
  ASSERT_TRUE(finished.wait(20000));
  // Polls queued before the cancel find the screenshot over.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // An ASSERT, because the next check reads entry 0. A count of 2 would mean that a leftover poll
  // had ended the screenshot again.
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toBool(), true);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(action.isRunning());
}

TEST(ScreenshotSetup, TheLookupsOfAViewWithoutTaskFindNothing) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  // The empty id and an id that names no drawing both have to end in null, not in some default
  // drawing.
  EXPECT_EQ(kv::client::findDrawingModel(v.application(), QByteArray()), nullptr);
  EXPECT_EQ(kv::client::findDrawingModel(v.application(), QByteArrayLiteral("no-such-drawing")), nullptr);
  // Starts as false, so that the true expected below can come only from the call. With no active
  // camera there is nothing the view could have moved away from, and that counts as a match.
  bool matches = false;
  EXPECT_TRUE(kv::client::getActiveCameraDrawingId(v.application(), matches).isEmpty());
  EXPECT_TRUE(matches) << "no active camera content";
}

TEST(ScreenshotSetup, TheActiveCameraGivesItsDrawingWhileTheViewStillMatchesIt) {
  struct Case {
    const char* name;
    float shift;
    bool matches;
  };
  // Each case starts its own plug-in, so the task and the active camera of the first cannot reach
  // the second.
  for (const Case& c : {Case{"same frame", 0.0f, true}, Case{"view moved away", 50.0f, false}}) {
    SCOPED_TRACE(c.name);
    SoftwareViewer v;
    ASSERT_TRUE(v.ok);
    const qz::qzCamera* view = v.engine()->getCamera();
    ASSERT_NE(view, nullptr);
    // The test does not delete the task once the session has it, nor the camera once the task has
    // it. The order matters: a container is added before it becomes the active task, and a camera
    // before it becomes the active camera.
    auto* task = new kv::asset::Container();
    // A task of a type the plug-in keeps in its session.
    task->setApplicationType(QStringLiteral("AnnotationTask"));
    ASSERT_TRUE(v.plugin->editSession()->editAssetSession()->addContainer(task, -1));
    v.plugin->editContext()->setActiveTask(task->getContainerId());
    qz::qzCamera saved(*view);
    // Only the location differs, by 50 along X in the second case; the three axes are copied from
    // the view. A change of position alone is thus enough to end the match.
    saved.SetFrame(view->GetLocation() + Wm4::Vector3<float>(c.shift, 0.0f, 0.0f), view->GetDVector(),
                   view->GetUVector(), view->GetRVector());
    auto* camera = new kv::client::CameraModel();
    camera->fromQzCamera(&saved, QVector3D());
    camera->setDrawingId("sketch");
    ASSERT_TRUE(task->addContent(camera, nullptr, true));
    v.plugin->editContext()->setActiveCameraId(camera->getContentId(), false);
    // The sketch editor gives an activated camera a drawing of its own when
    // the one it names is not in the task.
    const QByteArray drawingId = camera->getDrawingId();
    ASSERT_FALSE(drawingId.isEmpty());
    // Set to the opposite of the expected answer, so that a call which leaves the flag untouched
    // fails in both cases.
    bool matches = !c.matches;
    // Once the view has moved away the id comes back empty, although the active camera still has a
    // drawing.
    EXPECT_EQ(kv::client::getActiveCameraDrawingId(v.application(), matches),
              c.matches ? drawingId : QByteArray());
    EXPECT_EQ(matches, c.matches);
    if (!c.matches) {
      kv::client::ExportServices services(*v.application(), 0);
      QPixmap thumbnail;
      EXPECT_FALSE(services.generateThumbnail(thumbnail, 1.0f)) << "no thumbnail of a camera the view left";
    }
  }
}

// The thumbnail is the largest centred cut of the view at the aspect asked, width over height. For
// a view of 800 by 600, aspect 0.5 gives 300 by 600 from x = 250, and aspect 2 gives 800 by 400
// from y = 100. The expected sizes hold only for a view whose own aspect lies between 0.5 and 2.
TEST(ScreenshotSetup, AThumbnailIsTheCentreOfTheViewAtTheAspectAsked) {
  SoftwareViewer v;
  ASSERT_TRUE(v.ok);
  const QImage view = kv::client::grabViewImage(v.application(), QByteArray());
  ASSERT_FALSE(view.isNull());
  kv::client::ExportServices services(*v.application(), 0);
  struct Case {
    float aspect;
    QSize size;
  };
  for (const Case& c : {Case{0.5f, QSize(int(float(view.height()) * 0.5f), view.height())},
                        Case{2.0f, QSize(view.width(), int(float(view.width()) / 2.0f))}}) {
    QPixmap thumbnail;
    ASSERT_TRUE(services.generateThumbnail(thumbnail, c.aspect)) << c.aspect;
    EXPECT_EQ(thumbnail.size(), c.size) << c.aspect;
    // Integer division: an odd remainder leaves its extra pixel on the right or at the bottom. A
    // view 801 wide cut to 300 starts at 250 and leaves 251 on the right.
    const QRect centre((view.width() - c.size.width()) / 2, (view.height() - c.size.height()) / 2,
                       c.size.width(), c.size.height());
    // QImage compares formats as well as pixels, and a pixmap may convert to another format than
    // the grab has, so both are brought to one format first.
    EXPECT_EQ(thumbnail.toImage().convertToFormat(view.format()), view.copy(centre)) << c.aspect;
  }
}

// The deferred engine whose streamed geometry a request client of the
// test's own reports, fed by a stand-in visibility producer.
struct StreamingViewer : lumerisplugintest::StartedViewer {
  // Swaps the display's resource controller for one that serves only the test's client. When the
  // plug-in failed to start it returns early and leaves resources null, which the destructor takes
  // as the sign that nothing was swapped.
  StreamingViewer() : StartedViewer(false, {{QStringLiteral("engine"), QStringLiteral("deferred")}}) {
    if (!ok) return;
    plugin->editKevraneWidget()->get3DWidget()->makeCurrent();
    // Kept aside, not destroyed: the destructor installs it again.
    displayResources = plugin->editKevraneDisplay()->getResourceController();
    engine()->removeController(displayResources);
    // The client keeps working with the addresses of token and producer, so both are members and
    // outlive the controller that runs the client.
    client = new ofLoader::ResourceRequestClient(engine(), token, plugin->editKevraneDisplay()->editOFGeometryManager(),
                                                 &producer, nullptr);
    resources = std::make_unique<qz::qzResourceController>(engine(), 1u);
    resources->startProcessing({client});
    engine()->installController(resources.get());
  }
  // Undoes the constructor in reverse: the controller leaves the engine first, then stops
  // processing and is destroyed, and only then does the display's own one return. The base class
  // destructor runs after this and finds the plug-in with its own controller again.
  ~StreamingViewer() {
    if (!resources) return;
    engine()->removeController(resources.get());
    resources->endProcessing();
    resources.reset();
    engine()->installController(displayResources);
  }
  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
  // The loader has processed a new visibility of `camera` and asks for
  // `requests` more items.
  void deliver(const qz::qzCamera& camera, std::uint64_t requests) {
    // Each delivery gets a new stamp, and the processed info below carries the same one, which
    // ties the two together as one streaming pass.
    producer.visibility.mStamp = engine()->generateStamp();
    producer.visibility.mCamera = camera;
    producer.fresh = true;
    // The client has to take the visibility from the producer before the processed info with that
    // stamp is set.
    client->mainthread_retrieveData(engine());
    ofLoader::RequestContentProcessedVisibilityInfo processed(producer.visibility.mStamp);
    processed.mCamera = camera;
    processed.mRequestCount = requests;
    client->setLastProcessedInfo(processed);
  }

  // Declared before resources, because members are destroyed in reverse order.
  schedtest::TestProducer producer;
  qz::qzMultithreadTemplateHolder<std::string> token;
  ofLoader::ResourceRequestClient* client = nullptr;
  std::unique_ptr<qz::qzResourceController> resources;
  qz::qzResourceController* displayResources = nullptr;
};

TEST(ScreenshotSetup, AQuickScreenshotWaitsForASecondCompleteStreamingPass) {
  StreamingViewer v;
  ASSERT_TRUE(v.ok);
  SetupAction action(&v.plugin->getApplication());
  // A copy of the engine's own camera, used both for the screenshot and for the deliveries, so
  // that each pass reported matches the camera shown.
  const qz::qzCamera camera = *v.engine()->getCamera();
  action.setScreenshotParameters(320, 160, QString(), {QStringLiteral("/x/a.png"), QString()}, true, &camera, false,
                                 Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  // The clock stands still at 1000, so the time limit cannot be what ends the wait. It is set
  // before beginScreenshot, because the waiting time counts from there.
  std::int64_t now = 1000;
  action.setClock([&now] { return now; });
  action.beginScreenshot();
  struct Step {
    std::uint64_t requests;
    bool done;
  };
  // The first matching pass only asks for one more; pending requests wait.
  for (const Step& step : {Step{0, false}, Step{3, false}, Step{0, true}}) {
    v.deliver(camera, step.requests);
    // The answers run false, false, true. The first pass has 0 requests but is not trusted alone,
    // the second still has 3 pending, and the third is complete after an earlier complete one.
    EXPECT_EQ(action.isLoadingDoneForLQScreenShot(), step.done) << step.requests;
  }
  action.endScreenshot();
}

TEST(ScreenshotSetup, AQuickScreenshotGivesUpWaitingAfterFiveMinutes) {
  StreamingViewer v;
  ASSERT_TRUE(v.ok);
  SetupAction action(&v.plugin->getApplication());
  const qz::qzCamera camera = *v.engine()->getCamera();
  action.setScreenshotParameters(320, 160, QString(), {QStringLiteral("/x/a.png"), QString()}, true, &camera, false,
                                 Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  std::int64_t now = 1000;
  action.setClock([&now] { return now; });
  action.beginScreenshot();
  // The loader keeps reporting another camera.
  qz::qzCamera elsewhere = camera;
  // Moved by 50 along X, so that no pass matches the screenshot camera. With 0 requests pending,
  // the camera is the only thing that holds the capture back.
  elsewhere.SetLocation(camera.GetLocation() + Wm4::Vector3<float>(50.0f, 0.0f, 0.0f));
  qztest::LogCapture log;
  const std::string warning = "isLoadingDoneForLQScreenShot return true (Screenshot LQ took too many time)";
  // The limit is strict and in milliseconds. At 1000 + 300000 the wait goes on, and one
  // millisecond later the poll answers true.
  for (const std::int64_t elapsed : {std::int64_t(0), std::int64_t(300000), std::int64_t(300001)}) {
    now = 1000 + elapsed;
    v.deliver(elsewhere, 0);
    EXPECT_EQ(action.isLoadingDoneForLQScreenShot(), elapsed > 300000) << elapsed;
  }
  // Only the poll past the limit may log; a warning from the two earlier ones would raise the
  // count.
  EXPECT_EQ(log.count(warning), 1);
  action.endScreenshot();
}

} // namespace
