// An unpacked 2.2 package brought to 3.0: its folder ("data.cdb", the
// low-definition pack, visibility files) and its build database, by the
// step and by the framework with the built module.

#include "ParcelaTestSupport.h"
#include "QzLogCapture.h"

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/ModuleLoader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::migration::MigrationManager;
using kv::migration::Version;
using steptest::Sql;

// Migrates an unpacked 2.2 package, a scratch folder plus a PostgreSQL build database, to 3.0 and
// checks what is left in both. The fixture writes both afresh for each test, and its parameters
// tie the step to the database, the folder and the properties map, so what the step does can be
// read back through the fixture. Tests enter at different depths: the whole data group, the
// database part alone, the version stamp alone, or the framework with the module loaded from disk.
// The scripts have to be registered before the step runs, either by the fixture or by the loaded
// module.
constexpr const char* kBuild = "qzparcela_2230";

// Member order matters: the scripts are declared first, so they are registered before the step is
// built and are released after the other members are gone.
class ParcelaFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // Stores three build properties: buildversion 5.0, compressionlevel Lzma and name. The step is
    // expected to turn buildversion into 6.0 and leave the level as it is.
    steptest::MakeBuildDb22(kBuild, "5.0", "Lzma");
    mParts.mParameters.mPgParameters = qzpgtest::Params(kBuild);
    mParts.mParameters.mDataFolder = mScratch.path();
    // A marker that no database row backs. If the step merged the database's properties into this
    // map instead of replacing its content, the marker would survive and the map would end with
    // four entries, not three.
    mProperties["stale"] = qz::qzVariant("from the header");
    mParts.mParameters.mBuildProperties = &mProperties;

    // Three configuration documents, one of them read twice.
    steptest::WritePack(
        file("data.cdb"), 2, steptest::kLzma,
        steptest::Records({R"({"_id":"com.3davavi:scripts","_rev":"2-a","type":"conf","ts":9,"version":"5.0"})",
                           R"({"_id":"conf_b","type":"conf","ts":5})",
                           R"({"_id":"l1","type":"linkmetadata","ts":5})",
                           R"({"_id":"conf_a","type":"conf","ts":1})",
                           R"({"_id":"com.3davavi:projectstatus","type":"projectdocument","version":"5.0"})",
                           R"({"_id":"conf_b","type":"conf","ts":6})"}));
    // Source models 1 and 3 have low-definition meshes.
    steptest::WriteLowPack(mScratch.path(), {{},
                                             steptest::QubOf({steptest::FanMesh("1_a", 3)}),
                                             {},
                                             steptest::QubOf({steptest::FanMesh("2_a", 4)})});
    steptest::WriteFile(file("high_0.bin"), steptest::Words({3, 0}));
    // One list {1, 2}: offset 0 and the id words 2, 1, 2, followed by one box.
    steptest::WriteFile(file("a.vis"), steptest::VisibilityContent(2, {{1, 2}}));
    // Two lists, the second empty: offsets 0 and 2 into the id words 1, 3, 0. An empty list still
    // takes one id word, its zero count, and still has a box.
    steptest::WriteFile(file("b.vis"), steptest::VisibilityContent(2, {{3}, {}}));
  }
  // PostgreSQL refuses to drop the database a session is connected to, so the command goes through
  // "postgres". FORCE ends sessions that are still open, which matters because mParts and its
  // connection pool outlive this call. IF EXISTS covers a setup that stopped before creating the
  // database.
  void TearDown() override {
    Sql(std::string("DROP DATABASE IF EXISTS \"") + kBuild + "\" WITH (FORCE)", "postgres");
  }
  std::string file(const std::string& name) const { return mScratch.file(name); }
  std::string sql(const std::string& text) const { return Sql(text, kBuild); }

  // Optional so that a test can drop the registration midway; std::in_place fills it at
  // construction, so the other tests start with the scripts present.
  std::optional<steptest::ModuleScripts> mScripts{std::in_place};
  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  // The parameters hold a pointer to this map, so a test sees the step's changes here without
  // asking the step.
  qz::qzVariant::qzVariantMapImpl mProperties;
};

