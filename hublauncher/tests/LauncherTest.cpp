// The hub program, run as a copy in a folder of its own with a stand-in
// hub library (or none) in its "bin".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program (found through PATH when it holds no "/") with arguments
// and extra environment entries, standard output to a file and standard
// error to that file's name with ".err" added.
RunResult run(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& env,
        const fs::path& outputFile) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment(env);
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const std::string& own : env) replaced |= text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
    if (!replaced) environment.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errorFile = outputFile.string() + ".err";
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  RunResult result;
  int spawned = 0;
  if (program.find('/') == std::string::npos) {
    // posix_spawnp searches the caller's PATH, not the child's.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const std::string& own : env)
      if (own.rfind("PATH=", 0) == 0) ::setenv("PATH", own.c_str() + 5, 1);
    spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::setenv("PATH", saved.c_str(), 1);
  } else {
    spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = readFile(outputFile);
  result.errors = readFile(errorFile);
  return result;
}

class Launcher : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/hublauncher-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    mRoot = fs::canonical(pattern);
    mFolder = mRoot / "install dir é";
    fs::create_directories(mFolder / "bin");
    fs::copy_file(HUB_LAUNCHER, mFolder / "3dAvaviLumerisHub");
  }
  void TearDown() override { fs::remove_all(mRoot); }
  void installLibrary(const char* library) { fs::copy_file(library, mFolder / "bin" / "libLumerisHubTray.so"); }

  fs::path mRoot;
  fs::path mFolder;
};

// A start that fails says why in one line: the library and the loader's message.
TEST_F(Launcher, ExitCodesOfTheLibraryBinding) {
  struct Case {
    const char* library;
    int exitCode;
    const char* what;   // empty: nothing on standard error
    const char* reason;
  };
  const Case cases[] = {{nullptr, 254, "cannot load the hub library", "cannot open shared object file"},
                        {HUB_NOENTRY, 253, "no entry \"launchHub\" in the hub library", "undefined symbol: launchHub"},
                        {HUB_STUB, 2, "", ""}};
  for (const Case& c : cases) {
    fs::remove(mFolder / "bin" / "libLumerisHubTray.so");
    if (c.library) installLibrary(c.library);
    const RunResult result = run((mFolder / "3dAvaviLumerisHub").string(), {}, {"HUB_STUB_REPORT=" + (mRoot / "r").string()},
                           mRoot / "out");
    EXPECT_EQ(result.exitCode, c.exitCode) << (c.library ? c.library : "no library");
    EXPECT_EQ(result.output, "Return " + std::to_string(c.exitCode) + "\n");
    if (*c.what == '\0') {
      EXPECT_EQ(result.errors, "");
      continue;
    }
    const std::string library = (mFolder / "bin" / "libLumerisHubTray.so").string();
    const std::string start = std::string("3dAvaviLumerisHub: ") + c.what + " " + library + ": ";
    EXPECT_EQ(result.errors.rfind(start, 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(c.reason, start.size()), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
  }
}

TEST_F(Launcher, TheHubSeesArgumentsFolderAndSearchPath) {
  installLibrary(HUB_STUB);
  const std::string report = (mRoot / "report").string();
  const std::string folder = mFolder.string();
  // Started by its path, and through PATH from elsewhere.
  struct Case {
    std::string program;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {folder + "/3dAvaviLumerisHub", {"HUB_STUB_REPORT=" + report, "PATH=/usr/bin:/bin"}},
      {"3dAvaviLumerisHub", {"HUB_STUB_REPORT=" + report, "PATH=" + folder + ":/usr/bin:/bin"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> arguments{"-installparcela", "/tmp/é a.parcela", ""};
    fs::remove(report);
    const RunResult result = run(c.program, arguments, c.env, mRoot / "out");
    EXPECT_EQ(result.exitCode, 2) << c.program;
    const std::string previous = c.env[1].substr(5);
    EXPECT_EQ(readFile(report), "arg:" + c.program + "\narg:-installparcela\narg:/tmp/é a.parcela\narg:\ncwd:" +
                                    folder + "\npath:" + folder + "/bin:" + previous + "\n");
  }
}

} // namespace
