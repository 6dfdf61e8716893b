// The HTTP retriever beside the best one can do with the same tools:
// - a prefetch of 2000 files beside a bare libcurl POST of the same request
//   receiving the same stream, both from a loopback server in this process
//   (QzLoopbackHttpServer.h, a thread per connection, answering the proxy's
//   prefetch from answers made once, in memory) so that the clients, not the
//   server, are timed;
//   every file is checked byte for byte on both sides (on the bare side as
//   the stream comes, without gathering a file);
// - warm memory and disk hits of the cache (AES-enciphered local copies,
//   extracted into scene objects) beside OpenSSL's EVP AES-128-CBC
//   decryption of the same bytes, the local copies fetched once from the
//   proxy stand-in (tools/testproxy), which is started once, in a folder of
//   its own, and stopped at exit. A hit with extraction also builds the
//   scene: its like-for-like peer is that decryption followed by the same
//   scene built from the clear container in memory, and for a disk hit the
//   same after reading the enciphered copy from a file.

#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>

#include "SynthBuildFiles.h"

#include <QzLoopbackHttpServer.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>
#include <HttpKit/Url.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kProject = "9";
constexpr const char* kMirror = "1~b";
constexpr const char* kToken = "bench-token";
constexpr std::uint32_t kFiles = 2000;
constexpr std::size_t kFileSize = 32 * 1024;

struct Proxy {
  std::string dir;
  std::uint16_t port = 0;
  /// The pool's files of the prefetch, by id (index 0 unused).
  std::vector<std::string> files = std::vector<std::string>(kFiles + 1);

  Proxy() {
    of::initializeZeRirAro();
    for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING})
      qz::qzLog::edit().setLogTypeEnabled(type, false);
    // The stream classes of the extracted scenes.
    qz::qzNode::RegisterFactory();
    qz::qzTriMesh::RegisterFactory();
    qz::qzVertexBuffer::RegisterFactory();
    qz::qzIndexBuffer::RegisterFactory();
    char folder[] = "/tmp/testproxy-bench-XXXXXX";
    dir = ::mkdtemp(folder);
    const std::string start = std::string(QZ_PYTHON) + " " + QZ_TESTPROXY_SCRIPT + " start --dir " + dir +
                              "/server --openssl " + QZ_OPENSSL;
    if (std::system(start.c_str()) != 0) std::abort();
    std::ifstream in(dir + "/server/state.json");
    std::stringstream text;
    text << in.rdbuf();
    qz::qzVariant::qzVariantMapImpl state;
    qz::json::ParseJsonMap(text.str(), state);
    port = std::uint16_t(state["http"].toInteger());
    // 2000 files of 32 KiB of noise: the transfer, not the content, is timed.
    std::mt19937 random(1);
    for (std::uint32_t id = 1; id <= kFiles; ++id) {
      const std::string folder = dir + "/root/sourcemodelpool/" + kProject + "-" + kMirror + "/data/" +
                                 std::to_string(id % 2048);
      std::filesystem::create_directories(folder);
      std::string& bytes = files[id];
      bytes.assign(kFileSize, '\0');
      for (char& c : bytes) c = char(random());
      std::ofstream(folder + "/" + std::to_string(id) + "_1.qub", std::ios::binary) << bytes;
    }
    const std::string config = "{\"root\":\"" + dir + "/root\",\"token\":\"" + kToken + "\",\"project\":\"" +
                               kProject + "\"}";
    qz::http::HttpConnection connection(true);
    if (!qz::http::HttpHelpers::HttpPost(connection, qz::Url(url("_control/bench")), config, 200)) std::abort();
  }
  ~Proxy() {
    std::system((std::string(QZ_PYTHON) + " " + QZ_TESTPROXY_SCRIPT + " stop --dir " + dir + "/server").c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + path; }

  of::ofDMUInfo dmu(const std::string& cache, const std::vector<std::uint8_t>& key) const {
    return dmu(port, cache, key);
  }
  static of::ofDMUInfo dmu(std::uint16_t port, const std::string& cache, const std::vector<std::uint8_t>& key) {
    of::ofBuildProperties properties;
    properties.initFromJson(std::string("{\"buildid\":\"b\",\"projectid\":\"") + kProject +
                            "\",\"sourcemodelmirrorversion\":\"" + kMirror + "\",\"normalformat\":\"xyz32\"}");
    return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Distant, "sv", "127.0.0.1", port, {"t", "bench"}, properties, "",
                         cache, key, key.empty() ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(16, 3));
  }
};

const Proxy& TheProxy() {
  static const Proxy proxy;
  return proxy;
}

