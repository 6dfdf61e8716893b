#pragma once

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::migration::steps {

// The steps' lines carry no qualifier, as the engine's: operators look for
// their texts.
inline qz::qzLogObject Log(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

// Progress lines: DEBUG under the qualifier "migration", which a logger may
// keep out.
inline qz::qzLogObject Progress() {
  return qz::qzLogObject(qz::DEBUG, "migration", qz::qzLog::editPtr());
}

} // namespace kv::migration::steps
