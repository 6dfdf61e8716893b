#pragma once

// The one way the devices of the OpenSSL library report: a CRITICAL line
// without qualifier in the process log.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace qz::crypto {

inline qzLogObject Critical() { return qzLogObject(CRITICAL, nullptr, qzLog::editPtr()); }

} // namespace qz::crypto
