#pragma once

// The configuration tests: whether a part's effectivity field passes the
// active configurations, on the client and as Elasticsearch query fragments,
// and the storing of a definition in the build database. Stateless; any
// thread.

#include <TaskCore/ConfInformation.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace qz::pg {
class qzPostgreConnection;
}

namespace kv::client {
class ConfContext;
}

namespace kv::conf {

/// Appends to `confs` (not emptied first) a pointer to the effectivities of
/// each active configuration of the context, in order. At the first id that
/// `definitions` lacks: a CRITICAL line naming it and false, the list
/// keeping what came before. The pointers point into `definitions`.
TASKCORE_EXPORT bool ExtractConfFromConfCtx(const kv::client::ConfContext& context,
                                            const std::map<std::string, ConfInformation>& definitions,
                                            tConfEffectivityList& confs);

/// Whether an effectivity field (a map of key to values, or a list of such
/// maps) passes at least one of the configurations; true without
/// configurations and for a field that is neither map nor list.
TASKCORE_EXPORT bool IsEffectivityFieldMatchConfs(const qz::qzVariant& field,
                                                  const tConfEffectivityList& confs);

/// The stand-alone Elasticsearch query of one configuration, as compact
/// JSON. Always true.
TASKCORE_EXPORT bool ComputeEsQuery(const tConfEffectivityAndExclusions& conf, std::string& json);

/// Adds to `query` the condition that a document has no effectivity under
/// `nestedPath` or passes one of `confs`, and points `insertion` at the map
/// where the caller puts the rest of its query: `query` itself when nothing
/// was added (no configuration, or one that accepts every part), else its
/// "bool/must". `keys`, when given, limits the effectivity keys taken into
/// account. `confs` may be null.
TASKCORE_EXPORT void ComputeConfMatchQuery(const tConfEffectivityList* confs, const std::string& nestedPath,
                                           qz::qzVariant::qzVariantMapImpl& query,
                                           qz::qzVariant::qzVariantMapImpl*& insertion,
                                           const std::set<std::string>* keys);

/// Stores a definition through "Metadata".confs_createOrUpdateDefinition
/// with bound parameters. False, sending nothing, for a definition that does
/// not read; false with a WARNING line when the statement fails. The caller
/// keeps the connection to itself during the call.
TASKCORE_EXPORT bool UpdateConfDefinition(qz::pg::qzPostgreConnection& connection, bool flag,
                                          const std::string& json, std::int64_t a, std::int64_t b);

} // namespace kv::conf
