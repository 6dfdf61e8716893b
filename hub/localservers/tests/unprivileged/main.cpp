// The local servers' tests run the PostgreSQL programs themselves, which
// refuse root: ctest runs this program as the test clusters' user when it is
// root (tools/pgtestcluster.sh as-server-user).
#include <HttpKit/HttpKitInit.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // The hub starts the HTTP library before its servers thread; the node's
  // health requests need it.
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  const int result = RUN_ALL_TESTS();
  qz::terminateHttpKit();
  return result;
}
