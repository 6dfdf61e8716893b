// The HTTP retriever against the proxy stand-in (tools/testproxy): single
// fetches and prefetches into a cache that survives restarts, the requests
// it sends, the faults it meets, the build files and the visibility-set
// list, stopping transfers and slaves on many threads.

#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include "HttpRetrieverTimings.h"
#include <HttpKit/HttpKitInit.h>
#include "LiveGenTestSupport.h"
#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzUniversalStream.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using ofLoader::GeometricDataRetrieverHttpImplementation;
using Retriever = ofLoader::GeometricDataRetrieverInterface;
using livegentest::ProxyBuild;
// Passed as the last argument of the fetches below, and again for both format arguments when a
// test extracts a pool file itself.
constexpr auto kStored = of::ofBuildProperties::NF_Invalid;

// GoogleTest builds a new fixture for each test, so no retriever state passes from one test to the
// next. Members are constructed in the order written and destroyed in reverse, so the library is
// set up before the registry and outlives it.
class HttpRetriever : public ::testing::Test {
protected:
  livegentest::HttpLibrary library;
  livegentest::Registry registry;

  // Both arguments are plain 64-bit integers, so the compiler won't notice a swap: disk comes
  // first, memory second.
  static ofLoader::GeometricDataRetrieverSettings budgets(std::uint64_t disk, std::uint64_t memory) {
    ofLoader::GeometricDataRetrieverSettings settings;
    settings.mMaxDiskCacheSize = disk;
    settings.mMaxMemoryCacheSize = memory;
    return settings;
  }

  // Builds a retriever that is ready to fetch. An empty cacheFolder gives one without a disk
  // cache, and an empty key one whose cached copies carry no extra stream type. The default
  // budgets of 1 << 30 are far above what these builds hold, so eviction plays no part unless a
  // test passes smaller ones.
  static std::unique_ptr<GeometricDataRetrieverHttpImplementation>
  prepared(const ProxyBuild& build, const std::string& token, const std::string& cacheFolder,
           const std::vector<std::uint8_t>& key = {}, std::uint64_t disk = 1 << 30, std::uint64_t memory = 1 << 30) {
    auto retriever = std::make_unique<GeometricDataRetrieverHttpImplementation>(
        qz::qzMultithreadTemplateHolder<std::string>(token));
    retriever->onNewDMU(build.sourceModels(), build.dmu(cacheFolder, key), budgets(disk, memory));
    return retriever;
  }

  // Reads one running counter: "network", "hdd" or "memory", named after the place the bytes were
  // served from. The counters belong to the retriever and start at zero with a new one, so a test
  // that reopens a cache can compare them with absolute sizes.
  static std::int64_t usage(GeometricDataRetrieverHttpImplementation& retriever, const char* what) {
    qz::qzVariant::qzVariantMapImpl statistics;
    retriever.getUsageStatistics(statistics);
    return statistics[what].toInteger();
  }

  // Ids start at 1, not 0: ids(4) gives 1, 2, 3, 4. The matching entry in build.models() is
  // therefore at id - 1.
  static std::vector<std::uint32_t> ids(std::uint32_t count) {
    std::vector<std::uint32_t> list;
    for (std::uint32_t id = 1; id <= count; ++id) list.push_back(id);
    return list;
  }
};

/// The vertex bytes of every mesh under a scene, in order.
std::vector<std::string> vertexBytes(qz::qzSpatial* scene) {
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, scene, true);
  std::vector<std::string> out;
  for (qz::qzTriMesh* mesh : meshes) {
    const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    // The buffer is copied as raw bytes, vertex count times vertex size, so two scenes compare
    // equal only if their meshes come in the same order with bit-identical vertices. The copy also
    // stays valid after the scene is released.
    out.emplace_back(reinterpret_cast<const char*>(vertices->getDataByte()),
                     std::size_t(vertices->GetVertexQuantity()) * std::size_t(vertices->GetVertexSizeByte()));
  }
  return out;
}

// Returns the stream types named in a file's header. An empty result means a readable header
// without any type, so an unreadable header returns {-1} instead; otherwise broken bytes would
// pass as a plain file.
std::vector<std::int32_t> qubChain(const std::vector<char>& bytes) {
  qz::qzIoDeviceByteContainerReadOnly device(bytes.data(), bytes.size());
  qz::qzUniversalStream::tTypes types;
  std::uint64_t payload = 0;
  if (!qz::qzUniversalStream::ReadQubHeader(device, types, payload)) return {-1};
  return std::vector<std::int32_t>(types.begin(), types.end());
}

// A file that can't be opened gives an empty vector, the same as an empty file. Tests that depend
// on the file being there check its size or compare it with known bytes.
std::vector<char> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Looks for a part of the message but wants the exact log type, so a warning does not satisfy a
// search for a debug line.
bool logged(const qztest::LogCapture& log, const std::string& part, qz::qzLogType type) {
  for (const auto& line : log.lines())
    if (line.type == type && line.message.find(part) != std::string::npos) return true;
  return false;
}

int count(const qztest::LogCapture& log, const std::string& message) { return log.count(message); }

