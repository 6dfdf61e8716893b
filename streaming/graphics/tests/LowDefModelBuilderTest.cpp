#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include "../src/ofLowDefBake.h"
#include "LiveGenTestSupport.h"
#include "LowDefSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <LiveGenCore/ofNumberParse.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

std::mutex gSyncMutex;
/// Told, under the mutex, the path of every descriptor fsync is called on.
std::function<void(const std::string&)> gOnSync;

} // namespace

/// The program's fsync, which the libraries' calls reach: a spy, not a fake.
/// Every call goes on to the C library's fsync; while a test listens, it is
/// told the path of the descriptor first.
extern "C" int fsync(int fd) {
  using tFsync = int (*)(int);
  static const auto next = reinterpret_cast<tFsync>(::dlsym(RTLD_NEXT, "fsync"));
  {
    const std::lock_guard<std::mutex> lock(gSyncMutex);
    if (gOnSync) {
      char path[4096];
      const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
      gOnSync(size > 0 ? std::string(path, std::size_t(size)) : std::string());
    }
  }
  return next ? next(fd) : -1;
}

namespace {

using namespace graphicstest;
using of::ofBuildProperties;
using of::ofLowDefModelBuilder;

/// A build folder with its tables, "ld.ofgeom" and the raw container
/// driver that writes (and reads back) "lowDef.qub".
class LowDefBuild {
public:
  LowDefBuild(const std::vector<std::uint32_t>& models, std::uint32_t sourceModels,
              const std::vector<CoarseNode>& nodes, const char* compression = "Raw",
              const std::vector<std::array<float, 12>>& placements = {},
              const std::vector<std::uint32_t>& materials = {})
      : properties(propertiesWith(compression)),
        driver(of::UniversalQebDriver::Compressors |
                                                        of::UniversalQebDriver::DeCompressors) {
    std::filesystem::create_directories(temp.file("b"));
    writeBuildTables(temp.path(), models, sourceModels, placements, materials);
    EXPECT_TRUE(cache.loadGeometricDbCache(temp.path()));
    writeLowDef(compressed(ofgeomBytes(nodes), properties.getCompressionMethod()));
    driver.configureUniversalDriver(ofBuildProperties::CL_Raw, {}, {});
  }

  void writeLowDef(const std::string& bytes) const {
    std::ofstream(temp.file("ld.ofgeom"), std::ios::binary | std::ios::trunc) << bytes;
  }

  bool bake(ofLowDefModelBuilder& builder, std::uint32_t format = 0, bool cancel = false) {
    return builder.buildLowDefGemetricModelUtf8(temp.file("ld.ofgeom"), driver.editMeshDriver(),
                                                temp.file("b/lowDef.qub"), format, cancel);
  }

  /// The objects of "lowDef.qub".
  qz::qzCoreMeshDriver::tObjects readBack() {
    qz::qzCoreMeshDriver::tObjects objects;
    qz::qzCatalog<qz::qzImage> images("images");
    EXPECT_TRUE(driver.editMeshDriver()->loadMeshes(objects, temp.file("b/lowDef.qub"), nullptr, {}, images));
    return objects;
  }

