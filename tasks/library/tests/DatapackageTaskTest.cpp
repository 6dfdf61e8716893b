// The data-package task and its export over a real session, container,
// action manager and files; the export services keep the jobs they are
// given (support/DatapackageFixture.h).
#include <LumerisTasks/DatapackageExportAction.h>
#include <LumerisTasks/DatapackageTaskWidget.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/VisibilityModel.h>

#include "QzLogCapture.h"
#include "support/ArgumentRecorder.h"
#include "support/DatapackageFixture.h"
#include "support/XInput.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

using kv::client::DatapackageExportAction;
using kv::client::DatapackageTask;
using FileNames = kv::client::ExportServicesInterface::ExportFileNames;

class DatapackageTaskTest : public tasklibtest::DatapackageFixture {};

/// A window that counts the requests to close it and stays open.
class CloseCounter : public QWidget {
protected:
  // Ignoring the event keeps the window open; the default handler would accept it and hide the
  // window.
  void closeEvent(QCloseEvent* event) override {
    ++mCloses;
    event->ignore();
  }

public:
  int mCloses = 0;
};

// Keeps the container's own order, so comparing the result with a list checks the order as well as
// the kinds.
QStringList ContentTypes(const kv::asset::Container& container) {
  QStringList types;
  for (const kv::asset::Content* content : container.listContents())
    types << QString::fromLatin1(content->metaObject()->className());
  return types;
}

TEST_F(DatapackageTaskTest, NewContainerIsFilledAndTheKindIsOffered) {
  DatapackageTask* task = serve();
  ASSERT_NE(task, nullptr);
  const kv::asset::Container& container = *task->editContainer();
  EXPECT_EQ(ContentTypes(container),
            (QStringList{"kv::client::ApplicableConf", "kv::client::ExportsModel",
                         "kv::client::VisibilityModel", "kv::client::ColorsModel"}));
  EXPECT_EQ(container.getApplicationVersion(), "1.2");
  EXPECT_EQ(container.getName(), "Datapackage task");
  EXPECT_EQ(container.getDescription(), "Datapackage task is used to export 3D geometries.");

  kv::asset::TaskInterface::tExportProfilBuilders builders;
  mLibrary->getExportProfilBuilders(builders);
  ASSERT_FALSE(builders.empty());
  EXPECT_EQ(builders.front().first, "datapackage");
  // The builders arrive as raw pointers and are deleted here; the vector is left holding dead
  // pointers and is not read again.
  for (auto& builder : builders) delete builder.second;

  // The library lists the package export first.
  auto* action = dynamic_cast<DatapackageExportAction*>(
      mCommon.mManager.getActionByName("DatapackageExportAction"));
  // The cast gives null both when no action has that name and when the action found is of another
  // class.
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Export datapackage");
  EXPECT_EQ(mExports.getExtensionFileSuffixes("Format_Datapackage"), QStringList{"json"});
}

