#pragma once

// The plug-in writes its log lines without qualifier; tools look for the
// texts as they stand.

#include <qzSystem/qzLogObject.h>

namespace kv::pluginlog {

inline qz::qzLogObject Line(qz::qzLogType type) { return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()); }

} // namespace kv::pluginlog