  qz::qzGeometry* bakedGeometry() {
    objects = readBack();
    if (objects.size() != 1 || !objects.front() || !objects.front()->IsDerived(qz::qzGeometry::TYPE))
      return nullptr;
    return static_cast<qz::qzGeometry*>(objects.front().get());
  }

  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  ofBuildProperties properties;
  of::UniversalQebDriver driver;
  qz::qzCoreMeshDriver::tObjects objects;
};

std::array<float, 12> placement(float tx, float ty, float tz, std::array<float, 9> m = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
  return {tx, ty, tz, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
}

float tcoord0(const qz::qzVertexBuffer& v, int k) {
  float value;
  std::memcpy(&value, v.getDataByte() + std::size_t(k * v.GetVertexSizeByte() + v.GetAttributes().GetTCoordOffsetByte(0)),
              4);
  return value;
}

TEST(LowDefModelBuilder, ABakeThatCannotBeSavedWholeFailsAndLeavesNoFile) {
  LowDefBuild build({1}, 1, {{1, {triangleMesh()}}});
  // The file is written under its part name first: a link to /dev/full
  // there opens, and its writes fail as on a full disk.
  const std::string path = build.temp.file("b/lowDef.qub");
  ASSERT_EQ(::symlink("/dev/full", (path + ".part").c_str()), 0);
  ofLowDefModelBuilder builder(build.cache, build.properties);
  qztest::LogCapture log;
  EXPECT_FALSE(build.bake(builder));
  EXPECT_EQ(builder.getLastError(), "fail to save low def geometric model");
  // What failed and why, not only that the save did.
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "writing " + path + ".part failed: No space left on device"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Saving 3 vertices and 3 indices to " + path + " failed"));
  // Neither a half file under the final name nor the part is left.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::is_symlink(path + ".part"));
}

// The bytes reach the disk under the part name, before the rename, and the
// rename before the save returns: one sync of the file, one of its folder.
TEST(LowDefModelBuilder, TheSaveSyncsThePartFileThenItsFolder) {
  LowDefBuild build({1}, 1, {{1, {triangleMesh()}}});
  const std::string folder = std::filesystem::canonical(build.temp.file("b")).string();
  std::vector<std::pair<std::string, bool>> synced; // the path, whether the output had its name
  const auto listen = [&](std::function<void(const std::string&)> onSync) {
    const std::lock_guard<std::mutex> lock(gSyncMutex);
    gOnSync = std::move(onSync);
  };
  listen([&](const std::string& path) { synced.emplace_back(path, std::filesystem::exists(folder + "/lowDef.qub")); });
  ofLowDefModelBuilder builder(build.cache, build.properties);
  const bool baked = build.bake(builder);
  listen(nullptr);
  ASSERT_TRUE(baked) << builder.getLastError();
  EXPECT_EQ(synced, (std::vector<std::pair<std::string, bool>>{{folder + "/lowDef.qub.part", false}, {folder, true}}));
}

TEST(LowDefModelBuilder, PlacesACopyOfTheCoarseMeshAtEveryInstance) {
  // Geometries 1 and 2 of source model 1 (2 mirrored by x -> -x), 3 of
  // source model 2 (a quad), 4 a hole; Zip-compressed as a build sends it.
  CoarseMesh quad{0, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2, 0, 2, 3}};
  LowDefBuild build({1, 1, 2, 0}, 2, {{1, {triangleMesh()}}, {2, {quad}}}, "Zip",
                    {placement(10, 0, 0), placement(0, 5, 0, {-1, 0, 0, 0, 1, 0, 0, 0, 1}),
                     placement(0, 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}), placement(0, 0, 0)},
                    {7, 9});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  qztest::LogCapture log;
  ASSERT_TRUE(build.bake(builder)) << builder.getLastError();
  EXPECT_TRUE(log.has(qz::DEBUG, "ofgeom", "LowDefModelBuilder instanciate in "));
  EXPECT_TRUE(log.has(qz::DEBUG, "ofgeom", "LowDefModelBuilder bake in "));

