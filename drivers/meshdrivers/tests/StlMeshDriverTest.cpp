/*
 * Checks the binary STL exporter byte by byte: header, triangle count, records, colour words,
 * refusals and failures. Most tests build a small scene tree with makeMesh and under, export it
 * into a string through save, and take the result apart with u32, f32 and record. The failure
 * cases and the last test also export to real paths, where a full disk, a size limit or a second
 * reader comes into play. The readers do no bounds checks, so a test has to establish the size or
 * count before it picks records out of the bytes.
 */
#include "MeshDriversTestSupport.h"
#include "QzFullDisk.h"

#include <qzMeshDrivers/StlMeshDriver.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qz::StlMeshDriver;
using qztest::makeMesh;
using qztest::tPoints;
using tObjects = qz::qzCoreMeshDriver::tObjects;
using V = Wm4::Vector3<float>;

// With no saved pointer the export is expected to succeed and a failure is reported here. A test
// that expects failure passes the pointer and judges the result itself. Either way the bytes
// written so far come back.
std::string save(const tObjects& objects, bool* saved = nullptr, qz::qzProgressNotifierInterface* notifier = nullptr) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  const bool result = StlMeshDriver().saveMeshes(objects, device, notifier, {}, false);
  if (saved) *saved = result;
  else EXPECT_TRUE(result);
  return bytes;
}

// The root comes back as a counted pointer. In calls such as save({under({}).get()}) that
// temporary lives until the end of the full expression, so the tree outlasts the export.
qz::qzPointer<qz::qzNode> under(const std::vector<qz::qzPointer<qz::qzGeometry>>& meshes) {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  for (const auto& mesh : meshes) root->attachChild(mesh);
  return root;
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Little-endian: the highest byte is taken first and shifted up by the later ones. The cast to
  // an unsigned byte keeps values from 0x80 up from being sign-extended over the bits already
  // gathered.
  for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}
float f32(const std::string& bytes, std::size_t at) {
  const std::uint32_t bits = u32(bytes, at);
  float value;
  // Copying the bits reinterprets them as a float without breaking the aliasing rules.
  std::memcpy(&value, &bits, 4);
  return value;
}

/// The record of triangle t as 12 floats (normal, three corners) and its word.
struct Record {
  std::vector<float> values;
  std::uint16_t word;
};
Record record(const std::string& bytes, std::size_t t) {
  // 80 bytes of header and 4 of count come first, then 50 bytes per triangle: 12 floats and a
  // 16-bit word at offset 48. Triangle 1 therefore starts at 134.
  const std::size_t at = 84 + 50 * t;
  Record r{{}, std::uint16_t(std::uint8_t(bytes[at + 48]) | std::uint8_t(bytes[at + 49]) << 8)};
  for (std::size_t i = 0; i < 12; ++i) r.values.push_back(f32(bytes, at + 4 * i));
  return r;
}

// Counter-clockwise seen from +z, so its normal is (0, 0, 1). Its smallest corner is (1, 1, 1)
// rather than the origin, so a missing shift shows in the records.
const tPoints kTriangle{V(1, 1, 1), V(2, 1, 1), V(1, 2, 1)};

TEST(StlMeshDriver, AnEmptyTreeIsTheHeaderAndACountOfZero) {
  const std::string bytes = save({under({}).get()});
  ASSERT_EQ(bytes.size(), 84u);
  const std::string text = StlMeshDriver::kHeaderText;
  EXPECT_EQ(bytes.substr(0, text.size()), text);
  // The rest of the 80 bytes is filled with blanks, not zeros.
  EXPECT_EQ(bytes.substr(text.size(), 80 - text.size()), std::string(80 - text.size(), ' '));
  EXPECT_EQ(u32(bytes, 80), 0u);
}