TEST_F(HttpRetriever, CachedCopiesAreLocalEncodingsThatExtractAsTheDownload) {
  const ProxyBuild build(4);
  struct Case {
    std::vector<std::uint8_t> key;
    std::vector<std::int32_t> chain;
  };
  // Without a key the local copy has an empty type chain; with a 16-byte key its chain is {513}.
  // Both differ from the pool's {259}, which shows that the retriever writes its own encoding
  // instead of saving the download.
  const Case cases[] = {{{}, {}}, {std::vector<std::uint8_t>(16, 0x21), {513}}};
  for (const Case& c : cases) {
    // Each case has its own folder, so the second can't be served from files written under the
    // other key.
    qztest::ScopedTempDir cache;
    auto retriever = prepared(build, ProxyBuild::kToken, cache.path(), c.key);
    for (std::uint32_t id = 1; id <= 4; ++id) {
      Retriever::tBuffers buffers;
      qz::qzPointer<qz::qzSpatial> fetched;
      ASSERT_EQ(retriever->getGeometricData(id, buffers, &fetched, kStored), Retriever::GDR_Success) << id;
      EXPECT_EQ(qubChain(buffers.mBuffer), c.chain);
      // Ids count from 1 and the model list from 0: id 1 is models()[0].
      const auto& model = build.models()[id - 1];
      // The cached file is named by source model id and version, not by the id used in the fetch.
      // A new version of a model therefore gets a new file name.
      const std::vector<char> stored = readFile(cache.path() + "/77-3~m/" + std::to_string(model.sourceModelId) +
                                                "_" + std::to_string(model.version) + ".qub");
      EXPECT_EQ(stored, buffers.mBuffer) << "the file is the local copy";
      EXPECT_EQ(qubChain(build.qub(id)), std::vector<std::int32_t>{259}) << "the pool's copy is compressed";
      // The reference object is extracted straight from the pool's bytes, without the retriever,
      // so an error in the retriever's re-encoding can't appear on both sides of the comparison.
      qz::qzPointer<qz::qzSpatial> original;
      of::UniversalQebDriver reader(of::UniversalQebDriver::DeCompressors);
      reader.configureUniversalDriver(of::ofBuildProperties::CL_Lzma, {}, {});
      // Deriving from the interface brings its ExtractSpatialFromQubBuffer into reach as an
      // inherited member. The struct is never instantiated.
      struct Access : Retriever {
        static GetGeometricDataResult extract(qz::qzCoreMeshDriver* d, const std::vector<char>& b,
                                              qz::qzPointer<qz::qzSpatial>* o) {
          return ExtractSpatialFromQubBuffer(d, b, o, of::ofBuildProperties::NF_Invalid,
                                             of::ofBuildProperties::NF_Invalid);
        }
      };
      ASSERT_EQ(Access::extract(reader.editMeshDriver(), build.qub(id), &original), Retriever::GDR_Success);
      // The files can't be compared byte by byte, because their encodings differ. The vertices
      // must survive the re-encoding unchanged.
      EXPECT_EQ(vertexBytes(fetched.get()), vertexBytes(original.get()));
      // The second fetch comes from memory and gives the same object.
      qz::qzPointer<qz::qzSpatial> again;
      ASSERT_EQ(retriever->getGeometricData(id, buffers, &again, kStored), Retriever::GDR_Success);
      EXPECT_EQ(vertexBytes(again.get()), vertexBytes(original.get()));
    }
    // The memory counter rises only if some fetch was served from memory; equal vertices alone
    // would not tell a memory hit from a disk read.
    EXPECT_GT(usage(*retriever, "memory"), 0);
    EXPECT_TRUE(retriever->debugEnsureValidity());
  }
}

TEST_F(HttpRetriever, ASecondPassAndARestartAddNoNetworkBytes) {
  const ProxyBuild build(1000);
  const std::vector<std::uint32_t> all = ids(1000);
  const bool cancel = false;
  std::int64_t network = 0;
  {
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    // No callback is given, so the prefetch only fills the cache. The fetches that follow show
    // that all 1000 files arrived there.
    ASSERT_TRUE(retriever->prefetchData(all, nullptr, nullptr, cancel));
    network = usage(*retriever, "network");
    EXPECT_GT(network, 0);
    Retriever::tBuffers buffers;
    // The first pass reads from disk and raises "hdd"; the second pass below finds files in
    // memory. In both the network counter must stay at the value noted after the prefetch.
    for (const std::uint32_t id : all)
      ASSERT_EQ(retriever->getGeometricData(id, buffers, nullptr, kStored), Retriever::GDR_Success) << id;
    EXPECT_EQ(usage(*retriever, "network"), network) << "every file came from the disk";
    EXPECT_GT(usage(*retriever, "hdd"), 0);
    for (const std::uint32_t id : all)
      ASSERT_EQ(retriever->getGeometricData(id, buffers, nullptr, kStored), Retriever::GDR_Success) << id;
    EXPECT_EQ(usage(*retriever, "network"), network);
    EXPECT_GT(usage(*retriever, "memory"), 0);
    EXPECT_TRUE(std::filesystem::exists(build.cacheFolder() + "/cache.lock"));
  }
  // The retriever has to be destroyed before this point: that removes the lock file and leaves the
  // cache index behind. The lock was still there at the end of the block above.
  EXPECT_FALSE(std::filesystem::exists(build.cacheFolder() + "/cache.lock"));
  EXPECT_TRUE(std::filesystem::exists(build.cacheFolder() + "/cache.dat"));
  // The proxy's request list goes on across the restart, while the new retriever's counters begin
  // at zero. Both are checked, since a request without payload would show only in the list.
  const std::size_t requests = build.requests().size();
  auto restarted = prepared(build, ProxyBuild::kToken, build.cacheFolder());
  EXPECT_TRUE(restarted->prefetchData(all, nullptr, nullptr, cancel)) << "all on disk: nothing to send";
  Retriever::tBuffers buffers;
  for (const std::uint32_t id : all)
    ASSERT_EQ(restarted->getGeometricData(id, buffers, nullptr, kStored), Retriever::GDR_Success) << id;
  EXPECT_EQ(usage(*restarted, "network"), 0);
  EXPECT_GT(usage(*restarted, "hdd"), 0);
  EXPECT_EQ(build.requests().size(), requests) << "nothing reached the proxy";
  // Id 1001 is one past the 1000 files of this build. One unknown id fails the whole prefetch
  // before anything is sent, even next to the known id 1.
  std::uint32_t unknown = 1001;
  EXPECT_FALSE(restarted->prefetchData({1, unknown}, nullptr, nullptr, cancel));
  EXPECT_EQ(build.requests().size(), requests);
  // An id outside the model list gives GDR_NoData, not GDR_DownloadFailed, so callers can tell "no
  // such file" from a failed transfer.
  EXPECT_EQ(restarted->getGeometricData(unknown, buffers, nullptr, kStored), Retriever::GDR_NoData);
}

TEST_F(HttpRetriever, TheCacheFolderLockDecidesWhetherThereIsACache) {
  const ProxyBuild build(2);
  Retriever::tBuffers buffers;
  {
    // Another holder of "cache.lock": no cache, no message, fetches work.
    std::filesystem::create_directories(build.cacheFolder());
    qz::qzLockFile other;
    // The folder must exist before the lock file can be created in it, as no retriever has made it
    // yet.
    ASSERT_TRUE(other.takeLockUtf8(build.cacheFolder() + "/cache.lock", nullptr, qz::qzLockFile::Exclusive));
    qztest::LogCapture log;
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    // An empty repository path is how a retriever reports that it runs without a disk cache.
    EXPECT_TRUE(retriever->getOutRepositoryUtf8().empty());
    EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
    EXPECT_FALSE(logged(log, "Lock file already exists", qz::WARNING));
    EXPECT_FALSE(std::filesystem::exists(build.cacheFolder() + "/cache.dat"));
    // With false the lock is given up but its file stays on disk. The next retriever can then take
    // the lock, yet finds the file already there, which is what triggers the warning checked
    // below.
    other.releaseLock(false); // left behind, as by a process that ended
  }
  qztest::LogCapture log;
  auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
  EXPECT_TRUE(logged(log, "Lock file already exists, geometric cache could be corrupted", qz::WARNING));
  // A leftover lock file brings a warning but does not turn the cache off: the folder is used and
  // the fetch below stores its file in it.
  EXPECT_EQ(retriever->getOutRepositoryUtf8(), build.cacheFolder());
  EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
  EXPECT_GT(retriever->getCurrentDiskSize(), 0u);
}