TEST_F(DatapackageTaskTest, RefusedContainersKeepOnlyTheirOwnVisualContexts) {
  // extraConfs counts the configurations beyond the first. When it is not 0 the version field is
  // unused, as that container is stored at the current version so that the duplicate alone is the
  // ground for refusal.
  struct Case {
    const char* what;
    const char* version;
    int extraConfs;
    bool contextExists;
  };
  const Case cases[] = {
      {"two applicable configurations", "", 1, false},
      {"stored at another version", "1.1", 0, false},
      {"visual context made by another", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto container = std::make_unique<kv::asset::Container>();
    container->setApplicationType("DatapackageTask");
    if (c.extraConfs) {
      // A stored container at the current version holding two.
      container->setApplicationVersion("1.2");
      // Runs extraConfs + 1 times: a value of 1 gives i = 0 and i = 1, hence two configurations.
      for (int i = 0; i <= c.extraConfs; ++i)
        container->addContent(new kv::client::ApplicableConf(), nullptr, false);
    } else {
      container->setApplicationVersion(c.version);
    }
    const QByteArray id = container->getContainerId();
    // Puts the id in place before the task asks for it, as if another owner had made the context.
    if (c.contextExists) mContext.mVisualContexts.insert(id);
    EXPECT_FALSE(mLibrary->instantiateTask(container.get()));
    EXPECT_EQ(mLibrary->getTaskInterface(id), nullptr);
    // A refusal has to leave the contexts as they were: none where there was none before, and the
    // one already there still in place.
    EXPECT_EQ(mContext.mVisualContexts.count(id), c.contextExists ? 1u : 0u);
    // The fixture's context outlives the row, so the id planted for the last case is taken out
    // again.
    mContext.mVisualContexts.erase(id);
  }
}

TEST_F(DatapackageTaskTest, ActivationSetsTheContentsAndDeactivationDetaches) {
  DatapackageTask* task = serve();
  ASSERT_NE(task, nullptr);
  kv::asset::Container& container = *task->editContainer();
  const QByteArray colors = container.getContentsOfType<kv::client::ColorsModel>().front()->getContentId();
  // Taken out after the task was served, so activation meets a container that lacks one of its
  // contents.
  ASSERT_TRUE(container.removeContent(colors));
  const QByteArray conf = container.getContentsOfType<kv::client::ApplicableConf>().front()->getContentId();
  const QByteArray visibility =
      container.getContentsOfType<kv::client::VisibilityModel>().front()->getContentId();
  const QByteArray exports = container.getContentsOfType<kv::client::ExportsModel>().front()->getContentId();

  // Drops what serving the task recorded, so the list compared below holds the calls of the
  // activation alone.
  mContext.mCalls.clear();
  task->setTaskActive(true);
  ASSERT_NE(task->getPanel(), nullptr);
  EXPECT_FALSE(task->getPanel()->isHidden());
  // The order of the calls is checked too, with the visual context first. The missing colors
  // content still makes a call, with an empty id: that is the "colors " entry with nothing after
  // the blank.
  EXPECT_EQ(mContext.mCalls,
            (QStringList{"visual " + container.getContainerId(), "widget", "visibility " + visibility,
                         "group ", "conf " + conf, "colors ", "exports " + exports}));

  mContext.mCalls.clear();
  task->setTaskActive(false);
  EXPECT_TRUE(task->getPanel()->isHidden());
  // The context keeps its ids until the next task replaces them.
  EXPECT_TRUE(mContext.mCalls.isEmpty());

  // Removing the task also gives up the visual context that was made when it was served.
  const QByteArray id = container.getContainerId();
  EXPECT_TRUE(mLibrary->removeTask(id));
  EXPECT_EQ(mContext.mVisualContexts.count(id), 0u);
}

// The package export.

class DatapackageExportTest : public tasklibtest::DatapackageFixture {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests use mTask and mAction
  // without checking them for null.
  void SetUp() override {
    DatapackageFixture::SetUp();
    ASSERT_TRUE(mDir.isValid());
    mTask = serve();
    ASSERT_NE(mTask, nullptr);
    mAction = dynamic_cast<DatapackageExportAction*>(
        mCommon.mManager.getActionByName("DatapackageExportAction"));
    ASSERT_NE(mAction, nullptr);
  }
  QString path(const QString& name) const { return mDir.filePath(name); }
  kv::asset::Container& container() { return *mTask->editContainer(); }
  // Returns a value, so it can only use EXPECT: after a failed open or parse it goes on and
  // returns what it has, and the checks of the caller run on that.
  QVariantMap description(const QString& file) {
    QFile read(file);
    EXPECT_TRUE(read.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray text = read.readAll();
    QVariantMap map;
    EXPECT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), map)) << text.constData();
    return map;
  }
  /// The base names of the jobs of the last export call.
  QStringList jobNames() const {
    QStringList names;
    if (mExports.mCalls.empty()) return names;
    // completeBaseName() drops the last suffix only, so "A_(1).fbx" gives "A_(1)".
    for (const auto& item : mExports.mCalls.back().items)
      names << QFileInfo(item.mGeometryFileNames.getFilePathRequestedByUser()).completeBaseName();
    return names;
  }

  // Each test has a fixture of its own, and the folder is deleted with it, so no package is left
  // for the next test to find.
  QTemporaryDir mDir;
  DatapackageTask* mTask = nullptr;
  DatapackageExportAction* mAction = nullptr;
};

