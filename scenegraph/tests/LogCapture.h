/*
 * Registers itself as the log's custom handler for its lifetime and stores each line passed to it,
 * so that a test can search the lines by type, qualifier and a part of the message.
 */
#pragma once

#include <qzSystem/qzLog.h>

#include <string>
#include <vector>

namespace qztest {

/// Collects the log lines written while it lives (all levels enabled).
class LogCapture {
public:
  struct Line {
    std::string message;
    qz::qzLogType type;
    std::string qualifier;
  };

  LogCapture() {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
    qz::qzLog::edit().installCustomHandler(&collect, this);
  }
  ~LogCapture() { qz::qzLog::edit().installCustomHandler(nullptr, nullptr); }
  // The log holds this object's address, so a copy would get no lines, yet its destructor would
  // uninstall the handler.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool has(qz::qzLogType type, const std::string& qualifier, const std::string& part) const {
    for (const Line& line : lines)
      if (line.type == type && line.qualifier == qualifier && line.message.find(part) != std::string::npos)
        return true;
    return false;
  }

  std::vector<Line> lines;

private:
  static void collect(const std::string& message, qz::qzLogType type, const std::string& qualifier,
                      void* self) {
    static_cast<LogCapture*>(self)->lines.push_back({message, type, qualifier});
  }
};

} // namespace qztest
