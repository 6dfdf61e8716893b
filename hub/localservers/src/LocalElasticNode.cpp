#include <LumerisHubTray/LocalElasticNode.h>

#include "LocalServerFiles.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <LumerisHubTray/JvmOptionsReader.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QString>

#include <sys/stat.h>

#include <thread>

namespace kv {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(100);
constexpr auto kTooLong = std::chrono::milliseconds(2000);

qz::qzLogObject logLine(qz::qzLogType type) { return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()); }

} // namespace

LocalElasticNode::LocalElasticNode(LocalServerHooks hooks)
    : mHooks(std::move(hooks)), mHttpConnection(std::make_unique<qz::http::HttpConnection>(true)) {}

LocalElasticNode::~LocalElasticNode() { killElastic(); }

void LocalElasticNode::setSettings(const Settings& settings) { mSettings = settings; }

std::string LocalElasticNode::elasticHome() const { return mSettings.mServerPath + "/elasticsearch-6.8.23"; }

std::string LocalElasticNode::javaPath() const { return mSettings.mServerPath + "/jdk1.8.0_222/bin/java"; }

std::string LocalElasticNode::nodeRoot() const { return mSettings.mDatabasePath + "/elasticsearch"; }

std::string LocalElasticNode::elasticConfigFolder() const { return nodeRoot() + "/config"; }

std::string LocalElasticNode::javaTemporaryFolder() const { return nodeRoot() + "/tmp"; }

std::string LocalElasticNode::Resource(const std::string& name) {
  if (name != "elasticsearch.yml" && name != "jvm.options" && name != "log4j2.properties") return {};
  std::string text;
  localservers::ReadWholeFile(":/elasticsearch/" + name, text);
  return text;
}

bool LocalElasticNode::writeConfigFile(const std::string& name, const std::string& text) const {
  const std::string path = elasticConfigFolder() + "/" + name;
  std::string current;
  if (localservers::ReadWholeFile(path, current) && current == text) return true;
  return localservers::ReplaceWholeFile(path, text) == localservers::WriteResult::Written;
}

bool LocalElasticNode::configureElastic() {
  for (const std::string& folder :
       {elasticConfigFolder(), nodeRoot() + "/logs", nodeRoot() + "/database", javaTemporaryFolder()}) {
    if (!qz::qzDirUtils::MkpathUtf8(folder)) return false;
  }
  // Java's temporary files stay private to the user.
  if (::chmod(javaTemporaryFolder().c_str(), 0700) != 0) return false;
  const QString yml = QString::fromStdString(Resource("elasticsearch.yml"))
                          .arg(QString::fromStdString(nodeRoot()), QString::number(mSettings.mHttpPort));
  return writeConfigFile("elasticsearch.yml", yml.toStdString()) &&
         writeConfigFile("log4j2.properties", Resource("log4j2.properties"));
}

bool LocalElasticNode::startElastic() {
  const std::string java = javaPath();
  if (!qz::qzDirUtils::FileExistsUtf8(java)) {
    logLine(qz::CRITICAL) << "Java is not installed";
    return false;
  }
  killElastic();
  qz::qzDirUtils::MkpathUtf8(javaTemporaryFolder());
  ::chmod(javaTemporaryFolder().c_str(), 0700);
  const std::string optionsPath = elasticConfigFolder() + "/jvm.options";
  if (!qz::qzDirUtils::FileExistsUtf8(optionsPath)) {
    const std::string resource = Resource("jvm.options");
    if (resource.empty()) {
      logLine(qz::CRITICAL) << "Fail to retrieve default jvm.options";
      return false;
    }
    if (localservers::ReplaceWholeFile(optionsPath, resource) != localservers::WriteResult::Written) {
      logLine(qz::CRITICAL) << "Fail to rewrite jvm.options";
      return false;
    }
  }
  std::string options;
  if (!localservers::ReadWholeFile(optionsPath, options)) {
    logLine(qz::CRITICAL) << "Fail to retrieve jvm options";
    return false;
  }
  std::vector<std::string> arguments = JvmOptionsReader::Read(options, javaTemporaryFolder());
  const std::string home = elasticHome();
  arguments.insert(arguments.end(), {"-Delasticsearch", "-Des-foreground=yes", "-Des.path.home=" + home,
                                     "-Des.path.conf=" + elasticConfigFolder(), "-cp", home + "/lib/*",
                                     "org.elasticsearch.bootstrap.Elasticsearch"});
  if (mHooks.mProgramStarting) mHooks.mProgramStarting(java, arguments);
  auto process = std::make_unique<qz::qzProcess>();
  process->setWorkingDirectory(home + "/bin");
  if (!process->startProcess(java, arguments, false, qz::qzProcess::Inherit)) {
    logLine(qz::CRITICAL) << "Failed to start elasticsearch";
    return false;
  }
  mElasticProcess = std::move(process);
  return true;
}

bool LocalElasticNode::queryHealthy() {
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema("http");
  url.setHost("127.0.0.1");
  url.setPort(static_cast<std::uint16_t>(mSettings.mHttpPort));
  url.setPath({"_cluster", "health"});
  std::string body;
  if (!qz::http::HttpHelpers::HttpGetJson(*mHttpConnection, url, body)) return false;
  qz::qzVariant::qzVariantMapImpl map;
  if (!body.empty() && !qz::json::Json2Variant::Convert(body.data(), body.size(), map)) return false;
  const auto status = map.find("status");
  if (status == map.end()) return false;
  const std::string text = status->second.toString();
  return text == "yellow" || text == "green";
}

bool LocalElasticNode::waitElasticHealthy(std::chrono::milliseconds bound) {
  if (!mElasticProcess) return false;
  if (mElasticProcess->getState() != qz::qzProcess::Running) {
    killElastic();
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  if (queryHealthy()) return true;
  bool reported = false;
  while (!mHooks.aborted()) {
    if (mElasticProcess->getState() != qz::qzProcess::Running) {
      killElastic();
      return false;
    }
    std::this_thread::sleep_for(kPollPause);
    if (queryHealthy()) return true;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited > kTooLong && !reported) {
      reported = true;
      if (mHooks.mStartingTooLong) mHooks.mStartingTooLong();
    }
    if (waited > bound) {
      logLine(qz::CRITICAL) << "The search node reported no usable health within "
                            << std::chrono::duration_cast<std::chrono::seconds>(bound).count() << " s";
      return false;
    }
  }
  return false;
}

void LocalElasticNode::killElastic() {
  if (!mElasticProcess) return;
  if (mElasticProcess->getState() == qz::qzProcess::Running) {
    mElasticProcess->killProcess();
    mElasticProcess->waitForFinished(qz::qzProcess::kInfinite);
  }
  mElasticProcess.reset();
}

} // namespace kv
