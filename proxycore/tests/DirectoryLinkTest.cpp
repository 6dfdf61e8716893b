// The directory registration of the administration database and the client
// message that goes with it.

#include "ProxyTestSupport.h"

#include <DaemonRelayCore/ClientMessage.h>
#include <HttpKit/Jwt.h>
#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using proxytest::ProxySql;
using Map = qz::qzVariant::qzVariantMapImpl;
using Entries = std::vector<std::pair<std::string, qz::qzVariant>>;

// Builds a map from a list of pairs. When a key comes twice, the later pair wins.
Map MapOf(const Entries& entries) {
  Map map;
  for (const auto& [key, value] : entries) map[key] = value;
  return map;
}

constexpr std::uint16_t kPort = 8443;
// The quote sends every registration made with this path through the SQL escaping.
constexpr const char* kPath = "/dir'ectory";

/// A ProxyDbExtended with a directory port and path, on the cluster over
/// TCP (or over its local socket), that shows the notification flags.
class DirectoryDb : public kv::proxy::ProxyDbExtended {
public:
  explicit DirectoryDb(const qz::pg::qzPostgreConnectionParameters& parameters = qzpgtest::Params())
      : ProxyDbExtended(parameters, kPort, kPath) {}
  // The flag is read between two updates: the first collects the notifications that have arrived,
  // the second drops the one just reported, so the next call does not report it again.
  bool takeDirectoryChanged() {
    clearAndUpdateNotificationFlags();
    const bool changed = isNotificationFlagSet(NF_DirectoryChanged);
    clearAndUpdateNotificationFlags();
    return changed;
  }
  using ProxyDb::registerCallbacks;
};

Map Settings() {
  // One number and one text with a quote, to see that both the types and the characters survive
  // the way through the JSON column.
  return MapOf({{"refresh", qz::qzVariant(std::int64_t{600})}, {"name", qz::qzVariant("it's")}});
}

// Builds a message in map form, as the registration takes it. The window from 100 to 200 lies far
// in the past, which does not matter here because a message is stored and returned whatever its
// validity.
Map Message(const std::string& text) {
  kv::ClientMessage message;
  message.updateContent(text, 100, 200, true);
  Map map;
  message.toVariantMap(map);
  return map;
}

class DirectoryLinkTest : public proxytest::BasicProxyDbTest<DirectoryDb> {
protected:
  void SetUp() override { open(kv::proxy::PR_Replicating); }

  // Collects all outputs of one read, so that each read starts from fresh values.
  struct Read {
    bool mOk = false;
    std::string mUrl;
    std::uint64_t mProxyId = 0;
    Map mSettings;
    Map mMessage;
    std::string mError;
  };
  Read read(DirectoryDb& db) {
    Read out;
    // Preset so that a test can tell "no error was written" from "an empty error was written".
    out.mError = "untouched";
    out.mOk = db.getDirectorySettingsForProxy(out.mUrl, out.mProxyId, out.mSettings, out.mMessage,
                                              out.mError);
    return out;
  }
};

TEST_F(DirectoryLinkTest, ARegistrationIsReadBackWithTheWritersAddress) {
  // The callbacks must be registered before the write, or its notification would be missed. The
  // next two lines take away flags left from opening and construction, so those seen later belong
  // to the write.
  mDb.registerCallbacks();
  mDb.takeDirectoryChanged();
  mDb.getAndClearModificationFlag();
  ASSERT_TRUE(mDb.setDirectoryUrlForProxy(42, 10, Settings(), Message("Maintenance at 'noon'")));
  EXPECT_TRUE(mDb.getAndClearModificationFlag());
  // Notifications arrive some time after the commit, so the test polls instead of looking once.
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return mDb.takeDirectoryChanged(); }));

  const Read got = read(mDb);
  ASSERT_TRUE(got.mOk);
  EXPECT_EQ(got.mError, "untouched");
  EXPECT_EQ(got.mUrl, "https://127.0.0.1:" + std::to_string(kPort) + kPath);
  EXPECT_EQ(got.mProxyId, 42u);
  EXPECT_EQ(got.mSettings, Settings());
  kv::ClientMessage message;
  ASSERT_TRUE(message.updateContent(got.mMessage));
  ASSERT_NE(message.getContent(), nullptr);
  EXPECT_EQ(message.getContent()->mMsg, "Maintenance at 'noon'");
  EXPECT_EQ(message.getContent()->mValidUntilTs, 200);
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"DirectoryUrl\""), "1");
  // Valid for ten minutes.
  EXPECT_EQ(ProxySql("SELECT validuntil - now()::timestamp BETWEEN '9 min' AND '10 min' FROM "
                     "\"ProxyAdministration\".\"DirectoryUrl\""),
            "t");

  // Removal from the writer's address empties the table.
  ASSERT_TRUE(mDb.clearDirectoryUrlForProxy());
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"DirectoryUrl\""), "0");
  const Read cleared = read(mDb);
  EXPECT_FALSE(cleared.mOk);
  EXPECT_EQ(cleared.mError, "no entry in \"DirectoryUrl\" table");
}

