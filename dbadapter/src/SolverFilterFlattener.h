#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::client {
class Filter;
class FilterSet;
} // namespace kv::client

namespace kv::kvimpl {
class FilterImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Turns a solver's tree of filter sets into the ordered (filter, code)
/// list that the server evaluates in one statement. A code holds the
/// operation in bits 0-1 (1 union, 2 intersection, 3 exclusion), the number
/// of set levels closed since the previous pair in bits 2-8 and the number
/// opened in bits 9-15. An inverted set becomes "all instances minus the
/// set", which is why the all-instances filter is needed.
///
/// Stateless; call on the thread that owns the client filters (the tree is
/// only read). The pairs point at the filters' adapter implementations,
/// owned by their filters.
class SolverFilterFlattener {
public:
  using tFilterPair = std::pair<FilterImplementationKevrane*, std::uint16_t>;
  using tFilterPairs = std::vector<tFilterPair>;

  /// Sets nest at most this many levels below the root.
  static constexpr std::size_t kMaxSetDepth = 6;

  /// True with `pairs` filled; false with `error` set and `pairs` emptied,
  /// so that a failed tree is never solved in part.
  static bool Flatten(const kv::client::FilterSet& root, const kv::client::Filter* allFilter, tFilterPairs& pairs,
                      std::string& error);

  /// The operation bits of a filter operator, 0 for an unknown value.
  static std::uint16_t OperationOf(std::uint32_t filterOperator);

  /// The adapter implementation among a filter's implementations, or null.
  static FilterImplementationKevrane* ImplementationOf(const kv::client::Filter& filter);
};

} // namespace kv::kvimpl::filtermgrprivate
