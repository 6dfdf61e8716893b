#pragma once

// What the 2.0 to 2.1 tests share: the built modules loaded as the framework
// loads them (which registers their scripts), the project documents of a 2.0
// project, and 2.0 build databases and build folders with their packs.

#include "LoadedModules.h"
#include "step_2_1_to_2_2/MigrationTestSupport.h"

#include <LiveGenCore/ofGeometryPacker.h>
#include <LiveGenCore/ofGeometryPoolManager.h>
#include <qzPgDatabase/qzPostgreDump.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace steptest {

/// The documents of a project that carry its version.
constexpr const char* kProjectDocuments[] = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:indexmapping",
    "com.3davavi:scripts", "com.3davavi:projectstatus"};

/// The five project documents at `version`, of type "projectdocument".
inline void PutProjectDocuments(const std::string& db, const std::string& version) {
  for (const char* id : kProjectDocuments)
    PutDocument(db, id, R"({"type":"projectdocument","version":")" + version + R"("})");
}

/// The name of the source-model pool of the test builds: project "7" and
/// the mirror version the build patch gives.
constexpr const char* kPoolName = "7-0~00000000000000000000000000000000";

/// A 2.0 build database: `version` in its properties and its comment, the
/// project "7", and the objects of build_2_0.sql.
inline void MakeBuildDb(const std::string& name, const std::string& version) {
  FreshPgDb(name);
  RunFixture("build_database.sql", name);
  RunFixture("build_2_0.sql", name);
  Sql("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '" + version +
          "'), ('projectid', '7'), ('name', 'wing'); SELECT \"Metadata\".generateDbComment()",
      name);
}

inline std::string BuildVersion(const std::string& db) {
  return Sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
             "property_name='buildversion'",
             db);
}

/// The bytes packed for a source-model build id.
inline std::string PackedGeometry(std::uint32_t buildId) {
  return "geometry of source model build " + std::to_string(buildId);
}

/// A geometry pack "<name>_<k>.bin" holding build ids 1 and 2.
inline void WriteGeometryPack(const std::string& folder, const char* name) {
  of::ofGeometryPacker packer;
  ASSERT_TRUE(packer.startPackingUtf8(2, folder, name, "bin"));
  for (std::uint32_t id : {1u, 2u}) {
    const std::string bytes = PackedGeometry(id);
    ASSERT_TRUE(packer.addGeometryFile(bytes.data(), std::uint32_t(bytes.size()), id));
  }
  ASSERT_TRUE(packer.endPacking());
}

/// The folder of a 2.0 build: the dump of `db` as "data.pg", an older
/// "dump.pg", its high and low geometry packs (the high one unless told
/// otherwise) and a visibility file.
inline void MakeBuildFolder(const std::string& folder, const std::string& db,
                            bool withHighPack = true) {
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, qzpgtest::Params(db), 259, 9,
                                            folder + "/data.pg", 0, 0));
  WriteFile(folder + "/dump.pg", "old dump");
  if (withHighPack) WriteGeometryPack(folder, "high");
  WriteGeometryPack(folder, "low");
  WriteFile(folder + "/visiblers_0.vis", U32(2) + "visibility");
}

/// Where the pool keeps the file of a source model at a version.
inline std::string PoolFile(const std::string& dataFolder, std::uint32_t model,
                            std::uint32_t version) {
  return dataFolder + "/sourcemodels/" + kPoolName +
         of::ofGeometryPoolManager::ComputeRelativeFilePath(std::uint64_t(model) << 32 | version);
}

} // namespace steptest
