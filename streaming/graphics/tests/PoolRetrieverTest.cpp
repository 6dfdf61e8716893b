/*
 * Sets up build folders with a sibling source model pool and checks how the retriever names, reads
 * and refuses pool files. A build gives the retriever its folder and properties, from which it
 * forms the pool folder; a build id then selects a source model and version, and so a file. Slaves
 * made from a master answer from the build that the master was given, so the build has to be
 * announced first. The remaining tests cover prefetching and listing visibler sets, which need no
 * build.
 */
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>

#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <qzSceneGraph/qzSpatial.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ofLoader::GeometricDataRetrieverInterface;
using ofLoader::GeometricDataRetrieverPoolImplementation;

// The project id and mirror version go into the JSON unescaped, so they must not contain quotes or
// backslashes. Together they name the pool folder: "p" and "3" give "p-3".
of::ofDMUInfo build(const std::string& folder, const std::string& project, const std::string& mirror) {
  of::ofBuildProperties properties;
  EXPECT_TRUE(properties.initFromJson(R"({"projectid":")" + project + R"(","sourcemodelmirrorversion":")" + mirror +
                                      R"(","normalformat":"xyz32"})"));
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Local, "7.0", "", 0, {}, properties, folder, "", {}, {});
}

// Creates the missing parent folders first, since opening a stream does not. Empty bytes still
// leave an empty file behind, which one test relies on.
void write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PoolRetriever, PoolFolderAndFileNames) {
  GeometricDataRetrieverPoolImplementation pool;
  pool.onNewDMU({}, build("/repo/builds/b12", "p", "3"), {});
  EXPECT_EQ(pool.getPoolFolderUtf8(), "/repo/builds/b12/../../sourcemodels/p-3/data");
  // The subfolder agrees with the low bits of the source model id: 5000 - 4096 = 904, and
  // 0x80000001 gives 1.
  EXPECT_EQ(GeometricDataRetrieverPoolImplementation::PoolFilePathUtf8("F", 5000, 2), "F/904/5000_2.qub");
  EXPECT_EQ(GeometricDataRetrieverPoolImplementation::PoolFilePathUtf8("F", 0x80000001u, 7),
            "F/1/2147483649_7.qub")
      << "unsigned decimals, as the pool names its files";
}

TEST(PoolRetriever, RefusesFolderNamesThatLeaveThePool) {
  // Covers parent and current folder names, separators in either part, and an empty project id.
  for (const auto& [project, mirror] : std::vector<std::pair<std::string, std::string>>{
           {"..", "3"}, {"p/../../etc", "3"}, {"p", "a/b"}, {"", "3"}, {".", "3"}}) {
    qztest::LogCapture log;
    GeometricDataRetrieverPoolImplementation pool;
    // Slot 0 of the list is a filler because build ids start at 1. Id 1 is therefore in range
    // below, and its failure comes from the refused folder.
    pool.onNewDMU({{}, {5000, 2}}, build("/repo/b", project, mirror), {});
    EXPECT_TRUE(pool.getPoolFolderUtf8().empty()) << project << " " << mirror;
    EXPECT_TRUE(log.has(qz::WARNING, "ofgeom", "Refused geometry pool")) << project;
    GeometricDataRetrieverInterface::tBuffers buffers;
    EXPECT_EQ(pool.getGeometricData(1, buffers, nullptr, of::ofBuildProperties::NF_Invalid),
              GeometricDataRetrieverInterface::GDR_Failed);
  }
}

