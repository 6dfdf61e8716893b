#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace programstest {

/// One program of the build started as its own process, as a user starts
/// it: by its path, with this process's environment except that the home
/// and runtime folders are the run's own, the XDG folders take their
/// defaults under that home, and nothing tells the loader where to look
/// (no LD_LIBRARY_PATH, LD_PRELOAD or GLIBC_TUNABLES). Standard output and
/// error go to one file. Not copyable; used from one thread. A process
/// still running when the object goes is killed and reaped.
class ProgramRun {
public:
  /// `home` and `runtime` must exist (the runtime folder 0700).
  ProgramRun(std::string program, std::vector<std::string> arguments, std::string home, std::string runtime,
             std::string outputFile);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  /// False, with the reason in `error`, when the process cannot be made.
  bool start(std::string& error);
  pid_t pid() const { return mPid; }
  /// Reaps the process when it has ended.
  bool running();
  /// True when the process ended within `bound`.
  bool waitForExit(std::chrono::milliseconds bound);
  /// The exit code once ended, -1 when a signal ended it.
  int exitCode() const { return mExitCode; }
  int termSignal() const { return mSignal; }
  void sendSignal(int signal);
  /// What the process wrote so far.
  std::string output() const;

private:
  std::string mProgram;
  std::vector<std::string> mArguments;
  std::string mHome;
  std::string mRuntime;
  std::string mOutputFile;
  pid_t mPid = -1;
  int mExitCode = -1;
  int mSignal = 0;
};

/// The lines of `output` in which Qt or the loader reports a fault: a
/// picture or resource not found, a style-sheet or property warning, a
/// library that cannot be loaded, any message in Qt's own voice (a class
/// name first, or a QML document), a warning or critical message of Qt's
/// default handler (ProgramRun's programs print them with a "qt-<type>:"
/// prefix), or the hub program's start-up failures "Return 25x".
std::vector<std::string> Complaints(const std::string& output);

} // namespace programstest