  qz::qzGeometry* baked = build.bakedGeometry();
  ASSERT_NE(baked, nullptr);
  const qz::qzVertexBuffer& v = *baked->getVertexBuffer();
  const qz::qzIndexBuffer& i = *baked->getIndexBuffer();
  ASSERT_EQ(v.GetVertexQuantity(), 3 + 3 + 4) << "the sum over instances of their coarse vertices";
  ASSERT_EQ(i.GetIndexQuantity(), 3 + 3 + 6);
  ASSERT_EQ(i.GetIndexType(), qz::qzIndexBuffer::IBT_32);
  const std::vector<int> indices(i.getData(), i.getData() + i.GetIndexQuantity());
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 5, 4, 6, 7, 8, 6, 8, 9}))
      << "only the mirrored instance has its second and third index swapped";
  struct Expected { int vertex; float x, y, z, nx, ny, fog, material; };
  for (const Expected& e : {Expected{1, 11, 0, 0, 0, 0, 1, 7}, Expected{4, -1, 5, 0, 0, 0, 2, 7},
                            Expected{7, 0, 1, 0, 0, 1, 3, 9}}) {
    SCOPED_TRACE(e.vertex);
    EXPECT_FLOAT_EQ(v.Position3(e.vertex).X(), e.x);
    EXPECT_FLOAT_EQ(v.Position3(e.vertex).Y(), e.y);
    EXPECT_FLOAT_EQ(v.Position3(e.vertex).Z(), e.z);
    EXPECT_FLOAT_EQ(v.Normal3(e.vertex).X(), e.nx);
    EXPECT_FLOAT_EQ(v.Normal3(e.vertex).Y(), e.ny);
    EXPECT_FLOAT_EQ(v.Fog1(e.vertex), e.fog);
    EXPECT_FLOAT_EQ(tcoord0(v, e.vertex), e.material);
  }

  // The geometry manager reads the file back as the build's model.
  of::ofVisualStateTable table(nullptr);
  of::ofGeometryManager manager(table, 0);
  ASSERT_TRUE(manager.setDMU(build.cache, buildAt(build.temp.path()), true));
  ASSERT_NE(manager.getLowDefModel(), nullptr);
  EXPECT_EQ(manager.getLowDefModel()->GetName(), "LowDefModel");
  EXPECT_EQ(manager.getLowDefModel()->getVertexBuffer()->GetVertexQuantity(), 10);
}

// The builder hands over the model it saved, so that the viewer need not
// read back the file it has just written: the same layout and bytes as the
// file's, in both drawing formats, a mirrored placement included.
TEST(LowDefModelBuilder, TheSavedModelHandedOverIsTheFilesModel) {
  for (const std::uint32_t format : {0u, 2u}) {
    SCOPED_TRACE(format);
    CoarseMesh quad{0, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2, 0, 2, 3}};
    LowDefBuild build({1, 2, 1}, 2, {{1, {triangleMesh()}}, {2, {quad}}}, "Zip",
                      {placement(10, 0, 0), placement(0, 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}),
                       placement(0, 5, 0, {-1, 0, 0, 0, 1, 0, 0, 0, 1})},
                      {7, 70001});
    ofLowDefModelBuilder builder(build.cache, build.properties);
    ASSERT_TRUE(build.bake(builder, format)) << builder.getLastError();
    const qz::qzPointer<qz::qzGeometry> saved = builder.takeSavedModel();
    ASSERT_NE(saved.get(), nullptr);
    EXPECT_EQ(builder.takeSavedModel().get(), nullptr) << "handed over once";
    const qz::qzGeometry* file = build.bakedGeometry();
    ASSERT_NE(file, nullptr);
    const qz::qzVertexBuffer& mine = *saved->getVertexBuffer();
    const qz::qzVertexBuffer& read = *file->getVertexBuffer();
    ASSERT_TRUE(mine.GetAttributes() == read.GetAttributes());
    ASSERT_EQ(mine.GetVertexQuantity(), read.GetVertexQuantity());
    EXPECT_EQ(std::memcmp(mine.getDataByte(), read.getDataByte(),
                          std::size_t(read.GetVertexQuantity()) * std::size_t(read.GetVertexSizeByte())),
              0);
    const qz::qzIndexBuffer& mineIndices = *saved->getIndexBuffer();
    const qz::qzIndexBuffer& readIndices = *file->getIndexBuffer();
    ASSERT_EQ(mineIndices.GetIndexType(), readIndices.GetIndexType());
    ASSERT_EQ(mineIndices.GetIndexQuantity(), readIndices.GetIndexQuantity());
    EXPECT_TRUE(std::equal(mineIndices.getData(), mineIndices.getData() + mineIndices.GetIndexQuantity(),
                           readIndices.getData()));

    // The geometry manager takes it as the build's model without the file.
    std::filesystem::remove(build.temp.file("b/lowDef.qub"));
    of::ofVisualStateTable table(nullptr);
    of::ofGeometryManager manager(table, 0);
    ASSERT_TRUE(manager.setDMU(build.cache, buildAt(build.temp.path()), true, saved.get()));
    EXPECT_EQ(manager.getLowDefModel(), saved.get());
    EXPECT_EQ(manager.getLowDefModel()->GetName(), "LowDefModel");
  }

  // Nothing to hand over after a build without instances or a failed save.
  LowDefBuild empty({0, 0}, 1, {{1, {triangleMesh()}}});
  ofLowDefModelBuilder builder(empty.cache, empty.properties);
  ASSERT_TRUE(empty.bake(builder));
  EXPECT_EQ(builder.takeSavedModel().get(), nullptr);
  LowDefBuild one({1}, 1, {{1, {triangleMesh()}}});
  ofLowDefModelBuilder failing(one.cache, one.properties);
  ASSERT_TRUE(one.bake(failing));
  EXPECT_FALSE(failing.buildLowDefGemetricModelUtf8(one.temp.file("ld.ofgeom"), one.driver.editMeshDriver(),
                                                    one.temp.file("no/such/folder/lowDef.qub"), 0, false));
  EXPECT_EQ(failing.takeSavedModel().get(), nullptr) << "the earlier build's model is not the file's";
}

