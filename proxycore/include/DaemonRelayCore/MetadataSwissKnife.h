#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/Url.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <set>
#include <string>

/// Stateless tools around a project's search and document servers: the
/// names of its databases and indexes, the version probes of the servers,
/// the listing and refresh of indexes, the index templates and the
/// customisation of a project's metadata mapping.
///
/// Every function runs on the caller's thread and keeps nothing between
/// calls; two threads may call them at once only with different
/// connections. Failures are a false result and one log line; nothing
/// throws. The templates come from the library's embedded resources, so
/// the library must be initialised.
namespace kv::deployment::MetadataSwissKnife {

/// The kinds of index the proxy creates; every other value is invalid.
enum IndexType : std::int32_t {
  ProjectMetadataIndex = 1,
  AssetIndex = 2,
  ConnectorIndex = 3,
};

/// identifier + "_docstore": the project's PostgreSQL document store.
DAEMONRELAYCORE_EXPORT std::string ComputeProjectMetadataStoreDbName(const std::string& identifier);
/// identifier + "_assets": the CouchDB asset database and its search index.
DAEMONRELAYCORE_EXPORT std::string ComputeAssetDbName(const std::string& identifier);
/// identifier + "_indexing": the alias the river writes the metadata index through.
DAEMONRELAYCORE_EXPORT std::string ComputeIndexIndexingName(const std::string& identifier);
/// identifier + "_connector": a connector index.
DAEMONRELAYCORE_EXPORT std::string ComputeConnectorIndexName(const std::string& identifier);

/// The "version" member of a CouchDB server's root answer (texts as they
/// are, other values as their text). `version` is emptied first, so it is
/// empty after any failure (CRITICAL line).
DAEMONRELAYCORE_EXPORT bool GetCouchServerVersion(qz::http::HttpConnection& connection,
                                                  const qz::Url& url, std::string& version);
/// The same for one document, `url` being the document's.
DAEMONRELAYCORE_EXPORT bool GetCouchDocumentVersion(qz::http::HttpConnection& connection,
                                                    const qz::Url& url, std::string& version);
/// "version"/"number" of an Elasticsearch server's root answer.
DAEMONRELAYCORE_EXPORT bool GetElasticSearchServerVersion(qz::http::HttpConnection& connection,
                                                          const qz::Url& url, std::string& version);
/// "version"/"number" of `url` + "/getversion.cgi", whose "type" must be
/// "fileserver".
DAEMONRELAYCORE_EXPORT bool GetFileServerVersion(qz::http::HttpConnection& connection,
                                                 const qz::Url& url, std::string& version);

/// Adds the names of every index of the server to `indexes` (names already
/// there stay). On failure (WARNING line) `indexes` is untouched.
DAEMONRELAYCORE_EXPORT bool GetEsIndexList(qz::http::HttpConnection& connection,
                                           const qz::elasticsearch::ESConnectionParameters& server,
                                           std::set<std::string>& indexes);
/// Refreshes the index or alias `url` designates; true only when some shard
/// succeeded and none failed. A refresh is abandoned only after 60 s below
/// the low-speed limit, whatever the connection's own settings. Logs nothing.
DAEMONRELAYCORE_EXPORT bool RefreshESIndex(qz::http::HttpConnection& connection,
                                           const qz::Url& url);

/// False when a key anywhere in the document (in nested maps, and in maps
/// inside lists at any depth) holds a full stop; values are not looked at.
DAEMONRELAYCORE_EXPORT bool
IsElasticSearchCompliant(const qz::qzVariant::qzVariantMapImpl& document);

/// The template of `type` ("settings" and "mappings"/"_doc") with
/// "mappings"/"_doc"/"_meta"/"applicationversion" stamped. An unsupported
/// type or a missing resource (CRITICAL line) leaves `mapping` as it was.
DAEMONRELAYCORE_EXPORT bool GetDefaultIndexMapping(IndexType type,
                                                   qz::qzVariant::qzVariantMapImpl& mapping);
/// Fills both names of `definition` with `indexName` (always), then its
/// settings and "_doc" mapping from the template of `type`. True for the
/// asset and connector indexes; false for the project metadata index,
/// which is created from CustomizeProjectMapping's mapping instead.
DAEMONRELAYCORE_EXPORT bool
ComputeMappingInfo(IndexType type, const std::string& indexName,
                   qz::couch::CouchToEsRiverManager::IndexDefinition& definition);

/// The project metadata template with its "metadata" object rewritten from
/// the project's index-mapping document ("metadatamapping" and optional
/// "dynamic_templates"). On a document it cannot use (WARNING line) the
/// result is false and `mapping` holds the default template; it is
/// incomplete only when the template itself cannot be loaded. Problems of
/// single properties are warnings and never fail the call.
DAEMONRELAYCORE_EXPORT bool
CustomizeProjectMapping(const std::string& projectId,
                        const qz::qzVariant::qzVariantMapImpl& indexMapping,
                        qz::qzVariant::qzVariantMapImpl& mapping);

} // namespace kv::deployment::MetadataSwissKnife
