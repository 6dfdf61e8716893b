#pragma once

// The log lines of the library, in one place.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::proxy::impl {

inline qz::qzLogObject Critical() {
  return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr());
}

inline qz::qzLogObject Warning() {
  return qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr());
}

} // namespace kv::proxy::impl
