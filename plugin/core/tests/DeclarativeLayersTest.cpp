// The 3D view's declarative layers in the viewer's own scene: the loading
// screen of the busy state, the toasts and the overlay.
#include "ViewerWith3DView.h"
#include "ViewerWithHub.h"

#include <QzLogCapture.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OverlayWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QAction>
#include <QGraphicsScene>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lumerisplugintest::ViewerWith3DView;
using Status = kal::qzDMIApplication::AppStatus;

// The documents' timers and animations run on wall-clock time: on a machine
// loaded with parallel test runs their first steps can take seconds.
constexpr int kWaitMs = 30000;

// Runs the declarative layers inside a started viewer and checks them from both sides. Calls on
// the manager and the overlay widget go in, and the results are read from properties of the
// documents' root objects and from item visibility. In the other direction, a click or an invoked
// document method has to come back as a signal or a changed display state. Documents advance on
// timers, so tests wait for a condition with a long limit where a change isn't immediate.
class DeclarativeLayersTest : public ::testing::Test {
protected:
  // A failed assertion here makes the test framework skip the test body, so no test runs with the
  // pointers checked here unset.
  void SetUp() override {
    ASSERT_TRUE(v.ok);
    manager = v.plugin->editKevraneWidget()->getDeclarativeManager();
    ASSERT_NE(manager, nullptr);
    overlay = manager->getOverlayWidget();
    ASSERT_NE(manager->getLoadingItem(), nullptr);
    ASSERT_NE(overlay->getOverlayItem(), nullptr);
    ASSERT_NE(overlay->getToastItem(), nullptr);
    loading = manager->getLoadingItem()->rootObject();
    toast = overlay->getToastItem()->rootObject();
    overlayRoot = overlay->getOverlayItem()->rootObject();
  }
  // Searches the whole subtree by object name and gives null when nothing matches.
  QQuickItem* child(QQuickItem* root, const char* name) const {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
  }
  // Clicks a document's item through the 3D view, as the user would.
  void click(QQuickItem* target) const {
    // The centre passes through three coordinate systems: the item's own, the document's, then the
    // graphics scene's; the view turns that into viewport pixels. For an item of 100 by 40 it
    // starts as (50, 20). The loading item does the middle step, so the target has to belong to
    // the loading document.
    const QPointF scenePoint = manager->getLoadingItem()->mapToScene(
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    // A graphics view takes its mouse events on the viewport, not on the view widget itself.
    QTest::mouseClick(v.widget->viewport(), Qt::LeftButton, {}, v.widget->mapFromScene(scenePoint));
  }

  // The pointers below are filled in SetUp and lead into this viewer, so they are valid only as
  // long as it lives.
  ViewerWith3DView v;
  kv::client::DeclarativeManager* manager = nullptr;
  kv::client::OverlayWidget* overlay = nullptr;
  QQuickItem* loading = nullptr;
  QQuickItem* toast = nullptr;
  QQuickItem* overlayRoot = nullptr;
};

// Idle hides the screen but leaves its text. Importing, storing and exporting set a text, empty
// the bar, offer the cancel button and show the screen. Cancelling changes the text alone, and the
// last three statuses change nothing, so a shown screen stays shown and a hidden one stays hidden.
TEST_F(DeclarativeLayersTest, TheLoadingScreenFollowsTheApplicationStatus) {
  // The first two fields are the input and the other five the expected result. The status is an
  // int so that a bare number such as 42 fits too.
  struct Case {
    int status;
    bool shownBefore;
    const char* text;
    const char* state;
    double progress;
    bool cancellable;
    bool shown;
  };
  // Before each status the screen reads "before", half a bar, a hidden
  // frame and no cancel button.
  const Case cases[] = {
      {Status::AppStatusIdle, true, "before", "show", 0.0, false, false},
      {Status::AppStatusImporting, false, "Loading", "show", 0.0, true, true},
      {Status::AppStatusStoring, false, "Saving", "show", 0.0, true, true},
      {Status::AppStatusExporting, false, "Computing", "show", 0.0, true, true},
      {Status::AppStatusCancelling, true, "Cancelling", "hide", 0.5, false, true},
      {Status::AppStatusBusy4, true, "before", "hide", 0.5, false, true},
      {Status::AppStatusBusy5, false, "before", "hide", 0.5, false, false},
      {42, true, "before", "hide", 0.5, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // All cases share one document, so each has to start from the same values. Without this, the
    // fifth case would leave "Cancelling" behind and the sixth, which expects "before", would
    // fail.
    loading->setProperty("text", QStringLiteral("before"));
    loading->setProperty("progress", 0.5);
    loading->setProperty("progressState", QStringLiteral("hide"));
    loading->setProperty("cancellable", false);
    manager->getLoadingItem()->setVisible(c.shownBefore);
    manager->setApplicationStatus(c.status);
    EXPECT_EQ(loading->property("text").toString(), QString::fromLatin1(c.text));
    EXPECT_EQ(loading->property("progressState").toString(), QString::fromLatin1(c.state));
    EXPECT_DOUBLE_EQ(loading->property("progress").toDouble(), c.progress);
    EXPECT_EQ(loading->property("cancellable").toBool(), c.cancellable);
    EXPECT_EQ(manager->getLoadingItem()->isVisible(), c.shown);
  }
  EXPECT_EQ(manager->getLoadingItem()->zValue(), 10.0);
}

TEST_F(DeclarativeLayersTest, ANegativeProgressRunsTheEndlessBar) {
  // An item counts as visible only if its parents are, so the loading screen is brought up before
  // the bars are checked.
  manager->setApplicationStatus(Status::AppStatusImporting);
  QQuickItem* endless = child(loading, "endlessChunk");
  QQuickItem* bar = child(loading, "chunk");
  ASSERT_NE(endless, nullptr);
  manager->setProgress(0.25f);
  EXPECT_FALSE(endless->isVisible());
  EXPECT_TRUE(bar->isVisible());
  // The sign picks the bar: 0.25 shows the measured one, and anything negative such as -1 swaps it
  // for the endless one.
  manager->setProgress(-1.0f);
  EXPECT_TRUE(endless->isVisible());
  EXPECT_FALSE(bar->isVisible());
  const qreal start = endless->x();
  // Waits for any movement instead of a fixed time, so the long limit costs time only when the
  // animation doesn't run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endless->x() != start; }, kWaitMs));
  EXPECT_FALSE(manager->getLoadingItem()->grabFrame().isNull());
}

TEST_F(DeclarativeLayersTest, ACancelClickEmitsCancelledOnceAndKeepsTheTextUntilTheStatus) {
  // The screen's button sits 64 pixels below the middle of the view.
  v.plugin->editKevraneWidget()->resize(900, 640);
  // The resize reaches the scene with a delay. At a height of 200 the middle is at 100 and the
  // button near 164, so it lies inside the view and can be clicked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.widget->scene()->sceneRect().height() >= 200; }, kWaitMs));
  // The manager alone: the main widget's answer (status 3 at once) is its
  // own behaviour, not the screen's.
  QObject::disconnect(manager, &kv::client::DeclarativeManager::cancelled, nullptr, nullptr);
  // Has to come after the disconnect, which drops every connection of this signal and would take
  // the spy's with it.
  QSignalSpy cancelled(manager, &kv::client::DeclarativeManager::cancelled);
  manager->setApplicationStatus(Status::AppStatusImporting);
  // Starts from half a bar so that the 0 read after the click shows that the click reset it.
  manager->setProgress(0.5f);
  v.widget->viewport()->update();
  QCoreApplication::processEvents();
  click(child(loading, "cancelButton"));
  EXPECT_EQ(cancelled.count(), 1);
  // The click itself hides the progress frame and empties the bar, but the text waits for the
  // status.
  EXPECT_EQ(loading->property("progressState").toString(), QStringLiteral("hide"));
  EXPECT_DOUBLE_EQ(loading->property("progress").toDouble(), 0.0);
  EXPECT_EQ(loading->property("text").toString(), QStringLiteral("Loading"));
  // With the main widget's answer disconnected, the test sets the status by hand, and only now
  // does the text change.
  manager->setApplicationStatus(Status::AppStatusCancelling);
  EXPECT_EQ(loading->property("text").toString(), QStringLiteral("Cancelling"));
}

TEST_F(DeclarativeLayersTest, TheLayersFollowTheSceneSize) {
  // No event loop turn follows, so the items and their root objects have to take the new size
  // while the rectangle is being set.
  v.widget->scene()->setSceneRect(0, 0, 640, 360);
  for (qz::qzDeclarativeItem* item :
       {manager->getLoadingItem(), overlay->getOverlayItem(), overlay->getToastItem()}) {
    EXPECT_EQ(item->size(), QSizeF(640, 360));
    EXPECT_EQ(item->rootObject()->width(), 640);
    EXPECT_EQ(item->rootObject()->height(), 360);
  }
}

TEST_F(DeclarativeLayersTest, ToastsKeepTheirPriorityAndQueue) {
  QAction first;
  QAction second;
  // Triggering an action emits its signal, so these counts show which receiver the toast's button
  // is connected to.
  QSignalSpy firstTriggered(&first, &QAction::triggered);
  QSignalSpy secondTriggered(&second, &QAction::triggered);
  // Calls the document's own method, so no toast has to be in place under a mouse position.
  const auto pressButton = [&] { QMetaObject::invokeMethod(toast, "toastsButtonClicked"); };

  // Markup without visible text clears the toast and its priority.
  overlay->pushToastMessage(QStringLiteral("Saved"), QString(), nullptr, nullptr, 2500, 3);
  EXPECT_EQ(overlay->getToastPriority(), 3u);
  EXPECT_TRUE(toast->property("shown").toBool());
  overlay->pushToastMessage(QStringLiteral("<b> </b><br/>"), QString(), nullptr, nullptr, 2500, 3);
  // The push carried priority 3, yet the result is 0: a text with nothing to show acts as a clear,
  // not as a toast of its own.
  EXPECT_EQ(overlay->getToastPriority(), 0u);
  EXPECT_FALSE(toast->property("shown").toBool());
  EXPECT_EQ(toast->property("queueCount").toInt(), 0);

  // The inactivity warning drops ordinary toasts until it is cleared.
  overlay->pushToastMessage(QStringLiteral("Inactive"), QString(), nullptr, nullptr, -1, 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast->property("currentText").toString() == QStringLiteral("Inactive"); }, kWaitMs));
  // Priority 0 is below the 10 on display, so the push changes neither the text nor the priority.
  overlay->pushToastMessage(QStringLiteral("Ordinary"), QString(), nullptr, nullptr, 2500, 0);
  EXPECT_EQ(toast->property("currentText").toString(), QStringLiteral("Inactive"));
  EXPECT_EQ(overlay->getToastPriority(), 10u);
  overlay->clearToastMessage();
  EXPECT_EQ(overlay->getToastPriority(), 0u);
  // After the clear the current priority is 0, and a push of equal priority is accepted.
  overlay->pushToastMessage(QStringLiteral("Ordinary"), QString(), nullptr, nullptr, 2500, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast->property("currentText").toString() == QStringLiteral("Ordinary"); }, kWaitMs));

  // A receiver without a slot, or a slot without a receiver, leaves the
  // button unconnected, and the previous connection always goes.
  overlay->pushToastMessage(QStringLiteral("One"), QStringLiteral("OPEN"), &first, SLOT(trigger()), 2500, 0);
  pressButton();
  EXPECT_EQ(firstTriggered.count(), 1);
  // Pressing the button after this must not reach the first action: its count stays at 1 although
  // no new connection replaced the old one.
  overlay->pushToastMessage(QStringLiteral("Two"), QStringLiteral("OPEN"), &second, nullptr, 2500, 0);
  pressButton();
  overlay->pushToastMessage(QStringLiteral("Three"), QStringLiteral("OPEN"), nullptr, SLOT(trigger()), 2500, 0);
  pressButton();
  EXPECT_EQ(firstTriggered.count(), 1);
  EXPECT_EQ(secondTriggered.count(), 0);

  // Two pushes in a row queue both: the first hides, then the second shows.
  overlay->clearToastMessage();
  // The earlier toast has to be gone completely. While it is still hiding, a push would wait in
  // the queue, and "A" would not be the current text at once, as expected below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->getToastItem()->rootObject()->findChild<QQuickItem*>("toast")->isVisible(); }, kWaitMs));
  overlay->pushToastMessage(QStringLiteral("A"), QString(), nullptr, nullptr, 0, 0);
  overlay->pushToastMessage(QStringLiteral("B"), QString(), nullptr, nullptr, 0, 0);
  EXPECT_EQ(toast->property("currentText").toString(), QStringLiteral("A"));
  // The queue counts only waiting toasts: "A" is on display and "B" waits, so it is 1, and it
  // drops to 0 once "B" shows.
  EXPECT_EQ(toast->property("queueCount").toInt(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast->property("currentText").toString() == QStringLiteral("B"); }, kWaitMs));
  EXPECT_TRUE(toast->property("shown").toBool());
  EXPECT_EQ(toast->property("queueCount").toInt(), 0);
}

