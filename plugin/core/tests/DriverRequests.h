#pragma once
// Requests of the plug-in's asset driver run to their end, as another user
// of the database would send them.

#include <TaskCore/AssetDriver.h>
#include <TaskCore/PrivateContainer.h>

#include <gtest/gtest.h>

namespace lumerisplugintest {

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
