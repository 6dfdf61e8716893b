#pragma once

#include <TaskCore/ContainerInterface.h>

#include <QByteArray>
#include <QVariantMap>

namespace kv::client {

/// What an undo command keeps of a content instead of the content itself:
/// its data map, its revision record, its type name and its id, enough to
/// build it again through the content factory under the same id. A snapshot
/// of no content is empty. Plain value, copyable; any thread.
struct ContentSnapshot {
  QVariantMap mData;
  kv::asset::ContainerInterface::ContentRevisionInformation mRevisionInformation;
  QByteArray mType;
  QByteArray mId;
};

} // namespace kv::client