TEST_F(HttpRetriever, ADamagedCacheFileIsDownloadedAgainInTheSameCall) {
  const ProxyBuild build(2);
  const auto& model = build.models()[0];
  // Built by the same naming rule as the cache: source model id, underscore, version. The test
  // needs the path to damage the file behind the retriever's back.
  const std::string file = build.cacheFolder() + "/77-3~m/" + std::to_string(model.sourceModelId) + "_" +
                           std::to_string(model.version) + ".qub";
  Retriever::tBuffers buffers;
  {
    // Seeds the cache with one good copy, then closes the retriever at the end of the block so
    // that the cache index is written and the folder is free for the next one.
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    ASSERT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
  }
  // The size has to be read before any damage is done. It is the length of the local copy, which
  // differs from the length of the download because the cache encodes anew.
  const std::string recorded = std::to_string(readFile(file).size());
  enum Change { kNone, kRemove, kCut, kExtend, kGarbage };
  struct Case {
    const char* what;
    Change change;
    bool downloaded;
    std::string why; // in the debug line of a copy that could not be read
  };
  // Each case relies on the one before it having put a good copy back on disk, which the last file
  // comparison in the loop confirms. An empty reason means that no debug line is looked for.
  const Case cases[] = {
      {"good", kNone, false, ""},
      {"missing", kRemove, true, "fail to open " + file + ": No such file or directory"},
      {"cut short", kCut, true, file + ": it holds 10 bytes where the cache recorded " + recorded},
      {"longer", kExtend, true,
       file + ": it holds " + std::to_string(readFile(file).size() + 5) + " bytes where the cache recorded " +
           recorded},
      {"garbage of the same length", kGarbage, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> bytes = readFile(file);
    ASSERT_FALSE(bytes.empty());
    // The first 10 bytes and the length are kept, so the length check finds nothing wrong. The
    // damage shows only when the object is extracted.
    if (c.change == kGarbage) std::fill(bytes.begin() + 10, bytes.end(), 'x');
    if (c.change == kCut) bytes.resize(10);
    if (c.change == kExtend) bytes.insert(bytes.end(), 5, 'x');
    // The file is changed while no retriever has the folder open. In the "good" case the same
    // bytes are written back, which shows that rewriting alone does not invalidate a copy.
    if (c.change == kRemove) std::filesystem::remove(file);
    else std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    qz::qzPointer<qz::qzSpatial> out;
    // Capturing starts after the retriever is set up, so the reason must be logged by the fetch
    // itself and not while the cache is opened.
    qztest::LogCapture log;
    ASSERT_EQ(retriever->getGeometricData(1, buffers, &out, kStored), Retriever::GDR_Success);
    EXPECT_NE(out.get(), nullptr);
    // Network bytes are counted as sent, so the expected value is the size of the pool's file and
    // not of the re-encoded local copy.
    EXPECT_EQ(usage(*retriever, "network"), c.downloaded ? std::int64_t(build.qub(1).size()) : 0);
    // A copy of the wrong length is rejected without counting as a disk read. Garbage of the right
    // length is read in full first, so that case counts both the disk bytes and the download; "cut
    // short" counts 0 and "good" the recorded size.
    EXPECT_EQ(usage(*retriever, "hdd"), c.downloaded && c.change != kGarbage ? 0 : std::stoll(recorded));
    if (!c.why.empty()) {
      EXPECT_TRUE(logged(log, c.why, qz::DEBUG));
    }
    EXPECT_EQ(readFile(file), buffers.mBuffer) << "the good copy is on disk";
    EXPECT_TRUE(retriever->debugEnsureValidity());
  }
}

TEST_F(HttpRetriever, RequestsCarryTheTokenOrTheCredentials) {
  const ProxyBuild build(3);
  const bool cancel = false;
  for (const std::string& token : {std::string(ProxyBuild::kToken), std::string()}) {
    // Starts the proxy's request record afresh. Without it the second round would still see the
    // requests of the first, and the check for exactly 2 would fail.
    build.configure();
    // No cache folder, so a fetch has to reach the proxy and leave a request to inspect.
    auto retriever = prepared(build, token, "");
    ASSERT_TRUE(retriever->prefetchData({1, 2}, nullptr, nullptr, cancel)) << token;
    Retriever::tBuffers buffers;
    ASSERT_EQ(retriever->getGeometricData(3, buffers, nullptr, kStored), Retriever::GDR_Success);
    const auto requests = build.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto prefetch = requests[0].toMap();
    auto fetch = requests[1].toMap();
    EXPECT_EQ(prefetch["path"].toString(), "client/prefetch.cgi");
    // Pool files are spread over 2048 folders by model id: 5003 % 2048 = 907, so the path is
    // data/907/5003_1.qub, with the version after the underscore.
    EXPECT_EQ(fetch["path"].toString(), "sourcemodelpool/77-3~m/data/" + std::to_string(5003 % 2048) + "/5003_1.qub");
    const auto query = prefetch["query"].toMap();
    auto headers = fetch["headers"].toMap();
    EXPECT_EQ(headers["Accept-Encoding"].toString(), "identity");
    EXPECT_EQ(headers["Connection"].toString(), "Keep-Alive");
    // With a token the prefetch query stays empty, as the token goes in the header. Without one
    // the query names the build and project, and the header carries Basic credentials.
    if (!token.empty()) {
      EXPECT_TRUE(query.empty());
      EXPECT_EQ(headers["Authorization"].toString(), "Bearer proxy-token");
    } else {
      EXPECT_EQ(query.getValue("buildid", {}).toString(), "b1");
      EXPECT_EQ(query.getValue("projectid", {}).toString(), "77");
      // rfind with position 0 can match only at the start of the string, so this is a prefix test.
      // The encoded credentials are not compared.
      EXPECT_EQ(headers["Authorization"].toString().rfind("Basic ", 0), 0u);
    }
    EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
  }
}

// Records the id and size of each prefetched file in the order of delivery. Take fits the plain
// function pointer that prefetchData wants and gets its object back through the void pointer, so
// the Delivered must outlive the prefetch. Returning true lets the stream go on.
struct Delivered {
  std::vector<std::pair<std::uint32_t, std::size_t>> files;
  static bool Take(const char*, std::uint64_t size, std::uint32_t id, void* self) {
    static_cast<Delivered*>(self)->files.emplace_back(id, std::size_t(size));
    return true;
  }
};

TEST_F(HttpRetriever, ARenewedTokenIsUsedAtTheNextRequest) {
  const ProxyBuild build(2);
  // The holder is kept in a named variable because the test changes its value later. The retriever
  // must see that change through the holder it was given, not keep the string it read at first.
  qz::qzMultithreadTemplateHolder<std::string> holder("old-token");
  GeometricDataRetrieverHttpImplementation retriever(holder);
  // With no cache folder and budgets of 1, no file fits in a cache, so each fetch is a new request
  // that must present the current token.
  retriever.onNewDMU(build.sourceModels(), build.dmu(""), budgets(1, 1));
  // The slave is made before the token is renewed, so it can't have picked up the new value at its
  // creation. instanciateSlave returns a raw pointer that the caller owns.
  std::unique_ptr<Retriever> slave(retriever.instanciateSlave());
  Retriever::tBuffers buffers;
  EXPECT_EQ(slave->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_DownloadFailed) << "401";
  holder.setValue(ProxyBuild::kToken); // the data session renews it
  EXPECT_EQ(slave->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
  EXPECT_EQ(retriever.getGeometricData(2, buffers, nullptr, kStored), Retriever::GDR_Success);
}

TEST_F(HttpRetriever, AWebIdFetchesTheWebFileOfItsFolder) {
  ProxyBuild build(2);
  // Bit 31 marks an id as a web file, and the lower bits hold the number 4711 that appears in
  // paths and request records.
  const std::uint32_t web = 0x80000000u | 4711u;
  build.writePoolFile(web, 3, "ofgeom.web", {'w', 'e', 'b'});
  auto list = build.sourceModels();
  // Id 2 now points at the web file, version 3, instead of an ordinary model. Fetches go on using
  // id 2; the web id is only what it maps to.
  list[2] = {web, 3};
  auto retriever = std::make_unique<GeometricDataRetrieverHttpImplementation>(
      qz::qzMultithreadTemplateHolder<std::string>(ProxyBuild::kToken));
  retriever->onNewDMU(list, build.dmu(""), budgets(1 << 20, 1 << 20));
  Retriever::tBuffers buffers;
  ASSERT_EQ(retriever->getGeometricDataNoCache(2, buffers, nullptr, kStored), Retriever::GDR_Success);
  EXPECT_EQ(std::string(buffers.mBuffer.begin(), buffers.mBuffer.end()), "web");
  auto requests = build.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The folder comes from the id without bit 31: 4711 & 0x7FF = 4711 - 2 * 2048 = 615, so the file
  // is data/615/4711_3.ofgeom.web.
  EXPECT_EQ(requests[0].toMap()["path"].toString(),
            "sourcemodelpool/77-3~m/data/" + std::to_string(4711 & 0x7FF) + "/4711_3.ofgeom.web");
  // Its prefetch key keeps bit 63; the request record sends the id without bit 31.
  build.configure(",\"web\":true");
  Delivered delivered;
  const bool cancel = false;
  EXPECT_TRUE(retriever->prefetchData({2}, &Delivered::Take, &delivered, cancel));
  ASSERT_EQ(delivered.files.size(), 1u);
  // The callback gets the caller's id 2, not the web id, and the 3 bytes of "web".
  EXPECT_EQ(delivered.files[0], (std::pair<std::uint32_t, std::size_t>(2, 3)));
  requests = build.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto record = requests[0].toMap()["prefetch"].toMap();
  EXPECT_EQ(record["server"].toString(), "sv1");
  EXPECT_EQ(record["build"].toString(), "bv");
  EXPECT_EQ(record["mirror"].toString(), "3~m");
  const auto files = record["files"].toList();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].toList()[0].toInteger(), 4711);
  EXPECT_EQ(files[0].toList()[1].toInteger(), 3);
}

