/*
 * Takes the library up and down at its light and full levels and checks what exists after each
 * step: the log, the thread-safe flag, the signal watcher, the pool and the init mode.
 * Initialisations are counted, so each accepted one needs its own termination, and only the last
 * termination takes things down. This state belongs to the whole process, which is why every test
 * ends with as many terminations as accepted initialisations. Small pool runs and captured log
 * lines show that the pieces work and don't merely exist.
 */
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzSSEConstants.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>

#include "QzLogCapture.h"
#include "QzSystemInitFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qztest::SuspendedEnvironmentTest;

class SystemInit : public SuspendedEnvironmentTest {};

// Takes the log instance as the sign of life. It proves nothing once a test has created the log by
// hand, as FullLevelMakesNothingTooEarly does.
bool isUp() { return qz::qzLog::editPtr() != nullptr; }

// The pool answers: a run of a few jobs ends with every job done.
struct Tick {};
class TickSolver
    : public qz::ConcurrentPool::RecursiveSolverInterface<Tick, qz::concurrentImpl::ReduceDummy,
                                                          TickSolver> {
public:
  explicit TickSolver(std::atomic<int>* ticks) : mTicks(ticks) {}
  // Leaves the vector alone, so a job brings no further jobs and the ticks equal the number of
  // jobs handed in.
  void processJob(Tick*, std::vector<Tick*>&) { mTicks->fetch_add(1); }

private:
  // Borrowed from runTicks, which keeps it alive during the run. It is atomic because several
  // workers may add at once.
  std::atomic<int>* mTicks;
};

// Returns the number of jobs processed. The counter is read as soon as run returns, so a full
// count also shows that run waits for its jobs.
int runTicks(qz::ConcurrentPool& pool, int count) {
  std::atomic<int> ticks{0};
  TickSolver solver(&ticks);
  std::vector<Tick*> jobs;
  for (int i = 0; i < count; ++i) jobs.push_back(new Tick);
  EXPECT_TRUE(pool.run(jobs, solver, 4));
  return ticks.load();
}

TEST_F(SystemInit, FullTwiceTerminateOnceKeepsEverything) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::qzLog* const logger = qz::qzLog::editPtr();
  qz::ConcurrentPool* const pool = &qz::concurrent::GetConcurrentPool();
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, true);
  // Equal addresses show that the second initialisation kept the objects instead of replacing
  // them.
  EXPECT_EQ(qz::qzLog::editPtr(), logger);
  EXPECT_EQ(&qz::concurrent::GetConcurrentPool(), pool);

  qz::terminateQzSystem();
  // One of two initialisations is still open here, so nothing may have been taken down.
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
  EXPECT_EQ(qz::qzLog::editPtr(), logger);
  EXPECT_TRUE(qz::exception::IsSigWatcherRegistered());
  EXPECT_EQ(runTicks(qz::concurrent::GetConcurrentPool(), 50), 50);
  {
    qztest::LogCapture capture;
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "still logging";
    EXPECT_EQ(capture.count("still logging"), 1);
  }

  // The count reaches zero with this call, and everything checked above has to be gone.
  qz::terminateQzSystem();
  EXPECT_FALSE(isUp());
  EXPECT_FALSE(qz::IsQzSystemThreadSafe());
  EXPECT_FALSE(qz::exception::IsSigWatcherRegistered());
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 0);
}

TEST_F(SystemInit, LightThenFullNeedsTwoTerminations) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_LIGHT, false);
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 1);
  EXPECT_FALSE(qz::IsQzSystemThreadSafe());
  EXPECT_TRUE(isUp());
  EXPECT_FALSE(qz::exception::IsSigWatcherRegistered());

  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
  EXPECT_TRUE(qz::exception::IsSigWatcherRegistered());
  EXPECT_EQ(qz::concurrent::GetConcurrentPool().getWorkerCount(),
            static_cast<std::uint32_t>(qz::qzSystemUtils::GetIdealThreadCount()));

  qz::terminateQzSystem();
  // The first termination does not fall back to the light level, although the light initialisation
  // came first.
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
  qz::terminateQzSystem();
  EXPECT_FALSE(isUp());
  EXPECT_FALSE(qz::exception::IsSigWatcherRegistered());
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 0);
}

// The mode keeps the highest level reached: full then light stays at 2, also after one
// termination, and drops straight to 0 with the second.
TEST_F(SystemInit, LightAfterFullOnlyCounts) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSystem(qz::INIT_SYSTEM_LIGHT, false);
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 2);
  qz::terminateQzSystem();
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 2);
  qz::terminateQzSystem();
  EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 0);
}

TEST_F(SystemInit, UnsupportedLevelsChangeNothing) {
  // Accepted levels show up as modes 1 and 2, so these values lie just outside on both sides, and
  // one is negative.
  for (int level : {0, 3, -1}) {
    qz::initializeQzSystem(static_cast<qz::InitType>(level), false);
    EXPECT_EQ(qz::impl::GetQzSystemInitMode(), 0) << level;
    EXPECT_FALSE(isUp()) << level;
  }
  // The counters did not move: one initialisation is balanced by one
  // termination.
  qz::initializeQzSystem(qz::INIT_SYSTEM_LIGHT, false);
  // Had a refused call been counted, the log would survive this termination.
  qz::terminateQzSystem();
  EXPECT_FALSE(isUp());
}

