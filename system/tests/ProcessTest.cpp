/*
 * Runs real child processes and checks what they receive, how they end and what the process object
 * reports about it. Most children are this same test program, started with environment variables
 * that select a role; the role leaves its findings in files named after OUT, which the test
 * compares once the child has finished or its marker file has appeared. The shared timeout bounds
 * the waits, so a hanging child makes a test fail instead of blocking it. Several tests end by
 * checking that no child is left, which relies on nothing else in the process having started one.
 */
#include <qzSystem/qzLog.h>
#include <qzSystem/qzProcess.h>

#include "QzLogCapture.h"
#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using qz::qzProcess;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// An upper bound that a passing test does not use up. It must stay below the 20000 ms that
// sleeping children are given, or a child that was never signalled could end by itself within the
// wait.
constexpr std::uint32_t kTimeoutMs = 10000;

std::string readLink(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t size = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink writes no terminator, so the text is built from the returned length. A failure gives
  // an empty string.
  return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

// The link names the real file even when the program was started through a symbolic link. It is
// read once, and the reference stays valid for the whole run.
const std::string& testProgram() {
  static const std::string path = readLink("/proc/self/exe");
  return path;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Neighbouring separators give an empty piece, which keeps empty arguments visible: "a", "" and
  // "b", each ended by a NUL, come back as three pieces.
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    pieces.push_back(text.substr(start, end - start));
  // Text that ends with a separator adds no empty piece, so lists with a terminator after each
  // entry come out with the right length.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// This environment without the child-role variables, then the role and its
// arguments: what a child of the test program needs to know its role.
std::vector<std::string> roleEnvironment(const std::string& role, const Arguments& arguments) {
  // Searching backwards from position 0 can match only at the very start, so a variable that
  // merely contains QZTEST_ is kept. The order of entries is kept as well, because a test compares
  // the child's list with this one.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("QZTEST_", 0) != 0) environment.emplace_back(*entry);
  environment.push_back("QZTEST_CHILD_ROLE=" + role);
  for (const auto& [name, value] : arguments)
    environment.push_back("QZTEST_ARG_" + name + "=" + value);
  return environment;
}

// Sets the role in this process's own environment, for starts that inherit
// it, and takes it away again.
class InheritedRole {
public:
  // Changes the environment of the whole process, so the object has to live until the start has
  // returned. The child has its own copy from then on.
  InheritedRole(const std::string& role, const Arguments& arguments) {
    ::setenv("QZTEST_CHILD_ROLE", role.c_str(), 1);
    for (const auto& [name, value] : arguments) {
      mNames.push_back("QZTEST_ARG_" + name);
      ::setenv(mNames.back().c_str(), value.c_str(), 1);
    }
  }
  // The names are removed, not set back to earlier values.
  ~InheritedRole() {
    ::unsetenv("QZTEST_CHILD_ROLE");
    for (const std::string& name : mNames) ::unsetenv(name.c_str());
  }

private:
  // Full variable names, prefix included, as the destructor needs them.
  std::vector<std::string> mNames;
};

// Tells only that the file exists, not that its contents are complete. Callers therefore wait for
// a marker that is written after the files they read.
bool waitForFile(const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (::access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// True when this process has no child left, running or unreaped. Each test
// runs in a process of its own, so its children are the test's only.
bool noChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Writes what the child received (arguments, folder, environment, standard
// streams, one descriptor asked about) to files named after OUT, the
// marker OUT.done last, and exits with EXIT.
QZTEST_CHILD_ROLE(procReport) {
  const std::string out = qztest::ChildArgument("OUT");
  // The kernel gives the arguments with a NUL after each one, which is why the tests split this
  // file at '\0'.
  qztest::writeFile(out + ".cmdline", qztest::readFile("/proc/self/cmdline"));
  char folder[PATH_MAX] = {};
  qztest::writeFile(out + ".cwd", ::getcwd(folder, sizeof folder) ? folder : "?");
  std::string environment;
  for (char** entry = environ; *entry; ++entry) environment += std::string(*entry) + '\n';
  qztest::writeFile(out + ".env", environment);
  qztest::writeFile(out + ".stdio", readLink("/proc/self/fd/0") + "\n" +
                                        readLink("/proc/self/fd/1") + "\n" +
                                        readLink("/proc/self/fd/2"));
  // Without an FD argument no .fd file is written.
  const std::string fd = qztest::ChildArgument("FD");
  if (!fd.empty())
    qztest::writeFile(out + ".fd", ::fcntl(std::stoi(fd), F_GETFD) < 0 ? "closed" : "open");
  // The session number equals the process number only for a process that leads its session.
  qztest::writeFile(out + ".session", std::to_string(::getsid(0)) + " " + std::to_string(::getpid()));
  qztest::writeFile(out + ".done", "");
  // An empty text converts to 0, so a test that gives no EXIT gets a successful end.
  return std::atoi(qztest::ChildArgument("EXIT").c_str());
}

// Returns 0 when left alone, so any other exit code shows that the child was ended from outside.
QZTEST_CHILD_ROLE(procSleep) {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::atoi(qztest::ChildArgument("MS").c_str())));
  return 0;
}

// An ignored signal stays ignored across exec, so the default action is put back before raising
// it.
QZTEST_CHILD_ROLE(procAbort) {
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
  return 0;
}

TEST(Process, ArgumentsEnvironmentAndFolderArriveAsGiven) {
  qztest::ScopedTempDir dir;
  const std::string out = dir.file("report");
  // A descriptor that this process leaves inheritable must not reach the child.
  const int leaked = ::dup2(::open("/dev/null", O_RDONLY), 57);
  // A descriptor made by dup2 has no close-on-exec flag, so the child would inherit 57 unless the
  // start takes care of it.
  ASSERT_EQ(leaked, 57);

  // Quotes, blanks, a pattern character, an empty text and a line end would each be altered or
  // lost if a shell or a joined command line came between parent and child.
  const std::vector<std::string> arguments = {
      "a\"b;$(x)&c\\", "", " spaced  out ", "C:\\dir", "*", "\xc3\xa9t\xc3\xa9", "'q'", "\n"};
  std::vector<std::string> environment =
      roleEnvironment("procReport", {{"OUT", out}, {"FD", "57"}});
  // Only the first equals sign separates name and value; the second one and the blanks have to
  // survive.
  environment.push_back("ODD=va=lue with blanks");

  qzProcess process;
  // Folder and environment are set before the start, as a running process refuses both.
  ASSERT_TRUE(process.setWorkingDirectory(dir.path()));
  ASSERT_TRUE(process.setProcessEnvironmentUtf8(environment));
  ASSERT_TRUE(process.startProcess(testProgram(), arguments, false, qzProcess::Inherit));
  EXPECT_EQ(process.getProgramUtf8(), testProgram());
  EXPECT_EQ(process.getArgumentsUtf8(), arguments);
  ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
  EXPECT_EQ(process.exitCode(), 0);
  ::close(leaked);

  std::vector<std::string> received = split(qztest::readFile(out + ".cmdline"), '\0');
  std::vector<std::string> expected = arguments;
  // The child's own list begins with the program name, which is not part of the arguments given to
  // the start.
  expected.insert(expected.begin(), testProgram());
  // A final empty argument leaves no trace after the last terminator.
  if (received.size() + 1 == expected.size() && expected.back().empty()) received.push_back("");
  EXPECT_EQ(received, expected);
  EXPECT_EQ(qztest::readFile(out + ".cwd"), dir.path());
  EXPECT_EQ(split(qztest::readFile(out + ".env"), '\n'), environment);
  // The standard streams of the child lead to /dev/null and not to those of the test.
  EXPECT_EQ(qztest::readFile(out + ".stdio"), "/dev/null\n/dev/null\n/dev/null");
  EXPECT_EQ(split(qztest::readFile(out + ".session"), ' ').front(), std::to_string(::getsid(0)))
      << "a child that is followed stays in this session";
  EXPECT_EQ(qztest::readFile(out + ".fd"), "closed");

  // The settings can still be read after the child has ended.
  std::vector<std::string> stored;
  process.getProcessEnvironmentUtf8(stored);
  EXPECT_EQ(stored, environment);
  EXPECT_EQ(process.getWorkingDirectoryUtf8(), dir.path());
}

TEST(Process, EmptyEnvironmentAndFolderAreTheCallers) {
  qztest::ScopedTempDir dir;
  const std::string out = dir.file("report");
  // No environment is set on the process below, so even the role reaches the child by inheritance
  // alone.
  const InheritedRole role("procReport", {{"OUT", out}});
  ::setenv("QZTEST_ARG_MARK", "inherited", 1);
  qzProcess process;
  ASSERT_TRUE(process.startProcess(testProgram(), {}, false, qzProcess::Normal));
  ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
  ::unsetenv("QZTEST_ARG_MARK");
  // The leading line end makes the match begin at a variable name, not in the middle of another
  // entry.
  EXPECT_NE(qztest::readFile(out + ".env").find("\nQZTEST_ARG_MARK=inherited\n"),
            std::string::npos);
  char folder[PATH_MAX] = {};
  ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
  EXPECT_EQ(qztest::readFile(out + ".cwd"), folder);
}

TEST(Process, StatesFromStartToReset) {
  qzProcess process;
  EXPECT_EQ(process.getState(), qzProcess::Idle);
  // True before any start as well, so on its own it does not prove that a start was tried. Only
  // the state tells Idle from a refused start, which gives Stopped.
  EXPECT_TRUE(process.hasFailedToStart());
  EXPECT_TRUE(process.waitForFinished(0)) << "nothing started, nothing to wait for";
  EXPECT_EQ(process.getPid(), 0);
  EXPECT_EQ(process.getCurrentRamInUse(), 0u);

  ASSERT_TRUE(process.setProcessEnvironmentUtf8(roleEnvironment("procSleep", {{"MS", "20000"}})));
  // The child sleeps for 20 seconds, so it is certain to be running during the checks that follow.
  ASSERT_TRUE(process.startProcess(testProgram(), {}, false, qzProcess::Low));
  EXPECT_EQ(process.getState(), qzProcess::Running);
  EXPECT_FALSE(process.hasFailedToStart());
  EXPECT_GT(process.getPid(), 0);
  EXPECT_GT(process.getCurrentRamInUse(), 0u);
  EXPECT_FALSE(process.setWorkingSetMaxSize(1 << 20));
  // While a child runs, a second start, new settings and a reset are refused, so the record goes
  // on describing that child.
  EXPECT_FALSE(process.startProcess(testProgram(), {}, false, qzProcess::Inherit));
  EXPECT_FALSE(process.setWorkingDirectory("/"));
  EXPECT_FALSE(process.setProcessEnvironmentUtf8({}));
  EXPECT_FALSE(process.resetState());
  // A wait that runs out returns false and leaves the child running.
  EXPECT_FALSE(process.waitForFinished(1));

  // Taken now, because the process reports 0 once the child has ended.
  const pid_t pid = static_cast<pid_t>(process.getPid());
  process.killProcess();
  ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
  EXPECT_EQ(process.getState(), qzProcess::Stopped);
  // A kill through this object has a code of its own, not 128 + SIGKILL = 137, and does not count
  // as a crash.
  EXPECT_EQ(process.exitCode(), 65535);
  EXPECT_FALSE(process.hasCrashed());
  EXPECT_EQ(process.getPid(), 0);
  // Signal 0 only asks whether the process exists. An ended but unreaped child would still be
  // found, so the failure proves the reaping.
  EXPECT_EQ(::kill(pid, 0), -1) << "the child was reaped";

  // A reset clears state and exit code but keeps the program name; clearProcess drops the name and
  // the environment too.
  EXPECT_TRUE(process.resetState());
  EXPECT_EQ(process.getState(), qzProcess::Idle);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_TRUE(process.hasFailedToStart());
  EXPECT_EQ(process.getProgramUtf8(), testProgram()) << "a reset keeps what was started";
  process.clearProcess();
  EXPECT_EQ(process.getProgramUtf8(), "");
  // The entry put in beforehand shows that the getter replaces the contents and does not append.
  std::vector<std::string> environment{"x"};
  process.getProcessEnvironmentUtf8(environment);
  EXPECT_TRUE(environment.empty());
}

// An end by signal is given as 128 plus the signal number, on Linux 128 + 15 = 143 for SIGTERM and
// 128 + 6 = 134 for SIGABRT. Only the abort counts as a crash.
TEST(Process, EndsBySignalAreTold) {
  struct Case {
    const char* role;
    bool terminate;
    int exitCode;
    bool crashed;
  };
  const Case cases[] = {
      {"procSleep", true, 128 + SIGTERM, false},
      {"procAbort", false, 128 + SIGABRT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    qzProcess process;
    // MS is passed in both cases; procAbort does not read it.
    ASSERT_TRUE(process.setProcessEnvironmentUtf8(roleEnvironment(c.role, {{"MS", "20000"}})));
    ASSERT_TRUE(process.startProcess(testProgram(), {}, false, qzProcess::Inherit));
    if (c.terminate) process.terminateProcess();
    ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(process.exitCode(), c.exitCode);
    EXPECT_EQ(process.hasCrashed(), c.crashed);
  }
}

TEST(Process, RefusedStartIsLoggedAndReported) {
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  qztest::LogCapture log;
  qztest::ScopedTempDir dir;
  qzProcess process;
  EXPECT_FALSE(process.startProcess(dir.file("missing"), {}, true, qzProcess::Inherit));
  // A refused start leaves Stopped, not Idle, and the same object still accepts new settings and
  // another start without a reset.
  EXPECT_EQ(process.getState(), qzProcess::Stopped);
  EXPECT_TRUE(process.hasFailedToStart());
  // The number in the message is the system's error code, here that of a missing file.
  EXPECT_EQ(log.count("CreateProcessW return an error " + std::to_string(ENOENT)), 1);

  // A missing folder is accepted when set and only makes the start fail. The program itself
  // exists, so the folder is the only reason for the refusal.
  ASSERT_TRUE(process.setWorkingDirectory(dir.file("no-such-folder")));
  EXPECT_FALSE(process.startProcess("/bin/true", {}, false, qzProcess::Inherit));
  EXPECT_EQ(process.getState(), qzProcess::Stopped);
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, false);
}

TEST(Process, ProgramsAreFoundAsTheyAreNamed) {
  qztest::ScopedTempDir dir;
  // Only "tool.exe" exists: resolving "tool" starts it directly.
  const std::string tool = dir.file("tool");
  // The link leads to this test program, so the child can play its role while its command line
  // still shows the name it was started by.
  ASSERT_EQ(::symlink(testProgram().c_str(), (tool + ".exe").c_str()), 0);
  const std::string out = dir.file("report");
  qzProcess process;
  ASSERT_TRUE(process.setProcessEnvironmentUtf8(roleEnvironment("procReport", {{"OUT", out}})));
  // Without resolving, the name is used exactly as given and nothing by that name exists. The next
  // start differs in that flag and succeeds on the same object.
  EXPECT_FALSE(process.startProcess(tool, {}, false, qzProcess::Inherit));
  ASSERT_TRUE(process.startProcess(tool, {"x"}, true, qzProcess::High));
  ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
  EXPECT_EQ(split(qztest::readFile(out + ".cmdline"), '\0'),
            (std::vector<std::string>{tool + ".exe", "x"}));

  // Scripts run by their own interpreter line, not through a shell of ours;
  // bare names are looked for on the search path.
  const std::string script = dir.file("script.sh");
  qztest::writeFile(script, "#!/bin/sh\nexit 7\n");
  // The script needs the execute permission, since it is started directly as a program.
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  EXPECT_EQ(qzProcess::ExecUtf8(script, {}, "", true, kTimeoutMs, nullptr), 7);
  EXPECT_EQ(qzProcess::ExecUtf8("true", {}, "", false, kTimeoutMs, nullptr), 0);
  EXPECT_EQ(qzProcess::ExecUtf8("false", {}, "", true, kTimeoutMs, nullptr), 1);
}

TEST(Process, ExecGivesTheExitCodeOrWhatWentWrong) {
  // The text is written only when something went wrong, so it has to survive the successful run
  // that follows.
  std::string error = "untouched";
  EXPECT_EQ(qzProcess::ExecUtf8("/bin/sh", {"-c", "exit 0"}, "", false, kTimeoutMs, &error), 0);
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(qzProcess::ExecUtf8("/bin/sh", {"-c", "exit 3"}, "", false, kTimeoutMs, &error), 3);
  EXPECT_EQ(error, "process return an error");
  // A program that could not be started gives -1, which no exit status of a real child can be, as
  // those run from 0 to 255.
  EXPECT_EQ(qzProcess::ExecUtf8("/no/such/program", {}, "", true, kTimeoutMs, &error), -1);
  EXPECT_EQ(error, "Fail to start process");
  // The shell replaces $$ by its own process number, so the started child itself dies by the
  // signal: 128 + 11 = 139 on Linux.
  EXPECT_EQ(qzProcess::ExecUtf8("/bin/sh", {"-c", "kill -SEGV $$"}, "", false, kTimeoutMs, &error),
            128 + SIGSEGV);
  EXPECT_EQ(error, "process return an error");
  EXPECT_EQ(qzProcess::ExecUtf8("/bin/sh", {"-c", "exit 3"}, "", false, kTimeoutMs, nullptr), 3);
  qztest::ScopedTempDir dir;
  // The shell compares its folder itself and reports the answer as its exit code, 0 for a match.
  EXPECT_EQ(qzProcess::ExecUtf8("/bin/sh", {"-c", "test \"$PWD\" = '" + dir.path() + "'"},
                                dir.path(), false, kTimeoutMs, nullptr),
            0);
  EXPECT_TRUE(noChildLeft());
}

// A caller that ignores SIGCHLD lets the kernel reap its children and drop
// their status: that is told as such, never read as a success.
TEST(Process, AnIgnoredChildSignalGivesAnUnknownStatus) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // With SIGCHLD ignored, a later wait finds no child and no status. The setting holds for the
  // whole process, so the results are gathered first and checked after the old action is back.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  std::string error;
  const int result =
      qzProcess::ExecUtf8("/bin/sh", {"-c", "exit 0"}, "", false, kTimeoutMs, &error);
  qzProcess process;
  // An exit code of 3 is lost just like the 0 above; both must come out as unknown.
  const bool started = process.startProcess("/bin/sh", {"-c", "exit 3"}, false, qzProcess::Inherit);
  const bool finished = process.waitForFinished(kTimeoutMs);
  // A child ended by killProcess is known to have been killed all the same.
  qzProcess killed;
  const bool killedStarted = killed.startProcess("/bin/sleep", {"10"}, false, qzProcess::Inherit);
  killed.killProcess();
  const bool killedFinished = killed.waitForFinished(kTimeoutMs);
  ::sigaction(SIGCHLD, &previous, nullptr);

  EXPECT_EQ(result, qzProcess::kUnknownExitCode);
  EXPECT_EQ(error, "process exit status unknown");
  EXPECT_TRUE(started && finished);
  EXPECT_EQ(process.getState(), qzProcess::Stopped);
  EXPECT_EQ(process.exitCode(), qzProcess::kUnknownExitCode);
  EXPECT_FALSE(process.hasCrashed());
  EXPECT_TRUE(killedStarted && killedFinished);
  // The object remembers its own kill, so this code does not depend on a status from the kernel.
  EXPECT_EQ(killed.exitCode(), qzProcess::kKilledExitCode);
}

TEST(Process, ExecEndsAChildThatOutlivesItsTime) {
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  // A timeout gives -2, apart from the -1 of a failed start. The child would sleep for 5 seconds
  // but is allowed 200 ms.
  EXPECT_EQ(qzProcess::ExecUtf8("sleep", {"5"}, "", false, 200, &error), -2);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, "timeout");
  // The five seconds of the child are not waited for.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  EXPECT_TRUE(noChildLeft()) << "the child is gone, not left running or unreaped";
}

TEST(Process, DetachedChildrenRunOnAndAreReaped) {
  qztest::ScopedTempDir dir;
  const std::string out = dir.file("report");
  {
    // The block ends the role right after the start; the running child keeps the copy it was
    // given.
    const InheritedRole role("procReport", {{"OUT", out}});
    EXPECT_TRUE(qzProcess::StartDetachedUtf8(testProgram(), {"one"}, dir.path(), false));
  }
  // The start returns without waiting and leaves no object to wait on, so the marker file is the
  // only sign that the report is complete.
  ASSERT_TRUE(waitForFile(out + ".done"));
  EXPECT_EQ(split(qztest::readFile(out + ".cmdline"), '\0'),
            (std::vector<std::string>{testProgram(), "one"}));
  EXPECT_EQ(qztest::readFile(out + ".cwd"), dir.path());
  const std::vector<std::string> session = split(qztest::readFile(out + ".session"), ' ');
  // Both entries are indexed next, so a damaged report has to stop the test here.
  ASSERT_EQ(session.size(), 2u);
  EXPECT_EQ(session[0], session[1]) << "a detached child leads a session of its own";
  EXPECT_NE(session[0], std::to_string(::getsid(0)));

  // A command line: the program's own folder becomes the working folder.
  const std::string out2 = dir.file("report2");
  {
    const InheritedRole role("procReport", {{"OUT", out2}});
    // The program is quoted because its path may contain blanks. The quoted second argument has to
    // arrive as one piece without its quotes.
    EXPECT_TRUE(qzProcess::StartDetachedUtf8("\"" + testProgram() + "\" two \"and three\""));
    // A line that cannot be split and a program that does not exist both have to be reported by
    // the call itself.
    EXPECT_FALSE(qzProcess::StartDetachedUtf8("bad\"line"));
    EXPECT_FALSE(qzProcess::StartDetachedUtf8(dir.file("missing")));
  }
  ASSERT_TRUE(waitForFile(out2 + ".done"));
  EXPECT_EQ(split(qztest::readFile(out2 + ".cmdline"), '\0'),
            (std::vector<std::string>{testProgram(), "two", "and three"}));
  // The path comes from /proc and is absolute, so a slash is there to cut at.
  std::string folder = testProgram().substr(0, testProgram().rfind('/'));
  EXPECT_EQ(qztest::readFile(out2 + ".cwd"), folder);

  // The marker is written before the child exits, so the child may still be there for a moment and
  // the check has to be repeated.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!noChildLeft() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(noChildLeft()) << "nobody waited for the detached children";
}

TEST(Process, LettingGoNeverStopsTheChild) {
  pid_t pid = 0;
  {
    qzProcess process;
    ASSERT_TRUE(process.setProcessEnvironmentUtf8(roleEnvironment("procSleep", {{"MS", "20000"}})));
    ASSERT_TRUE(process.startProcess(testProgram(), {}, false, qzProcess::Inherit));
    // Kept aside because the record forgets the number when it is cleared, and the test must end
    // the child itself.
    pid = static_cast<pid_t>(process.getPid());
    process.clearProcess();
    EXPECT_EQ(process.getState(), qzProcess::Idle);
    EXPECT_EQ(process.getPid(), 0);
  }
  // Both clearing the record and destroying it are behind us here, and the 20 seconds of sleep are
  // far from over.
  EXPECT_EQ(::kill(pid, 0), 0) << "still running";
  ::kill(pid, SIGKILL);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!noChildLeft() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(noChildLeft());
}

TEST(Process, CurrentProcessIsDescribed) {
  qzProcess self;
  ASSERT_TRUE(qzProcess::GetCurrentProcess(self));
  EXPECT_EQ(self.getState(), qzProcess::Running);
  EXPECT_FALSE(self.hasFailedToStart());
  EXPECT_EQ(self.getProgramUtf8(), testProgram());
  // Unlike the list given to a start, this one includes the program name as its first entry.
  EXPECT_EQ(self.getArgumentsUtf8(), split(qztest::readFile("/proc/self/cmdline"), '\0'));
  char folder[PATH_MAX] = {};
  ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
  EXPECT_EQ(self.getWorkingDirectoryUtf8(), folder);
  std::vector<std::string> environment;
  self.getProcessEnvironmentUtf8(environment);
  // Only the number of entries is compared with the live environment, not their text.
  std::size_t count = 0;
  for (char** entry = environ; *entry; ++entry) ++count;
  EXPECT_EQ(environment.size(), count);
  EXPECT_FALSE(self.waitForFinished(kTimeoutMs)) << "cannot wait for oneself";
  EXPECT_GT(self.getCurrentRamInUse(), 0u);
  EXPECT_FALSE(qzProcess::GetCurrentProcess(self)) << "a running record is not overwritten";

  qzProcess child;
  ASSERT_TRUE(child.setProcessEnvironmentUtf8(roleEnvironment("procSleep", {{"MS", "20000"}})));
  ASSERT_TRUE(child.startProcess(testProgram(), {}, false, qzProcess::Inherit));
  // A record that follows a child is refused as well, so the child is not lost from it.
  EXPECT_FALSE(qzProcess::GetCurrentProcess(child));
  // Ends the sleeper, which would otherwise outlive the test.
  child.killProcess();
}

// Starts a watcher of its own and ends as soon as the watcher has seen it.
QZTEST_CHILD_ROLE(procMiddle) {
  const std::string out = qztest::ChildArgument("OUT");
  ::setenv("QZTEST_CHILD_ROLE", "procWatchParent", 1);
  // The watcher inherits this environment, in which only the role was replaced, so it finds the
  // same OUT. Exit codes 1 and 2 tell a failed start from a watcher that never got ready.
  if (!qzProcess::StartDetachedUtf8(testProgram(), {}, "", false)) return 1;
  // Staying until the marker appears keeps this process the watcher's parent while it is being
  // described; an orphan would be given another parent.
  return waitForFile(out + ".ready") ? 0 : 2;
}

// Describes its parent, then follows it to its end; the marker OUT.done
// comes last, as the result file is seen before its bytes are written.
QZTEST_CHILD_ROLE(procWatchParent) {
  const std::string out = qztest::ChildArgument("OUT");
  qzProcess parent;
  // Must come before the .ready marker, as the parent ends once it sees that file.
  qzProcess::GetParentProcess(parent);
  // Noted before the wait, which turns the state into Stopped.
  const bool running = parent.getState() == qzProcess::Running;
  qztest::writeFile(out + ".parent",
                    std::to_string(parent.getPid()) + "\n" + parent.getProgramUtf8());
  qztest::writeFile(out + ".ready", "");
  const bool ended = parent.waitForFinished(kTimeoutMs);
  qztest::writeFile(out + ".result", running && ended && parent.exitCode() == 0 &&
                                             parent.getState() == qzProcess::Stopped
                                         ? "ended"
                                         : "not followed");
  qztest::writeFile(out + ".done", "");
  return 0;
}

TEST(Process, ParentIsDescribedAndFollowedToItsEnd) {
  qztest::ScopedTempDir dir;
  const std::string out = dir.file("watch");
  qzProcess middle;
  ASSERT_TRUE(middle.setProcessEnvironmentUtf8(roleEnvironment("procMiddle", {{"OUT", out}})));
  ASSERT_TRUE(middle.startProcess(testProgram(), {}, false, qzProcess::Inherit));
  // Read while the child is still recorded as running; after the wait the number would be 0.
  const std::string middlePid = std::to_string(middle.getPid());
  ASSERT_TRUE(middle.waitForFinished(kTimeoutMs));
  EXPECT_EQ(middle.exitCode(), 0);
  // No separate wait is needed: the exit code 0 means that .ready was seen, and .parent is written
  // before it.
  EXPECT_EQ(qztest::readFile(out + ".parent"), middlePid + "\n" + testProgram());
  // The result comes after the middle process has ended, so it needs a wait of its own.
  ASSERT_TRUE(waitForFile(out + ".done"));
  EXPECT_EQ(qztest::readFile(out + ".result"), "ended");

  qzProcess parent;
  qzProcess::GetParentProcess(parent);
  EXPECT_EQ(parent.getState(), qzProcess::Running);
  EXPECT_EQ(parent.getPid(), ::getppid());
  // The record of a parent gives its program and number but leaves the arguments empty.
  EXPECT_TRUE(parent.getArgumentsUtf8().empty());
  // The parent of this test is still alive, so a wait of 1 ms has to run out.
  EXPECT_FALSE(parent.waitForFinished(1));
}

} // namespace
