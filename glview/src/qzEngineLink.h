#pragma once

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>

namespace qz::detail {

/// Unlinks a view's engine, but only while the engine still draws into that
/// view: an engine handed on to another view stays linked to it.
inline void unlinkEngine(qzEngineInterface* engine, const qz3DViewCoreInterface* view) {
  if (engine && engine->getView() == view) engine->setView(nullptr);
}

/// Before a view links an engine: the view the engine draws into lets it go.
/// An engine is held by one view only, the one that its destructor unlinks.
inline void takeEngine(qzEngineInterface* engine, const qz3DViewCoreInterface* view) {
  if (!engine) return;
  qz3DViewCoreInterface* holder = engine->getView();
  if (holder && holder != view && holder->getEngine() == engine) holder->setEngine(nullptr);
}

} // namespace qz::detail
