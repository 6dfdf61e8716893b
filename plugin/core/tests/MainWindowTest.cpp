/*
 * Exercises the viewer's main widget and what it hosts: resize listeners, status bar, session
 * page, filter strip, widget pool, overlay, quit action and resource monitor. Some tests build a
 * bare KevraneWidget from two null arguments and so show what it does without an application; the
 * others start a viewer, assert its ok flag before anything else, and take the main widget from
 * the plug-in. Frames are drawn and events sent by hand, which lets a test compare a count before
 * and after one step. Children are looked up by object name, so those names are part of what is
 * held fixed here.
 */
#include "ViewerWith3DView.h"
#include "ViewerWithHub.h"

// The context is the plug-in's session subsystem, not on this branch: the
// document actions' stand-in serves.
#include "../../../documents/actions/tests/FakeContext.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/ApplicationStatusWidget.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/Editor2DWidget.h>
#include <LumerisPlugin/KeyPressWatcher.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/ResourceMonitorWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/TabSessionWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <Drawing/DrawingController.h>
#include <KalKernel/kalAction.h>
#include <LumerisTasks/MetaAnnotationWidget.h>
#include <LumerisTasks/SlideWidget.h>
#include <LumerisWidgets/CutPlaneItem.h>
#include <LumerisWidgets/FilterContainer.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalResizeInterface.h>

#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QQuickItem>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using kv::client::KevraneWidget;
using lumerisplugintest::ViewerWith3DView;

// Keeps the sizes it is told in call order. It can also take another listener out from inside its
// own callback, which changes the listener list while the widget is still walking through it.
struct RecordingListener : kal::kalResizeInterface {
  void onResize(int width, int height) override {
    sizes.emplace_back(width, height);
    // The owner pointer is used unchecked, so it has to be set before removeOnResize is.
    if (removeOnResize) owner->removeResizeListener(removeOnResize);
  }
  std::vector<std::pair<int, int>> sizes;
  KevraneWidget* owner = nullptr;
  kal::kalResizeInterface* removeOnResize = nullptr;
};

// A view widget hears of its size through its viewport.
void resize3D(KevraneWidget& widget, QSize size) {
  QWidget* viewport = widget.get3DWidget()->viewport();
  // The event carries the new size first, then the old one. The viewport's real geometry does not
  // change: the listeners learn the size from the event alone, and have been called by the time
  // sendEvent returns.
  QResizeEvent event(size, viewport->size());
  QCoreApplication::sendEvent(viewport, &event);
}

TEST(LumerisPluginMainWindow, ResizeListenersAreToldInOrderOnceEach) {
  KevraneWidget widget(nullptr, nullptr);
  RecordingListener first, second;
  first.owner = second.owner = &widget;
  EXPECT_TRUE(widget.addResizeListener(&first));
  EXPECT_TRUE(widget.addResizeListener(&second));
  // A listener already in the list and a null pointer are both refused with false. The single
  // entry in first.sizes after the resize shows that the refused call did not register it twice.
  EXPECT_FALSE(widget.addResizeListener(&first));
  EXPECT_FALSE(widget.addResizeListener(nullptr));
  resize3D(widget, QSize(320, 240));
  EXPECT_EQ(first.sizes, (std::vector<std::pair<int, int>>{{320, 240}}));
  EXPECT_EQ(second.sizes, first.sizes);

  // A listener that takes the next one out while it is told: the removed
  // one is not called any more, in this resize or later.
  first.removeOnResize = &second;
  // Listeners are told in the order they were added, so first removes second before second's turn
  // comes: first grows to two sizes while second stays at the one from the earlier resize.
  resize3D(widget, QSize(100, 50));
  EXPECT_EQ(first.sizes.size(), 2u);
  EXPECT_EQ(second.sizes.size(), 1u);
  // False, because the callback has already taken it out; removing an absent listener is harmless
  // and can be told from a real removal.
  EXPECT_FALSE(widget.removeResizeListener(&second));
  EXPECT_TRUE(widget.removeResizeListener(&first));
  resize3D(widget, QSize(10, 10));
  EXPECT_EQ(first.sizes.size(), 2u);
}

