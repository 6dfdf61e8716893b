/*
 * Runs the session actions (new, open, save, save as, remove task) and the GUI services against a
 * real viewer. Saving and opening finish later: the trigger only sets the application status to
 * storing or importing, and settle() lets the work end before results are checked. Boxes, file
 * dialogs and menus block their caller, so an answer is armed before the action that opens them.
 * Results are read from the user session, the last shown toast, the undo stack and files in a
 * temporary folder. The last test loads a small build and reads camera targets from the navigation
 * queue without playing the moves.
 */
#include "GraphicsTestSupport.h"
#include "ModalAnswers.h"
#include "ViewerWithBuild.h"

#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SaveAction.h>
#include <LumerisPlugin/SelectionServices.h>
#include <LumerisPlugin/DeteteTaskAction.h>

#include <KalKernel/KalArcballDevice.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/Session.h>
#include <Wm4/Box3.h>

#include <QzLogCapture.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using lumerisplugintest::ViewerWithBuild;

using lumerisplugintest::answerBox;
using lumerisplugintest::answerFile;
using lumerisplugintest::Box;

// Adds shortcuts for the session tests to the viewer with a build. They look things up again on
// each call, so nothing is kept from before an action replaced it.
struct SessionViewer : ViewerWithBuild {
  kal::kalActionManager* manager() const { return application()->getActionManager(); }
  QAction* action(const char* name) const { return manager()->getActionByName(name); }
  kv::asset::Session* user() const { return session->editAssetSession(); }
  const kv::client::GuiServices::ShownMessage& toast() const { return plugin->getGuiServices()->getShownMessage(); }
  // Returns null when no task could be added, which the callers assert against. The tests rely on
  // such a task counting as unsaved, since that is what makes New ask its question.
  kv::asset::Container* modifiedTask(const char* name) {
    kv::asset::Container* task = addTask();
    if (task) task->setName(QString::fromLatin1(name));
    return task;
  }
  // One task with unsaved changes is enough; a session without tasks counts as unmodified.
  bool modified() const {
    for (const kv::asset::Container* task : user()->getContainers())
      if (task->hasUnsavedModifications()) return true;
    return false;
  }
  // Deleted with its content when the viewer goes. As a member of the derived struct it is
  // destroyed before the base viewer is.
  QTemporaryDir folder;
};

TEST(LumerisPluginSessionFiles, SavedSessionOpensBackWithAnEmptyUndoStackAndLeadsTheRecentList) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.modifiedTask("kept"), nullptr);
  const QString path = v.folder.filePath(QStringLiteral("review.oo"));

  // Never saved: Save asks for the file like Save as.
  QString caption;
  // Must be armed first: the dialog is answered inside trigger(), which is why the caption can be
  // checked right after it.
  answerFile(path, &caption);
  v.action("SaveAction")->trigger();
  EXPECT_EQ(caption, QStringLiteral("Save session"));
  // trigger() only starts the save, so before settle() neither the file nor the success toast can
  // be counted on.
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusStoring);
  v.settle();
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
  EXPECT_EQ(v.toast().mText, QStringLiteral("Save session successful"));
  EXPECT_EQ(v.toast().mDuration, 2500);
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(v.session->getSessionFile(), path);
  EXPECT_FALSE(v.modified());

  // Unmodified: New resets at once, without a question.
  Box none;
  // Armed only as a detector: if a question did come up, it would be answered and `shown` would be
  // set instead of the test hanging.
  answerBox(none, QStringLiteral("CANCEL"));
  v.action("NewAction")->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(none.shown);
  EXPECT_TRUE(v.user()->getContainers().empty());
  // New also forgets the file name, so the next Save asks for a file again.
  EXPECT_TRUE(v.session->getSessionFile().isEmpty());

  // Puts another path at the head of the recent list, so finding this one first at the end shows
  // that opening moved it there.
  v.storeRecent(v.folder.filePath(QStringLiteral("older.oo")));
  // Gives the undo stack one step, so that the count of 0 after the load means it was cleared and
  // not merely unused.
  v.manager()->editUndoStack().push(new QUndoCommand(QStringLiteral("step")));
  v.plugin->editKevraneWidget()->openSessionFile(path);
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusImporting);
  v.settle();
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
  // Asserted, not just expected, because front() on an empty list would be undefined.
  ASSERT_EQ(v.user()->getContainers().size(), 1u);
  EXPECT_EQ(v.user()->getContainers().front()->getName(), QStringLiteral("kept"));
  EXPECT_EQ(v.manager()->getUndoStack().count(), 0);
  EXPECT_EQ(v.session->getSessionFile(), path);
  EXPECT_EQ(kv::client::Session::getLastOpenedSessions(v.application()).value(0), path);
}

