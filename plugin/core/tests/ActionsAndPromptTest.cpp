/*
 * Runs the plug-in in a started viewer and checks its actions, their removal at shutdown, and the
 * save prompt that stands before a new session or a quit. A prompt is modal and blocks its caller,
 * so a test first queues a reply with answer() and then makes the call; the reply runs in the
 * prompt's event loop and records what it saw in a Prompt. ModifiedSession provides the unsaved
 * change without which no prompt appears. Saving finishes through the asset driver, so the tests
 * wait for that before they look at its outcome.
 */
#include "ViewerWithHub.h"

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SaveAction.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/OpenSessionAction.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalMenu.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using lumerisplugintest::StartedViewer;

// What one action must look like. An empty className skips the class check, an empty shortcut
// means that the action must have none, and icon tells only whether there is one, not which.
struct ActionRow {
  const char* name;
  const char* className;
  const char* text;
  const char* shortcut;
  bool icon;
};

// One row per kind of action the plug-in makes, with what other parts of the
// application rely on when they look it up by name.
const ActionRow kActions[] = {
    {"QuitKevrane", "kal::kalAction", "Quit", "", false},
    {"SaveAction", "kv::client::SaveAction", "Save", "Ctrl+S", true},
    {"SaveAsAction", "kv::client::SaveAction", "Save as", "Ctrl+Shift+S", true},
    {"OpenAction", "kv::client::OpenAction", "Open", "Ctrl+O", true},
    {"OpenSessionAction", "kv::client::OpenSessionAction", "Open", "", false},
    {"NewAction", "kv::client::NewAction", "New", "Ctrl+N", true},
    {"quickhideaction", "kv::client::QuickHideAction", "Quick hide", "Backspace", false},
    {"CopyAnnotationAction", "kv::client::CopyAnnotationAction", "Copy annotation", "", false},
    {"PasteAnnotationAction", "kv::client::PasteAnnotationAction", "Paste annotation", "", false},
    {"ExportTasksAction", "kv::client::ExportTasksAction", "Export task", "", true},
    {"ImportTasksAction", "kv::client::ImportTasksAction", "Import task", "", true},
    {"CloneTasksAction", "kv::client::CloneTasksAction", "Clone task", "", true},
    {"CreateLayerModelAction", "", "Create layer", "", false},
    {"RemoveSlideModelAction", "", "Remove", "", true},
    {"CloneSlideModelAction", "", "Clone", "", false},
    {"PasteMetaAnnotationModelAction", "", "Paste", "", true},
    {"MoveCutPlaneModelAction", "", "Move cut plane", "", false},
    {"CloneExportBucketModelAction", "", "Clone export bucket", "", false},
    {"CreateColorBucketModelAction", "", "Create color bucket", "", false},
    {"GotoAction", "kv::client::GotoAction", "Goto", "", true},
    {"SyncAction", "kv::client::SyncAction", "Synchronize content property", "", false},
    {"CloudSearchAction", "kv::client::CloudSearchAction", "Search in the 3davavi cloud", "", false},
    {"CloudGetAction", "kv::client::CloudGetAction", "Get content from the 3davavi cloud", "", false},
    {"AggregationAction", "kv::client::AggregationAction", "Aggregate terms from 3davavi cloud", "", false},
    {"DeteteTaskAction", "kv::client::DeteteTaskAction", "Delete task from session", "", false},
    {"ResetConsultationTaskAction", "kv::client::ResetConsultationTaskAction", "Reset", "", false},
    {"ShowSessionAction", "kv::client::ShowSessionAction", "Tasks manager", "", false},
    {"CreateRangeFilterAction", "kv::client::CreateRangeFilterAction", "Range", "", false},
    {"MoveFilterAction", "kv::client::MoveFilterAction", "Move filter", "", false},
    {"measureaction", "kv::client::MeasureAction", "Show the measure tool", "", true},
    {"cutplaneaction", "kv::client::CutPlaneAction", "Show the cut plane tool", "", true},
    {"annotationAction", "kv::client::AnnotationAction", "Annotations", "", true},
    {"clearanceSelectorToolAction", "kv::client::ClearanceSelectorToolAction", "Compute clearances in VAZ", "", true},
    {"quickexportaction", "kv::client::QuickExportAction", "Quick export", "", true},
    {"ScreenshotAction", "kv::client::ScreenshotAction", "Do a HD screenshot", "", false},
    {"MetadataExportAction", "kv::client::MetadataExportAction", "Export metadata", "", true},
    {"UpdateCameraModelAction", "kv::client::UpdateCameraModelAction", "Update camera model", "", false},
    {"DrawingBringToFrontAction", "kv::drawing::controller::BringToFrontAction", "Bring to front", "", true},
    {"DrawingCopyAction", "kv::drawing::controller::CopyAction", "Copy", "", true},
};