TEST(LumerisPluginMainWindow, HeaderStatusBarAndSessionPage) {
  KevraneWidget widget(nullptr, nullptr);
  // The wish has to be remembered by the widget and applied when initializeWidget builds the
  // label, as there is nothing to show or hide yet.
  widget.setPowerSavingIndicatorVisible(true); // before the status bar exists
  widget.initializeWidget();
  widget.initializeWidget(); // once only
  // A second build would add another frame of the same name and make this 2.
  EXPECT_EQ(widget.findChildren<QFrame*>(QStringLiteral("statusFrame")).size(), 1);
  auto* indicator = widget.findChild<QLabel*>(QStringLiteral("powerSavingIndicator"));
  ASSERT_NE(indicator, nullptr);
  // The widget itself is not shown in this test, so isVisible would be false whatever the flag
  // says; isVisibleTo asks whether the label would appear if the widget did.
  EXPECT_TRUE(indicator->isVisibleTo(&widget));
  widget.setPowerSavingIndicatorVisible(false);
  EXPECT_FALSE(indicator->isVisibleTo(&widget));
  EXPECT_FALSE(widget.isPowerSavingIndicatorVisible());

  widget.setProjectComment(QStringLiteral("Line 7 hull"));
  EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("projectName"))->text(), QStringLiteral("Line 7 hull"));
  widget.onDmuLoaded();
  EXPECT_TRUE(widget.isDmuLoaded());
  widget.onDmuUnloaded();
  EXPECT_FALSE(widget.isDmuLoaded());
  // Unloading also clears the project comment that was set above, not just the loaded flag.
  EXPECT_TRUE(widget.getProjectComment().isEmpty());

  // Without an application there is no page: the session view does nothing.
  kv::client::SessionWidget* sessionView = widget.getDeclarativeManager()->getSessionWidget();
  // The tab widget is disabled even though no page can open, and the matching call with false
  // enables it again. The two calls belong together.
  widget.showSessionView(true, true);
  EXPECT_FALSE(sessionView->isVisible());
  EXPECT_EQ(sessionView->getRootObject(), nullptr);
  EXPECT_FALSE(widget.getTabSessionWidget()->isEnabled());
  widget.showSessionView(false, false);
  EXPECT_TRUE(widget.getTabSessionWidget()->isEnabled());
}

// The filter strip sits above the 3D view and follows the context's active
// object group: shown for the consultation layer the start activates,
// hidden without a group and while the session page covers the view.
TEST(LumerisPluginMainWindow, TheFilterStripFollowsTheActiveObjectGroup) {
  lumerisplugintest::StartedViewer v;
  ASSERT_TRUE(v.ok);
  // Lets events queued by the start run before the strip's state is read.
  QCoreApplication::processEvents();
  KevraneWidget* main = v.plugin->editKevraneWidget();
  kv::client::FilterContainer* strip = main->getFilterContainer();
  ASSERT_NE(strip, nullptr);
  QLayout* primary = main->findChild<QWidget*>(QStringLiteral("primaryFrame"))->layout();
  EXPECT_EQ(primary->indexOf(strip), 0) << "above the 3D view";
  kv::client::Context* context = v.plugin->editContext();
  ASSERT_FALSE(context->getActiveObjectGroupId().isEmpty());
  // isHidden reports the widget's own hidden state, so the check does not depend on the main
  // window being on screen.
  EXPECT_FALSE(strip->isHidden());
  kv::client::BoxFilterEditorWidget* editor = main->getBoxFilterEditorWidget();
  ASSERT_NE(editor, nullptr);
  // Shown by hand so that its being hidden further down is the session page's doing and not its
  // initial state.
  editor->show();
  main->showSessionView(true, false);
  EXPECT_TRUE(strip->isHidden());
  EXPECT_TRUE(editor->isHidden()) << "the editors over the view go with it";
  main->showSessionView(false, false);
  EXPECT_FALSE(strip->isHidden());
  // A copy of the id, since the next call empties the one in the context and it is needed again to
  // restore the group.
  const QByteArray group = context->getActiveObjectGroupId();
  context->setActiveObjectGroup(QByteArray());
  EXPECT_TRUE(strip->isHidden());
  // Uncovering the view is not enough to show the strip: both conditions have to hold, an active
  // group and no session page.
  main->showSessionView(false, false);
  EXPECT_TRUE(strip->isHidden()) << "no group, no strip";
  context->setActiveObjectGroup(group);
  EXPECT_FALSE(strip->isHidden());
  // A group made active while the session page covers the view (a task
  // opened from that page) waits for the view to come back.
  main->showSessionView(true, false);
  // Emptied first so that setting the group is a real change of value while the page covers the
  // view.
  context->setActiveObjectGroup(QByteArray());
  context->setActiveObjectGroup(group);
  EXPECT_TRUE(strip->isHidden());
  main->showSessionView(false, false);
  EXPECT_FALSE(strip->isHidden());
}