// The two-step build hands on a model of its own over the baked buffers
// before the save: no array is copied, the file holds what the one-step
// build writes (the same size: the container keys its links by object
// address, so the bytes of two saves differ there alone) and the saved
// model is the baked one, whose buffers the shared model reads.
TEST(LowDefModelBuilder, AModelSharedBeforeTheSaveReadsTheBuffersTheFileHolds) {
  CoarseMesh quad{0, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2, 0, 2, 3}};
  LowDefBuild build({1, 2, 1}, 2, {{1, {triangleMesh()}}, {2, {quad}}}, "Zip",
                    {placement(10, 0, 0), placement(0, 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}), placement(0, 5, 0)},
                    {7, 70001});
  const std::string path = build.temp.file("b/lowDef.qub");
  const auto fileBytes = [&] {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  ofLowDefModelBuilder oneStep(build.cache, build.properties);
  ASSERT_TRUE(build.bake(oneStep, 2)) << oneStep.getLastError();
  const std::size_t expected = fileBytes().size();
  std::filesystem::remove(path);

  ofLowDefModelBuilder builder(build.cache, build.properties);
  EXPECT_FALSE(builder.saveBakedModelUtf8(build.driver.editMeshDriver(), path));
  EXPECT_EQ(builder.getLastError(), "no baked low def geometric model to save");
  ASSERT_TRUE(builder.bakeLowDefGeometricModelUtf8(build.temp.file("ld.ofgeom"), 2, false));
  EXPECT_FALSE(std::filesystem::exists(path)) << "the bake writes no file";
  const qz::qzPointer<qz::qzGeometry> shared = builder.shareBakedModel();
  ASSERT_NE(shared.get(), nullptr);
  const qz::qzPointer<qz::qzObject> baked = builder.getBakedModel();
  ASSERT_NE(baked.get(), shared.get()) << "a model object of its own";
  qz::qzBoundingVolume fresh;
  fresh.computeFromData(shared->getVertexBuffer().get());
  ASSERT_TRUE(fresh.isValid());
  EXPECT_EQ(std::memcmp(&fresh, &shared->getModelBound(), sizeof(fresh)), 0) << "the bound of its own buffers";

  ASSERT_TRUE(builder.saveBakedModelUtf8(build.driver.editMeshDriver(), path));
  EXPECT_EQ(fileBytes().size(), expected);
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  const qz::qzPointer<qz::qzGeometry> saved = builder.takeSavedModel();
  ASSERT_EQ(saved.get(), baked.get());
  EXPECT_EQ(saved->getVertexBuffer().get(), shared->getVertexBuffer().get()) << "no array copied";
  EXPECT_EQ(saved->getIndexBuffer().get(), shared->getIndexBuffer().get());
  const qz::qzGeometry* file = build.bakedGeometry();
  ASSERT_NE(file, nullptr);
  const qz::qzVertexBuffer& vertices = *shared->getVertexBuffer();
  const std::size_t vertexBytes = std::size_t(vertices.GetVertexQuantity()) * std::size_t(vertices.GetVertexSizeByte());
  ASSERT_EQ(file->getVertexBuffer()->GetVertexQuantity(), vertices.GetVertexQuantity());
  EXPECT_EQ(std::memcmp(file->getVertexBuffer()->getDataByte(), vertices.getDataByte(), vertexBytes), 0);
  EXPECT_EQ(builder.shareBakedModel().get(), nullptr) << "the save gave the baked model up";

  // A build without instances bakes an empty node: nothing shared, a file all the same.
  LowDefBuild empty({0, 0}, 1, {{1, {triangleMesh()}}});
  ofLowDefModelBuilder none(empty.cache, empty.properties);
  ASSERT_TRUE(none.bakeLowDefGeometricModelUtf8(empty.temp.file("ld.ofgeom"), 0, false));
  EXPECT_EQ(none.shareBakedModel().get(), nullptr);
  EXPECT_TRUE(none.saveBakedModelUtf8(empty.driver.editMeshDriver(), empty.temp.file("b/lowDef.qub")));
  EXPECT_GT(std::filesystem::file_size(empty.temp.file("b/lowDef.qub")), 0u);
}

