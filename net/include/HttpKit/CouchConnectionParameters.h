#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Url.h>

#include <string>

namespace qz::couch {

/// Where a CouchDB server is: the URL value, whose path is the base under
/// which the databases live. The builders give the URLs every CouchDB request
/// starts from: each name is one path segment, encoded on its own ("/" too),
/// and the query is exactly the list given. A plain value.
class HTTPKIT_EXPORT CouchConnectionParameters : public qz::Url {
public:
  CouchConnectionParameters() : qz::Url(qz::Url::CS_LocalHttp) {}
  CouchConnectionParameters(const qz::Url& url) : qz::Url(url) {}
  CouchConnectionParameters(const CouchConnectionParameters& other) = default;
  CouchConnectionParameters& operator=(const CouchConnectionParameters& other) = default;
  ~CouchConnectionParameters() override;

  /// Splits the URL of one database into server parameters and its name.
  /// False for a null target, an unparsable URL, a URL without a path (the
  /// target is then cleared) or a result without scheme or host.
  static bool BuildFromDbUrl(CouchConnectionParameters* target, std::string* dbName,
                             const std::string& dbUrlUtf8);

  CouchConnectionParameters toDatabaseUrl(const std::string& db,
                                          const tParameters& parameters) const;
  CouchConnectionParameters toDocumentUrl(const std::string& db, const std::string& id,
                                          const tParameters& parameters) const;
  /// `design` without its "_design/" prefix.
  CouchConnectionParameters toDesignDocumentUrl(const std::string& db, const std::string& design,
                                                const tParameters& parameters) const;
};

} // namespace qz::couch
