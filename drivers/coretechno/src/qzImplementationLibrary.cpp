/*
 * Loads one shared library and looks up its symbols, turning each loader failure into a false or
 * null answer with a DEBUG line. A bare file name first becomes a path beside the library that
 * holds this code, found by asking dladdr about a local function. The handle is null whenever
 * nothing is loaded, and both lookup and unloading test it first.
 */
#include "qzImplementationLibrary.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>

#include <cassert>

#include <dlfcn.h>

namespace qz::impl {

namespace {

// Its address names this library to dladdr. It is hidden, so that no
// library of the process can interpose it with a copy from elsewhere.
void ownAddressAnchor() {}

// dlerror hands out its text once and then forgets it, so the answer is kept from a single call.
const char* loaderReason() {
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

} // namespace

std::string ImplementationLibrary::ResolvePathUtf8(const std::string& fileName) {
  if (fileName.find('/') != std::string::npos) return fileName;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownAddressAnchor), &info) == 0 || !info.dli_fname)
    return std::string();
  const std::string folder =
      qzDirUtils::GetParentPathUtf8(qzDirUtils::GetAbsolutePathUtf8(info.dli_fname));
  if (folder.empty()) return std::string();
  return folder + "/" + fileName;
}

bool ImplementationLibrary::open(const std::string& fileName) {
  assert(!mHandle);
  const std::string path = ResolvePathUtf8(fileName);
  if (path.empty()) {
    qzLogObject(DEBUG, "ct", qzLog::editPtr())
        << "Cannot load " << fileName << ": the folder of the CAD library is unknown";
    return false;
  }
  // Drops any error left by an earlier loader call, so that the reason logged below belongs to
  // this one.
  dlerror();
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    qzLogObject(DEBUG, "ct", qzLog::editPtr()) << "dlopen " << path << ": " << loaderReason();
    return false;
  }
  return true;
}

void* ImplementationLibrary::symbol(const char* name) const {
  if (!mHandle) return nullptr;
  dlerror();
  void* address = dlsym(mHandle, name);
  if (!address)
    qzLogObject(DEBUG, "ct", qzLog::editPtr()) << "dlsym " << name << ": " << loaderReason();
  return address;
}

void ImplementationLibrary::close() {
  if (!mHandle) return;
  if (dlclose(mHandle) != 0)
    qzLogObject(DEBUG, "ct", qzLog::editPtr()) << "dlclose: " << loaderReason();
  // The handle is forgotten even when dlclose fails, which lets `open` be called again.
  mHandle = nullptr;
}

} // namespace qz::impl