TEST_F(HttpRetriever, WithoutACacheEveryFetchDownloads) {
  const ProxyBuild build(2);
  qztest::LogCapture log;
  auto retriever = prepared(build, ProxyBuild::kToken, "");
  Retriever::tBuffers buffers;
  for (int pass = 0; pass < 2; ++pass) {
    qz::qzPointer<qz::qzSpatial> out;
    ASSERT_EQ(retriever->getGeometricData(1, buffers, &out, kStored), Retriever::GDR_Success);
    EXPECT_NE(out.get(), nullptr);
    // With no cache there is no local re-encoding, so the buffer holds the pool's own bytes. With
    // a cache folder it would hold the local copy instead.
    EXPECT_EQ(buffers.mBuffer, build.qub(1)) << "extracted as downloaded";
  }
  // One message for each of the two passes: the fetch still tries to store its file and finds no
  // name to store it under.
  EXPECT_EQ(count(log, "updateAndWriteContentUtf8 empty file name"), 2);
  ofLoader::GeometricDataRetrieverStats stats;
  // Set to a wrong value beforehand, so the 0 below proves that getCurrentStats writes the field
  // even without a cache.
  stats.mDiskCacheSize = 7;
  retriever->getCurrentStats(stats);
  EXPECT_EQ(stats.mDiskCacheSize, 0u);
  EXPECT_EQ(stats.mMemoryCacheSize, 0u);
  EXPECT_EQ(usage(*retriever, "network"), std::int64_t(2 * build.qub(1).size()));
  EXPECT_EQ(build.requests().size(), 2u);
}

