// A package's low-definition pack "low_0.bin", written by LiveGenCore's pack
// writer or byte by byte, converted into "ld.ofgeom" and read back by
// LiveGenCore's geometry format driver.

#include "ParcelaTestSupport.h"
#include "QzLogCapture.h"

#include <LiveGenCore/GeometryFormatDriver.h>
#include <qzSceneGraph/qzMeshUtils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kBuild = "qzbuild_lowdef_2230";

// Copies the bytes because the offset in the string need not be aligned for a float. There is no
// bounds check, so the size of the record has to be asserted first.
float FloatAt(const std::string& bytes, std::size_t at) {
  float value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

/// One mesh record as writeLowDefinitionMesh writes it, "" when it refuses.
std::string MeshRecord(qz::qzTriMesh* mesh) {
  qz::qzPointer<qz::qzTriMesh> owner = mesh;
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  std::vector<char> scratch;
  // A refused mesh must leave nothing in the stream, so its checks have to come before the first
  // write. A written record holds at least an id and counts, so "" can stand for a refusal.
  if (!MigrationStep_2_2_to_3_0::writeLowDefinitionMesh(device, *mesh, scratch)) {
    EXPECT_TRUE(bytes.empty()) << "a refused mesh wrote " << bytes.size() << " bytes";
    return "";
  }
  return bytes;
}

/// A pack of version `version` whose entries (offset, size) index `data`
/// placed right after the table.
std::string HandPack(std::uint32_t version, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& table,
                     const std::string& data) {
  // Offsets count from the start of the pack. With 8 bytes of header and 12 per entry, data begins
  // at 20 for one entry and at 32 for two.
  std::string pack = steptest::Words({version, static_cast<std::uint32_t>(table.size())});
  for (const auto& [offset, size] : table) pack += steptest::Words({0, offset, size});
  return pack + data;
}

class LowDefinition : public ::testing::Test {
protected:
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mPgParameters = qzpgtest::Params(steptest::FreshPgDb(kBuild));
    sourceModels(0);
  }
  // PostgreSQL does not drop the database a session is connected to, hence "postgres". FORCE ends
  // sessions still open, such as any held by the pool in mParts, which lives until the fixture is
  // destroyed.
  void TearDown() override { steptest::Sql(std::string("DROP DATABASE \"") + kBuild + "\" WITH (FORCE)", "postgres"); }

  /// `count` source models with low-definition triangles and one without.
  void sourceModels(int count) {
    // The schema is dropped first, so a test can call this again after SetUp. Model 100 has a
    // triangle count of 0 and must not be counted, so create() expects exactly `count` groups.
    std::string sql = "DROP SCHEMA IF EXISTS \"ZeRirAro\" CASCADE; CREATE SCHEMA \"ZeRirAro\"; "
                      "CREATE TABLE \"ZeRirAro\".\"SourceModels\"(source_model_build_id int4, "
                      "lowdef_trlcount int4); INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (100, 0);";
    for (int i = 1; i <= count; ++i)
      sql += "INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (" + std::to_string(i) + ", 4);";
    steptest::Sql(sql, kBuild);
  }
  std::string pack() const { return mScratch.file("low_0.bin"); }
  std::string output() const { return mScratch.file("ld.ofgeom"); }
  bool create(std::uint32_t compression = steptest::kLzma) {
    return mStep.createLowDefinitionFile(mParts.context(), compression);
  }
  /// The uncompressed content written for the pack, "" when it fails.
  std::string convert(unsigned expected, const bool* cancel = nullptr) {
    std::string bytes;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    kv::migration::MigrationContext context(mParts.mPgPool, mParts.mHttpPool, mParts.mParameters,
                                            mParts.mCurrent, cancel);
    // Even a pack without data gives two words, 8 bytes, so "" means failure; bytes already in the
    // device are then thrown away.
    return mStep.convertLowDefinitionPack(context, pack(), expected, device) ? bytes : "";
  }

  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
};

