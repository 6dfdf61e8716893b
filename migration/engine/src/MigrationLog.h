#pragma once

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::migration::impl {

// The engine's lines carry no qualifier: their texts are what callers and
// operators look for.
inline qz::qzLogObject Log(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

} // namespace kv::migration::impl
