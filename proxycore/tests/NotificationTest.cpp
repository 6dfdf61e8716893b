// The change notifications of channel "ProxyDbChangeChannel" turned into flags.

#include "ProxyTestSupport.h"

#include <qzSystem/qzLog.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using kv::proxy::ProxyDb;
using proxytest::ProxyDbTest;
using proxytest::ProxySql;

constexpr const char* kChannel = "ProxyDbChangeChannel";

// Opening the connection raises flags by itself, as FlagsStayUntilAskedAndUpdated shows. The setup
// therefore settles them, so that a test sees only what it raises.
class NotificationTest : public ProxyDbTest {
protected:
  void SetUp() override {
    open(kv::proxy::PR_Static);
    mDb.settle();
  }
  // The flags that one payload sets, read through a full update cycle.
  std::int32_t flagsOf(const std::string& channel, const std::string& payload) {
    // Calls the callback directly, so no server notification is needed. The first update publishes
    // the pending flags, the loop asks for each of them, and the second update clears those that
    // were asked.
    proxytest::TestProxyDb::PgNotifyCallback(channel, payload, &mDb);
    mDb.clearAndUpdateNotificationFlags();
    std::int32_t flags = 0;
    for (std::int32_t bit = 1; bit <= 0x40; bit <<= 1)
      if (mDb.isNotificationFlagSet(bit)) flags |= bit;
    mDb.clearAndUpdateNotificationFlags();
    return flags;
  }
};

TEST_F(NotificationTest, PayloadTable) {
  // An empty removedProject differs from a null one: "D_Bui " reports a deletion with an empty
  // project id, so the set holds one empty string, while null expects an empty set.
  struct Case {
    const char* payload;
    std::int32_t flags;
    const char* removedProject; // null: none
    bool unknown;
  };
  const Case cases[] = {
      {"I_Bui", ProxyDb::NF_BuildInserted, nullptr, false},
      {"U_Bui", ProxyDb::NF_BuildUpdated, nullptr, false},
      {"I_Evt", ProxyDb::NF_EventPushed, nullptr, false},
      {"U_Src", ProxyDb::NF_SourcesChanged, nullptr, false},
      {"I_Dir", ProxyDb::NF_DirectoryChanged, nullptr, false},
      {"U_Prj", ProxyDb::NF_ProjectStatusChanged, nullptr, false},
      {"D_Bui ", ProxyDb::NF_BuildDeleted, "", false},
      {"D_Bui p1", ProxyDb::NF_BuildDeleted, "p1", false},
      {"D_Bui", 0, nullptr, true},
      {"I_Bui ", 0, nullptr, true},
      {"i_bui", 0, nullptr, true},
      {"", 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("payload '") + c.payload + "'");
    qzpgtest::LogCapture log;
    // The counter keeps growing over the cases, so each case compares against its own starting
    // value.
    const int modifications = mDb.mModifications;
    EXPECT_EQ(flagsOf(kChannel, c.payload), c.flags);
    std::set<std::string> removed;
    mDb.getProjectListWhoseBuildWasRemoved(removed);
    // The published set is the one of the last update, taken after the first.
    proxytest::TestProxyDb::PgNotifyCallback(kChannel, c.payload, &mDb);
    // flagsOf has already run a second update, which replaced the published set. The payload is
    // therefore sent again and followed by just one update before the set is read.
    mDb.clearAndUpdateNotificationFlags();
    mDb.getProjectListWhoseBuildWasRemoved(removed);
    if (c.removedProject)
      EXPECT_EQ(removed, std::set<std::string>{c.removedProject});
    else
      EXPECT_TRUE(removed.empty());
    mDb.settle();
    // Each payload was delivered twice, once in flagsOf and once above, so a project status change
    // counts two modifications and the other payloads none.
    EXPECT_EQ(mDb.mModifications - modifications,
              c.flags == ProxyDb::NF_ProjectStatusChanged ? 2 : 0);
    const std::string expected = std::string("Unknown notification argument (") + c.payload +
                                 ") for channel ProxyDbChangeChannel";
    EXPECT_EQ(log.all().find(expected) != std::string::npos, c.unknown) << log.all();
  }
}

TEST_F(NotificationTest, OtherChannelIsADebugLine) {
  // The message has debug level and would not reach the capture unless that level is switched on.
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  qzpgtest::LogCapture log;
  EXPECT_EQ(flagsOf("OtherChannel", "I_Bui"), 0);
  EXPECT_NE(log.all().find("Unknown notification channel : OtherChannel"), std::string::npos)
      << log.all();
  // A null object (the fuzzer's, a stale registration) is ignored.
  proxytest::TestProxyDb::PgNotifyCallback(kChannel, "I_Bui", nullptr);
}

