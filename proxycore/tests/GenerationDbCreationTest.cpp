// A generation database on a server that lacks the build extensions: the
// cluster of this program offers none (the build installation's tests make
// generation databases on one that does).

#include "PgTestSupport.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/ServersSwissKnife.h>
#include <qzPgDatabase/qzPostgreConnection.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GenerationDbCreationTest, AFailedScriptLeavesNoDatabase) {
  const std::string name = qzpgtest::Unique("genfail");
  kv::deployment::ServersSwissKnife knife(nullptr);
  qztest::LogCapture log;
  EXPECT_FALSE(knife.createGenerationDb(qzpgtest::Params(name)));
  EXPECT_TRUE(log.has(qz::CRITICAL, "",
                      "Failed to execute content of file #/server/pg_generation_init.sql"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "lumerispgrangeoperators"));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'"),
            "0");
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
}

} // namespace