TEST(LumerisPluginSessionFiles, NewOnAModifiedSessionFollowsTheSaveAnswer) {
  // CANCEL keeps the tasks and writes nothing, NO drops them unsaved, and YES writes the file
  // before dropping them.
  const struct {
    const char* button;
    bool reset;
    bool saved;
  } cases[] = {{"CANCEL", false, false}, {"NO", true, false}, {"YES", true, true}};
  // Each row gets its own viewer and folder, so a file written for one answer cannot satisfy
  // another row's check.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.button);
    SessionViewer v;
    ASSERT_TRUE(v.ok);
    ASSERT_NE(v.modifiedTask("work"), nullptr);
    const QString path = v.folder.filePath(QStringLiteral("s.oo"));
    // With a file name already set, YES saves straight to it and no file dialog has to be
    // answered.
    v.session->setSessionFile(path);
    Box box;
    answerBox(box, QString::fromLatin1(row.button));
    v.action("NewAction")->trigger();
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.text, QStringLiteral("Would you save your current session ?"));
    // The reset after a Yes waits for the save to be written.
    if (row.saved) {
      EXPECT_EQ(v.user()->getContainers().size(), 1u);
    }
    v.settle();
    EXPECT_EQ(v.user()->getContainers().empty(), row.reset);
    EXPECT_EQ(QFileInfo(path).isFile(), row.saved);
    if (!row.saved) continue;

    // The save's follow-up is spent: a later save saves and resets nothing.
    ASSERT_NE(v.modifiedTask("later"), nullptr);
    // The reset cleared the file name; without setting it again this Save would open a file dialog
    // that nothing answers.
    v.session->setSessionFile(path);
    v.action("SaveAction")->trigger();
    v.settle();
    // If the reset ordered by the earlier YES were still pending, this save would set it off and
    // the list would be empty.
    EXPECT_EQ(v.user()->getContainers().size(), 1u);
    EXPECT_FALSE(v.modified()) << "saved";
  }
}

TEST(LumerisPluginSessionFiles, AFailedSaveKeepsTheSessionAndSaysWhy) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.modifiedTask("work"), nullptr);
  // The subfolder "gone" is never created, so the file cannot be written and the save fails after
  // the user said YES.
  const QString path = v.folder.filePath(QStringLiteral("gone/s.oo"));
  v.session->setSessionFile(path);
  Box box;
  answerBox(box, QStringLiteral("YES"));
  v.action("NewAction")->trigger();
  v.settle();
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(v.user()->getContainers().size(), 1u) << "no reset after a failed save";
  EXPECT_TRUE(v.modified());
  // Only the start is compared: the path and the line break are fixed, while the reason that
  // follows may vary.
  EXPECT_TRUE(v.toast().mText.startsWith(QStringLiteral("Unable to save :") + path + QStringLiteral("\n")))
      << v.toast().mText.toStdString();
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);

  // Save as always asks; no file chosen does nothing.
  v.session->setSessionFile(v.folder.filePath(QStringLiteral("s.oo")));
  QString caption;
  // An empty path stands for a dialog closed without a choice.
  answerFile(QString(), &caption);
  v.action("SaveAsAction")->trigger();
  EXPECT_EQ(caption, QStringLiteral("Save session"));
  // Idle straight after the trigger, without settle(): no save was even started.
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
  EXPECT_FALSE(QFileInfo(v.folder.filePath(QStringLiteral("s.oo"))).exists());
}