// The main window's pool lends the cards of the task panels from its first
// build on: the factories of slide cards, meta annotation cards and cut
// plane rows are registered with it.
TEST(LumerisPluginMainWindow, ThePoolLendsTheCardsOfTheTaskPanels) {
  KevraneWidget widget(nullptr, nullptr);
  widget.initializeWidget();
  kv::client::WidgetBuilder* builder = widget.getWidgetBuilder();
  ASSERT_NE(builder, nullptr);
  // The static accessor hands out the very pool this widget built, which is how code without a
  // pointer to the main widget reaches it.
  EXPECT_EQ(kv::client::WidgetBuilder::GetWidgetBuilder(), builder);
  auto* slide = builder->getWidget<kv::client::SlideWidget>(nullptr);
  auto* card = builder->getWidget<kv::client::MetaAnnotationWidget>(nullptr);
  auto* row = builder->getWidget<kv::client::CutPlaneItem>(nullptr);
  EXPECT_NE(slide, nullptr);
  EXPECT_NE(card, nullptr);
  EXPECT_NE(row, nullptr);
  // What was borrowed goes back while the main widget, and with it the pool, still exists.
  builder->giveBackWidget(slide);
  builder->giveBackWidget(card);
  builder->giveBackWidget(row);
}

TEST(LumerisPluginMainWindow, MissingSessionFilesAreLoggedByName) {
  QTemporaryDir folder;
  KevraneWidget widget(nullptr, nullptr);
  qztest::LogCapture log;
  widget.openSessionFile(folder.filePath(QStringLiteral("gone.oo")));
  widget.openSessionFile(folder.path()); // a folder is no session file
  // The message names the file without the folder it was looked for in.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unable to open your last session because gone.oo file is missing"));
}

TEST(LumerisPluginMainWindow, OverlayTakesTheSketchEditorAndShowsTheLostConnection) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  KevraneWidget* main = v.plugin->editKevraneWidget();
  kv::client::OverlayWidget* overlay = main->getDeclarativeManager()->getOverlayWidget();
  ASSERT_NE(overlay, nullptr);
  // Works on the scene of the 3D view and the viewer's own action manager. Both this controller
  // and the annotation manager are declared after v, so they are destroyed before the viewer they
  // refer to.
  kv::drawing::controller::DrawingController editor(v.plugin->getGraphicsView()->scene(),
                                                    v.manager->getActionManager());
  // Switched on first, so that the false read after the initialisation shows that the overlay
  // turned editing off.
  editor.setEditable(true);
  kv::client::AnnotationViewManager annotations(v.plugin);
  overlay->initializeEditor2D(&editor, &annotations);
  kv::client::Editor2DWidget* editor2D = overlay->getEditor2D();
  ASSERT_NE(editor2D, nullptr);
  overlay->initializeEditor2D(&editor, &annotations); // the connection is made once
  EXPECT_EQ(overlay->getEditor2D(), editor2D);        // and the 2D editor too
  EXPECT_FALSE(editor.isEditable());
  EXPECT_FALSE(editor.isVisible());
  QSignalSpy lockHidden(overlay, &kv::client::OverlayWidget::lockHiddenChanged);
  emit annotations.hiddenAnnotationChanged();
  // Had the repeated initialisation connected the signal again, one emit would count 2 here.
  EXPECT_EQ(lockHidden.count(), 1);

  ASSERT_NE(overlay->getOverlayItem(), nullptr);
  auto* frame = overlay->getOverlayItem()->rootObject()->findChild<QQuickItem*>(QStringLiteral("disconnectedFrame"));
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isVisible());
  overlay->setDisconnected(true);
  EXPECT_TRUE(overlay->isDisconnected());
  EXPECT_TRUE(frame->isVisible());
  // The frame fills the overlay item and, by the next check, the item fills the scene of the 3D
  // view, so the notice covers the whole view.
  EXPECT_EQ(frame->size(), overlay->getOverlayItem()->size());
  EXPECT_EQ(overlay->getOverlayItem()->size(), main->get3DWidget()->scene()->sceneRect().size());
  overlay->setDisconnected(false);
  EXPECT_FALSE(frame->isVisible());
}

