#pragma once

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

/// The common factory: a default object given a link of the stream's and
/// loaded from the stream.
template <class T> qzRttiInterface* loadFromStream(qzBaseStream& stream) {
  auto* object = new T();
  object->Load(stream, stream.makeLink(object));
  return object;
}

} // namespace qz
