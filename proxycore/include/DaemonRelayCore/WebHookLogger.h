#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qz::http {
class HttpConnectionPool;
}

namespace kv::proxy {

/// Reports a service's log activity to a webhook. The service feeds the
/// lines it writes and calls `tick` from its loop; at most once per update
/// delay, and five seconds after new lines were first seen, one JSON summary
/// is POSTed to the URL: for each level at or above the minimum, "num..."
/// (lines since the last report) and "last..." (the last three, oldest
/// first), with "program". Lines fed while a report is being sent stay for
/// the next one. A failed post costs one WARNING line; its lines are not
/// sent again. A cleared or invalid URL, or a delay of 0, sends nothing.
///
/// `feed` may be called from any thread, concurrently with `tick`; `tick`,
/// the setters and the destructor from one thread (the service loop), on
/// which the post runs, so no post is in flight when the logger is destroyed;
/// the feeding threads must have stopped by then. The pool is the caller's
/// and must outlive the logger; a post borrows one of its connections and
/// gives it back before `tick` returns.
class DAEMONRELAYCORE_EXPORT WebHookLogger {
public:
  /// Milliseconds on a monotonic base, read by the two timers.
  using tClock = std::function<std::int64_t()>;

  WebHookLogger(qz::http::HttpConnectionPool& pool, qz::qzLogType minLogLevel, std::int64_t updateDelaySec,
                const std::string& url);
  /// The same on another clock than the system time base (tests).
  WebHookLogger(qz::http::HttpConnectionPool& pool, qz::qzLogType minLogLevel, std::int64_t updateDelaySec,
                const std::string& url, tClock clock);
  ~WebHookLogger();
  WebHookLogger(const WebHookLogger&) = delete;
  WebHookLogger& operator=(const WebHookLogger&) = delete;

  /// Encoded UTF-8 URL text; text that does not parse disables reporting.
  void setUrl(const std::string& url);
  void clearUrl();
  void setMinLogLevel(qz::qzLogType level);
  void setLogLevelUpdateDelay(std::int64_t seconds);

  void feed(const std::string& line, qz::qzLogType level);
  void tick();

private:
  struct Private;
  std::unique_ptr<Private> mPrivate;
};

} // namespace kv::proxy
