/*
 * Starts and follows child processes, and can also describe the current process or its parent
 * through the same object. A start works out the program path, spawns the child and marks the
 * object as running. No thread or signal handler watches the child here: refresh is what notices
 * an end and records the exit code, so the queries for state, exit code and crash call it first.
 * Dropping a handle never ends the process; a child not yet reaped goes to the background reaper
 * instead.
 */
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>

#include "qzChildReaper.h"
#include "qzProcFiles.h"
#include "qzSystemCritical.h"

#include <utf8.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace qz {

// At most one of child and processFd is set, because letGo runs before either gets a new value.
// GetCurrentProcess leaves the object running with neither: refresh then changes nothing and
// waitForFinished returns false at once.
struct qzProcess::Private {
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::string workingFolder;
  std::string program;
  ProcessState state = Idle;
  // The handle is one of two kinds: a child of ours, followed and reaped
  // with waitpid, or another process (the parent), followed through a
  // process descriptor that becomes readable when it ends.
  pid_t child = -1;
  int processFd = -1;
  std::uint32_t processId = 0;
  std::uint32_t threadId = 0;
  int exitCode = 0;
  bool crashed = false;
  bool started = false;
  // Set only when our SIGKILL was delivered, so that refresh can tell it from one sent by somebody
  // else.
  bool killed = false;
  // A detached start leads a session of its own, so that the terminal or
  // process group this process belongs to does not end it with us.
  bool ownSession = false;

  bool holdsHandle() const { return child > 0 || processFd >= 0; }
};

namespace {

constexpr std::uint32_t kPollMs = 100;
constexpr std::uint32_t kKillGraceMs = 1000;
constexpr int kNiceStep = 5;

// Signals that a program normally gets through its own failure. An end by SIGTERM or SIGKILL is a
// request from outside and does not count as a crash.
bool isFaultSignal(int signal) {
  switch (signal) {
  case SIGSEGV:
  case SIGBUS:
  case SIGILL:
  case SIGFPE:
  case SIGABRT:
  case SIGSYS:
  case SIGTRAP:
    return true;
  default:
    return false;
  }
}

// Gives -1 on failure, for instance on a kernel without this call, and the tests for processFd >=
// 0 then see no handle. The kernel makes the descriptor close-on-exec by itself.
int openProcessFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The program path as the child will be started with. A relative path with
// a folder in it means the caller's folder, even though the child changes
// to its own working folder before the program is looked up.
std::string programPath(const std::string& program, bool resolve) {
  // An existing file wins, then the same path with ".exe". If neither exists the name falls
  // through, so a bare one can still be found on the search path.
  if (resolve) {
    const std::string absolute = qzDirUtils::GetAbsolutePathUtf8(program);
    if (!absolute.empty() && qzDirUtils::FileExistsUtf8(absolute)) return absolute;
    if (!absolute.empty() && qzDirUtils::FileExistsUtf8(absolute + ".exe"))
      return absolute + ".exe";
  }
  // "sub/tool" becomes absolute, while "tool" stays bare for the search path. Looking for the
  // slash first also keeps front() from being called on an empty string.
  if (program.find('/') != std::string::npos && program.front() != '/') {
    const std::string absolute = qzDirUtils::GetAbsolutePathUtf8(program);
    if (!absolute.empty()) return absolute;
  }
  return program;
}

// The result points into the given strings, so they must stay alive and unchanged until the spawn
// has returned. The null at the end is how the system finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Spawns with standard streams on /dev/null, no other descriptor, default
// signal handling and an empty signal mask, in a new session when asked.
// 0 or the error number.
int spawn(pid_t& pid, const std::string& path, std::vector<std::string>& argv,
          std::vector<std::string>* environment, const std::string& folder, bool ownSession) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The actions run in the child in the order they are added: the three standard streams are
  // replaced first, then everything from descriptor 3 upwards is closed.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A blocked signal stays blocked and an ignored one stays ignored across the start of a new
  // program. Without both resets a child could be deaf to SIGTERM because of a setting in this
  // process.
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  // The handling of these two signals cannot be changed, so they are left out of the set.
  sigdelset(&signals, SIGKILL);
  sigdelset(&signals, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            (ownSession ? POSIX_SPAWN_SETSID : 0));

  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> environmentPointers;
  // The pointer list is declared outside this condition because envp refers to it during the
  // spawn. Without a list of its own the child gets this process's environment.
  if (environment) environmentPointers = pointers(*environment);
  char* const* envp = environment ? environmentPointers.data() : environ;
  // Without a folder in it the program is looked for on the search path.
  const int error =
      path.find('/') == std::string::npos
          ? posix_spawnp(&pid, path.c_str(), &actions, &attributes, argvPointers.data(), envp)
          : posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPointers.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void applyPriority(pid_t pid, qzProcess::ProcessPriority priority) {
  // The values are absolute and a lower one means a higher priority: Low is 5, Normal 0 and High
  // -5. For a caller running at 5, Normal is therefore already a raise. Inherit takes the default
  // branch and touches nothing.
  int nice = 0;
  switch (priority) {
  case qzProcess::Low:
    nice = kNiceStep;
    break;
  case qzProcess::Normal:
    nice = 0;
    break;
  case qzProcess::High:
    nice = -kNiceStep;
    break;
  default:
    return;
  }
  // Raising needs privilege; without it the child keeps the caller's.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
}

} // namespace