TEST(StlMeshDriver, TrianglesAreMovedToTheOriginWithUnitNormals) {
  const float red[3] = {1, 0, 0};
  const struct Case {
    const char* what;
    tPoints points;
    std::vector<int> indices;
    std::vector<std::vector<float>> records;
  } cases[] = {
      {"one triangle", kTriangle, {0, 1, 2}, {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}},
      {"turned the other way", kTriangle, {0, 2, 1}, {{0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0}}},
      {"a degenerate one", {V(3, 4, 5), V(3, 4, 5), V(4, 4, 5)}, {0, 1, 2}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}}},
      // Triangles naming no vertex are left out, and not counted.
      {"indices past the vertices", kTriangle, {0, 1, 2, 0, 1, 3, 2, 1, 0}, {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
                                                                             {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Holds the file of the 32-bit pass, which must run first for the comparison in the 16-bit
    // pass to mean anything.
    std::string twin;
    for (const bool shortIndices : {false, true}) {
      const std::string bytes = save({under({makeMesh(c.points, c.indices, shortIndices, red)}).get()});
      // Fatal on mismatch, since record would otherwise read past the end. The case with nine
      // indices loses the triangle 0, 1, 3, as only vertices 0 to 2 exist, and gives 84 + 2 * 50 =
      // 184 bytes.
      ASSERT_EQ(bytes.size(), 84 + 50 * c.records.size());
      EXPECT_EQ(u32(bytes, 80), c.records.size());
      for (std::size_t t = 0; t < c.records.size(); ++t) {
        EXPECT_EQ(record(bytes, t).values, c.records[t]) << t;
        // Pure red fills the lowest five bits.
        EXPECT_EQ(record(bytes, t).word, 0x001F);
      }
      // 16-bit indices give the very same file.
      if (shortIndices) EXPECT_EQ(bytes, twin);
      twin = bytes;
    }
  }
}

TEST(StlMeshDriver, WorldPlacementsAndTheSmallestCornerOfAllMeshes) {
  qz::qzPointer<qz::qzGeometry> near = makeMesh(kTriangle, {0, 1, 2});
  qz::qzPointer<qz::qzGeometry> far = makeMesh(kTriangle, {0, 1, 2});
  qz::qzPointer<qz::qzNode> group = new qz::qzNode();
  group->editLocalTransform(true).SetTranslate(V(10, -5, 2));
  group->attachChild(far);
  qz::qzPointer<qz::qzNode> root = under({near});
  root->attachChild(group);
  const std::string bytes = save({root.get()});
  ASSERT_EQ(u32(bytes, 80), 2u);
  // The smallest corner is (1, -4, 1): the near triangle at (1,1,1) moves by
  // (-1, 4, -1), the far one lies at (11, -4, 3).
  EXPECT_EQ(record(bytes, 0).values, (std::vector<float>{0, 0, 1, 0, 5, 0, 1, 5, 0, 0, 6, 0}));
  EXPECT_EQ(record(bytes, 1).values, (std::vector<float>{0, 0, 1, 10, 0, 2, 11, 0, 2, 10, 1, 2}));
}

TEST(StlMeshDriver, ColourWords) {
  // Five bits per channel, red lowest, then green, then blue. Values are clamped to 0..1 and
  // scaled by 31 with the fraction cut: 0.5 gives 15, 0.99 gives 30, 2 gives 31 and -1 gives 0.
  // Both rows with a red of 0 expect 14 in the red bits, so black is 14 and stays distinct from
  // the 0 of a mesh without material.
  const struct {
    float r, g, b;
    std::uint16_t word;
  } cases[] = {{1, 0, 0, 0x001F}, {1, 1, 1, 0x7FFF}, {0, 0, 0, 14}, {0, 0, 1, 0x7C0E}, {0.5f, 0.5f, 0.5f, 0x3DEF},
               {2, -1, 0.99f, 0x781F}};
  for (const auto& c : cases) {
    EXPECT_EQ(StlMeshDriver::colorWord(c.r, c.g, c.b), c.word) << c.r << " " << c.g << " " << c.b;
  }
  // A mesh without a material writes 0.
  EXPECT_EQ(record(save({under({makeMesh(kTriangle, {0, 1, 2})}).get()}), 0).word, 0);
}

TEST(StlMeshDriver, WhatIsRefusedAndWhatFails) {
  const qz::qzPointer<qz::qzNode> root = under({makeMesh(kTriangle, {0, 1, 2})});
  const qz::qzPointer<qz::qzMaterialState> notSpatial = new qz::qzMaterialState();
  // In order: no object, more than one object, an object that is no spatial, and a null pointer.
  // Each must fail before a single byte reaches the device.
  const tObjects refused[] = {{}, {root.get(), root.get()}, {notSpatial.get()}, {nullptr}};
  for (const tObjects& objects : refused) {
    // Starts as true so that the check below can only pass if the driver answered false.
    bool saved = true;
    EXPECT_EQ(save(objects, &saved), "");
    EXPECT_FALSE(saved);
  }

  // A cancelled export is no file.
  qz::qzProgressNotifier notifier;
  notifier.cancelJob();
  bool saved = true;
  save({root.get()}, &saved, &notifier);
  EXPECT_FALSE(saved);

  // A buffer that cannot be brought back into memory.
  qz::qzPointer<qz::qzGeometry> lost = makeMesh(kTriangle, {0, 1, 2});
  // Drops the vertex data from main memory; the assertion after it makes sure that the export
  // really meets a buffer without data.
  lost->getVertexBuffer()->deleteCPUDataNow(true);
  ASSERT_FALSE(lost->getVertexBuffer()->isCPUResident());
  save({under({lost}).get()}, &saved);
  EXPECT_FALSE(saved);

  // A full disk, at once or after the header.
  const StlMeshDriver driver;
  qztest::FullDevice full;
  EXPECT_FALSE(driver.saveMeshes({root.get()}, full.path(), nullptr, {}, false));
  EXPECT_TRUE(full.isIntact());
  qztest::ScopedTempDir dir;
  {
    // 100 lies between the 84 bytes of header and count and the 134 of the whole file, so the
    // write breaks off inside the record. The block ends the limit before the later saves, the
    // last of which must succeed.
    const qztest::ScopedFileSizeLimit limit(100);
    EXPECT_FALSE(driver.saveMeshes({root.get()}, dir.file("cut.stl"), nullptr, {}, false));
  }
  EXPECT_FALSE(driver.saveMeshes({root.get()}, dir.file("missing/x.stl"), nullptr, {}, false));
  ASSERT_TRUE(driver.saveMeshes({root.get()}, dir.file("x.stl"), nullptr, {}, false));
  EXPECT_EQ(qztest::readFile(dir.file("x.stl")).size(), 134u);

  // The extension is matched case-sensitively, and even "stl" is refused for loading.
  EXPECT_EQ(driver.canSave("stl", {}), qz::qzCoreMeshDriver::PREFERRED_HANDLER);
  EXPECT_EQ(driver.canSave("STL", {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
  EXPECT_EQ(driver.canLoad({nullptr, "stl"}, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
}

/// The package's binary spider, loaded by assimp, saved by us, read back by
/// assimp: the same triangles, moved to the origin. Its files do not load
/// through our driver, which only writes.
TEST(StlMeshDriver, APackageModelSurvivesTheExportAsAnotherReaderSeesIt) {
  const std::string source = QZ_ASSIMP_MODELS "/STL/Spider_binary.stl";
  const StlMeshDriver driver;
  qz::qzCoreMeshDriver::tObjects none;
  qz::qzCatalog<qz::qzImage> images("images");
  for (const char* name : {"/STL/Spider_binary.stl", "/STL/Spider_ascii.stl", "/STL/Wuson.stl"}) {
    const std::string path = std::string(QZ_ASSIMP_MODELS) + name;
    EXPECT_FALSE(driver.loadMeshes(none, path, nullptr, {}, images)) << name;
    std::string bytes = qztest::readFile(path);
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    EXPECT_FALSE(driver.loadMeshes(none, device, nullptr, {}, images)) << name;
  }
  EXPECT_TRUE(none.empty());

  Assimp::Importer in;
  // Flags of 0 ask for no post-processing, so vertices are neither joined nor reordered before the
  // comparison.
  const aiScene* original = in.ReadFile(source, 0);
  ASSERT_NE(original, nullptr) << in.GetErrorString();
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  std::vector<V> corners;
  // Tracks the smallest coordinate per axis over all meshes together, because the exporter moves
  // the whole tree by one common offset.
  float minimum[3] = {1e30f, 1e30f, 1e30f};
  for (unsigned m = 0; m < original->mNumMeshes; ++m) {
    const aiMesh* mesh = original->mMeshes[m];
    tPoints points;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      points.emplace_back(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
      for (int axis = 0; axis < 3; ++axis) minimum[axis] = std::min(minimum[axis], points.back()[axis]);
    }
    std::vector<int> indices;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
      for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
        indices.push_back(int(mesh->mFaces[f].mIndices[k]));
        // Corners are listed per index, not per vertex, which matches the STL layout where each
        // triangle carries its own three corners.
        corners.push_back(points[mesh->mFaces[f].mIndices[k]]);
      }
    root->attachChild(makeMesh(points, indices));
  }
  // Guards against an empty or tiny model, with which the comparison at the end would prove
  // little.
  ASSERT_GT(corners.size(), 3000u);

  qztest::ScopedTempDir dir;
  ASSERT_TRUE(driver.saveMeshes({root.get()}, dir.file("spider.stl"), nullptr, {}, false));
  Assimp::Importer back;
  const aiScene* written = back.ReadFile(dir.file("spider.stl"), 0);
  ASSERT_NE(written, nullptr) << back.GetErrorString();
  std::vector<V> read;
  for (unsigned m = 0; m < written->mNumMeshes; ++m)
    for (unsigned v = 0; v < written->mMeshes[m]->mNumVertices; ++v) {
      const aiVector3D& p = written->mMeshes[m]->mVertices[v];
      read.emplace_back(p.x, p.y, p.z);
    }
  // The corners are compared by position in the list, so both the number of triangles and their
  // order must survive the export.
  ASSERT_EQ(read.size(), corners.size());
  for (std::size_t i = 0; i < read.size(); ++i)
    for (int axis = 0; axis < 3; ++axis)
      ASSERT_FLOAT_EQ(read[i][axis], corners[i][axis] - minimum[axis]) << i;
}

} // namespace
