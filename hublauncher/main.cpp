// The hub program: puts its "bin" folder first in the search path, works
// from its own folder, binds the hub library from "bin" by file name and
// runs `launchHub` with the arguments as given (UTF-8 already; nothing to
// split or convert). Exit codes: 254 library not loadable, 253 no
// "launchHub" in it, otherwise what `launchHub` returned; "Return <code>"
// goes to standard output on every path. A start that fails says why in one
// line on standard error: the library and the loader's message.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// Read from the host program by libraries that look for them: no console
// of its own, and the switchable-graphics drivers' request for the
// high-performance adapter.
extern "C" {
__attribute__((visibility("default"))) int isConsole() { return 0; }
__attribute__((visibility("default"))) int NvOptimusEnablement = 1;
__attribute__((visibility("default"))) int AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

enum ExitCode : int { kNoEntry = 253, kNoLibrary = 254 };

// The loader's message names the library that failed, which may be one
// the hub library needs rather than the hub library itself.
void explain(const char* what, const std::string& library) {
  const char* reason = ::dlerror();
  std::fprintf(stderr, "3dAvaviLumerisHub: %s %s: %s\n", what, library.c_str(), reason ? reason : "no reason given");
  std::fflush(stderr);
}

int finish(int code) {
  std::printf("Return %d\n", code);
  std::fflush(stdout);
  return code;
}

// The folder of the running program file, whatever the command line said.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string file(path, static_cast<std::size_t>(length));
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = programFolder();
  const std::string bin = folder.empty() ? std::string("bin") : folder + "/bin";
  // No empty element: one would mean the working folder.
  const char* path = std::getenv("PATH");
  const std::string searchPath = path && *path ? bin + ":" + path : bin;
  ::setenv("PATH", searchPath.c_str(), 1);
  // The library is found by its full path, whether or not this works.
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) std::perror("chdir");

  const std::string libraryPath = bin + "/libLumerisHubTray.so";
  void* library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    explain("cannot load the hub library", libraryPath);
    return finish(kNoLibrary);
  }
  using tLaunchHub = int (*)(int, char**);
  ::dlerror();
  auto launchHub = reinterpret_cast<tLaunchHub>(::dlsym(library, "launchHub"));
  if (!launchHub) {
    explain("no entry \"launchHub\" in the hub library", libraryPath);
    ::dlclose(library);
    return finish(kNoEntry);
  }
  const int result = launchHub(argc, argv);
  ::dlclose(library);
  return finish(result);
}