qzProcess::qzProcess() : mPrivate(std::make_unique<Private>()) {}

qzProcess::~qzProcess() {
  // Reaps a child that has already ended, so that letGo passes on only one that has not. The
  // destructor does not kill: a running child goes on without the object.
  refresh();
  letGo();
}

void qzProcess::refresh() {
  Private& d = *mPrivate;
  if (d.state != Running) return;
  if (d.child > 0) {
    int status = 0;
    // WNOHANG makes this a look, not a wait: 0 means the child still runs. An interrupted call is
    // treated the same way and the next refresh asks again.
    const pid_t result = ::waitpid(d.child, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) return;
    d.crashed = false;
    d.exitCode = 0;
    if (result == d.child && WIFEXITED(status)) {
      d.exitCode = WEXITSTATUS(status);
    } else if (result == d.child && WIFSIGNALED(status)) {
      const int signal = WTERMSIG(status);
      if (d.killed && signal == SIGKILL) {
        d.exitCode = kKilledExitCode;
      } else {
        // The usual shell convention: SIGSEGV is 11, giving 139 and a crash, while SIGTERM is 15,
        // giving 143 and no crash. A SIGKILL that was not ours gives 137.
        d.exitCode = 128 + signal;
        d.crashed = isFaultSignal(signal);
      }
    } else {
      // ECHILD: the caller ignores SIGCHLD, so the kernel reaped the child
      // and dropped its status. It has ended, but nothing says how, unless
      // our SIGKILL reached it: without zombies a delivered kill means the
      // child was still alive, and nothing survives that signal.
      d.exitCode = d.killed ? kKilledExitCode : kUnknownExitCode;
    }
    // Once reaped, the id may be given to another process. Forgetting it here keeps killProcess
    // and terminateProcess from signalling a stranger.
    d.child = -1;
  } else if (d.processFd >= 0) {
    pollfd ended{d.processFd, POLLIN, 0};
    // The zero time-out only looks. An error is taken as "still running", like no event. The
    // descriptor tells that the process ended but not how, so the exit code is set to 0.
    if (::poll(&ended, 1, 0) <= 0) return;
    ::close(d.processFd);
    d.processFd = -1;
    d.crashed = false;
    d.exitCode = 0;
  } else {
    return;
  }
  d.processId = 0;
  d.state = Stopped;
}

// Gives up the handle without touching the state, so a caller that keeps using the object must set
// the state itself; otherwise it could stay running with nothing to follow.
void qzProcess::letGo() {
  Private& d = *mPrivate;
  if (d.child > 0) impl::qzChildReaper::Adopt(d.child);
  if (d.processFd >= 0) ::close(d.processFd);
  d.child = -1;
  d.processFd = -1;
}

