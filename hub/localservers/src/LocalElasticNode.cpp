#include <LumerisHubTray/LocalElasticNode.h>

#include <HttpKit/HttpConnection.h>
#include <qzSystem/qzProcess.h>

namespace kv {

LocalElasticNode::LocalElasticNode(LocalServerHooks hooks)
    : mHooks(std::move(hooks)), mHttpConnection(std::make_unique<qz::http::HttpConnection>(true)) {}
LocalElasticNode::~LocalElasticNode() { killElastic(); }
void LocalElasticNode::setSettings(const Settings& settings) { mSettings = settings; }
std::string LocalElasticNode::elasticHome() const { return {}; }
std::string LocalElasticNode::javaPath() const { return {}; }
std::string LocalElasticNode::nodeRoot() const { return {}; }
std::string LocalElasticNode::elasticConfigFolder() const { return {}; }
std::string LocalElasticNode::javaTemporaryFolder() const { return {}; }
bool LocalElasticNode::configureElastic() { return false; }
bool LocalElasticNode::startElastic() { return false; }
bool LocalElasticNode::waitElasticHealthy(std::chrono::milliseconds) { return false; }
void LocalElasticNode::killElastic() { mElasticProcess.reset(); }
int LocalElasticNode::killLeftoverNodes() const { return 0; }
std::string LocalElasticNode::Resource(const std::string&) { return {}; }
bool LocalElasticNode::writeConfigFile(const std::string&, const std::string&) const { return false; }
bool LocalElasticNode::queryHealthy() { return false; }

} // namespace kv
