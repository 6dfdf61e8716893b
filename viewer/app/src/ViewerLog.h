#pragma once

// The viewer's log lines: texts translated in the context "Logs" and
// written to the process logger with their qualifier.

#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QString>

namespace kal::impl {

inline qz::qzLogObject viewerLog(qz::qzLogType type, const char* qualifier = nullptr) {
  return qz::qzLogObject(type, qualifier, qz::qzLog::editPtr());
}

/// A fixed text, translated.
inline void logLine(qz::qzLogType type, const char* qualifier, const char* text) {
  viewerLog(type, qualifier) << QCoreApplication::translate("Logs", text).toUtf8().constData();
}

inline void logStep(const char* text) { logLine(qz::DEBUG, "MTLogger_1", text); }

} // namespace kal::impl
