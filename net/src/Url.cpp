/*
 * Keeps a URL as separate decoded parts, fills them from encoded text with uriparser and writes
 * them back in encoded or displayable form. Parsing empties the object first and again on failure,
 * so no half-read URL remains. Credentials are written before the host or, when an authentication
 * database name is set, as query parameters; the displayable form masks the password in both
 * places. Old credentials are wiped whenever they are replaced or cleared.
 */
#include "SecretNames.h"

#include <HttpKit/Url.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <uriparser/Uri.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace qz {

namespace {

void Wipe(std::string& text) { qzStringUtils::SecureClear(text); }

void Replace(std::string& target, const std::string& value) {
  // Without this test, setting a field from itself would wipe the value before it is copied.
  if (&target == &value) return;
  // Plain assignment could free the old buffer, or leave part of it, with the secret still
  // readable.
  Wipe(target);
  target = value;
}

std::string RangeText(const UriTextRangeA& range) {
  // Null pointers are how uriparser marks a part that the URL does not have; it becomes an empty
  // text here.
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

const char* const kMask = "********";

} // namespace

Url::Url(const std::string& encodedUtf8) {
  clearUrl(CS_Empty);
  // A constructor has no result to return: on a parse error the object is left empty and the
  // reason goes to the debug log.
  fromEncodedUtf8String(encodedUtf8, nullptr, false);
}

Url::Url(ClearStrategy strategy) { clearUrl(strategy); }

Url& Url::operator=(const Url& other) {
  if (this == &other) return *this;
  mSchema = other.mSchema;
  Replace(mUser, other.mUser);
  Replace(mPassword, other.mPassword);
  mHost = other.mHost;
  Replace(mAuthDbName, other.mAuthDbName);
  mHostAddress = other.mHostAddress;
  mParameters = other.mParameters;
  mPath = other.mPath;
  mPort = other.mPort;
  return *this;
}

// Wipes the credentials before their memory is released.
Url::~Url() { clearUrl(CS_Empty); }

// Query parameters and the authentication database name take no part in the comparison.
bool Url::operator==(const Url& other) const {
  return mSchema == other.mSchema && mHost == other.mHost && mPort == other.mPort &&
         mUser == other.mUser && mPassword == other.mPassword && mPath == other.mPath;
}

void Url::setHost(const std::string& host) {
  mHostAddress.fromStringAddress(host, IpAddress::T_Unspecified);
  // An IPv6 address is kept in brackets, because toText writes the host as it is and its colons
  // would otherwise run into the one before the port.
  if (mHostAddress.getType() == IpAddress::T_Ipv6)
    mHost = "[" + mHostAddress.getAddressAsString(false) + "]";
  else
    mHost = host;
}

void Url::setHost(const IpAddress& address) {
  mHostAddress = address;
  if (address.getType() == IpAddress::T_Ipv6)
    mHost = "[" + address.getAddressAsString(false) + "]";
  else
    mHost = address.getAddressAsString(false);
}

void Url::setEncodedPath(const std::string& encodedPath) { FromEncodedPath(encodedPath, mPath); }

// Takes the segments literally: "a%20b" is written out later as "a%2520b", while setEncodedPath
// decodes it and gives "a%20b" again.
void Url::setNonEncodedPath(const std::string& path) {
  mPath.clear();
  qzStringUtils::Split(path, '/', mPath, true);
}

void Url::setCredentialsOnHttpHeaders(const std::string& user, const std::string& password) {
  Replace(mUser, user);
  Replace(mPassword, password);
  // An empty database name is what makes toText place the credentials before the host.
  Wipe(mAuthDbName);
}

void Url::setCredentialsOnQueryParameter(const std::string& user, const std::string& password,
                                         const std::string& authDbName) {
  Replace(mUser, user);
  Replace(mPassword, password);
  // A name that is not empty moves the credentials from before the host into the query; an empty
  // one leaves them before it.
  Replace(mAuthDbName, authDbName);
}

void Url::clearCredentials() {
  Wipe(mUser);
  Wipe(mPassword);
  Wipe(mAuthDbName);
}

void Url::clearUrl(ClearStrategy strategy) {
  // The two local strategies preset scheme, host and port; any other leaves these empty.
  // Credentials, path and parameters are dropped in each case.
  if (strategy == CS_LocalHttp || strategy == CS_LocalHttps) {
    mSchema = strategy == CS_LocalHttp ? "http" : "https";
    mHost = "127.0.0.1";
    mPort = strategy == CS_LocalHttp ? 80 : 443;
  } else {
    mSchema.clear();
    Wipe(mHost);
    mPort = 0;
  }
  clearCredentials();
  mPath.clear();
  mParameters.clear();
}

bool Url::fromEncodedUtf8String(const std::string& encodedUtf8, std::string* error,
                                bool normalize) {
  clearUrl(CS_Empty);
  UriUriA uri;
  const char* errorPos = nullptr;
  std::string failure;
  const char* const first = encodedUtf8.data();
  int code = uriParseSingleUriExA(&uri, first, first + encodedUtf8.size(), &errorPos);
  if (code == URI_ERROR_SYNTAX) {
    // The position is an offset into the given text, counted from 0.
    failure = "fail to parse uri UriParser syntax error @" +
              std::to_string(errorPos != nullptr ? errorPos - first : 0);
  } else if (code != URI_SUCCESS) {
    failure = "fail to parse uri UriParser error " + std::to_string(code);
  } else {
    // The parser's data must be freed on every road from here.
    std::unique_ptr<UriUriA, void (*)(UriUriA*)> owner(&uri, [](UriUriA* u) {
      uriFreeUriMembersA(u);
    });
    // Only scheme and host are normalised, which puts them in lower case; path and query keep
    // their spelling.
    if (normalize &&
        (code = uriNormalizeSyntaxExA(&uri, URI_NORMALIZE_SCHEME | URI_NORMALIZE_HOST)) !=
            URI_SUCCESS) {
      failure = "fail to normalize uri UriParser error " + std::to_string(code);
    }
    if (failure.empty()) {
      mSchema = RangeText(uri.scheme);
      std::string userInfo = RangeText(uri.userInfo);
      if (!userInfo.empty()) {
        // The first colon separates, so "u:a:b" gives the password "a:b". The split comes before
        // decoding, so an encoded colon (%3A) in the user name does not separate.
        const auto colon = userInfo.find(':');
        if (colon == std::string::npos) {
          failure = "invalid url user info, ':' is missing";
        } else {
          std::string user = UrlDecodeToUtf8String(userInfo.substr(0, colon));
          std::string password = UrlDecodeToUtf8String(userInfo.substr(colon + 1));
          setCredentialsOnHttpHeaders(user, password);
          // The decoded copies are wiped once the members hold their own; userInfo is wiped below
          // even when its colon was missing.
          Wipe(user);
          Wipe(password);
        }
        Wipe(userInfo);
      }
    }
    if (failure.empty()) {
      // uriparser reports the host of such a literal without its brackets, so they are put back
      // here.
      if (uri.hostData.ipFuture.first != nullptr)
        mHost = "[" + RangeText(uri.hostText) + "]";
      else
        setHost(RangeText(uri.hostText));
      const std::string port = RangeText(uri.portText);
      unsigned value = 0;
      const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
      // The port must be a whole number up to 65535. Otherwise, as when it is absent, mPort stays
      // 0, which toText leaves out.
      if (!port.empty() && parsed.ec == std::errc() && parsed.ptr == port.data() + port.size() &&
          value <= 65535)
        mPort = static_cast<std::uint16_t>(value);
      for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr;
           segment = segment->next)
        mPath.push_back(UrlDecodeToUtf8String(RangeText(segment->text)));
      if (uri.query.first != nullptr && uri.query.afterLast != nullptr) {
        UriQueryListA* list = nullptr;
        int count = 0;
        code = uriDissectQueryMallocA(&list, &count, uri.query.first, uri.query.afterLast);
        if (code != URI_SUCCESS) {
          failure = "fail to split query parameters UriParser error " + std::to_string(code);
        } else {
          for (const UriQueryListA* item = list; item != nullptr; item = item->next)
            mParameters.emplace_back(item->key != nullptr ? item->key : "",
                                     item->value != nullptr ? item->value : "");
        }
        uriFreeQueryListA(list);
      }
    }
  }
  if (failure.empty()) return true;
  // Parts may already be set when a later step fails, for example the credentials before a bad
  // query.
  clearUrl(CS_Empty);
  if (error != nullptr) *error = failure;
  else qzLogObject(DEBUG, "url", qzLog::editPtr()) << failure;
  return false;
}

