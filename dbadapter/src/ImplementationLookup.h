#pragma once

// Finding an object's adapter implementation among the implementations its
// client object holds (other backends may sit beside it).

#include <KevraneDBAdapter/FilterManager.h>

#include <TaskCore/ImplementableObject.h>

namespace kv::kvimpl {

/// The first implementation of `object` that is a `T`, or null; `object`
/// may be null.
template <class T, class I> T* FirstImplementationOf(const kv::client::ImplementableObject<I>* object) {
  if (!object) return nullptr;
  for (I* implementation : object->getImplementations())
    if (T* found = dynamic_cast<T*>(implementation)) return found;
  return nullptr;
}

/// The server id of the object `handle` took when it is still live, else 0.
inline std::int64_t LiveServerSideId(const FilterManager::ReferencedObjectInterface::Handle& handle,
                                     const FilterManager::ReferencedObjectInterface::tLiveSet& live) {
  const FilterManager::ReferencedObjectInterface* object = handle.get(live);
  return object ? std::int64_t(object->getServerSideId()) : 0;
}

} // namespace kv::kvimpl