TEST_F(LowDefinition, APackWithoutDataGivesAnEmptyFileAndGoes) {
  steptest::WriteLowPack(mScratch.path(), {{}, {}, {}});
  qztest::LogCapture capture;
  ASSERT_TRUE(create(steptest::kZip));
  EXPECT_FALSE(fs::exists(pack()));
  std::string plain;
  ASSERT_TRUE(steptest::Decompress(output(), steptest::kZip, plain));
  EXPECT_EQ(plain, steptest::Words({2, 0}));
  EXPECT_TRUE(capture.has(qz::DEBUG, "migration", "Starting Low def geometry file creation"));
  EXPECT_TRUE(capture.has(qz::DEBUG, "migration", "Low def geometry file created in "));
}

TEST_F(LowDefinition, EntriesWithMeshesBecomeGroupsReadBackByTheGeometryDriver) {
  // Entries 1 and 3 become groups "1" and "3", named after their place in the pack, while the
  // database holds models 1 and 2. So the number of groups has to match, not the ids. Entry 2 has
  // a container without meshes and gives no group.
  sourceModels(2);
  // Entry 0 has no data, entry 1 two meshes (zlib blocks), entry 2 none,
  // entry 3 one mesh (LZMA blocks).
  steptest::WriteLowPack(
      mScratch.path(),
      {{},
       steptest::QubOf({steptest::FanMesh("1234_a", 5), steptest::FanMesh("0x10_b", 3)},
                       of::ofBuildProperties::CL_Zip),
       steptest::QubOf({}),
       steptest::QubOf({steptest::FanMesh("7_c", 4)})});
  ASSERT_TRUE(create());
  EXPECT_FALSE(fs::exists(pack()));

  std::ifstream file(output(), std::ios::binary);
  qz::qzIoDeviceStdStreamProxy input(&file, nullptr);
  auto decompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(steptest::kLzma, 1u << 20);
  ASSERT_TRUE(decompressor && decompressor->beginDelegation(&input));
  qz::qzPointer<qz::qzNode> root;
  ASSERT_TRUE(of::GeometryFormatDriver().load(*decompressor, nullptr, root));
  ASSERT_EQ(root->getNbChildren(), 2);
  // Mesh names come back as the parsed id and an underscore: "0x10_b" is stored as 16 and read as
  // "16_".
  const struct {
    const char* group;
    std::vector<std::string> meshes;
    std::vector<int> vertices;
  } expected[] = {{"1", {"1234_", "16_"}, {5, 3}}, {"3", {"7_"}, {4}}};
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    auto* node = static_cast<qz::qzNode*>(root->getChild(g));
    EXPECT_EQ(node->GetName(), expected[g].group);
    std::vector<qz::qzTriMesh*> meshes;
    qz::qzMeshUtils::GetMeshes(meshes, node, false);
    ASSERT_EQ(meshes.size(), expected[g].meshes.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
      EXPECT_EQ(meshes[m]->GetName(), expected[g].meshes[m]);
      const qz::qzVertexBuffer& vertices = *meshes[m]->getVertexBuffer();
      ASSERT_EQ(vertices.GetVertexQuantity(), expected[g].vertices[m]);
      const int last = vertices.GetVertexQuantity() - 1;
      // In a fan of n vertices, vertex k has z = 3k, and there are n - 2 triangles. For n = 5 the
      // last vertex is 4 with z 12, and there are 9 indices.
      EXPECT_EQ(vertices.PositionTuple(last)[2], float(3 * last));
      EXPECT_EQ(vertices.NormalTuple(last)[2], 1.0f);
      EXPECT_EQ(meshes[m]->getIndexBuffer()->GetIndexQuantity(), 3 * (expected[g].vertices[m] - 2));
    }
  }
}

