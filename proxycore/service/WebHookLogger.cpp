/*
 * Gathers log lines by level and posts them to a webhook as one JSON report of counts and latest
 * lines. feed may run on any thread: it files a line in its level's bucket under that bucket's
 * mutex and raises a flag. tick posts once the delay since the last post and a settling time have
 * passed: it copies the buckets, posts without holding a lock, then removes what it copied. The
 * URL, the delay and the stopwatches have no lock, so tick and the setters of URL and delay must
 * not run at the same time.
 */
#include <DaemonRelayCore/WebHookLogger.h>

#include "DaemonRelayCoreLog.h"

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

namespace kv::proxy {
namespace {

// Lines beyond the newest five are dropped but still counted. Seven lines fed at one level leave
// numbers 3 to 7 in the bucket; the report carries 5, 6 and 7 with a count of 7.
constexpr std::size_t kKeptLines = 5;
constexpr std::size_t kReportedLines = 3;
constexpr std::int64_t kSettleMs = 5000;

struct LevelKeys {
  const char* mCount;
  const char* mLines;
};
// Indexed by the numeric level, like mLevelBuckets, so the rows must keep the order of the levels.
constexpr std::array<LevelKeys, 4> kKeys = {{{"numdebug", "lastdebug"},
                                            {"numinformation", "lastinformation"},
                                            {"numwarnings", "lastwarnings"},
                                            {"numcriticals", "lastcriticals"}}};

// A stopwatch on the logger's clock; one never started counts as long expired.
class Stopwatch {
public:
  void start(std::int64_t now) {
    mStart = now;
    mStarted = true;
  }
  void stop() { mStarted = false; }
  bool isStarted() const { return mStarted; }
  /// At least ms milliseconds since the start (always when not started).
  bool hasLasted(std::int64_t now, std::int64_t ms) const { return !mStarted || now - mStart >= ms; }

private:
  std::int64_t mStart = 0;
  bool mStarted = false;
};

// The lines of one level. Each line carries its number in the order fed, so
// that a report drops exactly what it read, whatever was fed since.
struct LevelBucket {
  std::mutex mMutex;
  std::deque<std::pair<std::uint64_t, std::string>> mLines; // oldest first, at most kKeptLines
  std::uint64_t mFedCount = 0;                              // since the last report, dropped lines included
  std::uint64_t mLastNumber = 0;
};

// What a report took of one bucket.
struct BucketRead {
  std::uint64_t mFedCount = 0;
  std::uint64_t mUpToNumber = 0;
};

// One report to the webhook; a failure is the WARNING line.
void Post(qz::http::HttpConnectionPool& pool, const qz::Url& url, const qz::qzVariant::qzVariantMapImpl& report) {
  qz::http::HttpConnectionLocker connection(&pool, url);
  if (!connection) {
    impl::Warning() << "Could not post to webhook url \"" << url.toDisplayableUrl()
                    << "\". fail to get a connection from the pool";
    return;
  }
  std::string body, error;
  qz::http::HttpHelpers::HttpResult result;
  result.mErrorMessage = &error;
  if (!qz::json::Json2Variant::Convert(report, body, false) ||
      !qz::http::HttpHelpers::HttpPostJson(*connection, url, body.data(), body.size(), 200, &result))
    impl::Warning() << "Could not post to webhook url \"" << url.toDisplayableUrl() << "\". Http code "
                    << result.mHttpCode << " : " << error;
}

} // namespace

struct WebHookLogger::Private {
  Private(qz::http::HttpConnectionPool& pool, qz::qzLogType minLevel, std::int64_t delaySec, tClock clock)
      : mPool(pool), mMinLogLevel(minLevel), mUpdateDelaySec(delaySec), mClock(std::move(clock)) {}

