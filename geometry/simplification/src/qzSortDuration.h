#pragma once

#include <cstdint>
#include <string>

namespace MultiPassSimplification {

/// The duration text of the cost-sorting log line: days down to minutes
/// from one hour on, minutes and seconds from one minute on, else seconds
/// and milliseconds, leading zero units dropped ("1m 5s", "1s 500ms", "1h");
/// "0ms" for nothing. Reentrant.
std::string SortDurationText(std::int64_t milliseconds);

} // namespace MultiPassSimplification
