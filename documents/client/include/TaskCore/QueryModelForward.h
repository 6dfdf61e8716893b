#pragma once

// The query model's types (id lists, filters, contexts, configurations)
// that the service interfaces name without needing their definitions. They
// are declared here, and only here, so that the day the query model's
// headers exist this file is the one place to change.

namespace kv {
class tGIIDVector;
class tPIIDVector;
} // namespace kv

namespace kv::conf {
class ConfInformation;
} // namespace kv::conf

namespace kv::client {
class ConfContext;
class Filter;
class FilterSolver;
class VisibilityContext;
class VisualContextInterface;

/// The filter kind record (`Filter::FilterType`: the filter type and, for a
/// filter set, its set type) by which the GUI services are asked for an
/// editor. A nested type cannot be declared ahead of its class: until the
/// filter model's header is included here, this names an incomplete record.
struct FilterTypeRecord;
using tServicesFilterType = FilterTypeRecord;
} // namespace kv::client
