#pragma once

// The query model's types (id lists, filters, contexts, configurations)
// that the service interfaces name. The classes are only declared, so that a
// service header does not pull the whole query model in; the filter kind is
// a nested record and needs the filter's own header.

#include <TaskCore/Filter.h>

namespace kv {
class tGIIDVector;
class tPIIDVector;
} // namespace kv

namespace kv::conf {
class ConfInformation;
} // namespace kv::conf

namespace kv::client {
class ConfContext;
class FilterSolver;
class VisibilityContext;
class VisualContextInterface;

/// The filter kind record (the filter type and, for a filter set, its set
/// type) by which the GUI services are asked for an editor.
using tServicesFilterType = Filter::FilterType;
} // namespace kv::client
