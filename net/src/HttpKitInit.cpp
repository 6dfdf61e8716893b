#include "HttpKitPrivate.h"

#include <HttpKit/HttpKitInit.h>
#include <HttpKit/SslVerificationExemptions.h>
#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThreadPeriodicalUpdater.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qz::http {

namespace {

struct LibraryState {
  std::atomic<bool> mVerify{true};
  std::atomic<HostNameResolutionPolicy> mResolution{HNRP_Whatever};
  std::atomic<ProxyPolicy> mProxy{PP_NoProxy};
  std::atomic<qzOpenSSL::qzOpenSSLVersion> mOpenSSLVersion{qzOpenSSL::OPENSSL_UNKNOWN};
  std::unique_ptr<qzThreadPeriodicalUpdater> mUpdater;
  qz::impl::LibInitCounter mCounter{"httpkit", true};
  std::mutex mExemptMutex;
  std::string mExemptHost = "127.0.0.1";
  std::vector<std::pair<std::string, std::uint16_t>> mExemptAddresses; // hosts in lower case
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

HostNameResolutionPolicy SanitizeResolution(HostNameResolutionPolicy policy) {
  return policy == HNRP_Whatever || policy == HNRP_PreferIpv6 || policy == HNRP_PreferIpv4
             ? policy
             : HNRP_Whatever;
}

ProxyPolicy SanitizeProxy(ProxyPolicy policy) {
  return policy == PP_NoProxy || policy == PP_AutomaticProxy ? policy : PP_NoProxy;
}

qzOpenSSL::qzOpenSSLVersion FindCurlOpenSSLVersion() {
  std::string text = curl_version();
  qz::qzStringUtils::toLower(text);
  static const std::string prefix = "openssl/";
  for (std::string piece : qz::qzStringUtils::Split(text, ' ', true)) {
    qz::qzStringUtils::trim(piece);
    if (qz::qzStringUtils::StartsWith(piece, prefix))
      return qzOpenSSL::ParseOpenSSLVersionString(piece.substr(prefix.size()));
  }
  return qzOpenSSL::OPENSSL_UNKNOWN;
}

} // namespace

namespace impl {

qzThreadPeriodicalUpdater* GetPeriodicUpdater() { return State().mUpdater.get(); }
qzOpenSSL::qzOpenSSLVersion GetCurlOpenSSLVersion() { return State().mOpenSSLVersion.load(); }

} // namespace impl

} // namespace qz::http

namespace qz {

using namespace qz::http;

void initializeHttpKit(bool verify, HostNameResolutionPolicy resolution, ProxyPolicy proxy) {
  auto& state = State();
  if (!state.mCounter.incrementInitCounter()) return;
  initializeCompress();
  qzOpenSSL::initializeLibrary(true);
  state.mVerify = verify;
  state.mResolution = SanitizeResolution(resolution);
  state.mProxy = SanitizeProxy(proxy);
  curl_global_init(CURL_GLOBAL_ALL);
  state.mUpdater = std::make_unique<qzThreadPeriodicalUpdater>(2);
  state.mOpenSSLVersion = FindCurlOpenSSLVersion();
  if (state.mOpenSSLVersion == qzOpenSSL::OPENSSL_UNKNOWN) {
    qzLog::WriteToSystemLog("Cannot get curl openssl version (unknown version)", CRITICAL, "",
                            "qzHttpKit");
    throw std::runtime_error("qzHttpKit : ssl versionning error");
  }
  qz::impl::RegisterThirdPartyLibVersionInfo("libcurl", curl_version());
}

void terminateHttpKit() {
  auto& state = State();
  if (!state.mCounter.decrementInitCounter()) return;
  qz::impl::UnRegisterThirdPartyLibVersionInfo("libcurl");
  state.mVerify = true;
  state.mResolution = HNRP_Whatever;
  state.mUpdater.reset();
  curl_global_cleanup();
  terminateCompress();
  qzOpenSSL::finalizeLibrary();
}

bool IsHttpKitInitialized() { return State().mCounter.isInitialized(); }

bool IsVerifySSLCertByDefault() { return State().mVerify; }
void SetVerifySSLCertByDefault(bool verify) { State().mVerify = verify; }

HostNameResolutionPolicy GetDefaultHostNameResolutionPolicy() { return State().mResolution; }
void SetDefaultHostNameResolutionPolicy(HostNameResolutionPolicy policy) {
  State().mResolution = SanitizeResolution(policy);
}

ProxyPolicy GetDefaultProxyPolicy() { return State().mProxy; }
void SetDefaultProxyPolicy(ProxyPolicy policy) { State().mProxy = SanitizeProxy(policy); }

std::string GetSSLVerificationExemptHost() {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mExemptMutex);
  return state.mExemptHost;
}

void SetSSLVerificationExemptHost(const std::string& host) {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mExemptMutex);
  state.mExemptHost = host;
}

void SetSSLVerificationExemptAddresses(
    std::vector<std::pair<std::string, std::uint16_t>> addresses) {
  for (auto& address : addresses) qzStringUtils::toLower(address.first);
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mExemptMutex);
  state.mExemptAddresses = std::move(addresses);
}

bool IsSSLVerificationExempt(const std::string& host, std::uint16_t port) {
  std::string target = host;
  qzStringUtils::toLower(target);
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mExemptMutex);
  if (!state.mExemptHost.empty() && state.mExemptHost == host) return true;
  return std::find(state.mExemptAddresses.begin(), state.mExemptAddresses.end(),
                   std::make_pair(target, port)) != state.mExemptAddresses.end();
}

} // namespace qz
