// The task synchronisation action against the CouchDB stand-in: commits,
// update checks, conflicts, refreshes of read-only tasks, and the task or
// the parameters changing while an answer is outstanding.

#include "ConflictAnswers.h"
#include "CouchTestSupport.h"
#include "DriverRequests.h"
#include "ModalAnswers.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SyncAction.h>

#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskInterface.h>
#include <TaskCore/TaskLibraryInterface.h>

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Driver = kv::asset::AssetDriver;
using lumerisplugintest::answerBox;
using lumerisplugintest::Box;
using lumerisplugintest::clickConflictItem;
using lumerisplugintest::ConflictSeen;

// A started plug-in whose asset driver works on a database of its own.
struct SyncViewer : lumerisplugintest::OwnDatabaseViewer {
  // When the base viewer failed to start, the action is not looked up and `sync` stays null.
  // Otherwise `ok` is narrowed to mean that both the driver and the action were found, so a test
  // needs to assert `ok` alone before it uses either.
  explicit SyncViewer(const std::string& db) : OwnDatabaseViewer(db) {
    if (!ok) return;
    // The cast gives null for an unknown name as well as for an action of another type; both then
    // end in `ok` being false.
    sync = qobject_cast<kv::client::SyncAction*>(
        application()->getActionManager()->getActionByName("SyncAction"));
    ok = driver && sync;
  }
  kal::qzDMIApplication* application() const { return &plugin->getApplication(); }

