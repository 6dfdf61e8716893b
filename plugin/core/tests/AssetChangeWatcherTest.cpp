/*
 * Checks how a watcher compares the revisions of the session's tasks with those in the database,
 * reports differences once and warns of tasks too big to store. Tests set the time through `now`
 * and call frame(), which lets the watcher send its request and waits for the answer. Changes by
 * others go through the same driver: the record is written, but the session's container keeps its
 * old revision, and that gap is what the watcher finds. Size warnings are modal, so their answer
 * has to be queued before the frame that opens them.
 */
#include "CouchTestSupport.h"
#include "DriverRequests.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Driver = kv::asset::AssetDriver;

const QByteArray kUser = "user-1";

// A started plug-in whose asset driver works on a database of its own on
// the CouchDB stand-in, and a watcher of the test on a clock of the test.
// Frames are the test's: a frame of the watcher, then the driver's answer.
struct WatchedViewer : lumerisplugintest::StartedViewer {
  // When the viewer did not start, `driver` and `watcher` stay null, so a test has to assert `ok`
  // before it uses them.
  explicit WatchedViewer(const std::string& db, int period = 30) {
    if (!ok) return;
    QCoreApplication::processEvents();
    driver = plugin->editAssetDriver();
    Driver::SessionInformations session;
    session.mUserId = kUser;
    session.mUserName = QStringLiteral("User One");
    session.mCouchParameters = qztest::CouchServer();
    session.mProjectId = "p1";
    session.mDatabaseName = qztest::FreshDb(db);
    driver->setSessionInformations(session);
    watcher = std::make_unique<kv::AssetChangeWatcher>(plugin, period, [this] { return now; });
    // QSignalSpy can record an argument only if its type is registered.
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
  }
  ~WatchedViewer() { watcher.reset(); }

  // True when the frame sent a request.
  bool frame() {
    // The driver has to be idle on entry, since a task already running would be taken for a
    // request of the watcher.
    watcher->onFrameUpdate();
    if (!driver->isTaskRunning()) return false;
    driver->waitEndOfTask();
    return true;
  }
  kv::asset::Container* task(const QString& name) {
    kv::asset::Container* container = addTask();
    if (!container) return nullptr;
    container->setName(name);
    container->editSecurityDescriptor().setProjectId("p1");
    container->editSecurityDescriptor().setUserAccessRights(kUser, 3);
    return container;
  }
  // Writes the record on top of its revision; the new revision.
  QByteArray commit(const kv::asset::PrivateContainer& record,
                    kv::asset::Container* update = nullptr) {
    // A failed commit is reported without ending the test and returns an empty revision, which
    // callers of store() check for.
    const Driver::tCommitResults received = lumerisplugintest::CommitNow(*driver, record);
    if (received.size() != 1 || received.front().mStatus.mType != Driver::RRST_Ok) {
      ADD_FAILURE() << "commit failed";
      return {};
    }
    // With `update` the container takes over the new revision and counts as unchanged; without it,
    // the container falls behind the database.
    if (update) {
      EXPECT_TRUE(update->updateAfterCommitOrExport(received.front().mRevisions));
    }
    return received.front().mRevisions.begin()->second.first.mRevision;
  }
  // Stored by this user, then saved again by someone else.
  QByteArray store(kv::asset::Container* container) {
    kv::asset::PrivateContainer record;
    container->toPrivateContainer(record);
    return commit(record, container);
  }
  // The container has to hold the stored revision. A second call without an update in between
  // would build on an outdated one, which CouchDB refuses as a conflict.
  QByteArray changeElsewhere(kv::asset::Container* container) {
    kv::asset::PrivateContainer record;
    container->toPrivateContainer(record);
    return commit(record);
  }
  // The container stays in the session with its old revision. The results are ignored, so only the
  // watcher's next check shows the deletion.
  void deleteElsewhere(kv::asset::Container* container) {
    Driver::tDeleteRequests requests{
        {container->getContainerId(), container->getRevisionInfo().mRevision}};
    EXPECT_TRUE(driver->deleteContainers(
        requests, [](Driver::tDeleteResults&, void*) {}, nullptr));
    driver->waitEndOfTask();
  }
  QString toast() const { return plugin->getGuiServices()->getShownMessage().mText; }
  void clearToast() { plugin->editGuiServices()->showStatusMessage(QString(), 0); }
  int stateOf(kv::asset::Container* container) const {
    return kv::getChangeState(container->getRevisionInfo().mRevision,
                              watcher->getTrackedRevision(container->getContainerId()).mRevision);
  }