TEST_F(HttpRetriever, FetchFaultsFailTheCallAndTheNextOneWorks) {
  const ProxyBuild build(1);
  struct Case {
    const char* fault;
    const char* logPart;
  };
  const std::string body(300, 'b');
  // Each fault meets the first fetch only; the second fetch of the same retriever gets the real
  // file. The log part shows which check caught the fault: status, content type, a broken transfer
  // or an empty body.
  const Case cases[] = {
      {"{\"kind\":\"status\",\"code\":404,\"body\":\"" "ABCDEFGHIJ" "\"}", "\n\t response :ABCDEFGHIJ"},
      {"{\"kind\":\"status\",\"code\":403,\"body\":\"\"}", "\n\t response :empty response"},
      {"{\"kind\":\"type\",\"type\":\"text/html\"}", "bad content type"},
      {"{\"kind\":\"truncate\",\"bytes\":20}", "Error while retrieving file 1"},
      {"{\"kind\":\"drop\"}", "Error while retrieving file 1"},
      // A 200 without a body is no geometry either.
      {"{\"kind\":\"empty\"}", "http return code :200\n\tresponse size :0"},
  };
  for (const Case& c : cases) {
    build.configure(std::string(",\"faults\":[") + c.fault + "]");
    qztest::LogCapture log;
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    Retriever::tBuffers buffers;
    EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_DownloadFailed) << c.fault;
    // A failed fetch must leave the buffer empty, so that part of an answer or an error page can't
    // be taken for geometry.
    EXPECT_TRUE(buffers.mBuffer.empty());
    EXPECT_TRUE(logged(log, c.logPart, qz::WARNING)) << c.fault;
    EXPECT_EQ(retriever->getCurrentDiskSize(), 0u) << "nothing was stored";
    EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success) << c.fault;
    EXPECT_TRUE(retriever->debugEnsureValidity());
    // The cases share one cache folder. Without emptying it, the file stored by the second fetch
    // would serve the next case from disk and its fault would never be met.
    EXPECT_TRUE(retriever->emptyDiskCache());
  }
  // Only 150 bytes of a long answer reach the log.
  build.configure(",\"faults\":[{\"kind\":\"status\",\"code\":404,\"body\":\"" + body + "\"}]");
  qztest::LogCapture log;
  auto retriever = prepared(build, ProxyBuild::kToken, "");
  Retriever::tBuffers buffers;
  EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_DownloadFailed);
  // The two checks fix the limit from both sides: 150 characters of the 300 must be there, and a
  // run of 151 must not.
  EXPECT_TRUE(logged(log, "\n\t response :" + std::string(150, 'b'), qz::WARNING));
  EXPECT_FALSE(logged(log, std::string(151, 'b'), qz::WARNING));
}

TEST_F(HttpRetriever, AnUndecodableAnswerIsNotKeptAndTheNextFetchDeliversThePart) {
  // A proxy answers garbage once. Fetched for its object, the part fails and
  // nothing is kept; fetched for its bytes alone, the bytes are kept as they
  // came, and the first fetch for the object forgets them and downloads
  // again. Either way the next fetch for the object delivers it, and the one
  // after it comes from the cache.
  const ProxyBuild build(1);
  const std::string garbage = "<html>mended soon</html>";
  for (const bool firstForItsObject : {true, false}) {
    SCOPED_TRACE(firstForItsObject ? "first fetch for its object" : "first fetch for its bytes");
    build.configure(",\"faults\":[{\"kind\":\"garbage\",\"body\":\"" + garbage + "\"}]");
    qztest::LogCapture log;
    auto retriever = prepared(build, ProxyBuild::kToken, build.cacheFolder());
    Retriever::tBuffers buffers;
    qz::qzPointer<qz::qzSpatial> out;
    if (firstForItsObject) {
      // GDR_Failed, not GDR_DownloadFailed: the transfer itself went well and only the decoding
      // failed.
      EXPECT_EQ(retriever->getGeometricData(1, buffers, &out, kStored), Retriever::GDR_Failed);
      EXPECT_EQ(out.get(), nullptr);
      EXPECT_TRUE(logged(log, "Undecodable answer for file 1", qz::WARNING));
      ofLoader::GeometricDataRetrieverStats stats;
      retriever->getCurrentStats(stats);
      EXPECT_EQ(stats.mDiskCacheSize, 0u) << "nothing was stored";
      EXPECT_EQ(stats.mMemoryCacheSize, 0u) << "nothing was kept";
    } else {
      // A null object pointer means that nothing is decoded, so the garbage can't be noticed here
      // and the call succeeds with the bytes as they came.
      EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
      EXPECT_EQ(std::string(buffers.mBuffer.begin(), buffers.mBuffer.end()), garbage);
    }
    // The garbage is 24 bytes long, so the total is 24 plus the pool file's size. The first loop
    // round reaches it with one more download; the second must leave it as it is, which proves
    // that it was served from the cache.
    const std::int64_t both = std::int64_t(garbage.size() + build.qub(1).size());
    for (int fetch = 0; fetch < 2; ++fetch) {
      // Cleared in each round, so a non-null pointer afterwards can only come from this fetch.
      out = nullptr;
      ASSERT_EQ(retriever->getGeometricData(1, buffers, &out, kStored), Retriever::GDR_Success) << fetch;
      EXPECT_NE(out.get(), nullptr);
      EXPECT_EQ(usage(*retriever, "network"), both) << fetch;
    }
    EXPECT_TRUE(retriever->debugEnsureValidity());
    EXPECT_TRUE(retriever->emptyDiskCache());
  }
}

TEST_F(HttpRetriever, PrefetchStreamsThatBreakTheirContract) {
  const ProxyBuild build(3);
  const bool cancel = false;
  struct Case {
    std::string fault;
    bool result;
    std::size_t delivered;
    const char* critical;
    // Counted from 0, the file that the proxy sends empty; -1 when there is none.
    int zero = -1;
  };
  // Cut inside the second file's header: the first file is delivered.
  const std::string cut = std::to_string(12 + build.qub(1).size() + 5);
  // The delivered count matters as much as the result, since files passed to the callback before a
  // fault are not taken back. An extra file fails the call after all 3 were delivered, a wrong
  // order is noticed before the first delivery, and an empty file is a valid one. Chunks of 7
  // bytes split the 12-byte headers, so the reader must join them across reads.
  const Case cases[] = {
      {"", true, 3, nullptr},
      {"{\"kind\":\"extra\"}", false, 3, "Prefetch stream error, receive more file than expected (3)"},
      {"{\"kind\":\"reorder\"}", false, 0,
       "Prefetch stream error, file number 0 unexpected file id, receive '/data/906/5002_3.qub' but was expecting "
       "'/data/905/5001_2.qub'"},
      {"{\"kind\":\"zero\",\"index\":2}", true, 3, nullptr, 2},
      {"{\"kind\":\"zero\",\"index\":0}", true, 3, nullptr, 0},
      {"{\"kind\":\"truncate\",\"bytes\":" + cut + "}", false, 1, "prefetch of b1 error"},
      {"{\"kind\":\"drop\"}", false, 0, "prefetch of b1 error"},
      {"{\"kind\":\"status\",\"code\":500,\"body\":\"down\"}", false, 0, "prefetch of b1 error"},
      {"{\"kind\":\"drip\",\"chunk\":7,\"delay_ms\":1}", true, 3, nullptr},
  };
  for (const Case& c : cases) {
    build.configure(",\"faults\":[" + c.fault + "]");
    qztest::LogCapture log;
    auto retriever = prepared(build, ProxyBuild::kToken, "");
    Delivered delivered;
    EXPECT_EQ(retriever->prefetchData({1, 2, 3}, &Delivered::Take, &delivered, cancel), c.result) << c.fault;
    ASSERT_EQ(delivered.files.size(), c.delivered) << c.fault;
    if (c.critical) {
      EXPECT_TRUE(logged(log, c.critical, qz::CRITICAL)) << c.fault;
    }
    // Ids and sizes are compared only for the cases that succeed; a failed one is judged by its
    // delivered count and its log line.
    for (std::size_t i = 0; i < delivered.files.size() && c.result; ++i) {
      EXPECT_EQ(delivered.files[i].first, i + 1);
      // The zero index counts from 0 while build.qub counts from 1, hence the i + 1. With zero = 2
      // the third file is expected at size 0 and the others at full length.
      const std::size_t size = int(i) == c.zero ? 0 : build.qub(std::uint32_t(i + 1)).size();
      EXPECT_EQ(delivered.files[i].second, size) << c.fault;
    }
  }
  // A cancelled caller hears of no failure in the log.
  build.configure(",\"faults\":[{\"kind\":\"drop\"}]");
  qztest::LogCapture log;
  auto retriever = prepared(build, ProxyBuild::kToken, "");
  const bool cancelled = true;
  // The result is still false when the caller has cancelled; only the critical log line is left
  // out.
  EXPECT_FALSE(retriever->prefetchData({1}, nullptr, nullptr, cancelled));
  EXPECT_FALSE(logged(log, "prefetch of b1 error", qz::CRITICAL));
}

