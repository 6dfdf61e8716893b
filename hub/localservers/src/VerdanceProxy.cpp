#include <LumerisHubTray/VerdanceProxy.h>

namespace kv {

VerdanceProxy::VerdanceProxy(const qz::qzMultithreadTemplateHolder<std::string>& token,
                             qz::http::HttpConnectionPool* pool, bool debugDocumentRiver)
    : mToken(token), mPool(pool), mDebugDocumentRiver(debugDocumentRiver) {}

VerdanceProxy::~VerdanceProxy() = default;

void VerdanceProxy::setPgPort(int port) { mPgPort = port; }

bool VerdanceProxy::initialize() { return false; }

bool VerdanceProxy::openLocalSession(const std::string&, const std::string&) { return false; }

bool VerdanceProxy::downloadBuild(const std::string&, const std::string&, const DownloadSource&,
                                  std::int64_t) {
  return false;
}

bool VerdanceProxy::renewBuild(const std::string&, std::int64_t) { return false; }

bool VerdanceProxy::removeBuild(const std::string&) { return false; }

bool VerdanceProxy::installParcela(const std::string&, const std::string&) { return false; }

bool VerdanceProxy::cleanUp() { return false; }

void VerdanceProxy::cancel() {}

std::vector<LocalProjectBuilds> VerdanceProxy::getLocalBuilds() const { return mBuilds; }

void VerdanceProxy::clearLocalBuilds() { mBuilds.clear(); }

LocalSession VerdanceProxy::getLocalSession() const { return mSession; }

} // namespace kv
