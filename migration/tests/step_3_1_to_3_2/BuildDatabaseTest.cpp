// A package's 3.1 build database brought to 3.2 by the step's script: link
// hierarchy groups without the unconfigured links, oriented boxes, leaf
// counts, parent checks, and the refusal of another build version.

#include "QzLogCapture.h"
#include "Step31TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using steptest::Sql;

// Each test starts from the build database that MakeBuild31 makes, adds its rows with Sql, runs
// the database part of the step and reads the outcome back with queries. The results are compared
// as one flat string per query, so the ORDER BY in each aggregate is what keeps them stable.
class BuildDatabase31 : public ::testing::Test {
protected:
  // The database has to exist before a test inserts into it, and the name stored here is how the
  // step's context finds that same database.
  void SetUp() override {
    steptest::MakeBuild31(mDb);
    mParts.mParameters.mPgParameters.mDbName = mDb;
  }
  // Calls the database part directly, without the version dispatch or the document dump, so the
  // test itself supplies the names of the unconfigured links that the dump would otherwise yield.
  bool migrate(const std::vector<std::string>& links) {
    return MigrationStep_3_1_to_3_2::migratePostgresData(mParts.context(), links);
  }
  /// The groups as "links:leaves" rows, leaves as a plain list, in link order.
  std::string groups() {
    // The leaf arrays are stored in another form than they are read here: an inserted '{1,10}'
    // prints as 10, and the merge of '{1,10}' and '{1,11}' prints as 10,11.
    return Sql("SELECT string_agg(array_to_string(linkrangearray, ',') || ':' || "
               "array_to_string(kv_int4setconv_int4('m', instanceleafmixarray, 's'), ','), ' ' "
               "ORDER BY linkrangearray) FROM \"Metadata\".\"ConfiguredLinkIdHierarchyGroups\"",
               mDb);
  }
  // The last two values of each leaf feed the single hdtrlcount after the step: 5 and 0 give 5, 0
  // and 7 give 7, 4 and 9 give 9. The third pair tells the result from a sum, which would be 13.
  void addInstances() {
    // Two nodes, the root 100 and its child 101; leaves under both.
    Sql("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES (100, 0, 1, 1, 3, 0, 0, 0, 0, 1, "
        "0), (101, 100, 1, 2, 3, 1, 0, 1, 0, 1, 0);"
        "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 100, 2, 1, 1, 1, 0, 2, 1, 2, "
        "5, 0), (2, 101, 2, 2, 2, 2, 0, 3, 2, 2, 0, 7), (3, 101, 2, 3, 3, 2, 0, 4, 2, 2, 4, 9)",
        mDb);
  }

  const std::string mDb = "step31_build";
  // Declared before the context, so the scripts are there before a test body runs and go away
  // after the context does.
  std::optional<steptest::ModuleScripts> mScripts{std::in_place};
  steptest::StepContext mParts;
};

TEST_F(BuildDatabase31, EmptyListKeepsRangesAndMergesEqualGroups) {
  // Two of the three groups share the range 1 to 3 and differ in their leaves, which is the case
  // that must collapse into one row.
  Sql("INSERT INTO \"Metadata\".\"LinkIdHierarchyGroups\" VALUES ('{1,3}', '{1,10}'), ('{1,3}', "
      "'{1,11}'), ('{5,5}', '{1,12}')",
      mDb);
  // With no names given no link is taken out, yet equal groups are still merged.
  ASSERT_TRUE(migrate({}));
  EXPECT_EQ(groups(), "1,3:10,11 5,5:12");
  // Neither the old table nor the relation holding the unconfigured ids may remain. A pg_class
  // lookup by name covers every schema of the database.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_class WHERE relname IN ('LinkIdHierarchyGroups', "
                "'unconfigured_linkmdids')",
                mDb),
            "0");
}

TEST_F(BuildDatabase31, UnconfiguredLinksLeaveTheGroupsWhichThenMerge) {
  // L2 and L3 have type 4 as links, while P4 has type 3; its id 4 is also the end of the third
  // range, so taking it out by mistake would show in the result.
  Sql("INSERT INTO \"Metadata\".\"JsonExistingMetadataDocuments\" VALUES (2, 4, 'L2'), (3, 4, "
      "'L3'), (4, 3, 'P4');"
      "INSERT INTO \"Metadata\".\"LinkIdHierarchyGroups\" VALUES ('{1,2}', '{1,10}'), ('{1,1}', "
      "'{1,11}'), ('{3,4}', '{1,12}')",
      mDb);
  // L3 is a link; P4, a part document of that name's id, and a name that
  // names no document take nothing out.
  ASSERT_TRUE(migrate({"L2", "L3", "P4", "missing", "L2"}));
  // Range 1 to 2 loses link 2 and becomes 1 to 1, equal to the second group, so leaves 10 and 11
  // join. Range 3 to 4 loses link 3 and keeps 4.
  EXPECT_EQ(groups(), "1,1:10,11 4,4:12");
}

