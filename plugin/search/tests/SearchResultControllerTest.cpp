/*
 * Checks two duties of the search result controller that need no search: binding its two histories
 * to the settings of the session it follows, and working out the call-out area around registered
 * overlay widgets. The histories are bound when the followed session reports loadingComplete and
 * let go when that session is destroyed. Hiding, unregistering or deleting a widget shows in the
 * area after the next updateCalloutArea, so the tests call it after each change.
 */
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/Session.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

namespace {

using kv::client::SearchResultController;

// A session with settings already in it. `session` has a default initializer, so it exists before
// the constructor body uses it, although it is declared further down.
struct LoadedSession {
  LoadedSession() {
    session->initialize(nullptr);
    session->editAssetSession()->addContent(new kv::client::SessionSettingsModel(), nullptr, true);
  }
  kv::client::SessionSettingsModel* settings() const { return session->getSessionSettingsModel(); }
  std::unique_ptr<kv::client::Session> session = std::make_unique<kv::client::Session>();
};

TEST(SearchResultController, HistoriesFollowTheSessionSettings) {
  LoadedSession loaded;
  SearchResultController controller;
  controller.editSearchHistory().addEntry(QStringLiteral("before loading"));
  EXPECT_EQ(controller.getSearchHistory().getList(), nullptr)
      << "nothing recorded without a session";

  controller.followSession(loaded.session.get());
  // Emitted by hand in place of a real load; the histories are bound in response to it.
  emit loaded.session->loadingComplete();
  controller.editSearchHistory().addEntry(QStringLiteral("bolt"));
  controller.editTaskSearchHistory().addEntry(QStringLiteral("review"));
  EXPECT_EQ(loaded.settings()->getSearchHistory(), QStringList{"bolt"});
  EXPECT_EQ(loaded.settings()->getTaskSearchHistory(), QStringList{"review"});
  EXPECT_EQ(controller.getSearchHistory().getMaximum(), 100);

  QSignalSpy session(&controller, &SearchResultController::searchHistoryChanged);
  QSignalSpy task(&controller, &SearchResultController::taskSearchHistoryChanged);
  emit loaded.settings()->searchHistoryChanged();
  emit loaded.settings()->taskSearchHistoryChanged();
  EXPECT_EQ(session.count(), 1);
  EXPECT_EQ(task.count(), 1);

  // A second loading binds again without doubling the connections.
  emit loaded.session->loadingComplete();
  // One emission must raise the count from 1 to 2; a doubled connection would give 3.
  emit loaded.settings()->searchHistoryChanged();
  EXPECT_EQ(session.count(), 2);

  // The settings go with the session: the records no longer point at them.
  loaded.session.reset();
  EXPECT_EQ(controller.getSearchHistory().getList(), nullptr);
  EXPECT_EQ(controller.getTaskSearchHistory().getList(), nullptr);
  controller.editSearchHistory().addEntry(QStringLiteral("after"));
  EXPECT_TRUE(controller.getSearchHistory().getFirstEntries(true, 15).isEmpty());
}

TEST(SearchResultController, ALoadingWithoutSettingsChangesNothing) {
  kv::client::Session session;
  session.initialize(nullptr);
  SearchResultController controller;
  controller.followSession(&session);
  emit session.loadingComplete();
  EXPECT_EQ(controller.getSearchHistory().getList(), nullptr);
  controller.followSession(nullptr);
}

} // namespace

namespace {

TEST(SearchResultController, OverlayWidgetsShapeTheCalloutArea) {
  QGraphicsScene scene(0, 0, 400, 300);
  QGraphicsView view(&scene);
  // Without frame and scroll bars the viewport fills the whole 400 by 300 view, so the panel's
  // geometry and the tested points share one coordinate system.
  view.setFrameShape(QFrame::NoFrame);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(400, 300);
  auto* panel = new QWidget(&view);
  panel->setGeometry(150, 100, 60, 40);
  view.show();
  QCoreApplication::processEvents();

  SearchResultController controller;
  controller.updateCalloutArea(&view);
  EXPECT_FALSE(controller.isDirty()) << "no widget registered";

  controller.registerOverlayWidget(panel);
  controller.updateCalloutArea(&view);
  EXPECT_TRUE(controller.isDirty());
  // The panel starts at x = 150, so its band of 16 starts at 134: 140 lies inside it and 100
  // doesn't.
  EXPECT_TRUE(controller.getCalloutArea().contains({140, 120})) << "16 round the panel";
  EXPECT_FALSE(controller.getCalloutArea().contains({100, 120}));

  // Hidden: its (0, 0, -1, -1) adds no area; shown again, it is back.
  panel->hide();
  controller.updateCalloutArea(&view);
  EXPECT_FALSE(controller.getCalloutArea().contains({140, 120}));
  panel->show();
  controller.updateCalloutArea(&view);
  EXPECT_TRUE(controller.getCalloutArea().contains({140, 120}));

  // Unregistered: its surroundings leave the area at the next update.
  controller.unregisterOverlayWidget(panel);
  controller.updateCalloutArea(&view);
  EXPECT_FALSE(controller.getCalloutArea().contains({140, 120}));
  // Registered again so that the deletion below has an area to take away; the ASSERT proves it is
  // there.
  controller.registerOverlayWidget(panel);
  controller.updateCalloutArea(&view);
  ASSERT_TRUE(controller.getCalloutArea().contains({140, 120}));

  delete panel; // dropped at the next update
  controller.updateCalloutArea(&view);
  EXPECT_FALSE(controller.getCalloutArea().contains({140, 120}));
}

} // namespace
