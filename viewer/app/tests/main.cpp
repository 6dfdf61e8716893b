// The viewer's tests need a GUI application (they run on a private Xvfb
// server) and the system library, as inside `launch`.
#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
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