TEST_F(ParcelaFolder, APackageAtTwoTwoReachesThreeZero) {
  // One call covers the folder and the database. The configuration documents checked below come
  // from data.cdb and end up in the database, so the two halves depend on each other.
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));

  // The folder.
  for (const char* gone : {"data.cdb.bak", "low_0.bin", "a.vis", "b.vis"})
    EXPECT_FALSE(fs::exists(file(gone))) << gone;
  for (const char* made : {"ld.ofgeom", "a.vis.compressed", "b.vis.compressed"})
    EXPECT_TRUE(fs::exists(file(made))) << made;
  // Compares the first four little-endian words. The first is 3 once the pack has been rewritten,
  // which the tests of failing runs use to tell a new dump from an old one.
  EXPECT_EQ(steptest::ReadFile(file("data.cdb")).substr(0, 16),
            steptest::Words({3, steptest::kLzma, 6, 0}));

  // The documents tables, the configuration documents from the pack.
  EXPECT_EQ(sql("SELECT string_agg(docid || ':' || docname || ':' || ts || ':' || doctypeid, ',' "
                "ORDER BY docid) FROM \"Metadata\".\"JsonConfDocuments\""),
            "1:com.3davavi:scripts:9:5,2:conf_a:1:5,3:conf_b:6:5");
  // Links found in the existing documents are numbered upwards from 2^29 = 536870912: l1 gets that
  // number, l3 the next and l4 the one after.
  EXPECT_EQ(sql("SELECT string_agg(docname || '=' || docid, ',' ORDER BY docname) FROM "
                "\"Metadata\".\"JsonExistingMetadataDocuments\" WHERE doctypeid = 4"),
            "l1=536870912,l3=536870913,l4=536870914");
  // Links without a known document are numbered downwards from 2^30 - 1 = 1073741823, so l2 gets
  // that and l5 one less. The two series start at opposite ends of one range and grow towards each
  // other.
  EXPECT_EQ(sql("SELECT string_agg(docname || '=' || docid, ',' ORDER BY docname) FROM "
                "\"Metadata\".\"JsonUnknownMetadataDocuments\" WHERE doctypeid = 4"),
            "l2=1073741823,l5=1073741822");
  // Parts 1 to 5 are split over two tables without being renumbered: 1, 2, 4 and 5 are here and 3
  // is among the unknown ones. The conversion call turns the stored leaf ranges into a plain set,
  // so p1 reads {1,2,3}.
  EXPECT_EQ(sql("SELECT string_agg(docname || '=' || docid || ':' || ts || ':' || "
                "kv_int4setconv_int4('m', subleavesmixedrange, 's')::text, ',' ORDER BY docid) FROM "
                "\"Metadata\".\"JsonExistingMetadataDocuments\" WHERE doctypeid = 3"),
            "p1=1:0:{1,2,3},p2=2:4:{1,2},p4=4:2:{3},p5=5:1:{0}");
  // A null ts would make the whole concatenation null, and string_agg skips nulls, so without
  // coalesce p3 would vanish from the result instead of showing its missing timestamp.
  EXPECT_EQ(sql("SELECT string_agg(docname || '=' || docid || ':' || coalesce(ts::text, 'null'), ',') "
                "FROM \"Metadata\".\"JsonUnknownMetadataDocuments\" WHERE doctypeid = 3"),
            "p3=3:null");
  // The pack's own project document, the project status, is not among these rows: from data.cdb,
  // the documents of type conf are the ones that reach the database.
  EXPECT_EQ(sql("SELECT string_agg(docid || ':' || docname || ':' || ts, ',' ORDER BY docid) FROM "
                "\"Metadata\".\"JsonProjectDocuments\""),
            "1:com.3davavi:scripts:30,2:com.3davavi:effectivities:20");
  EXPECT_EQ(sql("SELECT string_agg(docid || ':' || docname, ',' ORDER BY docid) FROM "
                "\"Metadata\".\"JsonAttachedDocuments\""),
            "7:a7,8:a8");
  // Looks through the whole database for a leftover column. PostgreSQL renames a dropped column in
  // pg_attribute, so one that was dropped does not match, and attnum > 0 leaves out system
  // columns.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_attribute WHERE attname = 'oldlinkid' AND attnum > 0"), "0");

  // Instances and transforms name their links by the new numbers.
  EXPECT_EQ(sql("SELECT string_agg(instanceid || '>' || linkid, ',' ORDER BY instanceid) FROM "
                "\"Metadata\".\"PartInstances\""),
            "1>1073741823,2>536870913,3>536870914,10>0,11>536870912,12>1073741822");
  // Ordered by xform, the rows name l1, l2, l3, l4 and l5 by the numbers checked above, so known
  // and unknown links alternate between the low and the high series.
  EXPECT_EQ(sql("SELECT string_agg(linkid::text, ',' ORDER BY xform) FROM "
                "\"Metadata\".\"PartsChildsXform\""),
            "536870912,1073741823,536870913,536870914,1073741822");
  // Leaves grouped by the documented links on their paths.
  EXPECT_EQ(sql("SELECT string_agg(linkrangearray::text || '>' || kv_int4setconv_int4('m', "
                "instanceleafmixarray, 's')::text, ',' ORDER BY linkrangearray) FROM "
                "\"Metadata\".\"LinkIdHierarchyGroups\""),
            "{}>{},{536870912,536870912}>{1},{536870912,536870913}>{2},{536870914,536870914}>{3}");

  // What goes.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = 'Metadata' AND c.relname IN ('Confs', 'Links', 'Parts', "
                "'AttachedDocuments', 'ProjectDocuments')"),
            "0");
  // With no matching column, string_agg gives null, which Sql returns as empty text.
  EXPECT_EQ(sql("SELECT string_agg(column_name::text, ',' ORDER BY column_name) FROM "
                "information_schema.columns WHERE table_schema = 'ZeRirAro' AND table_name = "
                "'SourceModels' AND column_name LIKE 'lowdef%'"),
            "");
  // The list names eight indexes and the count must be eight, so one missing index fails the
  // check. A name added to the list needs the number raised too.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_indexes WHERE schemaname = 'Metadata' AND indexname IN ("
                "'instancesleaves_geometryinstanceid_idx_gist', 'instancesleaves_linkid_idx', "
                "'instancesleaves_subleaves_idx', 'instancesnodes_linkid_idx', "
                "'instancesnodes_subleaves_idx', 'jsonexistingmetadatadocuments_doctype_docid_idx', "
                "'jsonexistingmetadatadocuments_doctype_docname_idx', "
                "'jsonunknownmetadatadocuments_doctype_docid_idx')"),
            "8");

  // The stamp and the properties read back.
  EXPECT_EQ(sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                "property_name='buildversion'"),
            "6.0");
  // The three are buildversion, compressionlevel and name, as stored in the database.
  EXPECT_EQ(mProperties.size(), 3u);
  EXPECT_EQ(steptest::Member(mProperties, "buildversion"), "6.0");
  EXPECT_EQ(steptest::Member(mProperties, "compressionlevel"), "Lzma");

  // Every version the folder holds is now one this step produces.
  kv::migration::VersionDescriptor current;
  // Reads the versions again from the migrated folder and database, not from anything the step
  // remembers returning.
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  EXPECT_EQ(steptest::VersionText(current, "KV_PROJECT_DB"), "6.0");
  EXPECT_EQ(steptest::VersionText(current, "OF_VISIBLERS_FILE_VERSION"), "3.0");
  EXPECT_EQ(steptest::VersionText(current, "OF_FILE_PACK_VERSION"), "3.0");
  for (const Version& version : current)
    EXPECT_TRUE(mStep.getTargetVersion().containsExactlySameVersion(version)) << version.getKey();
}

