/*
 * Fetches geometry files by id over HTTP, through a memory and disk cache when the cache folder
 * can be locked, and downloads the files of a build. A master gets its shared state in
 * onNewDMUImpl, which has to run before requests and before slaves are made; slaves have their own
 * connection and counters but use the master's cache, slave list and mutex. A lookup goes from
 * memory to disk to the network, is decoded, and a fresh download is then re-encoded for the
 * cache. Prefetch sends many ids in one POST and stores the answers as the stream parser completes
 * them. File work, decoding and transfers run without the mutex, so the cache is asked again under
 * the lock afterwards. The static build file functions use none of this state.
 */
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>

#include "GeometryPackFileIo.h"
#include "HttpRetrieverTimings.h"
#include "PrefetchStreamParser.h"
#include "ofLogText.h"

#include <LiveGenCore/GeometricDataCache.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofGeometryPoolManager.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzCompress/qzIoDeviceDeCompressorInterface.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzUniversalStream.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSystem/SystemError.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceBroadcast.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceByteCounter.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzIoDeviceWriteStreamModifier.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>
#include <qzSystem/qzVariantListImpl.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace ofLoader {

namespace impl {

namespace {
// Guards gTimings, which is handed out and replaced by value, so a reader on another thread gets
// one consistent set of timings.
std::mutex gTimingsMutex;
HttpRetrieverTimings gTimings;
} // namespace

HttpRetrieverTimings getHttpRetrieverTimings() {
  std::lock_guard<std::mutex> lock(gTimingsMutex);
  return gTimings;
}

// A new value reaches connections that already exist through longTransferParameters, which reads
// the timings again; the poll step is read at the start of each wait.
void setHttpRetrieverTimings(const HttpRetrieverTimings& timings) {
  std::lock_guard<std::mutex> lock(gTimingsMutex);
  gTimings = timings;
}

} // namespace impl

