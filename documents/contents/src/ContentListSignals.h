#pragma once

// The concrete ordered lists all turn the list's change kinds into their
// three Qt signals the same way.

#include <QByteArray>

namespace kv::client {

template <class tList>
void EmitContentListSignal(tList& list, typename tList::SIGNAL_TYPE type, const QByteArray& id) {
  switch (type) {
  case tList::SIGNAL_MOVED:
    emit list.moved(id);
    break;
  case tList::SIGNAL_DELETED:
    emit list.deleted(id);
    break;
  case tList::SIGNAL_ADDED:
    emit list.added(id);
    break;
  default:
    break;
  }
}

} // namespace kv::client
