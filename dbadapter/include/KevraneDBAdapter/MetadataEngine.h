#pragma once

#include <KevraneDBAdapter/KevraneDBAdapter.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <KalKernel/kalMetadataEngine.h>

namespace kv::client {

/// The named metadata engine ("kevrane") through which the plug-in reaches
/// the database adapter of the opened build. Owns the adapter; destroying
/// the engine disconnects it first. GUI thread only; the application is
/// not owned (see the kernel's base).
class KEVRANEDBADAPTER_EXPORT MetadataEngine : public kal::kalMetadataEngine {
public:
  MetadataEngine(const QString& name, kal::qzDMIApplication* application, QObject* parent = nullptr);
  ~MetadataEngine() override;

  bool connectToDB(const std::string& sessionId, const of::ofDMUInfo& dmuInfo,
                   qz::pg::qzPostgreConnectionPool* pgPool,
                   const qz::pg::qzPostgreConnectionParameters& pgParameters,
                   qz::http::HttpConnectionPool* httpPool, const qz::Url& queryUrl,
                   const qz::qzMultithreadTemplateHolder<std::string>& accessToken,
                   const of::ofGeometricDbCache& geometricCache, const CommonServicesInterface* services) {
    return mAdapter->connectToDB(sessionId, dmuInfo, pgPool, pgParameters, httpPool, queryUrl, accessToken,
                                 geometricCache, services);
  }
  void readAhead(qz::pg::qzPostgreConnectionPool& pgPool, const qz::pg::qzPostgreConnectionParameters& pgParameters) {
    mAdapter->readAhead(pgPool, pgParameters);
  }
  void disconnectFromDB() { mAdapter->disconnectFromDB(); }
  QByteArray getProjectDocument(const QByteArray& name) const { return mAdapter->getProjectDocument(name); }
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() const {
    return mAdapter->getStaticConfList();
  }
  const KevraneDBAdapter* getKvDbAdapter() const { return mAdapter; }

private:
  KevraneDBAdapter* mAdapter;
};

} // namespace kv::client
