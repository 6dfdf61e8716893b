// Instance classes: the walk of an instance graph in memory, and the
// part-instance tables of a 3.0 build database rebuilt with them.

#include "CopyPayload.h"
#include "InstanceClasses.h"
#include "QzLogCapture.h"
#include "Step30TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using kv::migration::step30::InstanceClasses;
using steptest::Sql;

std::vector<char> Floats(const std::vector<float>& values) {
  std::vector<char> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Ten floats (40 bytes) are translation, quaternion and scale; twelve (48 bytes) are translation
// and a 3x3 matrix. 44 bytes or none give the identity and not an error.
TEST(InstanceClassWalk, TransformationsDecodeByLength) {
  const auto identity = InstanceClasses::DecodeTransformation(std::vector<char>(44, 1));
  EXPECT_TRUE(identity.IsIdentity());
  EXPECT_TRUE(InstanceClasses::DecodeTransformation({}).IsIdentity());
  // Quaternion of a half turn about z, scale 2.
  const auto turned = InstanceClasses::DecodeTransformation(
      Floats({1, 2, 3, 0, 0, 0, 1, 2, 2, 2}));
  // Scale, rotation, translation, in that order: (1,0,0) becomes (2,0,0), then (-2,0,0), then
  // (-1,2,3). The quaternion starts with w; with w last, 0,0,0,1 would be no turn and x would come
  // out as 3.
  const auto point = turned.ApplyForward({1, 0, 0}, true);
  EXPECT_FLOAT_EQ(point[0], -1.0f);
  EXPECT_FLOAT_EQ(point[1], 2.0f);
  EXPECT_FLOAT_EQ(point[2], 3.0f);
  const auto matrix =
      InstanceClasses::DecodeTransformation(Floats({1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1}));
  // The nine matrix values are read row by row: (1,0,0) picks the first column, (0,-1,0), and the
  // translation moves it to (1,-1,0). Read column by column, y would be +1.
  const auto moved = matrix.ApplyForward({1, 0, 0}, true);
  EXPECT_FLOAT_EQ(moved[0], 1.0f);
  EXPECT_FLOAT_EQ(moved[1], -1.0f);
}

TEST(InstanceClassWalk, DeepestChainIsWalkedWithoutRecursion) {
  // Nodes 2 .. 65536 in a chain of depth 0 .. 65534, then a leaf at 65535.
  constexpr std::uint32_t kDepth = 65535;
  std::vector<InstanceClasses::Record> records;
  // Ids start at 2 to leave 1 for the leaf. Each node names the id just below its own as parent,
  // and parent 0 marks a root: at depth 3 the node is 5 and its parent 4.
  for (std::uint32_t depth = 0; depth < kDepth; ++depth)
    records.push_back({std::int32_t(depth + 2), 7, std::int32_t(depth == 0 ? 0 : depth + 1),
                       std::uint16_t(depth), Floats({1, 0, 0, 1, 0, 0, 0, 1, 1, 1}), false});
  records.push_back({1, 8, std::int32_t(kDepth + 1), std::uint16_t(kDepth), {}, true});
  InstanceClasses classes(std::move(records));
  kv::migration::steps::CopyPayload payload(2);
  EXPECT_TRUE(classes.compute(payload));
  // The expected size includes the footer, so the payload is finished first. A row is a 2-byte
  // field count and two fields of 4 length and 4 value bytes, 18 in all; 65536 rows make 19 +
  // 1179648 + 2 = 1179669 bytes.
  payload.finishCopyPayload();
  // Header, one 18-byte row per instance, footer: every instance reached.
  EXPECT_EQ(payload.getBytes().size(), 19u + 18u * (kDepth + 1) + 2u);
  // Each node lies one unit further along x than its parent, and the leaf is of another part, so
  // no two instances agree in both part and place.
  EXPECT_EQ(classes.reuseCount(), 0u);
}

TEST(InstanceClassWalk, RepeatedNodeIdsStopTheWalk) {
  using Record = InstanceClasses::Record;
  // Two copies of node 10 at every one of 64 depths: walked copy by copy,
  // the last level would be reached 2^64 times.
  std::vector<Record> records;
  // Children are found by parent id, so both copies at one depth hang under both copies above, and
  // the number of paths doubles with each level.
  for (std::uint16_t depth = 0; depth < 64; ++depth)
    for (int copy = 0; copy < 2; ++copy)
      records.push_back({10, 7, depth == 0 ? 0 : 10, depth, {}, false});
  InstanceClasses wide(std::move(records));
  kv::migration::steps::CopyPayload payload(2);
  EXPECT_FALSE(wide.compute(payload));
  ASSERT_NE(wide.repeated(), nullptr);
  // The bottom level is reported, not the first duplicate. This fits a walk that goes down first:
  // the second copy at depth 62 leads to depth 63 records that the first copy has already reached.
  EXPECT_EQ(wide.repeated()->mDepth, 63u);

  // One repeated root over one leaf: the leaf would get two rows.
  InstanceClasses twice({{2, 7, 0, 0, {}, false}, {2, 7, 0, 0, {}, false}, {1, 8, 2, 1, {}, true}});
  kv::migration::steps::CopyPayload second(2);
  EXPECT_FALSE(twice.compute(second));
  ASSERT_NE(twice.repeated(), nullptr);
  // The record named is the one reached twice, leaf 1, and not root 2, whose duplicate is the
  // cause.
  EXPECT_EQ(twice.repeated()->mInstanceId, 1);
}

TEST(InstanceClassWalk, RecordsOutOfOrderWalkAsSorted) {
  using Record = InstanceClasses::Record;
  const std::vector<Record> sorted = {{3, 7, 0, 0, {}, false},
                                      {4, 7, 0, 0, {}, false},
                                      {1, 8, 3, 1, Floats({1, 0, 0, 1, 0, 0, 0, 1, 1, 1}), true},
                                      {2, 8, 4, 1, {}, true},
                                      {5, 8, 4, 1, {}, true}};
  // Takes its records by value, so that moving them into the walk leaves the caller's list usable
  // for the next run.
  const auto walk = [](std::vector<Record> records) {
    InstanceClasses classes(std::move(records));
    kv::migration::steps::CopyPayload payload(2);
    EXPECT_TRUE(classes.compute(payload));
    payload.finishCopyPayload();
    return payload.getBytes();
  };
  const std::vector<char> expected = walk(sorted);
  // Five rows: every instance reached.
  EXPECT_EQ(expected.size(), 19u + 18u * 5 + 2u);
  // The leaves first; records of one key keep their order (the query's).
  std::vector<Record> shuffled = {sorted[2], sorted[3], sorted[4], sorted[0], sorted[1]};
  // Whole payloads are compared, so the rows must match in order and content, not only in number.
  // Leaves 2 and 5 share parent and depth and stand in the same order in both lists.
  EXPECT_EQ(walk(shuffled), expected);
}

class Reupload : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = "step30_instances";
    steptest::FreshPgDb(mDb);
    steptest::RunFixture("build_database.sql", mDb);
    steptest::RunFixture("build_3_0.sql", mDb);
    // The step receives nothing but the context, so this name is what points it at the database
    // made above.
    mParts.mParameters.mPgParameters.mDbName = mDb;
  }
  /// Class id by instance id, from the rebuilt tables.
  std::map<int, int> classes() const {
    // Splits text such as "1:2,7:1073741823" into {1: 2, 7: 1073741823}. Empty text gives an empty
    // map.
    std::map<int, int> out;
    const std::string rows =
        Sql("SELECT string_agg(instanceid || ':' || instanceclassid, ',' ORDER BY instanceid) "
            "FROM \"Metadata\".\"PartInstances\"",
            mDb);
    std::size_t at = 0;
    while (at < rows.size()) {
      const std::size_t comma = rows.find(',', at);
      const std::string pair = rows.substr(at, comma == std::string::npos ? std::string::npos
                                                                          : comma - at);
      const std::size_t colon = pair.find(':');
      out[std::stoi(pair.substr(0, colon))] = std::stoi(pair.substr(colon + 1));
      // Needed before the increment: npos + 1 wraps to 0 and the loop would start over without
      // end.
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return out;
  }

  std::string mDb;
  steptest::StepContext mParts;
};

