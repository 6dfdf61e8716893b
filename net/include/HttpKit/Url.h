#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/IpAddress.h>

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace qz {

/// The URL of the whole system, kept in decoded parts. `toEncodedUrl` is the
/// text for the transport; `toDisplayableUrl` is the only form for logs and
/// messages (password and secret-looking query values masked). Credentials
/// are wiped (zeroed) whenever they are cleared, replaced or destroyed.
///
/// A plain value: a const URL may be read by several threads, a changed one
/// belongs to one thread.
class HTTPKIT_EXPORT Url {
public:
  enum ClearStrategy : std::int32_t { CS_Empty = 0, CS_LocalHttp = 1, CS_LocalHttps = 2 };
  using tParameter = std::pair<std::string, std::string>;
  using tParameters = std::list<tParameter>;
  using tPath = std::vector<std::string>;

  /// Parses the text; a parse error is logged (DEBUG "url") and leaves the URL empty.
  explicit Url(const std::string& encodedUtf8);
  explicit Url(ClearStrategy strategy);
  Url() : Url(CS_LocalHttp) {}
  Url(const Url& other) = default;
  Url& operator=(const Url& other);
  virtual ~Url();

  /// Scheme, host, port, user, password and path; not the parameters.
  bool operator==(const Url& other) const;
  bool operator!=(const Url& other) const { return !(*this == other); }
  /// Host and scheme not empty.
  bool isValid() const { return !mHost.empty() && !mSchema.empty(); }

  const std::string& getSchema() const { return mSchema; }
  const std::string& getUser() const { return mUser; }
  const std::string& getPassword() const { return mPassword; }
  const std::string& getHost() const { return mHost; }
  const IpAddress& getHostAsIp() const { return mHostAddress; }
  std::uint16_t getPort() const { return mPort; }
  const tPath& getPath() const { return mPath; }
  const tParameters& getUrlParameters() const { return mParameters; }
  bool isUseCredentialsOnUrlParameters() const { return !mAuthDbName.empty(); }
  tPath& editPath() { return mPath; }
  tParameters& editUrlParameters() { return mParameters; }

  void setSchema(const std::string& schema) { mSchema = schema; }
  void setPort(std::uint16_t port) { mPort = port; }
  void setPath(const tPath& path) { mPath = path; }
  void setUrlParameters(const tParameters& parameters) { mParameters = parameters; }
  /// An IPv6 literal (without brackets) becomes "[canonical]"; any other text
  /// is kept as is. The host address follows the text.
  void setHost(const std::string& host);
  void setHost(const IpAddress& address);
  void setEncodedPath(const std::string& encodedPath);
  /// Split at "/", empty pieces dropped, nothing decoded.
  void setNonEncodedPath(const std::string& path);
  std::string getEncodedPath() const { return ToEncodedPath(mPath); }

  /// Credentials sent as HTTP basic authentication (user information of the URL).
  void setCredentialsOnHttpHeaders(const std::string& user, const std::string& password);
  /// Credentials sent as the query parameters user, password and authdbname.
  void setCredentialsOnQueryParameter(const std::string& user, const std::string& password,
                                      const std::string& authDbName);
  void clearCredentials();
  /// Leaves the host address as it was.
  void clearUrl(ClearStrategy strategy);

  /// False with the error in `error` (or, without one, a DEBUG "url" line),
  /// the URL then cleared. Normalisation lower-cases scheme and host.
  bool fromEncodedUtf8String(const std::string& encodedUtf8, std::string* error, bool normalize);
  std::string toEncodedUrl() const;
  std::string toDisplayableUrl() const;
  /// The query without "?"; displayable masks secret-looking values.
  std::string getQueryParameters(bool displayable) const;

  /// Copies with the path extended by the segments and the parameters
  /// replaced by `parameters` (this URL's own are not kept).
  Url toUrl(const tPath& segments, const tParameters& parameters) const;
  Url toUrl(const std::string& s1, const tParameters& parameters) const;
  Url toUrl(const std::string& s1, const std::string& s2, const tParameters& parameters) const;
  Url toUrl(const std::string& s1, const std::string& s2, const std::string& s3,
            const tParameters& parameters) const;
  Url toUrl(const std::string& s1, const std::string& s2, const std::string& s3,
            const std::string& s4, const tParameters& parameters) const;
  Url toUrl(const tParameters& parameters) const;

  /// Every byte but letters, digits and "-._~" as %XX (upper case).
  static std::string UrlEncodeFromUtf8String(const std::string& text);
  /// %XX to bytes; "+" and malformed "%" stay.
  static std::string UrlDecodeToUtf8String(const std::string& text);
  static std::string ToEncodedPath(const tPath& path);
  static void FromEncodedPath(const std::string& encodedPath, tPath& out);
  static std::string ToQueryEncoding(const tParameters& parameters);
  /// Names and values unencoded, as the form body they came from.
  static std::string ToPostEncoding(const tParameters& parameters);

private:
  std::string toText(bool displayable) const;

  std::string mSchema;
  std::string mUser;
  std::string mPassword;
  std::string mHost;
  std::string mAuthDbName;
  IpAddress mHostAddress;
  tParameters mParameters;
  tPath mPath;
  std::uint16_t mPort = 0;
};

} // namespace qz