  // A new session task that has never been stored, with access rights for `writer`. The tests pass
  // `user` for a task the action may commit and another name for one that this user may only read
  // once it is loaded back. Null when no task could be added.
  kv::asset::Container* task(const QString& name, const QByteArray& writer) {
    kv::asset::Container* container = addTask();
    if (!container) return nullptr;
    container->setName(name);
    container->editSecurityDescriptor().setUserAccessRights(writer, 3);
    container->editSecurityDescriptor().setProjectId(project);
    return container;
  }
  // Sets the parameters and triggers, without delivering any answer.
  void start(kv::asset::Container* container, bool ignoreReadOnly = false) {
    // The 2 and the "note" can be read back from the stored revision's last save. The first commit
    // adds the lowest bit, so its flags are 2 | 1 = 3, and later commits show 2.
    sync->setSyncParameters(container, plugin->editContext(), ignoreReadOnly, false, false, 2,
                            QStringLiteral("note"));
    sync->trigger();
  }
  // Delivers answers until the synchronisation has ended.
  void settle() {
    // One synchronisation can need several requests, because an answer may send the next one: a
    // refused commit, for example, is followed by a fetch of the stored document. The limit of ten
    // rounds turns a synchronisation that keeps asking into a failed expectation on `isBusy`
    // instead of a test that hangs.
    for (int i = 0; i < 10 && driver->isTaskRunning(); ++i) {
      driver->waitEndOfTask();
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(sync->isBusy());
  }
  // A whole synchronisation from trigger to last answer, returning the toast it ends with. The
  // toast is cleared first, so the message of an earlier run cannot pass for this one's; an empty
  // string means that nothing was shown.
  QString run(kv::asset::Container* container, bool ignoreReadOnly = false) {
    QCoreApplication::processEvents(); // what adding or changing tasks queued
    clearToast();
    start(container, ignoreReadOnly);
    settle();
    return toast();
  }
  // The stored document, as the database holds it now.
  Driver::tGetResult stored(const QByteArray& id) {
    Driver::tGetRequests requests{{id, {}}};
    // Being static, the list can be filled by a lambda without captures, which is passed here with
    // a null user pointer. It also keeps its contents between calls, hence the `clear` before each
    // request.
    static Driver::tGetResults received;
    received.clear();
    EXPECT_TRUE(driver->getContainers(
        requests, Driver::GB_ListedRevisions,
        [](Driver::tGetResults& results, void*) { received = std::move(results); }, nullptr,
        false));
    // The answer is delivered in here, so `received` must not be read earlier. The driver has to
    // be idle when this helper is called, since it refuses a request while another is outstanding.
    driver->waitEndOfTask();
    // Anything but one document with one revision gives a default result, so `front` is not called
    // on an empty list.
    if (received.size() != 1 || received.begin()->second.size() != 1) return {};
    return received.begin()->second.front();
  }
  // Written by someone else on top of its revision; the new revision.
  QByteArray commitElsewhere(const kv::asset::PrivateContainer& record) {
    // This goes straight to the driver and not through the action, so the session's task learns
    // nothing of it and keeps its older revision. That difference is what the next synchronisation
    // runs into. The result is empty when the write was refused.
    const Driver::tCommitResults received = lumerisplugintest::CommitNow(*driver, record);
    if (received.size() != 1 || received.front().mStatus.mType != Driver::RRST_Ok) return {};
    return received.front().mRevisions.begin()->second.first.mRevision;
  }
  // A task stored by someone else, loaded as stored into the session by
  // this user, who may only read it; null when that fails.
  kv::asset::Container* readOnlyTask(const QString& name) {
    // The task is first made and stored under another user's rights, then dropped from the session
    // and read back from the database. The container returned is therefore a different object from
    // `created`, with the rights and the revision of the stored document.
    kv::asset::Container* created = task(name, "someone-else");
    if (!created || commitElsewhere(record(created)).isEmpty()) return nullptr;
    // Copied before the removal, because `created` must not be used after it.
    const kv::asset::tContainerId id = created->getContainerId();
    plugin->editSession()->removeContainer(id);
    // Whatever the removal queued runs before a container with the same id comes in.
    QCoreApplication::processEvents();
    // The pointer keeps ownership until the session has accepted the container, so a failed load
    // or a refused add frees it on return.
    auto loaded = std::make_unique<kv::asset::Container>();
    if (!loaded->fromPrivateContainer(stored(id).mContainer) ||
        !plugin->editSession()->editAssetSession()->addContainer(loaded.get(), -1))
      return nullptr;
    kv::asset::Container* held = loaded.release(); // the session's now
    // A container that turns out writable counts as a failed set-up: the caller gets null,
    // although the session still holds it.
    return held->isReadOnly() ? held : nullptr;
  }
  // A copy in the form the driver stores. It carries the container's id and revision, which is why
  // a commit of it lands on top of the revision the task had at that moment.
  kv::asset::PrivateContainer record(const kv::asset::Container* container) const {
    kv::asset::PrivateContainer result;
    container->toPrivateContainer(result);
    return result;
  }
  // Two revisions made elsewhere in conflict with the stored one, named
  // "Theirs 1" and "Theirs 2"; the stored document with its conflicts.
  Driver::tGetResult conflictElsewhere(const kv::asset::Container* container) {
    // The task's own document is written twice more under invented first-generation revisions.
    // They are stored beside the existing revision instead of replacing it, which leaves three
    // live versions. Whichever of them the database returns as the current one, the other two are
    // listed in `mConflicts`.
    qz::qzVariant::qzVariantMapImpl document;
    record(container).toVariantMap(document, false);
    qz::qzVariant::qzVariantListImpl docs;
    for (const char* revision : {"1-ffff1", "1-ffff2"}) {
      qz::qzVariant::qzVariantMapImpl copy = document;
      copy["_id"] = container->getContainerId().toStdString();
      copy["_rev"] = revision;
      // Index 6 is the last character of the revision: "1-ffff1" gives '1', and so the name
      // "Theirs 1".
      copy["name"] = std::string("Theirs ") + revision[6];
      docs.push_back(copy);
    }
    qztest::BulkDocs(database, docs, false);
    return stored(container->getContainerId());
  }
  // Every revision of the stored document deleted, as by another user.
  void deleteElsewhere(const kv::asset::Container* container) {
    // CouchDB keeps a document alive as long as one of its conflicting revisions is not deleted,
    // so each conflict is deleted along with the current revision. The revision held by the
    // session's task is added last and may repeat one already listed; the single results are
    // ignored, and the final status decides. The function returns void because the ASSERT macros
    // need that.
    const Driver::tGetResult current = stored(container->getContainerId());
    Driver::tDeleteRequests deletions{
        {container->getContainerId(), current.mContainer.getRevisionInfo().mRevision}};
    for (const QByteArray& revision : current.mConflicts)
      deletions.push_back({container->getContainerId(), revision});
    deletions.push_back({container->getContainerId(), container->getRevisionInfo().mRevision});
    ASSERT_TRUE(driver->deleteContainers(deletions, [](Driver::tDeleteResults&, void*) {}, nullptr));
    driver->waitEndOfTask();
    ASSERT_EQ(stored(container->getContainerId()).mStatus.mType, Driver::RRST_NotFoundDeleted);
  }
  QString toast() const { return plugin->getGuiServices()->getShownMessage().mText; }
  // Clearing means showing an empty text, so an empty `toast()` says that no message has come
  // since.
  void clearToast() { plugin->editGuiServices()->showStatusMessage(QString(), 0); }
  int status() const { return application()->getApplicationStatus(); }

  // Found by the constructor and not owned here; null as long as `ok` is false.
  kv::client::SyncAction* sync = nullptr;
};

// The end of a run is told apart by its toast. "Sent" means the local task was written. "No
// change" covers equal sides and also a cancelled dialog about a deleted document. "Kept back"
// follows a cancelled conflict dialog and also the choice of the only stored version. "Updated"
// means a stored version was loaded into the task.
const QString kSent = QStringLiteral("Your task has been successfully sent to the 3DAvavi cloud");
const QString kNoChange = QStringLiteral("Your task has been kept as is: no change");
const QString kKeptBack = QStringLiteral("Your task has been kept back to its former state");
const QString kUpdated = QStringLiteral("Your task has been updated from the 3DAvavi cloud");

// Three runs on one task: nothing stored yet, nothing changed, then a local rename. Each builds on
// the revision that the run before it left in the task.
TEST(LumerisPluginSyncAction, FirstCommitThenUpdatesOfAWritableTask) {
  SyncViewer v("sync_first");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
  ASSERT_NE(plan, nullptr);

  EXPECT_EQ(v.run(plan), kSent);
  const QByteArray first = plan->getRevisionInfo().mRevision;
  ASSERT_FALSE(first.isEmpty());
  Driver::tGetResult stored = v.stored(plan->getContainerId());
  // The session's task has taken over the revision given by the database. Without that the second
  // run would see a difference where there is none.
  EXPECT_EQ(stored.mContainer.getRevisionInfo().mRevision, first);
  EXPECT_EQ(stored.mContainer.getRevisionInfo().mLastSave.mCommitTypeFlags, 3u) << "2 | first";
  EXPECT_EQ(stored.mContainer.getRevisionInfo().mLastSave.mComment, QByteArray("note"));
  EXPECT_EQ(v.status(), 0);

  // Nothing changed on either side: nothing is written.
  EXPECT_EQ(v.run(plan), kNoChange);
  EXPECT_EQ(v.stored(plan->getContainerId()).mContainer.getRevisionInfo().mRevision, first);

  // A local change is sent on top of the stored revision, without the first bit.
  plan->setName(QStringLiteral("Plan B"));
  EXPECT_EQ(v.run(plan), kSent);
  stored = v.stored(plan->getContainerId());
  EXPECT_NE(stored.mContainer.getRevisionInfo().mRevision, first);
  EXPECT_EQ(stored.mContainer.getRevisionInfo().mRevision, plan->getRevisionInfo().mRevision);
  EXPECT_EQ(stored.mContainer.getRevisionInfo().mLastSave.mCommitTypeFlags, 2u);
  EXPECT_FALSE(plan->hasUncommitedModifications());
}

TEST(LumerisPluginSyncAction, TheCreatorIsTheUserOfTheFirstCommitSent) {
  SyncViewer v("sync_creator");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
  ASSERT_NE(plan, nullptr);
  kv::client::CommonServices* common = v.plugin->editCommonServices();
  // The user is blanked after the task was made, so a creator noted at creation or at the refused
  // attempt would not match the one expected at the end.
  common->setUserId(QByteArray());
  common->setUserName(QString());

  // Tried before anyone is signed in, and refused by a busy driver.
  Driver::tGetRequests busy{{"elsewhere", {}}};
  // This request is left unanswered on purpose. It occupies the driver, so the commit below is
  // refused at once; no answer may be delivered before that has been checked.
  ASSERT_TRUE(v.driver->getContainers(
      busy, Driver::GB_ListedRevisions, [](Driver::tGetResults&, void*) {}, nullptr, false));
  v.clearToast();
  v.start(plan);
  EXPECT_EQ(v.toast(), QStringLiteral("Sync Error: please try again later (busy)"));
  EXPECT_FALSE(v.sync->isBusy());
  // Frees the driver for the commit that is to succeed.
  v.driver->waitEndOfTask();

  // The first commit that goes out names the user who sent it.
  common->setUserId("user-one");
  common->setUserName(QStringLiteral("User One"));
  ASSERT_EQ(v.run(plan), kSent);
  kv::asset::Container stored;
  ASSERT_TRUE(stored.fromPrivateContainer(v.stored(plan->getContainerId()).mContainer));
  // The creator has to be in the session's container as well as in the stored document, so both go
  // through the same checks.
  for (const kv::asset::Container* created : {const_cast<const kv::asset::Container*>(plan),
                                              const_cast<const kv::asset::Container*>(&stored)}) {
    EXPECT_EQ(created->getCreationUserId(), QStringLiteral("user-one"));
    EXPECT_EQ(created->getCreationUserName(), QStringLiteral("User One"));
    EXPECT_FALSE(created->getCreationDate().isEmpty());
  }
}

TEST(LumerisPluginSyncAction, AFirstCommitConflictStaysBusyUntilTheStoredDocumentIsRead) {
  SyncViewer v("sync_first_conflict");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
  kv::asset::Container* other = v.task(QStringLiteral("Other"), v.user);
  ASSERT_TRUE(plan && other);
  // Someone stored a task of the same id meanwhile.
  kv::asset::PrivateContainer theirs = v.record(plan);
  // `theirs` has no revision yet, so this creates the document under the task's id. `plan` still
  // believes it was never stored, and its own first commit is then refused.
  ASSERT_FALSE(v.commitElsewhere(theirs).isEmpty());

  ConflictSeen seen;
  // The click is arranged beforehand because the dialog opens while an answer is being delivered,
  // where the test itself cannot act.
  clickConflictItem(QStringLiteral("cancel"), &seen);
  v.clearToast();
  // Started without `run`, so that the answers can be delivered one at a time and the state
  // between them checked.
  v.start(plan);
  ASSERT_TRUE(v.driver->isTaskRunning());
  v.driver->waitEndOfTask(); // the refused commit, which asks for the stored document
  ASSERT_TRUE(v.driver->isTaskRunning()) << "the stored document is fetched";
  EXPECT_TRUE(v.sync->isBusy());

  // Another task's synchronisation cannot start before that answer.
  v.sync->setSyncParameters(other, v.plugin->editContext(), false, false, false, 2, QString());
  // The parameters already name `other` when this trigger is turned away, so the answer still
  // outstanding cannot rely on them to find its task.
  v.sync->trigger();
  EXPECT_EQ(v.toast(), QStringLiteral("Please wait for the last synchronization to finish"));
  // Delivers the fetched document, and with it the dialog that was given its answer above.
  v.settle();

  // The answer went to the first task, through the update path; the dialog
  // cancelled, both stay as they were.
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(v.toast(), kKeptBack);
  EXPECT_EQ(plan->getName(), QStringLiteral("Plan"));
  EXPECT_EQ(other->getName(), QStringLiteral("Other"));
  // An empty revision shows that the refused trigger did not send the second task later on either.
  EXPECT_TRUE(other->getRevisionInfo().mRevision.isEmpty());
  EXPECT_EQ(v.status(), 0);
}

TEST(LumerisPluginSyncAction, ConflictsAndDeletionCancelledKeepEverything) {
  SyncViewer v("sync_conflicts");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(v.run(plan), kSent);

  // The local task is unchanged here: the conflicts in the stored document are enough to bring up
  // the dialog.
  const Driver::tGetResult before = v.conflictElsewhere(plan);
  ASSERT_EQ(before.mConflicts.size(), 2u);
  ConflictSeen seen;
  clickConflictItem(QStringLiteral("cancel"), &seen);
  EXPECT_EQ(v.run(plan), kKeptBack);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.cloudItems, 3) << "the stored revision and its two conflicts";
  EXPECT_EQ(plan->getName(), QStringLiteral("Plan"));
  // Read again from the database, since the toast alone would not show a write or a removed
  // revision.
  const Driver::tGetResult after = v.stored(plan->getContainerId());
  EXPECT_EQ(after.mConflicts.size(), 2u) << "nothing committed, no revision removed";
  EXPECT_EQ(after.mContainer.getRevisionInfo().mRevision,
            before.mContainer.getRevisionInfo().mRevision);

