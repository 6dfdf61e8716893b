#pragma once

// How the scene classes read and resolve the counted references of their
// records: Load hands the 8-byte key to the stream, Link takes the loaded
// object back and keeps it only when it is of the expected class (in a
// damaged stream a key may name any object).

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz::detail {

inline void readReference(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  stream.addObjectReference(link, key);
}

/// The next resolved object of the link when it derives from T, else null.
template <class T> T* resolveReference(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

template <class T> void linkReference(qzBaseStream& stream, qzLink* link, qzPointer<T>& target) {
  target = resolveReference<T>(stream, link);
}

} // namespace qz::detail
