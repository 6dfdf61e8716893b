#pragma once

// Tests that need a second process re-run this test program in a "child role":
// the test environment (QzSystemTestEnvironment.cpp) brings the library up,
// runs the role named by QZTEST_CHILD_ROLE instead of the tests, and exits
// with the role's result.

#include <string>
#include <utility>
#include <vector>

namespace qztest {

using tChildRole = int (*)();

struct ChildRoleRegistrar {
  ChildRoleRegistrar(const char* name, tChildRole role);
};

#define QZTEST_CHILD_ROLE(name)                                                                    \
  static int name##ChildRole();                                                                    \
  static const ::qztest::ChildRoleRegistrar name##ChildRoleRegistrar(#name, &name##ChildRole);     \
  static int name##ChildRole()

/// Runs the role asked for by the environment, if any, and returns its result;
/// -1 when this process is not a child.
int RunChildRoleIfAsked();

/// A value the parent passed to the child (empty when absent).
std::string ChildArgument(const char* name);

struct ChildOutcome {
  bool finished = false; // false: killed after the time-out
  int status = 0;        // as waitpid gives it
};

/// Starts this program in `role` with the extra environment `arguments`
/// (visible to ChildArgument), standard output to `stdoutPath` (or discarded).
int StartChild(const char* role, const std::vector<std::pair<std::string, std::string>>& arguments,
               const std::string& stdoutPath = std::string());
/// Waits at most `timeoutMs` for the child; kills it when the time is up.
ChildOutcome WaitChild(int pid, int timeoutMs);

inline ChildOutcome RunChild(const char* role,
                             const std::vector<std::pair<std::string, std::string>>& arguments,
                             int timeoutMs, const std::string& stdoutPath = std::string()) {
  const int pid = StartChild(role, arguments, stdoutPath);
  if (pid <= 0) return ChildOutcome{};
  return WaitChild(pid, timeoutMs);
}

} // namespace qztest
