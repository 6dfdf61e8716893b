// The 2.2 to 3.0 module's scripts, registered as the module registers them,
// and the libraries the package migration needs started as the hub starts
// them.

#include "ParcelaTestSupport.h"

#include <LiveGenCore/UniversalQebDriver.h>

#include <cstdint>

namespace {

#include "Step_2_2_to_3_0Resources.inc"

// LiveGenCore starts what it needs first (the system, then the scene
// graph), whichever environment runs first.
class SceneEnvironment : public ::testing::Environment {
public:
  void SetUp() override { of::initializeZeRirAro(); }
  void TearDown() override { of::terminateZeRirAro(); }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);

} // namespace

QZ_TEST_MODULE_SCRIPTS