namespace {

using Retriever = GeometricDataRetrieverHttpImplementation;
using tParameters = qz::http::HttpConnection::ConnectionParameters;

// 256 MiB on disk and 64 MiB in memory hold just until onNewDMUImpl applies the caller's settings,
// right after the cache is made.
constexpr std::uint64_t kInitialDiskBudget = 268435456;
constexpr std::uint64_t kInitialMemoryBudget = 67108864;
// An announced length is a promise of the server, not memory we hold: room
// beyond this grows with the bytes that really arrive.
constexpr curl_off_t kMaxReserve = 256 << 20;
constexpr std::uint64_t kDecompressorMemory = 3 << 20;
constexpr qz::qzUniversalStream::tDelegableType kAesType = 513;
constexpr qz::qzIoDeviceDelegable::DelegableType kPassThroughType = 257;
constexpr const char* kOctetStream = "application/octet-stream";

qz::qzLogObject debug(const char* qualifier = "ofgeom") {
  return qz::qzLogObject(qz::DEBUG, qualifier, qz::qzLog::editPtr());
}
qz::qzLogObject logLine(qz::qzLogType type) { return qz::qzLogObject(type, "", qz::qzLog::editPtr()); }

std::string bytesText(std::uint64_t bytes) { return of::impl::formatWithUnitPrefix(bytes, 3, 1, true, true, false); }

/// Only addresses of this machine count, never a name that merely begins
/// like one ("127.0.0.1.example" is any host its owner wants).
bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // A URL writes an IPv6 host in brackets, which inet_pton does not accept: "[::1]" is parsed as
  // "::1". The size test keeps "[]" from becoming an empty address.
  const std::string bare = host.size() > 2 && host.front() == '[' && host.back() == ']'
                               ? host.substr(1, host.size() - 2)
                               : host;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

/// Whether a request to url would carry a secret in the clear off this machine.
bool exposesSecrets(const qz::Url& url, const std::string& token) {
  // A user name or password in the URL counts as much as a bearer token. A request without either
  // may go over plain http to any host.
  const bool secrets = !token.empty() || !url.getUser().empty() || !url.getPassword().empty();
  return secrets && url.getSchema() != "https" && !isLoopbackHost(url.getHost());
}

std::atomic<bool> gInsecureWarned{false};

/// True (with one WARNING per process) when the request must not be sent.
bool refuseInsecure(const qz::Url& url, const std::string& token) {
  if (!exposesSecrets(url, token)) return false;
  // exchange returns the previous value in one atomic step, so of several threads refused at once
  // a single one logs. Later refusals are silent, and the caller sees just a failed request.
  if (!gInsecureWarned.exchange(true))
    logLine(qz::WARNING) << "Credentials and tokens are never sent over plain http to " << url.getHost()
                         << ": the proxy's requests are refused";
  return true;
}

// Runs once, when a retriever is built, so the low speed time set here is the one in force at that
// moment. File requests keep it; prefetches replace it for their own duration.
void applyCommonSettings(qz::http::HttpConnection& connection) {
  connection.addCommonHeader("Connection: Keep-Alive");
  tParameters& parameters = connection.editConnectionParameters();
  parameters.mLowSpeedLimit = 10;
  parameters.mLowSpeedTimeSec = impl::getHttpRetrieverTimings().mLowSpeedTimeSec;
  parameters.mTcpKeepAliveSec = 10;
}

// Returns a copy with the low speed time read afresh, and leaves the connection as it is. The
// caller decides whether to install the copy or pass it along with one request.
tParameters longTransferParameters(const qz::http::HttpConnection& connection) {
  tParameters parameters = connection.getConnectionParameters();
  parameters.mLowSpeedTimeSec = impl::getHttpRetrieverTimings().mLowSpeedTimeSec;
  return parameters;
}

// Appends the four bytes in the byte order of this machine: on a little-endian one, 1 becomes 01
// 00 00 00. The prefetch body is built from these words, so a change here changes the request
// format.
void put32(std::vector<char>& out, std::uint32_t value) {
  const char* bytes = reinterpret_cast<const char*>(&value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The length goes first and no terminator follows, so "abc" takes 7 bytes and an empty string
// takes 4.
void putString(std::vector<char>& out, const std::string& text) {
  put32(out, std::uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The model id fills the high 32 bits and the version the low ones: model 2 with version 3 gives
// 0x0000000200000003. prefetchData splits the key again at the same place.
std::uint64_t poolKey(const of::SourceModelBuildIdInfo& info) {
  return (std::uint64_t(info.mSourceModelId) << 32) | info.mHighDefVersion;
}

// Empty pieces are dropped, so "a//b/" and "/a/b" both give the segments a and b. An empty path
// gives no segments.
qz::Url::tPath splitPath(const std::string& path) {
  qz::Url::tPath segments;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) segments.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return segments;
}

} // namespace

/// The build's state, owned by the master and shared with its slaves.
struct tHttpSharedState {
  // Held for as long as mCache exists. Wherever both are given up the cache goes first, so that no
  // other process can take the folder while this cache still uses it.
  qz::qzLockFile mCacheLock;
  std::unique_ptr<GeometricDataCache> mCache;
  // The counts of slaves that are gone, added by their destructor. Without them the master's
  // statistics would fall whenever a slave is destroyed.
  std::uint64_t mReleasedNetworkBytes = 0;
  std::uint64_t mReleasedDiskBytes = 0;
  std::uint64_t mReleasedMemoryBytes = 0;
  // Not owned. A slave enters itself in its constructor and leaves in its destructor, both under
  // mMutex, so whoever walks the list under the lock meets live objects.
  std::vector<Retriever*> mSlaves;
  qz::Url mBaseUrl{qz::Url::CS_Empty};
  // Filled when there is no cache; otherwise the cache was given the models and answers for them,
  // see sourceModelInfo.
  std::vector<of::SourceModelBuildIdInfo> mSourceModels;
  std::string mBuildId;
  std::string mProjectId;
  std::string mMirrorVersion;
  std::string mServerVersion;
  std::string mBuildVersion;
  of::ofBuildProperties::NormalFormat mNormalFormat = of::ofBuildProperties::NF_Invalid;
  // An empty key means that cached files are written without encryption.
  std::vector<std::uint8_t> mLocalCacheKey;
  std::vector<std::uint8_t> mLocalCacheIVector;
  // Guards the cache and the slave list as well as the released counts. Code that holds it must
  // not call updateAndWriteContentUtf8 or setSettings, which take it themselves.
  qz::qzMutex mMutex;
};

struct tHttpRetrieverData {
  // mConnection has a default initializer, so it already exists when the constructor body
  // configures it.
  explicit tHttpRetrieverData(const Retriever::tTokenHolder& holder) : mTokenHolder(holder) {
    applyCommonSettings(*mConnection);
  }

  Retriever::tTokenHolder mTokenHolder;
  // Null until onNewDMUImpl has run on the master. The master deletes it; a slave merely borrows
  // it.
  tHttpSharedState* mState = nullptr;
  Retriever* mMaster = nullptr;
  std::unique_ptr<qz::http::HttpConnection> mConnection = std::make_unique<qz::http::HttpConnection>(true);
  std::unique_ptr<of::UniversalQebDriver> mDriver;
  // This and the other raw pointers below are borrowed for one request. They point into buffers of
  // the caller or locals of the running method, which sets them back to null before it returns.
  std::vector<char>* mRecvBuffer = nullptr;
  std::vector<char>* mWorkBuffer = nullptr;
  std::vector<char>* mSendBuffer = nullptr;
  Retriever::tPrefetchCallback mPrefetchCallback = nullptr;
  void* mPrefetchUserData = nullptr;
  std::uint64_t mSendOffset = 0;
  const std::vector<std::uint32_t>* mPrefetchIds = nullptr;
  const std::vector<std::uint64_t>* mPrefetchKeys = nullptr;
  impl::PrefetchStreamParser mParser;
  // Set once the receive buffer has been given its room, as libcurl reports progress many times
  // during one transfer.
  bool mReserved = false;
  // Added by the object's own thread, summed by the master's statistics.
  std::atomic<std::uint64_t> mNetworkBytes{0};
  std::atomic<std::uint64_t> mDiskBytes{0};
  std::atomic<std::uint64_t> mMemoryBytes{0};
  std::atomic<bool> mRequestRunning{false};
  std::atomic<bool> mInterrupted{false};

  /// A request starts: an interrupt meant for the previous one is dropped.
  void begin() {
    // The flag is cleared before the request counts as running. In the other order an interrupt
    // that arrived between the two lines would be wiped out and the request would run on.
    mInterrupted = false;
    mRequestRunning = true;
  }
  void finish() {
    // Running is cleared first, after which interrupt() has no effect. One that had already passed
    // its check may still set the flag late, and the next begin drops it.
    mRequestRunning = false;
    mInterrupted = false;
  }

  // Built on first use because the local key comes with the shared state, which does not exist yet
  // when a master is constructed. Callers therefore need a non-null mState.
  of::UniversalQebDriver& driver() {
    if (!mDriver) {
      mDriver = std::make_unique<of::UniversalQebDriver>(0x5C);
      mDriver->configureUniversalDriver(of::ofBuildProperties::CL_Lzma, mState->mLocalCacheKey,
                                        mState->mLocalCacheIVector);
    }
    return *mDriver;
  }

  // Called with the mutex held. Without a cache the id is an index into mSourceModels, and an id
  // past the end yields a default info, with true as the result.
  std::uint32_t sourceModelInfo(std::uint32_t id, of::SourceModelBuildIdInfo& info) {
    if (mState->mCache) return mState->mCache->getSourceModelInfo(id, info.mSourceModelId, info.mHighDefVersion);
    info = id < mState->mSourceModels.size() ? mState->mSourceModels[id] : of::SourceModelBuildIdInfo{};
    return true;
  }

  /// The downloaded container re-encoded for the cache (no compression,
  /// enciphered with the local key when there is one) into path and data.
  bool updateAndWriteContentUtf8(const std::string& path, std::vector<char>& data, std::vector<char>& scratch) {
    if (data.empty()) {
      debug() << "updateAndWriteContentUtf8 empty buffer";
      return false;
    }
    if (path.empty()) {
      debug() << "updateAndWriteContentUtf8 empty file name";
      return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
      debug() << "Fail to open file " << path;
      return false;
    }
    scratch.clear();
    scratch.reserve(data.size() + 128);
    qz::qzIoDeviceStdStreamProxy fileDevice(nullptr, &file);
    qz::qzIoDeviceByteContainer<std::vector<char>> copy(scratch);
    // Both copies come from one conversion, so the bytes kept in memory are the bytes in the file.
    qz::qzIoDeviceBroadcast both({&fileDevice, &copy});
    qz::qzUniversalStream::tTypes chain;
    {
      // The lock covers just the look at the key; the conversion and the file writing run without
      // it, so other threads can use the cache meanwhile.
      qz::qzMutexLocker lock(mState->mMutex);
      if (!mState->mLocalCacheKey.empty()) chain.push_back(kAesType);
    }
    qz::qzIoDeviceByteContainerReadOnly input(data.data(), data.size());
    const bool converted =
        driver().editUniversalMeshDriver()->editStream().convertDelegableChain(input, both, chain, true, false);
    // The stream buffers its output, so a full disk may show up only at the flush. Testing good()
    // before it could report a truncated file as written.
    file.flush();
    if (!converted || both.hasError() || !file.good()) {
      debug() << "Fail to write geometry to io device";
      return false;
    }
    // From here data holds the re-encoded bytes, so its size is the size of the file. That is the
    // size callers record, and readContentUtf8 later rejects a file of any other size. On failure
    // data keeps the downloaded bytes.
    data.swap(scratch);
    return true;
  }

  /// The cached copy at path into buffer, when the file holds exactly the
  /// size the cache recorded; false, with a debug line saying why, when it
  /// cannot be opened, measured or read whole, or has another size.
  bool readContentUtf8(const std::string& path, std::uint64_t size, std::vector<char>& buffer) {
    // An empty entry is treated as unreadable, in line with the prefetch, which does not store
    // empty files.
    if (size == 0) {
      debug() << "readContentUtf8 pItemSize is null";
      return false;
    }
    // Read straight into the buffer: a file stream would allocate its own
    // buffer, and copy through it, on every hit.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
      const std::string reason = qz::SystemError(errno).toString();
      debug() << "readContentUtf8 fail to open " << path << ": " << reason;
      return false;
    }
    // The reason is taken before close, which may change errno.
    std::string failure;
    std::uint64_t onDisk = 0;
    if (!of::impl::fileSize(handle, onDisk)) {
      failure = "cannot read its size: " + qz::SystemError(errno).toString();
    } else if (onDisk != size) {
      failure = "it holds " + std::to_string(onDisk) + " bytes where the cache recorded " + std::to_string(size);
    } else {
      buffer.resize(size);
      if (!of::impl::preadAll(handle, buffer.data(), size, 0))
        failure = errno == 0 ? "it ended before its " + std::to_string(size) + " bytes"
                             : "cannot read it: " + qz::SystemError(errno).toString();
    }
    ::close(handle);
    if (failure.empty()) return true;
    debug() << "readContentUtf8 could not read " << path << ": " << failure;
    // A failed read leaves no partial bytes behind for a caller to take as geometry.
    buffer.clear();
    return false;
  }
};

namespace {

// Transfer callbacks: libcurl is C, so nothing may be thrown through it.

std::size_t ReceiveFile(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  const std::size_t n = size * count;
  // libcurl ends the transfer with a write error when a callback accepts fewer bytes than it was
  // given, so returning 0 is how an interrupt or a failed allocation stops the download.
  if (d.mInterrupted) return 0;
  try {
    d.mRecvBuffer->insert(d.mRecvBuffer->end(), data, data + n);
  } catch (...) {
    return 0;
  }
  return n;
}

int ProgressFile(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  // A result other than 0 aborts the transfer. libcurl also calls this while no data arrives, so
  // an interrupt takes effect on a stalled connection, where ReceiveFile would not be called.
  if (d.mInterrupted) return 1;
  if (downloadTotal > 0 && !d.mReserved && d.mRecvBuffer) {
    d.mReserved = true;
    try {
      // Reserving ahead saves repeated growth and copying. An announced 1 GiB reserves 256 MiB, an
      // announced 10 MiB reserves all of it; if the reservation fails the transfer goes on and the
      // buffer grows as bytes arrive.
      d.mRecvBuffer->reserve(std::size_t(std::min(downloadTotal, kMaxReserve)));
    } catch (...) {
    }
  }
  return 0;
}

int ProgressPrefetch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<tHttpRetrieverData*>(user)->mInterrupted ? 1 : 0;
}

std::size_t ReceivePrefetch(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  const std::size_t n = size * count;
  if (d.mInterrupted) return 0;
  try {
    // The parser may refuse the data, and OnPrefetchedFile runs inside this call. Either a refusal
    // or an exception ends the transfer.
    return d.mParser.feed(data, n) ? n : 0;
  } catch (...) {
    return 0;
  }
}

std::size_t SendPrefetch(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  // mSendOffset marks what was handed over so far. A body of 100 bytes with room for 64 goes out
  // as 64 and then 36; once nothing is left the result is 0, which libcurl takes as the end of the
  // body.
  const std::uint64_t left = d.mSendBuffer->size() - d.mSendOffset;
  const std::size_t n = std::size_t(std::min<std::uint64_t>(left, size * count));
  std::memcpy(buffer, d.mSendBuffer->data() + d.mSendOffset, n);
  d.mSendOffset += n;
  return n;
}

// With an empty token no Authorization header is sent, and the credentials given to the base URL
// identify the caller instead.
void addAuthorization(tHttpRetrieverData& d, std::list<std::string>& headers) {
  const std::string& token = d.mTokenHolder.getValue();
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  headers.push_back("Accept-Encoding: identity");
}

int SetupFileGet(void* curl, void* user, std::list<std::string>& headers) {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  addAuthorization(d, headers);
  // The codes are joined with |=, so the result is 0 just when every option was accepted. Which
  // option failed cannot be told from it.
  int result = 0;
  result |= curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // File requests and prefetches share one connection, so both setups name the method themselves
  // and do not count on what the previous request left. Null returns to the method chosen by
  // HTTPGET or POST.
  result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  // The pool files are compressed already: no transfer encoding, no decoding.
  result |= curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, static_cast<char*>(nullptr));
  // libcurl calls the progress function only when NOPROGRESS is 0. Without this line interrupts
  // would go unnoticed while no data comes in.
  result |= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressFile);
  result |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveFile);
  result |= curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, static_cast<void*>(nullptr));
  return result;
}

