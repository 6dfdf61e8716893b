// The tests share one application object, kept to the end of the process:
// Qt unloads its platform plug-in at exit, and the leak checker would then
// find what the plug-in made unreachable.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static auto* application = new QApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
