/*
 * Runs one HTTP transfer at a time over a libcurl easy handle that is made on first use and kept
 * between calls, so that open connections can be reused. getHttpData clears the previous outcome,
 * setupConnection makes the handle if needed and applies the parameters, and getHttpDataImpl lets
 * the caller's setup function add its options, performs the transfer and judges the reply. The
 * outcome stays in Impl for the getLast accessors until the next call. Failed set-up and libcurl
 * errors drop the handle, while an unexpected status or content type keeps it.
 * resetForNextBorrower strips what belongs to one caller before a connection is shared.
 */
#include "CurlTrace.h"
#include "FormatDuration.h"
#include "HttpConnectionAccess.h"
#include "HttpHeaderBlock.h"
#include "HttpKitPrivate.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpProxyFinder.h>
#include <HttpKit/SslVerificationExemptions.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qz::http {

// Cookies live in memory only: the jar that libcurl writes on release is the
// null device.
static const char* const kCookieJar = "/dev/null";

namespace {

// The host and port libcurl reads in `url` (the scheme's port when none is
// written); false when it cannot read them. The answer for the last URL read
// on this thread is kept: a driver's requests mostly go to one URL, and the
// same text always reads the same.
bool HostAndPort(const char* url, std::string& host, long& port) {
  // One entry per thread, so no lock is needed.
  struct Read {
    std::string url;
    std::string host;
    long port = 0;
    bool valid = false;
  };
  thread_local Read last;
  if (last.valid && last.url == url) {
    host = last.host;
    port = last.port;
    return true;
  }
  bool read = false;
  if (CURLU* parsed = curl_url()) {
    // Both pointers start null and curl_free accepts null, so the clean-up below holds wherever
    // the chain of calls stops.
    char* hostText = nullptr;
    char* portText = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &hostText, 0) == CURLUE_OK && hostText != nullptr &&
        curl_url_get(parsed, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        portText != nullptr) {
      host = hostText;
      port = std::strtol(portText, nullptr, 10);
      read = true;
    }
    curl_free(portText);
    curl_free(hostText);
    curl_url_cleanup(parsed);
  }
  // A failed read also drops the entry kept before it; a URL that cannot be read is parsed again
  // each time.
  last.valid = read;
  if (read) {
    last.url = url;
    last.host = host;
    last.port = port;
  }
  return read;
}

// Run before each request of a transfer, redirections included: a transfer
// whose checks were left out for an exempt host or address never sends a
// request anywhere else over that unchecked road.
int OnlyToExemptAddresses(void* handle, char*, char*, int, int) {
  // The effective URL is that of the request about to be sent, so after a redirection it is the
  // new target and not the URL first asked for.
  const char* effective = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_EFFECTIVE_URL, &effective) !=
          CURLE_OK ||
      effective == nullptr)
    return CURL_PREREQFUNC_ABORT;
  // The exemptions are asked every time: they may change between requests.
  std::string host;
  long port = 0;
  // The range is checked before the cast: 65979 narrowed to 16 bits would pass for port 443.
  const bool exempt = HostAndPort(effective, host, port) && port > 0 && port < 65536 &&
                      IsSSLVerificationExempt(host, static_cast<std::uint16_t>(port));
  // An abort makes curl_easy_perform fail, so getHttpDataImpl reports an error and drops the
  // handle.
  return exempt ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

} // namespace

HttpConnection::ConnectionParameters::ConnectionParameters() = default;
HttpConnection::ConnectionParameters::ConnectionParameters(const ConnectionParameters&) = default;
HttpConnection::ConnectionParameters&
HttpConnection::ConnectionParameters::operator=(const ConnectionParameters&) = default;
HttpConnection::ConnectionParameters::~ConnectionParameters() = default;