// Looks each row up by name in a viewer started without diagnostic mode. A failed expectation
// carries the row's name, as the loop would otherwise not tell which action it was.
TEST(LumerisPluginActions, EveryNameIsRegisteredWithItsClassTextIconAndShortcut) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager* manager = viewer.plugin->getApplication().getActionManager();
  for (const ActionRow& row : kActions) {
    SCOPED_TRACE(row.name);
    kal::kalAction* action = manager->getActionByName(row.name);
    ASSERT_NE(action, nullptr);
    // The comparison is with the exact class, so an action of a derived class with its own
    // meta-object would fail. Rows without a class name, such as the model actions, skip it.
    if (*row.className) EXPECT_STREQ(action->metaObject()->className(), row.className);
    EXPECT_EQ(action->text(), QString::fromUtf8(row.text));
    EXPECT_EQ(action->shortcut().toString(), QString::fromUtf8(row.shortcut));
    EXPECT_EQ(!action->icon().isNull(), row.icon);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut);
  }
  // Both names have the same class, so the table alone would not notice one object registered
  // under the two of them.
  EXPECT_NE(manager->getActionByName("SaveAction"), manager->getActionByName("SaveAsAction"));
  // shortcut() gives just the first key, which is the Backspace of the table. The full list is
  // needed to see that Delete works as well.
  const QList<QKeySequence> hide = manager->getActionByName("quickhideaction")->shortcuts();
  EXPECT_TRUE(hide.contains(QKeySequence(Qt::Key_Backspace)));
  EXPECT_TRUE(hide.contains(QKeySequence(Qt::Key_Delete)));
  EXPECT_TRUE(manager->getActionByName("ScreenshotAction")->isCheckable());
  EXPECT_FALSE(manager->getActionByName("measureaction")->getStateVisualizationMap().isEmpty());
  ASSERT_NE(manager->getMenuByName(QStringLiteral("FiltersMenu")), nullptr);
  EXPECT_EQ(manager->getMenuByName(QStringLiteral("FiltersMenu"))->title(), QStringLiteral("Filters"));
  // Outside diagnostic mode.
  EXPECT_EQ(manager->getActionByName("ToggleQzStats"), nullptr);
}

TEST(LumerisPluginActions, DiagnosticModeAddsTheStatisticsToggle) {
  // The argument turns diagnostic mode on. The same lookup gives null in the test above, where the
  // viewer starts without it.
  StartedViewer viewer(true);
  ASSERT_TRUE(viewer.ok);
  kal::kalAction* stats = viewer.plugin->getApplication().getActionManager()->getActionByName("ToggleQzStats");
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
  EXPECT_EQ(stats->shortcutContext(), Qt::ApplicationShortcut);
  EXPECT_TRUE(stats->isEnabled());
  EXPECT_TRUE(stats->text().isEmpty());
}