int SetupPrefetch(void* curl, void* user, std::list<std::string>& headers) {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  addAuthorization(d, headers);
  headers.push_back("Content-Type: application/octet-stream");
  // An empty value removes the Expect: 100-continue header that libcurl can add to larger posts,
  // and with it the wait for the server's interim answer.
  headers.push_back("Expect:");
  int result = 0;
  result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, static_cast<char*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // With null POSTFIELDS libcurl takes the body from the read function. The size has to be stated
  // separately, as it is on the next line.
  result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(d.mSendBuffer->size()));
  result |= curl_easy_setopt(curl, CURLOPT_READFUNCTION, &SendPrefetch);
  result |= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressPrefetch);
  result |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceivePrefetch);
  result |= curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, static_cast<void*>(nullptr));
  return result;
}

/// A completed prefetch file: to the caller's callback, or into the cache.
bool OnPrefetchedFile(std::vector<char>& file, std::size_t index, void* user) {
  auto& d = *static_cast<tHttpRetrieverData*>(user);
  // The parser counts files by their position in the key list, and mPrefetchIds runs parallel to
  // that list, so the same index gives the id.
  const std::uint32_t id = (*d.mPrefetchIds)[index];
  // A callback receives the bytes as downloaded, and nothing is put into the cache. Its result
  // goes back to the parser as the result of this file.
  if (d.mPrefetchCallback) return d.mPrefetchCallback(file.data(), file.size(), id, d.mPrefetchUserData);
  GeometricDataCache* cache = d.mState->mCache.get();
  // An empty file has nothing to store (a record needs a size).
  if (!cache || file.empty()) return true;
  std::string path;
  {
    qz::qzMutexLocker lock(d.mState->mMutex);
    cache->getCacheTmpFileUtf8(id, path);
  }
  // Runs between two locked sections because it takes the mutex itself and writes a whole file.
  // The cache is told the outcome either way, and a file that could not be stored does not stop
  // the rest of the prefetch.
  const bool ok = d.updateAndWriteContentUtf8(path, file, *d.mWorkBuffer);
  qz::qzMutexLocker lock(d.mState->mMutex);
  cache->addToDiskCacheUtf8(id, ok, std::uint32_t(file.size()), path);
  return true;
}

} // namespace

// Makes a master without shared state. Until onNewDMUImpl has run, requests fail and no slaves can
// be made.
GeometricDataRetrieverHttpImplementation::GeometricDataRetrieverHttpImplementation(const tTokenHolder& tokenHolder)
    : mPrivate(new tHttpRetrieverData(tokenHolder)) {}

GeometricDataRetrieverHttpImplementation::GeometricDataRetrieverHttpImplementation(
    GeometricDataRetrieverHttpImplementation* master)
    : mPrivate(new tHttpRetrieverData(master->mPrivate->mTokenHolder)) {
  // The state is copied as a bare pointer, so the master has to outlive the slave.
  // instanciateSlave makes sure that it is not null here.
  mPrivate->mState = master->mPrivate->mState;
  mPrivate->mMaster = master;
  qz::qzMutexLocker lock(mPrivate->mState->mMutex);
  mPrivate->mState->mSlaves.push_back(this);
}

GeometricDataRetrieverHttpImplementation::~GeometricDataRetrieverHttpImplementation() {
  tHttpRetrieverData& d = *mPrivate;
  // The request of this object, and those of the slaves when it is a master, must have ended
  // before the connection and the shared state are taken apart.
  stopRequests();
  waitForRequestsFinished();
  if (d.mState && d.mMaster) {
    qz::qzMutexLocker lock(d.mState->mMutex);
    auto& slaves = d.mState->mSlaves;
    // Leaving the list and handing over the counts happen under one lock, so statistics taken at
    // the same time count the slave's bytes once, either as live or as released.
    slaves.erase(std::remove(slaves.begin(), slaves.end(), this), slaves.end());
    d.mState->mReleasedNetworkBytes += d.mNetworkBytes;
    d.mState->mReleasedDiskBytes += d.mDiskBytes;
    d.mState->mReleasedMemoryBytes += d.mMemoryBytes;
  }
  d.mConnection.reset();
  if (d.mState && !d.mMaster) {
    assert(d.mState->mSlaves.empty() && "slaves are destroyed before their master");
    {
      qz::qzMutexLocker lock(d.mState->mMutex);
      // The cache is closed before its folder is unlocked, and the inner block ends before the
      // delete because the mutex is part of the state being deleted.
      d.mState->mCache.reset();
      d.mState->mCacheLock.releaseLock(true);
    }
    delete d.mState;
  }
  d.mDriver.reset();
  delete mPrivate;
}

