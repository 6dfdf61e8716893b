#pragma once

// One way to write the library's log lines: no qualifier, the process logger.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace qz::annotation::impl {

inline qzLogObject Log(qzLogType type) { return qzLogObject(type, nullptr, qzLog::editPtr()); }

} // namespace qz::annotation::impl