  // Deleted by someone else: without the dialog's consent nothing is stored.
  v.deleteElsewhere(plan);
  // Reset so that the first dialog cannot satisfy the check on the second, which needs a click of
  // its own.
  seen = {};
  clickConflictItem(QStringLiteral("cancel"), &seen);
  // Cancelling over a deleted document ends in "no change", whereas cancelling over conflicts
  // ended in "kept back".
  EXPECT_EQ(v.run(plan), kNoChange);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(v.stored(plan->getContainerId()).mStatus.mType, Driver::RRST_NotFoundDeleted);
}

// The four ways out of a refused write: one of several stored versions, the
// only stored version, the local task over them, and the local task stored
// again after someone deleted the document.
TEST(LumerisPluginSyncAction, TheDialogsChoiceSettlesTheRefusedWrite) {
  // What happens to the stored document behind the task's back: two sibling revisions, one
  // revision on top of the task's own, or removal of every revision.
  enum class Elsewhere { Conflicts, NewerRevision, Deletion };
  struct Case {
    const char* name;
    Elsewhere elsewhere;
    // The dialog item to choose: a digit names a stored version, counted from zero, and "local"
    // names the task in the session.
    const char* click;
    // How many stored versions the dialog lists. Conflicts give the current one plus two, so 3; a
    // deleted document still gives 1.
    int cloudItems;
    QString toast;
    bool local; // the local task, "Mine", is what both sides hold after
  };
  // Both rows that pick a stored version leave the task with the stored contents, yet their toasts
  // differ: one of several ends in "updated", the only one in "kept back".
  const Case cases[] = {
      {"one of several stored versions", Elsewhere::Conflicts, "1", 3, kUpdated, false},
      {"the local task over several", Elsewhere::Conflicts, "local", 3, kSent, true},
      {"the only stored version", Elsewhere::NewerRevision, "0", 1, kKeptBack, false},
      {"the local task over the only one", Elsewhere::NewerRevision, "local", 1, kSent, true},
      {"the local task stored again", Elsewhere::Deletion, "local", 1, kSent, true},
  };
  SyncViewer v("sync_choices");
  ASSERT_TRUE(v.ok);
  // The viewer and its database are shared, but each round makes a task with an id of its own, so
  // no round meets the revisions of another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(v.run(plan), kSent);
    const kv::asset::tContainerId id = plan->getContainerId();
    switch (c.elsewhere) {
    case Elsewhere::Conflicts: ASSERT_EQ(v.conflictElsewhere(plan).mConflicts.size(), 2u); break;
    case Elsewhere::NewerRevision: {
      // The copy keeps the task's id and revision, so the renamed version is stored as its
      // successor while `plan` still holds the older revision.
      kv::asset::PrivateContainer theirs = v.record(plan);
      kv::asset::Container renamed;
      ASSERT_TRUE(renamed.fromPrivateContainer(theirs));
      renamed.setName(QStringLiteral("Theirs 1"));
      ASSERT_FALSE(v.commitElsewhere(v.record(&renamed)).isEmpty());
      break;
    }
    case Elsewhere::Deletion: v.deleteElsewhere(plan); break;
    }
    // Renamed after the change made elsewhere, so that both sides differ. No stored version bears
    // this name, which makes it the mark of which side won.
    plan->setName(QStringLiteral("Mine"));

    ConflictSeen seen;
    clickConflictItem(QString::fromLatin1(c.click), &seen);
    EXPECT_EQ(v.run(plan), c.toast);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.cloudItems, c.cloudItems);
    EXPECT_TRUE(seen.uploadEnabled);
    const Driver::tGetResult after = v.stored(id);
    ASSERT_EQ(after.mStatus.mType, Driver::RRST_Ok);
    EXPECT_TRUE(after.mConflicts.empty()) << "the conflicts are settled";
    if (c.local) {
      EXPECT_EQ(plan->getName(), QStringLiteral("Mine"));
    } else {
      // Which version item "1" stands for depends on the order in which the dialog lists them. It
      // may be one of the two made elsewhere or the original, so only the local name is ruled out.
      EXPECT_TRUE(plan->getName().startsWith(QStringLiteral("Theirs")) || plan->getName() == QStringLiteral("Plan"))
          << plan->getName().toStdString();
      EXPECT_NE(plan->getName(), QStringLiteral("Mine"));
    }
    kv::asset::Container stored;
    ASSERT_TRUE(stored.fromPrivateContainer(after.mContainer));
    EXPECT_EQ(stored.getName(), plan->getName()) << "both sides hold the chosen version";
    // Equal revisions mean that the next synchronisation starts without a difference, whichever
    // side was chosen.
    EXPECT_EQ(after.mContainer.getRevisionInfo().mRevision, plan->getRevisionInfo().mRevision);
    EXPECT_FALSE(plan->hasUncommitedModifications());
    EXPECT_EQ(v.status(), 0);
    EXPECT_FALSE(v.sync->isBusy());
  }
}

