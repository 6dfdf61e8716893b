// The library's binding of its implementation, over fake implementation
// libraries that record what is done to them (fake/).

#include "CoreTechnoCopy.h"
#include "QzLogCapture.h"
#include "fake/CallRecorder.h"

#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
const std::string kFailLine = "Fail to load libqzCoreTechnoImplementation.so";

class LifeCycleTest : public ::testing::Test {
protected:
  void SetUp() override { qzcttest::clearRecordedCalls(); }
  qztest::LogCapture mLog;
};

struct BindCase {
  const char* name;
  std::string implementation;
  bool kernelStarts;
  bool result;
  bool bound;
  Calls calls;
};

TEST_F(LifeCycleTest, FirstInitialiseBindsWhatTheOwnFolderHolds) {
  const BindCase cases[] = {
      {"absent", "", true, false, false, {}},
      {"without factory", QZCT_FAKE_NO_FACTORY, true, false, false, {"unloaded"}},
      {"null factory", QZCT_FAKE_NULL_FACTORY, true, false, false, {"factory"}},
      {"good", QZCT_FAKE_GOOD, true, true, true, {"factory", "startKernel"}},
      {"kernel does not start", QZCT_FAKE_GOOD, false, false, true, {"factory", "startKernel"}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.name);
    qzcttest::clearRecordedCalls();
    qzcttest::setKernelStartResult(c.kernelStarts);
    mLog.clear();
    qzcttest::CoreTechnoCopy copy(c.implementation);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(copy.initialize(true), c.result);
    EXPECT_EQ(copy.get() != nullptr, c.bound);
    EXPECT_EQ(qzcttest::recordedCalls(), c.calls);
    const int failLines = c.bound ? 0 : 1;
    EXPECT_EQ(mLog.count(kFailLine), failLines);
    EXPECT_EQ(mLog.has(qz::CRITICAL, "", kFailLine), failLines == 1);
    // A nested call gives the first answer again and does nothing else.
    EXPECT_EQ(copy.initialize(true), c.result);
    EXPECT_EQ(mLog.count(kFailLine), failLines);
    EXPECT_EQ(qzcttest::recordedCalls(), c.calls);
    copy.terminate();
    copy.terminate();
    EXPECT_EQ(copy.get(), nullptr);
  }
}

TEST_F(LifeCycleTest, LastTerminationStopsDeletesAndUnloadsInThatOrder) {
  qzcttest::CoreTechnoCopy copy(QZCT_FAKE_GOOD);
  ASSERT_TRUE(copy.initialize(false));
  ASSERT_TRUE(copy.initialize(true));
  copy.terminate();
  EXPECT_NE(copy.get(), nullptr);
  EXPECT_TRUE(qzcttest::CoreTechnoCopy::isLoaded(copy.implementationPath()));
  EXPECT_EQ(qzcttest::recordedCalls(), (Calls{"factory", "startKernel"}));
  copy.terminate();
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(qzcttest::recordedCalls(),
            (Calls{"factory", "startKernel", "shutdownKernel", "destructor", "unloaded"}));
  // A new first initialisation binds again.
  EXPECT_TRUE(copy.initialize(true));
  copy.terminate();
  EXPECT_EQ(mLog.count(kFailLine), 0);
}

TEST_F(LifeCycleTest, LoadWhileBoundLoadsNothing) {
  qzcttest::CoreTechnoCopy copy(QZCT_FAKE_GOOD);
  ASSERT_TRUE(copy.load(copy.implementationPath()));
  qzCt::qzCoreTechnoInterface* bound = copy.get();
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(qzcttest::recordedCalls(), (Calls{"factory"}));
  EXPECT_TRUE(copy.load(QZCT_FAKE_NULL_FACTORY));
  EXPECT_TRUE(copy.load("no such library"));
  EXPECT_EQ(copy.get(), bound);
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_NULL_FACTORY));
  // The initialisation uses what was bound before it and starts its kernel.
  EXPECT_TRUE(copy.initialize(true));
  EXPECT_EQ(copy.get(), bound);
  EXPECT_EQ(qzcttest::recordedCalls(), (Calls{"factory", "startKernel"}));
  copy.terminate();
}