std::string Url::getQueryParameters(bool displayable) const {
  std::string text;
  for (const auto& [name, value] : mParameters) {
    if (!text.empty()) text += "&";
    const std::string encodedName = UrlEncodeFromUtf8String(name);
    text += encodedName + "=";
    text += displayable && http::impl::IsSecretParameterName(encodedName) ? kMask : UrlEncodeFromUtf8String(value);
  }
  // The counterpart of the test in toText: the database name decides between the two places, so
  // credentials are never written twice. All three values must be set.
  if (!mAuthDbName.empty() && !mUser.empty() && !mPassword.empty()) {
    if (!text.empty()) text += "&";
    text += "user=";
    text += displayable ? kMask : UrlEncodeFromUtf8String(mUser);
    text += "&password=";
    text += displayable ? kMask : UrlEncodeFromUtf8String(mPassword);
    text += "&authdbname=" + UrlEncodeFromUtf8String(mAuthDbName);
  }
  return text;
}

std::string Url::toText(bool displayable) const {
  std::string text = mSchema + "://";
  // If either the user or the password is empty, neither is written. The displayable form shows
  // this user name but, unlike the query form, masks only the password.
  if (mAuthDbName.empty() && !mUser.empty() && !mPassword.empty()) {
    if (displayable)
      text += mUser + ":*******@";
    else
      text += UrlEncodeFromUtf8String(mUser) + ":" + UrlEncodeFromUtf8String(mPassword) + "@";
  }
  text += mHost;
  if (mPort != 0) text += ":" + std::to_string(mPort);
  const std::string path = ToEncodedPath(mPath);
  if (!path.empty()) text += "/" + path;
  const std::string query = getQueryParameters(displayable);
  if (!query.empty()) text += "?" + query;
  return text;
}