TEST_F(SystemInit, LightLevelBringsUpItsPiecesWithoutLocks) {
  std::array<std::uint32_t, 4> lanes{};
  qz::initializeQzSystem(qz::INIT_SYSTEM_LIGHT, false);
  // The names list lanes from highest to lowest, while memory starts with the lowest, so the FF of
  // sSSE_0_0_0_FF lands at index 0. The bits are compared as integers because a float with all
  // bits set is a NaN and never equals itself.
  std::memcpy(lanes.data(), &sSSE_0_0_0_FF, sizeof(lanes));
  EXPECT_EQ(lanes, (std::array<std::uint32_t, 4>{0xFFFFFFFF, 0, 0, 0}));
  std::memcpy(lanes.data(), &sSSE_FF_0_0_0, sizeof(lanes));
  EXPECT_EQ(lanes, (std::array<std::uint32_t, 4>{0, 0, 0, 0xFFFFFFFF}));
  std::memcpy(lanes.data(), &sSSE_FF_FF_0_FF, sizeof(lanes));
  EXPECT_EQ(lanes, (std::array<std::uint32_t, 4>{0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
  // The mask takes the sign bit of each lane, lane 0 into bit 0, so a name reads as a binary
  // number: FF_0_FF_FF is 1011, or 0xB.
  EXPECT_EQ(_mm_movemask_ps(sSSE_FF_FF_FF_FF), 0xF);
  EXPECT_EQ(_mm_movemask_ps(sSSE_0_FF_FF_FF), 0x7);
  EXPECT_EQ(_mm_movemask_ps(sSSE_FF_0_FF_FF), 0xB);
  EXPECT_EQ(_mm_movemask_ps(sSSE_FF_FF_FF_0), 0xE);
  EXPECT_EQ(_mm_movemask_ps(sSSE_FF_FF_0_0), 0xC);
  EXPECT_EQ(_mm_movemask_ps(sSSE_0_FF_0_0), 0x4);
  EXPECT_EQ(_mm_movemask_ps(sSSE_0_0_FF_0), 0x2);

  EXPECT_GE(qz::qzSystemUtils::GetIdealThreadCount(), 1);
  EXPECT_NE(qz::qzSystemUtils::GetOSInfo(), "Unknown OS");
  EXPECT_NE(qz::qzStringUtils::GetCLocale(), static_cast<locale_t>(0));

  static const char kBlock[] = "abc";
  const char* const names[] = {"#/light/abc"};
  // Size 3 leaves out the terminating zero of the block, so the text read back is exactly three
  // characters long.
  const std::uint64_t sizes[] = {3}, offsets[] = {0};
  qz::rc::impl::RegisterResources(1, kBlock, names, sizes, offsets);
  std::string text;
  EXPECT_TRUE(qz::rc::GetResource("#/light/abc", text));
  EXPECT_EQ(text, "abc");

  // A lock made now is made too early, and says so.
  {
    qztest::LogCapture capture;
    qz::qzMutex early;
    EXPECT_EQ(capture.count("Mutex created before full init of qzSystem"), 1);
  }
  qz::terminateQzSystem();
  // After termination the getters still answer, with their empty values.
  EXPECT_EQ(qz::qzStringUtils::GetCLocale(), static_cast<locale_t>(0));
  EXPECT_EQ(qz::qzSystemUtils::GetOSInfo(), "Unknown OS");
}

TEST_F(SystemInit, FullLevelMakesNothingTooEarly) {
  // The log is made ahead of the initialisation so that the capture can see messages logged while
  // the library comes up.
  qz::qzLog::createInstance(false);
  {
    qztest::LogCapture capture;
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    for (const qztest::CapturedLine& line : capture.lines())
      EXPECT_EQ(line.message.find("before full init"), std::string::npos) << line.message;
  }
  EXPECT_EQ(qz::impl::GetQzSystemInitProcessId(), qz::qzSystemUtils::GetCurrentProcessID());
  qz::terminateQzSystem();
}

TEST_F(SystemInit, AReinitialisationBuildsEverythingAnew) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  static const char kBlock[] = "x";
  const char* const names[] = {"#/reinit/x"};
  const std::uint64_t sizes[] = {1}, offsets[] = {0};
  qz::rc::impl::RegisterResources(1, kBlock, names, sizes, offsets);
  // This closes the only open initialisation, so the next one starts from nothing.
  qz::terminateQzSystem();

  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
  EXPECT_TRUE(isUp());
  // A pool that came back without working threads would pass the checks above but not this one.
  EXPECT_EQ(runTicks(qz::concurrent::GetConcurrentPool(), 20), 20);
  {
    // The registry is a new one: what the first life registered is gone.
    qztest::LogCapture capture;
    std::string text;
    EXPECT_FALSE(qz::rc::GetResource("#/reinit/x", text));
    EXPECT_EQ(capture.count("Resource is missing #/reinit/x"), 1);
  }
  qz::terminateQzSystem();
}

} // namespace
