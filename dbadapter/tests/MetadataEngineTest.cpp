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

  /// Waits until the read ahead's pooled connection is idle after its last
  /// statement, the project documents' (run whether the first failed or
  /// not).
  bool readAheadEnded() {
    return adaptertest::WaitFor([&] {
      qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
      return query.execSynchronous("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                   "pid <> pg_backend_pid() AND state = 'idle' AND query LIKE '%elasticsearchscroll%'") &&
             query.getResult().getValueAsInt64(0, 0) == 1;
    });
  }
  std::string insertConfsAndDocuments() {
    return run(R"(INSERT INTO "MetadataCache"."Confs" (json) VALUES
      ('{"id":"1","name":"B","description":"first","effectivity":{}}'),
      ('not json'),
      ('{"id":"2","name":"A","effectivity":{}}'),
      ('{"id":"3","name":"B","description":"last","effectivity":{}}');
    INSERT INTO "Metadata".elasticsearchscroll VALUES
      ('com.3davavi:scripts', 'ab\000cd'::bytea, 'projectdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:defaultsettings', ''::bytea, 'projectdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:indexinfo', NULL, 'indexdocument', ARRAY['compressionlevel=-2']),
      ('com.3davavi:other', 'x'::bytea, 'projectdocument', ARRAY['compressionlevel=-2']);)");
  }
  /// The adapter's own lines (the database layer's, qualified "pgsql",
  /// also tell of the read ahead's failures).
  static int linesWith(const qztest::LogCapture& log, const std::string& part) {
    int count = 0;
    for (const auto& line : log.lines())
      count += line.qualifier.empty() && line.message.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

  Services mServices;
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
};

TEST_F(Engine, ReadsConfigurationsAndProjectDocuments) {
  ASSERT_EQ(insertConfsAndDocuments(), "");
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

// The connection takes what a read ahead found (the rows deleted after it
// are still answered) and reports it as its own reads would have, on its
// own thread: the invalid configuration and the documents are logged at
// the connection, not during the read.
TEST_F(Engine, AReadAheadAnswersTheConnection) {
  ASSERT_EQ(insertConfsAndDocuments(), "");
  mEngine->readAhead(*mPool, mParameters);
  ASSERT_TRUE(readAheadEnded());
  ASSERT_EQ(run("DELETE FROM \"MetadataCache\".\"Confs\"; DELETE FROM \"Metadata\".elasticsearchscroll"), "");
  qztest::LogCapture log;
  ASSERT_TRUE(connect(false));
  EXPECT_EQ(confNames(), (std::vector<std::string>{"A=", "B=last"}));
  EXPECT_EQ(linesWith(log, "Got an invalid conf not json"), 1);
  EXPECT_EQ(mEngine->getProjectDocument("com.3davavi:scripts"), QByteArray("ab\0cd", 5));
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:other").isEmpty());
  EXPECT_TRUE(log.has(qz::DEBUG, "projectdocs", "Retrieve 1 project documents"));
  EXPECT_TRUE(log.has(qz::DEBUG, "pg", "Pg connection info {"));
}

// What a read ahead could not read, or read from another database, the
// connection reads again: the adapter reports no failure of the read
// itself, and the connection's own failure once, as without a read ahead.
TEST_F(Engine, WhatAReadAheadLacksIsReadAgain) {
  ASSERT_EQ(insertConfsAndDocuments(), "");
  qztest::LogCapture log;
  ASSERT_EQ(run("ALTER TABLE \"Metadata\".elasticsearchscroll RENAME TO gone"), "");
  mEngine->readAhead(*mPool, mParameters);
  ASSERT_TRUE(readAheadEnded());
  ASSERT_EQ(run("ALTER TABLE \"Metadata\".gone RENAME TO elasticsearchscroll"), "");
  ASSERT_TRUE(connect(false));
  EXPECT_EQ(mEngine->getProjectDocument("com.3davavi:scripts"), QByteArray("ab\0cd", 5));
  EXPECT_EQ(confNames().size(), 2u);
  EXPECT_EQ(linesWith(log, "Fail to execute query"), 0);

  qz::pg::qzPostgreConnectionParameters elsewhere = mParameters;
  elsewhere.mDbName += "_absent";
  mEngine->readAhead(*mPool, elsewhere);
  ASSERT_EQ(run("DELETE FROM \"MetadataCache\".\"Confs\" WHERE json LIKE '%\"A\"%'"), "");
  ASSERT_TRUE(connect(false));
  EXPECT_EQ(confNames(), (std::vector<std::string>{"B=last"}));

  ASSERT_EQ(run("ALTER TABLE \"MetadataCache\".\"Confs\" RENAME TO gone"), "");
  mEngine->readAhead(*mPool, mParameters);
  EXPECT_FALSE(connect(false));
  EXPECT_EQ(linesWith(log, "Fail to execute query"), 1);
  EXPECT_EQ(log.count("Fail to retrieve conf list"), 1);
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