std::string Hex(const std::vector<float>& values) { return steptest::SqlBytea(Floats(values)); }

// Leaf 6 has no transformation row for part 101 and link 1, so it stays where node 8's matrix puts
// it, at (1,0,0). The 88 hex digits are 44 bytes, which decode as the identity.
TEST_F(Reupload, InstancesOfOnePartAtOnePlaceShareAClass) {
  // Node 7 the root (part 100), node 8 under it (part 101, link 6); leaves
  // of part 200 at (1,0,0) by links 2, 3 and 4 (4 scaled twice), one of
  // part 300 with a 44-byte transformation, one of part 200 under node 8
  // placed by 8's matrix; leaf 3 hangs under a parent that does not exist.
  Sql("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES "
      "(7, 0, 100, 1, 6, 0, 0, 0, 0), (8, 7, 101, 6, 6, 1, 0, 6, 0);"
      "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES "
      "(1, 7, 200, 1, 1, 1, 0, 2, 1, 0), (2, 7, 200, 2, 2, 1, 0, 3, 1, 0), "
      "(3, 50, 200, 3, 3, 1, 0, 9, 1, 0), (4, 7, 200, 4, 4, 1, 0, 4, 2, 0), "
      "(5, 7, 300, 5, 5, 1, 0, 5, 2, 0), (6, 8, 200, 6, 6, 2, 0, 1, 10, 3);"
      "INSERT INTO \"Metadata\".\"PartsChildsXform\" VALUES "
      "(100, 2, " + Hex({1, 0, 0, 1, 0, 0, 0, 1, 1, 1}) + "), "
      "(100, 3, " + Hex({1, 0, 0, 1, 0, 0, 0, 1, 1, 1}) + "), "
      "(100, 4, " + Hex({1, 0, 0, 1, 0, 0, 0, 2, 2, 2}) + "), "
      "(100, 5, '\\x" + std::string(88, '1') + "'::bytea), "
      "(100, 6, " + Hex({1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) + ")",
      mDb);
  qztest::LogCapture capture;
  ASSERT_TRUE(MigrationStep_3_0_to_3_1::ReuploadInstances(mParts.context()));
  const std::map<int, int> ids = classes();
  // A leaf whose parent is missing is never reached and gets no row, which leaves two nodes and
  // five leaves of the eight instances.
  EXPECT_EQ(ids.count(3), 0u);
  ASSERT_EQ(ids.size(), 7u);
  // Nodes count down from 2^30 - 1 while leaves count up from 1, which keeps the two ranges apart.
  EXPECT_EQ(ids.at(7), 1073741823);
  EXPECT_EQ(ids.at(8), 1073741822);
  EXPECT_EQ(ids.at(1), ids.at(2));
  // Link 4 differs from link 2 in scale alone, so scale does not separate classes.
  EXPECT_EQ(ids.at(1), ids.at(4));
  EXPECT_EQ(ids.at(1), ids.at(6));
  // Compared as a set because the test leaves open which of the two parts is numbered first.
  EXPECT_EQ((std::set<int>{ids.at(1), ids.at(5)}), (std::set<int>{1, 2}));
  // The other columns came along; the leaves kept their own.
  EXPECT_EQ(Sql("SELECT string_agg(instanceid || '/' || geometryinstanceid || '/' || "
                "instancemdid || '/' || hdtrlcount, ',' ORDER BY instanceid) FROM "
                "\"Metadata\".\"PartInstancesLeaves\"",
                mDb),
            "1/1/0/0,2/1/0/0,4/2/0/0,5/2/0/0,6/10/0/3");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_indexes WHERE schemaname = 'Metadata' AND indexname "
                "LIKE 'instances%_idx%'",
                mDb),
            "13");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname = 'migration_tmp_reuploadinstances'",
                mDb),
            "0");
  // The rebuilt tables keep their rules.
  EXPECT_NE(steptest::QueryError("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES "
                                 "(9, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0)",
                                 mDb),
            "");
  // Id 2 already belongs to a leaf; the insert repeats it under the new link 77.
  EXPECT_NE(steptest::QueryError("INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES "
                                 "(2, 7, 1, 2, 2, 1, 0, 77, 1, 1, 0, 0)",
                                 mDb),
            "");
  bool reported = false;
  // rfind with position 0 tests for a prefix. If several lines carry it, the last one decides.
  for (const auto& line : capture.lines())
    if (line.type == qz::INFO && line.message.rfind("Metadata db uploaded in ", 0) == 0)
      reported = line.message.find("\"Index\"") != std::string::npos &&
                 line.message.find("\"Upload\"") != std::string::npos &&
                 line.message.find("\"upload instance\"") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The warning does not end the step: the upload is still tried, and its failure is what makes the
