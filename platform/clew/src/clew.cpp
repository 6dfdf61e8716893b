/*
 * Loads the OpenCL runtime with dlopen and points the entry points at its functions, with sHandle
 * deciding whether a runtime is open.
 */
#include <clew/clew.h>

#include <dlfcn.h>

#include <string>

namespace clew {
tGetPlatformIDs pGetPlatformIDs = nullptr;
tGetPlatformInfo pGetPlatformInfo = nullptr;
tGetDeviceIDs pGetDeviceIDs = nullptr;
tGetDeviceInfo pGetDeviceInfo = nullptr;
} // namespace clew

namespace {

constexpr const char* kRuntime = "libOpenCL.so.1";

void* sHandle = nullptr;
std::string sDefaultLibrary = kRuntime;

// A name the runtime lacks leaves its pointer null without failing clewInit, so callers check a
// pointer before using it.
template <class T> void bind(T& pointer, const char* name) {
  pointer = reinterpret_cast<T>(dlsym(sHandle, name));
}

void clearEntryPoints() {
  clew::pGetPlatformIDs = nullptr;
  clew::pGetPlatformInfo = nullptr;
  clew::pGetDeviceIDs = nullptr;
  clew::pGetDeviceInfo = nullptr;
}

} // namespace

int clewInit(const char* path) {
  if (sHandle) return CLEW_SUCCESS;
  sHandle = dlopen(path ? path : sDefaultLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!sHandle) return CLEW_ERROR_OPEN_FAILED;
  bind(clew::pGetPlatformIDs, "clGetPlatformIDs");
  bind(clew::pGetPlatformInfo, "clGetPlatformInfo");
  bind(clew::pGetDeviceIDs, "clGetDeviceIDs");
  bind(clew::pGetDeviceInfo, "clGetDeviceInfo");
  return CLEW_SUCCESS;
}

void clewExit() {
  if (!sHandle) return;
  // Cleared before dlclose, which may unmap the code they point to.
  clearEntryPoints();
  dlclose(sHandle);
  sHandle = nullptr;
}

// The path is copied and takes effect at the next clewInit(nullptr) that finds no runtime open.
void clewSetDefaultLibrary(const char* path) { sDefaultLibrary = path ? path : kRuntime; }