// The handle keeps its options from one transfer to the next, so options that are off are written
// too, not just skipped. The libcurl codes are joined by OR: the result tells zero from non-zero
// only, as codes 43 and 48 together come out as 59.
int HttpConnection::ConnectionParameters::applyParameters(void* handle, const qz::Url& url,
                                                          HttpProxyFinder& finder) const {
  CURL* curl = static_cast<CURL*>(handle);
  // Negative settings count as 0, which libcurl reads differently per option: no redirection
  // followed, its default connect timeout, no speed limit.
  const auto positive = [](std::int32_t value) -> long { return value > 0 ? value : 0; };
  int result = 0;
  result |= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, mFollowRedirections ? 1L : 0L);
  result |= curl_easy_setopt(curl, CURLOPT_MAXREDIRS, positive(mMaxRedirections));
  // After an https URL only https is followed: a redirection must not send
  // the request (and its credentials) in clear.
  std::string scheme = url.getSchema();
  // Lower case, because the redirection rule and the default port below compare with "https"
  // exactly.
  qzStringUtils::toLower(scheme);
  // An HTTP client: a URL from settings or documents never makes libcurl read
  // a local file or speak another protocol.
  result |= curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  result |= curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                             scheme == "https" ? "https" : "http,https");
  result |= curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, positive(mConnectTimeoutSec));
  result |= curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                             static_cast<curl_off_t>(positive(mMaxRecvSpeed)));
  result |= curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE,
                             static_cast<curl_off_t>(positive(mMaxSendSpeed)));
  // Naming a jar turns on libcurl's cookie engine, so cookies from one reply go out with later
  // requests on this handle.
  if (mKeepCookies) {
    result |= curl_easy_setopt(curl, CURLOPT_COOKIESESSION, 0L);
    result |= curl_easy_setopt(curl, CURLOPT_COOKIEJAR, kCookieJar);
  } else {
    result |= curl_easy_setopt(curl, CURLOPT_COOKIESESSION, 1L);
    result |= curl_easy_setopt(curl, CURLOPT_COOKIEJAR, static_cast<char*>(nullptr));
  }
  // The two values work only as a pair: a limit of 1000 with a time of 0 writes 0 to both options,
  // and slow transfers are then not ended.
  const bool lowSpeed = mLowSpeedLimit > 0 && mLowSpeedTimeSec > 0;
  result |= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeed ? long(mLowSpeedLimit) : 0L);
  result |= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeed ? long(mLowSpeedTimeSec) : 0L);
  // One number serves as both the idle time before the first probe and the gap between probes. The
  // 10 has no effect while keep-alive is off.
  const bool keepAlive = mTcpKeepAliveSec > 0;
  result |= curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, keepAlive ? 1L : 0L);
  result |= curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, keepAlive ? long(mTcpKeepAliveSec) : 10L);
  result |= curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, keepAlive ? long(mTcpKeepAliveSec) : 10L);
  // Any non-zero level makes libcurl call Impl::Trace; level 2 also gets the collected text logged
  // after the transfer.
  result |= curl_easy_setopt(curl, CURLOPT_VERBOSE, mVerboseLevel != 0 ? 1L : 0L);

  // Verification is the starting point: only SVP_NoVerify, or the process default under
  // SVP_DefaultBehavior, turns it off.
  bool verify = true;
  if (mSSLValidatePolicy == SVP_DefaultBehavior) verify = IsVerifySSLCertByDefault();
  else if (mSSLValidatePolicy == SVP_NoVerify) verify = false;

  // The libcurl values are strict: with CURL_IPRESOLVE_V6 a name that has only IPv4 addresses does
  // not resolve. That is why getHttpData may repeat a call with any address family.
  HostNameResolutionPolicy resolution = mHostNameResolutionPolicy;
  if (resolution == HNRP_Default) resolution = GetDefaultHostNameResolutionPolicy();
  result |= curl_easy_setopt(curl, CURLOPT_IPRESOLVE,
                             resolution == HNRP_PreferIpv6   ? long(CURL_IPRESOLVE_V6)
                             : resolution == HNRP_PreferIpv4 ? long(CURL_IPRESOLVE_V4)
                                                             : long(CURL_IPRESOLVE_WHATEVER));

  // A port of 0 means that the URL names none. The exemption is looked up by the port really used,
  // so an https URL without a port is asked for as 443.
  const std::uint16_t port = url.getPort() != 0 ? url.getPort() : scheme == "https" ? 443 : 80;
  if (verify && !IsSSLVerificationExempt(url.getHost(), port)) {
    result |= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    result |= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    result |= curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &impl::InstallCertStore);
    // The handle may still carry the guard of an earlier transfer to an exempt host; left set, it
    // would abort requests to hosts that are verified normally.
    result |= curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, static_cast<void*>(nullptr));
  } else {
    result |= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    result |= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    // Takes away the certificate store callback that an earlier verified transfer may have set.
    result |= curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, static_cast<void*>(nullptr));
    // Checks asked for but left out for an exempt host or address: there only.
    if (verify) {
      // The guard gets the handle itself as its data, since it asks the handle for the effective
      // URL.
      result |= curl_easy_setopt(curl, CURLOPT_PREREQDATA, handle);
      result |= curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnlyToExemptAddresses);
    } else {
      // Checks switched off by policy are not tied to a host, so no guard applies and an earlier
      // one is removed.
      result |= curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, static_cast<void*>(nullptr));
    }
  }

  // A null proxy and an empty one differ in libcurl: null lets it look at the proxy environment
  // variables, "" turns proxies off altogether. Automatic mode without a found proxy therefore
  // still follows the environment, while an invalid manual URL or any other policy connects
  // directly.
  ProxyPolicy proxyPolicy = mProxyPolicy;
  if (proxyPolicy == PP_Default) proxyPolicy = GetDefaultProxyPolicy();
  if (proxyPolicy == PP_AutomaticProxy) {
    std::string proxy;
    if (finder.getProxyUrl(url, proxy))
      result |= curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    else
      result |= curl_easy_setopt(curl, CURLOPT_PROXY, static_cast<char*>(nullptr));
  } else if (proxyPolicy == PP_ManualProxy) {
    std::string proxy;
    if (mManualProxyUrl.isValid()) {
      proxy = mManualProxyUrl.toEncodedUrl();
    } else {
      qzLogObject(DEBUG, nullptr, qzLog::editPtr())
          << "Manual proxy url is invalid " << mManualProxyUrl.toDisplayableUrl()
          << " disable proxy for this call";
    }
    result |= curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    // libcurl copied the text when the option was set, so the local string, which may hold the
    // proxy's password, can be wiped.
    qzStringUtils::SecureClear(proxy);
  } else {
    result |= curl_easy_setopt(curl, CURLOPT_PROXY, "");
  }
  return result;
}