// The driver writes one task at a time: an open or a second save asked for
// while a save is written is refused, and the busy state stays the save's.
TEST(LumerisPluginSessionFiles, WhileASaveIsWrittenOpenAndSaveAreRefusedAndTheBusyStateStays) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.modifiedTask("first"), nullptr);
  const QString path = v.folder.filePath(QStringLiteral("s.oo"));
  v.session->setSessionFile(path);
  v.action("SaveAction")->trigger();
  v.settle();
  // The file has to exist, so that the refused open below is due to the running save and not to a
  // missing file.
  ASSERT_TRUE(QFileInfo(path).isFile());

  v.action("SaveAction")->trigger();
  // Everything up to settle() depends on the save still being under way, so the test stops here if
  // it is not.
  ASSERT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusStoring);
  v.plugin->editKevraneWidget()->openSessionFile(path);
  EXPECT_EQ(v.toast().mText, QStringLiteral("Unable to open session"));
  // A refused request must not set the status to idle, or the application would look free while
  // the file is still being written.
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusStoring);
  v.action("SaveAction")->trigger();
  EXPECT_EQ(v.toast().mText, QStringLiteral("Unable to save session"));
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusStoring);

  v.settle();
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
  // The running save still reports its own success, replacing the toasts of the two refusals.
  EXPECT_EQ(v.toast().mText, QStringLiteral("Save session successful"));
}

TEST(LumerisPluginSessionFiles, MissingFilesToastWithBrowseAndStayOffTheRecentMenu) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  const QString gone = v.folder.filePath(QStringLiteral("gone.oo"));
  // Created before the open, so that the warning it logs is captured.
  qztest::LogCapture log;
  v.plugin->editKevraneWidget()->openSessionFile(gone);
  EXPECT_EQ(v.application()->getApplicationStatus(), kal::qzDMIApplication::AppStatusIdle);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unable to open your last session because gone.oo file is missing"));
  EXPECT_EQ(v.toast().mText,
            QStringLiteral("Unable to open your last session because gone.oo file is missing from your computer"));
  EXPECT_EQ(v.toast().mButtonLabel, QStringLiteral("BROWSE"));
  EXPECT_EQ(v.toast().mDuration, 7500);
  // The BROWSE button is tied to the open action, so the user can go and look for the file.
  EXPECT_EQ(v.toast().mReceiver.data(), v.action("OpenAction"));

  // The recent files: the current one and missing ones are not listed.
  const QString current = v.folder.filePath(QStringLiteral("current.oo"));
  const QString other = v.folder.filePath(QStringLiteral("other.oo"));
  // Empty files will do: the menu checks that a recent file exists, not what it contains.
  for (const QString& file : {current, other}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  v.session->setSessionFile(current);
  // Recent paths are stored as one string separated by '|'. Of current, gone and other only the
  // last should be listed: the first is already open and the second does not exist.
  v.storeRecent(current + QLatin1Char('|') + gone + QLatin1Char('|') + other);
  // Opens the file menu and returns its entries as names, along with whether the recent submenu is
  // enabled. The menu blocks the click until it closes, so the zero timer reads it from inside the
  // menu's own event loop. The lambda writes to locals by reference, which holds because it runs
  // before the click returns.
  const auto readMenu = [&] {
    QStringList entries;
    bool enabled = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // Without a popup the entries stay empty, and the comparison with the expected list fails.
      if (!menu) return;
      for (QAction* entry : menu->actions()) {
        if (entry->isSeparator()) {
          entries << QStringLiteral("-");
        } else if (QMenu* sub = entry->menu()) {
          enabled = sub->isEnabled();
          // The tool tip carries the full path, which is what the expected list is compared with.
          for (QAction* recent : sub->actions()) entries << QStringLiteral("recent:") + recent->toolTip();
        } else {
          // Entries matching none of the known actions keep this name, so the undo and redo
          // entries are counted and placed but not told apart.
          QString name = QStringLiteral("undo/redo");
          for (const char* known : {"NewAction", "OpenAction", "ImportTasksAction", "SaveAction", "SaveAsAction",
                                    "ShowSessionAction", "QuitKevrane"})
            if (entry == v.action(known)) name = QString::fromLatin1(known);
          entries << name;
        }
      }
      // Ends the menu's event loop; without it the click below would never return.
      menu->close();
    });
    QMetaObject::invokeMethod(v.plugin->editKevraneWidget(), "on_fileButton_clicked");
    return std::make_pair(entries, enabled);
  };
  const auto [entries, enabled] = readMenu();
  EXPECT_TRUE(enabled);
  // The order and the separators are part of the check, not just the presence of the entries.
  EXPECT_EQ(entries, (QStringList{"NewAction", "OpenAction", "ImportTasksAction", "-", "recent:" + other, "-",
                                  "SaveAction", "SaveAsAction", "-", "undo/redo", "undo/redo", "-",
                                  "ShowSessionAction", "-", "QuitKevrane"}));
  v.storeRecent(current + QLatin1Char('|') + gone);
  EXPECT_FALSE(readMenu().second) << "no entry left: disabled";
}