TEST_F(DirectoryLinkTest, OtherAddressesAndExpiredOrEmptyRegistrations) {
  // An empty message is stored as JSON null and read back empty.
  ASSERT_TRUE(mDb.setDirectoryUrlForProxy(7, 1, {}, {}));
  EXPECT_EQ(ProxySql("SELECT json_typeof(clientmessage) FROM \"ProxyAdministration\".\"DirectoryUrl\""),
            "null");
  EXPECT_EQ(ProxySql("SELECT directorysettings::text FROM \"ProxyAdministration\".\"DirectoryUrl\""),
            "{}");
  Read got = read(mDb);
  ASSERT_TRUE(got.mOk);
  EXPECT_TRUE(got.mMessage.empty());
  EXPECT_TRUE(got.mSettings.empty());

  // Another path does not remove it.
  {
    kv::proxy::ProxyDbExtended other(qzpgtest::Params(), kPort, "/other");
    ASSERT_TRUE(other.openProxyConnection());
    // The call answers true although it removed nothing. The result says that the statement ran,
    // not that a row matched.
    EXPECT_TRUE(other.clearDirectoryUrlForProxy());
  }
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"DirectoryUrl\""), "1");

  // Over the local socket there is no client address: the URL is empty.
  {
    qz::pg::qzPostgreConnectionParameters local = qzpgtest::Params();
    // The client library takes a host that is a folder path as the place of a Unix socket.
    local.mHost = qzpgtest::Cluster().mFolder;
    DirectoryDb overSocket(local);
    ASSERT_TRUE(overSocket.openProxyConnection());
    ASSERT_TRUE(overSocket.setDirectoryUrlForProxy(8, 1, Settings(), {}));
    got = read(overSocket);
    ASSERT_TRUE(got.mOk);
    EXPECT_EQ(got.mUrl, "");
    EXPECT_EQ(got.mProxyId, 8u);
  }

  // An expired row is not returned, and the outputs are reset.
  ProxySql("UPDATE \"ProxyAdministration\".\"DirectoryUrl\" SET validuntil = now() - '1 s'::interval");
  got = read(mDb);
  EXPECT_FALSE(got.mOk);
  EXPECT_EQ(got.mError, "no entry in \"DirectoryUrl\" table");
  EXPECT_EQ(got.mProxyId, 0u);
  EXPECT_TRUE(got.mSettings.empty());

  // Without the table the query itself fails, which must be told apart from a table without a
  // valid row.
  ProxySql("DROP TABLE \"ProxyAdministration\".\"DirectoryUrl\"");
  EXPECT_EQ(read(mDb).mError, "sql error");
  // Earlier writes have set the flag. Clearing it here makes sure that the true below comes from
  // the failing call.
  mDb.getAndClearModificationFlag();
  EXPECT_FALSE(mDb.setDirectoryUrlForProxy(1, 1, {}, {}));
  // The modification is announced before the block runs, so also when it fails.
  EXPECT_TRUE(mDb.getAndClearModificationFlag());

  // Never opened, so the calls stop before any SQL. Together with the cases above this covers the
  // three error texts of the read.
  DirectoryDb closed;
  const Read none = read(closed);
  EXPECT_FALSE(none.mOk);
  EXPECT_EQ(none.mError, "no connection object");
  EXPECT_FALSE(closed.setDirectoryUrlForProxy(1, 1, {}, {}));
  EXPECT_FALSE(closed.clearDirectoryUrlForProxy());
}

