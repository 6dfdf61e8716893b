// The removal thread on real folder trees of a temporary folder.

#include "WorkerGate.h"

#include <DaemonRelayCore/ClearFileAndFolderThread.h>

#include <QzLogCapture.h>
#include <QzTestSupport.h>

#include <qzSystem/qzSystemUtils.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

namespace {

namespace fs = std::filesystem;
using kv::proxy::ClearFileAndFolderThread;
using maintenancetest::WorkerGate;
using qztest::WaitFor;

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk when the function returns. The parent folder must exist already.
void MakeFile(const std::string& path) { std::ofstream(path) << "x"; }
// Spreads four files over three levels, so a removal has to empty "sub/deeper", then "sub", before
// the folder itself can go.
void MakeTree(const std::string& path) {
  fs::create_directories(path + "/sub/deeper");
  for (const char* name : {"/a", "/b", "/sub/c", "/sub/deeper/d"}) MakeFile(path + name);
}

// The tests watch a real worker through the gate, which records the path of each job as it starts
// and can hold the worker there, and through the captured log. Members are destroyed in reverse
// order, so the thread ends first, while the gate it calls into, the log and the folder still
// exist.
class ClearFileAndFolderThreadTest : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return mFolder.file(name); }
  bool waitDone() { return WaitFor([&] { return mThread->isAllJobsDone(); }); }

  qztest::ScopedTempDir mFolder;
  qztest::LogCapture mLog;
  WorkerGate mGate{kv::proxy::impl::ClearFileJobHook()};
  std::unique_ptr<ClearFileAndFolderThread> mThread = std::make_unique<ClearFileAndFolderThread>();
};

TEST_F(ClearFileAndFolderThreadTest, AMissingPathIsDoneAtOnce) {
  // A path that does not exist counts as success and queues no job, so the next two checks need no
  // wait.
  EXPECT_TRUE(mThread->removeResource(path("nothing"), true));
  EXPECT_TRUE(mThread->isAllJobsDone());
  EXPECT_TRUE(mGate.started().empty());
}

TEST_F(ClearFileAndFolderThreadTest, ARenamedTreeIsGoneUnderItsDeletionName) {
  MakeTree(path("build"));
  const std::int64_t before = qz::qzSystemUtils::GetTimeBaseMs();
  // With true as second argument the item is renamed in the calling thread and the worker gets the
  // new name; with false, as in the tests below, it is deleted under its own name.
  ASSERT_TRUE(mThread->removeResource(path("build"), true));
  // The name is free at once, whatever the worker has done yet.
  EXPECT_FALSE(fs::exists(path("build")));
  ASSERT_TRUE(waitDone());
  ASSERT_EQ(mGate.started().size(), 1u);
  // The gate holds the path the worker was given, which is the deletion name and not the path
  // passed to removeResource.
  const std::string target = mGate.started()[0];
  std::smatch match;
  ASSERT_TRUE(std::regex_match(target, match, std::regex(".*/build\\.([0-9a-f]{16})\\.__del__")));
  // Least significant byte first.
  std::uint64_t stamp = 0;
  // The 16 digits are eight bytes. The loop starts with the last pair, digits 14 and 15, and
  // shifts each earlier pair in below it: "0001000000000000" has byte 1 set to 1 and reads as 256.
  for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | std::stoul(match[1].str().substr(2 * i, 2), nullptr, 16);
  // The stamp comes from the same millisecond clock, so it must lie between a reading taken before
  // the call and one taken now.
  EXPECT_GE(std::int64_t(stamp), before);
  EXPECT_LE(std::int64_t(stamp), qz::qzSystemUtils::GetTimeBaseMs());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(mLog.has(qz::DEBUG, "cleanup", "Remove '" + target + "' in "));
}

TEST_F(ClearFileAndFolderThreadTest, QueueOrderDeletionNamesAndRepeatedTargets) {
  mGate.close();
  MakeFile(path("busy"));
  ASSERT_TRUE(mThread->removeResource(path("busy"), false));
  // The first job must have left the queue before more are added. Otherwise "a" could be picked
  // ahead of "busy" and the expected order would depend on timing.
  ASSERT_TRUE(mGate.waitForStarted(1));
  // While the worker is busy: b before a, a name that is already a deletion
  // name, and one target queued twice whose kind changed in between (the
  // second call's kind wins: a folder removed as a file would fail).
  MakeFile(path("b"));
  MakeFile(path("a"));
  MakeTree(path("x.__del__"));
  MakeFile(path("twice"));
  ASSERT_TRUE(mThread->removeResource(path("b"), false));
  ASSERT_TRUE(mThread->removeResource(path("a"), false));
  // The name already ends in ".__del__", so even with true it is not renamed a second time; the
  // next line finds it under the same path.
  ASSERT_TRUE(mThread->removeResource(path("x.__del__"), true));
  EXPECT_TRUE(fs::exists(path("x.__del__")));
  ASSERT_TRUE(mThread->removeResource(path("twice"), false));
  fs::remove(path("twice"));
  MakeTree(path("twice"));
  ASSERT_TRUE(mThread->removeResource(path("twice"), false));
  EXPECT_FALSE(mThread->isAllJobsDone());
  mGate.open();
  ASSERT_TRUE(waitDone());
  // Waiting jobs run in the order of their paths and not of the calls, hence "a" before "b".
  // "twice" appears once: the second call updated the waiting job instead of adding another.
  EXPECT_EQ(mGate.started(),
            (std::vector<std::string>{path("busy"), path("a"), path("b"), path("twice"), path("x.__del__")}));
  for (const char* name : {"a", "b", "twice", "x.__del__"}) EXPECT_FALSE(fs::exists(path(name))) << name;
  EXPECT_FALSE(mLog.has(qz::CRITICAL, "", "Fail to remove"));
}

