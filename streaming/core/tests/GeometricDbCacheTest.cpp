/*
 * Checks the geometry cache, its direct database client and the visibler loader against
 * hand-written table files and synthetic PostgreSQL builds. Small binary tables are written to a
 * temporary folder and loaded, then damaged or cut short to see the load refused. The database
 * tests turn a SynthBuild into SQL, create it through BuildDatabase, and compare what is read back
 * with what SynthBuild computes for the same id. For the cache the path is rows, dumped table
 * files, loaded cache, queries; the last test compares the dumped bytes themselves. Geometry rows
 * are placed by id, so a missing id still occupies a zero row.
 */
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofGeometricDbClient.h>
#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofVisiblersPerSource.h>
#include <LiveGenCore/ofVoxelGroup.h>

#include "BuildDatabase.h"
#include "QzLogCapture.h"
#include "PgTestCluster.h"
#include "QzTestSupport.h"
#include "SynthBuild.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>

namespace {

using livegentest::BuildDatabase;
using of::ofGeometricDbCache;
using qztest::LogCapture;

// Copies each value's memory as it stands, so the bytes follow the host's byte order. The expected
// dumps in the byte-exact test are built the same way.
std::string words(std::initializer_list<std::uint32_t> values) {
  std::string bytes;
  for (std::uint32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  // Opening for output truncates, so a damaged table replaces the whole earlier file. The
  // temporary stream closes at the end of this statement, which puts the bytes on disk before a
  // load reads them.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Two geometries (1 and 3) of one source model; one material.
void writeTinyTables(const std::string& folder, std::uint32_t n = 3, std::uint32_t k = 1,
                     std::uint32_t pairFirst = 0, std::uint32_t model = 1) {
  // The header is the version 5, the highest geometry id and a further word, followed by 32 bytes
  // for the overall box and the two diagonal limits. The parameter n changes the header alone:
  // three rows follow whatever it says, so n = 4 promises one row more than the file holds.
  std::string aabb = words({5, n, 2}) + std::string(32, '\0');
  for (std::uint32_t id = 1; id <= 3; ++id) {
    std::string row(24, '\0');
    const float v = float(id);
    for (int c = 0; c < 6; ++c) std::memcpy(&row[std::size_t(4 * c)], &v, 4);
    // A row is 32 bytes: six box floats, the source model's build id and the diagonal. Id 2 gets a
    // zero row rather than none, since leaving it out would move geometry 3 into its place.
    aabb += id == 2 ? std::string(32, '\0') : row + words({model}) + std::string(4, '\0');
  }
  writeFile(folder + "/AABBAndIdsTable.bin", aabb);
  // Each transform takes 48 bytes, that is twelve floats, and the hole at id 2 has one too.
  writeFile(folder + "/XFormsTable.bin", words({5}) + std::string(48 * 3, '\x01'));
  writeFile(folder + "/SourceModelsTable.bin", words({5, 1, 77, 6, 4, 2}));
  // After the header come k's 15-byte record and one pair for the source model, count first and
  // then the start in the id list, which here is the single id 1. With pairFirst = 5 the pair
  // points past that one-element list.
  writeFile(folder + "/MaterialsTable.bin", words({5, k, 1}) + std::string(15, '\x09') + words({1, pairFirst, 1}));
}

} // namespace

TEST(GeometricDbCache, NeutralAnswersWhenEmpty) {
  ofGeometricDbCache cache;
  EXPECT_TRUE(cache.loadGeometricDbCache(""));
  EXPECT_FALSE(cache.isValid());
  Wm4::Vector3<float> min, max;
  // For an id the cache does not have, the box is inverted, from +infinity to -infinity, so
  // merging it into another box by min and max changes nothing.
  cache.getBBox(1, min, max);
  EXPECT_EQ(min[0], INFINITY);
  EXPECT_EQ(max[2], -INFINITY);
  Wm4::Box3<float> box;
  EXPECT_FALSE(cache.getGeometricInstanceAABB({0}, box));
  EXPECT_EQ(box.Extent[0], 1);
  std::vector<std::uint8_t> material;
  cache.getMaterialData(1, material);
  EXPECT_EQ(material, of::ofMirror::DbDefaultMaterial());
  EXPECT_FALSE(ofGeometricDbCache::SrcModelWithInstancesIterator(cache).isNext());
}

TEST(GeometricDbCache, LoadsTablesAndRefusesDamagedOnes) {
  qztest::ScopedTempDir folder;
  writeTinyTables(folder.path());
  ofGeometricDbCache cache;
  ASSERT_TRUE(cache.loadGeometricDbCache(folder.path()));
  EXPECT_EQ(cache.getMaxGeomId(), 3u);
  EXPECT_EQ(cache.getSourceModelBuildId(3), 1u);
  EXPECT_EQ(cache.getSourceModelBuildId(2), 0u);
  EXPECT_EQ(cache.getSourceModelBuildId(4), 0u); // above the maximum: neutral
  EXPECT_EQ(cache.getSourceModelICount(1), 6u);
  EXPECT_EQ(cache.getMaterialBuildIdOfSourceModel(1, 0), 1u);
  // Source model 1 lists one material, so index 1 is past its end and yields 0, the value that
  // stands for no material.
  EXPECT_EQ(cache.getMaterialBuildIdOfSourceModel(1, 1), 0u);
  Wm4::Box3<float> box;
  ASSERT_TRUE(cache.getGeometricInstanceAABB({1, 3}, box));
  // Both corners of box 1 lie at 1 and those of box 3 at 3, so the union runs from 1 to 3 and its
  // centre is 2.
  EXPECT_FLOAT_EQ(box.Center[0], 2);
  ofGeometricDbCache::SrcModelWithInstancesIterator it(cache);
  ASSERT_TRUE(it.isNext());
  EXPECT_EQ(it.getInstances(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(it.getInstances(9).empty());
  EXPECT_FALSE((++it).isNext());

  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::string line;
  };
  // Each entry spoils one thing in otherwise good tables. The counts of 0xFFFFFFFF matter because
  // adding one for slot 0 wraps to 0 in 32 bits, and a size check done in that width would pass.
  // Build id 2 is refused because the source-model table ends at 1.
  const Case cases[] = {
      {"version 4", [](const std::string& f) { writeFile(f + "/XFormsTable.bin", words({4})); }, "Bad file version "},
      {"short file", [](const std::string& f) { writeTinyTables(f, 4); }, "stream error "},
      {"no materials", [](const std::string& f) { writeTinyTables(f, 3, 0); }, "Bad max material id "},
      {"huge geometry count", [](const std::string& f) { writeTinyTables(f, 0xFFFFFFFF); }, "stream error "},
      {"huge material count", [](const std::string& f) { writeTinyTables(f, 3, 0xFFFFFFFF); }, "stream error "},
      {"list outside the ids", [](const std::string& f) { writeTinyTables(f, 3, 1, 5); }, "stream error "},
      {"build id above M", [](const std::string& f) { writeTinyTables(f, 3, 1, 0, 2); }, "stream error "},
      {"missing file", [](const std::string& f) { std::remove((f + "/MaterialsTable.bin").c_str()); }, "Fail to open "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores all four tables first, as the damage of the previous case is still in the folder.
    writeTinyTables(folder.path());
    c.damage(folder.path());
    LogCapture log;
    EXPECT_FALSE(cache.loadGeometricDbCache(folder.path()));
    // The same cache object is used throughout and was loaded successfully before the loop, so the
    // first case also shows that a failed load drops the earlier contents instead of keeping them.
    EXPECT_FALSE(cache.isValid());
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line)) << c.line;
    EXPECT_EQ(cache.getSourceModelBuildId(1), 0u);
  }
}

TEST(GeometricDbCache, EveryTruncatedTableFileIsRefused) {
  qztest::ScopedTempDir folder;
  for (const std::string* name :
       {&ofGeometricDbCache::sFileNameAABBAndIdsTable, &ofGeometricDbCache::sFileNameXFormsTable,
        &ofGeometricDbCache::sFileNameSourceModelsTable, &ofGeometricDbCache::sFileNameMaterialsTable}) {
    // Rewrites the full set, because the table handled in the previous round was left one byte
    // short.
    writeTinyTables(folder.path());
    const std::string path = folder.file(*name);
    std::ifstream file(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(whole.empty());
    // Tries each proper prefix, from the empty file to one byte missing, so cuts fall inside words
    // as well as on row boundaries. The tables have 140, 148, 24 and 39 bytes, which makes 351
    // loads.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE(*name + " cut at " + std::to_string(length));
      writeFile(path, whole.substr(0, length));
      ofGeometricDbCache cache;
      LogCapture log;
      EXPECT_FALSE(cache.loadGeometricDbCache(folder.path()));
      EXPECT_FALSE(cache.isValid());
      ASSERT_FALSE(log.lines().empty());
      EXPECT_EQ(log.lines().back().type, qz::CRITICAL);
      // The message has to name the shortened file; otherwise a refusal caused by another table
      // would pass unnoticed.
      EXPECT_NE(log.lines().back().message.find(path), std::string::npos) << log.lines().back().message;
    }
  }
}

TEST(GeometricDbCache, DumpOfASyntheticBuildAgreesWithItsRows) {
  livegentest::SynthBuild synth;
  // A box left NULL has the diagonal 0.
  BuildDatabase db(synth.sql() +
                   "UPDATE \"ZeRirAro\".\"Geometries\" SET obb = NULL WHERE geom_id = 2;");
  qztest::ScopedTempDir folder;
  bool cancel = false;
  ASSERT_TRUE(ofGeometricDbCache::DumpDBTablesUtf8(db.connection(), folder.path(), cancel));
  ofGeometricDbCache cache;
  {
    LogCapture log;
    ASSERT_TRUE(cache.loadGeometricDbCache(folder.path()));
    // 1001 geometry rows of 80 bytes, 51 source-model rows of 16 + 8 bytes,
    // 21 material records and 76 listed material ids: 81923 bytes.
    const std::regex line("GeometricDbCache init in ([0-9]+(d|h|m|s|ms) )*[0-9]+(d|h|m|s|ms), use 80kB of memory");
    // The sum 81923 / 1024 comes to 80 whole kB. The 80 bytes per geometry are a 32-byte box row
    // plus a 48-byte transform, and the row counts are one above the highest id because slot 0 is
    // held as well.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].qualifier, "memory");
    EXPECT_TRUE(std::regex_match(log.lines()[0].message, line)) << log.lines()[0].message;
  }
  EXPECT_EQ(cache.getMaxGeomId(), 1000u);
  EXPECT_EQ(cache.getMaxSourceModelBuildId(), synth.sourceModels);
  EXPECT_EQ(cache.getMaxMaterialBuildId(), synth.materials);
  std::vector<std::uint32_t> all;
  std::vector<std::uint8_t> xform;
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    SCOPED_TRACE(i);
    Wm4::Vector3<float> min, max;
    cache.getBBox(i, min, max);
    // A hole below the highest id reads its zero row, so its box is 0 and not the inverted
    // infinite box that an empty cache returns.
    if (!synth.present(i)) {
      EXPECT_EQ(cache.getSourceModelBuildId(i), 0u);
      EXPECT_EQ(max[0], 0);
      continue;
    }
    all.push_back(i);
    EXPECT_EQ(cache.getSourceModelBuildId(i), synth.modelOf(i));
    EXPECT_EQ(min[1], synth.boxMin(i));
    EXPECT_EQ(max[2], synth.boxMin(i) + 1);
    cache.getXForm(i, xform);
    float x = 0;
    std::memcpy(&x, xform.data(), 4);
    EXPECT_EQ(x, float(i));
  }
  std::vector<float> diagonals;
  // Covers a real diagonal, a NULL box and the id 0; the latter two both give 0.
  cache.getOBBDiagonalSquared({1, 2, 0}, diagonals);
  EXPECT_EQ(diagonals, (std::vector<float>{synth.diagonal(1), 0, 0}));
  float lo = 0, hi = 0;
  cache.getOBBDiagonalSquaredLimits(lo, hi);
  // The lower limit is 0 because of geometry 2's NULL box, which counts as a diagonal of 0. Holes
  // do not count: in the byte-exact test id 2 is missing and the lower limit is still that of
  // geometry 1.
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, synth.diagonal(199));
  EXPECT_EQ(cache.getDMUAABB().Center[0], (1.0f + 1001.0f) / 2);

