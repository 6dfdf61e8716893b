#pragma once

// One place through which the byte devices, CSV and INI code report their
// log lines, so that the level and the event-log source are chosen once.

#include <string>

namespace qz::impl {

void logCriticalLine(const std::string& message);
void logWarningLine(const std::string& message);

} // namespace qz::impl