// result false.
TEST_F(Reupload, EmptyGraphStillRunsTheUpload) {
  qztest::LogCapture capture;
  EXPECT_FALSE(MigrationStep_3_0_to_3_1::ReuploadInstances(mParts.context()));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "The instance graph seems to be empty."));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Instance ids seems to be invalid"));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Failed to upload class ids (upload)."));
}

// The two rows of node 7 differ only in their link, 0 and 1, and leaf 1 is reached through each of
// them.
TEST_F(Reupload, RepeatedNodeFailsBeforeAnyChange) {
  Sql("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES "
      "(7, 0, 100, 1, 1, 0, 0, 0, 0), (7, 0, 100, 1, 1, 0, 0, 1, 0);"
      "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 7, 200, 1, 1, 1, 0, 2, 1, 0)",
      mDb);
  qztest::LogCapture capture;
  EXPECT_FALSE(MigrationStep_3_0_to_3_1::ReuploadInstances(mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                          "Failed to compute instance classes : instance 1 under parent 7 at "
                          "depth 1 is reached twice"));
  // A successful run adds this column, so its absence shows that the tables were not rebuilt.
  EXPECT_EQ(Sql("SELECT count(*) FROM information_schema.columns WHERE column_name = "
                "'instanceclassid'",
                mDb),
            "0");
}

TEST_F(Reupload, GraphThatCannotBeReadFails) {
  Sql("DROP TABLE \"Metadata\".\"PartsChildsXform\"", mDb);
  qztest::LogCapture capture;
  EXPECT_FALSE(MigrationStep_3_0_to_3_1::ReuploadInstances(mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Failed to retrieve instance graph : "));
}

} // namespace