  std::vector<of::SourceModelBuildIdInfo> infos;
  ASSERT_TRUE(cache.getSourceModelTableData(infos));
  // The vector is indexed by build id, so it has one slot more than there are source models.
  ASSERT_EQ(infos.size(), synth.sourceModels + 1);
  EXPECT_EQ(infos[7].mSourceModelId, livegentest::SynthBuild::sourceModelId(7));
  EXPECT_EQ(infos[7].mHighDefVersion, 1u);
  std::uint32_t v = 0, idx = 0;
  ASSERT_TRUE(cache.getSourceModel_Vertex_Index_Count(7, v, idx));
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(idx, 21u);

  std::vector<std::uint32_t> materials;
  cache.getMaterialBuildIdOfSourceModel(3, materials);
  EXPECT_EQ(materials, (std::vector<std::uint32_t>{4, 5}));
  cache.getMaterialBuildIdOfSourceModel(4, materials);
  // The vector still held {4, 5} from the call before, so this also shows that the output is
  // cleared for a model without materials.
  EXPECT_TRUE(materials.empty());
  std::vector<std::uint8_t> record;
  cache.getMaterialData(7, record);
  EXPECT_EQ(record, std::vector<std::uint8_t>(15, 7));
  // Both ids lie within the range 1 to 20 and still get the default record, so callers cannot take
  // an id in range as proof of a stored material.
  for (std::uint32_t fallback : {5u, 6u}) {
    cache.getMaterialData(fallback, record);
    EXPECT_EQ(record, of::ofMirror::DbDefaultMaterial()) << fallback;
  }

