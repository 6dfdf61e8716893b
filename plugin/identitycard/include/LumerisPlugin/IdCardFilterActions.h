#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Filter.h>

#include <QByteArray>
#include <QVariantMap>

#include <vector>

class QAction;

namespace kv::asset {
class Container;
class Content;
} // namespace kv::asset

namespace kv::client {

struct PartInstanceInfo;

/// Keeps the filters menu's attribute actions in step with the selected
/// identity card. Free functions; GUI thread (they touch actions).
namespace idcardfilters {

/// The part metadata of every level of the branch in one map, a deeper
/// level overwriting the same key of a level above it.
LUMERISPLUGIN_EXPORT QVariantMap mergedPartMetadata(const PartInstanceInfo& info);

/// Exclusion for a layer, union for any other object group.
LUMERISPLUGIN_EXPORT Filter::FilterOperator filterOperatorFor(const kv::asset::Content& group);

/// Each action whose attribute ("attributedbname") has a value in `merged`
/// is prepared to create a filter on exactly that value and enabled; every
/// other action is disabled. "3DValue" holds the value given to the
/// action, "has3DValue" whether it ended enabled. Null actions are skipped.
LUMERISPLUGIN_EXPORT void prepareAttributeActions(const std::vector<QAction*>& actions, const QVariantMap& merged,
                                                  kv::asset::Container* container, const QByteArray& groupId,
                                                  Filter::FilterOperator filterOperator, const QByteArray& buildId);

} // namespace idcardfilters

} // namespace kv::client
