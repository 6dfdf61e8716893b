#pragma once

// What the assembly benchmarks start with, once per process: the system
// library in full, the scene graph, and locked reference counts (the pools'
// worker threads create system thread objects).

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

namespace assemblybench {

inline void initializeLibraries() {
  static const bool initialized = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzObject::setMutexLockFunctions();
    return true;
  }();
  (void)initialized;
}

} // namespace assemblybench