void GeometricDataRetrieverHttpImplementation::onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels,
                                                            const of::ofDMUInfo& dmu,
                                                            const GeometricDataRetrieverSettings& settings) {
  tHttpRetrieverData& d = *mPrivate;
  // A second call would replace a state that slaves may be pointing to, so it is refused and the
  // first one stays in force.
  if (d.mState || d.mMaster) {
    logLine(qz::CRITICAL) << "GeometricDataRetrieverHttpImplementation is prepared once, on a master";
    return;
  }
  // The state is filled while still private to this call, and published at the release() below.
  // Until then the unique_ptr frees it if something throws.
  auto state = std::make_unique<tHttpSharedState>();
  qz::Url& url = state->mBaseUrl;
  url.setHost(dmu.getHttpServerHost());
  url.setPath(dmu.getHttpNonEncodedBaseUrl());
  url.setPort(std::uint16_t(dmu.getHttpPort()));
  const qz::pg::qzPostgreConnectionParameters& db = dmu.getDbConnectionParameters();
  // User and password are used just when there is no token, so a request carries one kind of
  // identification.
  if (d.mTokenHolder.getValue().empty()) url.setCredentialsOnHttpHeaders(db.mUser, db.mPassword);
  url.setSchema(db.mSslRequired ? "https" : "http");
  const of::ofBuildProperties& properties = dmu.getBuildProperties();
  state->mBuildId = properties.getBuildId();
  state->mProjectId = properties.getProjectId();
  state->mMirrorVersion = properties.getSourceModelMirrorVersion();
  state->mBuildVersion = properties.getBuildVersion();
  state->mServerVersion = dmu.getServerVersion();
  state->mNormalFormat = properties.getNormalFormat();
  state->mLocalCacheKey = dmu.getLocalCacheKey();
  state->mLocalCacheIVector = dmu.getLocalCacheIVector();
  const std::string& folder = dmu.getLocalBaseCacheFolderUtf8();
  if (!folder.empty() && qz::qzDirUtils::MkpathUtf8(folder)) {
    bool existed = false;
    // Without the exclusive lock, for instance when another process holds the folder, the
    // retriever runs without a cache and downloads each file it is asked for.
    if (state->mCacheLock.takeLockUtf8(folder + "/cache.lock", &existed, qz::qzLockFile::Exclusive)) {
      if (existed) logLine(qz::WARNING) << "Lock file already exists, geometric cache could be corrupted";
      state->mCache = std::make_unique<GeometricDataCache>(folder, kInitialDiskBudget, kInitialMemoryBudget);
    }
  }
  d.mState = state.release();
  // setSettings takes the mutex itself, so this comes before the lock below.
  setSettings(settings);
  if (!d.mState->mCache) {
    d.mState->mSourceModels = sourceModels;
    return;
  }
  qz::qzMutexLocker lock(d.mState->mMutex);
  // The key names the cache's folder of this build; a key that cannot
  // (the ids come from the server) leaves the retriever without a cache.
  if (!d.mState->mCache->setDMUInfosUtf8(d.mState->mProjectId + "-" + d.mState->mMirrorVersion, sourceModels)) {
    d.mState->mCache.reset();
    // Dropping the cache also gives the folder back. The models are then kept in the state, as in
    // the other case without a cache.
    d.mState->mCacheLock.releaseLock(true);
    d.mState->mSourceModels = sourceModels;
  }
}

// Has no effect before onNewDMUImpl or without a cache. The values are not remembered;
// onNewDMUImpl receives its own.
void GeometricDataRetrieverHttpImplementation::setSettings(const GeometricDataRetrieverSettings& settings) {
  tHttpSharedState* state = mPrivate->mState;
  if (!state) return;
  qz::qzMutexLocker lock(state->mMutex);
  if (!state->mCache) return;
  state->mCache->setMaxDiskSize(settings.mMaxDiskCacheSize);
  state->mCache->setMaxMemorySize(settings.mMaxMemoryCacheSize);
}

void GeometricDataRetrieverHttpImplementation::getCurrentStats(GeometricDataRetrieverStats& stats) {
  // Reset first, so a caller who reuses the object reads zeros and not old values when there is no
  // state or cache.
  stats = GeometricDataRetrieverStats();
  tHttpSharedState* state = mPrivate->mState;
  if (!state) return;
  qz::qzMutexLocker lock(state->mMutex);
  if (!state->mCache) return;
  stats.mDiskCacheSize = state->mCache->getCurrentDiskSize();
  stats.mMemoryCacheSize = state->mCache->getCurrentMemorySize();
}

Retriever::GetGeometricDataResult
GeometricDataRetrieverHttpImplementation::getGeometricData(std::uint32_t id, tBuffers& buffers,
                                                           qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) {
  return getGeometricDataImpl(id, buffers, out, true, wanted);
}

Retriever::GetGeometricDataResult GeometricDataRetrieverHttpImplementation::getGeometricDataNoCache(
    std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) {
  return getGeometricDataImpl(id, buffers, out, false, wanted);
}