TEST(LumerisPluginMainWindow, StatusButtonSitsBeforeTheGripCountsLinesAndShowsALostServer) {
  qztest::LogCapture log; // installed before the main widget: still sees every line
  {
    // The inner scope destroys the viewer while the capture is still alive, which is what allows
    // the check after it on where log lines go then.
    lumerisplugintest::StartedViewer v;
    ASSERT_TRUE(v.ok);
    KevraneWidget* main = v.plugin->editKevraneWidget();
    kv::client::ApplicationStatusWidget* status = main->editApplicationStatusWidget();
    ASSERT_NE(status, nullptr);
    auto* toolBar = main->findChild<QWidget*>(QStringLiteral("statusFrame"));
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(status->parentWidget(), toolBar);
    QLayout* layout = toolBar->layout();
    // Indexes start at 0, so the grip is at count - 1. With five items, the grip is at 4, the
    // status button at 3 and the power saving indicator at 2.
    EXPECT_EQ(layout->indexOf(status), layout->count() - 2) << "just before the size grip";
    EXPECT_EQ(layout->indexOf(main->findChild<QWidget*>(QStringLiteral("powerSavingIndicator"))),
              layout->count() - 3);

    // The start and its events write warnings of their own: only growth is certain.
    const int warningsBefore = status->getWarningCount();
    qz::qzLog::edit().Write("status probe", qz::WARNING, "");
    // Run before the counter is read, so the result is the same whether a line is counted at once
    // or through a queued call.
    QCoreApplication::processEvents();
    // The main widget follows the log as well, yet the capture still gets the line, and gets it
    // once.
    EXPECT_EQ(log.count("status probe"), 1);
    EXPECT_GT(status->getWarningCount(), warningsBefore);
    EXPECT_FALSE(status->isHidden());

    // Invoked by name through Qt's meta-object system: the slot must keep this name and take no
    // arguments, or the call returns false and the test stops here.
    ASSERT_TRUE(QMetaObject::invokeMethod(v.plugin, "onDisconnected"));
    EXPECT_EQ(status->getServersStatus(), 2);
    EXPECT_EQ(status->toolTip(),
              QStringLiteral("Connection with 3D Trivo Lumeris server was irremediably lost! Save your work!"));
    // The one slot informs both places: the status button and the overlay over the 3D view.
    EXPECT_TRUE(main->getDeclarativeManager()->getOverlayWidget()->isDisconnected());
  }
  // The main widget gave the capture its handler back.
  qz::qzLog::edit().Write("after the main widget", qz::INFO, "");
  EXPECT_EQ(log.count("after the main widget"), 1);
}