  std::size_t walked = 0;
  for (ofGeometricDbCache::SrcModelWithInstancesIterator it(cache); it.isNext(); ++it) {
    for (std::uint32_t geom : it.getInstances()) EXPECT_EQ(synth.modelOf(geom), it.getSourceModelBuildId());
    walked += it.getInstances().size();
  }
  // Together with the model check inside the loop, the equal totals show that the iterator reaches
  // as many geometries as the build has, holes left out.
  EXPECT_EQ(walked, all.size());

  cancel = true;
  LogCapture log;
  EXPECT_FALSE(ofGeometricDbCache::DumpDBTablesUtf8(db.connection(), folder.path(), cancel));
  // Cancelling makes the dump return false like a failure, but it must not be logged as CRITICAL.
  for (const auto& line : log.lines()) EXPECT_NE(line.type, qz::CRITICAL) << line.message;
}

TEST(GeometricDbCache, DumpRefusesRowsThatWouldShiftTheTables) {
  livegentest::SynthBuild synth;
  synth.geometries = 20;
  synth.sourceModels = 3;
  struct Damage {
    const char* sql;
    const char* line = nullptr; // the CRITICAL line, where a test holds it
  };
  // Places in the tables follow from ids, so a repeated id or one outside the range would move the
  // rows after it. Here build id 2 appears twice, and materials are listed for models 0 and 4 when
  // only 1 to 3 exist. The expected 60 bytes of a box are 15 floats: centre, three axes and three
  // extents.
  const Damage damages[] = {
      {"INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (2, 5002, 0, 0, 0, '{}');"},
      {"INSERT INTO \"ZeRirAro\".\"SourceModelsMaterials\" VALUES (0, ARRAY[1]);"},
      {"INSERT INTO \"ZeRirAro\".\"SourceModelsMaterials\" VALUES (4, ARRAY[1]);"},
      // Negative ids sort first and read as ids near 2^32.
      {"INSERT INTO \"ZeRirAro\".\"Geometries\" SELECT -1, xform, aabb, obb, source_model_id FROM "
       "\"ZeRirAro\".\"Geometries\" LIMIT 1;"},
      {"INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (-1, 9999, 0, 0, 0, '{}');"},
      {"INSERT INTO \"ZeRirAro\".\"Materials\" VALUES (-1, NULL);"},
      // A box that the database's function refuses as well.
      {"UPDATE \"ZeRirAro\".\"Geometries\" SET obb = substring(obb FROM 1 FOR 59) "
       "WHERE geom_id = 3;",
       "Can't get Full Geometries table Invalid obb: 59 bytes, 60 expected (geometry 3)"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.sql);
    // A new database for each entry keeps the damages from adding up.
    BuildDatabase db(synth.sql() + damage.sql);
    qztest::ScopedTempDir folder;
    bool cancel = false;
    LogCapture log;
    EXPECT_FALSE(ofGeometricDbCache::DumpDBTablesUtf8(db.connection(), folder.path(), cancel));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().type, qz::CRITICAL);
    if (damage.line) EXPECT_EQ(log.lines().back().message, damage.line);
  }
}

