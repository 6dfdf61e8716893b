// The daemon lock with its heartbeat row, and the daemon record read back.

#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/DaemonInfoLockManager.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using kv::proxy::DaemonInfoLockManager;
using kv::proxy::ProxyDbExtended;
using proxytest::ProxySql;

// The keys are column names of the DaemonInfo table. The hardware text holds both kinds of quote
// to test the escaping. The order matters to the test that changes the first entry to get another
// daemonversion.
const DaemonInfoLockManager::tValues kValues = {
    {"daemonversion", "2.0"}, {"softwareversion", "3.2.18"}, {"hardwareinfo", "Intel's \"x86-64\""},
    {"ishttponline", "true"}, {"couchserverversion", "1.6.1"}, {"fileserverhttpuri", "/files/"}};

// Two sides meet in these tests: a DaemonInfoLockManager takes the lock and writes the row through
// its own connection, and mDb reads the record as a client would. SetUp opens a static proxy, a
// role for which daemon records are read; the hub's local role has none.
class DaemonLockTest : public proxytest::ProxyDbExtendedTest {
protected:
  void SetUp() override { open(kv::proxy::PR_Static); }
  static qz::pg::qzPostgreConnectionParameters params() { return qzpgtest::Params("LumerisProxy"); }
  // The column name is pasted into the statement as it is, so pass fixed names.
  static std::string row(const char* column) {
    return ProxySql(std::string("SELECT ") + column + " FROM \"ProxyAdministration\".\"DaemonInfo\"");
  }
};

