#include "qzSystemLogLines.h"

#include <iostream>

namespace qz::impl {

// Until the process-wide logger exists these lines go to the error console.
void logCriticalLine(const std::string& message) { std::cerr << "CRITICAL : " << message << '\n'; }

void logWarningLine(const std::string& message) { std::cerr << "WARNING : " << message << '\n'; }

} // namespace qz::impl
