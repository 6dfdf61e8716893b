/*
 * Checks a guard that runs code, logs what escapes from it and lets exceptions travel on. C++
 * exceptions are tested in this process through a log capture. Faults end the process, so each of
 * them runs in a child started under a role name, with its settings passed as named arguments. The
 * child logs to a file in a temporary folder and leaves its thread id, and after a fork its
 * process id, in side files. The parent waits for the child to die and compares the log with the
 * expected record.
 */
#include "QzLogCapture.h"
#include "QzLogLineForm.h"
#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The faults are real: the compiler cannot see the null pointer or the zero,
// and the undefined-behaviour sanitizer is told to let them reach the processor.
volatile std::uintptr_t sNowhere = 0;
volatile int sZero = 0;
volatile int sOne = 1;
// A bound that recursion never meets: 2^30 levels of at least 512 bytes would need 512 GiB of
// stack, so the stack runs out first.
volatile int sDeepest = 1 << 30;

__attribute__((no_sanitize("undefined"))) void writeThroughNull() {
  *reinterpret_cast<volatile int*>(sNowhere) = 1;
}
__attribute__((no_sanitize("undefined"))) void divideByZero() { sZero = sOne / sZero; }

// Starts each stack frame inside a record. It has a bare line feed, so a record with many frames
// still holds a single "\r\n", at its end.
const std::string kFrameLine = "\n\t# ";

// The header of a guard record: name, code, process and thread.
std::string guardHeader(const char* name, const char* code, std::uint64_t pid,
                        const std::string& tid) {
  // With name "X", code "c0000005", pid 12 and tid "34" this gives "Catch SEH Exception X
  // 0xc0000005, PID 12 TID 34".
  return std::string("Catch SEH Exception ") + name + " 0x" + code + ", PID " +
         std::to_string(pid) + " TID " + tid;
}

TEST(CrashGuard, NormalReturnLogsNothing) {
  qztest::LogCapture capture;
  // Static, so that the lambda can count without capturing anything; the second call reaches its
  // local through the data pointer instead.
  static int calls = 0;
  qz::exception::impl::ExecGuardedCode([] { ++calls; });
  int value = 0;
  qz::exception::impl::ExecGuardedCode([](void* data) { *static_cast<int*>(data) = 42; }, &value);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(capture.lines().empty());
}

TEST(CrashGuard, StandardExceptionIsLoggedWithItsStackAndPassedOn) {
  qztest::LogCapture capture;
  try {
    qz::exception::impl::ExecGuardedCode([] { throw std::runtime_error("disk on fire"); });
    FAIL() << "the guard swallowed the exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "disk on fire");
  }
  const auto lines = capture.lines();
  // One record carries the header and the stack, the next one the exception's text.
  ASSERT_EQ(lines.size(), 2u);
  const std::string header =
      guardHeader("Msvc C++ Exception", "e06d7363", qz::qzSystemUtils::GetCurrentProcessID(),
                  qz::qzThread::CurrentThreadId());
  // Only the beginning is compared, because the stack that follows differs between builds.
  EXPECT_EQ(lines[0].message.substr(0, header.size()), header);
  EXPECT_NE(lines[0].message.find(kFrameLine), std::string::npos) << lines[0].message;
  // The stack is the one of the throw: it shows the library's throw hook's caller, this test
  // program.
  EXPECT_NE(lines[0].message.find("qzSystemTests"), std::string::npos) << lines[0].message;
  EXPECT_EQ(lines[1].message, "Catch std exception : disk on fire");
  for (const auto& line : lines) EXPECT_EQ(line.type, qz::CRITICAL);
}

TEST(CrashGuard, OtherThrownObjectsLeaveAsRuntimeError) {
  qztest::LogCapture capture;
  try {
    qz::exception::impl::ExecGuardedCode([] { throw 7; });
    FAIL() << "the guard swallowed the exception";
  } catch (const std::runtime_error& error) {
    // An int has no what() to pass on, so the caller gets a runtime_error with a fixed text, while
    // the log's second record says just "Unknown".
    EXPECT_STREQ(error.what(), "Unknown std exception");
  }
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message.rfind("Catch SEH Exception Msvc C++ Exception 0xe06d7363, PID ", 0),
            0u);
  EXPECT_EQ(lines[1].message, "Catch std exception : Unknown");
}