TEST_F(BuildDatabase31, BuildBecomesVersion8) {
  addInstances();
  ASSERT_TRUE(migrate({}));
  EXPECT_EQ(Sql("SELECT (jsondata->>'normalformat') || ' ' || (jsondata->>'buildversion') || ' ' "
                "|| (jsondata->>'buildid') FROM \"ZeRirAro\".\"BuildProperties\"",
                mDb),
            "xyz32 8.0 b1");
  // Centre, identity axes, half sizes.
  EXPECT_EQ(Sql("SELECT string_agg(length(obb)::text || ':' || encode(obb, 'hex'), ' ' ORDER BY "
                "geom_id) FROM \"ZeRirAro\".\"Geometries\"",
                mDb),
            "60:0000803f0000004000004040" "0000803f0000000000000000" "000000000000803f00000000" "00000000000000000000803f" "0000803f0000004000004040 "
            "60:000000000000000000000000" "0000803f0000000000000000" "000000000000803f00000000" "00000000000000000000803f" "0000803f0000803f0000803f");
  EXPECT_EQ(Sql("SELECT string_agg(instanceid || ':' || hdtrlcount || ':' || instancemdid, ' ' "
                "ORDER BY instanceid) FROM \"Metadata\".\"PartInstancesLeaves\"",
                mDb),
            "1:5:0 2:7:0 3:9:0");
  EXPECT_EQ(Sql("SELECT sum(instancemdid) FROM \"Metadata\".\"PartInstances\"", mDb), "0");
  // Constraint names are compared as a whole list, so a check left over under another
  // PartInstances name fails here too.
  EXPECT_EQ(Sql("SELECT string_agg(conname, ' ' ORDER BY conname) FROM pg_constraint WHERE "
                "conname LIKE 'PartInstances%'",
                mDb),
            "PartInstancesLeaves_instanceid_pkey PartInstancesLeaves_parentid_check "
            "PartInstancesNodes_instanceid_pkey PartInstancesNodes_parentid_check");
  // The nodes are 100 and 101, so parent 102 is past the last one. Looking for the constraint's
  // name makes sure the row fails on the parent check and not on some other error.
  EXPECT_EQ(steptest::QueryError("INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (4, "
                                 "102, 2, 4, 4, 2, 0, 5, 2, 2, 0, 0)",
                                 mDb)
                .find("PartInstancesLeaves_parentid_check") != std::string::npos,
            true);
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_indexes WHERE schemaname = 'Metadata' AND indexname "
                "LIKE 'instances%'",
                mDb),
            "0");
  // The two inserts differ in the type alone: 5 must be refused and 6 accepted, where an empty
  // error text means that the insert went through.
  EXPECT_NE(steptest::QueryError("INSERT INTO \"Metadata\".\"JsonAllMetadataDocuments\" VALUES "
                                 "(9, 5, 'x')",
                                 mDb),
            "");
  EXPECT_EQ(steptest::QueryError("INSERT INTO \"Metadata\".\"JsonAllMetadataDocuments\" VALUES "
                                 "(9, 6, 'x')",
                                 mDb),
            "");
}

TEST_F(BuildDatabase31, BuildOfRootsAloneAdmitsOnlyRoots) {
  // One leaf under parent 0 and no nodes at all, so there are no node ids from which a parent
  // range could be taken.
  Sql("INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 0, 2, 1, 1, 0, 0, 2, 1, 2, 0, "
      "3)",
      mDb);
  ASSERT_TRUE(migrate({}));
  EXPECT_EQ(Sql("SELECT hdtrlcount FROM \"Metadata\".\"PartInstancesLeaves\"", mDb), "3");
  // Parent 5 names no node, so the check must hold even when it was built from an empty node
  // table.
  EXPECT_NE(steptest::QueryError("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES (100, 5, "
                                 "1, 1, 1, 0, 0, 0, 0, 1, 0)",
                                 mDb),
            "");
}

TEST_F(BuildDatabase31, OtherBuildVersionIsRefusedWholly) {
  Sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = '{\"buildversion\":\"7.1\"}'", mDb);
  qztest::LogCapture capture;
  EXPECT_FALSE(migrate({"L1"}));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to apply sql patch "));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid input version"));
  // The old table still stands after the failure, which shows that the refusal left no
  // half-converted groups behind.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_class WHERE relname = 'LinkIdHierarchyGroups'", mDb), "1");
  // The same pooled session runs again: the list left by the failed run is
  // replaced.
  Sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = '{\"buildversion\":\"7.0\"}'", mDb);
  EXPECT_TRUE(migrate({"L1"}));
}

} // namespace