std::string Url::toEncodedUrl() const { return toText(false); }
std::string Url::toDisplayableUrl() const { return toText(true); }

// Segments are added to the path, but the parameters replace the old ones: from "/a?x=1", the
// segment "b" and y=2 give "/a/b?y=2". Scheme, host, port and credentials are inherited.
Url Url::toUrl(const tPath& segments, const tParameters& parameters) const {
  Url child(*this);
  child.mPath.insert(child.mPath.end(), segments.begin(), segments.end());
  child.mParameters = parameters;
  return child;
}

Url Url::toUrl(const std::string& s1, const tParameters& parameters) const {
  return toUrl(tPath{s1}, parameters);
}
Url Url::toUrl(const std::string& s1, const std::string& s2, const tParameters& parameters) const {
  return toUrl(tPath{s1, s2}, parameters);
}
Url Url::toUrl(const std::string& s1, const std::string& s2, const std::string& s3,
               const tParameters& parameters) const {
  return toUrl(tPath{s1, s2, s3}, parameters);
}
Url Url::toUrl(const std::string& s1, const std::string& s2, const std::string& s3,
               const std::string& s4, const tParameters& parameters) const {
  return toUrl(tPath{s1, s2, s3, s4}, parameters);
}
Url Url::toUrl(const tParameters& parameters) const { return toUrl(tPath{}, parameters); }

std::string Url::UrlEncodeFromUtf8String(const std::string& text) {
  const std::size_t length = std::strlen(text.c_str());
  // Each byte becomes at most three characters, plus the final zero: "a b" reserves 10 and uses 5
  // for "a%20b". The factor holds only while line break conversion, the last argument, stays off.
  std::string out(length * 3 + 1, '\0');
  const char* end =
      uriEscapeExA(text.data(), text.data() + length, out.data(), URI_FALSE, URI_FALSE);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::string Url::UrlDecodeToUtf8String(const std::string& text) {
  std::string buffer(text.c_str());
  if (buffer.empty()) return buffer;
  // Decoding in place works because the result is never longer than the input. A "+" stays a plus,
  // as spaces are expected as %20.
  uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  // The decoded text ends at its first zero byte, a decoded %00 included.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string Url::ToEncodedPath(const tPath& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i != 0) text += "/";
    text += UrlEncodeFromUtf8String(path[i]);
  }
  return text;
}

void Url::FromEncodedPath(const std::string& encodedPath, tPath& out) {
  out.clear();
  // Pieces are decoded one by one after the split, so an encoded slash does not start a new
  // segment.
  for (const std::string& piece : qzStringUtils::Split(encodedPath, '/', true))
    out.push_back(UrlDecodeToUtf8String(piece));
}

std::string Url::ToQueryEncoding(const tParameters& parameters) {
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += "&";
    text += UrlEncodeFromUtf8String(name) + "=" + UrlEncodeFromUtf8String(value);
  }
  return text;
}

// Unlike ToQueryEncoding, joins names and values exactly as given, without percent encoding.
std::string Url::ToPostEncoding(const tParameters& parameters) {
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += "&";
    text += name + "=" + value;
  }
  return text;
}

namespace http::impl {

bool IsSecretParameterName(const std::string& encodedName) {
  for (const char* word : {"secret", "pwd", "password"})
    if (qzStringUtils::Contains(encodedName, word, false)) return true;
  return false;
}

} // namespace http::impl

} // namespace qz
