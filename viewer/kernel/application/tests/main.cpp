// The kernel's objects are Qt widgets and actions: one QApplication on the
// offscreen platform for the whole run, and qzSystem initialised in full for
// the software engine's worker threads.

#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  qz::terminateQzSystem();
  return result;
}