// The save runs on a thread of its own while the viewer reads the shared
// buffers: an upload to video memory makes a handler of each, which reads
// what the buffer records of its file. The save (to a stream without a
// file name) writes nothing there.
TEST(LowDefModelBuilder, TheSaveWritesNothingIntoTheBuffersThatAnotherThreadReads) {
  LowDefBuild build({1, 1}, 1, {{1, {triangleMesh()}}}, "Zip", {placement(0, 0, 0), placement(4, 0, 0)});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  ASSERT_TRUE(builder.bakeLowDefGeometricModelUtf8(build.temp.file("ld.ofgeom"), 0, false));
  qz::qzPointer<qz::qzGeometry> shared = builder.shareBakedModel();
  ASSERT_NE(shared.get(), nullptr);
  const qz::qzVertexBuffer& vertices = *shared->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *shared->getIndexBuffer();
  const std::uint64_t offsets[2] = {vertices.getStreamOffset(), indices.getStreamOffset()};

  std::atomic<bool> saving{true};
  bool saved = false;
  std::thread save([&] {
    saved = builder.saveBakedModelUtf8(build.driver.editMeshDriver(), build.temp.file("b/lowDef.qub"));
    saving = false;
  });
  std::uint64_t sum = 0;
  do {
    for (const qz::qzDynamicLoadingResource* buffer : {static_cast<const qz::qzDynamicLoadingResource*>(&vertices),
                                                       static_cast<const qz::qzDynamicLoadingResource*>(&indices)})
      delete buffer->createHandler();
    for (int k = 0; k < vertices.GetVertexQuantity(); ++k) sum += std::uint64_t(vertices.Position3(k)[0] != 0.0f);
  } while (saving);
  save.join();
  ASSERT_TRUE(saved) << builder.getLastError();
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(vertices.getStreamOffset(), offsets[0]);
  EXPECT_EQ(indices.getStreamOffset(), offsets[1]);
  EXPECT_TRUE(vertices.getResourceFilePath().empty());
  // The viewer lets its model go once the save is done; the file is whole.
  shared = nullptr;
  const qz::qzGeometry* file = build.bakedGeometry();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getVertexBuffer()->GetVertexQuantity(), 6);
}