bool qzProcess::startProcess(const std::string& program, const std::vector<std::string>& arguments,
                             bool resolve, ProcessPriority priority) {
  // Without this look, a child that has ended unnoticed would still count as running and block the
  // new start.
  refresh();
  Private& d = *mPrivate;
  if (d.state == Running) return false;
  letGo();
  // The old result is wiped before the attempt, so after a failed spawn the object reads as
  // stopped and not started.
  d.state = Stopped;
  d.exitCode = 0;
  d.crashed = false;
  d.started = false;
  d.killed = false;
  d.program = program;
  d.arguments = arguments;

  const std::string path = programPath(program, resolve);
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  // The program path takes the place of argument zero: "tool" with the argument "-v" is passed as
  // "tool", "-v".
  argv.push_back(path);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string folder =
      d.workingFolder.empty() ? std::string() : qzDirUtils::GetAbsolutePathUtf8(d.workingFolder);
  std::vector<std::string> environment = d.environment;

  pid_t pid = -1;
  // An empty path is reported as a missing file without spawning. An empty stored environment
  // passes null, so the child inherits ours; a child with no variables at all cannot be asked for
  // this way.
  const int error =
      path.empty() ? ENOENT
                   : spawn(pid, path, argv, d.environment.empty() ? nullptr : &environment, folder,
                           d.ownSession);
  if (error != 0) {
    qzLogObject(DEBUG, "", qzLog::editPtr()) << "CreateProcessW return an error " << error;
    return false;
  }
  // The child is already running at this point, so its first moments pass at the caller's
  // priority.
  applyPriority(pid, priority);
  d.started = true;
  d.state = Running;
  d.child = pid;
  d.processId = static_cast<std::uint32_t>(pid);
  // On Linux the main thread's id equals the process id.
  d.threadId = static_cast<std::uint32_t>(pid);
  qzThread::msleep(10);
  return true;
}

// Checks in steps of at most 100 ms. With a time-out of 250 and exact sleeps the pauses are 100,
// 100, 50 and then 1, because the time counts as expired only above 250.
bool qzProcess::waitForFinished(std::uint32_t timeoutMs) {
  Private& d = *mPrivate;
  if (d.state == Running && !d.holdsHandle()) return false;
  const std::int64_t start = qzSystemUtils::GetTimeBaseMs();
  for (;;) {
    refresh();
    const std::int64_t elapsed = qzSystemUtils::GetTimeBaseMs() - start;
    const bool expired = timeoutMs != kInfinite && elapsed > static_cast<std::int64_t>(timeoutMs);
    // The state was refreshed just before, so an end seen in the last round wins over the
    // time-out, and a time-out of 0 still reports a process that has already ended.
    if (expired || d.state != Running) return d.state != Running;
    std::int64_t pause = kPollMs;
    if (timeoutMs != kInfinite) pause = std::min<std::int64_t>(pause, timeoutMs - elapsed);
    // At the exact limit the remaining time is 0; the minimum of 1 ms avoids a round without any
    // sleep.
    qzThread::msleep(static_cast<std::uint32_t>(std::max<std::int64_t>(pause, 1)));
  }
}

// Also 0 while the process runs or before a start, so the state is needed to tell that from
// success.
int qzProcess::exitCode() {
  refresh();
  return mPrivate->exitCode;
}

qzProcess::ProcessState qzProcess::getState() {
  refresh();
  return mPrivate->state;
}

bool qzProcess::hasCrashed() {
  refresh();
  return mPrivate->crashed;
}

// Also true before the first start and after resetState or clearProcess, since only a successful
// start or a description of a living process sets the flag.
bool qzProcess::hasFailedToStart() {
  refresh();
  return !mPrivate->started;
}

// Acts on a child only and does not wait: the state stays running until a later refresh reaps the
// child.
void qzProcess::killProcess() {
  Private& d = *mPrivate;
  // Until it is reaped the child keeps its id, so the signal cannot reach
  // another process that took the id over.
  if (d.child > 0 && ::kill(d.child, SIGKILL) == 0) d.killed = true;
}

void qzProcess::terminateProcess() {
  Private& d = *mPrivate;
  // The id is 0 once an end has been noticed. A request through the process descriptor reaches the
  // process it was opened for, even if the id was reused. SIGTERM can be handled or ignored, so
  // the process may live on.
  if (d.processId == 0) return;
  if (d.child > 0)
    ::kill(d.child, SIGTERM);
  else if (d.processFd >= 0)
    ::syscall(SYS_pidfd_send_signal, d.processFd, SIGTERM, nullptr, 0);
}

// Works on a running process too, which is released and not ended. It also forgets the program,
// arguments, folder and environment, which resetState keeps for another start.
void qzProcess::clearProcess() {
  Private& d = *mPrivate;
  letGo();
  d.environment.clear();
  d.arguments.clear();
  d.workingFolder.clear();
  d.program.clear();
  d.state = Idle;
  d.processId = 0;
  d.threadId = 0;
  d.exitCode = 0;
  d.crashed = false;
  d.started = false;
  d.killed = false;
}