// Tries memory, then disk, then the server, and turns to the next source when the bytes of one
// cannot be read or decoded. Every way out must pass through finish(): otherwise the object stays
// marked as running and waitForRequestsFinished does not return.
Retriever::GetGeometricDataResult
GeometricDataRetrieverHttpImplementation::getGeometricDataImpl(std::uint32_t id, tBuffers& buffers,
                                                               qz::qzPointer<qz::qzSpatial>* out, bool useCache,
                                                               tNormalFormat wanted) {
  tHttpRetrieverData& d = *mPrivate;
  d.begin();
  if (out) *out = nullptr;
  tHttpSharedState* state = d.mState;
  if (!state) {
    debug() << "getGeometricData before onNewDMU";
    d.finish();
    return GDR_Failed;
  }
  GeometricDataCache* cache = state->mCache.get();
  bool inMemory = false, onDisk = false, found = false;
  std::string path;
  std::uint64_t size = 0;
  of::SourceModelBuildIdInfo info;
  {
    qz::qzMutexLocker lock(state->mMutex);
    if (cache) {
      cache->processData();
      // One call under the lock answers where the data is. Bytes in memory are copied to the
      // caller's buffer, while for a disk hit path and size describe the file to read. On a miss
      // path is where the download will be written.
      found = cache->hasDataUtf8Impl(id, buffers.mBuffer, inMemory, onDisk, path, size, useCache);
    }
    d.sourceModelInfo(id, info);
  }
  // The cache does not know this id, so there is nothing to ask the server for. Without a cache
  // this check does not apply.
  if (cache && !found) {
    d.finish();
    return GDR_NoData;
  }
  // A caller without an object wants the bytes as they are: nothing decodes.
  const auto extract = [&] {
    return ExtractSpatialFromQubBuffer(d.driver().editMeshDriver(), buffers.mBuffer, out, state->mNormalFormat,
                                       wanted);
  };
  if (inMemory) {
    d.mMemoryBytes += buffers.mBuffer.size();
    const GetGeometricDataResult result = extract();
    if (result == GDR_Success) {
      d.finish();
      return result;
    }
    // Undecodable: forgotten, and downloaded again now.
    qz::qzMutexLocker lock(state->mMutex);
    // The entry is removed before a new temporary path is requested. Without cache use path stays
    // empty, and the later steps take that as no file to write or remove.
    cache->removeFromCache(id);
    path.clear();
    if (useCache) cache->getCacheTmpFileUtf8(id, path);
  }
  if (onDisk) {
    // The file is read without the lock. Each disk hit is closed by a single call, either
    // addMemoryAndDiskData or removeRead; a new way out of this branch has to keep that up.
    const bool read = d.readContentUtf8(path, size, buffers.mBuffer);
    if (read) {
      d.mDiskBytes += buffers.mBuffer.size();
      bool interrupted = false;
      {
        qz::qzMutexLocker lock(state->mMutex);
        // Read under the mutex and kept, because finish() clears the flag before the result is
        // decided. An interrupted read is still reported to the cache, as not successful.
        interrupted = d.mInterrupted;
        if (useCache) cache->addMemoryAndDiskData(id, !interrupted, buffers.mBuffer);
        else cache->removeRead(id);
      }
      d.finish();
      if (interrupted) {
        debug() << "getGeometricData, Interupted during readContentUtf8";
        return GDR_Failed;
      }
      const GetGeometricDataResult result = extract();
      if (result == GDR_Success) return result;
      // finish() has already run, so the download that follows must mark the object as running
      // again. Otherwise interrupt() would ignore it and waitForRequestsFinished would not wait
      // for it.
      d.mRequestRunning = true;
    }
    // Unreadable or undecodable: forgotten, and downloaded again now.
    qz::qzMutexLocker lock(state->mMutex);
    // After a complete read the branch above has already closed the read, so this covers just the
    // failed one.
    if (!read) cache->removeRead(id);
    cache->removeFromCache(id);
    path.clear();
    if (useCache) cache->getCacheTmpFileUtf8(id, path);
  }
  if (out) *out = nullptr;
  of::SourceModelBuildIdInfo file = info;
  const std::uint64_t key = poolKey(file);
  // For project p and mirror version 7 the path is sourcemodelpool/p-7 followed by the pool path
  // of the key. That path is split so that its slashes separate segments and are not part of one.
  qz::Url::tPath segments{"sourcemodelpool", state->mProjectId + "-" + state->mMirrorVersion};
  for (std::string& segment : splitPath(of::ofGeometryPoolManager::ComputeRelativeFilePath(key)))
    segments.push_back(std::move(segment));
  const qz::Url url = state->mBaseUrl.toUrl(segments, {});
  // ReceiveFile appends, so bytes left by an undecodable cache copy would otherwise end up in
  // front of the download.
  buffers.mBuffer.clear();
  bool transferred = false;
  if (!refuseInsecure(url, d.mTokenHolder.getValue())) {
    d.mRecvBuffer = &buffers.mBuffer;
    d.mWorkBuffer = &buffers.mScratchBuffer;
    d.mReserved = false;
    transferred = d.mConnection->getHttpData(url, kOctetStream, 200, &SetupFileGet, &d);
    // Both buffers belong to the caller and may be gone by the next request, so no pointer to them
    // is kept.
    d.mRecvBuffer = d.mWorkBuffer = nullptr;
  }
  // A 200 without a body holds no geometry: a failed download like the others.
  const bool empty = transferred && buffers.mBuffer.empty();
  if (!transferred || empty) {
    // A stop that was asked for is not logged as an error. It still returns GDR_DownloadFailed
    // here, whereas an interrupt noticed after the transfer gives GDR_Failed.
    if (!d.mInterrupted) {
      const long status = d.mConnection->getLastHttpReturnCode();
      auto line = logLine(qz::WARNING);
      line << "Error while retrieving file " << id << "\n\thttp return code :" << status
           << "\n\tresponse size :" << buffers.mBuffer.size()
           << "\n\tconnection log :" << d.mConnection->getLastErrorMsg();
      if (empty || (status >= 400 && status <= 499)) {
        line << "\n\t response :";
        if (buffers.mBuffer.empty()) line << "empty response";
        else line << std::string(buffers.mBuffer.data(), std::min<std::size_t>(150, buffers.mBuffer.size()));
      }
    }
    buffers.mBuffer.clear();
    if (cache && !path.empty()) qz::qzDirUtils::RemoveFileUtf8(path);
    d.finish();
    return GDR_DownloadFailed;
  }
  // Counted before decoding, as the bytes crossed the network whether they are usable or not.
  d.mNetworkBytes += buffers.mBuffer.size();
  // Decoding comes before caching, so an answer that fails here does not enter the cache. It also
  // has to come before the buffer is replaced by its re-encoded form.
  const GetGeometricDataResult result = extract();
  if (result != GDR_Success) {
    logLine(qz::WARNING) << "Undecodable answer for file " << id << " (" << buffers.mBuffer.size()
                         << " bytes): not cached";
    if (cache && !path.empty()) qz::qzDirUtils::RemoveFileUtf8(path);
    d.finish();
    return result;
  }
  bool interrupted = false;
  if (useCache) {
    // On success the caller's buffer holds the re-encoded bytes, and these are what the memory
    // cache receives. Without a cache path is empty and the call returns false at once, leaving
    // the buffer as it was.
    const bool ok = d.updateAndWriteContentUtf8(path, buffers.mBuffer, buffers.mScratchBuffer);
    {
      qz::qzMutexLocker lock(state->mMutex);
      interrupted = d.mInterrupted;
      if (!interrupted && cache) cache->addToCacheUtf8(id, ok, buffers.mBuffer, path);
    }
    if (interrupted && !path.empty()) qz::qzDirUtils::RemoveFileUtf8(path);
  }
  // Catches an interrupt that came after the check under the lock, or with cache use switched off.
  // The caller then gets GDR_Failed, but a copy the cache has already taken stays there.
  interrupted = interrupted || d.mInterrupted;
  d.finish();
  if (interrupted) {
    debug() << "getGeometricData, Interupted";
    if (out) *out = nullptr;
    return GDR_Failed;
  }
  return result;
}