TEST(LumerisPluginSyncAction, AReadOnlyTaskIsRefreshedOnlyOnYes) {
  SyncViewer v("sync_read_only");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.readOnlyTask(QStringLiteral("Plan"));
  ASSERT_NE(plan, nullptr);
  const kv::asset::tContainerId id = plan->getContainerId();
  // Made active first, so that the checks after the reload can tell whether it stayed so.
  v.plugin->editContext()->setActiveTask(plan->getContainerId());
  // A change this user cannot commit. It has to survive each answer but Yes, and the name shows
  // whether it did.
  plan->setName(QStringLiteral("Mine"));
  ASSERT_TRUE(plan->hasUncommitedModifications());
  const kv::asset::TaskLibraryInterface* library = v.plugin->getKevraneTasksLibrary();
  ASSERT_NE(library, nullptr);
  // QPointer turns null when its object is destroyed. Comparing plain pointers would not do, since
  // a new object may get the old address.
  const QPointer<kv::asset::TaskInterface> before = library->getTaskInterface(id);
  ASSERT_FALSE(before.isNull());

  // The empty answer closes the box without a button and has to count as No. Yes comes last
  // because it discards the local change that the other two rounds rely on.
  struct Case {
    const char* answer;
    bool refreshed;
  } cases[] = {{"NO", false}, {"", false}, {"YES", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Box box;
    answerBox(box, QString::fromLatin1(c.answer));
    v.clearToast();
    // Started and settled separately, so that the driver can be looked at in between: a request
    // may be running only after Yes.
    v.start(plan);
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(v.driver->isTaskRunning(), c.refreshed) << "No sends nothing";
    v.settle();
    EXPECT_EQ(v.toast(), c.refreshed ? kUpdated : QString());
    EXPECT_EQ(plan->getName(), c.refreshed ? QStringLiteral("Plan") : QStringLiteral("Mine"));
  }
  EXPECT_FALSE(plan->hasUncommitedModifications());
  EXPECT_EQ(v.plugin->editContext()->getActiveTaskId(), plan->getContainerId())
      << "the reloaded task stays active";
  // The task's own view of its contents went with the old ones: it is built
  // again over the refreshed container, and that one is the active task.
  EXPECT_TRUE(before.isNull());
  const kv::asset::TaskInterface* rebuilt = library->getTaskInterface(id);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(rebuilt->isTaskActive());
  // The refresh rewrites the container in place: the session still holds the same object, so
  // `plan` stays valid.
  ASSERT_EQ(v.plugin->editSession()->editAssetSession()->getContainer(plan->getContainerId()),
            plan);

  // Unchanged on both sides: kept as is, without a question.
  EXPECT_EQ(v.run(plan), kNoChange);
}

TEST(LumerisPluginSyncAction, AStoredVersionThatCannotBeReadLeavesTheTaskAsItWas) {
  SyncViewer v("sync_unreadable");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.readOnlyTask(QStringLiteral("Plan"));
  ASSERT_NE(plan, nullptr);
  const kv::asset::tContainerId id = plan->getContainerId();
  // Counted beforehand to compare with after the failed load. It must not be zero, or lost
  // contents would go unnoticed.
  const std::size_t contents = plan->listContents().size();
  ASSERT_GT(contents, 0u);

  // Someone else stores a version holding a content this build cannot make.
  qz::qzVariant::qzVariantMapImpl document;
  v.record(plan).toVariantMap(document, false);
  document["_id"] = id.toStdString();
  // Of revisions of the same generation CouchDB takes the highest as the current one. No other
  // 32-digit hexadecimal value sorts above all f's, so this version is the one the synchronisation
  // finds.
  document["_rev"] = "1-" + std::string(32, 'f');
  document["name"] = "Theirs";
  ASSERT_EQ(document["contents"].getType(), qz::qzVariant::LIST);
  qz::qzVariant::qzVariantListImpl& stored = document["contents"].editList();
  ASSERT_FALSE(stored.empty());
  // A copy of a readable content with only its type changed, so the type alone is what cannot be
  // read.
  qz::qzVariant::qzVariantMapImpl unknown = stored[0].getMap();
  unknown["type"] = "ContentOfALaterRelease";
  // Placed after contents that do load, so a load that altered the task before it failed would
  // show in the checks below.
  stored.push_back(unknown);
  qz::qzVariant::qzVariantListImpl docs;
  docs.push_back(document);
  qztest::BulkDocs(v.database, docs, false);
  ASSERT_EQ(v.stored(id).mContainer.getRevisionInfo().mRevision,
            QByteArray("1-") + QByteArray(32, 'f'));

  EXPECT_EQ(v.run(plan), QStringLiteral("Sync Error: this version of the task cannot be read, "
                                         "your task has been kept as it was"));
  EXPECT_EQ(plan->getName(), QStringLiteral("Plan"));
  EXPECT_EQ(plan->listContents().size(), contents);
  // The old revision has to stay as well. With the new one, the version that could not be read
  // would look as if it had been taken over.
  EXPECT_NE(plan->getRevisionInfo().mRevision, QByteArray("1-") + QByteArray(32, 'f'));
  EXPECT_EQ(v.status(), 0);
  const kv::asset::TaskLibraryInterface* library = v.plugin->getKevraneTasksLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->getTaskInterface(id), nullptr);
}