TEST(LumerisPluginSessionFiles, RemovingATaskAsksByItsStoredStateAndForgetsIt) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  auto* remove = qobject_cast<kv::client::DeteteTaskAction*>(v.action("DeteteTaskAction"));
  ASSERT_NE(remove, nullptr);
  kv::asset::Container* task = v.modifiedTask("draft");
  ASSERT_NE(task, nullptr);

  Box cancelled;
  answerBox(cancelled, QStringLiteral("Cancel"));
  // The task has to be set before each trigger, because the action drops it afterwards even when
  // the user cancels.
  remove->setContainer(task);
  remove->trigger();
  EXPECT_EQ(cancelled.text, QStringLiteral("Delete task \"draft\" from your session ?"));
  EXPECT_TRUE(cancelled.buttons.contains(QStringLiteral("DELETE"))) << cancelled.buttons.join(',').toStdString();
  EXPECT_EQ(remove->getContainer(), nullptr) << "forgotten after every trigger";
  EXPECT_EQ(v.user()->getContainers().size(), 1u);

  // A task removed between setContainer and the trigger: nothing asked.
  kv::asset::Container* other = v.modifiedTask("other");
  ASSERT_NE(other, nullptr);
  remove->setContainer(other);
  // The action still refers to this task when it leaves the session, so the trigger has to notice
  // that instead of asking about it. From here on the test no longer uses the pointer.
  v.session->removeContainer(other->getContainerId());
  QCoreApplication::processEvents();
  Box none;
  answerBox(none, QStringLiteral("DELETE"));
  remove->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(none.shown);

  v.manager()->editUndoStack().push(new QUndoCommand(QStringLiteral("step")));
  // Makes the task to be deleted the active one, so the deletion also has to choose a new active
  // task.
  v.context->setActiveTask(task->getContainerId());
  Box confirmed;
  answerBox(confirmed, QStringLiteral("DELETE"));
  remove->setContainer(task);
  remove->trigger();
  EXPECT_TRUE(confirmed.shown);
  // "other" is already gone, so deleting "draft" leaves no task at all.
  EXPECT_TRUE(v.user()->getContainers().empty());
  // Deleting a task clears the undo history, including the step pushed above.
  EXPECT_EQ(v.manager()->getUndoStack().count(), 0);
  EXPECT_NE(v.context->getActiveTaskId(), QByteArray()) << "the consultation task took over";

  // Stored in the database: "REMOVE".
  const QString path = v.folder.filePath(QStringLiteral("stored.oo"));
  kv::asset::Container* stored = v.modifiedTask("stored");
  ASSERT_NE(stored, nullptr);
  kv::asset::ContainerInterface::tRevisionInformations revisions;
  // Starts from the task's own revision data and changes only the revision, so the rest of the
  // record still matches the task.
  kv::asset::ContainerInterface::ContainerRevisionInformation info = stored->getRevisionInfo();
  info.mRevision = QByteArrayLiteral("1-a");
  auto& record = revisions[stored->getContainerId()];
  record.first = info;
  // The record pairs the task's revision with one entry for each content, as a commit would report
  // them. This makes the task count as stored without any database.
  for (kv::asset::Content* content : stored->listContents()) {
    kv::asset::ContainerInterface::ContentRevisionInformation contentInfo;
    contentInfo.mContentId = content->getContentId();
    contentInfo.mRevision = QByteArrayLiteral("1-c");
    record.second.push_back(contentInfo);
  }
  ASSERT_TRUE(stored->updateAfterCommitOrExport(revisions));
  Box asked;
  answerBox(asked, QStringLiteral("Cancel"));
  remove->setContainer(stored);
  remove->trigger();
  // Same action, other wording: "draft" had no stored revision and got "Delete" with a DELETE
  // button, while a stored task gets "Remove" with REMOVE.
  EXPECT_EQ(asked.text, QStringLiteral("Remove task \"stored\" from your session ?"));
  EXPECT_TRUE(asked.buttons.contains(QStringLiteral("REMOVE"))) << asked.buttons.join(',').toStdString();
}

