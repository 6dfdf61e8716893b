#pragma once

#include <qzSceneGraph/qzEngineInterface.h>

namespace qz::detail {

/// Unlinks a view's engine, but only while the engine still draws into that
/// view: an engine handed on to another view stays linked to it.
inline void unlinkEngine(qzEngineInterface* engine, const qz3DViewCoreInterface* view) {
  if (engine && engine->getView() == view) engine->setView(nullptr);
}

} // namespace qz::detail