TEST(LowDefModelBuilder, CompactFormatKeepsTheLow16BitsOfTheMaterial) {
  LowDefBuild build({1}, 1, {{1, {triangleMesh()}}}, "Raw", {}, {70000});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  ASSERT_TRUE(build.bake(builder, 2)) << builder.getLastError();
  qz::qzGeometry* baked = build.bakedGeometry();
  ASSERT_NE(baked, nullptr);
  const qz::qzVertexBuffer& v = *baked->getVertexBuffer();
  const auto& layout = v.GetAttributes();
  ASSERT_FALSE(layout.HasTCoord(0));
  std::uint16_t material = 0;
  std::memcpy(&material, v.getDataByte() + layout.GetUserUShortOffsetByte(1), 2);
  EXPECT_EQ(material, 4464);
  EXPECT_FLOAT_EQ(v.Fog1(2), 1.f);
}

TEST(LowDefModelBuilder, ABuildWithoutInstancesWritesOneEmptyNode) {
  LowDefBuild build({0, 0}, 1, {{1, {triangleMesh()}}});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  ASSERT_TRUE(build.bake(builder));
  const auto objects = build.readBack();
  ASSERT_EQ(objects.size(), 1u);
  ASSERT_TRUE(objects.front()->IsDerived(qz::qzNode::TYPE));
  EXPECT_EQ(static_cast<qz::qzNode*>(objects.front().get())->getNbChildren(), 0);
}

TEST(LowDefModelBuilder, FailuresAndTheLastError) {
  LowDefBuild build({1}, 1, {{1, {triangleMesh()}}});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  EXPECT_TRUE(build.bake(builder, 0, true) == false);
  EXPECT_EQ(builder.getLastError(), "") << "a cancel says nothing";

  // A node id at the list count (the largest source model build id + 1).
  build.writeLowDef(ofgeomBytes({{2, {triangleMesh()}}}));
  EXPECT_FALSE(build.bake(builder));
  EXPECT_EQ(builder.getLastError(), "Invalid source model build id");
  EXPECT_FALSE(build.bake(builder, 0, true));
  EXPECT_EQ(builder.getLastError(), "Invalid source model build id") << "a cancel keeps the previous text";

  // A broken stream fails the load, which leaves the text alone.
  const std::string good = ofgeomBytes({{1, {triangleMesh()}}});
  build.writeLowDef(good.substr(0, good.size() - 3));
  EXPECT_FALSE(build.bake(builder));
  EXPECT_EQ(builder.getLastError(), "Invalid source model build id");

  build.writeLowDef(good);
  EXPECT_TRUE(build.bake(builder));
  EXPECT_EQ(builder.getLastError(), "Invalid source model build id") << "a success never clears it";

  EXPECT_FALSE(builder.buildLowDefGemetricModelUtf8(build.temp.file("none.ofgeom"), build.driver.editMeshDriver(),
                                                    build.temp.file("b/lowDef.qub"), 0, false));
  EXPECT_EQ(builder.getLastError(), "Fail to open file " + build.temp.file("none.ofgeom"));
  qztest::LogCapture log;
  EXPECT_FALSE(builder.buildLowDefGemetricModelUtf8(build.temp.file("ld.ofgeom"), build.driver.editMeshDriver(),
                                                    build.temp.file("no/such/folder/lowDef.qub"), 0, false));
  EXPECT_EQ(builder.getLastError(), "fail to save low def geometric model");
  EXPECT_TRUE(log.has(qz::CRITICAL, "",
                      "cannot open " + build.temp.file("no/such/folder/lowDef.qub.part") +
                          " for writing: No such file or directory"));

  // Zip-compressed bytes read as LZMA cannot even start.
  LowDefBuild lzma({1}, 1, {{1, {triangleMesh()}}}, "Zip");
  const ofBuildProperties lzmaProperties = propertiesWith("Lzma");
  ofLowDefModelBuilder other(lzma.cache, lzmaProperties);
  EXPECT_FALSE(lzma.bake(other));
}