TEST(VisiblersPerSource, LoadsGroupsAndSkipsModelsWithout) {
  livegentest::SynthBuild synth;
  synth.geometries = 4;
  synth.sourceModels = 4;
  synth.visiblers = true;
  synth.visiblerHoleEvery = 2; // models 2 and 4 have none of their own
  // Model 2 gets two groups of 3 and 2 centres; model 4 stays without.
  ofVisibler::VoxelGroup three, two;
  three.mAxes[0] = Wm4::Vector3<float>::UNIT_X;
  three.mExtents[0] = 2;
  three.mCenters = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  two.mCenters = {{4, 0, 0}, {5, 0, 0}};
  std::string arrays;
  for (const auto* group : {&three, &two}) {
    std::vector<char> bytes;
    group->toByteArray(bytes);
    static const char* digits = "0123456789abcdef";
    std::string hex = "'\\x";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would shift to a negative
    // index into digits.
    for (unsigned char b : bytes) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    arrays += (arrays.empty() ? "" : ",") + hex + "'::bytea";
  }
  // The table is keyed by source model id, while the loaded map is keyed by build id, so this row
  // turns up under 2.
  BuildDatabase db(synth.sql() + "INSERT INTO \"ZeRirAroGeneration\".\"SourceModelsVisiblers\" VALUES (" +
                   std::to_string(livegentest::SynthBuild::sourceModelId(2)) + ", ARRAY[" + arrays + "]);");
  qz::pg::qzPostgreSynchronousBinaryQuery query(db.connection());
  ofVisibler::ofVisiblersPerSource visiblers;
  ASSERT_TRUE(visiblers.loadFromPg(query));
  const auto& loaded = visiblers.getSourceVisiblers();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.count(4), 0u);
  const auto& entry = loaded.at(2);
  // The groups are flattened in array order into one box per centre: boxes 0 to 2 come from the
  // first group, 3 and 4 from the second. Box 3 having extent 0 shows that the first group's
  // extent of 2 is not carried over.
  ASSERT_EQ(entry.mBoxes.size(), 5u);
  EXPECT_EQ(entry.mBoxes[4].Center[0], 5);
  EXPECT_EQ(entry.mBoxes[0].Extent[0], 2);
  EXPECT_EQ(entry.mBoxes[3].Extent[0], 0);
  for (std::uint32_t b : {1u, 3u}) {
    SCOPED_TRACE(b);
    const auto& boxes = loaded.at(b).mBoxes;
    ASSERT_EQ(boxes.size(), livegentest::SynthBuild::voxelCount(b));
    for (std::uint32_t c = 0; c < boxes.size(); ++c) {
      EXPECT_EQ(boxes[c].Center, Wm4::Vector3<float>(float(b), float(c), 0));
      EXPECT_EQ(boxes[c].Axis[1], Wm4::Vector3<float>::UNIT_Y);
      EXPECT_EQ(boxes[c].Extent[2], 1.5f);
    }
  }
}