TEST_F(DaemonLockTest, OneDaemonHoldsTheLockAndItsHeartbeatPublishesTheValues) {
  // Held by pointer so that the test can destroy the manager at a chosen moment and look at the
  // row it leaves.
  auto first = std::make_unique<DaemonInfoLockManager>("ProxyAdministration", params());
  EXPECT_EQ(first->getRuntimeSecret().size(), 43u);
  // The allowed characters are those of base64url without "=" padding, so the secret can stand in
  // a URL without escaping.
  EXPECT_EQ(first->getRuntimeSecret().find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // The first call takes the lock and writes the row. It answers up to date, not changed, as there
  // were no earlier values to differ from.
  EXPECT_EQ(first->updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_UpToDate);
  EXPECT_EQ(row("daemonruntimesecret"), first->getRuntimeSecret());
  EXPECT_EQ(row("fileserverhttpuri"), "/files/");
  DaemonInfoLockManager::tValues changed = kValues;
  changed[0].second = "2.1";
  // A change is reported by the call that publishes it and by no later one: sending the same list
  // again answers up to date. An empty list is not a change either.
  EXPECT_EQ(first->updateDaemonInfo(changed), DaemonInfoLockManager::DIS_ValuesChanged);
  EXPECT_EQ(first->updateDaemonInfo(changed), DaemonInfoLockManager::DIS_UpToDate);
  EXPECT_EQ(row("daemonversion"), "2.1");
  EXPECT_EQ(first->updateDaemonInfo({}), DaemonInfoLockManager::DIS_UpToDate);

  {
    qztest::LogCapture log;
    // The second manager has its own session, and a PostgreSQL advisory lock held by one session
    // keeps out the others.
    DaemonInfoLockManager second("ProxyAdministration", params());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_MustExit);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lock is waited for one second, not for ever.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_LT(waited, std::chrono::seconds(2));
    // Once refused, the manager keeps answering that the daemon must exit. The three calls
    // together log each critical line once, so a caller that goes on polling does not fill the
    // log.
    EXPECT_EQ(second.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_MustExit);
    EXPECT_EQ(second.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_MustExit);
    int lockLines = 0;
    for (const qztest::CapturedLine& line : log.lines()) {
      if (line.message.rfind("DaemonInfoLock : Fail to acquire table lock ", 0) == 0 ||
          line.message == "DaemonInfoLock : An other instance might be running, exit now") {
        EXPECT_EQ(line.type, qz::CRITICAL);
        ++lockLines;
      }
    }
    EXPECT_EQ(lockLines, 2) << "each kind once";
    EXPECT_EQ(log.count("DaemonInfoLock : exit now"), 1);
  }
  // The rival's attempts have not disturbed the owner.
  EXPECT_EQ(first->updateDaemonInfo(changed), DaemonInfoLockManager::DIS_UpToDate);

  // A lost session: the lock and the row are taken again.
  const std::string startTick = row("starttick");
  // Ending the server process that holds the advisory lock imitates a broken connection.
  // PostgreSQL frees session locks when the session ends, so the manager has to lock again and not
  // just reconnect.
  ASSERT_EQ(ProxySql("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype='advisory' "
                     "AND objid=1"),
            "t");
  {
    qztest::LogCapture log;
    // The call that notices the lost connection may answer "try again", so up to three calls are
    // allowed. The starting value lets the loop run its first round.
    DaemonInfoLockManager::DaemonInfoStatus status = DaemonInfoLockManager::DIS_TryAgain;
    for (int attempt = 0; attempt < 3 && status == DaemonInfoLockManager::DIS_TryAgain; ++attempt)
      status = first->updateDaemonInfo(changed);
    EXPECT_EQ(status, DaemonInfoLockManager::DIS_UpToDate);
    EXPECT_TRUE(log.has(qz::WARNING, "", "DaemonInfoLock : Lost pg connection"));
  }
  // A new start tick shows that the row was written afresh, not merely refreshed.
  EXPECT_NE(row("starttick"), startTick);

  ProxyDbExtended::DaemonInfo info;
  // The second argument is the heartbeat time-out in seconds.
  ASSERT_TRUE(mDb.getDaemonInfos("ProxyAdministration", 60, info));
  EXPECT_TRUE(info.mIsAlive);
  EXPECT_EQ(info.mDaemonRuntimeSecret, first->getRuntimeSecret());
  EXPECT_EQ(info.mDaemonVersion, "2.1");
  EXPECT_EQ(info.mSoftwareVersion, "3.2.18");
  EXPECT_EQ(info.mHardwareInfo, "Intel's \"x86-64\"");
  EXPECT_EQ(info.mCouchServerVersion, "1.6.1");
  EXPECT_EQ(info.mFileServerHttpUri, "/files/");
  // kValues gives no address for these two services and no state for couch, so the values here and
  // the false below are what a row holds when the daemon does not set them.
  EXPECT_EQ(info.mCouchDbHttpUri, "/couchdb/");
  EXPECT_EQ(info.mElasticHttpUri, "/elastic/");
  EXPECT_TRUE(info.mIsHttpOnline);
  EXPECT_FALSE(info.mIsCouchOnline);
  EXPECT_EQ(info.mProxyDbVersion, "7.0");
  EXPECT_EQ(info.mProxyRole, kv::proxy::PR_Static);
  EXPECT_FALSE(info.mPgServerVersion.empty());
  // This cluster's server is not of the served major version 10.
  EXPECT_FALSE(info.mIsCompatible);

  // A heartbeat older than the time-out is no longer alive.
  ProxySql("UPDATE \"ProxyAdministration\".\"DaemonInfo\" SET lasttick = lasttick - interval '2 minutes'");
  // The heartbeat is now about 120 seconds old: too old for a time-out of 60, still alive for the
  // 3600 below.
  ASSERT_TRUE(mDb.getDaemonInfos("ProxyAdministration", 60, info));
  EXPECT_FALSE(info.mIsAlive);
  ASSERT_TRUE(mDb.getDaemonInfos("ProxyAdministration", 3600, info));
  EXPECT_TRUE(info.mIsAlive);

  // A clean stop leaves the row looking dead at once.
  first.reset();
  EXPECT_EQ(row("lasttick"), "1970-01-01 00:00:00");
  ASSERT_TRUE(mDb.getDaemonInfos("ProxyAdministration", 3600, info));
  EXPECT_FALSE(info.mIsAlive);
  // The lock is free for the next daemon.
  DaemonInfoLockManager next("ProxyAdministration", params());
  EXPECT_EQ(next.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_UpToDate);
}

TEST_F(DaemonLockTest, ARepeatedFailureIsLoggedOnce) {
  qz::pg::qzPostgreConnectionParameters nowhere = params();
  // Nothing is expected to listen on port 1, so each attempt fails at connecting. That is a
  // passing trouble, hence "try again" and not "must exit".
  nowhere.mPort = 1;
  DaemonInfoLockManager manager("ProxyAdministration", nowhere);
  qztest::LogCapture log;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(manager.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_TryAgain);
  int lines = 0;
  for (const qztest::CapturedLine& line : log.lines())
    if (line.message.rfind("DaemonInfoLock : Fail to open connection to pg db ", 0) == 0) ++lines;
  EXPECT_EQ(lines, 1);

  // A row that another run rewrote makes this one stop.
  DaemonInfoLockManager owner("ProxyAdministration", params());
  ASSERT_EQ(owner.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_UpToDate);
  ProxySql("UPDATE \"ProxyAdministration\".\"DaemonInfo\" SET daemonruntimesecret='other'");
  // The manager compares the secret in the row with its own. A foreign one means that somebody
  // else has taken over, so it stops instead of writing its values back.
  EXPECT_EQ(owner.updateDaemonInfo(kValues), DaemonInfoLockManager::DIS_MustExit);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "DaemonInfoLock : Fail to check values from table "));
}