  Driver* driver = nullptr;
  // In milliseconds, while the watcher's period is in seconds: a period of 30 stands for 30000
  // here.
  std::int64_t now = 1000000;
  std::unique_ptr<kv::AssetChangeWatcher> watcher;
};

TEST(LumerisPluginAssetChangeWatcher, ChangeStates) {
  // 0 is nothing to report, 1 another revision in the database, 2 a stored task that is gone. An
  // empty local revision means never stored, so the missing and deleted markers then give 0.
  struct Case {
    const char* local;
    const char* tracked;
    int state;
  } cases[] = {
      {"1-a", "", 0},
      {"1-a", "1-a", 0},
      {"1-a", "2-b", 1},
      {"1-a", "##missing##", 2},
      {"1-a", "##deleted##", 2},
      {"", "1-a", 1},
      {"", "##missing##", 0},
      {"", "##deleted##", 0},
      {"", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::getChangeState(c.local, c.tracked), c.state) << c.local << " / " << c.tracked;
}

TEST(LumerisPluginAssetChangeWatcher, ChangedAndRemovedTasksAreCountedOncePerRevision) {
  WatchedViewer v("watchcount");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* draft = v.task(QStringLiteral("draft"));
  kv::asset::Container* kept = v.task(QStringLiteral("kept"));
  kv::asset::Container* changed = v.task(QStringLiteral("changed"));
  kv::asset::Container* deleted = v.task(QStringLiteral("deleted"));
  ASSERT_TRUE(draft && kept && changed && deleted);
  for (kv::asset::Container* stored : {kept, changed, deleted})
    ASSERT_FALSE(v.store(stored).isEmpty());
  QSignalSpy detected(v.watcher.get(), &kv::AssetChangeWatcher::taskChangeDetected);

  // The first check, forced from the start: only the never-stored task gets
  // a new revision, its missing marker, which counts not.
  ASSERT_TRUE(v.frame());
  EXPECT_EQ(detected.count(), 1);
  EXPECT_EQ(v.watcher->getTrackedRevision(draft->getContainerId()).mRevision,
            QByteArray("##missing##"));
  EXPECT_EQ(v.stateOf(draft), 0);
  EXPECT_EQ(v.toast(), QString());
  EXPECT_FALSE(v.frame()) << "the period runs from the answer";

  v.changeElsewhere(changed);
  v.deleteElsewhere(deleted);
  v.now += 30 * 1000;
  EXPECT_FALSE(v.frame()) << "not before the period has passed";
  // The comparison is strict: 30000 ms after the answer is too early, 30001 ms is enough.
  v.now += 1;
  detected.clear();
  ASSERT_TRUE(v.frame());
  EXPECT_EQ(v.toast(), QStringLiteral("2 tasks of your session were modified in the cloud."));
  EXPECT_EQ(detected.count(), 2);
  EXPECT_EQ(v.stateOf(changed), 1);
  EXPECT_EQ(v.stateOf(deleted), 2);
  EXPECT_EQ(v.stateOf(kept), 0);

  // The same answers again: nothing new.
  v.clearToast();
  detected.clear();
  v.watcher->forceUpdate();
  ASSERT_TRUE(v.frame());
  // Both tasks still differ from the database, but their tracked revisions did not move, and only
  // a move is signalled and counted.
  EXPECT_EQ(detected.count(), 0);
  EXPECT_EQ(v.toast(), QString());

  v.changeElsewhere(kept);
  v.watcher->forceUpdate();
  ASSERT_TRUE(v.frame());
  EXPECT_EQ(v.toast(), QStringLiteral("1 task of your session was modified in the cloud."));

  // A removed task forces a check and leaves the tracking with it.
  const kv::asset::tContainerId removed = changed->getContainerId();
  // The id was copied beforehand, as the container may not be used after its removal.
  ASSERT_TRUE(v.plugin->editSession()->removeContainer(removed));
  QCoreApplication::processEvents();
  EXPECT_TRUE(v.watcher->isForced());
  ASSERT_TRUE(v.frame());
  EXPECT_EQ(v.watcher->getTrackedRevision(removed).mRevision, QByteArray());
}

TEST(LumerisPluginAssetChangeWatcher, APeriodOfZeroIsOneSecond) {
  WatchedViewer v("watchperiod", 0);
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.task(QStringLiteral("draft")), nullptr);
  ASSERT_TRUE(v.frame());
  v.now += 1000;
  EXPECT_FALSE(v.frame());
  v.now += 1;
  EXPECT_TRUE(v.frame());
}