// QPointer becomes null when its object is deleted, so the test can watch the actions and the menu
// die without touching freed memory.
TEST(LumerisPluginActions, ShutDownForgetsEveryActionAndHandedOverOnesGoWithThem) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager* manager = viewer.plugin->getApplication().getActionManager();
  QPointer<kal::kalAction> extra = new kal::kalAction(QStringLiteral("HandedOver"), QStringLiteral("x"), manager);
  // Passing true hands the action over disabled, yet it is registered and found by name like the
  // others.
  viewer.plugin->addAction(extra, true);
  EXPECT_EQ(manager->getActionByName("HandedOver"), extra.data());
  EXPECT_FALSE(extra->isEnabled());
  // A name already taken stays with its holder; the plug-in still owns its
  // own action and deletes it.
  QPointer<kal::kalAction> twin = new kal::kalAction(QStringLiteral("HandedOver"), QStringLiteral("y"), manager);
  viewer.plugin->addAction(twin);
  EXPECT_EQ(manager->getActionByName("HandedOver"), extra.data());

  // These are fetched before the shutdown, because afterwards the manager no longer finds them by
  // name.
  QPointer<kal::kalAction> save = manager->getActionByName("SaveAction");
  QPointer<kal::kalMenu> menu = manager->getMenuByName(QStringLiteral("FiltersMenu"));
  // A lookup that failed would give a null pointer here, and the checks after finish() would then
  // pass without proving a deletion.
  ASSERT_FALSE(save.isNull());
  ASSERT_FALSE(menu.isNull());
  viewer.viewer.finish();
  EXPECT_TRUE(extra.isNull());
  EXPECT_TRUE(twin.isNull());
  EXPECT_TRUE(save.isNull());
  EXPECT_TRUE(menu.isNull());
}

// What a save prompt showed, and how it was answered.
struct Prompt {
  // Stays false when no dialog was open at the time the queued reply ran, which is how a test sees
  // that nothing was asked.
  bool shown = false;
  QString text;
  QStringList buttons;
};

// Answers the next modal box with the button of that text.
void answer(Prompt& prompt, const QString& button) {
  // The timer keeps a reference to prompt, so the prompt must still exist when the event loop next
  // runs. Each call serves one dialog; a second dialog needs a second call.
  QTimer::singleShot(0, [&prompt, button] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    prompt.shown = true;
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel"))) prompt.text = label->text();
    QPushButton* chosen = nullptr;
    for (QPushButton* candidate : box->findChildren<QPushButton*>()) {
      // Buttons the box keeps hidden for this question are left out, so the list holds what the
      // user can choose from.
      if (!candidate->isVisibleTo(box) || candidate->text().isEmpty()) continue;
      // Only object names that begin with "button" count as choices. A button such as closeButton
      // can still be pressed by its text but does not raise the number.
      if (candidate->objectName().startsWith(QLatin1String("button"))) prompt.buttons << candidate->text();
      if (candidate->text() == button) chosen = candidate;
    }
    // Without a matching button the box is rejected, so the blocked call returns and the test
    // fails on its result instead of hanging.
    if (chosen) chosen->click();
    else box->reject();
  });
}

// A started viewer whose session holds one changed task. If the viewer or the task fails to come
// up, the constructor returns early and save stays null.
struct ModifiedSession : StartedViewer {
  ModifiedSession() {
    if (!ok) return;
    container = addTask();
    if (!container) return;
    // The new name is the unsaved modification that makes the plug-in ask.
    container->setName(QStringLiteral("changed"));
    save = qobject_cast<kv::client::SaveAction*>(
        plugin->getApplication().getActionManager()->getActionByName("SaveAction"));
  }
  kv::asset::Container* container = nullptr;
  kv::client::SaveAction* save = nullptr;
  // The action waiting behind the save. The tests count its triggered signal to see whether the
  // plug-in went on.
  QAction next{QStringLiteral("next")};
};

TEST(LumerisPluginSavePrompt, AnUnmodifiedSessionAnswersNoWithoutADialog) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  QAction next;
  Prompt prompt;
  // The queued reply is YES on purpose: if a dialog did appear, the call would answer Yes and not
  // the expected No.
  answer(prompt, QStringLiteral("YES"));
  EXPECT_EQ(viewer.plugin->askSaveSession(&next), QMessageBox::No);
  // The reply is still queued, as no dialog ran an event loop. It has to fire now, while prompt
  // exists, and finds no modal box.
  QCoreApplication::processEvents();
  EXPECT_FALSE(prompt.shown);
}

