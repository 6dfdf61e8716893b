/*
 * Runs a program through posix_spawn with a filtered environment and both output streams in one
 * file, then follows it by polling. The state changes in running(): it reaps the ended process and
 * stores its exit code or signal, so exitCode() and termSignal() keep their initial values until
 * running() or waitForExit() has seen the end. sendSignal() and the destructor ask running()
 * first, because a reaped pid may already belong to another process. Complaints() needs no
 * process; it filters text such as output() returns.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace programstest {

namespace {

// Set for every program so that the test can tell Qt's own warnings from
// other output; it changes nothing else.
const char* const kMessagePattern = "QT_MESSAGE_PATTERN=qt-%{type}: %{message}";

bool isDropped(const std::string& entry) {
  // The "=" is part of each prefix: HOME=/x goes, HOMEPAGE=/x stays. Names that start() sets
  // itself are listed too, so that its values do not stand beside inherited ones.
  static const char* const kDropped[] = {"LD_LIBRARY_PATH=", "LD_PRELOAD=", "GLIBC_TUNABLES=", "HOME=",
                                         "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                                         "XDG_CACHE_HOME=", "QT_MESSAGE_PATTERN=", "ASAN_OPTIONS="};
  for (const char* prefix : kDropped)
    if (entry.rfind(prefix, 0) == 0) return true;
  return false;
}

} // namespace

ProgramRun::ProgramRun(std::string program, std::vector<std::string> arguments, std::string home, std::string runtime,
                       std::string outputFile)
    : mProgram(std::move(program)), mArguments(std::move(arguments)), mHome(std::move(home)),
      mRuntime(std::move(runtime)), mOutputFile(std::move(outputFile)) {}

ProgramRun::~ProgramRun() {
  if (mPid <= 0 || !running()) return;
  ::kill(mPid, SIGKILL);
  // This wait blocks until the kill has taken effect and leaves no zombie.
  int status = 0;
  ::waitpid(mPid, &status, 0);
}

bool ProgramRun::start(std::string& error) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!isDropped(*entry)) environment.emplace_back(*entry);
  environment.push_back("HOME=" + mHome);
  environment.push_back("XDG_RUNTIME_DIR=" + mRuntime);
  environment.push_back(kMessagePattern);
  // Under the sanitizers a program's memory errors end it, but the leak
  // report at its end covers the OpenGL and desktop libraries it loads.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
  // envp and argv hold pointers into the strings, so environment and mArguments must stay
  // unchanged until posix_spawn has returned.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{mProgram.data()};
  for (std::string& argument : mArguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, mOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Descriptor 2 shares the open file of 1 and so its offset; opening the file a second time would
  // let the two streams overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int failed = posix_spawn(&mPid, mProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and may leave the pid unspecified; the reset to -1
  // keeps running() and the destructor off it.
  if (failed != 0) {
    mPid = -1;
    error = "cannot start " + mProgram + ": " + std::strerror(failed);
    return false;
  }
  return true;
}

bool ProgramRun::running() {
  if (mPid <= 0) return false;
  // A stored result means that the process is reaped; another waitpid on it would fail.
  if (mExitCode != -1 || mSignal != 0) return false;
  int status = 0;
  const pid_t done = ::waitpid(mPid, &status, WNOHANG);
  if (done == 0) return true;
  if (done == mPid) {
    if (WIFEXITED(status)) mExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) mSignal = WTERMSIG(status);
  }
  return false;
}

bool ProgramRun::waitForExit(std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (running()) {
    // Checked after a poll, so even a bound of zero polls once. With 120 ms the polls come at
    // about 0, 50, 100 and 150 ms, and the last one gives up, leaving the process running.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void ProgramRun::sendSignal(int signal) {
  if (running()) ::kill(mPid, signal);
}

std::string ProgramRun::output() const {
  std::ifstream in(mOutputFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Complaints(const std::string& output) {
  static const char* const kSigns[] = {
      "Could not create pixmap", "QCssParser::", "does not have a property named", "Unknown property",
      "Cannot open: qrc:", "QPixmap::scaled: Pixmap is a null pixmap", "libpng warning",
      "cannot allocate memory in static TLS block", "cannot open shared object file", "QObject::connect:",
      "qt-warning:", "qt-critical:", "qt-fatal:"};
  // Qt's own messages begin with the class that speaks ("QWidget::...",
  // "QLayout: ...", "QPushButton(0x...)"), a QML one with its document.
  static const std::regex kQtVoice(R"(^(Q[A-Z][A-Za-z0-9]*(::|: |\()|qrc:/.*\.qml:|file:/.*\.qml:))");
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // "Return 25" counts only at the start of a line, the signs anywhere in it; a line with
    // several signs is still listed once.
    bool complaint = line.rfind("Return 25", 0) == 0 || std::regex_search(line, kQtVoice);
    for (const char* sign : kSigns) complaint = complaint || line.find(sign) != std::string::npos;
    if (complaint) lines.push_back(line);
  }
  return lines;
}

} // namespace programstest
