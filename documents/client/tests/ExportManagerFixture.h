#pragma once

// Export services over a temporary settings file and application-data
// folder, their manager knowing the three built-in kinds; post-export
// programs are looked for in "postexports" of that folder.

#include "ExportTestSupport.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace exporttest {

class ManagerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    querytest::EnsureApplication();
    mServices = std::make_unique<TestExportServices>(*mEnvironment.mSettings);
    mManager = mServices->editExportProfilManager();
    mManager->setPostExportFolder(mEnvironment.mFolder.filePath("postexports"));
    BuiltInKinds kinds;
    mManager->initializeExportProfilBuilders(&kinds, nullptr);
  }

  ExportEnvironment mEnvironment;
  std::unique_ptr<TestExportServices> mServices;
  kv::client::ExportProfilManager* mManager = nullptr;
};

} // namespace exporttest
