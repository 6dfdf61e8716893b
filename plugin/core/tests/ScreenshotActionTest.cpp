// The screenshot action's high-definition path over the kernel's real
// tiled-screenshot interface and a stand-in screenshot program: a shell
// script (the real program needs the kernel's tiles) that records its
// argument and ends with the exit code of the case.
#include "ScreenshotBomTables.h"

#include <LumerisPlugin/ScreenshotAction.h>

#include <KalKernel/kalScreenshotInterface.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace {

using kv::client::ScreenshotAction;

// The action running `program` in place of the screenshot program, with the
// given bill-of-materials worker, if any.
class ScriptedAction : public ScreenshotAction {
public:
  // A literal nullptr passed through make_unique fits both constructors and picks this one:
  // turning it into a plain pointer is a standard conversion, which outranks the unique_ptr's
  // converting constructor.
  ScriptedAction(kal::qzDMIApplication* application, QString program)
      : ScreenshotAction(application), mProgram(std::move(program)) {}
  // There is no application here; the retriever's ownership passes on to the base class, and only
  // the program path stays in this class.
  ScriptedAction(std::unique_ptr<kv::client::ScreenshotBomRetriever> retriever, QString program)
      : ScreenshotAction(nullptr, std::move(retriever)), mProgram(std::move(program)) {}

protected:
  // Returns the path whatever has become of the file since, so a case may delete the script or
  // take its execute right away after the action is made.
  QString converterProgram() const override { return mProgram; }

private:
  QString mProgram;
};

// Runs `before` once, ahead of the first queued call that reaches the
// object it filters.
class BeforeFirstQueuedCall : public QObject {
public:
  // Qt delivers a queued slot call as a MetaCall event to the receiver, so a filter on the
  // receiver sees the call just before its slot runs.
  explicit BeforeFirstQueuedCall(std::function<void()> before) : mBefore(std::move(before)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // The exchange empties mBefore ahead of the call, so a callback that itself leads to further
    // events cannot run a second time.
    if (event->type() == QEvent::MetaCall && mBefore) std::exchange(mBefore, nullptr)();
    // False lets the event through: the queued call is still delivered, only later than `before`.
    return false;
  }

private:
  std::function<void()> mBefore;
};