TEST(CrashGuard, ExceptionRaisedAgainIsNotGivenTheStackOfAnEarlierOne) {
  qztest::LogCapture capture;
  EXPECT_THROW(qz::exception::impl::ExecGuardedCode([] {
                 // Thrown inside the C++ library and caught: its stack is not the one
                 // of the exception that escapes.
                 try {
                   (void)std::string().at(1);
                 } catch (const std::out_of_range&) {
                 }
                 // Raises the stored exception without a throw expression here, so the last
                 // ordinary throw on this thread is still the one inside at().
                 std::rethrow_exception(std::make_exception_ptr(std::runtime_error("carried")));
               }),
               std::runtime_error);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message.rfind("Catch SEH Exception Msvc C++ Exception 0xe06d7363, PID ", 0),
            0u);
  EXPECT_NE(lines[0].message.find(kFrameLine), std::string::npos) << lines[0].message;
  // The stack of the at() failure would name libstdc++, where it was thrown; finding that name
  // would mean a stale stack was logged.
  EXPECT_EQ(lines[0].message.find("libstdc++"), std::string::npos) << lines[0].message;
  EXPECT_EQ(lines[1].message, "Catch std exception : carried");
}

TEST(CrashGuard, WatcherFlagFollowsInstallation) {
  EXPECT_TRUE(qz::exception::IsSigWatcherRegistered()) << "installed by full initialisation";
  qz::exception::impl::UninstallSignalWatchers();
  EXPECT_FALSE(qz::exception::IsSigWatcherRegistered());
  // Puts the watchers back, since later tests in this process, this one included when repeated,
  // expect them installed.
  qz::exception::impl::InstallSignalWatchers();
  EXPECT_TRUE(qz::exception::IsSigWatcherRegistered());
}

// --- Faults, in child processes: each must leave one record and end the
// process by a signal, within a bounded time.

class FaultingThread : public qz::qzThread {
public:
  // The first argument picks the fault. Of the second, run() acts only on "during"; "off" is
  // handled before the thread starts, and "on" changes nothing.
  FaultingThread(const std::string& how, const std::string& watchers)
      : mHow(how), mWatchers(watchers) {}

protected:
  void run() override {
    // As a program's guarded body that terminates the library before it ends.
    if (mWatchers == "during") qz::exception::impl::UninstallSignalWatchers();
    if (mHow == "null") writeThroughNull();
    if (mHow == "fork") faultInForkedChild();
    if (mHow == "divide") divideByZero();
    if (mHow == "overflow") recurse(0);
  }

private:
  // The child of a fork, still inside the guard, is the forking thread under
  // new process and thread ids; it faults, and this process then ends
  // without a record of its own.
  static void faultInForkedChild() {
    const pid_t child = ::fork();
    if (child == 0) {
      // Both ids must be on disk before the fault, which ends this process; the test reads them
      // afterwards to build the expected header.
      qztest::writeFile(qztest::ChildArgument("PID"), std::to_string(::getpid()));
      qztest::writeFile(qztest::ChildArgument("TID"), std::to_string(::gettid()));
      writeThroughNull();
    }
    int status = 0;
    // Waits until the forked child has died, so its record is complete before the test sees this
    // process end. SIGKILL cannot be caught, so it adds no record, yet still counts as an end by
    // signal.
    if (child > 0) ::waitpid(child, &status, 0);
    ::raise(SIGKILL);
  }
  static int recurse(int depth) {
    // Volatile, and read again after the recursive call returns, so that each level keeps its own
    // stack space and the recursion cannot become a loop.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > sDeepest) return 0;
    return recurse(depth + 1) + frame[0];
  }
  std::string mHow;
  std::string mWatchers;
};

int prepareChildLog() {
  qz::qzLog::edit().installFileHandlerUtf8(qztest::ChildArgument("LOG"));
  qz::qzLog::edit().setEchoToConsole(false);
  return 0;
}

QZTEST_CHILD_ROLE(FaultInGuardedThread) {
  prepareChildLog();
  if (qztest::ChildArgument("WATCHERS") == "off") qz::exception::impl::UninstallSignalWatchers();
  FaultingThread thread(qztest::ChildArgument("HOW"), qztest::ChildArgument("WATCHERS"));
  thread.startThread("Faulty");
  // After a fork the faulting thread has another id, which the forked child writes to this same
  // file itself.
  if (qztest::ChildArgument("HOW") != "fork") qztest::writeFile(qztest::ChildArgument("TID"), thread.getThreadId());
  // Keeps the process alive until the fault ends it; returning would give a normal exit, which the
  // test rejects.
  thread.waitThread(qz::qzThread::kInfinite);
  return 0; // not reached
}

