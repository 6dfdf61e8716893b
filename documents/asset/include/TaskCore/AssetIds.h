#pragma once

#include <QByteArray>

namespace kv::asset {

/// Identifiers of containers and contents: 22 characters made by
/// ContainerInterface::CreateId, ordered byte by byte wherever they are keys.
using tContainerId = QByteArray;
using tContentId = QByteArray;

} // namespace kv::asset