TEST_F(DatapackageExportTest, PackageFolderJobsAndDescription) {
  // Two equal names and an empty one: the first pair needs a numbered suffix, the last a name for
  // its files.
  addBuckets(container(), {"Pump", "Pump", ""});
  QSignalSpy finished(mAction, &DatapackageExportAction::finished);
  const QString target = path("plant.json");
  // setData() comes before trigger(), which takes no arguments and works on the container, file
  // names and profile stored here.
  mAction->setData(&container(), FileNames(target, QString()), profile(true));
  mAction->trigger();

  // The package folder sits beside the description and takes its name without the suffix:
  // plant.json gives plant/.
  const QString folder = path("plant") + "/";
  EXPECT_TRUE(QFileInfo(folder).isDir());
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  const auto& call = mExports.mCalls[0];
  // Addresses are compared, not values: the services receive pointers into the profile the action
  // holds, so that profile has to stay in place while jobs use it.
  EXPECT_EQ(call.geometric, &mAction->getProfil().getGeometricProfil());
  EXPECT_EQ(call.metadata, &mAction->getProfil().getMetadataProfil());
  EXPECT_TRUE(call.flag);
  const QStringList bases{"Pump", "Pump_(1)", "Unnamed bucket"};
  ASSERT_EQ(call.items.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call.items[i].mGeometryFileNames.getFilePathRequestedByUser(), folder + bases[i] + ".fbx");
    EXPECT_EQ(call.items[i].mMetadataFileNames.getFilePathRequestedByUser(), folder + bases[i] + ".csv");
  }
  // Nothing more until the jobs are done.
  EXPECT_EQ(finished.count(), 0);

  // Read before finishJobs(), so the description is already complete on disk while the jobs are
  // still open.
  const QVariantMap written = description(target);
  EXPECT_EQ(written.value("mediafoldername").toString(), folder);
  EXPECT_EQ(written.value("version").toInt(), 1);
  EXPECT_EQ(written.value("id").toString(), QString::fromUtf8(container().getContainerId()));
  const QVariantList buckets = written.value("buckets").toList();
  ASSERT_EQ(buckets.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QVariantMap bucket = buckets[i].toMap();
    EXPECT_EQ(bucket.value("geometryfile").toString(), bases[i] + ".fbx");
    EXPECT_EQ(bucket.value("metadatafile").toString(), bases[i] + ".csv");
  }
  // "Unnamed bucket" serves for the file names only; the title keeps the empty name of the bucket.
  EXPECT_EQ(buckets[2].toMap().value("title").toString(), "");
  // value() gives an empty string for a missing key as well, so this tells an empty title from an
  // absent one.
  EXPECT_TRUE(buckets[2].toMap().contains("title"));

  // The fixture holds the jobs until this call, which is what lets the test look at the state
  // between start and end.
  mExports.finishJobs();
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(DatapackageExportTest, BaseNamesTable) {
  struct Case {
    QStringList names;
    QStringList bases;
  };
  // A name already taken gets the first free number. In the first row the second "A" becomes
  // "A_(1)", so the bucket really called "A_(1)" finds its name taken and becomes "A_(1)_(1)". In
  // the second row "A_(1)" is taken before the next "A" comes, which moves on to 2 and the last
  // one to 3. Slash and colon turn into underscores, and names that differ in case count as
  // different.
  const Case cases[] = {
      {{"A", "A", "A_(1)"}, {"A", "A_(1)", "A_(1)_(1)"}},
      {{"A", "A_(1)", "A", "A"}, {"A", "A_(1)", "A_(2)", "A_(3)"}},
      {{"a/b:c"}, {"a_b_c"}},
      {{"pump", "Pump"}, {"pump", "Pump"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.join(",").toStdString());
    // The rows share one container, so the buckets of the row before are removed; otherwise their
    // names would count as taken and more jobs would appear.
    kv::client::ExportsModel* exports = container().getContentsOfType<kv::client::ExportsModel>().front();
    while (!exports->getContentList().empty()) exports->remove(0);
    addBuckets(container(), c.names);
    // The counter gives each row a package of its own (p1, p2 and so on), so no row can pass on
    // the folder of another.
    mAction->setData(&container(), FileNames(path(QStringLiteral("p%1.json").arg(++run)), QString()),
                     profile(false));
    mAction->trigger();
    EXPECT_EQ(jobNames(), c.bases);
    // The files lie directly in the package folder. A slash left in "a/b:c" would put its file one
    // level deeper, in p3/a, and fail here.
    for (const auto& item : mExports.mCalls.back().items)
      EXPECT_EQ(QFileInfo(item.mGeometryFileNames.getFilePathRequestedByUser()).absolutePath(),
                path(QStringLiteral("p%1").arg(run)));
  }
}

TEST_F(DatapackageExportTest, WithoutBillOfMaterialsNoMetadataIsAskedOrNamed) {
  addBuckets(container(), {"Pump"});
  mAction->setData(&container(), FileNames(path("plant.json"), QString()), profile(false));
  mAction->trigger();
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  // Switching the metadata off shows in three places: a null profile, an empty file name for the
  // job and no key in the description.
  EXPECT_EQ(mExports.mCalls[0].metadata, nullptr);
  EXPECT_TRUE(mExports.mCalls[0].items[0].mMetadataFileNames.getFilePathRequestedByUser().isEmpty());
  const QVariantList buckets = description(path("plant.json")).value("buckets").toList();
  ASSERT_EQ(buckets.size(), 1);
  EXPECT_FALSE(buckets[0].toMap().contains("metadatafile"));
}

TEST_F(DatapackageExportTest, ResultExtensionsAreClearedWithTheirWarnings) {
  kv::client::DatapackageProfilModel given = profile(true);
  given.editGeometricProfil().setCommandLineResultExtension("obj");
  given.editMetadataProfil().setCommandLineResultExtension("xls");
  // In place before setData(), since that call writes the warnings.
  qztest::LogCapture log;
  mAction->setData(&container(), FileNames(path("plant.json"), QString()), given);
  // setData() alone does the clearing, with no trigger(), and the result is read from the profile
  // the action holds.
  EXPECT_TRUE(mAction->getProfil().getGeometricProfil().getCommandLineResultExtension().isEmpty());
  EXPECT_TRUE(mAction->getProfil().getMetadataProfil().getCommandLineResultExtension().isEmpty());
  EXPECT_TRUE(log.has(qz::WARNING, "",
                      "Changing extension of geometry export profile is not supported in Datapackage export"));
  EXPECT_TRUE(log.has(qz::WARNING, "",
                      "Changing extension of metadata export profile is not supported in Datapackage export"));
}

TEST_F(DatapackageExportTest, EarlyEndsTable) {
  // "requested" is the file the user asked for and "written" the place the description really goes
  // to. An empty "written" means the requested path itself; a relative one is put under the
  // temporary folder and an absolute one is used as it stands. "folder" tells whether the package
  // folder exists afterwards, which is also so for failures that come after it was made.
  struct Case {
    const char* what;
    bool buckets;
    QByteArray format;
    const char* requested;
    const char* written;
    QString status;
    bool folder;
    const char* blocker = ""; ///< a plain file made where the folder goes
  };
  const Case cases[] = {
      {"no bucket", false, "Format_Datapackage", "a/plant.json", "",
       "Unable to export datapackage with no bucket|0", false},
      {"other format", true, "Format_Other", "b/plant.json", "", QString(), true},
      {"description cannot be opened", true, "Format_Datapackage", "c/plant.json",
       "c/missing/plant.json", "Unable to create result file|0", true},
      // A full disk takes the bytes and fails when they are flushed.
      {"description written short", true, "Format_Datapackage", "d/plant.json", "/dev/full",
       "Unable to write result file|0", true},
      {"package folder cannot be made", true, "Format_Datapackage", "e/plant.json", "",
       "Unable to create result file|0", false, "e/plant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::client::ExportsModel* exports = container().getContentsOfType<kv::client::ExportsModel>().front();
    while (!exports->getContentList().empty()) exports->remove(0);
    if (c.buckets) addBuckets(container(), {"Pump"});
    // Makes the parent of the requested file only. The folder c/missing stays absent, and that is
    // why the description in that row cannot be opened.
    ASSERT_TRUE(QDir(mDir.path()).mkpath(QFileInfo(path(c.requested)).path()));
    // A plain file called e/plant holds the name the folder needs, so the folder cannot be made.
    // The file is closed at the end of this block and stays on disk.
    if (*c.blocker) {
      QFile blocker(path(c.blocker));
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Status and calls pile up over the rows; cleared, they show what this row alone reported.
    mGui.mStatus.clear();
    mExports.mCalls.clear();
    kv::client::DatapackageProfilModel given = profile(false);
    given.setFormatName(c.format);
    const QString written = !*c.written                     ? QString()
                            : QDir::isAbsolutePath(c.written) ? QString(c.written)
                                                              : path(c.written);
    QSignalSpy finished(mAction, &DatapackageExportAction::finished);
    mAction->setData(&container(), FileNames(path(c.requested), written), given);
    mAction->trigger();
    // However the export ends, finished comes once and before trigger() returns, as no job was
    // handed over that could bring it later.
    EXPECT_EQ(finished.count(), 1);
    // value(0) gives an empty string when nothing was reported, which is what the row with the
    // other format expects.
    EXPECT_EQ(mGui.mStatus.value(0), c.status);
    EXPECT_TRUE(mExports.mCalls.empty());
    EXPECT_EQ(QFileInfo(DatapackageExportAction::PackageFolder(path(c.requested))).isDir(), c.folder);
    // /dev/full exists whatever the export does, so the check that no description is left behind
    // skips absolute paths. An empty "written" counts as relative and is checked through the
    // requested path.
    if (!QDir::isAbsolutePath(c.written))
      EXPECT_FALSE(QFileInfo::exists(written.isEmpty() ? path(c.requested) : written));
  }
}

// The views settle before the export goes on: a queued event that closes
// the task runs then, and the export ends without reading the container.
TEST_F(DatapackageExportTest, ATaskClosedWhileTheViewsSettleEndsTheExport) {
  addBuckets(container(), {"Pump"});
  const QString target = path("plant.json");
  mAction->setData(&container(), FileNames(target, QString()), profile(true));
  // Copied while the container is alive; the queued call below captures the copy, not a reference
  // into the container.
  const QByteArray id = container().getContainerId();
  bool closed = false;
  // Queued, so it does not run here but when trigger() lets the event loop work.
  QMetaObject::invokeMethod(
      mAction,
      [this, id, &closed] {
        // The session hands the removed container back through this pointer and the test deletes
        // it. From then on the address given to setData() is dead, and the export may not read it.
        kv::asset::Container* removed = nullptr;
        closed = mSession.removeContainer(id, &removed, nullptr);
        delete removed;
      },
      Qt::QueuedConnection);
  QSignalSpy finished(mAction, &DatapackageExportAction::finished);
  mAction->trigger();
  // Had the close not run inside trigger(), the checks below would say nothing about this case.
  ASSERT_TRUE(closed);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(mExports.mCalls.empty());
  // Neither folder nor description exists, so the export noticed the closed task before it wrote
  // anything.
  EXPECT_FALSE(QFileInfo::exists(path("plant")));
  EXPECT_FALSE(QFileInfo::exists(target));
}

// User input that reaches the X server while the export lets the views
// settle (here the request to close a window, which Qt counts as user
// input) waits for the export: it could otherwise start a second export
// over this one's data, or close what it works on. Only on X (the
// offscreen platform has no input of its own): the suite runs once more
// on Xvfb for it.
TEST_F(DatapackageExportTest, InputWaitingWhileTheViewsSettleWaitsForTheExport) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the X server's input";
  CloseCounter window;
  window.resize(120, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  ASSERT_TRUE(tasklibtest::SendXCloseRequest(window.winId()));
  // Read from the server by Qt's event thread and held for the event loop.
  QTest::qSleep(300);
  addBuckets(container(), {"Pump"});
  mAction->setData(&container(), FileNames(path("plant.json"), QString()), profile(false));
  mAction->trigger();
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  // The export has run as far as its jobs, and the close request sent before it has still not been
  // delivered.
  EXPECT_EQ(window.mCloses, 0) << "taken while the export ran";
  ASSERT_TRUE(tasklibtest::SendXNotice(window.winId()));
  // Held back is not dropped: once the event loop runs normally the window gets its request,
  // exactly once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.mCloses == 1; }, 10000)) << "the request never came";
}

TEST_F(DatapackageExportTest, ABareFileNameGoesToTheWorkingFolderNotTheRoot) {
  // A name without a folder part is completed with the working folder; joined to an empty folder
  // it would end up as /plant/.
  EXPECT_EQ(DatapackageExportAction::PackageFolder("plant.json"), QDir::currentPath() + "/plant/");
  EXPECT_EQ(DatapackageExportAction::PackageFolder("/pkg/plant.json"), "/pkg/plant/");

  // A name of this run's own, so that whatever the root holds cannot pass
  // or fail the check.
  const QString stem = "plant-" + QFileInfo(mDir.path()).fileName();
  addBuckets(container(), {"Pump"});
  QString here;
  {
    const QString before = QDir::currentPath();
    // The working folder belongs to the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early, and before mDir deletes the folder.
    struct RestoreWorkingFolder {
      QString folder;
      ~RestoreWorkingFolder() { QDir::setCurrent(folder); }
    } restore{before};
    ASSERT_TRUE(QDir::setCurrent(mDir.path()));
    // Read back instead of taken from mDir, as the system may report the folder with symbolic
    // links resolved, and the description is compared with that form.
    here = QDir::currentPath();
    mAction->setData(&container(), FileNames(stem + ".json", QString()), profile(false));
    mAction->trigger();
  }
  EXPECT_FALSE(QFileInfo::exists("/" + stem));
  EXPECT_TRUE(QFileInfo(path(stem)).isDir());
  // The folder is stored as an absolute path although only a bare name was given.
  EXPECT_EQ(description(path(stem + ".json")).value("mediafoldername").toString(),
            here + "/" + stem + "/");
}

TEST_F(DatapackageExportTest, PostExportRunsWhenTheJobsAreDone) {
  addBuckets(container(), {"Pump"});
  tasklibtest::ArgumentRecorder recorder(mDir.path());
  kv::client::DatapackageProfilModel given = profile(false);
  given.setCommandLineTemplate(recorder.program() + " %s %o");
  // The blank in the name shows that a path reaches the program as one argument: two entries are
  // expected, not four pieces.
  const QString requested = path("my plant.json");
  mAction->setData(&container(), FileNames(requested, QString()), given);
  mAction->trigger();
  // The jobs are still open after trigger(), so the command has not run yet.
  EXPECT_FALSE(QFileInfo::exists(recorder.recordPath()));
  QSignalSpy finished(mAction, &DatapackageExportAction::finished);
  mExports.finishJobs();
  EXPECT_EQ(finished.count(), 1);
  // No separate result name was given, so %s and %o both stand for the requested file.
  EXPECT_EQ(recorder.recorded(), "[" + requested.toUtf8() + "]\n[" + requested.toUtf8() + "]\n");
}

} // namespace
