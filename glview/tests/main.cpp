#include <QApplication>

#include <gtest/gtest.h>

// Widgets, events and paint devices want an application object; the tests
// run on a private X server (see CMakeLists.txt).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
