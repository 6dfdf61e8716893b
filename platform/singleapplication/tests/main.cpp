// The tests share one application object (Qt allows one per process),
// made after the system library's full start as in the programs.
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // Kept to the end of the process: Qt unloads its platform plug-in at exit,
  // and the leak checker would then find what the plug-in made unreachable.
  static auto* application = new qz::qzHandleSuspendAndCloseQApplication(argc, argv, true);
  (void)application;
  const int result = RUN_ALL_TESTS();
  qz::terminateQzSystem();
  return result;
}
