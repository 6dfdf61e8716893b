/*
 * Runs the clone, export and import actions of a started plug-in on task files in a temporary
 * folder, and checks the session, the toasts and the application status they leave behind. Dialog
 * answers are arranged before `trigger`, because the dialogs open inside it. The driver does the
 * file work afterwards and `settle` delivers its answer, so checks placed between the two see an
 * action still under way. Import cases get their input by exporting a task first, and the broken
 * files are derived from such an export.
 */
#include "ModalAnswers.h"
#include "ViewerWithBuild.h"

#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/ImportTasksAction.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using lumerisplugintest::answerBox;
using lumerisplugintest::answerFile;
using lumerisplugintest::Box;
using lumerisplugintest::StartedViewer;
using lumerisplugintest::ViewerWithBuild;

// A plug-in with a build open (the task folder is remembered per project),
// task files in a folder of the test.
struct FilesViewer : ViewerWithBuild {
  // Null when no action has that name or when it is of another type than `tAction`, so callers
  // check the result before using it.
  template <class tAction> tAction* action(const char* name) const {
    return qobject_cast<tAction*>(application()->getActionManager()->getActionByName(name));
  }
  // The tests read "0" at rest, "1" while an import runs and "2" while an export is being written.
  QString status() const { return QString::number(application()->getApplicationStatus()); }
  // Writes the task to that file through the export action.
  bool exportTo(const kv::asset::Container* task, const QString& path) {
    // A set-up step for the import tests. Success is judged by the file being there at the end, so
    // the path has to be one that does not exist yet.
    auto* exporter = action<kv::client::ExportTasksAction>("ExportTasksAction");
    if (!exporter) return false;
    exporter->setTaskId(task->getContainerId());
    answerFile(path);
    exporter->trigger();
    // The file is written by the driver's task and not by `trigger`, so looking for it any earlier
    // would be too soon.
    settle();
    return QFileInfo::exists(path);
  }
  // Deleted with its files when the viewer goes; the tests check `isValid()` in case it could not
  // be created.
  QTemporaryDir folder;
};

// Gathered as a set, so that the clone test can look up each id of a copy among those of the
// original.
std::set<QByteArray> contentIds(const kv::asset::Container* task) {
  std::set<QByteArray> ids;
  for (const kv::asset::Content* content : task->listContents())
    ids.insert(content->getContentId());
  return ids;
}

// Marks the task as stored at a revision, it and its contents.
void markStored(kv::asset::Container* task, const QByteArray& revision) {
  // Hands the task the kind of answer a commit would bring, so it counts as stored without a
  // database being involved. The answer is keyed by task id and holds the task's revision
  // information plus one entry for each content.
  kv::asset::ContainerInterface::tRevisionInformations revisions;
  auto& record = revisions[task->getContainerId()];
  // Starts from the present information, so that only the revision changes.
  record.first = task->getRevisionInfo();
  record.first.mRevision = revision;
  for (kv::asset::Content* content : task->listContents()) {
    kv::asset::ContainerInterface::ContentRevisionInformation information;
    information.mContentId = content->getContentId();
    information.mRevision = revision;
    record.second.push_back(information);
  }
  ASSERT_TRUE(task->updateAfterCommitOrExport(revisions));
}

