/*
 * Exercises a file-based lock between holders in one process and between processes. The tests work
 * in temporary folders and look at three things together: whether a lock is granted, whether the
 * file was there beforehand, and what the file holds afterwards. Two child roles stand in for
 * other programs: one keeps the lock until a marker file appears, the other ends without releasing
 * it. Parent and child agree on their steps through such marker files, so the order in which these
 * are written matters.
 */
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzThread.h>

#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace {

using qz::qzLockFile;

constexpr int kTimeoutMs = 10000;

// Uses lstat so that a symbolic link counts as existing by itself; stat would follow a dangling
// link and report nothing there.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The text a holder writes into its file. It depends on the calling thread, so it must be built on
// the thread that took the lock.
std::string expectedContent() { return "Lock from thread : " + qz::qzThread::CurrentThreadId(); }

TEST(LockFile, SecondHolderFollowsTheSharingRules) {
  struct Case {
    qzLockFile::LockType first, second;
    bool secondTakes;
  };
  const Case cases[] = {
      {qzLockFile::Exclusive, qzLockFile::Exclusive, false},
      {qzLockFile::Exclusive, qzLockFile::Shared, false},
      {qzLockFile::Shared, qzLockFile::Exclusive, false},
      {qzLockFile::Shared, qzLockFile::Shared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", second " << c.second);
    qztest::ScopedTempDir dir;
    const std::string path = dir.file("app.lock");
    qzLockFile first, second;
    // Starts as true, so the false expected below proves that takeLockUtf8 wrote the result and
    // did not leave the variable alone.
    bool existed = true;
    ASSERT_TRUE(first.takeLockUtf8(path, &existed, c.first));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(first.isLocked());
    EXPECT_EQ(qztest::readFile(path), expectedContent());

    // The file is reported as existing whether or not the second lock is granted, so this flag
    // alone does not tell a caller that somebody holds the lock.
    EXPECT_EQ(second.takeLockUtf8(path, &existed, c.second), c.secondTakes);
    EXPECT_TRUE(existed);
    EXPECT_EQ(second.isLocked(), c.secondTakes);
    EXPECT_EQ(qztest::readFile(path), expectedContent()) << "the holder's file stays as it was";
  }
}

TEST(LockFile, SharedHoldersKeepOutExclusiveUntilAllHaveGone) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("shared.lock");
  qzLockFile a, b, exclusive;
  ASSERT_TRUE(a.takeLockUtf8(path, nullptr, qzLockFile::Shared));
  ASSERT_TRUE(b.takeLockUtf8(path, nullptr, qzLockFile::Shared));

  // Removing the file under b would let a newcomer lock a fresh file beside
  // it: the file stays while b shares it.
  ASSERT_TRUE(a.releaseLock(true));
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(exclusive.takeLockUtf8(path, nullptr, qzLockFile::Exclusive));

  // The last shared holder does remove the file, so the exclusive lock that follows finds none and
  // creates its own.
  ASSERT_TRUE(b.releaseLock(true));
  EXPECT_FALSE(exists(path));
  bool existed = true;
  EXPECT_TRUE(exclusive.takeLockUtf8(path, &existed, qzLockFile::Exclusive));
  EXPECT_FALSE(existed);
}

TEST(LockFile, ReleaseKeepsOrRemovesTheFile) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("keep.lock");
  qzLockFile lock;
  EXPECT_FALSE(lock.isLocked());
  // Releasing a lock that is not held returns false and is otherwise harmless to the object, which
  // takes a lock right after.
  EXPECT_FALSE(lock.releaseLock(true));

  ASSERT_TRUE(lock.takeLockUtf8(path, nullptr, qzLockFile::Exclusive));
  EXPECT_TRUE(lock.releaseLock(false));
  EXPECT_FALSE(lock.isLocked());
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(lock.releaseLock(false));

  bool existed = false;
  ASSERT_TRUE(lock.takeLockUtf8(path, &existed, qzLockFile::Exclusive));
  EXPECT_TRUE(existed);

  // A new lock first gives up the old one and its file.
  const std::string other = dir.file("other.lock");
  ASSERT_TRUE(lock.takeLockUtf8(other, &existed, qzLockFile::Shared));
  EXPECT_FALSE(existed);
  EXPECT_FALSE(exists(path));

  {
    // Moving hands over the ownership: the source reads as unlocked, and the file goes when the
    // new owner leaves this block. If both objects owned it, the file would be released twice.
    qzLockFile moved(std::move(lock));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(moved.isLocked());
  }
  EXPECT_FALSE(exists(other)) << "destruction releases and removes";
}