TEST(GeometricDbClient, AnswersFromTheBuildDatabase) {
  livegentest::SynthBuild synth;
  synth.geometries = 30;
  synth.sourceModels = 4;
  BuildDatabase db(synth.sql() + "CREATE TABLE \"ZeRirAro\".\"Empty\" (x int4);"
                                 "UPDATE \"ZeRirAro\".\"Geometries\" SET xform = substring(xform from 1 for 47)"
                                 " WHERE geom_id = 2;");
  qz::pg::qzPostgreConnectionParameters params = qzpgtest::Params(qzpgtest::Unique("livegen"));
  of::ofGeometricDbClient client(params);
  ASSERT_TRUE(client.isValid()) << client.getLastError();
  of::ofBuildProperties properties;
  ASSERT_TRUE(client.getAllBuildProperties(properties));
  EXPECT_EQ(properties.getBuildId(), "b42");
  EXPECT_EQ(client.getMaxGeomId(), 30u);
  EXPECT_EQ(client.getMaxSourceModelBuildId(), 4u);
  // 30 geometries less the holes at 7, 14, 21, 28 over 4 source models.
  EXPECT_EQ(client.getMaxInstancePerSourceModel(), 7u);
  // Starts with the wrong size on purpose: the call must shrink 9 entries to 5, the highest build
  // id plus slot 0, which stays zero.
  std::vector<of::SourceModelBuildIdInfo> list(9);
  std::uint32_t m = 0;
  ASSERT_TRUE(client.getSourceModelIdList(list, m));
  EXPECT_EQ(m, 4u);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[3].mSourceModelId, livegentest::SynthBuild::sourceModelId(3));
  EXPECT_EQ(list[0].mSourceModelId, 0u);

  qz::qzGenericTransformation<float> transform;
  ASSERT_TRUE(client.getTransform(3, transform));
  EXPECT_EQ(transform.GetTranslate()[0], 3);
  EXPECT_TRUE(client.isValid());

  struct Case {
    std::uint32_t id;
    const char* error;
  };
  // Geometry 7 is a hole and has no row; geometry 2 has a transform of 47 bytes instead of 48. The
  // two give different errors.
  for (const Case& c : {Case{7, "Fail to retrieve xform"}, Case{2, "Fail to retrieve xform, invalid buffer"}}) {
    // A failed getTransform leaves the client invalid, so each case needs its own.
    of::ofGeometricDbClient fresh(params);
    EXPECT_FALSE(fresh.getTransform(c.id, transform));
    // The variable still held the translation of geometry 3 when the first case began, so a
    // failure has to reset it to identity.
    EXPECT_TRUE(transform.IsIdentity());
    EXPECT_EQ(fresh.getLastError(), c.error);
    EXPECT_FALSE(fresh.isValid());
  }

  qz::pg::qzPostgreSynchronousBinaryQuery query(client.editConnection());
  ASSERT_TRUE(query.execSynchronous("DELETE FROM \"ZeRirAro\".\"Geometries\""));
  // The client reported 30 before the rows were deleted, so the maximum is queried anew rather
  // than remembered.
  EXPECT_EQ(client.getMaxGeomId(), 0u); // NULL maximum
  EXPECT_TRUE(client.isValid());
  ASSERT_TRUE(query.execSynchronous("INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (-1, 1, 0, 0, 0, '{}')"));
  EXPECT_FALSE(client.getSourceModelIdList(list, m));
  // Unlike a failed getTransform, a refused id list does not invalidate the client.
  EXPECT_TRUE(client.isValid());
}

