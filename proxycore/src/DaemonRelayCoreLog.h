#pragma once

// The log lines of the library, in one place.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::proxy::impl {

inline qz::qzLogObject Critical() {
  return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr());
}

} // namespace kv::proxy::impl