bool qzProcess::resetState() {
  refresh();
  Private& d = *mPrivate;
  // Resetting a running object would keep its handle but lose the state by which refresh follows
  // it.
  if (d.state == Running) return false;
  d.state = Idle;
  d.exitCode = 0;
  d.crashed = false;
  d.started = false;
  d.killed = false;
  return true;
}

std::int64_t qzProcess::getPid() const {
  const Private& d = *mPrivate;
  // 0 after a noticed end, and also for an object filled by GetCurrentProcess, which has no
  // handle.
  return d.holdsHandle() ? static_cast<std::int64_t>(d.processId) : 0;
}

std::uint64_t qzProcess::getCurrentRamInUse() const {
  const Private& d = *mPrivate;
  if (d.state != Running) return 0;
  // The object filled by GetCurrentProcess has no handle and is read through /proc/self. A child
  // that ended but is not yet reaped has no memory lines in its status file and gives 0.
  const std::string folder =
      d.holdsHandle() ? "/proc/" + std::to_string(d.processId) : std::string("/proc/self");
  return impl::ProcStatusPrivateBytes(impl::ReadWholeFile(folder + "/status"));
}

bool qzProcess::setWorkingSetMaxSize(std::uint64_t) { return false; }

bool qzProcess::setWorkingDirectory(const std::string& folder) {
  refresh();
  // Refusing while running keeps the stored folder equal to the one the child was started with;
  // the same holds for the environment below.
  if (mPrivate->state == Running) return false;
  mPrivate->workingFolder = folder;
  return true;
}

bool qzProcess::setProcessEnvironmentUtf8(const std::vector<std::string>& environment) {
  refresh();
  if (mPrivate->state == Running) return false;
  mPrivate->environment = environment;
  return true;
}

const std::string& qzProcess::getWorkingDirectoryUtf8() const { return mPrivate->workingFolder; }

const std::string& qzProcess::getProgramUtf8() const { return mPrivate->program; }

const std::vector<std::string>& qzProcess::getArgumentsUtf8() const { return mPrivate->arguments; }

void qzProcess::getProcessEnvironmentUtf8(std::vector<std::string>& environment) const {
  environment = mPrivate->environment;
}

int qzProcess::ExecUtf8(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& workingFolder, bool resolve, std::uint32_t timeoutMs,
                        std::string* error) {
  // A failed start gives -1 and a time-out -2, which a child's own code of 0 to 255 cannot be
  // mistaken for. On success the error text is left as it was.
  qzProcess process;
  process.setWorkingDirectory(workingFolder);
  if (!process.startProcess(program, arguments, resolve, Inherit)) {
    if (error) *error = "Fail to start process";
    return -1;
  }
  if (!process.waitForFinished(timeoutMs)) {
    if (error) *error = "timeout";
    process.killProcess();
    // A killed child is gone within moments; one that is not is reaped in
    // the background.
    process.waitForFinished(kKillGraceMs);
    process.clearProcess();
    return -2;
  }
  const int code = process.exitCode();
  if (code == kUnknownExitCode) {
    if (error) *error = "process exit status unknown";
    return code;
  }
  if (code == 0 && process.hasCrashed()) {
    if (error) *error = "process has crashed";
    return -3;
  }
  if (code != 0 && error) *error = "process return an error";
  return code;
}

bool qzProcess::StartDetachedUtf8(const std::string& commandLine) {
  std::string program;
  std::vector<std::string> arguments;
  if (!SplitCommandLine(commandLine, program, arguments)) return false;
  // The program's own folder becomes the working folder, so the path is made absolute before it is
  // split.
  program = qzDirUtils::GetAbsolutePathUtf8(program);
  std::string folder, file;
  qzDirUtils::SplitFolderFilename(program, folder, file);
  return StartDetachedUtf8(program, arguments, folder, true);
}

bool qzProcess::StartDetachedUtf8(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& workingFolder, bool resolve) {
  qzProcess process;
  process.setWorkingDirectory(workingFolder);
  // Must be set before the start, which reads it. When the local object goes at the end of this
  // function, the child passes to the reaper and keeps running.
  process.mPrivate->ownSession = true;
  process.startProcess(program, arguments, resolve, Inherit);
  return !process.hasFailedToStart();
}

