#pragma once

// The query model writes its WARNING and CRITICAL lines without qualifier;
// the texts are the system's own and tools look for them as they stand.

#include <qzSystem/qzLogObject.h>

#include <QString>

namespace kv::client {

inline void LogQueryWarning(const char* text) {
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << text;
}

/// The text, then the detail in UTF-8.
inline void LogQueryCritical(const char* text, const QString& detail = QString()) {
  qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << text << detail.toStdString();
}

} // namespace kv::client