/// The proxy's prefetch answer, from the files in memory: per file in the
/// order asked, u32 size, u64 key (id << 32 | version) and the bytes.
std::shared_ptr<const std::string> prefetchAnswer(const std::string& body) {
  std::size_t at = 0;
  const auto word = [&](std::uint32_t& value) {
    if (at + 4 > body.size()) return false;
    std::memcpy(&value, body.data() + at, 4);
    at += 4;
    return true;
  };
  std::uint32_t length = 0;
  for (int text = 0; text < 3; ++text) {
    if (!word(length) || length > body.size() - at) return nullptr;
    at += length;
  }
  std::uint32_t count = 0;
  if (!word(count)) return nullptr;
  const std::vector<std::string>& files = TheProxy().files;
  auto answer = std::make_shared<std::string>();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t id = 0, version = 0;
    if (!word(id) || !word(version) || id == 0 || id >= files.size()) return nullptr;
    const std::uint32_t size = std::uint32_t(files[id].size());
    const std::uint64_t key = std::uint64_t(id) << 32 | version;
    answer->append(reinterpret_cast<const char*>(&size), 4);
    answer->append(reinterpret_cast<const char*>(&key), 8);
    *answer += files[id];
  }
  return answer;
}

/// Answers made once per request record, so that the server only sends.
std::shared_ptr<const std::string> answerPrefetch(const std::string& head, const std::string& body) {
  if (head.compare(0, 5, "POST ") != 0 || head.find("/client/prefetch.cgi") == std::string::npos) return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const std::string>> made;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<const std::string>& answer = made[body];
  if (!answer) answer = prefetchAnswer(body);
  return answer;
}

const qzbench::LoopbackHttpServer& TheServer() {
  static const qzbench::LoopbackHttpServer server(&answerPrefetch);
  return server;
}

std::vector<of::SourceModelBuildIdInfo> sourceModels(std::uint32_t count) {
  std::vector<of::SourceModelBuildIdInfo> list(count + 1);
  for (std::uint32_t id = 1; id <= count; ++id) list[id] = {id, 1};
  return list;
}

struct tReceived {
  std::uint32_t files = 0;
  bool good = true;
};

bool Check(const char* data, std::uint64_t size, std::uint32_t id, void* received) {
  auto& r = *static_cast<tReceived*>(received);
  const std::vector<std::string>& files = TheProxy().files;
  r.good = r.good && id > 0 && id < files.size() && size == files[id].size() &&
           std::memcmp(data, files[id].data(), size) == 0;
  ++r.files;
  return true;
}

void BM_RetrieverPrefetch2000(benchmark::State& state) {
  TheProxy();
  ofLoader::GeometricDataRetrieverHttpImplementation retriever{qz::qzMultithreadTemplateHolder<std::string>(kToken)};
  retriever.onNewDMU(sourceModels(kFiles), Proxy::dmu(TheServer().port(), "", {}), {});
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 1; id <= kFiles; ++id) ids.push_back(id);
  const bool cancel = false;
  for (auto _ : state) {
    tReceived received;
    if (!retriever.prefetchData(ids, &Check, &received, cancel) || !received.good || received.files != kFiles) {
      state.SkipWithError("prefetch failed or files wrong");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * kFiles * kFileSize));
}
BENCHMARK(BM_RetrieverPrefetch2000)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The bare side's check of the stream as it comes: each file's header and
/// its bytes against the pool's, the same comparison as `Check` on our side,
/// without gathering a file first.
struct tStreamCheck {
  std::uint64_t bytes = 0;
  std::uint32_t files = 0;
  bool good = true;
  char header[12] = {};
  std::size_t headerBytes = 0;
  const std::string* file = nullptr;
  std::size_t fileAt = 0;

  void feed(const char* data, std::size_t size) {
    bytes += size;
    while (size > 0 && good) {
      if (file == nullptr) {
        const std::size_t n = std::min(size, sizeof header - headerBytes);
        std::memcpy(header + headerBytes, data, n);
        headerBytes += n;
        data += n;
        size -= n;
        if (headerBytes < sizeof header) return;
        headerBytes = 0;
        std::uint32_t length = 0;
        std::uint64_t key = 0;
        std::memcpy(&length, header, 4);
        std::memcpy(&key, header + 4, 8);
        const std::vector<std::string>& pool = TheProxy().files;
        const std::uint64_t id = key >> 32;
        good = id > 0 && id < pool.size() && length == pool[id].size();
        if (!good) return;
        file = &pool[id];
        fileAt = 0;
        ++files;
      }
      const std::size_t n = std::min(size, file->size() - fileAt);
      good = std::memcmp(data, file->data() + fileAt, n) == 0;
      fileAt += n;
      data += n;
      size -= n;
      if (fileAt == file->size()) file = nullptr;
    }
  }
};