TEST(LumerisPluginTaskExchange, ACloneIsANeverStoredCopyWithNewIdsAtTheEnd) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  plan->setName(QStringLiteral("Plan"));
  // The contents arrive through queued events. Without this the task would be empty, and the
  // comparison of content ids below would pass without comparing anything.
  QCoreApplication::processEvents();
  ASSERT_FALSE(plan->listContents().empty()) << "the task library gives the task its contents";
  // With a revision on the original, the empty one expected in the copies shows that it is not
  // carried over.
  markStored(plan, "1-a");
  // A second task after the original tells "at the end" from "next to the original": the two take
  // places 0 and 1, the copies 2 and 3.
  kv::asset::Container* other = v.addTask();
  ASSERT_NE(other, nullptr);

  auto* clone = qobject_cast<kv::client::CloneTasksAction*>(
      v.plugin->getApplication().getActionManager()->getActionByName("CloneTasksAction"));
  ASSERT_NE(clone, nullptr);
  clone->setTaskId(plan->getContainerId());
  clone->trigger();
  // Cloning twice gives two copies with the same name; only their ids tell them apart.
  clone->trigger();
  const auto& tasks = v.plugin->editSession()->editAssetSession()->getContainers();
  ASSERT_EQ(tasks.size(), 4u);
  for (const kv::asset::Container* copy : {tasks[2], tasks[3]}) {
    EXPECT_EQ(copy->getName(), QStringLiteral("Plan - Copy"));
    EXPECT_NE(copy->getContainerId(), plan->getContainerId());
    EXPECT_TRUE(copy->getRevisionInfo().mRevision.isEmpty());
    EXPECT_EQ(copy->listContents().size(), plan->listContents().size());
    for (const QByteArray& id : contentIds(copy))
      EXPECT_EQ(contentIds(plan).count(id), 0u) << id.toStdString();
  }
  EXPECT_NE(tasks[2]->getContainerId(), tasks[3]->getContainerId());

  // A task gone from the session is not copied; a null task has no copy.
  clone->setTaskId("gone");
  clone->trigger();
  EXPECT_EQ(tasks.size(), 4u);
  EXPECT_EQ(kv::client::CloneTasksAction::cloneTask(nullptr), nullptr);
}

TEST(LumerisPluginTaskExchange, ExportWritesTheFileAndACancelledDialogChangesNothing) {
  FilesViewer v;
  ASSERT_TRUE(v.ok && v.folder.isValid());
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  const QString remembered = v.folder.path();
  // A known starting value: the cancelled dialog has to leave it alone, and the accepted one has
  // to replace it.
  kv::client::Session::setLastTaskImportExportFolder(v.application(), remembered);
  auto* exporter = v.action<kv::client::ExportTasksAction>("ExportTasksAction");
  ASSERT_NE(exporter, nullptr);
  exporter->setTaskId(plan->getContainerId());

  QString caption;
  // An empty file name stands for a cancelled dialog. The caption is filled in only if the dialog
  // opened, which shows that the action did ask.
  answerFile(QString(), &caption);
  exporter->trigger();
  EXPECT_EQ(caption, QStringLiteral("Export task"));
  EXPECT_EQ(kv::client::Session::getLastTaskImportExportFolder(v.application()), remembered);
  EXPECT_EQ(v.status(), QStringLiteral("0"));
  EXPECT_FALSE(v.plugin->editAssetDriver()->isTaskRunning());

  // A subfolder, so that the folder remembered afterwards differs from the one set above.
  ASSERT_TRUE(QDir(v.folder.path()).mkpath(QStringLiteral("out")));
  const QString path = v.folder.filePath(QStringLiteral("out/plan.oot"));
  answerFile(path);
  exporter->trigger();
  EXPECT_EQ(v.status(), QStringLiteral("2")) << "saving until the driver answers";
  v.settle();
  EXPECT_EQ(v.status(), QStringLiteral("0"));
  EXPECT_EQ(v.toast(), QStringLiteral("Export task successful"));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(kv::client::Session::getLastTaskImportExportFolder(v.application()),
            QFileInfo(path).absolutePath());
}

