#pragma once

// The proxy stand-in of the test run (tools/testproxy, started by the ctest
// fixture LiveGenProxy) and a synthetic build it serves: each test works in
// its own tag space /t/<tag>/ with its own folder, authentication, faults
// and request log.

#include "QzTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace livegentest {

/// HttpKit started as the library start does, without a proxy, with the
/// debug lines on (the scene classes come from the test registry).
struct HttpLibrary {
  HttpLibrary() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  }
  ~HttpLibrary() {
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }
  HttpLibrary(const HttpLibrary&) = delete;
  HttpLibrary& operator=(const HttpLibrary&) = delete;
};

struct ProxyPorts {
  int http = 0;
  int https = 0;
};

/// The ports of the running stand-in; zeros (and a failure) without it.
inline ProxyPorts proxyPorts() {
  std::ifstream in(QZ_TESTPROXY_STATE);
  std::stringstream text;
  text << in.rdbuf();
  qz::qzVariant::qzVariantMapImpl state;
  if (!qz::json::Json2Variant::Convert(text.str().data(), text.str().size(), state)) {
    ADD_FAILURE() << "no test proxy state in " << QZ_TESTPROXY_STATE;
    return {};
  }
  return {int(state["http"].toInteger()), int(state["https"].toInteger())};
}

inline std::string currentTestTag() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

/// One test's build on the proxy: pool files of its models under its own
/// folder, the build description that reaches it, and the tag's controls.
class ProxyBuild {
public:
  static constexpr const char* kProject = "77";
  static constexpr const char* kMirror = "3~m";
  static constexpr const char* kToken = "proxy-token";
  static constexpr const char* kUser = "pguser";
  static constexpr const char* kPassword = "pg:secret";

  explicit ProxyBuild(std::uint32_t count, const std::string& tag = currentTestTag())
      : mTag(tag), mPorts(proxyPorts()), mModels(synthModels(count)) {
    // Compressing a container costs milliseconds: models past the eighth
    // reuse the bytes of an earlier one (their pool keys still differ).
    for (const SynthModel& model : mModels) {
      mQubs[model.buildId] = model.buildId <= 8 ? synthQub(model) : mQubs[1 + (model.buildId - 1) % 8];
      writePoolFile(model.sourceModelId, model.version, "qub", mQubs[model.buildId]);
    }
    configure();
  }

  const std::string& tag() const { return mTag; }
  const std::vector<SynthModel>& models() const { return mModels; }
  const std::vector<char>& qub(std::uint32_t buildId) const { return mQubs.at(buildId); }
  std::string root() const { return mRoot.path(); }
  std::string cacheFolder() const { return mCache.path(); }

  std::vector<of::SourceModelBuildIdInfo> sourceModels() const {
    std::vector<of::SourceModelBuildIdInfo> list(mModels.size() + 1);
    for (const SynthModel& model : mModels) list[model.buildId] = {model.sourceModelId, model.version};
    return list;
  }

  void writePoolFile(std::uint32_t sourceModelId, std::uint32_t version, const std::string& extension,
                     const std::vector<char>& bytes) const {
    const std::string folder = mRoot.path() + "/sourcemodelpool/" + kProject + "-" + kMirror + "/data/" +
                               std::to_string((sourceModelId & 0x7FFFFFFF) % 2048);
    std::filesystem::create_directories(folder);
    std::ofstream file(folder + "/" + std::to_string(sourceModelId & 0x7FFFFFFF) + "_" + std::to_string(version) +
                           "." + extension,
                       std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
  }

  void writeBuildFile(const std::string& buildId, const std::string& name, const std::string& bytes) const {
    const std::string folder = mRoot.path() + "/builddata/" + buildId;
    std::filesystem::create_directories(folder);
    std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
  }

  /// Replaces the tag's configuration: extra is JSON members added to it
  /// (",\"faults\":[...]").
  void configure(const std::string& extra = "") const {
    const std::string body = std::string("{\"root\":\"") + mRoot.path() + "\",\"token\":\"" + kToken +
                             "\",\"user\":\"" + kUser + "\",\"password\":\"" + kPassword + "\",\"project\":\"" +
                             kProject + "\"" + extra + "}";
    qz::http::HttpConnection connection(true);
    qz::http::HttpHelpers::HttpResult result;
    EXPECT_TRUE(qz::http::HttpHelpers::HttpPost(connection, control(), body, 200, &result)) << body;
  }

  /// The requests the tag received, oldest first.
  qz::qzVariant::qzVariantListImpl requests() const {
    qz::http::HttpConnection connection(true);
    std::string text;
    qz::qzVariant::qzVariantListImpl list;
    const qz::Url url = control().toUrl("log", {});
    EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(connection, url, text));
    EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), list));
    return list;
  }

  /// The plain-http base URL of the tag.
  qz::Url baseUrl(bool https = false) const {
    qz::Url url(qz::Url::CS_Empty);
    url.setSchema(https ? "https" : "http");
    url.setHost("127.0.0.1");
    url.setPort(std::uint16_t(https ? mPorts.https : mPorts.http));
    url.setPath({"t", mTag});
    return url;
  }

  /// The build description of the build on the proxy; an empty cache
  /// folder means no cache.
  of::ofDMUInfo dmu(const std::string& cacheFolder, const std::vector<std::uint8_t>& key = {},
                    const std::string& host = "127.0.0.1") const {
    qz::pg::qzPostgreConnectionParameters db;
    db.mUser = kUser;
    db.mPassword = kPassword;
    of::ofBuildProperties properties;
    properties.initFromJson(std::string("{\"buildid\":\"b1\",\"projectid\":\"") + kProject +
                            "\",\"sourcemodelmirrorversion\":\"" + kMirror +
                            "\",\"buildversion\":\"bv\",\"normalformat\":\"xyz32\"}");
    std::vector<std::uint8_t> iv;
    if (!key.empty()) iv.assign(16, 0x42);
    return of::ofDMUInfo(db, of::ofDMUInfo::GDL_Distant, "sv1", host, std::uint32_t(mPorts.http), {"t", mTag},
                         properties, "", cacheFolder, key, iv);
  }

private:
  qz::Url control() const {
    qz::Url url(qz::Url::CS_Empty);
    url.setSchema("http");
    url.setHost("127.0.0.1");
    url.setPort(std::uint16_t(mPorts.http));
    url.setPath({"_control", mTag});
    return url;
  }

  std::string mTag;
  ProxyPorts mPorts;
  std::vector<SynthModel> mModels;
  std::map<std::uint32_t, std::vector<char>> mQubs;
  qztest::ScopedTempDir mRoot;
  qztest::ScopedTempDir mCache;
};

} // namespace livegentest