TEST_F(HttpRetriever, SecretsNeverGoOverPlainHttpToAnotherHost) {
  const ProxyBuild build(1);
  // Both kinds of secret are tried: the token, and with an empty token the credentials.
  for (const std::string& token : {std::string(ProxyBuild::kToken), std::string()}) {
    qztest::LogCapture log;
    auto retriever = std::make_unique<GeometricDataRetrieverHttpImplementation>(
        qz::qzMultithreadTemplateHolder<std::string>(token));
    // 192.0.2.1 is a documentation address: nothing may try to reach it.
    retriever->onNewDMU(build.sourceModels(), build.dmu("", {}, "192.0.2.1"), budgets(1, 1));
    Retriever::tBuffers buffers;
    // The refusal is reported as an ordinary download failure, so callers need no extra case for
    // it.
    EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_DownloadFailed);
    const bool cancel = false;
    EXPECT_FALSE(retriever->prefetchData({1}, nullptr, nullptr, cancel));
  }
  EXPECT_TRUE(build.requests().empty());

  // A name that only begins like a loopback address is another host: the
  // request is refused before any name look-up.
  qztest::LogCapture log;
  auto retriever = std::make_unique<GeometricDataRetrieverHttpImplementation>(
      qz::qzMultithreadTemplateHolder<std::string>(std::string(ProxyBuild::kToken)));
  retriever->onNewDMU(build.sourceModels(), build.dmu("", {}, "127.0.0.1.invalid"), budgets(1, 1));
  Retriever::tBuffers buffers;
  EXPECT_EQ(retriever->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_DownloadFailed);
  // A failed name look-up would leave "resolve" in the log. Its absence shows that the refusal
  // came earlier.
  EXPECT_FALSE(logged(log, "resolve", qz::WARNING));
}

TEST_F(HttpRetriever, HttpsWithTheTestCertificateAuthority) {
  const ProxyBuild build(1);
  // The stand-in's certificate is for 127.0.0.1, the default exempt host:
  // its peer is not verified here, but the transfer goes over TLS.
  Retriever::tBuffers buffers;
  qz::http::HttpConnection connection(true);
  std::set<std::uint64_t> sets;
  build.configure(",\"visiblers\":[3]");
  EXPECT_TRUE(GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(connection, build.baseUrl(true),
                                                                            ProxyBuild::kToken, "b1", sets, nullptr));
  EXPECT_EQ(sets, (std::set<std::uint64_t>{3}));
}

TEST_F(HttpRetriever, VisiblerSetsList) {
  const ProxyBuild build(1);
  qz::http::HttpConnection connection(true);
  struct Case {
    const char* list;
    bool result;
    std::set<std::uint64_t> sets;
    // Tells a complete answer that holds no sets from one that could not be read as a list. The
    // result is false in both cases, so a caller needs this flag to separate them.
    bool answered; // a whole list, even an empty one
  };
  // The value 0 is dropped and duplicates merge: [0,5,7,5] becomes {5, 7}. A list with only 0 is
  // therefore answered but empty, and a string in place of a list is not an answer.
  const Case cases[] = {{"[0]", false, {}, true},
                        {"[]", false, {}, true},
                        {"[0,5,7,5]", true, {5, 7}, true},
                        {"\"5\"", false, {5}, false}};
  for (const Case& c : cases) {
    build.configure(std::string(",\"visiblers\":") + c.list);
    qztest::LogCapture log;
    // The 99 must be gone after an answered call, so the function replaces the caller's set
    // instead of adding to it.
    std::set<std::uint64_t> sets{99};
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // check.
    bool answered = !c.answered;
    const bool result = GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(
        connection, build.baseUrl(), ProxyBuild::kToken, "b1", sets, nullptr, &answered);
    EXPECT_EQ(result, c.result) << c.list;
    EXPECT_EQ(answered, c.answered) << c.list;
    // The sets are compared only for a complete answer; the set named in the last case is not
    // checked.
    if (c.answered) EXPECT_EQ(sets, c.sets) << c.list;
    if (!c.result) {
      EXPECT_EQ(count(log, "GetVisiblerSetsList visibler list is empty"), 1) << c.list;
    }
  }
  // Without a token the build id travels in the query (and credentials in the URL).
  build.configure(",\"visiblers\":[4]");
  qz::Url url = build.baseUrl();
  url.setCredentialsOnHttpHeaders(ProxyBuild::kUser, ProxyBuild::kPassword);
  std::set<std::uint64_t> sets;
  EXPECT_TRUE(GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(connection, url, "", "b1", sets, nullptr));
  const auto requests = build.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].toMap()["query"].toMap()["buildid"].toString(), "b1");
  build.configure(",\"faults\":[{\"kind\":\"status\",\"code\":404,\"body\":\"no\"}]");
  qztest::LogCapture log;
  // Preset to true so that the failed request has to reset it.
  bool answered = true;
  EXPECT_FALSE(GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(connection, build.baseUrl(),
                                                                             ProxyBuild::kToken, "b1", sets, nullptr,
                                                                             &answered));
  EXPECT_FALSE(answered);
}