TEST(LumerisPluginTaskExchange, ImportAsksAboutDuplicatesAndFollowsTheAnswer) {
  FilesViewer v;
  ASSERT_TRUE(v.ok && v.folder.isValid());
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  plan->setName(QStringLiteral("Plan"));
  const QString first = v.folder.filePath(QStringLiteral("a.oot"));
  const QString second = v.folder.filePath(QStringLiteral("b.oot"));
  ASSERT_TRUE(v.exportTo(plan, first));
  // Both files hold the same task id, which makes them duplicates of each other even in an empty
  // session.
  ASSERT_TRUE(v.exportTo(plan, second));
  auto* importer = v.action<kv::client::ImportTasksAction>("ImportTasksAction");
  ASSERT_NE(importer, nullptr);

  // Two files holding one task, into a session without it: dropped files,
  // no file dialog.
  struct Case {
    const char* answer;
    // The task names in the session afterwards. A copy keeps the first file's task and adds a
    // renamed second, ignoring keeps just the first, and closing the question adds neither, not
    // even the one that was no duplicate.
    QStringList names;
    const char* toast;
  } cases[] = {
      {"IMPORT A COPY", {"Plan", "Plan - Copy"}, "Import tasks successful"},
      {"IGNORE IT", {"Plan"}, "Import tasks successful"},
      {"", {}, "Task import canceled"},
  };
  for (const Case& c : cases) {
    // Emptied each round, so that the duplicate lies between the two files and not between a file
    // and the session.
    v.removeAll();
    Box box;
    answerBox(box, QString::fromLatin1(c.answer));
    importer->setFiles({first, second});
    importer->trigger();
    // Read before `settle`, while the import is still under way.
    EXPECT_EQ(v.status(), QStringLiteral("1"));
    // Once the session has settled: each added task is announced queued and
    // activated, which clears the toasts; the first one stays active and the
    // toast is still there.
    v.settle();
    EXPECT_EQ(v.toast(), QString::fromLatin1(c.toast)) << c.answer;
    if (!c.names.isEmpty()) {
      const kv::asset::Container* active =
          v.session->editAssetSession()->getContainer(v.context->getActiveTaskId());
      EXPECT_TRUE(active && active->getName() == QStringLiteral("Plan")) << c.answer;
    }
    // The question counts tasks and not files: two files with one task make "1 task".
    EXPECT_EQ(
        box.text,
        QStringLiteral("1 task is already in the session or in several imported files. What do you "
                       "want to do ?"));
    EXPECT_EQ(v.names(), c.names) << c.answer;
  }
  EXPECT_TRUE(v.names().isEmpty());

  // A task already in the session, the question closed: nothing added.
  importer->setFiles({first});
  // No answer is arranged, as the last round left the session empty and a single file holds no
  // duplicate.
  importer->trigger();
  v.settle();
  ASSERT_EQ(v.names(), QStringList{"Plan"});
  const kv::asset::tContainerId stored =
      v.session->editAssetSession()->getContainers().front()->getContainerId();
  EXPECT_EQ(v.context->getActiveTaskId(), stored) << "the first task added is the active one";
  Box closed;
  answerBox(closed, QString());
  importer->setFiles({first});
  importer->trigger();
  v.settle();
  EXPECT_TRUE(closed.shown);
  EXPECT_EQ(v.names(), QStringList{"Plan"});
  EXPECT_EQ(v.toast(), QStringLiteral("Task import canceled"));

  // The drop was consumed: the next trigger asks for the files.
  QString caption;
  answerFile(QString(), &caption);
  // Triggered without `setFiles`, so the caption can come only from the file dialog; its empty
  // answer ends the import at status 0.
  importer->trigger();
  EXPECT_EQ(caption, QStringLiteral("Import tasks"));
  EXPECT_EQ(v.status(), QStringLiteral("0"));
}

TEST(LumerisPluginTaskExchange, AnExportEndsOnTheTaskItWrote) {
  FilesViewer v;
  ASSERT_TRUE(v.ok && v.folder.isValid());
  kv::asset::Container* plan = v.addTask();
  kv::asset::Container* other = v.addTask();
  ASSERT_TRUE(plan && other);
  auto* exporter = v.action<kv::client::ExportTasksAction>("ExportTasksAction");
  ASSERT_NE(exporter, nullptr);
  const QString path = v.folder.filePath(QStringLiteral("plan.oot"));
  exporter->setTaskId(plan->getContainerId());
  answerFile(path);
  exporter->trigger();
  // The export must still be running here, or the change of task id below would come too late to
  // matter.
  ASSERT_TRUE(v.plugin->editAssetDriver()->isTaskRunning());
  // A task tab names the next task while the file is written.
  exporter->setTaskId(other->getContainerId());
  v.settle();
  EXPECT_EQ(v.toast(), QStringLiteral("Export task successful"));
  EXPECT_TRUE(QFileInfo::exists(path));

  // The written task taken out of the session before the answer.
  exporter->setTaskId(plan->getContainerId());
  answerFile(v.folder.filePath(QStringLiteral("gone.oot")));
  exporter->trigger();
  ASSERT_TRUE(v.plugin->editAssetDriver()->isTaskRunning());
  // Taken out between the trigger and the answer. The export then finds no task to finish on and
  // reports an error instead of success.
  ASSERT_TRUE(v.session->removeContainer(plan->getContainerId()));
  v.settle();
  EXPECT_EQ(v.toast(), QStringLiteral("Unable to export task : internal error"));
}

