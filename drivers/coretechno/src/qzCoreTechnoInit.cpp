#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include "qzImplementationLibrary.h"

#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLogObject.h>

namespace qz {

namespace {

constexpr const char* kImplementationFile = "libqzCoreTechnoImplementation.so";
constexpr const char* kFactoryName = "getCoreTechnoImplementation";

using tFactory = qzCt::qzCoreTechnoInterface* (*)();

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("ct", true);
  return sCounter;
}

// The library-wide binding. The interface's code lives in the library, so
// the interface always goes before the library does.
impl::ImplementationLibrary sLibrary;
qzCt::qzCoreTechnoInterface* sInterface = nullptr;
bool sInitResult = false;

bool isBound() { return sLibrary.isOpen() && sInterface; }

// Loads the file and keeps what its factory makes. A library left
// half-bound by a factory that answered null is released first, so that
// loading again does not leak its reference.
bool bind(const std::string& fileName) {
  if (!sInterface) sLibrary.close();
  if (!sLibrary.open(fileName)) return false;
  auto factory = reinterpret_cast<tFactory>(sLibrary.symbol(kFactoryName));
  if (!factory) {
    sLibrary.close();
    return false;
  }
  sInterface = factory();
  return sInterface != nullptr;
}

// Stops the kernel and deletes the interface before its code goes.
void unbind() {
  if (sInterface) {
    sInterface->shutdownKernel();
    delete sInterface;
    sInterface = nullptr;
  }
  sLibrary.close();
}

} // namespace

// The exported functions call only the helpers above, never each other, so
// that a second copy of this library loaded beside the first keeps to its
// own state.

bool initializeCoreTechno(bool registerDriver) {
  if (!counter().incrementInitCounter()) return sInitResult;
  // No CAD mesh driver exists in this library yet: only the kit is bound.
  (void)registerDriver;
  sInitResult = false;
  if (!isBound() && !bind(kImplementationFile)) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to load " << kImplementationFile;
    return false;
  }
  sInitResult = sInterface->startKernel();
  return sInitResult;
}

void terminateCoreTechno() {
  if (!counter().decrementInitCounter()) return;
  unbind();
}

bool loadCoreTechnoInterface(const std::string& fileName) {
  if (isBound()) return true;
  return bind(fileName);
}

bool reloadCoreTechnoInterface(const std::string& fileName) {
  unbind();
  if (!bind(fileName)) return false;
  return sInterface->startKernel();
}

void unloadCoreTechnoInterface() { unbind(); }

qzCt::qzCoreTechnoInterface* getCoreTechnoInterface() { return sInterface; }

} // namespace qz