TEST(LockFile, LinksAndOtherKindsOfFileAreRefused) {
  qztest::ScopedTempDir dir;
  const std::string target = dir.file("precious");
  qztest::writeFile(target, "keep me");
  const std::string link = dir.file("link.lock");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = dir.file("dangling.lock");
  // Opening this path with plain creation would follow the link and make the file it names; the
  // last check of the test looks for that file.
  ASSERT_EQ(::symlink(dir.file("nothing").c_str(), dangling.c_str()), 0);
  const std::string fifo = dir.file("fifo.lock");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // One path for each refusal: a link to a real file, a link to nothing, a pipe, a folder, and a
  // file in a folder that does not exist.
  for (const std::string& path :
       {link, dangling, fifo, dir.path(), dir.file("missing/folder.lock")}) {
    SCOPED_TRACE(path);
    qzLockFile lock;
    EXPECT_FALSE(lock.takeLockUtf8(path, nullptr, qzLockFile::Exclusive));
    EXPECT_FALSE(lock.isLocked());
  }
  EXPECT_EQ(qztest::readFile(target), "keep me");
  EXPECT_FALSE(exists(dir.file("nothing")));
}

// Takes the lock asked for, tells the parent, and holds it until the parent
// says it is done.
QZTEST_CHILD_ROLE(lockHold) {
  qzLockFile lock;
  const auto type = static_cast<qzLockFile::LockType>(std::stoi(qztest::ChildArgument("TYPE")));
  if (!lock.takeLockUtf8(qztest::ChildArgument("PATH"), nullptr, type)) return 1;
  // Written after the lock is taken, so the parent cannot see the marker and test the lock too
  // early.
  qztest::writeFile(qztest::ChildArgument("READY"), "");
  const std::string done = qztest::ChildArgument("DONE");
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (::access(done.c_str(), F_OK) != 0) {
    // The time limit ends the child even if the parent stopped at a failed assertion and never
    // writes the marker.
    if (std::chrono::steady_clock::now() > end) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// Ends with the lock held, as a crash would.
QZTEST_CHILD_ROLE(lockAndDie) {
  // Allocated and not deleted, so the destructor, which would release the lock and remove the
  // file, does not run.
  auto* lock = new qzLockFile;
  return lock->takeLockUtf8(qztest::ChildArgument("PATH"), nullptr, qzLockFile::Exclusive) ? 0 : 1;
}

TEST(LockFile, ExcludesOtherProcesses) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("instance.lock");
  const std::string ready = dir.file("ready");
  const std::string done = dir.file("done");
  // TYPE 0 has to mean the exclusive kind here, because the shared attempt further down is
  // expected to fail as well.
  const int pid = qztest::StartChild(
      "lockHold", {{"TYPE", "0"}, {"PATH", path}, {"READY", ready}, {"DONE", done}});
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!exists(ready) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(exists(ready));

  qzLockFile lock;
  bool existed = false;
  EXPECT_FALSE(lock.takeLockUtf8(path, &existed, qzLockFile::Exclusive));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(lock.takeLockUtf8(path, nullptr, qzLockFile::Shared));
  EXPECT_NE(qztest::readFile(path), expectedContent()) << "the child's file is untouched";

  qztest::writeFile(done, "");
  const qztest::ChildOutcome outcome = qztest::WaitChild(pid, kTimeoutMs);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  // The child has ended by now, and its lock went with it. Trying before WaitChild returns would
  // race with the child's exit.
  EXPECT_TRUE(lock.takeLockUtf8(path, nullptr, qzLockFile::Exclusive));
}

TEST(LockFile, FileOfAnEndedHolderIsReportedAndTakenOver) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("crashed.lock");
  const qztest::ChildOutcome outcome = qztest::RunChild("lockAndDie", {{"PATH", path}}, kTimeoutMs);
  ASSERT_TRUE(outcome.finished);
  ASSERT_EQ(WEXITSTATUS(outcome.status), 0);
  ASSERT_TRUE(exists(path));
  const std::string left = qztest::readFile(path);
  // The thread number belongs to the ended child and is unknown here, so just the fixed start is
  // compared.
  EXPECT_EQ(left.rfind("Lock from thread : ", 0), 0u) << left;

  qzLockFile lock;
  bool existed = false;
  ASSERT_TRUE(lock.takeLockUtf8(path, &existed, qzLockFile::Exclusive));
  EXPECT_TRUE(existed);
  // Taking over a left file replaces its text with that of the new holder.
  EXPECT_EQ(qztest::readFile(path), expectedContent());
}

} // namespace