// Answers the size warnings from the box's own event loop, in which a frame
// of the watcher runs before the box is closed; a box opened by that frame
// is recorded as nested and closed.
void answerWarning(WatchedViewer& v, QStringList& texts) {
  // The timer fires inside the event loop of the box that the following frame() opens. When no box
  // opens, it fires at the next event processing and leaves `texts` as it is.
  QTimer::singleShot(0, [&v, &texts] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel"));
    texts << (label ? label->text() : QString());
    QTimer nestedGuard;
    nestedGuard.setSingleShot(true);
    QObject::connect(&nestedGuard, &QTimer::timeout, [box, &texts] {
      auto* nested = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (nested && nested != box) {
        texts << QStringLiteral("nested");
        nested->reject();
      }
    });
    // Only a second box's event loop would let this guard fire; without it such a box would block
    // the test for good.
    nestedGuard.start(0);
    v.watcher->onFrameUpdate();
    nestedGuard.stop();
    box->accept();
  });
}

TEST(LumerisPluginAssetChangeWatcher, OversizedTasksAreWarnedOnceEachOneBoxAtATime) {
  WatchedViewer v("watchsize");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* limit = v.task(QStringLiteral("limit"));
  kv::asset::Container* big = v.task(QStringLiteral("big"));
  kv::asset::Container* bigger = v.task(QStringLiteral("bigger"));
  ASSERT_TRUE(limit && big && bigger);
  // 80 * 1024 * 1024 is 83886080, which is still allowed; one byte more is too big.
  limit->setByteSize(83886080);
  big->setByteSize(83886081);
  bigger->setByteSize(90000000);

  QStringList texts;
  answerWarning(v, texts);
  v.frame();
  ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
  EXPECT_EQ(
      texts.front(),
      QStringLiteral("The size of the task big is too big (> 80MB) to be stored in the cloud. "
                     "You can just save it locally on your computer."));
  answerWarning(v, texts);
  v.frame();
  // A box nested in the second one would have added an entry and made this 3.
  ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.back().contains(QStringLiteral("task bigger is")))
      << texts.back().toStdString();

  // Warned once per task, however it grows.
  big->setByteSize(100000000);
  answerWarning(v, texts);
  v.frame();
  // Lets the pending answer timer run while `texts`, which it refers to, still exists.
  QCoreApplication::processEvents();
  EXPECT_EQ(texts.size(), 2) << texts.join('|').toStdString();
}

TEST(LumerisPluginAssetChangeWatcher, DestroyedWithACheckInFlight) {
  WatchedViewer v("watchgone");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* stored = v.task(QStringLiteral("stored"));
  ASSERT_NE(stored, nullptr);
  ASSERT_FALSE(v.store(stored).isEmpty());
  // Called directly because frame() would wait for the answer, and the request has to be still
  // under way when the watcher goes.
  v.watcher->onFrameUpdate();
  ASSERT_TRUE(v.driver->isTaskRunning());
  v.watcher.reset();
  // The destructor has to end the request, or its answer would reach a watcher that no longer
  // exists.
  EXPECT_FALSE(v.driver->isTaskRunning());
  v.driver->onFrameUpdate();
  EXPECT_FALSE(v.driver->cancelCurrentRequest());
}

} // namespace