// Fixes the order of the step's work: data.cdb is rewritten before the compression level is
// needed, while the low-definition pack, the visibility files and the database come after it. A
// failure here therefore leaves a new dump beside old files and a database still at 5.0.
TEST_F(ParcelaFolder, AnUnknownCompressionLevelStopsAfterTheDump) {
  // Changing the database row is enough to make the step fail, since the properties map holds no
  // level at all at this point.
  sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value = 'zip' WHERE property_name = "
      "'compressionlevel'");
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_EQ(steptest::ReadFile(file("data.cdb")).substr(0, 4), steptest::U32(3));
  EXPECT_TRUE(fs::exists(file("low_0.bin")));
  EXPECT_FALSE(fs::exists(file("ld.ofgeom")));
  EXPECT_TRUE(fs::exists(file("a.vis")));
  EXPECT_EQ(sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                "property_name='buildversion'"),
            "5.0");
}

TEST_F(ParcelaFolder, ADumpThatFailsLeavesTheOldOne) {
  const std::string before = steptest::ReadFile(file("data.cdb"));
  // Without its last three bytes the pack ends in the middle of its data, so rewriting it cannot
  // complete.
  steptest::WriteFile(file("data.cdb"), before.substr(0, before.size() - 3));
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_FALSE(fs::exists(file("data.cdb.bak")));
  // The comparison is with the truncated bytes, as the step has to put back exactly the file it
  // was given, under its old name and with no backup beside it.
  EXPECT_EQ(steptest::ReadFile(file("data.cdb")), before.substr(0, before.size() - 3));
}