TEST(PoolRetriever, RequestsReadTheirFileThroughEverySlave) {
  qztest::ScopedTempDir temp;
  const std::string buildFolder = temp.file("repo/builds/b12");
  std::filesystem::create_directories(buildFolder);
  const std::string data = temp.file("repo/sourcemodels/p-3/data");
  write(data + "/904/5000_2.qub", "not a container stream");
  write(data + "/7/7_1.qub", "");

  GeometricDataRetrieverPoolImplementation master;
  // Build id 1 has a file with content, id 2 an empty file and id 3 no file at all.
  master.onNewDMU({{}, {5000, 2}, {7, 1}, {8, 1}}, build(buildFolder, "p", "3"), {});
  std::unique_ptr<GeometricDataRetrieverInterface> slave(master.instanciateSlave());
  ASSERT_TRUE(slave);

  qztest::LogCapture log;
  GeometricDataRetrieverInterface::tBuffers buffers;
  // The stale bytes show that a read replaces the buffer's content instead of adding to it.
  buffers.mBuffer.assign(10, 'x');
  using R = GeometricDataRetrieverInterface;
  // Without an out-pointer the bytes are the result.
  EXPECT_EQ(slave->getGeometricData(1, buffers, nullptr, of::ofBuildProperties::NF_Invalid), R::GDR_Success);
  EXPECT_EQ(std::string(buffers.mBuffer.begin(), buffers.mBuffer.end()), "not a container stream");
  // With one, bytes that do not decode fail.
  qz::qzPointer<qz::qzSpatial> spatial;
  EXPECT_EQ(slave->getGeometricDataNoCache(1, buffers, &spatial, of::ofBuildProperties::NF_Invalid), R::GDR_Failed);
  EXPECT_FALSE(spatial);
  // An empty file is reported as no data, distinct from a failure, and the buffer is emptied too.
  EXPECT_EQ(slave->getGeometricData(2, buffers, &spatial, of::ofBuildProperties::NF_Invalid), R::GDR_NoData);
  EXPECT_TRUE(buffers.mBuffer.empty());
  EXPECT_EQ(slave->getGeometricData(3, buffers, &spatial, of::ofBuildProperties::NF_Invalid), R::GDR_Failed);
  EXPECT_EQ(log.count("Fail to open file " + data + "/8/8_1.qub"), 0) << "the path keeps the build folder's ../..";
  EXPECT_EQ(log.count("Fail to open file " + buildFolder + "/../../sourcemodels/p-3/data/8/8_1.qub"), 1);
  // Four list entries with slot 0 as filler make 1 to 3 the valid ids, so 0 and 4 are the nearest
  // values outside on each side.
  for (std::uint32_t id : {0u, 4u}) {
    EXPECT_EQ(master.getGeometricData(id, buffers, nullptr, of::ofBuildProperties::NF_Invalid), R::GDR_Failed);
    EXPECT_EQ(log.count("source model build id (" + std::to_string(id) + ") is out of range [1;4["), 1);
  }
}

TEST(PoolRetriever, AFolderInPlaceOfAPoolFileFailsToRead) {
  // A folder opens for reading and its end offset is huge: sizing the buffer
  // from it must not happen.
  qztest::ScopedTempDir temp;
  const std::string buildFolder = temp.file("repo/builds/b12");
  std::filesystem::create_directories(buildFolder);
  const std::string path = temp.file("repo/sourcemodels/p-3/data/904/5000_2.qub");
  // Creates a directory under the exact name that the pool file would have.
  std::filesystem::create_directories(path);
  GeometricDataRetrieverPoolImplementation pool;
  pool.onNewDMU({{}, {5000, 2}}, build(buildFolder, "p", "3"), {});
  qztest::LogCapture log;
  GeometricDataRetrieverInterface::tBuffers buffers;
  EXPECT_EQ(pool.getGeometricData(1, buffers, nullptr, of::ofBuildProperties::NF_Invalid),
            GeometricDataRetrieverInterface::GDR_Failed);
  EXPECT_TRUE(log.has(qz::DEBUG, "ofgeom", "Fail to read data from file "));
  EXPECT_TRUE(buffers.mBuffer.empty());
}

bool neverCalled(const char*, std::uint64_t, std::uint32_t, void* called) {
  *static_cast<bool*>(called) = true;
  return true;
}

TEST(PoolRetriever, PrefetchOnlyAnswers) {
  GeometricDataRetrieverPoolImplementation pool;
  bool called = false;
  const bool cancel = false;
  // Without a callback the answer is true; with one it is false and the callback is not run, so a
  // caller cannot count on it to deliver data.
  EXPECT_TRUE(pool.prefetchData({1, 2}, nullptr, &called, cancel));
  EXPECT_FALSE(pool.prefetchData({1, 2}, &neverCalled, &called, cancel));
  EXPECT_FALSE(called);
}

TEST(PoolRetriever, VisiblerSetsOfAFolder) {
  qztest::ScopedTempDir temp;
  // The numbers follow C literal prefixes: 7 is decimal, 0x10 is 16 and 010 is octal 8. Names with
  // no number, with a letter, with the number 0 or without the full ending are left out.
  for (const char* name : {"visiblers_7.vis.compressed", "visiblers_0x10.vis.compressed",
                           "visiblers_010.vis.compressed", "visiblers.vis.compressed", "visiblers_a.vis.compressed",
                           "visiblers_0.vis.compressed", "visiblers_9.vis"})
    write(temp.file(name), "v");
  // The folder name has an extra ending and the file inside it matches, so this checks that
  // subfolders are not searched: neither 5 nor 6 may appear.
  std::filesystem::create_directories(temp.file("visiblers_5.vis.compressed.d/visiblers_6.vis.compressed"));
  // The id 99 is there beforehand and must survive, as the listing adds to the set.
  std::set<std::uint64_t> ids = {99};
  EXPECT_TRUE(GeometricDataRetrieverPoolImplementation::GetVisiblerSetsList(temp.path(), ids));
  EXPECT_EQ(ids, (std::set<std::uint64_t>{7, 8, 16, 99}));
  std::set<std::uint64_t> none;
  // A missing folder counts as an empty listing, not as an error.
  EXPECT_TRUE(GeometricDataRetrieverPoolImplementation::GetVisiblerSetsList(temp.file("missing"), none));
  EXPECT_TRUE(none.empty());
}

} // namespace
