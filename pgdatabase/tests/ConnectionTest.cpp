// Connections: opening and reachability, TLS verification, the keyword-array
// parameters, the connection description, notifications and the heartbeat.

#include "PgInternal.h"
#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

using qz::pg::qzPostgreConnection;
using qz::pg::impl::PgConnectionAccess;

/// A loopback port nobody listens on: bound and closed again.
std::uint32_t ClosedPort() {
  // The kernel picks the port: `address` starts zeroed, so the bind asks for port 0 and gets a
  // free one. getsockname must read the number back before the close, after which the socket no
  // longer knows it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Two separate answers are checked per case: whether the session opened, and whether a server
// replied at all. An unknown database gives false and true, because the server is there to refuse
// it; a closed port gives false for both.
TEST(Connection, ReachableFlagTellsASilentServerFromARefusal) {
  struct Case {
    const char* name;
    std::function<void(qz::pg::qzPostgreConnectionParameters&)> change;
    bool opens, reachable;
  } cases[] = {
      {"the test database", [](auto&) {}, true, true},
      {"closed port", [](auto& p) { p.mPort = ClosedPort(); }, false, false},
      {"unknown database", [](auto& p) { p.mDbName = qzpgtest::Unique("no_such_db"); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parameters = qzpgtest::Params();
    c.change(parameters);
    qzPostgreConnection connection(parameters);
    // Starts as the opposite of the expected value, so the check below passes only if open()
    // really writes the flag, on success and on failure alike.
    bool reachable = !c.reachable;
    EXPECT_EQ(connection.open(&reachable), c.opens) << connection.getLastError();
    EXPECT_EQ(reachable, c.reachable);
    EXPECT_EQ(connection.isOpen(), c.opens);
    // The error text mirrors the outcome: empty after a successful open, filled after a failed
    // one.
    EXPECT_EQ(connection.getLastError().empty(), c.opens);
  }
  // A connection without parameters that was never opened has no session to ask; both calls must
  // answer false.
  qzPostgreConnection never;
  EXPECT_FALSE(never.isOpen());
  std::string version;
  EXPECT_FALSE(never.getServerVersionWithRevision(version));
}

// Runs one server against different root certificates and host names. What a case asks for is
// `ssl`; `opens` and `encrypted` are the outcome, the latter checked just for sessions that
// opened.
TEST(Connection, TlsVerifiesTheCertificateAndTheHostName) {
  const qzpgtest::ClusterFacts& facts = qzpgtest::Cluster();
  struct Case {
    const char* name;
    const char* host;
    std::string rootFile;
    bool ssl, opens, encrypted;
  } cases[] = {
      {"test CA, localhost", "localhost", facts.mCaFile, true, true, true},
      {"test CA, address instead of the certificate's name", "127.0.0.1", facts.mCaFile, true, false, false},
      {"another CA", "localhost", facts.mOtherCaFile, true, false, false},
      {"TLS not required: plain connection allowed", "127.0.0.1", facts.mOtherCaFile, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // libpq reads this variable while connecting, so it has to be set before open(). It belongs to
    // the whole process, hence the unset after the loop: a later test would otherwise inherit the
    // last case's file.
    setenv("PGSSLROOTCERT", c.rootFile.c_str(), 1);
    auto parameters = qzpgtest::Params();
    parameters.mHost = c.host;
    parameters.mSslRequired = c.ssl;
    qzPostgreConnection connection(parameters);
    bool reachable = false;
    EXPECT_EQ(connection.open(&reachable), c.opens) << connection.getLastError();
    EXPECT_TRUE(reachable) << "a refused certificate is not a silent server";
    qz::qzVariant::qzVariantMapImpl info;
    connection.getConnectionInfo(info);
    // Required TLS becomes "verify-full", which checks the issuer and the host name. Otherwise
    // "allow" tries a plain connection first, so the last case opens unencrypted and its unrelated
    // CA file never comes into play.
    EXPECT_EQ(info["sslmode"].toString(), c.ssl ? "verify-full" : "allow");
    if (c.opens) {
      EXPECT_EQ(info["ssl"].toBool(), c.encrypted);
    }
  }
  unsetenv("PGSSLROOTCERT");
}

TEST(Connection, ParameterValuesCannotAddOptionsAndPasswordsStayHidden) {
  // Made before the first connection, so that the messages of both opens below, the good one and
  // the failing one, are searched for the password.
  qzpgtest::LogCapture log;
  auto parameters = qzpgtest::Params();
  // In a connection string these would end the value and add options.
  parameters.mApplicationName = "a' dbname='template1";
  // The marker word stands at the end, behind the quote and the would-be option: it would show up
  // even if just the tail of the value were printed.
  parameters.mPassword = "pw' sslmode='disable s3cret";
  qzPostgreConnection connection(parameters);
  ASSERT_TRUE(connection.open()) << connection.getLastError();
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  // Asks the server what it received instead of trusting the client's view. The application name
  // has to come back whole, and the database has to be `postgres`, not the `template1` spelled
  // inside the name.
  ASSERT_TRUE(query.execSynchronous("SELECT current_setting('application_name') || '|' || "
                                    "current_database() || '|' || current_setting('standard_conforming_strings')"));
  EXPECT_EQ(query.getResult().getValueAsText(0, 0), "a' dbname='template1|postgres|on");

  qz::qzVariant::qzVariantMapImpl info;
  connection.getConnectionInfo(info);
  EXPECT_EQ(info["database"].toString(), "postgres");
  EXPECT_TRUE(info["open"].toBool());
  EXPECT_EQ(info.toString().find("s3cret"), std::string::npos) << info.toString();

  // Changing the port affects just the second connection, built from the changed parameters. It
  // takes the failure path, where an error text is composed and logged, and neither may contain
  // the password.
  parameters.mPort = ClosedPort();
  qzPostgreConnection failing(parameters);
  EXPECT_FALSE(failing.open());
  EXPECT_EQ(log.all().find("s3cret"), std::string::npos) << log.all();
  EXPECT_EQ(failing.getLastError().find("s3cret"), std::string::npos);

  std::string version;
  EXPECT_TRUE(connection.getServerVersionWithRevision(version));
  // With start position 0, rfind tests the beginning of the text alone: "15.x" gives 0, while a
  // "15." further on gives npos and fails.
  EXPECT_EQ(version.rfind("15.", 0), 0u) << version;
}

// The literal helper is exact because every session keeps backslashes plain.
TEST(Connection, QuotedLiteralsReadBackExactly) {
  auto connection = qzpgtest::Open();
  qz::pg::qzPostgreSynchronousBinaryQuery query(*connection);
  for (const char* text : {"O'Brien", "a\\b", "\\'", "''", "\\", "'; SELECT 1; --", "é\t\n"}) {
    SCOPED_TRACE(text);
    // Each text travels twice, once as a literal inside the SQL and once as a bound parameter that
    // needs no quoting. The server compares the two, so the result is true only if its reading of
    // the literal gives back the original text.
    ASSERT_TRUE(query.setStatement("SELECT " + qz::pg::ToQuottedAndEscapedString(text) + " = $1",
                                   {qz::pg::PG_TEXT}, false));
    ASSERT_TRUE(query.setParameterValueAsText(1, text));
    ASSERT_TRUE(query.exec()) << query.getLastErrorMsg();
    EXPECT_TRUE(query.getResult().getValueAsBool(0, 0));
  }
}

// Stands at the receiving end of a registration. The callback is a plain function pointer, so it
// is static and finds its object through the `self` pointer given at registration; notes are kept
// in the order of delivery.
struct Received {
  std::vector<std::pair<std::string, std::string>> mNotes;
  qzPostgreConnection* mConnection = nullptr;
  // Makes the callback remove its own registration while the connection is still delivering.
  // mConnection must be set before this is.
  bool mUnregisterOnFirst = false;

  static void Callback(const std::string& channel, const std::string& payload, void* self) {
    auto* received = static_cast<Received*>(self);
    // Recorded before the unregistering, so the note that triggers the removal still counts.
    received->mNotes.emplace_back(channel, payload);
    if (received->mUnregisterOnFirst) {
      EXPECT_TRUE(received->mConnection->unregisterNotifyCallback(channel, &Callback));
    }
  }
};

// A channel has one callback at a time. A second registration fails even with the same function
// and object, and the channel becomes free again only through an unregistration that names it.
TEST(Connection, SecondRegistrationOfAChannelIsRefused) {
  auto connection = qzpgtest::Open();
  Received received;
  EXPECT_TRUE(connection->registerNotifyCallback("ProxyDbChangeChannel", &Received::Callback, &received));
  EXPECT_FALSE(connection->registerNotifyCallback("ProxyDbChangeChannel", &Received::Callback, &received));
  EXPECT_EQ(connection->getLastError(),
            "Callback for channel ProxyDbChangeChannel is already registered");
  // Removing what was never registered reports false, and so does registering a null callback,
  // although that channel is free.
  EXPECT_FALSE(connection->unregisterNotifyCallback("OtherChannel", &Received::Callback));
  EXPECT_FALSE(connection->registerNotifyCallback("OtherChannel", nullptr, nullptr));
  EXPECT_TRUE(connection->unregisterNotifyCallback("ProxyDbChangeChannel", &Received::Callback));
  EXPECT_TRUE(connection->registerNotifyCallback("ProxyDbChangeChannel", &Received::Callback, &received));
}

// Letter case matters here because PostgreSQL folds an unquoted name in LISTEN to lower case,
// while pg_notify takes its channel as exact text. A LISTEN without quotes would wait on another
// channel and nothing would arrive.
TEST(Connection, NotificationsOfMixedCaseChannelsArriveAlsoAfterAReconnect) {
  const std::string channel = qzpgtest::Unique("ProxyDbChangeChannel");
  auto connection = qzpgtest::Open();
  Received received;
  // Registered while closed: the LISTEN comes with the open.
  connection->close();
  ASSERT_TRUE(connection->registerNotifyCallback(channel, &Received::Callback, &received));
  ASSERT_TRUE(connection->open());
  // Sent over a separate session. pg_notify returns void, which reads as empty text, so "" means
  // the statement succeeded.
  const auto notify = [&](const std::string& payload) {
    EXPECT_EQ(qzpgtest::RawQuery("SELECT pg_notify('" + channel + "', '" + payload + "')"), "");
  };
  // Both rounds end with a close and an open, so the second one shows that the registration
  // outlives the session and is announced to the server again.
  for (const char* round : {"first", "after reconnect"}) {
    SCOPED_TRACE(round);
    received.mNotes.clear();
    notify(round);
    // The isOpen() call is part of the mechanism, not just a check: it takes in what has arrived
    // and runs the callbacks. Waiting on mNotes alone would see nothing.
    EXPECT_TRUE(qzpgtest::WaitFor([&] { return connection->isOpen() && !received.mNotes.empty(); }));
    // Exactly one, so that a doubled delivery after the reconnect fails as well.
    ASSERT_EQ(received.mNotes.size(), 1u);
    EXPECT_EQ(received.mNotes[0], std::make_pair(channel, std::string(round)));
    connection->close();
    ASSERT_TRUE(connection->open());
  }

  // A query's end delivers what arrived meanwhile, without isOpen.
  received.mNotes.clear();
  notify("during a query");
  qz::pg::qzPostgreSynchronousGenericQuery query(*connection);
  // A notification may reach the client only after one query has ended, so the query is repeated
  // until one of them delivers it.
  EXPECT_TRUE(qzpgtest::WaitFor([&] {
    EXPECT_TRUE(query.execSynchronous("SELECT 1"));
    return !received.mNotes.empty();
  }));

  // A callback that unregisters itself stops the later deliveries safely.
  received.mNotes.clear();
  // Set only now: the rounds above need a registration that survives its first note.
  received.mConnection = connection.get();
  received.mUnregisterOnFirst = true;
  notify("one");
  notify("two");
  qzpgtest::WaitFor([&] { return qzpgtest::RawQuery("SELECT 1") == "1" && connection->isOpen() &&
                                 !received.mNotes.empty(); });
  // Leaves time for "two" to arrive. The isOpen() that follows would deliver it if the callback
  // were still registered; as it is not, the count stays at 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(connection->isOpen());
  EXPECT_EQ(received.mNotes.size(), 1u);
}

// A registration the server refused (here: inside a failed transaction) is
// not kept, so that the caller can register again once the session recovers;
// a quote inside the channel name stays part of the name.
TEST(Connection, ARefusedRegistrationCanBeRepeatedAndQuotedNamesArrive) {
  // Holds both kinds of quote: the double one would end a quoted identifier in LISTEN, the single
  // one a literal in the pg_notify call.
  const std::string channel = qzpgtest::Unique("Quote\"d'Channel");
  auto connection = qzpgtest::Open();
  Received received;
  qz::pg::qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous("BEGIN"));
  // The division by zero puts the transaction into its failed state, in which the server refuses
  // further statements, the LISTEN of the registration among them, until the ROLLBACK.
  EXPECT_FALSE(query.execSynchronous("SELECT 1/0"));
  EXPECT_FALSE(connection->registerNotifyCallback(channel, &Received::Callback, &received));
  ASSERT_TRUE(query.execSynchronous("ROLLBACK"));
  // Succeeds only if the refused attempt left no entry behind; otherwise this would be turned down
  // as a second registration of the channel.
  ASSERT_TRUE(connection->registerNotifyCallback(channel, &Received::Callback, &received))
      << connection->getLastError();
  EXPECT_EQ(qzpgtest::RawQuery("SELECT pg_notify(" + qz::pg::ToQuottedAndEscapedString(channel) +
                               ", 'x')"), "");
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return connection->isOpen() && !received.mNotes.empty(); }));
  ASSERT_EQ(received.mNotes.size(), 1u);
  EXPECT_EQ(received.mNotes[0].first, channel);
}