TEST_F(DaemonLockTest, DaemonRecords) {
  // Without a row the read fails; the record was reset first.
  ProxyDbExtended::DaemonInfo info;
  info.mDaemonVersion = "old";
  EXPECT_FALSE(mDb.getDaemonInfos("ProxyAdministration", 60, info));
  EXPECT_TRUE(info.mDaemonVersion.empty());

  // Another database version: only the two versions.
  ProxySql("UPDATE \"ProxyAdministration\".\"Version\" SET major=6, minor=5");
  // The version is looked at before the daemon row: the same empty table that made the read above
  // fail gives a success here. The role stays unknown although the proxy is a static one.
  ASSERT_TRUE(mDb.getDaemonInfos("ProxyAdministration", 60, info));
  EXPECT_EQ(info.mProxyDbVersion, "6.5");
  EXPECT_FALSE(info.mPgServerVersion.empty());
  // A default record with the two versions copied in, so one comparison shows that the other
  // compared fields are still at their defaults.
  ProxyDbExtended::DaemonInfo expected;
  expected.mProxyDbVersion = info.mProxyDbVersion;
  expected.mPgServerVersion = info.mPgServerVersion;
  EXPECT_EQ(info, expected);
  EXPECT_EQ(info.mProxyRole, kv::proxy::PR_Unknown);

  // Equality leaves out the software and hardware; a move empties texts.
  ProxyDbExtended::DaemonInfo other = info;
  other.mSoftwareVersion = "x";
  other.mHardwareInfo = "y";
  EXPECT_EQ(other, info);
  other.mIsAlive = true;
  EXPECT_NE(other, info);
  ProxyDbExtended::DaemonInfo moved = std::move(other);
  EXPECT_EQ(moved.mHardwareInfo, "y");
  EXPECT_TRUE(other.mHardwareInfo.empty() && other.mProxyDbVersion.empty());
  moved.clearDaemonInfo();
  EXPECT_EQ(moved, ProxyDbExtended::DaemonInfo());
  // Checked by itself, because the equality above would not notice a software version that was
  // left in place.
  EXPECT_TRUE(moved.mSoftwareVersion.empty());

  // The hub's local proxy has no daemon: the record stays as it was.
  open(kv::proxy::PR_Verdance);
  info.mDaemonVersion = "kept";
  // This refusal comes before the reset, unlike the missing row above, which emptied the record
  // first.
  EXPECT_FALSE(mDb.getDaemonInfos("ProxyAdministration", 60, info));
  EXPECT_EQ(info.mDaemonVersion, "kept");
  // Whatever the first call answers, it clears the flag, so two calls in a row cannot both answer
  // true.
  EXPECT_FALSE(mDb.getAndClearModificationFlag() && mDb.getAndClearModificationFlag());
}

TEST(ServiceEvent, OnlyListedValuesArePrinted) {
  qz::qzVariant::qzVariantMapImpl event;
  event["type"] = "removebuild";
  event["buildid"] = "{b1}";
  event["password"] = "secret";
  event["proxies"] = static_cast<std::int64_t>(3);
  event["zz"] = qz::qzVariant::qzVariantMapImpl();
  // A value is masked unless its key is known to be printable, so a new key such as "zz" stays
  // hidden until it is listed. The keys come out sorted, not in the order they were set.
  EXPECT_EQ(ProxyDbExtended::ServiceEventToPrintableString(event),
            "{\"buildid\":\"{b1}\",\"password\":\"****\",\"proxies\":3,\"type\":\"removebuild\","
            "\"zz\":\"****\"}");
  EXPECT_EQ(ProxyDbExtended::ServiceEventToPrintableString({}), "{}");
}

TEST(ModificationFlag, SetAtConstructionAndByChanges) {
  proxytest::ScopedConfigHome home;
  proxytest::TestProxyDbExtended db;
  // The flag is set before any connection exists, so a client that polls it loads everything once
  // at the start.
  EXPECT_TRUE(db.getAndClearModificationFlag());
  EXPECT_FALSE(db.getAndClearModificationFlag());
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Static));
  ASSERT_TRUE(db.openProxyConnection());
  ASSERT_TRUE(db.createOrReplaceBuildStatus("{b1}", "p1", "", kv::proxy::BT_Unknown));
  EXPECT_TRUE(db.getAndClearModificationFlag());
  EXPECT_FALSE(db.getAndClearModificationFlag());
  EXPECT_EQ(db.getDirectoryUrlPort(), 0);
  // PostgreSQL refuses a plain drop of a database that still has sessions, so the client closes
  // first. This test has no fixture to drop the database for it.
  db.closeProxyConnection();
  EXPECT_TRUE(db.getPgServerVersion().empty());
  proxytest::DropProxyDatabase();
}

} // namespace
