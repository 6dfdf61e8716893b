#pragma once
// The storage driver's tests: a driver per test aimed at a database of its
// own on the CouchDB stand-in (or at a canned route of the loopback server),
// records with access rights, and callbacks that keep what they receive.

#include <TaskCore/AssetDriver.h>

#include "CouchTestSupport.h"
#include "DocumentTestSupport.h"

#include <HttpKit/HttpHelpers.h>
#include <JsonQtKit/Json2Qt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace drivertest {

using Driver = kv::asset::AssetDriver;
using kv::asset::PrivateContainer;
using Access = kv::asset::PrivateContainerAccess;

inline const QByteArray kUser = "user-1";
inline const std::string kProject = "prj";

inline Driver::SessionInformations Session(const qz::couch::CouchConnectionParameters& server,
                                           const std::string& db) {
  Driver::SessionInformations session;
  session.mUserId = kUser;
  session.mUserName = QStringLiteral("User One");
  session.mTeams = {"team-1"};
  session.mCouchParameters = server;
  session.mProjectId = kProject;
  session.mDatabaseName = db;
  session.mBuildId = "build-1";
  session.mBuildDate = "2026-01-02";
  return session;
}

/// A task container of the project that the session's user may write, with
/// one modified content.
inline PrivateContainer WritableContainer(const std::string& project = kProject) {
  PrivateContainer record;
  record.editSecurityDescriptor().setProjectId(project);
  record.editSecurityDescriptor().setUserAccessRights(kUser, 3);
  Access::name(record) = QStringLiteral("task");
  PrivateContainer::ContentRecord content;
  content.mTypeName = "camera";
  content.mData.insert(QStringLiteral("fov"), 45);
  content.mModified = true;
  Access::contents(record).push_back(content);
  return record;
}

/// A writable container holding one object group whose filter is a chain of
/// `depth` filter sets, each the only member of the one above, in the
/// stored form of filter sets (two JSON levels each).
inline PrivateContainer NestedFilterSetContainer(int depth) {
  QVariantMap filter{{"filterVersion", 5}, {"type", 6}, {"settype", 0}, {"filters", QVariantList()}};
  for (int level = 1; level < depth; ++level) {
    QVariantMap outer = filter;
    outer["filters"] = QVariantList{filter};
    filter = outer;
  }
  PrivateContainer record = WritableContainer();
  PrivateContainer::ContentRecord group;
  group.mTypeName = "objectgroup";
  group.mData.insert(QStringLiteral("filter"), filter);
  group.mModified = true;
  Access::contents(record).push_back(group);
  return record;
}

/// What a callback received, and how often.
template <class tResults> struct Received {
  tResults mResults;
  int mCalls = 0;
  static void Callback(tResults& results, void* self) {
    auto* received = static_cast<Received*>(self);
    received->mResults = std::move(results);
    ++received->mCalls;
  }
};

/// A driver whose requests go to `server`'s database `db`.
inline std::unique_ptr<Driver> MakeDriver(const qz::couch::CouchConnectionParameters& server,
                                          const std::string& db,
                                          const std::string& token = "secret-token") {
  qz::qzMultithreadTemplateHolder<std::string> holder(token);
  auto driver = std::make_unique<Driver>(nullptr, holder, false);
  driver->setSessionInformations(Session(server, db));
  return driver;
}

/// Commits the records through the driver and waits for the results.
inline Driver::tCommitResults Commit(Driver& driver, Driver::tCommitRequests requests) {
  Received<Driver::tCommitResults> received;
  EXPECT_TRUE(driver.commitContainers(requests, &Received<Driver::tCommitResults>::Callback,
                                      &received));
  driver.waitEndOfTask();
  EXPECT_EQ(received.mCalls, 1);
  return std::move(received.mResults);
}

inline Driver::tCommitRequest CommitRequest(const PrivateContainer& container) {
  Driver::tCommitRequest request;
  request.mContainer = container;
  return request;
}

/// Saves the record once and gives it back at its new revision.
inline PrivateContainer Stored(Driver& driver, PrivateContainer container) {
  Driver::tCommitResults results = Commit(driver, {CommitRequest(container)});
  EXPECT_EQ(results.size(), 1u);
  if (results.empty()) return container;
  EXPECT_EQ(results.front().mStatus.mType, Driver::RRST_Ok) << results.front().mStatus;
  const auto found = results.front().mRevisions.find(container.getRevisionInfo().mContainerId);
  EXPECT_NE(found, results.front().mRevisions.end());
  if (found != results.front().mRevisions.end())
    container.setCommitRevision(found->second.first.mRevision);
  return container;
}

inline Driver::tGetResults Fetch(Driver& driver, Driver::tGetRequests requests,
                                 Driver::GetBehavior behavior) {
  Received<Driver::tGetResults> received;
  EXPECT_TRUE(driver.getContainers(requests, behavior, &Received<Driver::tGetResults>::Callback,
                                   &received, false));
  driver.waitEndOfTask();
  EXPECT_EQ(received.mCalls, 1);
  return std::move(received.mResults);
}

/// Waits (at most 10 s) until the condition holds.
template <class tCondition> bool WaitFor(tCondition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace drivertest