// Downloads the ids that are not on disk yet, in one request. With a cache, ids found on disk are
// skipped even when a callback is given, so the callback sees just the files that were really
// downloaded.
bool GeometricDataRetrieverHttpImplementation::prefetchData(const std::vector<std::uint32_t>& ids,
                                                            tPrefetchCallback callback, void* userData,
                                                            const bool& cancel) {
  tHttpRetrieverData& d = *mPrivate;
  d.begin();
  tHttpSharedState* state = d.mState;
  if (!state) {
    debug() << "prefetchData before onNewDMU";
    d.finish();
    return false;
  }
  GeometricDataCache* cache = state->mCache.get();
  std::vector<std::uint32_t> fetchIds;
  std::vector<std::uint64_t> fetchKeys;
  bool known = true;
  {
    qz::qzMutexLocker lock(state->mMutex);
    if (cache) cache->processData();
    std::vector<char> bytes, scratch;
    for (const std::uint32_t id : ids) {
      of::SourceModelBuildIdInfo info;
      if (cache) {
        bool onDisk = false, inMemory = false;
        std::string path;
        // The call stands to the left of &&, so the cache is asked about every id even after an
        // unknown one has been met.
        known = cache->isInDiskCacheUtf8(id, onDisk, inMemory, bytes, path) && known;
        if (onDisk) continue;
        if (inMemory) {
          // Data held just in memory is written to disk and not downloaded again. The mutex is
          // released for this because the writer takes it itself; if the cache does not accept the
          // file, the id joins the download.
          lock.unlock();
          const bool ok = d.updateAndWriteContentUtf8(path, bytes, scratch);
          lock.lock();
          if (cache->addToDiskCacheUtf8(id, ok, std::uint32_t(bytes.size()), path)) continue;
        }
      }
      d.sourceModelInfo(id, info);
      fetchIds.push_back(id);
      fetchKeys.push_back(poolKey(info));
    }
  }
  // One unknown id fails the whole prefetch before anything is sent.
  if (!known) {
    d.finish();
    return false;
  }
  if (fetchIds.empty()) {
    d.finish();
    return true;
  }
  const std::string token = d.mTokenHolder.getValue();
  qz::Url::tParameters query;
  // Without a token the build and project are named in the query; with one the query stays empty.
  if (token.empty()) query = {{"buildid", state->mBuildId}, {"projectid", state->mProjectId}};
  const qz::Url url = state->mBaseUrl.toUrl("client", "prefetch.cgi", query);
  // The body is three strings with their lengths, the number of files, and two 32-bit words per
  // file. With one-character strings and two files that makes 3 * 5 + 4 + 2 * 8 = 35 bytes.
  std::vector<char> body;
  putString(body, state->mServerVersion);
  putString(body, state->mBuildVersion);
  putString(body, state->mMirrorVersion);
  put32(body, std::uint32_t(fetchIds.size()));
  for (const std::uint64_t key : fetchKeys) {
    // The high half goes first, with its top bit cleared: the key 0x0000000200000003 is sent as 2
    // and then 3, and a model id of 0x80000002 would also be sent as 2.
    put32(body, std::uint32_t(key >> 32) & 0x7FFFFFFFu);
    put32(body, std::uint32_t(key));
  }
  std::vector<char> work;
  d.mWorkBuffer = &work;
  d.mSendBuffer = &body;
  d.mSendOffset = 0;
  d.mPrefetchIds = &fetchIds;
  d.mPrefetchKeys = &fetchKeys;
  d.mPrefetchCallback = callback;
  d.mPrefetchUserData = userData;
  // The parser keeps a pointer to fetchKeys, which therefore must not change or go out of scope
  // before the parser is reset below.
  d.mParser.reset(&fetchKeys, &OnPrefetchedFile, &d);
  debug("geom") << "Start prefetch " << fetchIds.size() << " of file ids from " << state->mProjectId << "/"
                << state->mMirrorVersion << " " << url.toDisplayableUrl();
  qz::qzTimer timer(true);
  bool transferred = false;
  if (!refuseInsecure(url, token)) {
    // The refreshed low speed time applies to this transfer alone. The saved parameters are put
    // back so that later file requests run with their own.
    const tParameters saved = d.mConnection->getConnectionParameters();
    d.mConnection->setConnectionParameters(longTransferParameters(*d.mConnection));
    transferred = d.mConnection->getHttpData(url, kOctetStream, 200, &SetupPrefetch, &d);
    d.mConnection->setConnectionParameters(saved);
  }
  // A transfer that ended normally is not enough; the parser must also have seen the whole stream.
  const bool succeeded = transferred && d.mParser.complete();
  const std::int64_t elapsed = timer.getElapsedMs();
  const std::uint64_t bytes = d.mParser.bytesReceived();
  const std::int64_t files = std::max<std::int64_t>(0, d.mParser.filesReceived());
  // Milliseconds are turned into a rate per second: 5000 bytes in 250 ms give 20000. A time of 0
  // ms gives -1 and avoids the division.
  const float byteRate = elapsed > 0 ? float(double(bytes) * 1000.0 / double(elapsed)) : -1.0f;
  const float fileRate = elapsed > 0 ? float(double(files) * 1000.0 / double(elapsed)) : -1.0f;
  debug("geom") << "Prefetch geometry of " << state->mBuildId << " in " << of::impl::formatDuration(elapsed, 1, false)
                << " @" << of::impl::formatWithUnitPrefix(byteRate, 3, 1, true, true, false) << "B/s and "
                << of::impl::formatWithUnitPrefix(fileRate, 3, 1, false, true, true) << "files/s (" << bytesText(bytes)
                << "B " << of::impl::formatWithUnitPrefix(std::uint64_t(files), 3, 1, false, true, true) << "files)";
  d.mNetworkBytes += bytes;
  if (!d.mParser.error().empty()) logLine(qz::CRITICAL) << d.mParser.error();
  // cancel belongs to the caller and may change on another thread, hence the atomic read of a
  // plain bool. Here it just keeps a wanted stop out of the log; the transfer itself is ended by
  // interrupt().
  if (!succeeded && !__atomic_load_n(&cancel, __ATOMIC_RELAXED)) {
    const std::vector<char>& pending = d.mParser.pending();
    logLine(qz::CRITICAL) << "prefetch of " << state->mBuildId << " error : " << d.mConnection->getLastErrorMsg()
                          << "\n" << std::string(pending.data(), std::min<std::size_t>(1024, pending.size()));
  }
  std::fill(body.begin(), body.end(), '\0');
  // The parser and the pointers below refer to locals of this call and are cleared before those
  // locals disappear.
  d.mParser.reset(nullptr, nullptr, nullptr);
  d.mWorkBuffer = d.mSendBuffer = nullptr;
  d.mPrefetchIds = nullptr;
  d.mPrefetchKeys = nullptr;
  d.mPrefetchCallback = nullptr;
  d.mPrefetchUserData = nullptr;
  // Saved before finish(), which clears the flag.
  const bool interrupted = d.mInterrupted;
  d.finish();
  return succeeded && !interrupted;
}

GeometricDataRetrieverInterface* GeometricDataRetrieverHttpImplementation::instanciateSlave() {
  if (!mPrivate->mState) {
    logLine(qz::CRITICAL) << "instanciateSlave before onNewDMU";
    return nullptr;
  }
  // A slave asked for another slave passes on its master, so the tree stays one level deep and the
  // list of the master names them all. The caller owns the result and has to destroy it before the
  // master.
  GeometricDataRetrieverHttpImplementation* master = mPrivate->mMaster ? mPrivate->mMaster : this;
  return new GeometricDataRetrieverHttpImplementation(master);
}

void GeometricDataRetrieverHttpImplementation::interrupt() {
  // Ignored while nothing runs, so an early call does not cancel the next request. The running
  // transfer sees the flag in its callbacks, and the method itself checks it again afterwards.
  if (mPrivate->mRequestRunning) mPrivate->mInterrupted = true;
}

void GeometricDataRetrieverHttpImplementation::stopRequests() {
  interrupt();
  tHttpRetrieverData& d = *mPrivate;
  // A slave stops just itself, a master also its slaves. The call returns without waiting, so pair
  // it with waitForRequestsFinished when the requests have to be over.
  if (d.mMaster || !d.mState) return;
  qz::qzMutexLocker lock(d.mState->mMutex);
  for (Retriever* slave : d.mState->mSlaves) slave->interrupt();
}

void GeometricDataRetrieverHttpImplementation::waitForRequestsFinished() {
  tHttpRetrieverData& d = *mPrivate;
  const std::uint32_t step = impl::getHttpRetrieverTimings().mPollMs;
  // The mutex is taken anew for each look and is free during the sleep. Holding it while waiting
  // would block the running requests, which need it to finish.
  const auto anyRunning = [&] {
    if (d.mRequestRunning) return true;
    if (d.mMaster || !d.mState) return false;
    qz::qzMutexLocker lock(d.mState->mMutex);
    for (Retriever* slave : d.mState->mSlaves)
      if (slave->isRequestRunning()) return true;
    return false;
  };
  while (anyRunning()) qz::qzThread::msleep(step);
}

bool GeometricDataRetrieverHttpImplementation::isRequestRunning() const { return mPrivate->mRequestRunning; }
bool GeometricDataRetrieverHttpImplementation::isMaster() const { return mPrivate->mMaster == nullptr; }

void GeometricDataRetrieverHttpImplementation::getUsageStatistics(qz::qzVariant::qzVariantMapImpl& statistics) {
  tHttpRetrieverData& d = *mPrivate;
  // Just the master reports, and on a slave the map is left unchanged. Otherwise a caller who adds
  // up all retrievers would count the slaves' bytes twice.
  if (d.mMaster) return;
  std::uint64_t network = d.mNetworkBytes, disk = d.mDiskBytes, memory = d.mMemoryBytes;
  if (d.mState) {
    qz::qzMutexLocker lock(d.mState->mMutex);
    // The totals are the master's own bytes, those of destroyed slaves and those of live ones: 10,
    // 5 and 7 give 22. One lock covers both sums, so a slave that ends meanwhile is neither lost
    // nor counted twice.
    network += d.mState->mReleasedNetworkBytes;
    disk += d.mState->mReleasedDiskBytes;
    memory += d.mState->mReleasedMemoryBytes;
    for (Retriever* slave : d.mState->mSlaves) {
      network += slave->mPrivate->mNetworkBytes;
      disk += slave->mPrivate->mDiskBytes;
      memory += slave->mPrivate->mMemoryBytes;
    }
  }
  statistics["network"] = qz::qzVariant(std::int64_t(network));
  statistics["hdd"] = qz::qzVariant(std::int64_t(disk));
  statistics["memory"] = qz::qzVariant(std::int64_t(memory));
}