TEST(ClientMessageTest, StampsMoveOnlyWithChanges) {
  kv::ClientMessage message;
  EXPECT_EQ(message.getStamp(), 0);
  EXPECT_EQ(message.getContent(), nullptr);
  message.updateContent("hello", 10, 20, false);
  const std::int64_t first = message.getStamp();
  EXPECT_GT(first, 0);
  // Force the next stamp to differ from the first.
  const std::int64_t old = first - 1000;
  kv::ClientMessage stale(message);
  stale = kv::ClientMessage(message);
  // Writing the same content again keeps the stamp, so a receiver that compares stamps does not
  // take it for a new message.
  message.updateContent("hello", 10, 20, false);
  EXPECT_EQ(message.getStamp(), first);
  // The comparison is strict: a message is not newer than its own stamp, but it is newer than one
  // 1000 lower.
  EXPECT_FALSE(message.isNewerThan(first));
  EXPECT_TRUE(message.isNewerThan(old));

  // updateToNull always stamps again, also without content.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  message.updateToNull();
  EXPECT_EQ(message.getContent(), nullptr);
  EXPECT_TRUE(message.isNewerThan(first));
  const std::int64_t cleared = message.getStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  message.updateToNull();
  EXPECT_TRUE(message.isNewerThan(cleared));
}

TEST(ClientMessageTest, MapsAreReadOnlyWithTheirTypes) {
  struct Case {
    const char* name;
    Entries entries;
    bool ok;
    bool content;
  };
  // The accepted types are text for msg, integer or real for the two times and a real boolean for
  // critical. An integer 1 is not taken as true, and "1" is not taken as a time. An empty map is
  // valid and means "no message".
  const Case cases[] = {
      {"empty", {}, true, false},
      {"integers",
       {{"msg", qz::qzVariant("m")}, {"validfromts", qz::qzVariant(std::int64_t{1})},
        {"validuntilts", qz::qzVariant(std::int64_t{2})}, {"critical", qz::qzVariant(true)}},
       true, true},
      {"reals",
       {{"msg", qz::qzVariant("m")}, {"validfromts", qz::qzVariant(1.0)},
        {"validuntilts", qz::qzVariant(2.9)}, {"critical", qz::qzVariant(false)}},
       true, true},
      {"from as text",
       {{"msg", qz::qzVariant("m")}, {"validfromts", qz::qzVariant("1")},
        {"validuntilts", qz::qzVariant(std::int64_t{2})}, {"critical", qz::qzVariant(true)}},
       false, false},
      {"critical as integer",
       {{"msg", qz::qzVariant("m")}, {"validfromts", qz::qzVariant(std::int64_t{1})},
        {"validuntilts", qz::qzVariant(std::int64_t{2})}, {"critical", qz::qzVariant(std::int64_t{1})}},
       false, false},
      {"no msg",
       {{"validfromts", qz::qzVariant(std::int64_t{1})},
        {"validuntilts", qz::qzVariant(std::int64_t{2})}, {"critical", qz::qzVariant(true)}},
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::ClientMessage message;
    // Content is set first, so that the cases without content show that it is removed. That holds
    // for a refused map too: a failed update does not keep the old message.
    message.updateContent("before", 0, 0, false);
    EXPECT_EQ(message.updateContent(MapOf(c.entries)), c.ok);
    EXPECT_EQ(message.getContent() != nullptr, c.content);
    EXPECT_GT(message.getStamp(), 0);
    if (!c.content) continue;
    // Holds for the real case as well: 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(message.getContent()->mValidUntilTs, 2);
    // What it writes, it reads back.
    Map written;
    message.toVariantMap(written);
    kv::ClientMessage back;
    EXPECT_TRUE(back.updateContent(written));
    EXPECT_EQ(back, message);
    // The written map carries the stamp as "ts" beside the content.
    EXPECT_EQ(written["ts"].toInteger(), message.getStamp());
  }
  Map written;
  kv::ClientMessage().toVariantMap(written);
  // An empty message writes just its stamp, which is 0 before the first update.
  EXPECT_EQ(written, MapOf({{"ts", qz::qzVariant(std::int64_t{0})}}));
}

TEST(ClientMessageTest, ValidityEqualityAndValueSemantics) {
  const std::int64_t now = qz::jwt::NowSec();
  kv::ClientMessage message;
  // A message without content counts as valid now.
  EXPECT_TRUE(message.isForNow());
  struct Window {
    std::int64_t from, until;
    bool forNow;
  };
  // Both ends belong to the window (an hour's margin against the clock ticking).
  for (const Window& w : {Window{now, now + 3600, true}, Window{now - 3600, now, true},
                          Window{now + 3600, now + 7200, false}, Window{now - 7200, now - 3600, false}}) {
    message.updateContent("w", w.from, w.until, false);
    EXPECT_EQ(message.isForNow(), w.forNow) << w.from - now << " " << w.until - now;
  }

  kv::ClientMessage first;
  first.updateContent("same", 1, 2, true);
  kv::ClientMessage second(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Setting the same content directly would keep the stamp. Clearing it first, after the pause,
  // gives equal content with another stamp, and the comparison below shows that equality ignores
  // stamps.
  second.updateToNull();
  second.updateContent("same", 1, 2, true);
  EXPECT_NE(first.getStamp(), second.getStamp());
  EXPECT_EQ(first, second);
  // The critical flag alone makes two messages different.
  second.updateContent("same", 1, 2, false);
  EXPECT_NE(first, second);
  EXPECT_NE(first, kv::ClientMessage());
  EXPECT_EQ(kv::ClientMessage(), kv::ClientMessage());

  // A copy owns its content; a move leaves stamp 0 and no content.
  kv::ClientMessage copy(first);
  // Changing the source after the copy must not reach the copy, which still says "same".
  first.updateContent("changed", 1, 2, true);
  EXPECT_EQ(copy.getContent()->mMsg, "same");
  const std::int64_t stamp = first.getStamp();
  kv::ClientMessage moved(std::move(first));
  EXPECT_EQ(moved.getStamp(), stamp);
  EXPECT_EQ(moved.getContent()->mMsg, "changed");
  EXPECT_EQ(first.getStamp(), 0); // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(first.getContent(), nullptr);
  // Assigning to a message that has content replaces both the content and the stamp.
  copy = moved;
  EXPECT_EQ(copy.getContent()->mMsg, "changed");
  EXPECT_EQ(copy.getStamp(), stamp);
}

TEST(ClientMessageTest, EveryTruncationOfAStoredMessageEndsCleanly) {
  Map full = Message("Maintenance \"tonight\" at 22:00");
  std::string text;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(full, text, false));
  // Runs up to and including the full length, so the last round is the one complete message and
  // the earlier ones are its proper beginnings, starting with the empty text.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    Map map;
    // The pointer is to the whole text each time, so the parser must stop at the given length and
    // not at the end of the string.
    const bool parsed = qz::json::Json2Variant::Convert(text.data(), length, map);
    kv::ClientMessage message;
    // A failed parse may leave part of the entries in the map, so an empty one is passed instead.
    const bool taken = message.updateContent(parsed ? map : Map());
    EXPECT_TRUE(taken || message.getContent() == nullptr);
    if (length == text.size()) {
      ASSERT_TRUE(parsed);
      ASSERT_NE(message.getContent(), nullptr);
      EXPECT_EQ(message.getContent()->mMsg, "Maintenance \"tonight\" at 22:00");
    } else {
      // The closing brace is the last character, so no shorter piece can give a complete message.
      EXPECT_EQ(message.getContent(), nullptr);
    }
  }
}

