#pragma once

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace qz {
class Url;
namespace http {
class HttpConnection;
}
} // namespace qz

namespace ofLoader {

struct tHttpRetrieverData;

/// The retriever of builds streamed from the proxy service: one source model
/// at a time by GET from the proxy's source-model pool, or many in one
/// prefetch POST, kept in a client cache (memory, and "<cache folder>/<project
/// id>-<mirror version>/" on disk, guarded by the lock file "cache.lock")
/// stored uncompressed and, with a local key, enciphered.
///
/// A master is prepared once by onNewDMU; each worker thread gets a slave
/// (instanciateSlave, owned by the caller, destroyed before the master). All
/// share one state under one mutex; every object has its own keep-alive
/// connection and is used by one thread at a time, except stopRequests,
/// which any thread may call. The bearer token is read from the holder before
/// each request. Credentials and tokens never go over plain http to a host
/// that is not loopback: such requests are not sent (one WARNING).
///
/// Failures are result values with the log lines of the operation; nothing is
/// thrown, and nothing thrown crosses a transfer callback.
class LIVEGENCORE_EXPORT GeometricDataRetrieverHttpImplementation : public GeometricDataRetrieverInterface {
public:
  using tTokenHolder = qz::qzMultithreadTemplateHolder<std::string>;

  explicit GeometricDataRetrieverHttpImplementation(const tTokenHolder& tokenHolder);
  ~GeometricDataRetrieverHttpImplementation() override;
  GeometricDataRetrieverHttpImplementation(const GeometricDataRetrieverHttpImplementation&) = delete;
  GeometricDataRetrieverHttpImplementation& operator=(const GeometricDataRetrieverHttpImplementation&) = delete;

  void setSettings(const GeometricDataRetrieverSettings& settings) override;
  void getCurrentStats(GeometricDataRetrieverStats& stats) override;
  GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                          tNormalFormat wanted) override;
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                 qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) override;
  bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                    const bool& cancel) override;
  GeometricDataRetrieverInterface* instanciateSlave() override;

  /// Interrupts this object's running request and, on a master, every slave's.
  void stopRequests();
  /// Returns once no request of this object (and, on a master, of any slave)
  /// runs, checking every 20 ms.
  void waitForRequestsFinished();
  bool isRequestRunning() const;
  bool isMaster() const;
  /// On a master: "network", "hdd" and "memory" bytes of the master, its
  /// living and its destroyed slaves. Nothing on a slave.
  void getUsageStatistics(qz::qzVariant::qzVariantMapImpl& statistics);

  bool emptyDiskCache();
  bool debugEnsureValidity();
  std::uint64_t getCurrentDiskSize();
  std::uint64_t getMaxDiskSize();
  void setMaxDiskSize(std::uint64_t size);
  const std::string& getOutRepositoryUtf8();

  /// Downloads build files into folderUtf8 on up to maxConnections parallel
  /// connections; the four geometric-cache tables requested with
  /// ".compressed" are stored decompressed without it (unless compression is
  /// CL_Invalid). True when every file arrived; a failed file stays partial.
  static bool GetBuildFileUtf8(const tTokenHolder& tokenHolder, const qz::Url& baseUrl, const std::string& buildId,
                               const std::list<std::string>& fileNames, const std::string& folderUtf8,
                               of::ofBuildProperties::CompressionMethod compression, bool* cancel,
                               std::uint64_t maxConnections, std::uint64_t* receivedBytes);
  /// The visibility sets of a build; true when the proxy listed at least one.
  /// `answered`, when given, tells whether the proxy's answer was a whole
  /// list (status 200, JSON holding "visiblersetlist"), so that a build
  /// without sets is told apart from a failed request.
  static bool GetVisiblerSetsList(qz::http::HttpConnection& connection, const qz::Url& baseUrl,
                                  const std::string& token, const std::string& buildId,
                                  std::set<std::uint64_t>& out, bool* cancel, bool* answered = nullptr);

protected:
  void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels, const of::ofDMUInfo& dmu,
                    const GeometricDataRetrieverSettings& settings) override;

private:
  explicit GeometricDataRetrieverHttpImplementation(GeometricDataRetrieverHttpImplementation* master);
  virtual GetGeometricDataResult getGeometricDataImpl(std::uint32_t id, tBuffers& buffers,
                                                      qz::qzPointer<qz::qzSpatial>* out, bool useCache,
                                                      tNormalFormat wanted);
  void interrupt();

  tHttpRetrieverData* mPrivate;
};

} // namespace ofLoader
