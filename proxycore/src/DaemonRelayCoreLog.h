#pragma once

// The log lines of the library, in one place.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::proxy::impl {

inline qz::qzLogObject Critical() {
  return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr());
}

inline qz::qzLogObject Warning(const char* qualifier = nullptr) {
  return qz::qzLogObject(qz::WARNING, qualifier, qz::qzLog::editPtr());
}

inline qz::qzLogObject Info() {
  return qz::qzLogObject(qz::INFO, nullptr, qz::qzLog::editPtr());
}

inline qz::qzLogObject Debug(const char* qualifier) {
  return qz::qzLogObject(qz::DEBUG, qualifier, qz::qzLog::editPtr());
}

} // namespace kv::proxy::impl