namespace {

/// Runs f on the cache under the lock, or gives fallback without one.
template <typename F, typename R> R withCache(tHttpSharedState* state, R fallback, F f) {
  if (!state) return fallback;
  qz::qzMutexLocker lock(state->mMutex);
  return state->mCache ? f(*state->mCache) : fallback;
}

// Has static lifetime, so getOutRepositoryUtf8 can return a reference to it when there is no
// cache.
const std::string kNoFolder;

} // namespace

bool GeometricDataRetrieverHttpImplementation::emptyDiskCache() {
  return withCache(mPrivate->mState, true, [](GeometricDataCache& cache) { return cache.emptyDiskCache(); });
}
bool GeometricDataRetrieverHttpImplementation::debugEnsureValidity() {
  return withCache(mPrivate->mState, true, [](GeometricDataCache& cache) { return cache.debugEnsureValidity(); });
}
std::uint64_t GeometricDataRetrieverHttpImplementation::getCurrentDiskSize() {
  return withCache(mPrivate->mState, std::uint64_t(0),
                   [](GeometricDataCache& cache) { return cache.getCurrentDiskSize(); });
}
std::uint64_t GeometricDataRetrieverHttpImplementation::getMaxDiskSize() {
  return withCache(mPrivate->mState, std::uint64_t(0), [](GeometricDataCache& cache) { return cache.getMaxDiskSize(); });
}
void GeometricDataRetrieverHttpImplementation::setMaxDiskSize(std::uint64_t size) {
  withCache(mPrivate->mState, true, [size](GeometricDataCache& cache) {
    cache.setMaxDiskSize(size);
    // withCache needs a value to return, so this setter gives back a dummy that nobody reads.
    return true;
  });
}
// Returns a reference into the cache, valid for as long as the cache exists. withCache returns by
// value and would hand out a temporary here.
const std::string& GeometricDataRetrieverHttpImplementation::getOutRepositoryUtf8() {
  tHttpSharedState* state = mPrivate->mState;
  if (!state || !state->mCache) return kNoFolder;
  return state->mCache->getOutRepositoryUtf8();
}

// ---------------------------------------------------------------------------
// Build files.

namespace {

struct tBuildFileJob {
  std::string mUrlPath;
  qz::Url mUrl{qz::Url::CS_Empty};
  std::string mFolderUtf8;
  std::string mFileName;
  // The same value as kPassThroughType, so a job that is not told otherwise copies its bytes
  // undecoded.
  qz::qzIoDeviceDelegable::DelegableType mDeviceType = 257;
  bool mDecompress = false;
};

/// One job: download into the folder through the decoding chain.
bool DownloadBuildFile(const tBuildFileJob& job, std::ofstream& file, qz::http::HttpConnection& connection,
                       const Retriever::tTokenHolder& holder, bool* cancel, std::uint64_t& received) {
  qz::qzTimer timer(true);
  const auto failInit = [] {
    debug() << "GetBuildFileUtf8 fail to init job";
    return false;
  };
  qz::qzIoDeviceStdStreamProxy fileDevice(nullptr, &file);
  qz::qzIoDeviceByteCounter decodedCounter;
  qz::qzIoDeviceByteCounter receivedCounter;
  std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> decompressor;
  // Declared after the decompressor because it uses it through a raw pointer, and locals are
  // destroyed in reverse order.
  std::unique_ptr<qz::qzIoDeviceWriteStreamModifier> modifier;
  if (!decodedCounter.beginDelegation(&fileDevice)) return failInit();
  qz::qzIoDevice* next = &decodedCounter;
  // The pass-through decoder copies the bytes as they are, so a raw table
  // goes straight to the file: the write-stream modifier cannot tell the
  // pass-through decoder where the stream ends, and its end check fails.
  if (job.mDecompress && job.mDeviceType != kPassThroughType) {
    decompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(job.mDeviceType, kDecompressorMemory);
    if (!decompressor) return failInit();
    modifier = std::make_unique<qz::qzIoDeviceWriteStreamModifier>(decompressor.get());
    if (!modifier->beginDelegation(&decodedCounter)) return failInit();
    next = modifier.get();
  }
  if (!receivedCounter.beginDelegation(next) || receivedCounter.hasError()) return failInit();
  const std::string& token = holder.getValue();
  std::list<std::string> headers;
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  const tParameters parameters = longTransferParameters(connection);
  qz::http::HttpHelpers::HttpResult result;
  result.mBodyDevice = &receivedCounter;
  const bool got = !refuseInsecure(job.mUrl, token) &&
                   qz::http::HttpHelpers::HttpGet(connection, job.mUrl, &result, &parameters, &headers, cancel);
  if (!got) {
    debug() << "GetBuildFileUtf8 GET error " << connection.getLastErrorMsg();
    return false;
  }
  // Added before the answer is checked, so the total includes traffic of answers that are then
  // refused.
  received += result.mReceivedBytes;
  if (connection.getLastReceivedType() != kOctetStream) {
    debug() << "GetBuildFileUtf8 invalid mime type " << connection.getLastReceivedType();
    return false;
  }
  if (result.mHttpCode != 200) {
    debug() << "GetBuildFileUtf8 invalid http return code " << result.mHttpCode;
    return false;
  }
  // Every build file holds at least its header: an empty answer is a
  // missing file, not an empty one.
  if (result.mReceivedBytes == 0) {
    debug() << "GetBuildFileUtf8 empty answer for " << job.mFileName;
    return false;
  }
  // The chain is ended from the network side towards the file, so that what a stage still holds
  // can pass through the stages after it. Each endDelegation stands to the left of && and runs
  // even after an earlier one has failed.
  bool ended = receivedCounter.endDelegation();
  if (modifier) ended = modifier->endDelegation() && ended;
  ended = decodedCounter.endDelegation() && ended;
  // Closing writes out what the stream still buffers, and a failure there shows in file.fail()
  // below. Checking before the close could miss it.
  file.close();
  // At least 1 ms, which keeps the rate below from dividing by zero.
  const std::int64_t elapsed = std::max<std::int64_t>(1, timer.getElapsedMs());
  debug() << "Retrieve " << job.mFileName << " download " << bytesText(result.mReceivedBytes) << "B @"
          << bytesText(std::uint64_t(double(result.mReceivedBytes) * 1000.0 / double(elapsed))) << "B/s";
  if (!ended || receivedCounter.hasError() || (decompressor && decompressor->hasError()) || file.fail()) {
    debug() << "GetBuildFileUtf8 fail to finalize job";
    return false;
  }
  return true;
}

/// A job that fails leaves no file: a later start would take a partial one
/// for the whole file.
bool RunBuildFileJob(const tBuildFileJob& job, qz::http::HttpConnection& connection,
                     const Retriever::tTokenHolder& holder, bool* cancel, std::uint64_t& received) {
  const std::string path = job.mFolderUtf8 + "/" + job.mFileName;
  // An existing file of that name is emptied before the request starts, so a failed download does
  // not leave the older version in place.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    debug() << "GetBuildFileUtf8 fail to open file " << path;
    debug() << "GetBuildFileUtf8 fail to init job";
    return false;
  }
  if (DownloadBuildFile(job, file, connection, holder, cancel, received)) return true;
  file.close();
  qz::qzDirUtils::RemoveFileUtf8(path);
  return false;
}