TEST_F(LowDefinition, AGroupCountOtherThanTheDatabasesFailsAndKeepsThePack) {
  sourceModels(2);
  steptest::WriteLowPack(mScratch.path(), {{}, steptest::QubOf({steptest::FanMesh("1_a", 3)}), {}});
  // The database expects two groups and the pack yields one. The pack stays, so the conversion can
  // be tried again, while no incomplete output may remain.
  EXPECT_FALSE(create());
  EXPECT_FALSE(fs::exists(output()));
  EXPECT_TRUE(fs::exists(pack()));
  // Without the count: the query's line, and no output either.
  steptest::Sql("DROP TABLE \"ZeRirAro\".\"SourceModels\"", kBuild);
  qztest::LogCapture capture;
  EXPECT_FALSE(create());
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to retrieve conf documents ERROR:"));
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(LowDefinition, MeshIdsAreTheNumberBeforeTheFirstUnderscore) {
  // The base follows the prefix as in C: 0x10 gives 16 and 010 gives 8. The text before the
  // underscore must be a number throughout, so "12x" gives -1, and fit a signed 32-bit integer,
  // for which 2147483648 is one too large. A name without an underscore gives -1, but an empty
  // text before one gives 0.
  const struct {
    const char* name;
    std::int32_t id;
  } cases[] = {{"1234_a", 1234}, {"0x10_a", 16},        {"010_a", 8},  {"abc_1", -1},
               {"abc", -1},      {"_x", 0},             {"", -1},      {"99999999999_a", -1},
               {"-5_a", -5},     {"2147483648_a", -1}, {"12x_a", -1}, {"7_8_9", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = MeshRecord(steptest::FanMesh(c.name, 3));
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(static_cast<std::int32_t>(WordAt(record, 0)), c.id);
  }
}

TEST_F(LowDefinition, MeshRecordsHoldPositionsThenNormalsWhateverTheLayout) {
  // Plain position and normal: the array as it is.
  const std::string plain = MeshRecord(steptest::FanMesh("1_a", 4));
  // A record is the id, the vertex count, 24 bytes per vertex, the index count and 4 bytes per
  // index: 4 + 4 + 96 + 4 + 24 = 132 here. Vertex 3 starts at 8 + 72 = 80, with its position in
  // the first 12 bytes and its normal in the next 12.
  ASSERT_EQ(plain.size(), 4 + 4 + 24 * 4 + 4 + 4 * 6u);
  EXPECT_EQ(WordAt(plain, 4), 4u);
  EXPECT_EQ(FloatAt(plain, 8 + 24 * 3 + 8), 9.0f);  // z of vertex 3
  EXPECT_EQ(FloatAt(plain, 8 + 24 * 3 + 20), 1.0f); // its normal's z
  EXPECT_EQ(WordAt(plain, 8 + 96), 6u);
  EXPECT_EQ(WordAt(plain, 8 + 96 + 4 + 20), 3u); // the last index

  // A blend weight between them and texture coordinates after: interleaved.
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetBlendWeightChannels(1);
  layout.SetNormalChannels(3);
  layout.SetTCoordChannels(0, 2);
  auto* vertices = new qz::qzVertexBuffer(layout, 3);
  // Makes sure that a vertex is larger than position and normal together, so the array cannot be
  // copied as one block and the two have to be picked out per vertex.
  ASSERT_GT(vertices->GetVertexSizeByte(), 24);
  for (int k = 0; k < 3; ++k) {
    float* p = vertices->PositionTuple(k);
    float* n = vertices->NormalTuple(k);
    for (int c = 0; c < 3; ++c) {
      // Positions and normals get opposite signs, for vertex 2 the values 20, 21, 22 and -20, -21,
      // -22, so a mix-up of the two or a wrong stride shows.
      p[c] = float(10 * k + c);
      n[c] = float(-10 * k - c);
    }
  }
  auto* indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) indices->getData()[i] = i;
  auto* mesh = new qz::qzTriMesh(vertices, indices);
  mesh->SetName("3_x");
  const std::string mixed = MeshRecord(mesh);
  ASSERT_EQ(mixed.size(), 4 + 4 + 24 * 3 + 4 + 12u);
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(FloatAt(mixed, 8 + 24 * k + 4 * c), float(10 * k + c));
      EXPECT_EQ(FloatAt(mixed, 8 + 24 * k + 12 + 4 * c), float(-10 * k - c));
    }

  // Unsuitable meshes write nothing.
  EXPECT_EQ(MeshRecord(steptest::FanMesh("1_a", 4, true, qz::qzIndexBuffer::IBT_16)), "");
  EXPECT_EQ(MeshRecord(steptest::FanMesh("1_a", 4, false)), "");
  auto* bare = new qz::qzTriMesh(nullptr, nullptr);
  EXPECT_EQ(MeshRecord(bare), "");
  // A vertex count beyond the array.
  qz::qzTriMesh* lying = steptest::FanMesh("1_a", 4);
  // Five vertices would need 120 bytes where the array has 96, so a writer relying on the count
  // would read past its end.
  lying->getVertexBuffer()->SetVertexQuantity(5);
  EXPECT_EQ(MeshRecord(lying), "");
}

