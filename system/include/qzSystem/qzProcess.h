#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

/// Starts another program, follows it until it ends, reads its exit code
/// and stops it; also describes the current process and its parent. The
/// statics run a program to completion with a time limit, start one that
/// runs on its own, and split a command line.
///
/// A program is started from an argument vector, never through a shell, so
/// every argument reaches it byte for byte and none can change what runs.
/// The child gets the standard streams only, each on /dev/null, starts with
/// default signal handling, and inherits no other descriptor. A child that
/// nobody waits for any more (detached, or its object cleared or destroyed
/// while it runs) keeps running and is reaped in the background.
///
/// Exit codes: what the child passed to exit; 65535 after killProcess; 128
/// plus the signal number for a child ended by a signal, with the crashed
/// flag set when that signal reports a fault (segmentation, bus, illegal
/// instruction, arithmetic, abort, bad system call, trap).
///
/// All texts are UTF-8. A process object is used by one thread at a time;
/// nothing in it is locked.
class QZSYSTEM_EXPORT qzProcess {
public:
  enum ProcessState : std::int32_t {
    Idle = 0,    // new, cleared or reset
    Running = 1, // started and not yet seen to end, or a described process
    Stopped = 2, // being started, start refused, or ended
  };
  /// Scheduling priority of a child: Low and High are a nice value of 5
  /// below and above the normal 0 (raising needs the privilege to do so,
  /// else the child keeps the caller's); Inherit, or any other value, keeps
  /// the caller's.
  enum ProcessPriority : std::int32_t { Low = 0, Normal = 1, High = 2, Inherit = 3 };

  /// The exit code that killProcess leaves.
  static constexpr int kKilledExitCode = 0xFFFF;
  /// The exit code of a child whose end was seen but whose status is lost:
  /// the caller ignores SIGCHLD, and the kernel then reaps children itself.
  static constexpr int kUnknownExitCode = -4;
  /// waitForFinished's time-out that never expires.
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

  qzProcess();
  /// Notices an end once and lets go of the child; never stops it.
  virtual ~qzProcess();
  qzProcess(const qzProcess&) = delete;
  qzProcess& operator=(const qzProcess&) = delete;

  /// Starts program with arguments (without the program) in the working
  /// folder and environment set before. With resolve, the program made
  /// absolute is used when it exists, else that path with ".exe" when that
  /// exists, else the program as given; a program without "/" is looked for
  /// on the search path. False when a child still runs or the system refuses
  /// the start (a DEBUG line gives the error number).
  bool startProcess(const std::string& program, const std::vector<std::string>& arguments,
                    bool resolve, ProcessPriority priority);

  /// True once the child no longer runs (at once when nothing was started);
  /// false when timeoutMs ran out, and at once for a described process that
  /// cannot be followed. Polls, sleeping at most 100 ms between looks.
  bool waitForFinished(std::uint32_t timeoutMs);

  int exitCode();
  ProcessState getState();
  bool hasCrashed();
  /// True unless the system accepted the start (also before any start).
  bool hasFailedToStart();

  /// Forces the child to end at once (exit code 65535); does not wait.
  void killProcess();
  /// Asks the process to end (SIGTERM); does not wait and does not force.
  void terminateProcess();
  /// Lets go of the child without stopping it and forgets everything.
  void clearProcess();
  /// Back to Idle keeping program, arguments, folder and environment; false
  /// while running.
  bool resetState();

  /// The process id behind the handle held, 0 when none is held.
  std::int64_t getPid() const;
  /// Private memory in use (resident and swapped out) of the running child,
  /// or of the calling process when no handle is held; 0 when not running
  /// or unreadable.
  std::uint64_t getCurrentRamInUse() const;
  /// Linux has no working-set limit for a process: always false.
  bool setWorkingSetMaxSize(std::uint64_t bytes);

  /// Empty: the caller's current folder. False while running.
  bool setWorkingDirectory(const std::string& folder);
  /// Entries "NAME=value"; empty: the child inherits the caller's
  /// environment. False while running.
  bool setProcessEnvironmentUtf8(const std::vector<std::string>& environment);
  const std::string& getWorkingDirectoryUtf8() const;
  const std::string& getProgramUtf8() const;
  const std::vector<std::string>& getArgumentsUtf8() const;
  void getProcessEnvironmentUtf8(std::vector<std::string>& environment) const;

  /// Runs a program to its end: its exit code (0 for success, with "process
  /// return an error" in error otherwise); -1 and "Fail to start process"
  /// when it cannot start; -2 and "timeout" when it runs longer than
  /// timeoutMs, after which it is killed; -3 and "process has crashed" for a
  /// crash that left exit code 0; kUnknownExitCode (-4) and "process exit
  /// status unknown" when the status was lost (SIGCHLD ignored). error may
  /// be null.
  static int ExecUtf8(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, bool resolve, std::uint32_t timeoutMs,
                      std::string* error);
  /// Splits the command line, makes the program absolute and starts it in
  /// its own folder, detached. False when the line does not split or the
  /// start is refused.
  static bool StartDetachedUtf8(const std::string& commandLine);
  /// Starts a program that runs on its own, in a session of its own (ending
  /// this process or its terminal does not end it); true when the start was
  /// accepted.
  static bool StartDetachedUtf8(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& workingFolder, bool resolve);
  /// Splits at blanks and TABs outside double quotes; quotes delimit tokens
  /// and are dropped, except a quote right after a backslash inside a quoted
  /// token, which stays with the backslash. True when the program is not
  /// empty. A quote inside a bare token, text that is not UTF-8 and an empty
  /// line log the CRITICAL line "Invalid command line : " and the line.
  static bool SplitCommandLine(const std::string& commandLine, std::string& program,
                               std::vector<std::string>& arguments);
  /// Fills process with this process: its arguments (program first), its
  /// environment, working folder and program file. False when process runs
  /// a child or those cannot be read.
  static bool GetCurrentProcess(qzProcess& process);
  /// Fills process with the parent of this process: its id and program
  /// file (empty when unreadable), followed until it ends (with exit code 0,
  /// as its real one cannot be known). Stopped when there is no parent.
  static void GetParentProcess(qzProcess& process);
  /// "Low", "Normal", "High", "Inherit"; "Unknown" for any other value.
  static std::string ProcessPriorityToString(ProcessPriority priority);

private:
  struct Private;

  void refresh();
  void letGo();

  std::unique_ptr<Private> mPrivate;
};

} // namespace qz