// Texts that close a literal, a dollar quote or start an escape string are
// stored as they are, in the path, the settings and the message alike.
TEST_F(DirectoryLinkTest, TextsThatCloseQuotesAreStoredAsTheyAre) {
  // Each text is aimed at one way of quoting: a plain literal, a backslash before a quote, a
  // dollar quote, an escape string and tagged dollar quotes. The last ends in "$", which would
  // join a closing "$$" and shift where the literal ends.
  const char* const texts[] = {"it's", "back\\slash'", "pay $$; DROP TABLE x; $$", "$$",
                               "E'\\x27' || E'\\''", "$q$ $$ $q1$", "end$"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string path = std::string("/p") + text;
    // The path is fixed at construction, so every text needs its own writer.
    kv::proxy::ProxyDbExtended writer(qzpgtest::Params(), kPort, path);
    ASSERT_TRUE(writer.openProxyConnection());
    // The text is used both as a value and as a key, since keys pass through the same quoting.
    const Map settings = MapOf({{"k", qz::qzVariant(text)}, {text, qz::qzVariant(text)}});
    ASSERT_TRUE(writer.setDirectoryUrlForProxy(3, 5, settings, Message(text)));
    // mDb was made with another path, so the right URL can come from the stored row alone.
    const Read got = read(mDb);
    ASSERT_TRUE(got.mOk);
    EXPECT_EQ(got.mUrl, "https://127.0.0.1:" + std::to_string(kPort) + path);
    EXPECT_EQ(got.mSettings, settings);
    kv::ClientMessage message;
    ASSERT_TRUE(message.updateContent(got.mMessage));
    ASSERT_NE(message.getContent(), nullptr);
    EXPECT_EQ(message.getContent()->mMsg, text);
    // Removal has to find the row by the same awkward path. The count of 0 shows that it matched,
    // and the next text starts with an empty table.
    ASSERT_TRUE(writer.clearDirectoryUrlForProxy());
    EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"DirectoryUrl\""), "0");
  }
}

} // namespace
