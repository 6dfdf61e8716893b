#include "ViewerWithHub.h"

#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <set>

namespace {

using lumerisplugintest::StartedViewer;

std::set<QByteArray> contentIds(const kv::asset::Container* task) {
  std::set<QByteArray> ids;
  for (const kv::asset::Content* content : task->listContents()) ids.insert(content->getContentId());
  return ids;
}

// Marks the task as stored at a revision, it and its contents.
void markStored(kv::asset::Container* task, const QByteArray& revision) {
  kv::asset::ContainerInterface::tRevisionInformations revisions;
  auto& record = revisions[task->getContainerId()];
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
  QCoreApplication::processEvents();
  ASSERT_FALSE(plan->listContents().empty()) << "the task library gives the task its contents";
  markStored(plan, "1-a");
  kv::asset::Container* other = v.addTask();
  ASSERT_NE(other, nullptr);

  auto* clone = qobject_cast<kv::client::CloneTasksAction*>(
      v.plugin->getApplication().getActionManager()->getActionByName("CloneTasksAction"));
  ASSERT_NE(clone, nullptr);
  clone->setTaskId(plan->getContainerId());
  clone->trigger();
  clone->trigger();
  const auto& tasks = v.plugin->editSession()->editAssetSession()->getContainers();
  ASSERT_EQ(tasks.size(), 4u);
  for (const kv::asset::Container* copy : {tasks[2], tasks[3]}) {
    EXPECT_EQ(copy->getName(), QStringLiteral("Plan - Copy"));
    EXPECT_NE(copy->getContainerId(), plan->getContainerId());
    EXPECT_TRUE(copy->getRevisionInfo().mRevision.isEmpty());
    EXPECT_EQ(copy->listContents().size(), plan->listContents().size());
    for (const QByteArray& id : contentIds(copy)) EXPECT_EQ(contentIds(plan).count(id), 0u) << id.toStdString();
  }
  EXPECT_NE(tasks[2]->getContainerId(), tasks[3]->getContainerId());

  // A task gone from the session is not copied; a null task has no copy.
  clone->setTaskId("gone");
  clone->trigger();
  EXPECT_EQ(tasks.size(), 4u);
  EXPECT_EQ(kv::client::CloneTasksAction::cloneTask(nullptr), nullptr);
}

} // namespace
