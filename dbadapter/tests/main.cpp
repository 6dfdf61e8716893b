// The adapter's tests run with qzSystem and qzPgDatabase initialised, as
// every program of the system does, and with the one application object
// whose event loop the filter manager finalizes its tasks through.

#include <qzPgDatabase/qzPgDatabaseInit.h>

#include <qzSystem/qzSystemInit.h>

#include <gmock/gmock.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::pg::initializeLibrary();
  const int result = RUN_ALL_TESTS();
  qz::pg::finalizeLibrary();
  qz::terminateQzSystem();
  return result;
}
