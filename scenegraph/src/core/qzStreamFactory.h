#pragma once

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

/// The common factory: a default object given a new link (the stream owns
/// it) and loaded from the stream.
template <class T> qzRttiInterface* loadFromStream(qzBaseStream& stream) {
  auto* object = new T();
  object->Load(stream, new qzLink(object));
  return object;
}

} // namespace qz