TEST_F(ClearFileAndFolderThreadTest, DoneOnlyAfterTheLastJobsLogLine) {
  MakeTree(path("last"));
  mGate.close();
  ASSERT_TRUE(mThread->removeResource(path("last"), false));
  ASSERT_TRUE(mGate.waitForStarted(1));
  // The job has left the queue but is still held at the gate, so done has to cover the running job
  // as well as the waiting ones.
  EXPECT_FALSE(mThread->isAllJobsDone());
  mGate.open();
  ASSERT_TRUE(waitDone());
  // Checked without a further wait: the line must already be written when isAllJobsDone first
  // answers true.
  EXPECT_TRUE(mLog.has(qz::DEBUG, "cleanup", "Remove '" + path("last") + "' in "));
}

TEST_F(ClearFileAndFolderThreadTest, CancelStopsTheFolderAndDropsTheQueueButNotLaterJobs) {
  MakeTree(path("running"));
  MakeFile(path("queued"));
  mGate.close();
  ASSERT_TRUE(mThread->removeResource(path("running"), false));
  ASSERT_TRUE(mGate.waitForStarted(1));
  ASSERT_TRUE(mThread->removeResource(path("queued"), false));
  // Called while the worker is held, so it cannot wait for the running job. It only marks that job
  // as canceled and empties the queue; the worker notices once the gate opens.
  mThread->cancelAllJobs();
  mGate.open();
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(mLog.count("Fail to remove '" + path("running") + "' Canceled"), 1);
  EXPECT_TRUE(fs::exists(path("running")));
  EXPECT_TRUE(fs::exists(path("queued")));
  // The cancel must not stick to the thread: the same path, dropped a moment ago, is accepted
  // again and this time removed.
  ASSERT_TRUE(mThread->removeResource(path("queued"), false));
  ASSERT_TRUE(waitDone());
  EXPECT_FALSE(fs::exists(path("queued")));
}

TEST_F(ClearFileAndFolderThreadTest, DestructionEndsTheCurrentJobAndDropsTheQueue) {
  MakeFile(path("current"));
  MakeTree(path("waiting"));
  mGate.close();
  ASSERT_TRUE(mThread->removeResource(path("current"), false));
  ASSERT_TRUE(mGate.waitForStarted(1));
  ASSERT_TRUE(mThread->removeResource(path("waiting"), false));
  // The destructor waits for the running job, so it needs a thread of its own; on the test's
  // thread nobody would be left to open the gate.
  qztest::BlockingCall destroy([&] { mThread.reset(); });
  ASSERT_TRUE(destroy.waitUntilBlocked());
  mGate.open();
  destroy.join();
  // The running job, a single file, is completed. The waiting tree is left whole down to its
  // deepest file.
  EXPECT_FALSE(fs::exists(path("current")));
  EXPECT_TRUE(fs::exists(path("waiting/sub/deeper/d")));
}

TEST_F(ClearFileAndFolderThreadTest, ARefusedRenameLeavesTheItemAndQueuesNothing) {
  // The deletion name of a 240-byte name passes the file-name limit, which
  // binds every account.
  const std::string name(240, 'n');
  MakeFile(path(name));
  EXPECT_FALSE(mThread->removeResource(path(name), true));
  EXPECT_TRUE(fs::exists(path(name)));
  EXPECT_TRUE(mThread->isAllJobsDone());
  const std::vector<qztest::CapturedLine> lines = mLog.lines();
  ASSERT_FALSE(lines.empty());
  // The rename error has to be the last line logged, so nothing more was attempted after it.
  EXPECT_EQ(lines.back().type, qz::CRITICAL);
  EXPECT_TRUE(std::regex_match(lines.back().message,
                               std::regex("Fail to rename '" + path(name) + "' into '" + path(name) +
                                          "\\.[0-9a-f]{16}\\.__del__'")));
}

} // namespace

// A link to a folder outside the tree goes as a link: what it points at is
// never emptied.
TEST_F(ClearFileAndFolderThreadTest, ALinkToAFolderIsRemovedAsALink) {
  MakeTree(path("elsewhere"));
  fs::create_directory_symlink(path("elsewhere"), path("link"));
  fs::create_directory_symlink(path("elsewhere"), path("link2"));
  // One link takes the rename path and the other is deleted under its own name, so both ways are
  // tried on the same target.
  ASSERT_TRUE(mThread->removeResource(path("link"), true));
  ASSERT_TRUE(mThread->removeResource(path("link2"), false));
  ASSERT_TRUE(waitDone());
  // symlink_status looks at the link itself. A plain exists would follow it and answer for the
  // target folder instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("link2"))));
  EXPECT_TRUE(fs::exists(path("elsewhere/sub/deeper/d")));
  EXPECT_TRUE(fs::exists(path("elsewhere/a")));
  EXPECT_FALSE(mLog.has(qz::CRITICAL, "", "Fail to remove"));
}