TEST(LumerisPluginTaskExchange, BrokenTaskFilesAreReportedPerFile) {
  FilesViewer v;
  ASSERT_TRUE(v.ok && v.folder.isValid());
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  const QString good = v.folder.filePath(QStringLiteral("good.oot"));
  ASSERT_TRUE(v.exportTo(plan, good));
  // Without the original in the session, the intact file raises no question about duplicates, for
  // which no answer is arranged.
  v.removeAll();
  QFile read(good);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QByteArray bytes = read.readAll();
  read.close();
  // Put before the made-up bodies, so that reading gets past the start of the file and fails on
  // the body.
  const QByteArray header = bytes.left(12);
  // Each file breaks at another stage: 200000 nested arrays that could exhaust the stack of a
  // recursive parser, a file cut in half, a start of 5 bytes instead of 12, no bytes at all, and
  // well-formed JSON whose values have the wrong types.
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"deep.oot", header + "{\"a\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}"},
      {"cut.oot", bytes.left(bytes.size() / 2)},
      {"header.oot", header.left(5)},
      {"empty.oot", QByteArray()},
      {"kind.oot", header + "{\"name\":[1,2],\"revinfo\":7,\"contents\":\"x\"}"},
  };
  QStringList files;
  for (const Case& c : cases) {
    // Declared inside the loop, so that its destructor flushes and closes the file before the
    // importer reads it.
    QFile file(v.folder.filePath(QString::fromLatin1(c.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    files << file.fileName();
  }
  auto* importer = v.action<kv::client::ImportTasksAction>("ImportTasksAction");
  ASSERT_NE(importer, nullptr);
  // The intact file comes last, so it is read only if the five failures before it do not end the
  // import.
  importer->setFiles(files + QStringList{good});
  importer->trigger();
  // Only the driver is waited for here. Running the queued events as well would activate the added
  // task and clear the toast before it is read.
  v.plugin->editAssetDriver()->waitEndOfTask();
  EXPECT_EQ(v.toast().count(QStringLiteral("Unable to import task :")), int(std::size(cases)))
      << v.toast().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(v.names().size(), 1) << "the sound file is still read";
}

TEST(LumerisPluginTaskExchange, AnExportOnAFullDiskSaysSo) {
  FilesViewer v;
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  // Noted to show that a failed export does not touch the task's revision.
  const QByteArray revision = plan->getRevisionInfo().mRevision;
  auto* exporter = v.action<kv::client::ExportTasksAction>("ExportTasksAction");
  ASSERT_NE(exporter, nullptr);
  exporter->setTaskId(plan->getContainerId());
  // The dialog asks before it overwrites a file: yes.
  Box overwrite;
  // On Linux this device can be opened, but each write to it fails for lack of space, so the error
  // comes from writing and not from opening. It exists already, hence the question about
  // overwriting.
  answerFile(QStringLiteral("/dev/full"));
  answerBox(overwrite, QStringLiteral("&Yes"));
  exporter->trigger();
  v.settle();
  // Only the start is compared, up to the path and the line break; the reason that follows is left
  // open.
  EXPECT_TRUE(v.toast().startsWith(QStringLiteral("Unable to export task :/dev/full\n")))
      << v.toast().toStdString();
  EXPECT_EQ(plan->getRevisionInfo().mRevision, revision);
}

} // namespace
