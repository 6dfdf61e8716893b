// The OpenSSL library's tests run with qzSystem in full mode and the library
// initialised with the certificate store, as the hub and the HTTP library
// initialise it.

#include <qzOpenSSL/qzOpenSSLLibrary.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class OpenSSLTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qzOpenSSL::initializeLibrary(true);
  }
  void TearDown() override {
    qzOpenSSL::finalizeLibrary();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new OpenSSLTestEnvironment);

} // namespace
