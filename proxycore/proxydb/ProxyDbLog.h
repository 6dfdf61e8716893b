#pragma once

// Log lines of the proxy database client.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::proxy::impl {

inline qz::qzLogObject Critical() {
  return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr());
}

} // namespace kv::proxy::impl