TEST_F(HttpRetriever, BuildFilesAreStoredAsTheirNamesSay) {
  const ProxyBuild build(1);
  const std::string table = of::ofGeometricDbCache::sFileNameXFormsTable;
  const std::string content(5000, 't');
  // The table compressed as the proxy keeps it, LZMA.
  std::vector<char> packed;
  {
    qz::qzIoDeviceByteContainer<std::vector<char>> device(packed);
    auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(
        of::UniversalQebDriver::CompressionMethodToIoDeviceType(of::ofBuildProperties::CL_Lzma), 5, 1 << 20);
    ASSERT_TRUE(compressor && compressor->beginDelegation(&device));
    compressor->writeBytes(content.data(), content.size());
    // The delegation must be ended before packed is used, so that whatever the compressor still
    // holds is written to the device.
    ASSERT_TRUE(compressor->endDelegation());
  }
  build.writeBuildFile("b1", table + ".compressed", std::string(packed.begin(), packed.end()));
  // These two are 3 plain bytes despite their suffix. They must come through unchanged under each
  // compression method, as the new naming and unpacking apply to the table alone.
  build.writeBuildFile("b1", "DynamicLowDef.bin.compressed", "dyn");
  build.writeBuildFile("b1", "visiblers_3.vis.compressed", "vis");
  const qz::qzMultithreadTemplateHolder<std::string> token(ProxyBuild::kToken);
  struct Case {
    of::ofBuildProperties::CompressionMethod compression;
    std::string stored;
    std::string content;
  };
  // CL_Invalid keeps the name and the packed bytes, CL_Raw drops the suffix but leaves the bytes
  // packed, and CL_Lzma drops the suffix and unpacks to the 5000 characters.
  const Case cases[] = {{of::ofBuildProperties::CL_Invalid, table + ".compressed", std::string(packed.begin(), packed.end())},
                        {of::ofBuildProperties::CL_Raw, table, std::string(packed.begin(), packed.end())},
                        {of::ofBuildProperties::CL_Lzma, table, content}};
  const std::list<std::string> names = {table + ".compressed", "DynamicLowDef.bin.compressed",
                                        "visiblers_3.vis.compressed"};
  for (const Case& c : cases) {
    qztest::ScopedTempDir folder;
    // The proxy holds each file until three requests wait together: only
    // three workers running at once get past it.
    build.configure(",\"faults\":[{\"match\":\"builddata\",\"kind\":\"barrier\",\"parties\":3,\"count\":3}]");
    std::uint64_t received = 0;
    ASSERT_TRUE(GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
        token, build.baseUrl(), "b1", names, folder.path(), c.compression, nullptr, 8, &received))
        << c.compression;
    const std::vector<char> stored = readFile(folder.file(c.stored));
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.content) << c.compression;
    EXPECT_EQ(readFile(folder.file("DynamicLowDef.bin.compressed")).size(), 3u);
    EXPECT_EQ(readFile(folder.file("visiblers_3.vis.compressed")).size(), 3u);
    // Counts the bytes as received, before unpacking: the packed table plus 3 + 3 for the two
    // small files. For CL_Lzma the stored table is longer than that share.
    EXPECT_EQ(received, packed.size() + 6);
    // Three files on eight connections: three workers at once.
    const auto requests = build.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_TRUE(request.toMap()["barrier"].toBool()) << c.compression;
  }
  qztest::ScopedTempDir folder;
  // Zero connections is no error: the call returns true without fetching a file, so a caller must
  // not take true as proof that the files exist.
  EXPECT_TRUE(GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
      token, build.baseUrl(), "b1", names, folder.path(), of::ofBuildProperties::CL_Lzma, nullptr, 0, nullptr));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // A missing file fails the call, on one connection and on several.
  for (const std::uint64_t connections : {1u, 4u}) {
    qztest::LogCapture log;
    EXPECT_FALSE(GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
        token, build.baseUrl(), "b1", {"missing.bin"}, folder.path(), of::ofBuildProperties::CL_Lzma, nullptr,
        connections, nullptr));
    EXPECT_TRUE(logged(log, "GetBuildFileUtf8 GET error", qz::DEBUG));
  }
}

TEST_F(HttpRetriever, AnEmptyBuildFileAnswerFailsTheCallAndLeavesNoFile) {
  const ProxyBuild build(1);
  const std::string table = of::ofGeometricDbCache::sFileNameXFormsTable;
  build.writeBuildFile("b1", "DynamicLowDef.bin.compressed", "dyn");
  // The content never arrives, as the fault empties the answer, so it need not be real LZMA data.
  build.writeBuildFile("b1", table + ".compressed", "packed");
  const qz::qzMultithreadTemplateHolder<std::string> token(ProxyBuild::kToken);
  struct Case {
    std::string name, stored;
    of::ofBuildProperties::CompressionMethod compression;
    std::uint64_t connections;
  };
  const std::string lowDef = "DynamicLowDef.bin.compressed";
  // The stored name is the one the file would have had on disk: with the suffix for the
  // low-definition file, without it for the table. The empty answer must be noticed both when
  // bytes are written through and when they would be unpacked.
  const Case cases[] = {{lowDef, lowDef, of::ofBuildProperties::CL_Lzma, 1},
                        {lowDef, lowDef, of::ofBuildProperties::CL_Lzma, 4},
                        {table + ".compressed", table, of::ofBuildProperties::CL_Raw, 1},
                        {table + ".compressed", table, of::ofBuildProperties::CL_Lzma, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + std::to_string(c.connections) + " connections");
    qztest::ScopedTempDir folder;
    build.configure(",\"faults\":[{\"match\":\"builddata\",\"kind\":\"empty\"}]");
    qztest::LogCapture log;
    EXPECT_FALSE(GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
        token, build.baseUrl(), "b1", {c.name}, folder.path(), c.compression, nullptr, c.connections, nullptr));
    EXPECT_TRUE(logged(log, "GetBuildFileUtf8 empty answer for " + c.stored, qz::DEBUG));
    EXPECT_FALSE(std::filesystem::exists(folder.file(c.stored))) << "no empty file is left for a later start";
  }
}