std::size_t CurlCheck(char* data, std::size_t size, std::size_t count, void* check) {
  static_cast<tStreamCheck*>(check)->feed(data, size * count);
  return size * count;
}

void BM_BareCurlPost2000(benchmark::State& state) {
  TheProxy();
  // The same request record the retriever sends.
  std::string body;
  const auto put = [&](std::uint32_t value) { body.append(reinterpret_cast<const char*>(&value), 4); };
  for (const std::string text : {"sv", "", kMirror}) {
    put(std::uint32_t(text.size()));
    body += text;
  }
  put(kFiles);
  for (std::uint32_t id = 1; id <= kFiles; ++id) {
    put(id);
    put(1);
  }
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, (std::string("Authorization: Bearer ") + kToken).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
  headers = curl_slist_append(headers, "Expect:");
  const std::string url = TheServer().url("t/bench/client/prefetch.cgi");
  tStreamCheck check;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlCheck);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &check);
  for (auto _ : state) {
    check = tStreamCheck();
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200 || !check.good ||
        check.files != kFiles || check.file != nullptr || check.bytes != std::uint64_t(kFiles) * (12 + kFileSize)) {
      state.SkipWithError("curl failed or the stream is short or wrong");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * kFiles * kFileSize));
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlPost2000)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A retriever whose cache holds the enciphered local copies of a few models.
struct WarmCache {
  static constexpr std::uint32_t kModels = 8;
  std::string folder;
  std::unique_ptr<ofLoader::GeometricDataRetrieverHttpImplementation> retriever;
  std::vector<std::vector<char>> local;
  std::vector<std::uint8_t> key = std::vector<std::uint8_t>(16, 7);

