// A stand-in for the hub library: it writes what it was started with (the
// arguments, the working folder and PATH, one per line) to the file named
// by HUB_STUB_REPORT and returns 2. Built without the entry as well.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#ifdef STUB_WITH_ENTRY
extern "C" __attribute__((visibility("default"))) int launchHub(int argc, char** argv) {
  const char* report = std::getenv("HUB_STUB_REPORT");
  if (!report) return 1;
  std::FILE* file = std::fopen(report, "w");
  if (!file) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(file, "arg:%s\n", argv[i]);
  char folder[4096];
  std::fprintf(file, "cwd:%s\n", ::getcwd(folder, sizeof folder) ? folder : "");
  const char* path = std::getenv("PATH");
  std::fprintf(file, "path:%s\n", path ? path : "");
  std::fclose(file);
  return 2;
}
#else
extern "C" __attribute__((visibility("default"))) int notTheEntry() { return 0; }
#endif