// Asks three times with NO, varying whether Cancel is allowed and whether inactivity is the
// reason. The session stays modified after each NO, so the next round is asked again.
TEST(LumerisPluginSavePrompt, TextsAndButtonsFollowTheReasonTheSessionEnds) {
  ModifiedSession viewer;
  ASSERT_TRUE(viewer.ok);
  ASSERT_TRUE(viewer.container->hasUnsavedModifications());
  // 3600000 milliseconds are 60 minutes, which the inactivity text below shows as "1h".
  viewer.plugin->editKevraneWidget()->setInactivityTimeout(3600000);
  const QString question = QStringLiteral("Would you save your current session ?");
  // allowCancel decides the number of buttons, three with Cancel and two without. Where Cancel is
  // not allowed, inactivity selects which reason is put before the question.
  const struct {
    bool allowCancel;
    bool inactivity;
    QString text;
    int buttons;
  } cases[] = {
      {true, false, question, 3},
      {false, true,
       QStringLiteral("You don't have interact with the application during 1h, your connection with the 3D Trivo "
                      "Lumeris server has been closed. The software will closed immediately.\n") +
           question,
       2},
      {false, false,
       QStringLiteral("You have been disconnected from the 3D Trivo server, software will closed immediately.\n") +
           question,
       2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text.toStdString());
    Prompt prompt;
    answer(prompt, QStringLiteral("NO"));
    EXPECT_EQ(viewer.plugin->askSaveSession(&viewer.next, row.allowCancel, row.inactivity), QMessageBox::No);
    EXPECT_TRUE(prompt.shown);
    EXPECT_EQ(prompt.text, row.text);
    EXPECT_EQ(prompt.buttons.size(), row.buttons) << prompt.buttons.join(',').toStdString();
  }
  Prompt cancelled;
  answer(cancelled, QStringLiteral("CANCEL"));
  // With the optional arguments left out Cancel is offered, and choosing it is reported as Cancel,
  // distinct from No.
  EXPECT_EQ(viewer.plugin->askSaveSession(&viewer.next), QMessageBox::Cancel);
}

// Saves twice with the same viewer, first to a path that cannot be written and then to a good one,
// and counts how often the waiting action is triggered.
TEST(LumerisPluginSavePrompt, YesCarriesOnOnlyAfterASuccessfulSave) {
  ModifiedSession viewer;
  ASSERT_TRUE(viewer.ok);
  ASSERT_NE(viewer.save, nullptr);
  QSignalSpy carriedOn(&viewer.next, &QAction::triggered);
  QTemporaryDir folder;
  kv::asset::AssetDriver* driver = viewer.plugin->editAssetDriver();

  // The folder does not exist: the write fails and nothing goes on.
  viewer.plugin->editSession()->setSessionFile(folder.filePath(QStringLiteral("gone/s.oo")));
  Prompt failed;
  answer(failed, QStringLiteral("YES"));
  // The return value is the user's answer, not the outcome of the save: it is Yes even though this
  // write fails. Whether the waiting action goes on is decided later, when the save ends.
  EXPECT_EQ(viewer.plugin->askSaveSession(&viewer.next, false), QMessageBox::Yes);
  // The message and the count are settled only once the driver has finished, so checking earlier
  // would prove nothing.
  driver->waitEndOfTask();
  EXPECT_TRUE(viewer.plugin->getGuiServices()->getShownMessage().mText.startsWith(QStringLiteral("Unable to save :")));
  EXPECT_EQ(carriedOn.count(), 0);
  EXPECT_EQ(viewer.save->getPostSaveAction(), nullptr) << "the follow-up belongs to one save";

  const QString path = folder.filePath(QStringLiteral("s.oo"));
  viewer.plugin->editSession()->setSessionFile(path);
  Prompt saved;
  answer(saved, QStringLiteral("YES"));
  viewer.plugin->askSaveSession(&viewer.next, false);
  // The call has already returned with the save under way; the waiting action is triggered during
  // the wait below.
  EXPECT_EQ(carriedOn.count(), 0) << "not before the file is written";
  driver->waitEndOfTask();
  EXPECT_EQ(viewer.plugin->getGuiServices()->getShownMessage().mText, QStringLiteral("Save session successful"));
  // One trigger in all: the failed attempt added none and left nothing behind that would fire a
  // second time now.
  EXPECT_EQ(carriedOn.count(), 1);
  EXPECT_TRUE(QFile::exists(path));
}