// Many placements of one coarse mesh make a joined model past what one
// buffer can hold: refused before anything of that size is allocated.
TEST(LowDefModelBuilder, AModelPastOneBufferIsRefused) {
  CoarseMesh wide{0, std::vector<std::array<float, 6>>(1 << 16, {0, 0, 0, 0, 0, 1}), {0, 1, 2}};
  struct Case {
    const char* name;
    std::uint32_t placements;
  };
  const Case cases[] = {
      {"the vertex bytes pass 2^31 - 1", 4096},
      {"the vertex count passes 2^31 - 1", 32769},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LowDefBuild build(std::vector<std::uint32_t>(c.placements, 1), 1, {{1, {wide}}});
    ofLowDefModelBuilder builder(build.cache, build.properties);
    EXPECT_FALSE(build.bake(builder));
    EXPECT_EQ(builder.getLastError(), "low def model too large");
  }
  // Two placements of the same mesh are an ordinary bake.
  LowDefBuild build(std::vector<std::uint32_t>(2, 1), 1, {{1, {wide}}});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  ASSERT_TRUE(build.bake(builder));
  qz::qzGeometry* baked = build.bakedGeometry();
  ASSERT_NE(baked, nullptr);
  EXPECT_EQ(baked->getVertexBuffer()->GetVertexQuantity(), 2 << 16);
}

TEST(LowDefModelBuilder, EveryTruncatedLowDefinitionFileFailsCleanly) {
  const std::string good = ofgeomBytes({{1, {triangleMesh(), triangleMesh()}}, {2, {triangleMesh()}}});
  LowDefBuild build({1, 2}, 2, {});
  ofLowDefModelBuilder builder(build.cache, build.properties);
  for (std::size_t length = 0; length < good.size(); ++length) {
    build.writeLowDef(good.substr(0, length));
    EXPECT_FALSE(build.bake(builder)) << length;
  }
  build.writeLowDef(good);
  EXPECT_TRUE(build.bake(builder));
}

TEST(LowDefModelBuilder, ParentNamesAsSourceModelBuildIds) {
  struct Case { const char* name; std::uint32_t id; };
  for (const Case& c : {Case{"12", 12}, Case{"0x0C", 12}, Case{"014", 12}, Case{"12a", 0}, Case{"-1", 0},
                        Case{"", 0}, Case{"4294967295", 4294967295u}, Case{"4294967296", 0},
                        Case{"99999999999999999999", 0}, Case{"0x", 0}})
    EXPECT_EQ(of::impl::ParseSourceModelBuildId(c.name), c.id) << c.name;
}

TEST(LowDefModelBuilder, JoinedCountsAreSummedIn64Bits) {
  // 4097 meshes over one buffer of 2^20 vertices: 2^32 + 2^20 vertices,
  // which a 32-bit sum would take for 2^20 and then overrun.
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> shared = new qz::qzVertexBuffer(positions, 1 << 20);
  qz::qzPointer<qz::qzIndexBuffer> none = new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32);
  std::vector<of::impl::JoinPiece> pieces(4097, {shared.get(), none.get(), nullptr});
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
  EXPECT_EQ(of::impl::JoinBuffers(pieces, vertices, indices), of::impl::JoinResult::TooLarge);
  EXPECT_EQ(vertices.get(), nullptr);

  // Layouts that differ, and an index past its own mesh.
  qz::qzAttributes other = positions;
  other.SetFogChannels(1);
  qz::qzPointer<qz::qzIndexBuffer> three = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  qz::qzPointer<qz::qzVertexBuffer> small = new qz::qzVertexBuffer(positions, 3);
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes = {new qz::qzTriMesh(small.get(), three.get()), nullptr,
            new qz::qzTriMesh(new qz::qzVertexBuffer(other, 3), three.get())};
  EXPECT_EQ(of::impl::ConcatenateTriMeshes(meshes, vertices, indices), of::impl::JoinResult::Mismatch);
  three->getData()[2] = 3;
  meshes.pop_back();
  EXPECT_EQ(of::impl::ConcatenateTriMeshes(meshes, vertices, indices), of::impl::JoinResult::Mismatch);
  three->getData()[2] = 2;
  meshes.push_back(new qz::qzTriMesh(small.get(), three.get()));
  ASSERT_EQ(of::impl::ConcatenateTriMeshes(meshes, vertices, indices), of::impl::JoinResult::Joined);
  EXPECT_EQ(vertices->GetVertexQuantity(), 6);
  EXPECT_EQ(indices->getData()[5], 5);
  EXPECT_EQ(of::impl::ConcatenateTriMeshes({}, vertices, indices), of::impl::JoinResult::Empty);
}

