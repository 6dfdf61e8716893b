// The built modules as the framework sees them: loaded from a folder by the
// engine's loader, their entry points, script resources and Version records.

#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/ModuleLoader.h>
#include <Step_2_0_to_2_1/Step_2_0_to_2_1Version.h>
#include <Step_2_1_to_2_2/Step_2_1_to_2_2Version.h>

#include "PackFiles.h"
#include "QzLogCapture.h"

#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kv::migration::ModuleLoader;

// Registered resource names carry the step's versions in their path, so both modules can be loaded
// together although their file names partly agree.
const std::vector<std::string> kNames20 = {
    "#/migration_2.0_2.1/directory/pg_directory_patch.sql",
    "#/migration_2.0_2.1/postgres/pg_project_db.sql",
    "#/migration_2.0_2.1/postgres/pg_build_db.sql",
    "#/migration_2.0_2.1/proxy/pg_proxyorserver_patch.sql",
};
const std::vector<std::string> kNames21 = {
    "#/migration_2.1_2.2/directory/pg_directory_patch.sql",
    "#/migration_2.1_2.2/postgres/pg_project_db.sql",
    "#/migration_2.1_2.2/postgres/pg_build_db_data.sql",
    "#/migration_2.1_2.2/postgres/pg_build_db_logic.sql",
    "#/migration_2.1_2.2/proxy/pg_proxyorserver_patch.sql",
    "#/migration_2.1_2.2/prjcdb/prj_global.json",
    "#/migration_2.1_2.2/assetcdb/asset_global.json",
};

// With false this asks that none of the names is registered, which is stricter than the opposite
// of asking with true: a half-registered set fails both ways.
bool AllRegistered(const std::vector<std::string>& names, bool registered) {
  for (const std::string& name : names) {
    std::string text;
    if (qz::rc::GetResource(name.c_str(), text) != registered) return false;
  }
  return true;
}

// A folder holding copies of the two built modules only: the build folder
// also holds whatever other modules the tree builds.
class ModuleFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"Step_2_0_to_2_1.mmp", "Step_2_1_to_2_2.mmp"})
      std::filesystem::copy_file(std::filesystem::path(QZ_STEP_MODULES_DIR) / name,
                                 std::filesystem::path(mFolder) / name);
  }

  // The order of these two members matters: mFolder is bound to the path of mScratch, which must
  // be constructed first.
  steptest::ScratchFolder mScratch;
  const std::string& mFolder = mScratch.path();
};

// Registration is counted: scripts appear with a module's first initialisation and go with its
// last finalisation.
TEST_F(ModuleFrameTest, LoadsBothModulesAndRegistersTheirScriptsWhileInitialised) {
  qztest::LogCapture capture;
  {
    // The inner scope ends the loader's life before the last two checks, which prove that its
    // destruction unregisters the scripts.
    ModuleLoader loader;
    ASSERT_EQ(loader.loadModulesFromFolder(mFolder), 2u);
    EXPECT_TRUE(capture.has(qz::INFO, "", "Migration : load 2 module(s) from folder " + mFolder));
    EXPECT_EQ(capture.count("Resource conflict"), 0);
    EXPECT_TRUE(AllRegistered(kNames20, true));
    EXPECT_TRUE(AllRegistered(kNames21, true));

    for (ModuleLoader::Module& module : loader.editModules()) {
      SCOPED_TRACE(module.mPath);
      const char* id = module.mGetModuleVersion();
      // This compares addresses, not texts: the module must return the same string each time.
      EXPECT_EQ(id, module.mGetModuleVersion());
      // 38 is a GUID in braces: 32 hexadecimal digits, 4 hyphens and 2 braces.
      EXPECT_EQ(std::strlen(id), 38u);
      EXPECT_STREQ(id, "{7AD18595-9EE6-4945-BC45-D3262499CDDC}");

      const auto& names =
          module.mPath.find("2_0_to_2_1") != std::string::npos ? kNames20 : kNames21;
      // The loader's initialisation plus one: one finalisation keeps them.
      EXPECT_TRUE(module.mInitialize());
      // The count goes from 2 to 1 here, so the scripts stay; the next finalisation brings it to 0
      // and removes them.
      module.mFinalize();
      EXPECT_TRUE(AllRegistered(names, true));
      module.mFinalize();
      EXPECT_TRUE(AllRegistered(names, false));
      // Back to the loader's own count, which its destruction balances.
      EXPECT_TRUE(module.mInitialize());
      EXPECT_TRUE(AllRegistered(names, true));

      kv::migration::MigrationModuleInterface* step = loader.InstanciateMigrationModule(module);
      ASSERT_NE(step, nullptr);
      // Comparing addresses shows that the step hands out one lasting object, so a caller may keep
      // the reference while the step lives.
      EXPECT_EQ(&step->getTargetVersion(), &step->getTargetVersion());
      EXPECT_EQ(&step->getSourceVersions(), &step->getSourceVersions());
      // The caller owns the step and has to delete it while the loader still lives, because its
      // destructor's code is in the module.
      delete step;
    }
  }
  EXPECT_TRUE(AllRegistered(kNames20, false));
  EXPECT_TRUE(AllRegistered(kNames21, false));
}

// The records are unrelated types with static functions, so a template checks both with one body.
template <class Record> void ExpectReleaseRecord() {
  EXPECT_EQ(Record::GetMajor(), 3u);
  EXPECT_EQ(Record::GetMinor(), 2u);
  EXPECT_EQ(Record::GetRelease(), 18u);
  EXPECT_EQ(Record::GetRevision(), 237u);
  EXPECT_EQ(Record::GetYear(), 2026);
  EXPECT_EQ(Record::GetMonth(), 6);
  // The flag must make no difference to these texts.
  for (bool flag : {false, true}) {
    EXPECT_STREQ(Record::GetDescStringMajorMinor(flag), "3.2");
    EXPECT_STREQ(Record::GetDescStringMajorMinorRelease(flag), "3.2.18");
    EXPECT_STREQ(Record::GetDescStringMajorMinorReleaseRevision(flag), "3.2.18.237");
  }
  // The month is written without a leading zero: June 2026 gives "2026-6".
  EXPECT_STREQ(Record::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

TEST(StepVersionRecord, BothModulesCarryTheRelease) {
  ExpectReleaseRecord<Step_2_0_to_2_1::Version>();
  ExpectReleaseRecord<Step_2_1_to_2_2::Version>();
}

} // namespace