TEST(LumerisPluginSavePrompt, NewAndOpenGoOnAtOnceOnlyWhenNothingIsUnsaved) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager* manager = viewer.plugin->getApplication().getActionManager();
  auto* open = qobject_cast<kv::client::OpenSessionAction*>(manager->getActionByName("OpenSessionAction"));
  ASSERT_NE(open, nullptr);
  QTemporaryDir folder;
  // The temporary folder is empty, so a.oo does not exist. The message about the missing file
  // shows that the open action went ahead without a prompt.
  open->setSessionFile(folder.filePath(QStringLiteral("a.oo")));
  open->trigger();
  EXPECT_TRUE(open->getSessionFile().isEmpty()) << "the pending file is taken";
  EXPECT_EQ(viewer.plugin->getGuiServices()->getShownMessage().mText,
            QStringLiteral("Unable to open your last session because a.oo file is missing from your computer"));

  kv::asset::Container* container = viewer.addTask();
  ASSERT_NE(container, nullptr);
  // From here on the session has something to lose, so the same kind of action has to ask first.
  container->setName(QStringLiteral("changed"));
  Prompt prompt;
  answer(prompt, QStringLiteral("CANCEL"));
  // trigger() returns after the prompt has been answered, so the checks can follow directly.
  manager->getActionByName("NewAction")->trigger();
  EXPECT_TRUE(prompt.shown);
  EXPECT_EQ(viewer.plugin->editSession()->editAssetSession()->getContainers().size(), 1u) << "cancel keeps it";
  // NO gives up the change: the new session starts at once and the container that CANCEL had kept
  // is gone.
  Prompt declined;
  answer(declined, QStringLiteral("NO"));
  manager->getActionByName("NewAction")->trigger();
  EXPECT_TRUE(viewer.plugin->editSession()->editAssetSession()->getContainers().empty());
}

TEST(LumerisPluginSavePrompt, QuitAsksFirstAndEndsOnlyOnNo) {
  ModifiedSession viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager* manager = viewer.plugin->getApplication().getActionManager();
  // Two actions take part: "QuitKevrane" asks the question, and "Quit" is the one triggered when
  // the application really ends. The spy therefore watches "Quit".
  QAction* quit = manager->getActionByName("Quit");
  ASSERT_NE(quit, nullptr);
  QSignalSpy ended(quit, &QAction::triggered);
  Prompt cancelled;
  answer(cancelled, QStringLiteral("CANCEL"));
  manager->getActionByName("QuitKevrane")->trigger();
  EXPECT_TRUE(cancelled.shown);
  EXPECT_EQ(cancelled.buttons.size(), 3);
  // After CANCEL the exit is dropped completely: "Quit" was not triggered and the plug-in does not
  // regard itself as closing.
  EXPECT_EQ(ended.count(), 0);
  EXPECT_FALSE(viewer.plugin->isBeingClosed());

  // Once the exit is forced there is no Cancel, and No ends at once.
  Prompt forced;
  answer(forced, QStringLiteral("NO"));
  viewer.plugin->onForceExitApplication();
  EXPECT_TRUE(forced.shown);
  EXPECT_EQ(forced.buttons.size(), 2) << forced.buttons.join(',').toStdString();
  // The spy has counted since before the cancelled attempt, so 1 means that the forced exit alone
  // ended the application, and did so once.
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(viewer.plugin->isBeingClosed());
}

} // namespace

// Finalizing the GUI twice must be harmless, and the viewer must still finish normally afterwards.
TEST(LumerisPluginActions, ASecondGuiShutDownDoesNothing) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  viewer.plugin->finalizeGuiPlugin();
  // The first call has already removed the plug-in's actions, so the second one runs with nothing
  // left to take down.
  EXPECT_EQ(viewer.plugin->getApplication().getActionManager()->getActionByName("QuitKevrane"), nullptr);
  viewer.plugin->finalizeGuiPlugin();
  viewer.viewer.finish();
}
