#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>

#include <map>
#include <vector>

namespace kv::asset {
class Content;
class ContainerInterface;
} // namespace kv::asset

namespace kv::client {

/// The content of `id` in the container when it is a `T`, else null.
///
/// `resources` and `contents` (either may be null) are emptied first. When
/// one is given and the content is found, `resources` receives the
/// resources the content and its direct aggregates reference, and
/// `contents` the content itself followed by its direct aggregates, from
/// the last listed to the first, each once. An aggregated id the container
/// does not hold answers null with `contents` empty (`resources` keeps what
/// it received). Nothing is descended beyond the direct aggregates.
///
/// The contents stay the container's. Instantiated in ContentLookup.cpp for
/// the content models the plug-in looks up; other types do not link. GUI
/// thread only, like the container.
template <class T>
LUMERISPLUGIN_EXPORT T* getContentAndDependencies(const kv::asset::ContainerInterface& container, const QByteArray& id,
                                                  std::map<QByteArray, QByteArray>* resources = nullptr,
                                                  std::vector<kv::asset::Content*>* contents = nullptr);

} // namespace kv::client