TEST(LumerisPluginMainWindow, QuitActionIsRegisteredOnceAndClosesWithoutAQuitSlot) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  KevraneWidget* main = v.plugin->editKevraneWidget();
  main->initializeActions();
  kal::kalAction* quit = v.manager->getActionManager()->getActionByName("Quit");
  ASSERT_NE(quit, nullptr);
  main->initializeActions();
  // Comparing pointers tells an action that was kept from a new one registered under the same
  // name. Code that holds the first pointer relies on this.
  EXPECT_EQ(v.manager->getActionManager()->getActionByName("Quit"), quit);
  EXPECT_FALSE(main->isBeingClosed());
  quit->trigger();
  // The flag is set within trigger, without a turn of the event loop.
  EXPECT_TRUE(main->isBeingClosed());
}

TEST(LumerisPluginMainWindow, ResourceMonitorToggleShowsAndHidesThePluginsMonitor) {
  lumerisplugintest::StartedViewer started;
  ASSERT_TRUE(started.ok);
  kv::KevranePlugin* plugin = started.plugin;
  const kv::client::ResourceMonitorWidget* own = plugin->getResourceMonitor();
  ASSERT_NE(own, nullptr);
  // The monitor exists from the start but is idle. The toggle moves two states together, the
  // window's visibility and the controller's enabled flag, so both are checked after each call.
  EXPECT_FALSE(own->isControllerEnabled());
  plugin->toggleResourceMonitor();
  EXPECT_TRUE(own->isVisible());
  EXPECT_TRUE(own->isControllerEnabled());
  plugin->toggleResourceMonitor();
  EXPECT_FALSE(own->isVisible());
  EXPECT_FALSE(own->isControllerEnabled());
}

TEST(LumerisPluginMainWindow, EveryTabChangeDrawsOneFrame) {
  lumerisplugintest::StartedViewer started(false, {{QStringLiteral("engine"), QStringLiteral("software")}});
  ASSERT_TRUE(started.ok);
  kv::KevranePlugin* plugin = started.plugin;
  const kv::client::KeyPressWatcher* watcher = plugin->getKeyPressWatcher();
  ASSERT_NE(watcher, nullptr);
  // The shown monitor takes part in every frame of the engine: it counts them.
  const kv::client::ResourceMonitorWidget* monitor = plugin->getResourceMonitor();
  plugin->toggleResourceMonitor();
  ASSERT_TRUE(monitor->isControllerEnabled());
  std::uint64_t before = monitor->getFrameCount();
  plugin->editKevraneWidget()->get3DWidget()->updateOneFrame();
  // One updateOneFrame may raise the monitor's counter by more than one, so the rise is measured
  // and used as the unit below. If it were 2, a press would have to add 2 as well.
  const std::uint64_t oneFrame = monitor->getFrameCount() - before;
  // With a unit of 0 the rows that must draw and those that must not would expect the same, and
  // the table would prove nothing.
  ASSERT_GT(oneFrame, 0u);

  // A plain widget with no tie to the viewer receives the keys, so the watcher has to notice them
  // wherever in the application they go.
  QWidget target;
  // The rows run in order on one watcher, each starting from the state the last one left. A frame
  // is due when the pressed state flips; a held key's repeats and a second release leave it as it
  // is and must draw nothing.
  const struct {
    const char* step;
    QEvent::Type type;
    bool autoRepeat;
    bool pressed;
    std::uint64_t frames;
  } steps[] = {
      {"press", QEvent::KeyPress, false, true, oneFrame},
      {"held: auto-repeat", QEvent::KeyPress, true, true, 0},
      {"release", QEvent::KeyRelease, false, false, oneFrame},
      {"release again", QEvent::KeyRelease, false, false, 0},
  };
  for (const auto& step : steps) {
    QKeyEvent key(step.type, Qt::Key_Tab, Qt::NoModifier, QString(), step.autoRepeat);
    // Taken anew for each step, so that frames of earlier steps do not count.
    before = monitor->getFrameCount();
    QCoreApplication::sendEvent(&target, &key);
    EXPECT_EQ(watcher->isTabPressed(), step.pressed) << step.step;
    EXPECT_EQ(monitor->getFrameCount() - before, step.frames) << step.step;
  }
  // Takes the monitor out of the frames and hides its window before the viewer is torn down.
  plugin->toggleResourceMonitor();
}