// Splits at blanks outside quotes: run "a b" c gives the program run and the arguments "a b" and
// "c". A quote inside a bare word makes the whole line invalid, while an empty pair of quotes
// makes an empty token.
bool qzProcess::SplitCommandLine(const std::string& commandLine, std::string& program,
                                 std::vector<std::string>& arguments) {
  program.clear();
  arguments.clear();
  const auto invalid = [&] {
    program.clear();
    arguments.clear();
    impl::LogSystemCritical("Invalid command line : " + commandLine);
    return false;
  };
  // utf8::next throws on malformed text, so the whole line is checked before the loop.
  if (commandLine.empty() || !utf8::is_valid(commandLine.begin(), commandLine.end()))
    return invalid();

  enum { Between, Bare, Quoted } state = Between;
  std::vector<std::string> tokens;
  std::string token;
  std::uint32_t previous = 0;
  const auto endToken = [&] {
    tokens.push_back(std::move(token));
    // A moved-from string has no specified content, so it is cleared before the next token.
    token.clear();
    state = Between;
  };
  for (auto it = commandLine.begin(); it != commandLine.end();) {
    // Remembering where the character began lets its original bytes be copied without encoding it
    // again.
    const auto start = it;
    const std::uint32_t codePoint = utf8::next(it, commandLine.end());
    const bool blank = codePoint == ' ' || codePoint == '\t';
    const bool quote = codePoint == '"';
    switch (state) {
    case Between:
      if (quote) {
        state = Quoted;
      } else if (!blank) {
        state = Bare;
        token.assign(start, it);
      }
      break;
    case Bare:
      if (quote) return invalid();
      if (blank)
        endToken();
      else
        token.append(start, it);
      break;
    case Quoted:
      // A quote after a backslash belongs to the token, and the backslash stays in the text as
      // well.
      if (quote && previous != '\\')
        endToken();
      else
        token.append(start, it);
      break;
    }
    previous = codePoint;
  }
  // Ends a last bare word, and also accepts a quoted token whose closing quote never came.
  if (state != Between) tokens.push_back(std::move(token));
  if (!tokens.empty()) {
    program = tokens.front();
    arguments.assign(tokens.begin() + 1, tokens.end());
  }
  return !program.empty();
}

bool qzProcess::GetCurrentProcess(qzProcess& process) {
  process.refresh();
  Private& d = *process.mPrivate;
  if (d.state == Running) return false;
  // Both values are read before anything is overwritten, so a failure here leaves the object's
  // description as it was.
  const std::string program = impl::ReadLinkTarget("/proc/self/exe");
  const std::string folder = qzDirUtils::GetCurrentWorkingDirUtf8();
  if (program.empty() || folder.empty()) return false;
  process.letGo();
  d.environment.clear();
  for (char** entry = environ; entry && *entry; ++entry) d.environment.emplace_back(*entry);
  // Linux keeps the arguments as the vector the program received.
  d.arguments = impl::SplitProcCommandLine(impl::ReadWholeFile("/proc/self/cmdline"));
  d.workingFolder = folder;
  d.program = program;
  d.state = Running;
  d.processId = static_cast<std::uint32_t>(::getpid());
  d.threadId = d.processId;
  d.exitCode = 0;
  d.crashed = false;
  d.started = true;
  d.killed = false;
  return true;
}

void qzProcess::GetParentProcess(qzProcess& process) {
  Private& d = *process.mPrivate;
  // A child followed so far is released even if it still runs; there is no refusal as in
  // GetCurrentProcess.
  process.letGo();
  d.state = Stopped;
  d.exitCode = 0;
  d.crashed = false;
  d.started = false;
  d.killed = false;
  d.processId = 0;
  const pid_t parent = ::getppid();
  // The id is 0 when the parent lives outside this process's PID namespace; the object then stays
  // stopped.
  if (parent <= 0) return;
  d.processFd = openProcessFd(parent);
  // The parent may have ended before its descriptor was opened, leaving
  // this process to another parent.
  if (d.processFd >= 0 && ::getppid() != parent) {
    ::close(d.processFd);
    d.processFd = -1;
  }
  d.processId = static_cast<std::uint32_t>(parent);
  // Empty when the link cannot be read, for instance for a parent of another user.
  d.program = impl::ReadLinkTarget("/proc/" + std::to_string(parent) + "/exe");
  d.arguments.clear();
  d.threadId = 0;
  d.started = true;
  d.state = Running;
}

std::string qzProcess::ProcessPriorityToString(ProcessPriority priority) {
  switch (priority) {
  case Low:
    return "Low";
  case Normal:
    return "Normal";
  case High:
    return "High";
  case Inherit:
    return "Inherit";
  }
  // Reached only by a value outside the enumeration.
  return "Unknown";
}

} // namespace qz
