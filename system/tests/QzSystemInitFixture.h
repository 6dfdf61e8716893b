#pragma once

// The test program's environment initialises the library in full mode for
// the whole run. Tests of qz::initializeQzSystem itself need a library that
// nothing initialised yet: SuspendedEnvironmentTest takes it down before the
// test and initialises it again afterwards.

#include <qzSystem/qzInitState.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace qztest {

class SuspendedEnvironmentTest : public ::testing::Test {
protected:
  void SetUp() override { takeDown(); }
  void TearDown() override {
    // Whatever the test left behind is taken down first.
    takeDown();
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  }

private:
  static void takeDown() {
    while (qz::impl::GetQzSystemInitMode() != 0) qz::terminateQzSystem();
  }
};

} // namespace qztest