// The instances are placed in chunks of a few thousand, on the process's
// pool when it has one: every copy lands where one pass in order puts it.
// Two source models whose geometries interleave, every third instance
// mirrored, over several chunks of the first model.
TEST(LowDefModelBuilder, ManyInstancesLandWhereTheirCountsPlaceThem) {
  // The system library in full mode has the pool.
  struct FullSystem {
    FullSystem() { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
    ~FullSystem() { qz::terminateQzSystem(); }
  } system;
  ASSERT_NE(qz::concurrent::FindConcurrentPool(), nullptr);
  CoarseMesh quad{0, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2, 0, 2, 3}};
  constexpr std::uint32_t kGeometries = 9001;
  std::vector<std::uint32_t> models;
  std::vector<std::array<float, 12>> placements;
  for (std::uint32_t g = 1; g <= kGeometries; ++g) {
    models.push_back(g % 4 == 0 ? 2 : 1);
    placements.push_back(g % 3 == 0 ? placement(float(g), 0, 0, {-1, 0, 0, 0, 1, 0, 0, 0, 1}) : placement(float(g), 0, 0));
  }
  LowDefBuild build(models, 2, {{1, {triangleMesh()}}, {2, {quad}}}, "Raw", placements);
  ofLowDefModelBuilder builder(build.cache, build.properties);
  ASSERT_TRUE(build.bake(builder)) << builder.getLastError();
  qz::qzGeometry* baked = build.bakedGeometry();
  ASSERT_NE(baked, nullptr);
  const qz::qzVertexBuffer& v = *baked->getVertexBuffer();
  const qz::qzIndexBuffer& i = *baked->getIndexBuffer();

  // Source model 1's instances first, in geometry order, then model 2's.
  std::vector<int> expectedIndices;
  std::vector<float> expectedFog, expectedX;
  for (const std::uint32_t model : {1u, 2u}) {
    const CoarseMesh& mesh = model == 1 ? triangleMesh() : quad;
    for (std::uint32_t g = 1; g <= kGeometries; ++g) {
      if (models[g - 1] != model) continue;
      const int base = int(expectedFog.size());
      const bool mirrored = g % 3 == 0;
      for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
        const std::size_t swapped = mirrored && k % 3 != 0 ? (k % 3 == 1 ? k + 1 : k - 1) : k;
        expectedIndices.push_back(base + int(mesh.indices[swapped]));
      }
      for (const auto& vertex : mesh.vertices) {
        expectedFog.push_back(float(g));
        expectedX.push_back(float(g) + (mirrored ? -vertex[0] : vertex[0]));
      }
    }
  }
  ASSERT_EQ(v.GetVertexQuantity(), int(expectedFog.size()));
  ASSERT_EQ(i.GetIndexQuantity(), int(expectedIndices.size()));
  EXPECT_TRUE(std::equal(expectedIndices.begin(), expectedIndices.end(), i.getData()));
  for (int k = 0; k < v.GetVertexQuantity(); ++k) {
    ASSERT_EQ(v.Fog1(k), expectedFog[std::size_t(k)]) << k;
    ASSERT_EQ(v.Position3(k).X(), expectedX[std::size_t(k)]) << k;
  }
}

TEST(LowDefModelBuilder, IdsBeyondExactFloatsAreStoredRounded) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  qz::qzVertexBuffer source(layout, 1);
  qz::qzVertexBuffer placed(layout, 1);
  EXPECT_FALSE(of::impl::PlaceInstance(source, {}, 16777217u, placed.getDataByte()));
  EXPECT_EQ(placed.Fog1(0), 16777216.f) << "rounded to the nearest float";
}

} // namespace