// Looks from z = 10 towards the origin, with up and right at right angles to the view. The ratio
// of 4/3 is that of the 640 x 480 picture most cases ask for.
qz::qzCamera ViewCamera() {
  qz::qzCamera camera;
  camera.SetFrame(Wm4::Vector3<float>(0.0f, 0.0f, 10.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                  Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
  camera.SetFrustum(30.0f, 4.0f / 3.0f, 0.1f, 100.0f);
  return camera;
}

// One HD screenshot of "shot.png" in a folder of its own, whose program is
// a script with the given body.
struct HdShot {
  // Leaves the action ready to trigger but starts nothing. A case may call setScreenshotParameters
  // again, or change the script, before it shoots.
  explicit HdShot(const std::string& body,
                  std::unique_ptr<kv::client::ScreenshotBomRetriever> retriever = nullptr) {
    const QString script = folder.filePath("converter.sh");
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The argument is recorded before the body runs, so it is there even when the body kills the
    // shell or replaces it with another program. No line here writes an image.
    file.write(("#!/bin/sh\necho \"$1\" > \"" + folder.path().toStdString() + "/argument\"\n" + body + "\n").c_str());
    // Closing flushes the text to disk, and Linux refuses to run a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The two branches reach different constructors: a retriever moves into the action, while
    // without one the null application is passed.
    action = retriever ? std::make_unique<ScriptedAction>(std::move(retriever), script)
                       : std::make_unique<ScriptedAction>(nullptr, script);
    action->setScreenshotInterface(nullptr, &kernel);
    image = folder.filePath("shot.png");
    const qz::qzCamera camera = ViewCamera();
    action->setScreenshotParameters(640, 480, QString(), {image, image}, false, &camera, false,
                                    Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
    // The spy is connected before any trigger, so an end that is signalled during activate()
    // itself is counted too.
    finished = std::make_unique<QSignalSpy>(action.get(), &ScreenshotAction::screenshotFinished);
  }
  // Triggers, and reports the tiles done as the kernel does after the last.
  void shoot(std::set<kal::BaseId> ids = {}) {
    // Makes an empty image by hand, as the script makes none. A case can then tell a kept image
    // from a removed one; without this line every check that the image is gone would pass for
    // nothing.
    QFile(image).open(QIODevice::WriteOnly);
    action->activate(QAction::Trigger);
    // The path given here is the one the program must receive as its first argument. The call is
    // made directly, without waiting for a kernel, so the program may still be running when
    // shoot() returns.
    action->onScreenshotComputed(image.toStdString() + ".tmp/res.conv", ids);
  }
  // The count comes first because QSignalSpy::wait only notices a new signal: after an end that
  // has already come it would sit out its 20 seconds and return false.
  bool waitForEnd() { return finished->count() > 0 || finished->wait(20000); }
  // The one end's (canceled, has errors).
  std::pair<bool, bool> end() const {
    // Exactly one end is a rule of the action. Cases turn the event loop once more after
    // waitForEnd() so that a second, queued end would be counted here.
    EXPECT_EQ(finished->count(), 1);
    // With no signal there is no entry 0 to read, so a plain pair is returned and the failed count
    // above reports the trouble.
    return finished->isEmpty() ? std::make_pair(false, false)
                               : std::make_pair(finished->at(0).at(0).toBool(), finished->at(0).at(1).toBool());
  }
  // Empty when the script never ran, as the file is then missing; cases rely on that to show that
  // no program was started. Trimming drops the newline that echo adds.
  std::string argument() const {
    QFile file(folder.filePath("argument"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
  }

  // Members are destroyed from the last to the first: the spy goes before the action it watches,
  // the action before the kernel interface it was given, and the folder with the script and the
  // images last.
  QTemporaryDir folder;
  kal::kalScreenshotInterface kernel;
  std::unique_ptr<ScriptedAction> action;
  QString image;
  std::unique_ptr<QSignalSpy> finished;
};

// Each known code has its own text, except that 255 and 254 share one. A code without a text (7)
// and an end by a signal both give the general message. For example, "exit 253" logs the
// out-of-memory line once, ends as (true, true) and removes the image.
TEST(ScreenshotAction, TheProgramsExitCodeDecidesTheEnd) {
  struct Case {
    const char* body;
    const char* critical;
  };
  const Case cases[] = {
      {"exit 0", nullptr},
      {"exit 255", "Screenshot converter : Process failed, cannot find .conv file"},
      {"exit 254", "Screenshot converter : Process failed, cannot find .conv file"},
      {"exit 253", "Screenshot converter : Process failed, out of memory"},
      {"exit 252", "Screenshot converter : Process failed, cannot find raw file"},
      {"exit 251", "Screenshot converter : Process failed, cannot save final file"},
      {"exit 7", "Screenshot converter : Process failed"},
      {"kill -SEGV $$", "Screenshot converter : Process failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    HdShot shot(c.body);
    qztest::LogCapture log;
    shot.shoot();
    ASSERT_TRUE(shot.waitForEnd());
    // Lets calls still queued behind the first end run, so that the checks below see the action's
    // final state.
    QCoreApplication::processEvents();
    EXPECT_EQ(shot.argument(), shot.image.toStdString() + ".tmp/res.conv");
    const bool failed = c.critical != nullptr;
    EXPECT_EQ(shot.end(), std::make_pair(failed, failed)) << "a failure ends as a cancel";
    EXPECT_EQ(QFile::exists(shot.image), !failed);
    if (failed) EXPECT_EQ(log.count(c.critical), 1);
    EXPECT_EQ(log.has(qz::DEBUG, "", "Screenshot converted in "), !failed);
    EXPECT_FALSE(shot.action->isRunning());
  }
}

TEST(ScreenshotAction, ACancelKillsTheProgramAndRemovesTheImage) {
  struct Case {
    bool requested;
    std::pair<bool, bool> end;
  };
  // requestCancel (an inconsistent tile) is a failure; cancelScreenshot is not.
  for (const Case& c : {Case{false, {true, false}}, Case{true, {true, true}}}) {
    SCOPED_TRACE(c.requested);
    // With exec the sleep takes over the shell's process, so the kill reaches the sleep itself
    // instead of leaving it behind. It lasts 60 seconds, longer than the 20 of waitForEnd(), so an
    // end in time can only come from the cancel.
    HdShot shot("exec sleep 60");
    shot.shoot();
    EXPECT_TRUE(shot.action->isRunning());
    if (c.requested)
      shot.action->requestCancel();
    else
      shot.action->cancelScreenshot();
    ASSERT_TRUE(shot.waitForEnd());
    QCoreApplication::processEvents();
    // Both ways count as canceled and remove the image; only the second value, the errors, tells
    // them apart.
    EXPECT_EQ(shot.end(), c.end);
    EXPECT_FALSE(QFile::exists(shot.image));
    EXPECT_FALSE(shot.action->isRunning());
  }
}

TEST(ScreenshotAction, AScreenshotTheKernelCannotTakeEndsAsFailed) {
  struct Case {
    const char* name;
    int width;
    std::string jobFile;
  };
  // A size the kernel refuses; tiles the kernel could not write.
  for (const Case& c : {Case{"refused", 0, "unused"}, Case{"tiles failed", 640, ""}}) {
    SCOPED_TRACE(c.name);
    HdShot shot("exit 0");
    const qz::qzCamera camera = ViewCamera();
    // Replaces the parameters from HdShot's constructor. The width of 0 is the refused size, while
    // 640 gets past the trigger and fails at the tile report.
    shot.action->setScreenshotParameters(c.width, 480, QString(), {shot.image, shot.image}, false, &camera, false,
                                         Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
    // These steps stand in for shoot(), which would report a valid job file in both cases.
    QFile(shot.image).open(QIODevice::WriteOnly);
    shot.action->activate(QAction::Trigger);
    std::set<kal::BaseId> ids;
    // An empty job path is how failed tiles are reported. For width 0 no report is made at all, so
    // the end has to come from the trigger alone.
    if (c.width > 0) shot.action->onScreenshotComputed(c.jobFile, ids);
    ASSERT_TRUE(shot.waitForEnd());
    QCoreApplication::processEvents();
    EXPECT_EQ(shot.end(), std::make_pair(true, true));
    EXPECT_TRUE(shot.argument().empty()) << "the program never ran";
    EXPECT_FALSE(QFile::exists(shot.image));
  }
}

// The refused trigger must leave the running screenshot alone: it logs one line, adds no end of
// its own, and the first screenshot still ends well.
TEST(ScreenshotAction, ASecondTriggerWhileOneRunsIsIgnored) {
  HdShot shot("exit 0");
  qztest::LogCapture log;
  shot.shoot();
  // The test turns no event loop between the two triggers, so the first conversion still counts as
  // running although its script exits at once.
  shot.action->activate(QAction::Trigger);
  EXPECT_EQ(log.count("\nIgnoring screenshot request: running conversion process"), 1);
  ASSERT_TRUE(shot.waitForEnd());
  QCoreApplication::processEvents();
  EXPECT_EQ(shot.end(), std::make_pair(false, false));
}

TEST(ScreenshotAction, HdWithoutTheHardwarePipelineFallsBackToAQuickCapture) {
  HdShot shot("exit 0");
  // Takes back the kernel interface that HdShot has set; the parameters stay those of a
  // high-definition screenshot.
  shot.action->setScreenshotInterface(nullptr, nullptr);
  qztest::LogCapture log;
  QFile(shot.image).open(QIODevice::WriteOnly);
  shot.action->activate(QAction::Trigger);
  ASSERT_TRUE(shot.waitForEnd());
  EXPECT_EQ(log.count("Screenshot HD is only supported by hardware renderer"), 1);
  // Without a 3D view there is nothing to grab.
  EXPECT_EQ(log.count("Fail to extract screenshot"), 1);
  // Not canceled, but with errors: the fallback was tried and had no view to capture.
  EXPECT_EQ(shot.end(), std::make_pair(false, true));
  EXPECT_FALSE(QFile::exists(shot.image + ".tmp/res.conv"));
  EXPECT_TRUE(shot.argument().empty()) << "the program never ran";
}

// The command runs after the conversion, so its failure is reported as an error without a cancel,
// and the finished image stays. A failed conversion, by contrast, ends as canceled and loses the
// image.
TEST(ScreenshotAction, APostExportCommandThatCannotStartKeepsTheImage) {
  HdShot shot("exit 0");
  const qz::qzCamera camera = ViewCamera();
  // A program missing from the test's own folder, whatever the machine holds.
  const QString missing = shot.folder.filePath("missing-folder/post-export");
  shot.action->setScreenshotParameters(640, 480, missing, {shot.image, shot.image},
                                       false, &camera, false, Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(),
                                       false);
  qztest::LogCapture log;
  shot.shoot();
  ASSERT_TRUE(shot.waitForEnd());
  EXPECT_EQ(log.count("Fail to start post process " + missing.toStdString()), 1);
  EXPECT_EQ(shot.end(), std::make_pair(false, true));
  EXPECT_TRUE(QFile::exists(shot.image));
}

// The action keeps its state as text, and setting that text must not act as a trigger. The
// sequence ends on a repeated "show" to cover a change in both directions.
TEST(ScreenshotAction, ARestoredStateTakesNoScreenshot) {
  HdShot shot("exit 0");
  for (const char* state : {"show", "hide", "show"}) {
    shot.action->setStateFromString(QString::fromLatin1(state));
    EXPECT_EQ(shot.action->stateToString(), QString::fromLatin1(state));
  }
  // A screenshot started through a queued call would only show after this turn of the event loop.
  QCoreApplication::processEvents();
  EXPECT_FALSE(shot.action->isRunning());
  EXPECT_TRUE(shot.finished->isEmpty());
}

// The screenshot has two parts that finish independently, the program and the worker, and the end
// may be signalled only once both are done. Each round blocks one part until the other has visibly
// finished, which fixes the order without relying on timing.
TEST(ScreenshotAction, AScreenshotWithABillOfMaterialsEndsOnceInEitherOrder) {
  for (const bool programFirst : {true, false}) {
    SCOPED_TRACE(programFirst ? "program first" : "bill of materials first");
    screenshotbomtest::RetrieverWithTables r;
    r.tables->instanceOfGeometry = {{7, 3}};
    r.tables->hierarchy = {screenshotbomtest::Row(3, 0, 20, 7, 0, 0)};
    r.tables->partDocuments = {{20, {{QStringLiteral("metadata"), QVariantMap{{"mass", 2}}}}}};
    // With the program first, the worker stays stuck at its hierarchy request until the loop below
    // sees the conversion logged.
    r.tables->holdHierarchy = programFirst;
    screenshotbomtest::BuildTables* tables = r.tables;
    QTemporaryDir gate;
    const std::string go = gate.filePath("go").toStdString();
    // With the bill of materials first, the script polls for the file `go`, which the loop below
    // creates once the worker's JSON file exists.
    HdShot shot(programFirst ? "exit 0" : "while [ ! -e \"" + go + "\" ]; do sleep 0.02; done\nexit 0",
                std::move(r.retriever));
    const qz::qzCamera camera = ViewCamera();
    shot.action->setScreenshotParameters(640, 480, QString(), {shot.image, shot.image}, false, &camera, false,
                                         Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), true);
    qztest::LogCapture log;
    // Ids whose low 30 bits are zero name nothing.
    shot.shoot({kal::BaseId(7u), kal::BaseId(0x40000000u), kal::BaseId(0u)});
    const QString bom = shot.image + ".bom.json";
    // The 2 ms sleep in each of at most 20000 turns bounds the wait at roughly 40 seconds, after
    // which the checks fail instead of the test hanging.
    for (int i = 0; i < 20000 && shot.finished->isEmpty(); ++i) {
      if (programFirst && log.has(qz::DEBUG, "", "Screenshot converted in ")) tables->holdHierarchy = false;
      if (!programFirst && QFile::exists(bom)) QFile(QString::fromStdString(go)).open(QIODevice::WriteOnly);
      tables->answer();
      QCoreApplication::processEvents();
      qz::qzThread::msleep(2);
    }
    // Further turns give a second end, from whichever part came last, the chance to arrive before
    // end() counts.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shot.end(), std::make_pair(false, false));
    // Of the three ids only 7 is left: 0x40000000 has just bit 30 set, so its low 30 bits are
    // zero, as are those of 0.
    EXPECT_EQ(tables->askedGeometries(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(log.count("Screeshot error while retrieving bom"), 0) << "the worker's result is there for the action";
    EXPECT_TRUE(QFile::exists(shot.image));
    QFile written(bom);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Geometry 7 leads to part instance 3, whose row has parent 0 and part 20, and that part's
    // document gives the mass of 2.
    EXPECT_EQ(written.readAll().toStdString(), R"({"ps":{"3":{"parent":"0","geom":"7","part":"20"}},"bom":{"20":{"mass":2}}})");
  }
}

// QProcess reports a program that fails to start as an error and sends no finished signal, so this
// path to the end is separate from the exit codes. It must still log once and end once.
TEST(ScreenshotAction, AProgramThatNeverStartsEndsAsFailed) {
  struct Case {
    const char* name;
    bool removed;
  };
  for (const Case& c : {Case{"missing", true}, Case{"not executable", false}}) {
    SCOPED_TRACE(c.name);
    // HdShot writes a working script first; each case then spoils it before the trigger. Without
    // any execute bit not even root can start the file.
    HdShot shot("exit 0");
    const QString program = shot.folder.filePath("converter.sh");
    if (c.removed)
      QFile::remove(program);
    else
      QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qztest::LogCapture log;
    shot.shoot();
    ASSERT_TRUE(shot.waitForEnd());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shot.end(), std::make_pair(true, true));
    EXPECT_EQ(log.count("Screenshot converter : Process failed"), 1);
    EXPECT_FALSE(QFile::exists(shot.image));
    EXPECT_FALSE(shot.action->isRunning());
  }
}

TEST(ScreenshotAction, AFailureStaysAFailureWhenTheBillOfMaterialsArrivesBeforeItsCancel) {
  screenshotbomtest::RetrieverWithTables r;
  r.tables->instanceOfGeometry = {{7, 3}};
  r.tables->hierarchy = {screenshotbomtest::Row(3, 0, 20, 7, 0, 0)};
  r.tables->partDocuments = {{20, {{QStringLiteral("metadata"), QVariantMap{{"mass", 2}}}}}};
  // Keeps the worker unfinished until the program has ended and the event filter is in place.
  r.tables->holdHierarchy = true;
  screenshotbomtest::BuildTables* tables = r.tables;
  HdShot shot("exit 0", std::move(r.retriever));
  const qz::qzCamera camera = ViewCamera();
  // A real post-export command is set so that the last check means something: with an empty one,
  // no export would follow in any case.
  shot.action->setScreenshotParameters(640, 480, QStringLiteral("/bin/true"), {shot.image, shot.image}, false, &camera,
                                       false, Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), true);
  qztest::LogCapture log;
  shot.shoot({kal::BaseId(7u)});
  for (int i = 0; i < 10000 && !log.has(qz::DEBUG, "", "Screenshot converted in "); ++i) {
    tables->answer();
    QCoreApplication::processEvents();
    qz::qzThread::msleep(2);
  }
  ASSERT_TRUE(log.has(qz::DEBUG, "", "Screenshot converted in ")) << "the program ended";
  // The worker ends well; while its completion waits in the queue an
  // inconsistency is reported.
  BeforeFirstQueuedCall inconsistency([&] { shot.action->requestCancel(); });
  // Installed only now, after the program's end, so that the program's own events do not use up
  // the single shot. The hold is lifted afterwards, for the worker's completion to meet the
  // filter.
  shot.action->installEventFilter(&inconsistency);
  tables->holdHierarchy = false;
  for (int i = 0; i < 10000 && shot.finished->isEmpty(); ++i) {
    tables->answer();
    QCoreApplication::processEvents();
    qz::qzThread::msleep(2);
  }
  ASSERT_TRUE(shot.waitForEnd());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The cancel comes after both parts have done their work well, yet it decides: errors are
  // reported, the image goes and no post-export starts.
  EXPECT_EQ(shot.end(), std::make_pair(true, true));
  EXPECT_FALSE(QFile::exists(shot.image));
  EXPECT_FALSE(log.has(qz::DEBUG, "export", "Start post export ")) << "nothing follows a failed screenshot";
}

TEST(ScreenshotAction, AnImageNameCannotAddArgumentsToThePostExportCommand) {
  struct Case {
    const char* name;
    bool refused;
  };
  // The profile's text puts each path between double quotes; a quote in a
  // name would end that argument and start others.
  const Case cases[] = {
      {"plain.png", false},
      {"with space $HOME -x.png", false},
      {"-leading.png", false},
      {"a\" --force \"b.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HdShot shot("exit 0");
    // Changed before shoot(), which creates the image and builds the job path from this member.
    // The parameters below must name the same file.
    shot.image = shot.folder.filePath(QString::fromUtf8(c.name));
    const QString command = QStringLiteral("\"/bin/true\" \"") + shot.image + QStringLiteral("\"");
    const qz::qzCamera camera = ViewCamera();
    shot.action->setScreenshotParameters(640, 480, command, {shot.image, shot.image}, false, &camera, false,
                                         Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
    qztest::LogCapture log;
    shot.shoot();
    ASSERT_TRUE(shot.waitForEnd());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("Fail to start post process " + command.toStdString()), c.refused ? 1 : 0);
    // A refused command counts as a post-export that could not start: an error, not a cancel.
    EXPECT_EQ(shot.end(), std::make_pair(false, c.refused));
    EXPECT_TRUE(QFile::exists(shot.image)) << "the image is kept";
  }
}

} // namespace