TEST_F(ParcelaFolder, TheDatabasePartRunsOnlyFromTwoTwo) {
  // Nothing listed: no configuration document is inserted.
  ASSERT_TRUE(mStep.migratePostgresData(mParts.context()));
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"JsonConfDocuments\""), "0");
  EXPECT_EQ(steptest::Member(mProperties, "buildversion"), "6.0");

  // At 6.0 nothing changes, the properties map neither.
  mProperties.clear();
  sql("DROP TABLE \"Metadata\".\"JsonProjectDocuments\"");
  qztest::LogCapture capture;
  // A database already at the target version counts as success. The capture starts after the first
  // run, so a "done" line in it could come from this call alone.
  ASSERT_TRUE(mStep.migratePostgresData(mParts.context()));
  EXPECT_TRUE(mProperties.empty());
  EXPECT_FALSE(capture.has(qz::DEBUG, "migration", "migration of postgres data done"));

  // An unreadable version fails.
  sql("DELETE FROM \"ZeRirAro\".\"BuildProperties\" WHERE property_name='buildversion'");
  // A missing version row is an error, unlike a version that is already reached, so callers can
  // tell the two apart by the return value.
  EXPECT_FALSE(mStep.migratePostgresData(mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Could not retrieve current version"));
}

TEST_F(ParcelaFolder, TheBuildVersionIsWrittenAsSignedText) {
  const auto& database = mParts.mParameters.mPgParameters;
  // The two calls differ in their last argument. After false the stored property is checked, after
  // true the comment on the database.
  ASSERT_TRUE(mStep.setBuildVersion(database, Version("KV_PROJECT_DB", 3, 0), mParts.context(), false));
  EXPECT_EQ(sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                "property_name='buildversion'"),
            "3.0");
  // Maintenance is written as a minus sign before the version, so 5.0 becomes "-5.0" in the
  // comment.
  ASSERT_TRUE(mStep.setBuildVersion(database, Version("KV_PROJECT_DB", 5, 0).withMaintenance(),
                                    mParts.context(), true));
  EXPECT_EQ(sql("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE "
                "datname=current_database()"),
            R"({"buildversion" : "-5.0"})");

  // A null version answers false before any connection: not even the
  // missing database's line.
  qz::pg::qzPostgreConnectionParameters missing = database;
  missing.mDbName = "qz_no_such_build";
  qztest::LogCapture capture;
  // Both 0.0 and a default-constructed version count as null.
  EXPECT_FALSE(mStep.setBuildVersion(missing, Version("KV_PROJECT_DB", 0, 0), mParts.context(), false));
  EXPECT_FALSE(mStep.setBuildVersion(missing, Version(), mParts.context(), false));
  EXPECT_TRUE(capture.lines().empty());
  // The same missing database with a real version does log a failure, which proves that the
  // silence above came from the early return and not from a quiet connection error.
  EXPECT_FALSE(mStep.setBuildVersion(missing, Version("KV_PROJECT_DB", 3, 0), mParts.context(), false));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "Fail to update build version "));
}

// The framework with the built module: the package is found at 2.2,
// migrated, and then up to date.
TEST_F(ParcelaFolder, TheFrameworkMigratesThePackageWithTheBuiltModule) {
  // The module registers its own scripts.
  mScripts.reset();
  steptest::ScratchFolder modules;
  // The scratch folder receives this single module, so the counts of one below do not depend on
  // what else was built.
  fs::copy_file(fs::path(QZ_STEP_MODULES_DIR) / "Step_2_2_to_3_0.mmp",
                fs::path(modules.path()) / "Step_2_2_to_3_0.mmp");
  kv::migration::ModuleLoader loader;
  ASSERT_EQ(loader.loadModulesFromFolder(modules.path()), 1u);
  std::vector<kv::migration::MigrationModuleInterface*> steps = loader.instanciateAllModules();
  ASSERT_EQ(steps.size(), 1u);
  // The manager works with the step and the loader through pointers. It is declared after the
  // loader and so destroyed before it. The step's own target version is the goal, so one step is
  // enough to reach it.
  MigrationManager manager(&mParts.mPgPool, &mParts.mHttpPool, steps, &loader,
                           steps[0]->getTargetVersion());
  // The header's properties are reloaded in their 3.1 form by the framework.
  mParts.mParameters.mBuildProperties = nullptr;
  EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_ParcelaDirectory, mParts.mParameters, nullptr),
            MigrationManager::MR_Migrated);
  // The same parameters again: the framework has to recognize the migrated package from its files
  // and database and run nothing.
  EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_ParcelaDirectory, mParts.mParameters, nullptr),
            MigrationManager::MR_UpToDate);
  // Three documents, as after a direct run of the step, and the second call has not added them
  // again.
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"JsonConfDocuments\""), "3");
}

} // namespace
