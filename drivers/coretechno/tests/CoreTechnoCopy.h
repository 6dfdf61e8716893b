#pragma once

// A private copy of libqzCoreTechno.so in a temporary folder, loaded beside
// the one the test program links, so that every case starts from a library
// that was never initialised and finds in its own folder exactly the
// implementation library the case puts there.

#include <qzCoreTechno/qzCoreTechnoInit.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace qzcttest {

class CoreTechnoCopy {
public:
  /// `implementation`: the file copied beside the library as
  /// libqzCoreTechnoImplementation.so, or empty for none.
  explicit CoreTechnoCopy(const std::string& implementation) {
    std::filesystem::copy_file(QZCT_LIBRARY, mFolder.file("libqzCoreTechno.so"));
    if (!implementation.empty()) std::filesystem::copy_file(implementation, implementationPath());
    mHandle = dlopen(mFolder.file("libqzCoreTechno.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(mHandle, nullptr) << dlerror();
    initialize = entry(&qz::initializeCoreTechno);
    terminate = entry(&qz::terminateCoreTechno);
    load = entry(&qz::loadCoreTechnoInterface);
    reload = entry(&qz::reloadCoreTechnoInterface);
    unload = entry(&qz::unloadCoreTechnoInterface);
    get = entry(&qz::getCoreTechnoInterface);
  }
  ~CoreTechnoCopy() {
    if (mHandle) dlclose(mHandle);
    // Nothing the case bound may outlive it.
    EXPECT_FALSE(isLoaded(implementationPath()));
  }
  CoreTechnoCopy(const CoreTechnoCopy&) = delete;
  CoreTechnoCopy& operator=(const CoreTechnoCopy&) = delete;

  std::string folder() const { return mFolder.path(); }
  std::string implementationPath() const {
    return mFolder.file("libqzCoreTechnoImplementation.so");
  }
  static bool isLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  decltype(&qz::initializeCoreTechno) initialize = nullptr;
  decltype(&qz::terminateCoreTechno) terminate = nullptr;
  decltype(&qz::loadCoreTechnoInterface) load = nullptr;
  decltype(&qz::reloadCoreTechnoInterface) reload = nullptr;
  decltype(&qz::unloadCoreTechnoInterface) unload = nullptr;
  decltype(&qz::getCoreTechnoInterface) get = nullptr;

private:
  // The copy's function of the same (mangled) name as the linked one.
  template <class F> F entry(F linked) {
    Dl_info info{};
    if (!mHandle || dladdr(reinterpret_cast<void*>(linked), &info) == 0 || !info.dli_sname) {
      ADD_FAILURE() << "no symbol name for an entry point";
      return nullptr;
    }
    auto found = reinterpret_cast<F>(dlsym(mHandle, info.dli_sname));
    EXPECT_NE(reinterpret_cast<void*>(found), reinterpret_cast<void*>(linked)) << info.dli_sname;
    return found;
  }

  qztest::ScopedTempDir mFolder;
  void* mHandle = nullptr;
};

} // namespace qzcttest