TEST_F(DeclarativeLayersTest, TheLoaderStateHoldsTheSpinnerAndWritesFlagsOnChangeOnly) {
  // The signal belongs to a property of the document and has no C++ member to point to, so it is
  // named as a string.
  QSignalSpy errorWrites(overlayRoot, SIGNAL(loaderErrorChanged()));
  const qztest::LogCapture log;
  overlay->showLoaderState(true, false, false);
  EXPECT_TRUE(overlayRoot->property("loaderIsLoading").toBool());
  // A pause of less than the hold keeps the spinner and writes no flag.
  overlay->showLoaderState(false, true, true);
  // The first argument already says that loading stopped, but the call comes right after the
  // start. The spinner stays, and the two other flags are held back with it.
  EXPECT_TRUE(overlayRoot->property("loaderIsLoading").toBool());
  EXPECT_FALSE(overlayRoot->property("loaderOutOfBudget").toBool());
  EXPECT_EQ(errorWrites.count(), 0);
  // Outlasts the hold, so the same arguments take effect in the next call.
  QTest::qWait(250);
  overlay->showLoaderState(false, true, true);
  EXPECT_FALSE(overlayRoot->property("loaderIsLoading").toBool());
  EXPECT_TRUE(overlayRoot->property("loaderOutOfBudget").toBool());
  EXPECT_TRUE(overlayRoot->property("loaderError").toBool());
  // Repeats the state already shown. The error count stays at 1 because an unchanged flag isn't
  // written again.
  overlay->showLoaderState(false, true, true);
  EXPECT_EQ(errorWrites.count(), 1);
  EXPECT_EQ(overlayRoot->property("loaderTitle").toString(), QStringLiteral("Loading error"));
  // The stop is logged once, the held pause not at all.
  EXPECT_EQ(log.count(kv::client::OverlayWidget::kVisibleGeometryLoaded), 1);
}