TEST(Connection, HeartbeatRunsAfterIdleAndALostSessionCloses) {
  auto connection = qzpgtest::Open();
  // The server process of this session. With its number another session can watch it, and later
  // end it, from outside.
  const std::string pid = std::to_string(PQbackendPID(PgConnectionAccess::Handle(&*connection)));
  // For an idle session pg_stat_activity shows the last statement it ran. Text equal to "SELECT 1"
  // therefore proves that the heartbeat was sent.
  const std::string lastQuery = "SELECT query FROM pg_stat_activity WHERE pid = " + pid;
  EXPECT_TRUE(connection->isOpen());
  EXPECT_NE(qzpgtest::RawQuery(lastQuery), "SELECT 1") << "no heartbeat while recently used";
  // Makes the connection look unused for a full period without sleeping through one; the next
  // isOpen() then has to send the heartbeat.
  PgConnectionAccess::Age(*connection, qzPostgreConnection::kHeartbeatPeriod);
  EXPECT_TRUE(connection->isOpen());
  EXPECT_EQ(qzpgtest::RawQuery(lastQuery), "SELECT 1");

  // The answer "t" says that the signal was sent, not that the session is gone, so the loss is
  // awaited below.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT pg_terminate_backend(" + pid + ")"), "t");
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return !connection->isOpen(); }));
  EXPECT_FALSE(connection->getLastError().empty());
  // The same object gets a new session here, and the query below runs on it; `pid` still names the
  // old one.
  EXPECT_TRUE(connection->open()) << "a closed connection opens again";

  // A failed transaction refuses every statement until it ends, the
  // heartbeat's too: that says nothing about the session, which stays open.
  qz::pg::qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous("BEGIN"));
  EXPECT_FALSE(query.execSynchronous("SELECT 1/0"));
  // Makes the heartbeat due inside the failed transaction. Its statement comes back with an error
  // although the server is answering, so isOpen() must tell a refused statement from a lost
  // session.
  PgConnectionAccess::Age(*connection, qzPostgreConnection::kHeartbeatPeriod);
  EXPECT_TRUE(connection->isOpen()) << connection->getLastError();
  EXPECT_TRUE(query.execSynchronous("ROLLBACK"));
}

} // namespace