/// Each slave fetches one slow file on its own thread.
TEST_F(HttpRetriever, StopRequestsEndsEverySlavesTransfer) {
  const ProxyBuild build(15);
  // Four bytes every 200 ms keep a transfer running long enough to be interrupted: 1000 bytes
  // would take 50 seconds. The count of 15 covers one request for each slave.
  build.configure(",\"faults\":[{\"match\":\"sourcemodelpool\",\"kind\":\"drip\",\"chunk\":4,\"delay_ms\":200,"
                  "\"count\":15}]");
  auto master = prepared(build, ProxyBuild::kToken, build.cacheFolder());
  std::vector<std::unique_ptr<GeometricDataRetrieverHttpImplementation>> slaves;
  for (int i = 0; i < 15; ++i)
    slaves.emplace_back(static_cast<GeometricDataRetrieverHttpImplementation*>(master->instanciateSlave()));
  // Preset to success, so each failure found later was written by a fetch. Each thread writes only
  // its own element, so no lock is needed.
  std::vector<Retriever::GetGeometricDataResult> results(15, Retriever::GDR_Success);
  std::vector<std::thread> threads;
  for (std::uint32_t i = 0; i < 15; ++i)
    threads.emplace_back([&, i] {
      Retriever::tBuffers buffers;
      results[i] = slaves[i]->getGeometricData(i + 1, buffers, nullptr, kStored);
    });
  // Wait (bounded) until every transfer has begun at the proxy.
  for (int wait = 0; wait < 500 && build.requests().size() < 15; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(build.requests().size(), 15u);
  // Called on the master alone, yet it must end the transfers of all its slaves. The wait that
  // follows returns once none of them is running.
  master->stopRequests();
  master->waitForRequestsFinished();
  // Checked before the joins: the wait itself must guarantee that no request runs, without help
  // from the threads ending.
  for (auto& slave : slaves) EXPECT_FALSE(slave->isRequestRunning());
  // The results may be read only after the joins, which order each thread's write before the reads
  // below.
  for (std::thread& thread : threads) thread.join();
  for (const auto result : results) EXPECT_EQ(result, Retriever::GDR_DownloadFailed);
  EXPECT_EQ(master->getCurrentDiskSize(), 0u) << "nothing interrupted was stored";
  // An interrupt with nothing running is dropped: the next fetch works.
  build.configure();
  // A stop request must not be remembered when nothing runs, or it would interrupt the next fetch.
  master->stopRequests();
  Retriever::tBuffers buffers;
  EXPECT_EQ(slaves[0]->getGeometricData(1, buffers, nullptr, kStored), Retriever::GDR_Success);
  EXPECT_FALSE(master->isMaster() == slaves[0]->isMaster());
  // The slaves go before the counter is read, so their bytes must have been handed to the master.
  // The total is exactly one file, so the interrupted transfers add nothing.
  slaves.clear();
  EXPECT_EQ(usage(*master, "network"), std::int64_t(build.qub(1).size())) << "a destroyed slave's bytes stay counted";
}

TEST_F(HttpRetriever, AStalledTransferEndsAtTheLowSpeedTime) {
  const ProxyBuild build(1);
  // The timings are set through free functions and outlive the retriever, so they are saved here
  // and put back at the end for the tests that follow.
  const auto saved = ofLoader::impl::getHttpRetrieverTimings();
  // Only the first value changes; the polling interval is kept. The drip below sends one byte
  // every 2500 ms, slow enough to trip the shortened limit.
  ofLoader::impl::setHttpRetrieverTimings({1, saved.mPollMs});
  build.configure(",\"faults\":[{\"kind\":\"drip\",\"chunk\":1,\"delay_ms\":2500,\"count\":1}]");
  const bool cancel = false;
  auto retriever = prepared(build, ProxyBuild::kToken, "");
  // EXPECT and not ASSERT: a failed ASSERT would return at once and skip the line that restores
  // the timings.
  EXPECT_FALSE(retriever->prefetchData({1}, nullptr, nullptr, cancel));
  ofLoader::impl::setHttpRetrieverTimings(saved);
}

/// Slaves on many threads over a small memory budget and changing disk
/// budgets: every fetch succeeds and the cache stays whole.
TEST_F(HttpRetriever, ManySlavesShareTheCache) {
  const ProxyBuild build(40);
  // The memory budget of 3000 is small on purpose, so that entries are pushed out while other
  // slaves are fetching.
  auto master = prepared(build, ProxyBuild::kToken, build.cacheFolder(), {}, 1 << 20, 3000);
  constexpr int kSlaves = 15;
  constexpr int kFetches = 60;
  std::vector<std::unique_ptr<Retriever>> slaves;
  for (int i = 0; i < kSlaves; ++i) slaves.emplace_back(master->instanciateSlave());
  // The worker threads only count their failures, and the main thread checks the total after
  // joining them.
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSlaves; ++i)
    threads.emplace_back([&, i] {
      Retriever::tBuffers buffers;
      for (int f = 0; f < kFetches; ++f) {
        // The remainder plus 1 keeps ids within 1 to 40: slave 2 at fetch 3 gets (14 + 39) % 40 +
        // 1 = 14. As 13 and 40 share no factor, each slave touches all 40 files in its first 40
        // fetches and meets 20 of them again.
        const std::uint32_t id = std::uint32_t(1 + (i * 7 + f * 13) % 40);
        // Every fifth fetch, 12 of the 60, goes through the call without cache, so both paths run
        // side by side on the same files.
        const auto result = f % 5 == 0 ? slaves[std::size_t(i)]->getGeometricDataNoCache(id, buffers, nullptr, kStored)
                                       : slaves[std::size_t(i)]->getGeometricData(id, buffers, nullptr, kStored);
        if (result != Retriever::GDR_Success) ++failures;
      }
    });
  std::thread budgets([&] {
    for (std::uint64_t step = 0; !done; ++step) {
      // The class name is needed because the thread variable hides the helper function. Disk
      // budgets run from 2000 to 26000 and memory budgets over 1000, 4000 and 7000: step 8 gives
      // 6000 and 7000. The pairs repeat after 21 steps, so the cache has to shrink as well as grow
      // during the fetches.
      master->setSettings(HttpRetriever::budgets(2000 + (step % 7) * 4000, 1000 + (step % 3) * 3000));
      ofLoader::GeometricDataRetrieverStats stats;
      master->getCurrentStats(stats);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (std::thread& thread : threads) thread.join();
  // Set only after the workers have ended, so the budgets change during all their fetches. It must
  // come before the join below, because that thread's loop ends only on this flag.
  done = true;
  budgets.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(master->debugEnsureValidity());
  slaves.clear();
  // The split between the three sources depends on thread timing, so only the sum is checked,
  // after the slaves are gone.
  EXPECT_GT(usage(*master, "network") + usage(*master, "hdd") + usage(*master, "memory"), 0);
}

} // namespace