// Uses a started viewer of its own, because it follows the hidden geometry from the display to the
// overlay's buttons and back.
TEST(DeclarativeLayers, UnhidingTheLastGeometryInTheHiddenSpaceSwitchesBack) {
  lumerisplugintest::StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.plugin->editKevraneDisplay();
  ASSERT_NE(display, nullptr);
  kv::client::OverlayWidget* overlay = v.plugin->editKevraneWidget()->getDeclarativeManager()->getOverlayWidget();
  ASSERT_NE(overlay->getOverlayItem(), nullptr);
  QQuickItem* root = overlay->getOverlayItem()->rootObject();
  overlay->initializeEditor2D(nullptr, nullptr);

  kv::tGIIDVector hidden;
  // A single id is enough to make the hidden set non-empty, which is what brings up the button.
  hidden.editList(kv::BuildSource).push_back(7);
  display->setHiddenGeometricIds(hidden);
  EXPECT_TRUE(root->property("isHiddenButtonVisible").toBool());
  display->setIsHiddenVisibleSpace(true);
  EXPECT_TRUE(root->property("isHiddenVisibleSpace").toBool());

  // With nothing hidden the button disappears, so the user could no longer switch back with it.
  // The display therefore has to leave the hidden space by itself.
  display->setHiddenGeometricIds(kv::tGIIDVector());
  EXPECT_FALSE(display->isHiddenVisibleSpace());
  EXPECT_FALSE(root->property("isHiddenVisibleSpace").toBool());
  EXPECT_FALSE(root->property("isHiddenButtonVisible").toBool());

  // A left click on the button switches the space, a right click unhides all,
  // the hidden annotations too.
  display->setHiddenGeometricIds(hidden);
  kv::client::AnnotationViewManager* annotations = v.plugin->editAnnotationViewManager();
  ASSERT_NE(annotations, nullptr);
  annotations->toggleSelection(5);
  annotations->hideSelectedAnnotations();
  // Makes sure an annotation really is hidden, or the last check would pass without anything
  // having been unhidden.
  ASSERT_TRUE(annotations->hasHiddenAnnotations());
  QMetaObject::invokeMethod(root, "switchVisibleSpace");
  EXPECT_TRUE(display->isHiddenVisibleSpace());
  // Called while the hidden space is on, so one call has to empty the ids, leave that space and
  // bring back the annotations.
  QMetaObject::invokeMethod(root, "clearHiddenGeometries");
  EXPECT_TRUE(display->getHiddenGeometricIds().isAllEmpty());
  EXPECT_FALSE(display->isHiddenVisibleSpace());
  EXPECT_FALSE(annotations->hasHiddenAnnotations());
}

TEST_F(DeclarativeLayersTest, HidingTheOverlayHidesTheOrientationWidgetButNotTheToast) {
  kal::KalNavigationManager* navigation = v.widget->getNavigationManager();
  ASSERT_NE(navigation, nullptr);
  kal::KalGraphicsOrientation* orientation = navigation->getGraphicsOrientationWidget();
  // Pushed before the overlay is hidden, so the checks can tell that a toast already showing is
  // left alone.
  overlay->pushToastMessage(QStringLiteral("Still here"), QString(), nullptr, nullptr, 0, 0);
  overlay->setOverlayVisible(false);
  EXPECT_FALSE(overlay->getOverlayItem()->isVisible());
  // The orientation widget may be absent, in which case only the overlay and the toast are
  // checked.
  if (orientation) EXPECT_FALSE(orientation->isCubeVisible());
  EXPECT_TRUE(overlay->getToastItem()->isVisible());
  EXPECT_TRUE(toast->property("shown").toBool());
  overlay->setOverlayVisible(true);
  EXPECT_TRUE(overlay->getOverlayItem()->isVisible());
  if (orientation) EXPECT_TRUE(orientation->isCubeVisible());
}

} // namespace
