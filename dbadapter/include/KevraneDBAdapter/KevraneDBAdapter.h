#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/ConfInformation.h>

#include <QByteArray>

#include <cstdint>
#include <map>
#include <string>

namespace qz {
class Url;
template <typename T> class qzMultithreadTemplateHolder;
namespace http {
class HttpConnectionPool;
}
namespace pg {
class qzPostgreConnectionParameters;
class qzPostgreConnectionPool;
} // namespace pg
} // namespace qz

namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
} // namespace of

namespace kv::client {

class CommonServicesInterface;
class KevraneDBAdapter_private;

/// The database side of one opened build: it owns the filter manager
/// (which chooses the route of every statement, PostgreSQL or SQL over
/// HTTP, and runs the workers), and reads once per build the static
/// configuration list and the three project documents, which it keeps
/// until the next `connectToDB`.
///
/// GUI thread only. The pools, the services and the geometric cache given
/// to `connectToDB` must outlive the connection.
class KEVRANEDBADAPTER_EXPORT KevraneDBAdapter {
public:
  KevraneDBAdapter();
  virtual ~KevraneDBAdapter();
  KevraneDBAdapter(const KevraneDBAdapter&) = delete;
  KevraneDBAdapter& operator=(const KevraneDBAdapter&) = delete;

  /// Starts the filter manager's three workers, then reads the
  /// configurations ("MetadataCache"."Confs") and the project documents
  /// synchronously, or takes them from a read ahead. False when the manager cannot connect, or when either
  /// read fails (CRITICAL "Fail to retrieve conf list" or "Fail to
  /// retrieve attribute list"; the manager may then stay connected).
  bool connectToDB(const std::string& sessionId, const of::ofDMUInfo& dmuInfo,
                   qz::pg::qzPostgreConnectionPool* pgPool,
                   const qz::pg::qzPostgreConnectionParameters& pgParameters,
                   qz::http::HttpConnectionPool* httpPool, const qz::Url& queryUrl,
                   const qz::qzMultithreadTemplateHolder<std::string>& accessToken,
                   const of::ofGeometricDbCache& geometricCache, const CommonServicesInterface* services);
  /// Starts reading the configurations and the project documents over a
  /// connection of `pgPool` on a thread of its own, while the caller
  /// prepares the build, so that the next `connectToDB` with the same pool
  /// and parameters takes these answers where it would have read them (the
  /// build's documents do not change while it is open). What it could not
  /// read, connectToDB reads again and reports as before; the adapter logs
  /// nothing of the read ahead (the database layer's warnings of a failed
  /// statement or connection are written as always). The pool must outlive
  /// the read: connectToDB, disconnectFromDB and the destructor wait for it.
  void readAhead(qz::pg::qzPostgreConnectionPool& pgPool, const qz::pg::qzPostgreConnectionParameters& pgParameters);
  /// Stops the workers; the list and the documents are still answered. A
  /// read ahead not taken ends first and is dropped.
  void disconnectFromDB();

  /// A copy of the document's content; empty when it is absent.
  QByteArray getProjectDocument(const QByteArray& name) const;
  /// The configurations by name, as the last `connectToDB` left them.
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() const;

private:
  KevraneDBAdapter_private* mPrivate;
};

} // namespace kv::client