  explicit WarmCache(std::uint64_t memoryBudget) {
    const Proxy& proxy = TheProxy();
    char pattern[] = "/tmp/warmcache-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    // Real container streams, larger than the test ones, in the pool.
    for (std::uint32_t id = 1; id <= kModels; ++id) {
      livegentest::SynthModel model{id, id, 1, 40};
      const std::vector<char> qub = livegentest::synthQub(model);
      std::ofstream(proxy.dir + "/root/sourcemodelpool/" + kProject + "-" + kMirror + "/data/" +
                        std::to_string(id) + "/" + std::to_string(id) + "_1.qub",
                    std::ios::binary | std::ios::trunc)
          .write(qub.data(), std::streamsize(qub.size()));
    }
    retriever = std::make_unique<ofLoader::GeometricDataRetrieverHttpImplementation>(
        qz::qzMultithreadTemplateHolder<std::string>(kToken));
    ofLoader::GeometricDataRetrieverSettings settings;
    settings.mMaxDiskCacheSize = 1 << 30;
    settings.mMaxMemoryCacheSize = memoryBudget;
    retriever->onNewDMU(sourceModels(kModels), proxy.dmu(folder, key), settings);
    ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
    for (std::uint32_t id = 1; id <= kModels; ++id) {
      retriever->getGeometricData(id, buffers, nullptr, of::ofBuildProperties::NF_Invalid);
      local.push_back(buffers.mBuffer);
    }
  }
  ~WarmCache() {
    retriever.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void hits(benchmark::State& state, std::uint64_t memoryBudget, bool extract = true) {
  WarmCache cache(memoryBudget);
  ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
  std::uint64_t bytes = 0;
  std::uint32_t id = 0;
  for (auto _ : state) {
    qz::qzPointer<qz::qzSpatial> out;
    if (cache.retriever->getGeometricData(1 + id % WarmCache::kModels, buffers, extract ? &out : nullptr,
                                          of::ofBuildProperties::NF_Invalid) != 0 ||
        (extract && !out))
      state.SkipWithError("fetch failed");
    bytes += cache.local[id % WarmCache::kModels].size();
    ++id;
  }
  state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_WarmMemoryHitWithExtraction(benchmark::State& state) { hits(state, 1 << 30); }
BENCHMARK(BM_WarmMemoryHitWithExtraction);

void BM_WarmDiskHitWithExtraction(benchmark::State& state) { hits(state, 1); }
BENCHMARK(BM_WarmDiskHitWithExtraction);

// The same hits without building the scene: what the cache itself costs.
void BM_WarmMemoryHitBytesOnly(benchmark::State& state) { hits(state, 1 << 30, false); }
BENCHMARK(BM_WarmMemoryHitBytesOnly);

void BM_WarmDiskHitBytesOnly(benchmark::State& state) { hits(state, 1, false); }
BENCHMARK(BM_WarmDiskHitBytesOnly);

/// The whole file at path into bytes (sized to it already), as a disk hit
/// reads its local copy: open, read, close.
bool readWhole(const std::string& path, std::vector<char>& bytes) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(handle, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += std::size_t(got);
  }
  ::close(handle);
  return done == bytes.size();
}

/// EVP's decryption of the local copies; with load, followed by the same
/// scene built from the container's clear copy (made once, unfiltered): the
/// same work as a hit with extraction. The peer's scene is built by our own
/// loader on its unfiltered path, so a ratio near 1 against it says the
/// cipher route costs nothing, not that the hit is fast: the goal is against
/// EVP alone, which builds no scene. From disk, each local copy is first read
/// from a file of its own, as a disk hit reads its copy.
void evpHits(benchmark::State& state, bool load, bool fromDisk = false) {
  WarmCache cache(1 << 30);
  std::vector<std::vector<char>> read(fromDisk ? WarmCache::kModels : 0);
  for (std::uint32_t id = 0; id < read.size(); ++id) {
    std::ofstream(cache.folder + "/peer-" + std::to_string(id), std::ios::binary)
        .write(cache.local[id].data(), std::streamsize(cache.local[id].size()));
    read[id].resize(cache.local[id].size());
  }
  of::UniversalQebDriver driver(of::UniversalQebDriver::DeCipherer);
  driver.configureUniversalDriver(of::ofBuildProperties::CL_Raw, cache.key, std::vector<std::uint8_t>(16, 3));
  std::vector<std::vector<char>> clear(load ? WarmCache::kModels : 0);
  for (std::uint32_t id = 0; id < clear.size(); ++id) {
    qz::qzIoDeviceByteContainerReadOnly in(cache.local[id].data(), cache.local[id].size());
    qz::qzIoDeviceByteContainer<std::vector<char>> out(clear[id]);
    if (!driver.editUniversalMeshDriver()->editStream().convertDelegableChain(in, out, {}, true, false)) {
      state.SkipWithError("no clear copy");
      return;
    }
  }
  std::vector<unsigned char> out(1 << 24);
  const std::vector<unsigned char> iv(16, 3);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::uint64_t bytes = 0;
  std::uint32_t id = 0;
  for (auto _ : state) {
    if (fromDisk && !readWhole(cache.folder + "/peer-" + std::to_string(id % WarmCache::kModels),
                               read[id % WarmCache::kModels])) {
      state.SkipWithError("peer copy unreadable");
      break;
    }
    const std::vector<char>& in = fromDisk ? read[id % WarmCache::kModels] : cache.local[id % WarmCache::kModels];
    const int length = int(in.size() & ~std::size_t(15));
    int written = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, cache.key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, out.data(), &written, reinterpret_cast<const unsigned char*>(in.data()), length);
    benchmark::DoNotOptimize(out.data());
    if (load) {
      const std::vector<char>& plain = clear[id % WarmCache::kModels];
      qz::qzIoDeviceByteContainerReadOnly device(plain.data(), plain.size());
      qz::qzCatalog<qz::qzImage> images("images");
      qz::qzCoreMeshDriver::tObjects objects;
      if (!driver.editMeshDriver()->loadMeshes(objects, device, nullptr, {}, images) || objects.size() != 1 ||
          !dynamic_cast<qz::qzSpatial*>(objects[0].get()))
        state.SkipWithError("load failed");
    }
    bytes += in.size();
    ++id;
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(std::int64_t(bytes));
  if (load) state.SetLabel(fromDisk ? "peer of the disk hits with extraction" : "peer of the memory hits with extraction");
}

void BM_EvpAes128CbcDecryptSameBytes(benchmark::State& state) { evpHits(state, false); }
BENCHMARK(BM_EvpAes128CbcDecryptSameBytes);

void BM_EvpAes128CbcDecryptThenLoadSameBytes(benchmark::State& state) { evpHits(state, true); }
BENCHMARK(BM_EvpAes128CbcDecryptThenLoadSameBytes);

void BM_EvpAes128CbcReadThenDecryptSameBytes(benchmark::State& state) { evpHits(state, false, true); }
BENCHMARK(BM_EvpAes128CbcReadThenDecryptSameBytes);

void BM_EvpAes128CbcReadThenDecryptThenLoadSameBytes(benchmark::State& state) { evpHits(state, true, true); }
BENCHMARK(BM_EvpAes128CbcReadThenDecryptThenLoadSameBytes);

} // namespace