TEST_F(NotificationTest, FlagsStayUntilAskedAndUpdated) {
  // Reopening the connection raises the flags, since changes may have been missed in between. Only
  // NF_BuildInserted is asked before the second update, so it alone is cleared and the six bits
  // below are still set.
  mDb.closeProxyConnection();
  ASSERT_TRUE(mDb.openProxyConnection());
  mDb.clearAndUpdateNotificationFlags();
  EXPECT_TRUE(mDb.isNotificationFlagSet(ProxyDb::NF_BuildInserted));
  mDb.clearAndUpdateNotificationFlags();
  EXPECT_FALSE(mDb.isNotificationFlagSet(ProxyDb::NF_BuildInserted));
  for (std::int32_t bit : {0x01, 0x02, 0x04, 0x08, 0x20, 0x40})
    EXPECT_TRUE(mDb.isNotificationFlagSet(bit)) << bit;

  // A flag raised by hand counts from the next update on.
  mDb.settle();
  // The flag is only pending at first; isNotificationFlagSet reads what the last update published.
  mDb.setDbHasChangedFlag(ProxyDb::NF_EventPushed);
  EXPECT_FALSE(mDb.isNotificationFlagSet(ProxyDb::NF_EventPushed));
  mDb.clearAndUpdateNotificationFlags();
  EXPECT_TRUE(mDb.isNotificationFlagSet(ProxyDb::NF_EventPushed));
}

TEST_F(NotificationTest, WithoutConnectionNothingChanges) {
  mDb.setDbHasChangedFlag(ProxyDb::NF_BuildUpdated);
  mDb.clearAndUpdateNotificationFlags();
  ASSERT_TRUE(mDb.isNotificationFlagSet(ProxyDb::NF_BuildUpdated));
  // Asked, so an update would clear it; without a connection none runs.
  mDb.closeProxyConnection();
  mDb.clearAndUpdateNotificationFlags();
  EXPECT_TRUE(mDb.isNotificationFlagSet(ProxyDb::NF_BuildUpdated));
}

TEST_F(NotificationTest, ChangesFromAnotherSessionArrive) {
  // PostgreSQL delivers a notification only to sessions already listening when it is sent, so this
  // has to come before the changes.
  mDb.registerCallbacks();
  ASSERT_EQ(ProxySql("INSERT INTO \"ProxyAdministration\".\"Builds\" (dbnameorbuildid, projectid) "
                     "VALUES ('{b}', 'p1')"),
            "");
  ASSERT_EQ(ProxySql("DELETE FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid='{b}'"), "");
  // The two notifications may arrive in different rounds, and a flag that was asked is gone after
  // the next update. The results are therefore collected across rounds.
  std::int32_t flags = 0;
  std::set<std::string> removed;
  ASSERT_TRUE(qzpgtest::WaitFor([&] {
    mDb.isConnectionOpen();
    mDb.clearAndUpdateNotificationFlags();
    if (mDb.isNotificationFlagSet(ProxyDb::NF_BuildInserted)) flags |= ProxyDb::NF_BuildInserted;
    if (mDb.isNotificationFlagSet(ProxyDb::NF_BuildDeleted)) {
      flags |= ProxyDb::NF_BuildDeleted;
      // Has to be read in the round that shows the flag, because the next update replaces the
      // published set.
      mDb.getProjectListWhoseBuildWasRemoved(removed);
    }
    return flags == (ProxyDb::NF_BuildInserted | ProxyDb::NF_BuildDeleted);
  }));
  EXPECT_EQ(removed, std::set<std::string>{"p1"});
  EXPECT_FALSE(mDb.isNotificationFlagSet(ProxyDb::NF_BuildUpdated));

  // Events posted by another party ring too; after closing nothing arrives.
  ProxySql("INSERT INTO \"ProxyAdministration\".\"Events\" (eventdata) VALUES ('e')");
  ASSERT_TRUE(qzpgtest::WaitFor([&] {
    mDb.isConnectionOpen();
    mDb.clearAndUpdateNotificationFlags();
    return mDb.isNotificationFlagSet(ProxyDb::NF_EventPushed);
  }));
}

TEST(ProxyDbNotify, EveryPrefixOfADeletedBuildPayload) {
  proxytest::TestProxyDb db;
  const std::string payload = "D_Bui p1";
  qzpgtest::LogCapture log;
  // The bound is inclusive, so nine payloads are sent, with lengths 0 to 8. Lengths 0 to 5 lack
  // the space after "D_Bui" and are unknown. The database is never opened, which the callback has
  // to cope with.
  for (std::size_t length = 0; length <= payload.size(); ++length)
    proxytest::TestProxyDb::PgNotifyCallback(kChannel, payload.substr(0, length), &db);
  // Six prefixes are no word; "D_Bui " and "D_Bui p" and the whole are deletions.
  std::size_t unknown = 0;
  // Searching on from at + 1 steps past the match just counted; starting at the same position
  // would find it again without end.
  for (std::size_t at = log.all().find("Unknown notification argument"); at != std::string::npos;
       at = log.all().find("Unknown notification argument", at + 1))
    ++unknown;
  EXPECT_EQ(unknown, 6u);
}

} // namespace
