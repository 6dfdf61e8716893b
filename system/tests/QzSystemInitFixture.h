#pragma once

// The test program's environment brings the library's pieces up by hand for
// the whole run. Tests of qz::initializeQzSystem itself need a library that
// nothing initialised yet: SuspendedEnvironmentTest takes the environment's
// pieces down before the test and brings them back afterwards, the way the
// environment made them.

#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzWaitCondition.h>

#include <gtest/gtest.h>

namespace qztest {

class SuspendedEnvironmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    mHadLogger = qz::qzLog::editPtr() != nullptr;
    mHadWatchers = qz::exception::IsSigWatcherRegistered();
    mHadLocales = qz::qzStringUtils::GetCLocale() != static_cast<locale_t>(0);
    mMode = qz::impl::GetQzSystemInitMode();
    if (mHadWatchers) qz::exception::impl::UninstallSignalWatchers();
    if (mHadLogger) qz::qzLog::destroyInstance();
    if (mHadLocales) qz::qzStringUtils::TerminateStringUtils();
    qz::impl::SetQzSystemInitMode(0);
  }

  void TearDown() override {
    // Whatever the test left behind is taken down first.
    while (qz::impl::GetQzSystemInitMode() != 0) qz::terminateQzSystem();
    if (mHadLocales) qz::qzStringUtils::InitializeStringUtils();
    if (mMode >= 1) qz::impl::SetQzSystemInitMode(1);
    if (mHadLogger) qz::qzLog::createInstance(false);
    if (mMode >= 2) {
      qz::impl::SetQzSystemInitMode(2);
      qz::impl::RecordQzSystemInitProcessId(qz::qzSystemUtils::GetCurrentProcessID());
      if (mHadLogger) qz::qzLog::editPtr()->makeThreadSafe();
      qz::qzWaitCondition::FindBestImplementation();
    }
    if (mHadWatchers) qz::exception::impl::InstallSignalWatchers();
  }

private:
  bool mHadLogger = false;
  bool mHadWatchers = false;
  bool mHadLocales = false;
  int mMode = 0;
};

/// The library initialised by qz::initializeQzSystem in full mode for the
/// test, as programs run it.
class FullyInitializedTest : public SuspendedEnvironmentTest {
protected:
  void SetUp() override {
    SuspendedEnvironmentTest::SetUp();
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  }
  void TearDown() override {
    qz::terminateQzSystem();
    SuspendedEnvironmentTest::TearDown();
  }
};

} // namespace qztest