  qz::Url mUrl{qz::Url::CS_Empty};
  // Held by reference: the pool must outlive the logger.
  qz::http::HttpConnectionPool& mPool;
  // Read by feed on any thread.
  std::atomic<qz::qzLogType> mMinLogLevel;
  std::array<LevelBucket, 4> mLevelBuckets;
  std::atomic<bool> mHasNewLines{false};
  Stopwatch mLastPostTimer;
  Stopwatch mSettleTimer;
  std::int64_t mUpdateDelaySec;
  tClock mClock;
};

WebHookLogger::WebHookLogger(qz::http::HttpConnectionPool& pool, qz::qzLogType minLogLevel,
                             std::int64_t updateDelaySec, const std::string& url)
    : WebHookLogger(pool, minLogLevel, updateDelaySec, url, &qz::qzSystemUtils::GetTimeBaseMs) {}

WebHookLogger::WebHookLogger(qz::http::HttpConnectionPool& pool, qz::qzLogType minLogLevel,
                             std::int64_t updateDelaySec, const std::string& url, tClock clock)
    : mPrivate(std::make_unique<Private>(pool, minLogLevel, updateDelaySec, std::move(clock))) {
  setUrl(url);
}

WebHookLogger::~WebHookLogger() = default;

void WebHookLogger::setUrl(const std::string& url) {
  // Always replaced: URLs that differ only in their query compare equal.
  qz::Url parsed(qz::Url::CS_Empty);
  std::string error;
  // Text that does not parse is cleared again, so no half-parsed URL is left for tick to post to.
  if (!url.empty() && !parsed.fromEncodedUtf8String(url, &error, false)) parsed.clearUrl(qz::Url::CS_Empty);
  mPrivate->mUrl = parsed;
}

void WebHookLogger::clearUrl() { setUrl(std::string()); }

void WebHookLogger::setMinLogLevel(qz::qzLogType level) { mPrivate->mMinLogLevel = level; }

void WebHookLogger::setLogLevelUpdateDelay(std::int64_t seconds) { mPrivate->mUpdateDelaySec = seconds; }

void WebHookLogger::feed(const std::string& line, qz::qzLogType level) {
  if (level < mPrivate->mMinLogLevel.load() || level < qz::DEBUG || level > qz::CRITICAL) return;
  LevelBucket& bucket = mPrivate->mLevelBuckets[static_cast<std::size_t>(level)];
  {
    std::lock_guard<std::mutex> lock(bucket.mMutex);
    bucket.mLines.emplace_back(++bucket.mLastNumber, line);
    ++bucket.mFedCount;
    while (bucket.mLines.size() > kKeptLines) bucket.mLines.pop_front();
  }
  // Set after the line is in: a tick that sees the flag finds the line.
  mPrivate->mHasNewLines = true;
}

void WebHookLogger::tick() {
  Private& d = *mPrivate;
  const std::int64_t now = d.mClock();
  // A delay too long for milliseconds waits as long as they can count.
  constexpr std::int64_t kMaxDelaySec = std::numeric_limits<std::int64_t>::max() / 1000;
  const std::int64_t delayMs = std::clamp(d.mUpdateDelaySec, -kMaxDelaySec, kMaxDelaySec) * 1000;
  // A delay of 0 turns posting off while feed keeps gathering; a negative one counts as already
  // elapsed, leaving just the settling time.
  if (!d.mUrl.isValid() || d.mUpdateDelaySec == 0 || !d.mHasNewLines.load() ||
      !d.mLastPostTimer.hasLasted(now, delayMs))
    return;
  // The first tick that finds new lines only starts the settling time, so a burst goes out as one
  // report. Started at 10000, it holds back a tick at 14999 and lets one at 15000 post.
  if (!d.mSettleTimer.isStarted()) {
    d.mSettleTimer.start(now);
    return;
  }
  if (!d.mSettleTimer.hasLasted(now, kSettleMs)) return;

  // Cleared before the buckets are read: a line fed from here on raises the flag again, so it is
  // either in this report or found by a later tick. Cleared afterwards, such a line could wait
  // until the next feed.
  d.mHasNewLines = false;
  const qz::qzLogType minLevel = d.mMinLogLevel.load();
  qz::qzVariant::qzVariantMapImpl report;
  std::array<BucketRead, 4> read;
  bool anyLine = false;
  for (std::size_t level = 0; level < d.mLevelBuckets.size(); ++level) {
    LevelBucket& bucket = d.mLevelBuckets[level];
    std::lock_guard<std::mutex> lock(bucket.mMutex);
    // Taken before the level check, so that lines below a minimum raised since they were fed are
    // left out of the report but still removed after the post.
    read[level] = {bucket.mFedCount, bucket.mLastNumber};
    if (static_cast<qz::qzLogType>(level) < minLevel) continue;
    qz::qzVariant::qzVariantListImpl lines;
    const std::size_t first = bucket.mLines.size() > kReportedLines ? bucket.mLines.size() - kReportedLines : 0;
    for (std::size_t i = first; i < bucket.mLines.size(); ++i) lines.push_back(qz::qzVariant(bucket.mLines[i].second));
    anyLine = anyLine || !bucket.mLines.empty();
    report[kKeys[level].mCount] = qz::qzVariant(static_cast<std::int64_t>(bucket.mFedCount));
    report[kKeys[level].mLines] = qz::qzVariant(std::move(lines));
  }
  if (!anyLine) return;
  report["program"] = qz::qzVariant(qz::qzSystemUtils::GetProgramName());
  Post(d.mPool, d.mUrl, report);

  for (std::size_t level = 0; level < d.mLevelBuckets.size(); ++level) {
    LevelBucket& bucket = d.mLevelBuckets[level];
    std::lock_guard<std::mutex> lock(bucket.mMutex);
    while (!bucket.mLines.empty() && bucket.mLines.front().first <= read[level].mUpToNumber) bucket.mLines.pop_front();
    bucket.mFedCount -= read[level].mFedCount;
  }
  // The clock is read anew, so the time the post itself took does not count towards the delay.
  d.mLastPostTimer.start(d.mClock());
  d.mSettleTimer.stop();
}

} // namespace kv::proxy
