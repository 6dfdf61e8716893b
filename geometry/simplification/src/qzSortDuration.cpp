#include "qzSortDuration.h"

#include <qzSystem/qzDurationFormat.h>

namespace MultiPassSimplification {

std::string SortDurationText(std::int64_t milliseconds) {
  // Mode 1 of the shared rule stops at minutes from one hour on and at
  // seconds from one minute on; unlike the export's text no total follows.
  std::string text = qz::impl::formatDurationUnits(milliseconds, 1).text;
  return text.empty() ? std::string("0ms") : text;
}

} // namespace MultiPassSimplification