// State of one connection. The handle holds pointers into this object (error buffer, trace data,
// header block), so it must stay at one address for as long as the handle lives.
struct HttpConnection::Impl {
  HttpProxyFinder mProxyFinder;
  ConnectionParameters mParameters;
  std::list<std::string> mCommonHeaders;
  CURL* mCurl = nullptr;
  // libcurl keeps only the pointer to this list and does not copy it: the list must live through
  // the transfer, and is freed when the next one replaces it or in the destructor.
  curl_slist* mHeaderList = nullptr;
  // Written by libcurl during a transfer. It lies outside the handle, so the text can still be
  // read after release().
  char mErrorBuffer[CURL_ERROR_SIZE + 1] = {};
  // Set at the start of each getHttpData, even one that fails later. The pool files the connection
  // by its host and port; an empty host means never used.
  qz::Url mLastUrl{qz::Url::CS_Empty};
  std::string mOwnError;
  std::string mReceivedType;
  std::string mTrace;
  impl::HeaderBlock mHeaderBlock; // of a transfer without setup function
  int mCurlResult = 0;
  long mHttpCode = 0;
  // True only while curl_easy_perform runs. Trace uses it to tell transfer output, which is
  // collected, from other output, which is logged at once.
  bool mTransferRunning = false;

  // Closes the handle's open connections and loses its cookies. The next setupConnection makes a
  // new handle; calling this twice does nothing more.
  void release() {
    if (mCurl != nullptr) curl_easy_cleanup(mCurl);
    mCurl = nullptr;
  }

  // Claims all bytes as taken, because a smaller count would end the transfer with a write error.
  static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
  static size_t TrackHeader(char* line, size_t size, size_t count, void* self) {
    static_cast<Impl*>(self)->mHeaderBlock.see(line, size * count);
    return size * count;
  }
  // Returning 0 means the end of the body. Having a reader at all keeps libcurl from its default,
  // an fread on the read data pointer, which is the caller's userData here.
  static size_t NoBody(char*, size_t, size_t, void*) { return 0; }

