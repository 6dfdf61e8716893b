#pragma once

// What the tests of the 3.1 to 3.2 step share: the scripts of the modules
// from 3.0 on registered (ModuleScripts), and 3.1 build databases.

#include "step_3_0_to_3_1/Step30TestSupport.h"

#include "MigrationStep_3_1_to_3_2.h"

#include <string>

namespace steptest {

/// A 3.1 build database of tests/fixtures/build_3_1.sql, its parents the
/// nodes 100 and 101.
inline void MakeBuild31(const std::string& name) {
  FreshPgDb(name);
  RunFixture("build_3_1.sql", name);
}

} // namespace steptest
