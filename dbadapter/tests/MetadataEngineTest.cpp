#include <KevraneDBAdapter/KevraneDBAdapterVersion.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include "AdapterDatabase.h"

#include "FakeDictionary.h"
#include "DictionaryServices.h"
#include "FakeServices.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

namespace {

using Services = adaptertest::DictionaryServices;

class Engine : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    mEngine = std::make_unique<kv::client::MetadataEngine>("kevrane", nullptr);
  }
  void TearDown() override {
    mEngine.reset();
    AdapterDatabase::TearDown();
  }
  bool connect(bool http) {
    return mEngine->connectToDB("t", mDmuInfo, http ? nullptr : mPool.get(), mParameters,
                                http ? mHttpPool.get() : nullptr, mQueryUrl, mToken, mGeometricCache, &mServices);
  }
  std::vector<std::string> confNames() const {
    std::vector<std::string> names;
    for (const auto& [name, conf] : mEngine->getStaticConfList()) names.push_back(name + "=" + conf.description);
    return names;
  }

  Services mServices;
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
};

TEST_F(Engine, ReadsConfigurationsAndProjectDocuments) {
  ASSERT_EQ(run(R"(INSERT INTO "MetadataCache"."Confs" (json) VALUES
      ('{"id":"1","name":"B","description":"first","effectivity":{}}'),
      ('not json'),
      ('{"id":"2","name":"A","effectivity":{}}'),
      ('{"id":"3","name":"B","description":"last","effectivity":{}}');
    INSERT INTO "Metadata".elasticsearchscroll VALUES
      ('com.3davavi:scripts', 'ab\000cd'::bytea, 'projectdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:defaultsettings', ''::bytea, 'projectdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:indexinfo', NULL, 'indexdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:other', 'x'::bytea, 'projectdocument', ARRAY['compressionlevel=-2']);)"),
            "");
  qztest::LogCapture log;
  ASSERT_TRUE(connect(false));
  EXPECT_EQ(confNames(), (std::vector<std::string>{"A=", "B=last"}));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Got an invalid conf not json"));
  EXPECT_EQ(mEngine->getProjectDocument("com.3davavi:scripts"), QByteArray("ab\0cd", 5));
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:defaultsettings").isEmpty());
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:indexinfo").isEmpty());
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:other").isEmpty());
  EXPECT_TRUE(log.has(qz::DEBUG, "projectdocs", "Retrieve 1 project documents"));
  EXPECT_TRUE(log.has(qz::DEBUG, "projectdocs", "\tcom.3davavi:scripts => ab"));
  // The content is written as text, up to its first zero byte.
  EXPECT_FALSE(log.has(qz::DEBUG, "projectdocs", "=> abcd"));
  EXPECT_FALSE(log.has(qz::DEBUG, "projectdocs", std::string("=> ab\0", 6)));
  EXPECT_TRUE(log.has(qz::DEBUG, "pg", "Pg connection info {"));

  // Still answered once the build is closed.
  mEngine->disconnectFromDB();
  EXPECT_EQ(confNames().size(), 2u);
  EXPECT_EQ(mEngine->getProjectDocument("com.3davavi:scripts").size(), 5);
  EXPECT_EQ(mEngine->getKvDbAdapter()->getStaticConfList().size(), 2u);
}

// Over HTTP, on a build without configurations or documents: no connection
// line, nothing stored, and the connection still succeeds.
TEST_F(Engine, EmptyBuildOverHttp) {
  qztest::LogCapture log;
  ASSERT_TRUE(connect(true));
  EXPECT_TRUE(mEngine->getStaticConfList().empty());
  EXPECT_TRUE(log.has(qz::DEBUG, "projectdocs", "Retrieve 0 project documents"));
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:scripts").isEmpty());
  EXPECT_FALSE(log.has(qz::DEBUG, "pg", "Pg connection info "));
}

TEST_F(Engine, ReadFailures) {
  for (bool http : {false, true}) {
    ASSERT_EQ(run("ALTER TABLE \"MetadataCache\".\"Confs\" RENAME TO gone"), "");
    qztest::LogCapture log;
    EXPECT_FALSE(connect(http)) << http;
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve conf list")) << http;
    ASSERT_EQ(run("ALTER TABLE \"MetadataCache\".gone RENAME TO \"Confs\";"
                  "ALTER TABLE \"Metadata\".elasticsearchscroll RENAME TO gone"),
              "");
    EXPECT_FALSE(connect(http)) << http;
    EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to retrieve project documents, query fails ")) << http;
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve attribute list")) << http;
    ASSERT_EQ(run("ALTER TABLE \"Metadata\".gone RENAME TO elasticsearchscroll"), "");
  }
  // No route at all.
  EXPECT_FALSE(mEngine->connectToDB("t", mDmuInfo, nullptr, mParameters, nullptr, mQueryUrl, mToken,
                                    mGeometricCache, &mServices));
}

TEST(AdapterVersion, Record) {
  using KevraneDBAdapter::Version;
  EXPECT_EQ(Version::GetMajor(), 3u);
  EXPECT_EQ(Version::GetMinor(), 2u);
  EXPECT_EQ(Version::GetRelease(), 18u);
  EXPECT_EQ(Version::GetRevision(), 237u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(), "3.2.18");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(true), "3.2.18.237");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

} // namespace
