#pragma once

// What the pass benchmarks start with, once per process: the system library
// in full, the scene graph, and locked reference counts (the passes share
// objects between threads).

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

namespace simplificationbench {

inline void initializeLibraries() {
  static const bool initialized = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzObject::createObjectMutex();
    qz::qzObject::setMutexLockFunctions();
    return true;
  }();
  (void)initialized;
}

} // namespace simplificationbench
