// The qzSystem tests run with the library initialised in full mode, as every
// program of the system does, and this program doubles as the child process of the tests
// that need one (QzTestChild.h).

#include "QzTestChild.h"

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

extern char** environ;

namespace qztest {
namespace {

std::map<std::string, tChildRole>& roles() {
  static std::map<std::string, tChildRole> registered;
  return registered;
}

constexpr const char* kRoleVariable = "QZTEST_CHILD_ROLE";

class QzSystemTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    const int result = RunChildRoleIfAsked();
    if (result >= 0) {
      std::fflush(nullptr);
      std::_Exit(result);
    }
  }
  void TearDown() override { qz::terminateQzSystem(); }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new QzSystemTestEnvironment);

} // namespace

ChildRoleRegistrar::ChildRoleRegistrar(const char* name, tChildRole role) { roles()[name] = role; }

int RunChildRoleIfAsked() {
  const char* name = std::getenv(kRoleVariable);
  if (!name) return -1;
  const auto found = roles().find(name);
  if (found == roles().end()) {
    std::fprintf(stderr, "unknown child role %s\n", name);
    return 125;
  }
  return found->second();
}

std::string ChildArgument(const char* name) {
  const char* value = std::getenv((std::string("QZTEST_ARG_") + name).c_str());
  return value ? value : "";
}

int StartChild(const char* role, const std::vector<std::pair<std::string, std::string>>& arguments,
               const std::string& stdoutPath) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps fault signals to itself unless told to let the
  // program install its own handler, which the crash guard tests need.
  bool found = false;
  for (std::string& entry : environment)
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      entry += ":allow_user_segv_handler=1";
      found = true;
    }
  if (!found) environment.emplace_back("ASAN_OPTIONS=allow_user_segv_handler=1");
#endif
  environment.push_back(std::string(kRoleVariable) + "=" + role);
  for (const auto& [name, value] : arguments)
    environment.push_back("QZTEST_ARG_" + name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                   stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = "/proc/self/exe";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << "cannot start the child process";
  return error == 0 ? pid : -1;
}

ChildOutcome WaitChild(int pid, int timeoutMs) {
  ChildOutcome outcome;
  // A start that failed gives -1 (or 0): waiting for it would wait for any
  // child, and the kill below would reach every process of the user.
  if (pid <= 0) {
    ADD_FAILURE() << "no child process to wait for (" << pid << ")";
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const pid_t done = waitpid(pid, &outcome.status, WNOHANG);
    if (done == pid) {
      outcome.finished = true;
      return outcome;
    }
    if (done < 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &outcome.status, 0);
  ADD_FAILURE() << "child process " << pid << " did not end within " << timeoutMs << " ms";
  return outcome;
}

} // namespace qztest