TEST_F(LowDefinition, UnsuitableMeshesFailTheConversion) {
  sourceModels(1);
  for (qz::qzTriMesh* mesh : {steptest::FanMesh("1_a", 4, true, qz::qzIndexBuffer::IBT_16),
                              steptest::FanMesh("1_a", 4, false)}) {
    steptest::WriteLowPack(mScratch.path(), {steptest::QubOf({mesh})});
    EXPECT_FALSE(create());
    EXPECT_TRUE(fs::exists(pack()));
    EXPECT_FALSE(fs::exists(output()));
  }
}

TEST_F(LowDefinition, BrokenPacksAreRefused) {
  const std::vector<char> qub = steptest::QubOf({steptest::FanMesh("1_a", 3)});
  const std::string entry(qub.begin(), qub.end());
  const std::uint32_t first = 8 + 12 * 2;
  // The table beyond the file claims 0x40000000 entries; times 12 that is 3 * 2^32, which wraps to
  // 0 in 32 bits and would then seem to fit. In the case out of order, the second entry begins one
  // byte into the first.
  const struct {
    const char* name;
    std::string bytes;
    const char* line; // WARNING; null: none
  } cases[] = {
      {"version 2", HandPack(2, {{first, std::uint32_t(entry.size())}}, entry),
       "Invalid pack file version "},
      {"no version", "\x03", "Invalid pack file version "},
      {"no count", steptest::Words({3}), "Fail to read entry count "},
      {"a table beyond the file", steptest::Words({3, 0x40000000u}), "Fail to read header entries "},
      {"entries out of order",
       HandPack(3, {{first + 0, std::uint32_t(entry.size())}, {first + 1, 1}}, entry), nullptr},
      {"an entry beyond the file", HandPack(3, {{first, 0xFFFFFF00u}, {0, 0}}, entry), nullptr},
      {"an entry that is no container", HandPack(3, {{first, 4}, {0, 0}}, "QUBX"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::WriteFile(pack(), c.bytes);
    qztest::LogCapture capture;
    EXPECT_EQ(convert(1), "");
    if (c.line) {
      EXPECT_TRUE(capture.has(qz::WARNING, "", std::string(c.line) + pack()));
    } else {
      // Refusals without a line of their own must log nothing at all, at whatever level.
      EXPECT_TRUE(capture.lines().empty());
    }
  }
  fs::remove(pack());
  qztest::LogCapture capture;
  EXPECT_EQ(convert(0), "");
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to open " + pack()));
}

TEST_F(LowDefinition, EveryCutOfAPackFailsCleanly) {
  const std::vector<char> qub = steptest::QubOf({steptest::FanMesh("1_a", 3)});
  const std::string entry(qub.begin(), qub.end());
  const std::string whole = HandPack(3, {{20, std::uint32_t(entry.size())}}, entry);
  steptest::WriteFile(pack(), whole);
  // The whole pack has to convert first; otherwise the failures below would prove nothing about
  // the cuts.
  ASSERT_NE(convert(1), "");
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    steptest::WriteFile(pack(), whole.substr(0, length));
    EXPECT_EQ(convert(1), "");
  }
}

TEST_F(LowDefinition, AFullDiskFailsAndKeepsThePack) {
  sourceModels(1);
  steptest::WriteLowPack(mScratch.path(), {steptest::QubOf({steptest::FanMesh("1_a", 3)})});
  fs::create_symlink("/dev/full", output());
  qztest::LogCapture capture;
  EXPECT_FALSE(create(steptest::kRaw));
  EXPECT_TRUE(fs::exists(pack()));
  // exists() on the path itself would follow the link to /dev/full, which is there in any case;
  // symlink_status looks at the link, and that must be gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(output())));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Visibler file conversion failed : files are corrupted"));
}

TEST_F(LowDefinition, ACancelStopsAfterTheEntry) {
  steptest::WriteLowPack(mScratch.path(), {steptest::QubOf({steptest::FanMesh("1_a", 3)})});
  const bool cancel = true;
  // The flag is set before the start, and the result looks the same as a failure. Without a flag
  // the same pack converts, so the cancel alone stopped it.
  EXPECT_EQ(convert(1, &cancel), "");
  EXPECT_NE(convert(1), "");
}

} // namespace