struct tBuildFileQueue {
  std::list<tBuildFileJob> mJobs;
  std::mutex mMutex;
  // Atomic because workers set it without the mutex. Once it is set no worker takes another job,
  // while downloads already running go on to their end.
  std::atomic<bool> mError{false};
};

class GetBuildFileUtf8WorkerThread : public qz::qzThread {
public:
  GetBuildFileUtf8WorkerThread(tBuildFileQueue& queue, bool* cancel, const Retriever::tTokenHolder& holder)
      : mQueue(queue), mCancel(cancel), mHolder(holder) {}
  // run() uses members of this class, so the thread must have ended before they are destroyed.
  ~GetBuildFileUtf8WorkerThread() override { waitThread(); }

  // A plain integer written by the worker thread. Read it only after waitThread().
  std::uint64_t mReceived = 0;

protected:
  void run() override {
    qz::http::HttpConnection connection(true);
    connection.addCommonHeader("Connection: Keep-Alive");
    // Each thread works on its own copy of the token holder.
    const Retriever::tTokenHolder holder(mHolder);
    while (true) {
      tBuildFileJob job;
      {
        std::lock_guard<std::mutex> lock(mQueue.mMutex);
        // An empty queue, a cancel and an error elsewhere end the worker in the same way.
        // Cancelling between two jobs is not marked as an error, so the final result tells whether
        // a job failed, not whether every file was fetched.
        if (mQueue.mJobs.empty() || (mCancel && __atomic_load_n(mCancel, __ATOMIC_RELAXED)) || mQueue.mError) return;
        job = std::move(mQueue.mJobs.front());
        mQueue.mJobs.pop_front();
      }
      if (!RunBuildFileJob(job, connection, holder, mCancel, mReceived)) mQueue.mError = true;
    }
  }

private:
  tBuildFileQueue& mQueue;
  bool* mCancel;
  const Retriever::tTokenHolder& mHolder;
};

} // namespace

bool GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
    const tTokenHolder& tokenHolder, const qz::Url& baseUrl, const std::string& buildId,
    const std::list<std::string>& fileNames, const std::string& folderUtf8,
    of::ofBuildProperties::CompressionMethod compression, bool* cancel, std::uint64_t maxConnections,
    std::uint64_t* receivedBytes) {
  static const std::string kSuffix = ".compressed";
  const std::string tables[] = {of::ofGeometricDbCache::sFileNameAABBAndIdsTable,
                                of::ofGeometricDbCache::sFileNameXFormsTable,
                                of::ofGeometricDbCache::sFileNameMaterialsTable,
                                of::ofGeometricDbCache::sFileNameSourceModelsTable};
  tBuildFileQueue queue;
  for (const std::string& name : fileNames) {
    tBuildFileJob job;
    job.mUrl = baseUrl.toUrl("builddata", buildId, name, {});
    job.mFolderUtf8 = folderUtf8;
    job.mFileName = name;
    // Decoding takes a known compression method and one of the four table names with the suffix.
    // Any other file is stored as it comes, even if its name ends in .compressed.
    job.mDecompress = compression != of::ofBuildProperties::CL_Invalid &&
                      std::any_of(std::begin(tables), std::end(tables),
                                  [&](const std::string& table) { return name == table + kSuffix; });
    if (job.mDecompress) {
      // The suffix is dropped because the file is stored decoded: for a table T, T.compressed is
      // requested and T is written.
      job.mFileName = name.substr(0, name.size() - kSuffix.size());
      job.mDeviceType = of::UniversalQebDriver::CompressionMethodToIoDeviceType(compression);
    }
    queue.mJobs.push_back(std::move(job));
  }
  if (receivedBytes) *receivedBytes = 0;
  // No more workers than files: 10 files with 4 connections give 4, and 1 file with 4 connections
  // gives 1, which runs on the calling thread without starting another.
  const std::uint64_t n = std::min<std::uint64_t>(queue.mJobs.size(), maxConnections);
  if (n == 0) return true;
  if (n == 1) {
    qz::http::HttpConnection connection(true);
    connection.addCommonHeader("Connection: Keep-Alive");
    const tTokenHolder holder(tokenHolder);
    std::uint64_t received = 0;
    bool ok = true;
    for (const tBuildFileJob& job : queue.mJobs) {
      if (cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED)) break;
      if (!RunBuildFileJob(job, connection, holder, cancel, received)) {
        ok = false;
        break;
      }
    }
    if (receivedBytes) *receivedBytes = received;
    return ok;
  }
  // Declared after the queue, so if something throws, the workers are joined and destroyed before
  // the queue they refer to.
  std::vector<std::unique_ptr<GetBuildFileUtf8WorkerThread>> workers;
  for (std::uint64_t i = 0; i < n; ++i) {
    workers.push_back(std::make_unique<GetBuildFileUtf8WorkerThread>(queue, cancel, tokenHolder));
    workers.back()->startThread("GetBuildFile");
  }
  std::uint64_t received = 0;
  for (auto& worker : workers) {
    // Waiting first makes mReceived final and visible to this thread.
    worker->waitThread();
    received += worker->mReceived;
  }
  if (receivedBytes) *receivedBytes = received;
  return !queue.mError;
}

// True means at least one id. On false, answered separates the cases: true says that the server
// sent a real list with no usable id, false that there was no such answer.
bool GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(qz::http::HttpConnection& connection,
                                                                   const qz::Url& baseUrl, const std::string& token,
                                                                   const std::string& buildId,
                                                                   std::set<std::uint64_t>& out, bool* cancel,
                                                                   bool* answered) {
  out.clear();
  if (answered) *answered = false;
  std::list<std::string> headers;
  qz::Url::tParameters query;
  // With a token the header identifies the request, and the build id is added to the query just
  // when there is none.
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  else query.emplace_back("buildid", buildId);
  const qz::Url url = baseUrl.toUrl("client", "getvisiblersetlist.cgi", query);
  const tParameters parameters = longTransferParameters(connection);
  qz::http::HttpHelpers::HttpResult result;
  std::string text;
  qz::qzVariant::qzVariantMapImpl answer;
  bool got = !refuseInsecure(url, token) &&
             qz::http::HttpHelpers::HttpGetJson(connection, url, text, &result, &parameters, &headers, cancel);
  // A cancel that arrives as the answer completes still counts as a failure, so a cancelled call
  // does not return a list.
  if (got && (cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED))) got = false;
  // An empty text is not parsed and leaves the map empty. It then passes the status check and ends
  // as an empty list.
  if (got && !text.empty()) got = qz::json::Json2Variant::Convert(text.data(), text.size(), answer);
  if (!got) {
    debug() << "GetVisiblerSetsList GET error " << connection.getLastErrorMsg();
    return false;
  }
  if (result.mHttpCode != 200) {
    debug() << "GetVisiblerSetsList invalid http return code " << result.mHttpCode;
    return false;
  }
  const auto found = answer.find("visiblersetlist");
  if (found != answer.end()) {
    const qz::qzVariant& value = found->second;
    // Another type is still converted by toList below and its ids are used, but answered stays
    // false for it.
    if (answered) *answered = value.getType() == qz::qzVariant::LIST;
    const qz::qzVariant::qzVariantListImpl list =
        value.getType() == qz::qzVariant::LIST ? value.getList() : value.toList();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int64_t id = list[i].toInteger();
      // Zero is not taken as an id, and the set removes repeats: 5, 0, 5, 9 give 5 and 9.
      if (id != 0) out.insert(std::uint64_t(id));
    }
  }
  if (out.empty()) {
    debug() << "GetVisiblerSetsList visibler list is empty";
    return false;
  }
  return true;
}

} // namespace ofLoader