QZTEST_CHILD_ROLE(FaultOutsideGuard) {
  prepareChildLog();
  if (qztest::ChildArgument("WATCHERS") == "off") qz::exception::impl::UninstallSignalWatchers();
  // Ends the process here in the "raise" case, so the division below serves only "divide".
  if (qztest::ChildArgument("HOW") == "raise") raise(SIGILL);
  divideByZero();
  return 0; // not reached
}

struct FaultCase {
  const char* role;
  const char* how;
  const char* watchers;
  const char* expectedStart; // empty: no record at all
};

class CrashGuardFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrashGuardFault, OneRecordThenTheProcessEnds) {
  const FaultCase& c = GetParam();
  qztest::ScopedTempDir folder;
  const std::string log = folder.file("crash.log");
  const std::string tidFile = folder.file("tid");
  const std::string pidFile = folder.file("pid");
  const int pid = qztest::StartChild(
      c.role, {{"LOG", log}, {"HOW", c.how}, {"WATCHERS", c.watchers}, {"TID", tidFile}, {"PID", pidFile}});
  ASSERT_GT(pid, 0);
  const qztest::ChildOutcome outcome = qztest::WaitChild(pid, 30000);
  ASSERT_TRUE(outcome.finished);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // After the record, the sanitizer's own report may end the process by an exit code.
  EXPECT_TRUE(WIFSIGNALED(outcome.status) ||
              (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0))
      << "status " << outcome.status;
#else
  EXPECT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
#endif

  const std::string bytes = qztest::readFile(log);
  // The byte order mark is expected even when nothing is logged, so the "off" case outside the
  // guard still needs a file of exactly these three bytes.
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::string records = bytes.substr(3);
  if (std::string(c.expectedStart).empty()) {
    EXPECT_EQ(records, "");
    return;
  }
  // One record: it starts the file, and no other line follows it.
  const std::optional<std::string> body = qztest::LogLineMessage(records);
  ASSERT_TRUE(body && records.rfind("CRITICAL : ", 0) == 0) << records;
  // The first line end must also be the last: in a file of 200 bytes after the mark, it is found
  // at 198. A second record would move the end further back.
  EXPECT_EQ(records.find("\r\n"), records.size() - 2) << records;
  std::string expected = c.expectedStart;
  // The faulting process is the child's own child when it forked.
  const std::string faultingPid = std::string(c.how) == "fork" ? qztest::readFile(pidFile) : std::to_string(pid);
  // Guard headers end in "PID " and get both ids, as in "PID 4242 TID 4250"; the "Catch signal"
  // texts name no process and stay as they are.
  if (expected.find("PID") != std::string::npos)
    expected += faultingPid + " TID " + qztest::readFile(tidFile);
  const std::string& message = *body;
  EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
  EXPECT_NE(message.find(kFrameLine), std::string::npos) << "no stack: " << message;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashGuardFault,
    ::testing::Values(FaultCase{"FaultInGuardedThread", "null", "on",
                                "Catch SEH Exception EXCEPTION_ACCESS_VIOLATION 0xc0000005, PID "},
                      FaultCase{"FaultInGuardedThread", "null", "off",
                                "Catch SEH Exception EXCEPTION_ACCESS_VIOLATION 0xc0000005, PID "},
                      FaultCase{"FaultInGuardedThread", "null", "during",
                                "Catch SEH Exception EXCEPTION_ACCESS_VIOLATION 0xc0000005, PID "},
                      FaultCase{"FaultInGuardedThread", "fork", "on",
                                "Catch SEH Exception EXCEPTION_ACCESS_VIOLATION 0xc0000005, PID "},
                      FaultCase{
                          "FaultInGuardedThread", "divide", "on",
                          "Catch SEH Exception EXCEPTION_INT_DIVIDE_BY_ZERO 0xc0000094, PID "},
                      FaultCase{"FaultInGuardedThread", "overflow", "on",
                                "Catch SEH Exception EXCEPTION_STACK_OVERFLOW 0xc00000fd, PID "},
                      FaultCase{"FaultOutsideGuard", "divide", "on", "Catch signal SIGFPE"},
                      FaultCase{"FaultOutsideGuard", "raise", "on", "Catch signal SIGILL"},
                      FaultCase{"FaultOutsideGuard", "divide", "off", ""}),
    [](const auto& info) {
      // Gives names such as FaultInGuardedThread_null_watchers_off. GoogleTest needs them unique
      // and made of letters, digits and underscores, so a new row needs its own combination of the
      // three fields.
      std::string name =
          std::string(info.param.role) + "_" + info.param.how + "_watchers_" + info.param.watchers;
      return name;
    });

} // namespace