TEST(LumerisPluginMainWindow, ResourceMonitorRunsAsAnEngineController) {
  kv::client::ResourceMonitorWidget detached(nullptr);
  // Without an application the installation fails with false, and removing a controller that was
  // not installed is allowed.
  EXPECT_FALSE(detached.installController()); // no engine
  detached.removeController();

  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  // Declared after the viewer and so destroyed before it, while the engine it has to leave still
  // exists.
  kv::client::ResourceMonitorWidget monitor(v.manager.get());
  EXPECT_TRUE(monitor.isWindow());
  ASSERT_TRUE(monitor.installController());
  ASSERT_TRUE(monitor.installController()); // still once in the list
  const auto& controllers = engine->getControllers();
  // The second installation reports success but adds no entry. A double entry would have the
  // monitor called twice in a frame.
  EXPECT_EQ(std::count(controllers.begin(), controllers.end(), &monitor), 1);
  // Being installed does not make the monitor take part: it must be enabled too, which showing it
  // does.
  v.widget->updateOneFrame();
  EXPECT_EQ(monitor.getFrameCount(), 0u) << "never shown: never called";
  monitor.show();
  v.widget->updateOneFrame();
  const std::uint64_t shownFrames = monitor.getFrameCount();
  EXPECT_GT(shownFrames, 0u);
  // The frames change no figure: every one still reads "n/a".
  const QStringList figures = kv::client::ResourceMonitorWidget::figureNames();
  // Each name is also the object name of the label holding the figure, which is how the loop below
  // finds it.
  EXPECT_EQ(figures.size(), 45);
  for (const QString& name : figures) {
    const auto* figure = monitor.findChild<QLabel*>(name);
    ASSERT_NE(figure, nullptr) << name.toStdString();
    EXPECT_EQ(figure->text(), QStringLiteral("n/a")) << name.toStdString();
  }
  const QList<QLabel*> labels = monitor.findChildren<QLabel*>();
  // The same check from the other side: a label that reads "n/a" but has no entry in figureNames
  // would make this count larger than the list.
  EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                          [](const QLabel* label) { return label->text() == QStringLiteral("n/a"); }),
            figures.size());
  EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Resource Monitor"));
  EXPECT_TRUE(monitor.findChild<QWidget*>(QStringLiteral("mPushButtonCheckLoaderState"))->isHidden());
  // The close button hides the window, as the plug-in's toggle does.
  monitor.close();
  // Closing disables the controller but leaves it installed, so the next frame passes it by and
  // the counter keeps its value. Leaving the engine's list takes removeController.
  EXPECT_FALSE(monitor.isControllerEnabled());
  v.widget->updateOneFrame();
  EXPECT_EQ(monitor.getFrameCount(), shownFrames);
  monitor.removeController();
  EXPECT_EQ(std::count(engine->getControllers().begin(), engine->getControllers().end(), &monitor), 0);

  // Deleted while still installed: the engine no longer holds it.
  auto* leftInstalled = new kv::client::ResourceMonitorWidget(v.manager.get());
  ASSERT_TRUE(leftInstalled->installController());
  // Taken after the installation, so the deletion has to lower it by exactly one.
  const std::size_t installed = engine->getControllers().size();
  delete leftInstalled;
  EXPECT_EQ(engine->getControllers().size(), installed - 1);
  // An entry left behind would be called through a deleted object in this frame.
  v.widget->updateOneFrame();
}

TEST(LumerisPluginTaskPages, SessionViewFollowsTheSessionAndContext) {
  KevraneWidget widget(nullptr, nullptr);
  actiontest::FakeContext first;
  kv::client::Session userSession;
  // One call passes both on to the session view, which keeps the pointers it is given: the checks
  // compare addresses, not contents.
  widget.getDeclarativeManager()->connectSession(&userSession, &first);
  EXPECT_EQ(widget.getDeclarativeManager()->getSessionWidget()->getSession(), &userSession);
  EXPECT_EQ(widget.getDeclarativeManager()->getSessionWidget()->getContext(), &first);
}

} // namespace
