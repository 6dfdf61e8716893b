#pragma once

// One implementation object with its kernel started, and the fixture files
// of CadFixtures.h in a private folder, for each test.

#include "CadFixtures.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include "qzCoreTechnoImplementation.h"

#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qzcttest {

class ImplementationFixture : public ::testing::Test {
protected:
  void SetUp() override {
    mKit.reset(getCoreTechnoImplementation());
    ASSERT_NE(mKit, nullptr);
    ASSERT_TRUE(mKit->startKernel());
    mRootStep = mFolder.file("root.stp");
    mRootIges = mFolder.file("root.igs");
    ASSERT_TRUE(writeRootStep(mRootStep));
    ASSERT_TRUE(writeRootIges(mRootIges));
  }
  void TearDown() override {
    mKit->unloadModel();
    EXPECT_TRUE(mKit->shutdownKernel());
  }

  /// Loads with the default flags; the main object, 0 on failure.
  std::uint64_t load(const std::string& path) {
    std::uint64_t main = 0;
    std::string error;
    EXPECT_EQ(mKit->loadFile(path.c_str(), main, mKit->getDefaultLoadFlags(), error), 0) << error;
    return main;
  }
  /// Every id of a list, which is released.
  std::vector<std::uint64_t> drain(std::uint32_t list) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = mKit->nextListItem(list); id != 0; id = mKit->nextListItem(list))
      ids.push_back(id);
    mKit->releaseList(list);
    return ids;
  }
  std::string name(std::uint64_t id) {
    const char* text = mKit->askName(id);
    return text ? text : "<none>";
  }

  qztest::LogCapture mLog;
  qztest::ScopedTempDir mFolder;
  std::unique_ptr<qzCt::qzCoreTechnoInterface> mKit;
  std::string mRootStep;
  std::string mRootIges;
};

} // namespace qzcttest