TEST(LumerisPluginSyncAction, SizeLimitAndAVanishedTask) {
  SyncViewer v("sync_size");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* fits = v.task(QStringLiteral("Fits"), v.user);
  kv::asset::Container* big = v.task(QStringLiteral("Big"), v.user);
  ASSERT_TRUE(fits && big);
  // The limit is 80 * 1024 * 1024 = 83886080 bytes, inclusive: a task of exactly that size is
  // sent, and one byte more is refused.
  fits->setByteSize(83886080);
  big->setByteSize(83886081);
  EXPECT_EQ(v.run(fits), kSent);

  Box box;
  answerBox(box, QStringLiteral("OK"));
  // The refusal comes inside the trigger, before any request, so there is no answer to wait for.
  v.start(big);
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(box.text.contains(QStringLiteral("The size of the task is too big (> 80MB)")));
  EXPECT_FALSE(v.driver->isTaskRunning());
  EXPECT_FALSE(v.sync->isBusy());
  EXPECT_TRUE(big->getRevisionInfo().mRevision.isEmpty());

  // Removed from the session, and deleted, while its update check runs.
  fits->setName(QStringLiteral("Changed"));
  v.clearToast();
  v.start(fits);
  // The removal below has to fall between the request and its answer; without a running request
  // the case would test nothing. `fits` must not be used after it.
  ASSERT_TRUE(v.driver->isTaskRunning());
  v.plugin->editSession()->removeContainer(fits->getContainerId());
  v.settle();
  EXPECT_EQ(v.toast(), QStringLiteral("Sync Error: internal error, container is null"));
  EXPECT_EQ(v.status(), 0);
  EXPECT_EQ(big->getName(), QStringLiteral("Big"));
}