TEST(LumerisPluginServices, NeutralAnswersAndMessages) {
  SessionViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::GuiServices* gui = v.plugin->editGuiServices();
  gui->showMessage(QStringLiteral("hello"), QStringLiteral("OK"), nullptr, nullptr, 1000, 3);
  EXPECT_EQ(gui->getShownMessage().mText, QStringLiteral("hello"));
  EXPECT_EQ(gui->getShownMessage().mPriority, 3);
  // Clearing wins over the other arguments: the label "OK" is passed here, yet the shown label
  // ends up empty.
  gui->showMessage(QString(), QStringLiteral("OK"), nullptr, nullptr, 1000, 3);
  EXPECT_TRUE(gui->getShownMessage().mText.isEmpty()) << "an empty text clears the toast";
  EXPECT_TRUE(gui->getShownMessage().mButtonLabel.isEmpty());

  // Built with null for every collaborator, it still has to answer: size -1 by -1, display up to
  // date, no listener added.
  kv::client::GuiServices alone(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(alone.get3DViewSize(), QSize(-1, -1));
  EXPECT_TRUE(alone.isDisplayUpToDate());
  EXPECT_FALSE(alone.addResizeListener(nullptr));
  alone.fitOnInstances(kv::tGIIDVector(), 100); // nothing to move: no crash

  // An empty selection has no box and leaves the given one alone.
  kv::client::SelectionServices selection(v.application());
  // Filled with distinct values beforehand, so that any write to the centre or the last extent
  // would show.
  Wm4::Box3<float> box(Wm4::Vector3<float>(1, 2, 3), Wm4::Vector3<float>(1, 0, 0), Wm4::Vector3<float>(0, 1, 0),
                       Wm4::Vector3<float>(0, 0, 1), 4, 5, 6);
  EXPECT_FALSE(selection.getSelectionBoundingBox(box));
  EXPECT_EQ(box.Center, Wm4::Vector3<float>(1, 2, 3));
  EXPECT_EQ(box.Extent[2], 6.0f);
}

// The eye of a fit stands 6 radii from the box centre, against the way
// from the camera to the centre; from the centre itself, against the current
// view direction, so that the camera keeps usable axes.
TEST(LumerisPluginServices, FittingAndCentringFollowTheBoxesAndTheSessionPageStopsTheCamera) {
  lumerisplugintest::StartedViewer v(false, {{QStringLiteral("engine"), QStringLiteral("software")}});
  ASSERT_TRUE(v.ok);
  v.plugin->unloadDMU(); // the start opened its installed build
  QTemporaryDir folder;
  graphicstest::writeBuildTables(folder.path().toStdString(), {1}, 1);
  // Loads the small build written just above; the tests below use its instance 1.
  ASSERT_TRUE(v.plugin->editGeometricDbCache()->loadGeometricDbCache(folder.path().toStdString()));
  Wm4::Box3<float> box;
  ASSERT_TRUE(v.plugin->getGeometricDbCache()->getGeometricInstanceAABB({1}, box));
  // Extents are half lengths, so this is the distance from the centre to a corner. Extents 3, 4
  // and 12 would give 13, and the eye would stand 78 away.
  const float radius = Wm4::Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]).Length();
  ASSERT_GT(radius, 0.0f);
  kal::KalNavigationManager* navigation = v.plugin->getNavigationManager();
  const kal::qzDMRenderer* renderer = v.plugin->getApplication().getDMRenderer();
  qz::qzCameraNode* camera = renderer && renderer->getEngine() ? renderer->getEngine()->getCameraNode() : nullptr;
  ASSERT_NE(navigation, nullptr);
  ASSERT_NE(camera, nullptr);
  kv::tGIIDVector ids;
  ids.editList(kv::BuildSource).push_back(1);

  // Taken before the camera is moved. The rows change only its position, so this direction is
  // still the current one in the second row. Normalize() returns the former length, and 0 would
  // mean there is no direction to use.
  Wm4::Vector3<float> view = camera->getLocalDVector();
  ASSERT_GT(view.Normalize(), 0.0f);
  // In the first row the camera is 10 along x from the centre, so the eye stays on that side, at 6
  // radii whatever the 10 was. In the second the camera sits on the centre, the way to it has no
  // length, and the view direction takes its place.
  const struct {
    const char* name;
    Wm4::Vector3<float> camera;
    Wm4::Vector3<float> eye;
  } cases[] = {
      {"from aside", box.Center + Wm4::Vector3<float>(10, 0, 0), box.Center + Wm4::Vector3<float>(6 * radius, 0, 0)},
      {"from the centre", box.Center, box.Center - view * (6 * radius)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    camera->setLocalTranslate(row.camera, true);
    v.plugin->editGuiServices()->fitOnInstances(ids, 200);
    // back() on an empty queue would be undefined, so the test stops if the fit queued no move.
    ASSERT_FALSE(navigation->getMoveQueue().empty());
    // The end of the queued move is compared, so the animation does not have to run.
    const qz::qzCoreCameraFrame& end = navigation->getMoveQueue().back().endFrame;
    // The tolerance grows with the box, as the rounding error of the computed position does.
    EXPECT_LT((end.mLocation - row.eye).Length(), 1e-3f * radius)
        << end.mLocation.X() << " " << end.mLocation.Y() << " " << end.mLocation.Z();
    Wm4::Vector3<float> d, u, r;
    end.getCamVectors(d, u, r);
    // Axes built from a direction without length would not come out as unit vectors.
    EXPECT_NEAR(d.Length(), 1.0f, 1e-3f) << "usable axes";
    EXPECT_NEAR(u.Length(), 1.0f, 1e-3f);
  }
  v.plugin->editGuiServices()->fitOnInstances(kv::tGIIDVector(), 200);
  kv::tGIIDVector unknown;
  // The tables were written with id 1 only, so this id has no box.
  unknown.editList(kv::BuildSource).push_back(7);
  const Wm4::Vector3<float> last = navigation->getMoveQueue().back().endFrame.mLocation;
  // Moves the camera to another side first: a wrongly queued fit would then end at a different
  // place and show in the comparison.
  camera->setLocalTranslate(box.Center + Wm4::Vector3<float>(0, 10, 0), true);
  v.plugin->editGuiServices()->fitOnInstances(unknown, 200);
  EXPECT_EQ(navigation->getMoveQueue().back().endFrame.mLocation, last) << "no box, no move";

  // Space: the selection's box, else the visible geometries.
  kv::client::KevraneWidget* main = v.plugin->editKevraneWidget();
  kv::tGIIDVector two;
  two.editList(kv::BuildSource).push_back(1);
  v.plugin->editSelection()->setSelection(two, 1, nullptr);
  // Makes sure the selection took; otherwise centring would use the visible geometries and the
  // next check would test the wrong case.
  ASSERT_FALSE(v.plugin->getSelection()->getSelection().getList(kv::BuildSource).empty());
  main->centerCamera();
  EXPECT_LT((navigation->getMoveQueue().back().centerOfInterest - box.Center).Length(), 1e-3f);
  // With nothing selected, the box of the visible geometries decides the centre.
  v.plugin->editSelection()->setSelection(kv::tGIIDVector(), 1, nullptr);
  main->centerCamera();
  const Wm4::Box3<float> visible = v.plugin->getKevraneDisplay()->getBvOfVisibleGeometries();
  EXPECT_LT((navigation->getMoveQueue().back().centerOfInterest - visible.Center).Length(), 1e-3f);

  // The session page takes the panel, the configuration button and the
  // camera controller away; closing it gives them back.
  main->showSessionView(true, false);
  EXPECT_FALSE(main->getPanelFrame()->isVisible());
  EXPECT_FALSE(navigation->getArcballDevice()->isEnabled());
  main->showSessionView(false, false);
  EXPECT_TRUE(main->getPanelFrame()->isVisible());
  EXPECT_TRUE(navigation->getArcballDevice()->isEnabled());

  // The services' toasts reach the overlay; the loading screen's cancel
  // makes the application cancel.
  kv::client::DeclarativeManager* layers = main->getDeclarativeManager();
  kv::client::OverlayWidget* overlay = layers->getOverlayWidget();
  // The toast checks are skipped when the overlay has no toast item.
  if (overlay->getToastItem()) {
    v.plugin->editGuiServices()->showMessage(QStringLiteral("hold"), QString(), nullptr, nullptr, 0, 5);
    EXPECT_EQ(overlay->getToastPriority(), 5u);
    // An empty text clears the toast and brings the priority back to 0, so an earlier high
    // priority does not linger.
    v.plugin->editGuiServices()->showMessage(QString(), QString(), nullptr, nullptr, 0, 0);
    EXPECT_EQ(overlay->getToastPriority(), 0u);
  }
  QMetaObject::invokeMethod(layers, "cancelled");
  EXPECT_EQ(v.plugin->getApplication().getApplicationStatus(), kal::qzDMIApplication::AppStatusCancelling);
  // Nothing was loading that could end the cancelling, so the test sets the status back itself.
  v.plugin->getApplication().setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
}

} // namespace