TEST(GeometricDbClient, RefusedConnection) {
  qz::pg::qzPostgreConnectionParameters params = qzpgtest::Params();
  params.mPort = 1;
  // The constructor does not throw when the connection fails; callers learn of it from isValid and
  // getLastError.
  of::ofGeometricDbClient client(params);
  EXPECT_FALSE(client.isValid());
  EXPECT_EQ(client.getLastError(), "Fail to open DB connection");
}

TEST(GeometricDbCache, ThreeGeometryDumpIsByteExact) {
  livegentest::SynthBuild synth;
  synth.geometries = 3;
  synth.holeEvery = 2; // ids 1 and 3, both of source model 2
  synth.sourceModels = 2;
  synth.materials = 2;
  BuildDatabase db(synth.sql());
  qztest::ScopedTempDir folder;
  bool cancel = false;
  ASSERT_TRUE(ofGeometricDbCache::DumpDBTablesUtf8(db.connection(), folder.path(), cancel));
  auto floats = [](std::initializer_list<float> values) {
    std::string bytes;
    for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
  };
  auto readAll = [&](const std::string& name) {
    std::ifstream file(folder.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const float first = synth.diagonal(1), last = synth.diagonal(3);
  // The overall box spans 1 to 4, as geometry i reaches from i to i + 1 and the last id is 3. Then
  // come the diagonal limits and the rows by id, with 32 zero bytes for the missing geometry 2.
  EXPECT_EQ(readAll("AABBAndIdsTable.bin"), words({5, 3, 2}) + floats({1, 1, 1, 4, 4, 4, first, last}) +
                                                floats({1, 1, 1, 2, 2, 2}) + words({2}) + floats({first}) +
                                                std::string(32, '\0') + floats({3, 3, 3, 4, 4, 4}) + words({2}) +
                                                floats({last}));
  EXPECT_EQ(readAll("XFormsTable.bin"), words({5}) + floats({1}) + std::string(44, '\0') + std::string(48, '\0') +
                                            floats({3}) + std::string(44, '\0'));
  // Each row begins with the source model id, followed by the index count, 3 for model 1 and 6 for
  // model 2. Slot 0 is not written to the file.
  EXPECT_EQ(readAll("SourceModelsTable.bin"), words({5, 2, 5001, 3, 1, 1, 5002, 6, 2, 2}));
  // After the two records come the pairs (2, 0) and (2, 2), count before start, and then the id
  // list 2, 1, 1, 2. Model 1 therefore has materials 2 and 1, and model 2 has 1 and 2.
  EXPECT_EQ(readAll("MaterialsTable.bin"), words({5, 2, 2}) + std::string(15, '\x01') + std::string(15, '\x02') +
                                               words({2, 0, 2, 2, 2, 1, 1, 2}));
}
