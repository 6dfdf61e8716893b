#pragma once

#include <qzSceneGraph/qzSceneGraphInit.h>

namespace clashtest {

/// The scene library started for the lifetime of the object.
struct ScopedSceneGraph {
  ScopedSceneGraph() { qz::initializeQzSceneGraph(); }
  ~ScopedSceneGraph() { qz::terminateQzSceneGraph(); }
  ScopedSceneGraph(const ScopedSceneGraph&) = delete;
  ScopedSceneGraph& operator=(const ScopedSceneGraph&) = delete;
};

} // namespace clashtest