TEST_F(LifeCycleTest, LoadAnswersAndLogsNothingOnFailure) {
  qzcttest::CoreTechnoCopy copy("");
  EXPECT_FALSE(copy.load(QZCT_FAKE_NO_FACTORY));
  EXPECT_FALSE(copy.load(QZCT_FAKE_NULL_FACTORY));
  EXPECT_FALSE(copy.load(copy.folder() + "/missing.so"));
  EXPECT_EQ(copy.get(), nullptr);
  for (const qztest::CapturedLine& line : mLog.lines()) EXPECT_NE(line.type, qz::CRITICAL);
  // The loader's reason is a DEBUG line naming the file it tried.
  EXPECT_TRUE(mLog.has(qz::DEBUG, "ct", copy.folder() + "/missing.so"));
  copy.unload();
}

TEST_F(LifeCycleTest, HalfBoundLibraryIsReleasedBeforeTheNextLoad) {
  qzcttest::CoreTechnoCopy copy("");
  EXPECT_FALSE(copy.load(QZCT_FAKE_NULL_FACTORY));
  EXPECT_FALSE(copy.load(QZCT_FAKE_NULL_FACTORY));
  // The first reference went before the second was taken...
  EXPECT_TRUE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_NULL_FACTORY));
  EXPECT_EQ(qzcttest::recordedCalls(), (Calls{"factory", "unloaded", "factory"}));
  // ...so one release unloads it.
  copy.unload();
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_NULL_FACTORY));
  EXPECT_EQ(qzcttest::recordedCalls(), (Calls{"factory", "unloaded", "factory", "unloaded"}));
  // A good library binds after a half-bound one.
  EXPECT_TRUE(copy.load(QZCT_FAKE_GOOD));
  copy.unload();
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_GOOD));
}

TEST_F(LifeCycleTest, BareNamesComeFromTheLibraryFolderOnly) {
  qzcttest::CoreTechnoCopy copy(QZCT_FAKE_GOOD);
  // Found by the loader's search path, but not in the library's folder.
  EXPECT_FALSE(copy.load("libz.so.1"));
  EXPECT_TRUE(mLog.has(qz::DEBUG, "ct", copy.folder() + "/libz.so.1"));
  EXPECT_TRUE(copy.load("libqzCoreTechnoImplementation.so"));
  EXPECT_TRUE(qzcttest::CoreTechnoCopy::isLoaded(copy.implementationPath()));
  copy.unload();
}

TEST_F(LifeCycleTest, ReloadUnbindsThenBindsAndStartsTheKernel) {
  qzcttest::CoreTechnoCopy copy(QZCT_FAKE_GOOD);
  ASSERT_TRUE(copy.initialize(true));
  qzcttest::clearRecordedCalls();
  EXPECT_TRUE(copy.reload(QZCT_FAKE_GOOD));
  EXPECT_EQ(qzcttest::recordedCalls(),
            (Calls{"shutdownKernel", "destructor", "unloaded", "factory", "startKernel"}));
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(copy.implementationPath()));
  qzcttest::clearRecordedCalls();
  EXPECT_FALSE(copy.reload(QZCT_FAKE_NULL_FACTORY));
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(mLog.count(kFailLine), 0);
  copy.terminate();
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_NULL_FACTORY));
  EXPECT_FALSE(qzcttest::CoreTechnoCopy::isLoaded(QZCT_FAKE_GOOD));
}

} // namespace

#ifdef QZCT_REAL_IMPLEMENTATION
namespace {

// The implementation library over the CAD kit stand-in, which brings Open
// CASCADE into the process: each round loads it and unloads it again.
TEST_F(LifeCycleTest, RealImplementationBindsAndUnbindsRepeatedly) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    qzcttest::CoreTechnoCopy copy(QZCT_REAL_IMPLEMENTATION);
    ASSERT_TRUE(copy.initialize(true));
    qzCt::qzCoreTechnoInterface* kit = copy.get();
    ASSERT_NE(kit, nullptr);
    EXPECT_NE(std::string(kit->askKernelVersion()).find("Open CASCADE"), std::string::npos);
    std::uint64_t main = 0;
    std::string error;
    EXPECT_EQ(kit->loadFile((copy.folder() + "/missing.stp").c_str(), main,
                            kit->getDefaultLoadFlags(), error),
              1);
    EXPECT_EQ(error, "CT error code 3");
    copy.terminate();
    EXPECT_EQ(copy.get(), nullptr);
  }
}

} // namespace
#endif
