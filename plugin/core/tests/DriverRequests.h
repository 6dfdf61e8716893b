#pragma once
// Requests of the plug-in's asset driver run to their end, as another user
// of the database would send them.

#include "CouchTestSupport.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/PrivateContainer.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace lumerisplugintest {

// A started plug-in whose driver works, as its signed-in user in the loaded
// build's project, on a fresh database `db` of the CouchDB stand-in (and on
// the search-server stand-in, whose index of the same name is the test's).
struct OwnDatabaseViewer : StartedViewer {
  explicit OwnDatabaseViewer(const std::string& db) {
    if (!ok) return;
    QCoreApplication::processEvents();
    driver = plugin->editAssetDriver();
    kv::asset::AssetDriver::SessionInformations session;
    session.mUserId = user = plugin->editCommonServices()->getUserId();
    session.mUserName = QStringLiteral("User One");
    session.mCouchParameters = qztest::CouchServer();
    session.mESParameters = qztest::Es();
    session.mDatabaseName = database = qztest::FreshDb(db);
    if (const of::ofBuildProperties* build = plugin->editCommonServices()->getBuildProperties())
      session.mProjectId = project = build->getProjectId();
    driver->setSessionInformations(session);
  }

  kv::asset::AssetDriver* driver = nullptr;
  QByteArray user;
  std::string project;
  std::string database;
};

// Writes the record on top of its revision, without the write-rights check.
inline kv::asset::AssetDriver::tCommitResults CommitNow(kv::asset::AssetDriver& driver,
                                                        const kv::asset::PrivateContainer& record) {
  using Driver = kv::asset::AssetDriver;
  Driver::tCommitRequests requests(1);
  requests.front().mContainer = record;
  requests.front().mSkipWriteRightsCheck = true;
  static Driver::tCommitResults received;
  received.clear();
  EXPECT_TRUE(driver.commitContainers(
      requests, [](Driver::tCommitResults& results, void*) { received = std::move(results); },
      nullptr));
  driver.waitEndOfTask();
  return std::move(received);
}

} // namespace lumerisplugintest