  // The options a handle gets once, when it is made and when a pooled
  // connection goes to its next borrower.
  void setHandleDefaults() {
    curl_easy_setopt(mCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(mCurl, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(mCurl, CURLOPT_FRESH_CONNECT, 0L);
    // This sets the lowest version accepted; newer TLS versions can still be negotiated.
    curl_easy_setopt(mCurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(mCurl, CURLOPT_NOSIGNAL, 0L);
    curl_easy_setopt(mCurl, CURLOPT_DEBUGFUNCTION, &Impl::Trace);
    curl_easy_setopt(mCurl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(mCurl, CURLOPT_ERRORBUFFER, mErrorBuffer);
    curl_easy_setopt(mCurl, CURLOPT_COOKIEJAR, kCookieJar);
    // The empty string offers every encoding that libcurl was built with; bodies are decoded
    // before they reach the write callback.
    curl_easy_setopt(mCurl, CURLOPT_ACCEPT_ENCODING, "");
  }

  static int Trace(CURL*, curl_infotype kind, char* data, size_t size, void* self) {
    auto* state = static_cast<Impl*>(self);
    // The level is read at each call, so output stops as soon as it is set to 0, even if the
    // handle is still verbose.
    if (state->mParameters.mVerboseLevel == 0) return 0;
    const std::string entry = impl::MakeTraceEntry(kind, data, size);
    if (entry.empty()) return 0;
    if (state->mTransferRunning) state->mTrace += entry;
    else qzLogObject(DEBUG, "curl", qzLog::editPtr()) << entry;
    return 0;
  }
};

HttpConnection::HttpConnection(bool flag) : mImpl(std::make_unique<Impl>()), mFlag(flag) {}

HttpConnection::~HttpConnection() {
  // The header list belongs to this object; curl_easy_cleanup would not free it.
  curl_slist_free_all(mImpl->mHeaderList);
  mImpl->release();
}

void HttpConnection::addCommonHeader(const std::string& line) {
  auto& headers = mImpl->mCommonHeaders;
  // Only an identical line counts as a duplicate: "X: 1" and "X: 2" are both kept and both sent.
  if (std::find(headers.begin(), headers.end(), line) == headers.end()) headers.push_back(line);
}

void HttpConnection::setCommonHeaders(const std::list<std::string>& lines) {
  if (&lines != &mImpl->mCommonHeaders) mImpl->mCommonHeaders = lines;
}

const std::list<std::string>& HttpConnection::getCommonHeaders() const {
  return mImpl->mCommonHeaders;
}

const HttpConnection::ConnectionParameters& HttpConnection::getConnectionParameters() const {
  return mImpl->mParameters;
}
// Changes reach libcurl at the next getHttpData, when applyParameters writes them to the handle.
HttpConnection::ConnectionParameters& HttpConnection::editConnectionParameters() {
  return mImpl->mParameters;
}
void HttpConnection::setConnectionParameters(const ConnectionParameters& parameters) {
  mImpl->mParameters = parameters;
}

const qz::Url& HttpConnection::getLastUrl() const { return mImpl->mLastUrl; }

// Leaves a handle ready for getHttpDataImpl or returns false. The parameters are applied on every
// call, not only to a new handle, because they and the URL's exemption may have changed since.
bool HttpConnection::setupConnection(const qz::Url& url) {
  Impl& d = *mImpl;
  if (d.mCurl == nullptr) {
    if (!IsHttpKitInitialized()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "HttpKit library not initialized.";
      d.mOwnError = "HttpKit library not initialized.";
      return false;
    }
    d.mCurl = curl_easy_init();
    if (d.mCurl == nullptr) return false;
    d.setHandleDefaults();
  }
  if (d.mParameters.applyParameters(d.mCurl, url, d.mProxyFinder) != 0) {
    // Some options may already be written; dropping the handle keeps a half-configured one from
    // being used.
    d.release();
    return false;
  }
  return true;
}

// Returns true only if the transfer succeeded and both status and type fit; an empty expectedType
// or an expectedCode below 1 accepts anything. userData goes to the setup function and then to the
// write, read and progress callbacks.
bool HttpConnection::getHttpData(const qz::Url& url, const std::string& expectedType,
                                 long expectedCode, tSetupFunction setup, void* userData) {
  Impl& d = *mImpl;
  // Only logged: one handle can serve several hosts, but the open session to the earlier one is of
  // no use here. An empty host means that this is the first transfer.
  if (!d.mLastUrl.getHost().empty() &&
      (d.mLastUrl.getHost() != url.getHost() || d.mLastUrl.getPort() != url.getPort())) {
    qzLogObject(DEBUG, "http", qzLog::editPtr())
        << "Http connection was reused with a different host:port "
        << d.mLastUrl.toDisplayableUrl() << " " << url.toDisplayableUrl();
  }
  // Recorded before anything can fail, since the error texts and the pool both read it.
  d.mLastUrl = url;
  d.mErrorBuffer[0] = '\0';
  d.mCurlResult = 0;
  d.mHttpCode = 0;
  d.mOwnError.clear();
  d.mReceivedType.clear();
  d.mTrace.clear();
  if (!setupConnection(url)) {
    d.mOwnError = "Fail to setupconnection";
    d.release();
    return false;
  }
  bool retry = false;
  std::string encoded = url.toEncodedUrl();
  // A host written as an IP address has no other address family to fall back on, so it rules out
  // the retry.
  const bool result = getHttpDataImpl(encoded, expectedType, expectedCode,
                                      !url.getHostAsIp().isValid(), retry, setup, userData);
  // The encoded URL may hold a user name and password; libcurl has its own copy.
  qzStringUtils::SecureClear(encoded);
  if (!result && retry) {
    // The retry runs at most once, because getHttpDataImpl asks for it only under the two prefer
    // policies. The setup function runs again with the same userData on a new handle. The changed
    // policy stays in the parameters; GenericCall puts the old one back for its callers.
    d.mParameters.mHostNameResolutionPolicy = HNRP_Whatever;
    return getHttpData(url, expectedType, expectedCode, setup, userData);
  }
  return result;
}

// Makes one attempt on the handle that setupConnection prepared. Each failure leaves its text in
// mOwnError; retry becomes true only when another address family could help.
bool HttpConnection::getHttpDataImpl(const std::string& encodedUrl,
                                     const std::string& expectedType, long expectedCode,
                                     bool hostIsName, bool& retry, tSetupFunction setup,
                                     void* userData) {
  Impl& d = *mImpl;
  retry = false;
  qzTimer stopwatch(true);
  std::list<std::string> extraHeaders;
  // Unlike the write, read and progress data, these two data pointers are
  // not handed over per transfer: left set, they would point into the
  // record of an earlier caller (the last borrower's, gone by now) for a
  // setup function that installs no header or seek function of its own.
  curl_easy_setopt(d.mCurl, CURLOPT_HEADERFUNCTION, static_cast<void*>(nullptr));
  curl_easy_setopt(d.mCurl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(d.mCurl, CURLOPT_SEEKFUNCTION, static_cast<void*>(nullptr));
  curl_easy_setopt(d.mCurl, CURLOPT_SEEKDATA, static_cast<void*>(nullptr));
  if (setup == nullptr) {
    // A plain GET whose body is dropped, rather than handed to a callback
    // (or a method) that an earlier transfer left on this handle.
    curl_easy_setopt(d.mCurl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(d.mCurl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl_easy_setopt(d.mCurl, CURLOPT_WRITEFUNCTION, &Impl::Discard);
    curl_easy_setopt(d.mCurl, CURLOPT_READFUNCTION, &Impl::NoBody);
    curl_easy_setopt(d.mCurl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(d.mCurl, CURLOPT_HEADERFUNCTION, &Impl::TrackHeader);
    curl_easy_setopt(d.mCurl, CURLOPT_HEADERDATA, &d);
  } else if (setup(d.mCurl, userData, extraHeaders) != 0) {
    d.mOwnError = "User callback return and error";
    // The setup function may have stopped halfway, so its partial options go with the handle.
    d.release();
    return false;
  }
  int options = 0;
  // Set after the setup function, so for these three pointers userData replaces whatever it chose.
  options |= curl_easy_setopt(d.mCurl, CURLOPT_XFERINFODATA, userData);
  options |= curl_easy_setopt(d.mCurl, CURLOPT_WRITEDATA, userData);
  options |= curl_easy_setopt(d.mCurl, CURLOPT_READDATA, userData);
  // The handle still points at the old list here. CURLOPT_HTTPHEADER below replaces that pointer
  // before any transfer can follow it.
  curl_slist_free_all(d.mHeaderList);
  d.mHeaderList = nullptr;
  const auto append = [&](const std::string& line) {
    // curl_slist_append returns null on failure and leaves the list as it was; assigning that null
    // would leak the lines already added.
    if (curl_slist* list = curl_slist_append(d.mHeaderList, line.c_str())) d.mHeaderList = list;
    else options |= CURLE_OUT_OF_MEMORY;
  };
  // Common lines come first, then those of the setup function. Nothing is merged: a name present
  // in both is sent twice.
  for (const std::string& line : d.mCommonHeaders) append(line);
  for (const std::string& line : extraHeaders) append(line);
  append("Connection: Keep-Alive");
  options |= curl_easy_setopt(d.mCurl, CURLOPT_HTTPHEADER, d.mHeaderList);
  if (options != 0) {
    d.mOwnError = "Error while setting connection parameters";
    d.release();
    return false;
  }
  if (curl_easy_setopt(d.mCurl, CURLOPT_URL, encodedUrl.c_str()) != CURLE_OK) {
    d.mOwnError = "Error while setting url";
    d.release();
    return false;
  }
  d.mHeaderBlock.reset();
  d.mTransferRunning = true;
  stopwatch.snapTime();
  // Blocks until the transfer ends; the callbacks run on this thread in the meantime.
  d.mCurlResult = curl_easy_perform(d.mCurl);
  d.mTransferRunning = false;
  if (!d.mTrace.empty() && d.mParameters.mVerboseLevel == 2)
    qzLogObject(DEBUG, "curl", qzLog::editPtr()) << "Curl debug output \n" << d.mTrace;
  long code = 0;
  // Read before any release, and also after a libcurl error: the status may have arrived before
  // the transfer broke. It is 0 when no reply came.
  curl_easy_getinfo(d.mCurl, CURLINFO_RESPONSE_CODE, &code);
  d.mHttpCode = code;
  // Checked only without a setup function, since only then does TrackHeader feed this block.
  // Callers with their own header callback do the check themselves, as GenericCall does.
  if (d.mCurlResult == CURLE_OK && setup == nullptr && !d.mHeaderBlock.isComplete()) {
    d.mOwnError = std::string(impl::HeaderBlock::kCutText) + " " + d.mLastUrl.toDisplayableUrl();
    d.mHttpCode = 0;
    return false;
  }
  if (d.mCurlResult == CURLE_OK) {
    // The type text belongs to the handle, so it is copied into mReceivedType.
    const char* type = nullptr;
    if (curl_easy_getinfo(d.mCurl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      d.mReceivedType = type;
    // With 200 expected and 404 received the call fails, but mHttpCode stays 404 and the handle is
    // kept, as the connection itself still works.
    if (expectedCode < 1 || expectedCode == d.mHttpCode) {
      // The whole header value is compared: "text/html; charset=utf-8" does not equal "text/html".
      if (expectedType.empty() || expectedType == d.mReceivedType) return true;
      d.mOwnError = "bad content type, got " + d.mReceivedType + ", expect " + expectedType + " " +
                    d.mLastUrl.toDisplayableUrl();
      return false;
    }
    d.mOwnError = "bad html response code, got " + std::to_string(d.mHttpCode) + ", expect " +
                  std::to_string(expectedCode) + " " + d.mLastUrl.toDisplayableUrl();
    return false;
  }
  // Certificate errors count as well as name errors, since the IPv6 and IPv4 addresses of a name
  // can lead to different servers.
  const auto policy = d.mParameters.mHostNameResolutionPolicy;
  if (hostIsName && (policy == HNRP_PreferIpv6 || policy == HNRP_PreferIpv4) &&
      (d.mCurlResult == CURLE_COULDNT_RESOLVE_HOST || d.mCurlResult == CURLE_SSL_CERTPROBLEM ||
       d.mCurlResult == CURLE_PEER_FAILED_VERIFICATION))
    retry = true;
  d.mOwnError = "Curl easy perform error after " +
                impl::formatDuration(stopwatch.getElapsedMs(), 1, false) + ", " +
                d.mLastUrl.toDisplayableUrl();
  // A connection that broke is not used again. The result code, status and error buffer live in
  // Impl and survive.
  d.release();
  return false;
}

// The parameters, common headers and last outcome stay; only the handle and its open connections
// go.
void HttpConnection::clearConnection() { mImpl->release(); }

// Called by the pool before it files a connection. Open sessions survive; parameters, headers,
// cookies, callbacks and the last outcome do not.
void HttpConnection::resetForNextBorrower() {
  Impl& d = *mImpl;
  d.mParameters = ConnectionParameters();
  d.mCommonHeaders.clear();
  if (d.mCurl != nullptr) {
    // The cookie engine keeps what servers set (a session cookie is a
    // credential): none passes to the next borrower.
    curl_easy_setopt(d.mCurl, CURLOPT_COOKIELIST, "ALL");
    // Whatever the borrower's setup functions set (credentials, a user
    // agent, callbacks into its records) goes too; libcurl keeps the open
    // connections, its DNS and TLS session caches across the reset.
    curl_easy_reset(d.mCurl);
    // The reset also cleared the error buffer, the trace callback and the TLS minimum, so they are
    // set again.
    d.setHandleDefaults();
  }
  // The pool files the connection by host and port: the rest of the URL
  // (its user name and password among them) goes.
  qz::Url server(qz::Url::CS_Empty);
  server.setSchema(d.mLastUrl.getSchema());
  server.setHost(d.mLastUrl.getHost());
  server.setPort(d.mLastUrl.getPort());
  d.mLastUrl = server;
  d.mErrorBuffer[0] = '\0';
  d.mOwnError.clear();
  d.mReceivedType.clear();
  d.mTrace.clear();
  d.mCurlResult = 0;
  d.mHttpCode = 0;
}

// To be called after getHttpData and before the outcome is read. The libcurl result stays as it
// was, so the new text is the only sign of failure.
void impl::ConnectionAccess::FailLastTransfer(HttpConnection& connection, const std::string& why) {
  HttpConnection::Impl& d = *connection.mImpl;
  d.mOwnError = why + " " + d.mLastUrl.toDisplayableUrl();
  d.mHttpCode = 0;
}

// Joins whichever parts are set. After a success with status 200 it still returns "Http return
// code 200 ", so an empty text is no test for success.
std::string HttpConnection::getLastErrorMsg() const {
  const Impl& d = *mImpl;
  std::string text;
  if (!d.mOwnError.empty()) text += "HttpConnection error : " + d.mOwnError + " ";
  if (d.mHttpCode != 0) text += "Http return code " + std::to_string(d.mHttpCode) + " ";
  if (d.mCurlResult != 0)
    text += "Curl error : " + std::to_string(d.mCurlResult) + " (" +
            curl_easy_strerror(static_cast<CURLcode>(d.mCurlResult)) + ") ";
  char buffer[CURL_ERROR_SIZE + 1];
  // Copied and terminated by force, so the text ends inside the buffer whatever was written there.
  std::memcpy(buffer, d.mErrorBuffer, sizeof(buffer));
  buffer[CURL_ERROR_SIZE] = '\0';
  if (buffer[0] != '\0') text += std::string("Curl internal error : ") + buffer;
  return text;
}

long HttpConnection::getLastHttpReturnCode() const { return mImpl->mHttpCode; }
std::string HttpConnection::getLastReceivedType() const { return mImpl->mReceivedType; }
// Empty unless the verbose level was set. The reference points into the connection and its text
// changes with the next call.
const std::string& HttpConnection::getLastDebugInformations() const { return mImpl->mTrace; }
bool HttpConnection::isLastCallTimedOut() const {
  return mImpl->mCurlResult == CURLE_OPERATION_TIMEDOUT;
}
bool HttpConnection::isLastCallUnableToVerifyPeer() const {
  return mImpl->mCurlResult == CURLE_PEER_FAILED_VERIFICATION;
}

} // namespace qz::http
