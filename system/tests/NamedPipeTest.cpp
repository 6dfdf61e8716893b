/*
 * Connects qzNamedPipe clients to a qzNamedPipeServer, inside one process and across child
 * processes, and looks at the Unix sockets behind them. Written bytes first land in the sender's
 * buffer; processNamedPipeEvents moves them to the socket and, at the other end, into the read
 * buffer, from which readNamedPipeData takes them. Nothing moves without these calls, so the
 * helpers pump both ends in turn. The fixture points XDG_RUNTIME_DIR at a temporary folder, which
 * child processes inherit or replace. Child roles get their settings as named arguments and answer
 * with exit codes.
 */
#include <qzSystem/qzNamedPipe.h>
#include <qzSystem/qzNamedPipeServer.h>

#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Pipe = std::unique_ptr<qz::qzNamedPipe>;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// An upper bound, not a delay: the waits return as soon as their condition holds.
constexpr int kTimeoutMs = 10000;

// Polls condition every millisecond for up to timeoutMs.
template <class Condition> bool waitUntil(int timeoutMs, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition runs before the clock is read, so it is tried at least once even with a timeout
  // of 0. Callers rely on its side effects, since many conditions pump a pipe on each pass.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A child that runs beside the test; a failed assertion that leaves the test
// early must not leave it running.
class Peer {
public:
  Peer(const char* role, const Arguments& arguments) : mPid(qztest::StartChild(role, arguments)) {}
  ~Peer() {
    // Only a real process id may reach kill(): 0 would signal the whole process group and -1 every
    // process this user may signal. The waitpid() after it reaps the child, so no zombie remains.
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
  }
  // A copy would kill and wait for the same process id a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  /// The exit code, or -1 when it was killed.
  int waitForExit() {
    const qztest::ChildOutcome outcome = qztest::WaitChild(mPid, kTimeoutMs);
    // From here on the system may give the id to another process, so the destructor must not use
    // it.
    mPid = -1;
    return outcome.finished && WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : -1;
  }

private:
  int mPid;
};

// Every test gets a runtime folder of its own, so that tests running at the
// same time never meet, and it can look at the socket files.
class NamedPipe : public testing::Test {
protected:
  void SetUp() override {
    // Copied into a string because the setenv() below may invalidate the pointer that getenv()
    // returned.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) mSaved = old;
    ::setenv("XDG_RUNTIME_DIR", mRuntime.path().c_str(), 1);
  }
  void TearDown() override {
    // An empty mSaved stands for "nothing to restore", so the variable is removed.
    if (mSaved.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", mSaved.c_str(), 1);
  }
  // Expects the finished file name, with its "pipe." prefix and any escapes, so that tests spell
  // out the exact name on disk.
  std::string socketPath(const std::string& file) const {
    return mRuntime.path() + "/qzSystem/" + file;
  }

  // Gives null when no client came in time. The failed expectation does not stop the test, so
  // callers check the pointer before using it. The raw pointer from the server becomes owned here.
  Pipe accept(qz::qzNamedPipeServer& server) {
    bool timedOut = false;
    EXPECT_TRUE(server.waitForNewConnection(kTimeoutMs, &timedOut));
    return Pipe(server.getNextPendingConnection());
  }

  // A client connected to a new server, and the server's end of it.
  struct Connection {
    // Members are destroyed in reverse order: the accepted pipe goes first, then the client, and
    // the server last.
    qz::qzNamedPipeServer server;
    qz::qzNamedPipe client;
    Pipe accepted;
  };
  // A failed ASSERT leaves only this function, not the test that called it. Callers therefore wrap
  // the call in ASSERT_NO_FATAL_FAILURE.
  void connect(Connection& connection, const std::string& name) {
    ASSERT_TRUE(connection.server.listenUtf8(name));
    // The connection succeeds before the server accepts it, because the listening socket queues
    // it. That lets a single thread play both sides.
    ASSERT_TRUE(connection.client.connectToNamedPipeServerUtf8(name));
    connection.accepted = accept(connection.server);
    ASSERT_NE(connection.accepted, nullptr);
  }

  qztest::ScopedTempDir mRuntime;
  std::string mSaved;
};

bool isSocket(const std::string& path) {
  struct stat status {};
  // lstat() does not follow a symbolic link, so a link to a socket does not count as one. A
  // missing file gives false.
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Pumps both ends until everything written has reached the other end's read
// buffer, or the time runs out.
void pumpUntil(qz::qzNamedPipe& a, qz::qzNamedPipe& b, std::uint64_t bytesAtB) {
  // bytesAtB is compared with everything in b's read buffer, including bytes from earlier. It must
  // not exceed b's read maximum, or the wait runs out; receive() is for larger amounts.
  EXPECT_TRUE(waitUntil(kTimeoutMs, [&] {
    a.processNamedPipeEvents(1, true);
    b.processNamedPipeEvents(1, true);
    return b.bytesAvailable() >= bytesAtB;
  }));
}

std::string readAll(qz::qzNamedPipe& pipe) {
  std::string bytes(pipe.bytesAvailable(), '\0');
  // The read fills the string before resize() runs, which then cuts it to the count really
  // delivered. An empty read buffer gives an empty string.
  bytes.resize(pipe.readNamedPipeData(bytes.data(), bytes.size()));
  return bytes;
}

// Pumps both ends and collects what reaches `to` until size bytes came, never
// more at once than its read maximum.
std::string receive(qz::qzNamedPipe& from, qz::qzNamedPipe& to, std::size_t size) {
  std::string received;
  EXPECT_TRUE(waitUntil(kTimeoutMs, [&] {
    from.processNamedPipeEvents(1, true);
    to.processNamedPipeEvents(1, true);
    EXPECT_LE(to.bytesAvailable(), to.getMaxReadBufferSize());
    // Emptying the buffer on each pass makes room for the next piece. With a read maximum of 1000,
    // 40000 bytes need at least 40 passes.
    received += readAll(to);
    return received.size() >= size;
  }));
  return received;
}

TEST_F(NamedPipe, ListeningTakesTheNameUntilClosed) {
  qz::qzNamedPipeServer server;
  EXPECT_FALSE(server.isListening());
  EXPECT_FALSE(server.listenUtf8(""));
  ASSERT_TRUE(server.listenUtf8("review"));
  EXPECT_TRUE(server.isListening());
  EXPECT_EQ(server.getServerNameUtf8(), "review");
  // A listening server refuses a second name, and the checks below show that it still serves the
  // first.
  EXPECT_FALSE(server.listenUtf8("other"));
  EXPECT_TRUE(isSocket(socketPath("pipe.review")));

  qz::qzNamedPipeServer second;
  EXPECT_FALSE(second.listenUtf8("review")) << "a live server keeps its name";

  qz::qzNamedPipe client;
  EXPECT_FALSE(client.connectToNamedPipeServerUtf8(""));
  EXPECT_FALSE(client.connectToNamedPipeServerUtf8("nobody"));
  EXPECT_FALSE(client.isConnected());
  ASSERT_TRUE(client.connectToNamedPipeServerUtf8("review"));
  EXPECT_TRUE(client.isConnected());
  // A pipe that is already connected refuses to connect again, even to the same server.
  EXPECT_FALSE(client.connectToNamedPipeServerUtf8("review"));

  Pipe accepted = accept(server);
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(accepted->isConnected());
  // The refused attempts above left nothing in the queue: one successful connection gives exactly
  // one pipe.
  EXPECT_EQ(server.getNextPendingConnection(), nullptr);
  bool timedOut = false;
  // A false result has two meanings, told apart by timedOut: here the server listens but no client
  // came. After the close below, the wait fails at once and timedOut is false.
  EXPECT_FALSE(server.waitForNewConnection(20, &timedOut));
  EXPECT_TRUE(timedOut);

  server.closeNamedPipeServer();
  EXPECT_FALSE(server.isListening());
  EXPECT_EQ(server.getServerNameUtf8(), "");
  EXPECT_FALSE(isSocket(socketPath("pipe.review")));
  EXPECT_FALSE(server.waitForNewConnection(0, &timedOut));
  EXPECT_FALSE(timedOut);
  // The same object that was refused above gets the name once the first server has given it up.
  EXPECT_TRUE(second.listenUtf8("review"));
  EXPECT_TRUE(accepted->isConnected()) << "accepted pipes outlive their server";
}

// A slash would split the path, so it becomes %2F, and the control byte becomes %01. The percent
// sign is escaped too, as %25, which keeps a name containing "%2F" apart from one with a real
// slash. Spaces, dots and UTF-8 bytes stay as they are.
TEST_F(NamedPipe, AnyNameMeetsItsServer) {
  struct Case {
    std::string name;
    std::string file; // empty: too long to be read back, so hashed
  };
  const Case cases[] = {
      {"a/b%c\x01", "pipe.a%2Fb%25c%01"},
      {"\xc3\xa9t\xc3\xa9 ../x", "pipe.\xc3\xa9t\xc3\xa9 ..%2Fx"},
      {std::string(300, 'n'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    qz::qzNamedPipeServer server;
    ASSERT_TRUE(server.listenUtf8(c.name));
    if (!c.file.empty()) {
      EXPECT_TRUE(isSocket(socketPath(c.file)));
    }
    qz::qzNamedPipe client;
    ASSERT_TRUE(client.connectToNamedPipeServerUtf8(c.name));
    // The accepted pipe is a temporary and is closed at the end of this statement.
    EXPECT_NE(accept(server), nullptr);
    qz::qzNamedPipe stranger;
    // For the 300-byte name the only difference lies at the very end, so a file name made from
    // just its beginning would wrongly match here.
    EXPECT_FALSE(stranger.connectToNamedPipeServerUtf8(c.name + "2"));
    server.closeNamedPipeServer();
    if (!c.file.empty()) {
      EXPECT_FALSE(isSocket(socketPath(c.file))) << "the server removed its socket file";
    }
  }
}

TEST_F(NamedPipe, PendingLimitDefersFurtherClients) {
  qz::qzNamedPipeServer server;
  EXPECT_EQ(server.getMaxPendingConnections(), 8);
  server.setMaxPendingConnections(1);
  EXPECT_EQ(server.getMaxPendingConnections(), 1);
  ASSERT_TRUE(server.listenUtf8("limited"));
  qz::qzNamedPipe first, second;
  ASSERT_TRUE(first.connectToNamedPipeServerUtf8("limited"));
  // The limit does not make this connect fail: the client waits in the socket's own queue until
  // the server accepts it.
  ASSERT_TRUE(second.connectToNamedPipeServerUtf8("limited"));

  server.processPipeServerEvents(kTimeoutMs);
  ASSERT_TRUE(server.hasPendingConnections());
  // The pending pipe not yet taken keeps the second client in the queue.
  server.processPipeServerEvents(50);
  Pipe firstAccepted(server.getNextPendingConnection());
  ASSERT_NE(firstAccepted, nullptr);
  // The limit counts accepted pipes that nobody has taken yet, not connections in total. With a
  // limit of 1, taking the first pipe makes room, and the next call accepts the second client.
  EXPECT_FALSE(server.hasPendingConnections()) << "the second client was accepted past the limit";

  server.processPipeServerEvents(kTimeoutMs);
  Pipe secondAccepted(server.getNextPendingConnection());
  ASSERT_NE(secondAccepted, nullptr);

  // Each accepted pipe is the other end of its own client, in order.
  ASSERT_EQ(first.writeNamedPipeData("1", 1), 1u);
  ASSERT_EQ(second.writeNamedPipeData("2", 1), 1u);
  pumpUntil(first, *firstAccepted, 1);
  pumpUntil(second, *secondAccepted, 1);
  EXPECT_EQ(readAll(*firstAccepted), "1");
  EXPECT_EQ(readAll(*secondAccepted), "2");
}

TEST_F(NamedPipe, WritesTakeWhatTheBufferHolds) {
  Connection connection;
  ASSERT_NO_FATAL_FAILURE(connect(connection, "writes"));
  qz::qzNamedPipe& client = connection.client;

  std::string bytes(20000, '\0');
  // i * 7 alone would repeat every 256 bytes and hide a lost or doubled block of that size. The
  // second term shifts the pattern: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the
  // cast.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  EXPECT_FALSE(client.hasPendingWrite());
  // A write that does not fit is taken in part, and the result says how much. Of 20000 bytes the
  // default maximum takes 10240, and the caller has to offer the rest again.
  ASSERT_EQ(client.writeNamedPipeData(bytes.data(), bytes.size()), 10240u);
  EXPECT_EQ(client.bytesToWrite(), 10240u);
  EXPECT_TRUE(client.hasPendingWrite());
  EXPECT_EQ(client.writeNamedPipeData(bytes.data(), 1), 0u) << "the buffer is full";

  // The socket takes the full buffer although the other end has not read yet, which frees room for
  // the remaining 9760 bytes.
  client.processNamedPipeEvents(0, false);
  EXPECT_EQ(client.bytesToWrite(), 0u);
  ASSERT_EQ(client.writeNamedPipeData(bytes.data() + 10240, bytes.size() - 10240), 9760u);

  EXPECT_EQ(receive(client, *connection.accepted, bytes.size()), bytes);
  EXPECT_FALSE(client.hasPendingWrite());
  EXPECT_FALSE(client.hasWriteFailed());
}

TEST_F(NamedPipe, BufferMaximaNeverDropBufferedBytes) {
  Connection connection;
  ASSERT_NO_FATAL_FAILURE(connect(connection, "maxima"));
  qz::qzNamedPipe& client = connection.client;
  Pipe& accepted = connection.accepted;
  EXPECT_EQ(accepted->getMaxReadBufferSize(), 10240u);
  EXPECT_EQ(accepted->getMaxWriteBufferSize(), 10240u);

  const std::string bytes(200, 'r');
  ASSERT_EQ(client.writeNamedPipeData(bytes.data(), bytes.size()), 200u);
  pumpUntil(client, *accepted, 200);
  // A maximum below the bytes already buffered is refused and the old one stays. One equal to them
  // is accepted: with 200 bytes waiting, 100 fails and 200 works.
  EXPECT_FALSE(accepted->setMaxReadBufferSize(100));
  EXPECT_EQ(accepted->getMaxReadBufferSize(), 10240u);
  EXPECT_TRUE(accepted->setMaxReadBufferSize(200));
  EXPECT_EQ(accepted->getMaxReadBufferSize(), 200u);
  EXPECT_EQ(readAll(*accepted), bytes);

  // A small read maximum takes what arrives in pieces of that size.
  ASSERT_TRUE(accepted->setMaxReadBufferSize(1000));
  // Raised above 40000 so that a single write takes the whole string, while the reader still gets
  // at most 1000 bytes at a time.
  ASSERT_TRUE(client.setMaxWriteBufferSize(50000));
  const std::string large(40000, 'w');
  ASSERT_EQ(client.writeNamedPipeData(large.data(), large.size()), large.size());
  EXPECT_EQ(receive(client, *accepted, large.size()), large);

  // These 30 bytes stay in the write buffer because nothing pumps the client afterwards. So 29 is
  // refused, and 30 leaves the buffer exactly full, with no room for one more byte.
  ASSERT_EQ(client.writeNamedPipeData(bytes.data(), 30), 30u);
  EXPECT_FALSE(client.setMaxWriteBufferSize(29));
  EXPECT_EQ(client.getMaxWriteBufferSize(), 50000u);
  EXPECT_TRUE(client.setMaxWriteBufferSize(30));
  EXPECT_EQ(client.writeNamedPipeData(bytes.data(), 1), 0u);
}

TEST_F(NamedPipe, ClosedPeerLeavesBufferedBytesReadable) {
  Connection connection;
  ASSERT_NO_FATAL_FAILURE(connect(connection, "closing"));
  qz::qzNamedPipe& client = connection.client;
  Pipe& accepted = connection.accepted;

  EXPECT_EQ(accepted->getReadEvent(), qz::qzNamedPipe::kInvalidHandle) << "no read waits yet";
  EXPECT_EQ(accepted->getWriteEvent(), qz::qzNamedPipe::kInvalidHandle);
  // The first processing call starts the read; until then there is no handle to wait on.
  accepted->processNamedPipeEvents(0, false);
  EXPECT_NE(accepted->getReadEvent(), qz::qzNamedPipe::kInvalidHandle) << "a read waits for input";

  ASSERT_EQ(client.writeNamedPipeData("hello", 5), 5u);
  // Hands the bytes to the socket before the close, so that they are already on their way when the
  // connection ends.
  client.processNamedPipeEvents(0, false);
  client.closeNamedPipe();

  // The loop pumps without reading, so "hello" must still be in the buffer after the end of the
  // connection has been noticed.
  ASSERT_TRUE(waitUntil(kTimeoutMs, [&] {
    accepted->processNamedPipeEvents(1, true);
    return accepted->isReadChannelClosed();
  }));
  EXPECT_EQ(accepted->getReadEvent(), qz::qzNamedPipe::kInvalidHandle);
  EXPECT_TRUE(accepted->isConnected()) << "a broken pipe stays open until its owner closes it";
  EXPECT_EQ(readAll(*accepted), "hello");
  char byte = 0;
  EXPECT_EQ(accepted->readNamedPipeData(&byte, 1), 0u);

  // Writing to the vanished peer fails and closes the write channel.
  ASSERT_EQ(accepted->writeNamedPipeData("x", 1), 1u);
  accepted->processNamedPipeEvents(0, false);
  EXPECT_TRUE(accepted->isWriteChannelClosed());
  EXPECT_TRUE(accepted->hasWriteFailed());
  EXPECT_EQ(accepted->writeNamedPipeData("x", 1), 0u);

  // Closing also clears the channel and failure flags, so they describe the current connection and
  // not an earlier one.
  accepted->closeNamedPipe();
  EXPECT_FALSE(accepted->isConnected());
  EXPECT_FALSE(accepted->isReadChannelClosed());
  EXPECT_FALSE(accepted->hasWriteFailed());
  EXPECT_EQ(accepted->writeNamedPipeData("x", 1), 0u);
  // Processing a closed pipe must simply return; coming back from this call is the check.
  accepted->processNamedPipeEvents(10, true);
}

QZTEST_CHILD_ROLE(pipeEcho) {
  qz::qzNamedPipe pipe;
  if (!pipe.connectToNamedPipeServerUtf8(qztest::ChildArgument("PIPE_NAME"))) return 1;
  std::vector<char> piece(qz::qzNamedPipe::kDefaultBufferSize);
  // The end of input alone does not end the loop: bytes still buffered in either direction are
  // echoed first.
  while (!pipe.isReadChannelClosed() || pipe.bytesAvailable() > 0 || pipe.hasPendingWrite()) {
    pipe.processNamedPipeEvents(20, true);
    // Reads no more than the write buffer can take, since bytes already read have nowhere else to
    // go. With 10000 of 10240 bytes pending, at most 240 are read, so the write below must accept
    // all of them.
    const std::uint64_t room = pipe.getMaxWriteBufferSize() - pipe.bytesToWrite();
    const std::uint64_t count =
        pipe.readNamedPipeData(piece.data(), std::min<std::uint64_t>(room, piece.size()));
    if (pipe.writeNamedPipeData(piece.data(), count) != count) return 2;
    if (pipe.hasWriteFailed()) return 3;
  }
  return 0;
}

TEST_F(NamedPipe, MebibyteMakesTheRoundTripThroughAnotherProcess) {
  qz::qzNamedPipeServer server;
  ASSERT_TRUE(server.listenUtf8("echo"));
  Peer child("pipeEcho", {{"PIPE_NAME", "echo"}});
  Pipe pipe = accept(server);
  ASSERT_NE(pipe, nullptr);

  std::string sent(1 << 20, '\0');
  std::uint32_t state = 12345;
  // A fixed seed gives the same bytes on every run. The top byte of the state is used because the
  // low bits of such a generator repeat after short periods.
  for (char& byte : sent) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  std::string received;
  std::size_t offered = 0;
  std::vector<char> piece(10240);
  // Writing and reading have to alternate. If the whole mebibyte were written before any of it was
  // read, the buffers on both sides would fill and neither process could go on.
  ASSERT_TRUE(waitUntil(3 * kTimeoutMs, [&] {
    if (offered < sent.size()) {
      const std::size_t size = std::min<std::size_t>(10240, sent.size() - offered);
      // Advances only by what was accepted, so a full buffer, which takes 0 bytes, just means
      // another try on the next pass.
      offered += pipe->writeNamedPipeData(sent.data() + offered, size);
    }
    pipe->processNamedPipeEvents(1, true);
    received.append(piece.data(), pipe->readNamedPipeData(piece.data(), piece.size()));
    EXPECT_FALSE(pipe->isReadChannelClosed());
    // A closed channel ends the wait at once instead of letting the 30 seconds run out.
    return received.size() >= sent.size() || pipe->isReadChannelClosed();
  }));
  // A plain comparison, since EXPECT_EQ would print both strings, a mebibyte each, on failure.
  EXPECT_TRUE(received == sent) << "the bytes came back changed or out of order";
  // This close is the child's signal to finish. It comes after all bytes are back, because an
  // earlier one could make the child's writes fail and end it with code 3.
  pipe->closeNamedPipe();
  EXPECT_EQ(child.waitForExit(), 0);
}

QZTEST_CHILD_ROLE(pipeListenAndDie) {
  // Ends without closing, as a crash would: the socket file stays behind.
  static qz::qzNamedPipeServer* server = new qz::qzNamedPipeServer;
  // The server is never deleted, so returning from the role runs no destructor that could remove
  // the socket file.
  return server->listenUtf8("left") ? 0 : 1;
}

TEST_F(NamedPipe, NameLeftByADeadServerIsTakenOver) {
  Peer child("pipeListenAndDie", {});
  ASSERT_EQ(child.waitForExit(), 0);
  // Without the leftover file the takeover below would prove nothing.
  ASSERT_TRUE(isSocket(socketPath("pipe.left")));

  qz::qzNamedPipeServer server;
  // Here nobody listens behind the file, unlike the live server in
  // ListeningTakesTheNameUntilClosed, so the name may be taken.
  ASSERT_TRUE(server.listenUtf8("left"));
  qz::qzNamedPipe client;
  ASSERT_TRUE(client.connectToNamedPipeServerUtf8("left"));
  EXPECT_NE(accept(server), nullptr);
}

TEST_F(NamedPipe, NameHeldByAnotherKindOfFileIsRefused) {
  qz::qzNamedPipeServer probe;
  ASSERT_TRUE(probe.listenUtf8("probe")); // makes the folder
  probe.closeNamedPipeServer();
  qztest::writeFile(socketPath("pipe.plain"), "not a socket");
  qz::qzNamedPipeServer server;
  // Only a leftover socket may be replaced. A regular file makes listening fail and keeps its
  // content.
  EXPECT_FALSE(server.listenUtf8("plain"));
  EXPECT_EQ(qztest::readFile(socketPath("pipe.plain")), "not a socket");
}

// ---------------------------------------------------------------------------
// Users. As root the test runs its peers under a user id that has no account
// and owns nothing else, so nothing is left behind.

uid_t unusedUserId() {
  // The number must be free as a group too, because the child uses it for both. A result of 0
  // means that none was found, which cannot be mistaken for a match since the search starts far
  // above it.
  for (uid_t uid = 61234; uid < 65000; ++uid)
    if (!::getpwuid(uid) && !::getgrgid(uid)) return uid;
  return 0;
}

// Turns this child into the user the parent chose, with its own runtime
// folder.
bool becomeOtherUser() {
  // std::stoul() throws on an empty string. The leading "0" turns an empty argument into 0, which
  // the check below refuses, and leaves other values unchanged: "061234" is read as decimal 61234.
  const uid_t uid = static_cast<uid_t>(std::stoul("0" + qztest::ChildArgument("UID")));
  ::setenv("XDG_RUNTIME_DIR", qztest::ChildArgument("RUNTIME").c_str(), 1);
  // The order matters: after setuid() the process has lost the right to change its groups. Extra
  // groups go first, then the group id, and the user id last.
  return uid != 0 && ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

QZTEST_CHILD_ROLE(pipeClientOfOtherUser) {
  if (!becomeOtherUser()) return 10;
  qz::qzNamedPipe pipe;
  // By name the client looks in its own runtime folder, where no such server exists.
  if (pipe.connectToNamedPipeServerUtf8(qztest::ChildArgument("PIPE_NAME"))) return 1;
  // Even knowing the path, the private folder keeps the socket out of reach.
  const std::string path = qztest::ChildArgument("PIPE_PATH");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short, so the path is always
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 2;
  // Only EACCES shows that the folder's permissions stopped the connection. Another error, such as
  // a path that does not exist, gives 3, so a wrong path cannot pass as success.
  return errno == EACCES ? 0 : 3;
}

QZTEST_CHILD_ROLE(pipeServerOfOtherUser) {
  if (!becomeOtherUser()) return 10;
  qz::qzNamedPipeServer server;
  if (!server.listenUtf8("guarded")) return 1;
  // The socket file is there from bind() on, but connections are refused
  // until listen(): the parent waits for this marker, not for the file.
  qztest::writeFile(qztest::ChildArgument("LISTENING_FILE"), "");
  const std::string done = qztest::ChildArgument("DONE_FILE");
  const bool finished = waitUntil(kTimeoutMs, [&] {
    // The server has to keep processing here, as this is where it accepts a visitor and turns it
    // away. A visitor it kept would show up as a pending connection and end the role with code 3.
    server.processPipeServerEvents(5);
    return server.hasPendingConnections() || ::access(done.c_str(), F_OK) == 0;
  });
  if (!finished) return 2;
  return server.hasPendingConnections() ? 3 : 0;
}

TEST_F(NamedPipe, OtherUsersNeitherReachNorConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under a second user id";
  const uid_t other = unusedUserId();
  ASSERT_NE(other, 0u);
  const std::string uid = std::to_string(other);

  // The other user's own runtime folder, below one that it may pass through.
  qztest::ScopedTempDir otherBase;
  // With 0711 the other user can reach a known path below this folder but can neither list it nor
  // create files in it.
  ASSERT_EQ(::chmod(otherBase.path().c_str(), 0711), 0);
  const std::string otherRuntime = otherBase.file("other");
  ASSERT_EQ(::mkdir(otherRuntime.c_str(), 0700), 0);
  ASSERT_EQ(::chown(otherRuntime.c_str(), other, other), 0);

  qz::qzNamedPipeServer server;
  ASSERT_TRUE(server.listenUtf8("mine"));
  Peer client("pipeClientOfOtherUser", {{"UID", uid},
                                        {"RUNTIME", otherRuntime},
                                        {"PIPE_NAME", "mine"},
                                        {"PIPE_PATH", socketPath("pipe.mine")}});
  EXPECT_EQ(client.waitForExit(), 0);
  // Gives the server a chance to pick up a waiting client; without this call an empty pending list
  // would say little.
  server.processPipeServerEvents(0);
  EXPECT_FALSE(server.hasPendingConnections());

  // The other way round: root reaches the other user's socket, and that
  // server turns it away.
  const std::string done = otherBase.file("done");
  const std::string listening = otherRuntime + "/listening";
  Peer owner("pipeServerOfOtherUser", {{"UID", uid},
                                       {"RUNTIME", otherRuntime},
                                       {"DONE_FILE", done},
                                       {"LISTENING_FILE", listening}});
  const std::string otherSocket = otherRuntime + "/qzSystem/pipe.guarded";
  ASSERT_TRUE(waitUntil(kTimeoutMs, [&] { return ::access(listening.c_str(), F_OK) == 0; }));
  ASSERT_TRUE(isSocket(otherSocket));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, otherSocket.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Root is not held back by the folder's permissions, so the connection itself succeeds and the
  // server must be the one to refuse it.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  pollfd ready{fd, POLLIN, 0};
  // Polling first bounds the wait: if the server kept the connection open without sending, recv()
  // alone would block forever. The end of the stream also makes the socket ready.
  ASSERT_EQ(::poll(&ready, 1, kTimeoutMs), 1);
  char byte = 0;
  // A result of 0 means an orderly end of the stream without any data.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closed the connection at once";
  ::close(fd);
  // Lets the child's wait finish; it then exits with 0 if no connection was left pending.
  qztest::writeFile(done, "");
  EXPECT_EQ(owner.waitForExit(), 0);

  // A socket of another user at the address of a name is not taken over.
  const std::string squatted = socketPath("pipe.squatted");
  // strncpy() fills the rest of the range with zeros, so nothing of the previous path remains.
  std::strncpy(address.sun_path, squatted.c_str(), sizeof address.sun_path - 1);
  const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind() creates the socket file and closing the descriptor leaves it there. The result looks
  // like the remains of a dead server, except that the chown() below gives it to another user.
  ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(squatter);
  ASSERT_EQ(::chown(squatted.c_str(), other, other), 0);
  qz::qzNamedPipeServer refused;
  // The owner decides: the leftover in NameLeftByADeadServerIsTakenOver belonged to the same user
  // and was replaced, while this one is refused and stays in place.
  EXPECT_FALSE(refused.listenUtf8("squatted"));
  EXPECT_TRUE(isSocket(squatted));
}

} // namespace