// Removed from the session while the conflicts dialog waits for the user:
// the choice touches nothing.
TEST(LumerisPluginSyncAction, ATaskRemovedWhileTheConflictsDialogWaitsIsLeftAlone) {
  SyncViewer v("sync_dialog_vanish");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* plan = v.task(QStringLiteral("Plan"), v.user);
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(v.run(plan), kSent);
  // Kept by value, because `plan` is gone by the time the document is read again.
  const kv::asset::tContainerId id = plan->getContainerId();
  const Driver::tGetResult before = v.conflictElsewhere(plan);
  ASSERT_EQ(before.mConflicts.size(), 2u);

  ConflictSeen seen;
  // The callback removes the task while the dialog is open. "local" is the choice that would
  // otherwise write to the database, so an unchanged revision with both conflicts still there
  // shows that nothing was sent.
  clickConflictItem(QStringLiteral("local"), &seen, [&v, id] { v.plugin->editSession()->removeContainer(id); });
  EXPECT_EQ(v.run(plan), QStringLiteral("Sync Error: internal error, container is null"));
  EXPECT_TRUE(seen.shown);
  const Driver::tGetResult after = v.stored(id);
  EXPECT_EQ(after.mContainer.getRevisionInfo().mRevision, before.mContainer.getRevisionInfo().mRevision);
  EXPECT_EQ(after.mConflicts.size(), 2u) << "nothing committed";
  EXPECT_EQ(v.status(), 0);
}

} // namespace
