/*
 * Keeps continuous HTTP change feeds of a CouchDB server open, one per database plus an optional
 * server-wide one, and turns their lines into callbacks. The caller drives it through
 * updateListener(): step() starts the request a feed's state calls for, libcurl passes headers and
 * bytes to FeedHeader and FeedWrite, processLines() cuts the bytes into lines, and transferEnd()
 * decides what follows when a transfer is over. mState carries a feed through this cycle, and
 * mSequence records where a reconnect resumes. fail() reports a failure and leaves the feed
 * waiting for its retry delay. No lock is taken, so threads sharing a listener must serialise
 * their calls.
 */
#include "CouchChangesFeed.h"
#include "CouchSequence.h"
#include "HttpHeaderBlock.h"

#include <HttpKit/CouchChangesListener.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace qz::couch {

namespace {

std::string TextOf(const qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->second.getType() != qzVariant::STRING) return {};
  return it->second.getString();
}

// The server could not be reached or the connection broke. transferEnd() reports these codes with
// one fixed text and a warning in the log; other codes carry libcurl's own text. Both are retried
// after the same delay.
bool IsConnectionIssue(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_PARTIAL_FILE ||
         code == CURLE_OPERATION_TIMEDOUT || code == CURLE_RECV_ERROR;
}

} // namespace

// -- Feed ------------------------------------------------------------------

namespace {

// libcurl calls this for each header line. A feed leaves FS_Connecting here, before its first body
// byte, which is how FeedWrite can tell change lines from the body of an error reply.
size_t FeedHeader(char* data, size_t size, size_t count, void* user) {
  using Feed = ChangesListener::Feed;
  auto* feed = static_cast<Feed*>(user);
  const size_t bytes = size * count;
  feed->mDataReceived = true;
  // A bare CR LF ends a header block, and by then libcurl knows the status. The state test keeps
  // the update_seq request, which shares this callback, out of the feed logic.
  if (bytes == 2 && data[0] == '\r' && data[1] == '\n' && feed->mState == Feed::FS_Connecting) {
    long status = 0;
    curl_easy_getinfo(feed->mCurl, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed on this handle, so a 301 takes the second branch just as a 404 or
    // a 500 does.
    if (status >= 200 && status < 300) {
      feed->mState = Feed::FS_Listening;
      feed->notify(ChangesListener::CM_Listening, "");
    } else if (status >= 300) {
      // Not a feed: an error page must not end as a normal end, which
      // reconnects at once, over and over.
      feed->mState = Feed::FS_ErrorReply;
      feed->mErrorStatus = status;
    } // 1xx: an interim reply, the final one follows
  }
  return feed->mStopped ? 0 : bytes;
}

// The state decides what body bytes are for: the update_seq reply is collected whole, a feed is
// cut into lines, an error reply is kept up to a limit. Returning bytes + 1 cannot match the count
// libcurl handed over, so it ends the transfer with a write error.
size_t FeedWrite(char* data, size_t size, size_t count, void* user) {
  auto* feed = static_cast<ChangesListener::Feed*>(user);
  const size_t bytes = size * count;
  feed->mDataReceived = true;
  switch (feed->mState) {
  case ChangesListener::Feed::FS_FetchingUpdateSeq:
    if (feed->mBuffer.size() + bytes > ChangesListener::Feed::kMaxLineBytes) return bytes + 1;
    feed->mBuffer.insert(feed->mBuffer.end(), data, data + bytes);
    return bytes;
  case ChangesListener::Feed::FS_Listening:
    feed->processLines(data, bytes);
    // If a line has made the feed fail, the write error raised here reaches transferEnd() in state
    // FS_Failed and is not reported a second time.
    return feed->mState == ChangesListener::Feed::FS_Failed || feed->mStopped ? bytes + 1 : bytes;
  case ChangesListener::Feed::FS_ErrorReply: {
    // With 65,000 bytes kept and 1,000 arriving, room is 65,536 - 65,000 = 536: that many are
    // copied, yet all 1,000 are acknowledged so that the reply can run to its end. The min() keeps
    // the unsigned subtraction from wrapping.
    const std::size_t room = ChangesListener::Feed::kMaxErrorBodyBytes -
                             std::min(feed->mBuffer.size(), ChangesListener::Feed::kMaxErrorBodyBytes);
    feed->mBuffer.insert(feed->mBuffer.end(), data, data + std::min(bytes, room));
    return feed->mStopped ? bytes + 1 : bytes;
  }
  default: return bytes + 1;
  }
}

} // namespace

// Prepares the handle but sends nothing; step() does that. A named database with a negative
// sequence must first ask for update_seq, so "db" with -1 starts in FS_NeedUpdateSeq, while "db"
// with 0 starts in FS_Ready and reads the changes from the beginning. The global feed ignores the
// sequence given and starts in FS_Ready with 0.
ChangesListener::Feed::Feed(const std::string& name, std::int64_t sequence, tCallback callback,
                            void* userData, RetrieveContent content, long connectTimeoutSec,
                            long heartbeatSec, long retryDelaySec)
    : mDbName(name), mHeartbeatSec(static_cast<std::int32_t>(heartbeatSec)),
      mRetryDelaySec(static_cast<std::int32_t>(retryDelaySec)),
      mState(!name.empty() && sequence < 0 ? FS_NeedUpdateSeq : FS_Ready), mContent(content),
      mCallback(callback), mUserData(userData), mSequence(name.empty() ? 0 : sequence) {
  mNotification.dbName = name;
  mHeaders = curl_slist_append(nullptr, "Accept:application/json");
  mCurl = curl_easy_init();
  if (mCurl == nullptr) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Cdb change listener curl error -1";
    return;
  }
  // Three heartbeats may pass before TCP probes the peer: a heartbeat of 30 gives 90 seconds. The
  // floor of 1 covers a zero or negative heartbeat.
  const long keepAlive = std::max<long>(1, 3 * heartbeatSec);
  int result = 0;
  result |= curl_easy_setopt(mCurl, CURLOPT_HTTPHEADER, mHeaders);
  // libcurl keeps this address for its callbacks, so a Feed must not move in memory; the listener
  // holds it through a unique_ptr.
  result |= curl_easy_setopt(mCurl, CURLOPT_HEADERDATA, this);
  result |= curl_easy_setopt(mCurl, CURLOPT_HEADERFUNCTION, &FeedHeader);
  result |= curl_easy_setopt(mCurl, CURLOPT_WRITEDATA, this);
  result |= curl_easy_setopt(mCurl, CURLOPT_WRITEFUNCTION, &FeedWrite);
  result |= curl_easy_setopt(mCurl, CURLOPT_NOPROGRESS, 1L);
  result |= curl_easy_setopt(mCurl, CURLOPT_FRESH_CONNECT, 0L);
  result |= curl_easy_setopt(mCurl, CURLOPT_FORBID_REUSE, 0L);
  result |= curl_easy_setopt(mCurl, CURLOPT_PROXY, "");
  result |= curl_easy_setopt(mCurl, CURLOPT_NOPROXY, "*");
  result |= curl_easy_setopt(mCurl, CURLOPT_PROTOCOLS_STR, "http,https");
  result |= curl_easy_setopt(mCurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  result |= curl_easy_setopt(mCurl, CURLOPT_SSL_VERIFYPEER, 1L);
  result |= curl_easy_setopt(mCurl, CURLOPT_SSL_VERIFYHOST, 2L);
  result |= curl_easy_setopt(mCurl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSec);
  // A feed may be quiet for long stretches, so the low speed abort is off and no overall timeout
  // is set. Noticing a dead peer is left to the TCP keepalive below.
  result |= curl_easy_setopt(mCurl, CURLOPT_LOW_SPEED_LIMIT, 0L);
  result |= curl_easy_setopt(mCurl, CURLOPT_LOW_SPEED_TIME, 0L);
  result |= curl_easy_setopt(mCurl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(0));
  result |= curl_easy_setopt(mCurl, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(0));
  result |= curl_easy_setopt(mCurl, CURLOPT_TCP_KEEPALIVE, 1L);
  result |= curl_easy_setopt(mCurl, CURLOPT_TCP_KEEPIDLE, keepAlive);
  result |= curl_easy_setopt(mCurl, CURLOPT_TCP_KEEPINTVL, keepAlive);
  result |= curl_easy_setopt(mCurl, CURLOPT_VERBOSE, 0L);
  result |= curl_easy_setopt(mCurl, CURLOPT_COOKIEFILE, "");
  result |= curl_easy_setopt(mCurl, CURLOPT_COOKIEJAR, "/dev/null");
  if (result != 0) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Cdb change listener curl error " << result;
  }
}

ChangesListener::Feed::~Feed() {
  // The handle goes before the header list, because libcurl refers to that list without copying
  // it.
  if (mCurl != nullptr) curl_easy_cleanup(mCurl);
  curl_slist_free_all(mHeaders);
}

// mNotification is reused from call to call, so what the last change left in it is cleared, while
// dbName stays as the constructor set it. A stopped feed reports nothing more.
void ChangesListener::Feed::notify(CallbackMsg message, const std::string& text) {
  if (mCallback == nullptr || mStopped) return;
  mNotification.docId.clear();
  mNotification.revisions.clear();
  mNotification.message = text;
  mNotification.sequence = mSequence;
  mNotification.deleted = false;
  mCallback(message, mNotification, mUserData);
}

// The callback runs first, so the retry delay counts from its return. The feed stays in the map
// and step() tries again later, even after CM_ListenStopedDbMissing; a caller that wants no retry
// has to stop the feed.
void ChangesListener::Feed::fail(CallbackMsg message, const std::string& text) {
  notify(message, text);
  mState = FS_Failed;
  mRetryTimer.start();
}

// Example: abc is left from the last block, and de, a line feed and fg arrive. The search starts
// at 3, finds the line feed at 5 and hands over abcde; fg stays in the buffer for the next block.
void ChangesListener::Feed::processLines(const char* data, std::size_t size) {
  // What the buffer holds is a line begun without its line feed: only the new
  // bytes are searched, or a long line would be searched once per block.
  std::size_t searched = mBuffer.size();
  mBuffer.insert(mBuffer.end(), data, data + size);
  std::size_t start = 0;
  bool lineTaken = false;
  for (;;) {
    while (start < mBuffer.size() && mBuffer[start] == '\n') ++start;
    const char* begin = mBuffer.data() + start;
    const std::size_t from = std::max(start, searched);
    searched = 0;
    const auto* feed = static_cast<const char*>(
        std::memchr(mBuffer.data() + from, '\n', mBuffer.size() - from));
    if (feed == nullptr) {
      // Only line feeds came in and no line is half received, which is the server's heartbeat. A
      // block that completed a line is not counted as one.
      if (!lineTaken && start == mBuffer.size()) notify(CM_Heartbeat, "");
      break;
    }
    lineTaken = true;
    // The line is passed in place, so nothing it sets off may change mBuffer before this loop is
    // done.
    processLine(begin, static_cast<std::size_t>(feed - begin));
    start = static_cast<std::size_t>(feed - mBuffer.data()) + 1;
    // The lines left after a failure are not handled. They are not lost for a database: mSequence
    // still names the last change taken, and startTransfer() clears the buffer before the request
    // is repeated from there.
    if (mState == FS_Failed || mStopped) break;
  }
  mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(start));
  // For a feed still running, the rest is one unfinished line, so the limit applies to that line
  // and not to the block received.
  if (mState != FS_Failed && mBuffer.size() > kMaxLineBytes) {
    mBuffer.clear();
    fail(CM_ListenStopedDueToError, "Change line too long");
  }
}

// Takes one line without its line feed. On a database feed, seq marks a change and is looked at
// before error; a line with neither is ignored. Lines of the global feed are told apart by their
// type instead.
void ChangesListener::Feed::processLine(const char* line, std::size_t size) {
  qzVariant::qzVariantMapImpl map;
  if (!json::Json2Variant::Convert(line, size, map)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Invalid json in change feed";
  }
  if (!isGlobal()) {
    const auto seq = map.find("seq");
    if (seq != map.end()) {
      std::int64_t sequence = -1;
      if (!impl::ReadSequence(seq->second, sequence) || sequence < 0) {
        fail(CM_ListenStopedDueToError, "Invalid seq id in change feed : '" +
                                            impl::SequenceText(seq->second) + "'");
        return;
      }
      // Stored before the callback, and also when there is none, because it is the since value of
      // the next request: a feed cut after change 42 resumes behind 42.
      mSequence = sequence;
      if (mCallback == nullptr) return;
      mNotification.docId = TextOf(map, "id");
      mNotification.revisions.clear();
      const auto changes = map.find("changes");
      if (changes != map.end() && changes->second.getType() == qzVariant::LIST) {
        const auto& list = changes->second.getList();
        for (std::size_t i = 0; i < list.size(); ++i) {
          // An entry that is not an object is skipped, whereas an object without rev adds an empty
          // revision to the list.
          if (list[i].getType() != qzVariant::MAP) continue;
          const auto& change = list[i].getMap();
          const auto rev = change.find("rev");
          mNotification.revisions.push_back(rev == change.end() ? std::string()
                                                                : rev->second.toString());
        }
      }
      const auto deleted = map.find("deleted");
      mNotification.deleted = deleted != map.end() && deleted->second.toBool();
      mNotification.message.clear();
      mNotification.sequence = mSequence;
      if (mStopped) return;
      mCallback(CM_NewChange, mNotification, mUserData);
      return;
    }
    const auto error = map.find("error");
    if (error != map.end()) {
      const std::string message = "Change feed error : " + error->second.toString();
      fail(TextOf(map, "reason") == "no_db_file" ? CM_ListenStopedDbMissing
                                                 : CM_ListenStopedDueToError,
           message);
    }
    return;
  }
  const std::string type = TextOf(map, "type");
  CallbackParam param;
  param.dbName = TextOf(map, "db_name");
  CallbackMsg message;
  if (type == "updated") {
    message = CM_DbUpdated;
  } else if (type == "deleted") {
    message = CM_DbDeleted;
  } else if (type == "created") {
    message = CM_DbCreated;
  } else if (type == "ddoc_updated") {
    // {<<"db">>,<<"_design/doc">>}: a tuple printed by the server. A text
    // without that form is reported whole as the database name.
    static const std::string kSeparator = "\">>,<<\"";
    const std::string& text = param.dbName;
    if (text.size() >= 8) {
      // The text in the example above has 28 characters. Dropping 4 at each end leaves 20; the
      // separator is found at 2, so the name is db and the document id starts at 2 + 7 = 9. inner
      // is a copy because text refers to param.dbName, which is overwritten next.
      const std::string inner = text.substr(4, text.size() - 8);
      const auto at = inner.find(kSeparator);
      if (at != std::string::npos) {
        param.dbName = inner.substr(0, at);
        param.docId = inner.substr(at + kSeparator.size());
      }
    }
    message = CM_DbDesignDocUpdated;
  } else {
    return;
  }
  if (mCallback != nullptr && !mStopped) mCallback(message, param, mUserData);
}

// Runs once the reply is over, since the body may arrive in several blocks and must be parsed
// whole. On a database feed, status 404 or the reason no_db_file means the database is missing; on
// the global feed neither does. Otherwise a body with an error member gives
// CM_ListenStopedDueToError and one without gives CM_FailToStartListening.
void ChangesListener::Feed::failErrorReply() {
  std::vector<char> body;
  body.swap(mBuffer);
  qzVariant::qzVariantMapImpl map;
  const bool parsed = json::Json2Variant::Convert(body.data(), body.size(), map);
  const auto error = map.find("error");
  const bool missing = !isGlobal() && (mErrorStatus == 404 || TextOf(map, "reason") == "no_db_file");
  if (parsed && error != map.end()) {
    fail(missing ? CM_ListenStopedDbMissing : CM_ListenStopedDueToError,
         "Change feed error : " + error->second.toString());
  } else {
    fail(missing ? CM_ListenStopedDbMissing : CM_FailToStartListening,
         "Http error " + std::to_string(mErrorStatus) + " while listening change feed");
  }
}

// -- Listener --------------------------------------------------------------

class ChangesListener::Private {
public:
  Private() : mMulti(curl_multi_init()) {}
  ~Private() {
    mFeeds.clear();
    const CURLMcode code = curl_multi_cleanup(mMulti);
    if (code != CURLM_OK) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error (" << int(code) << ") while releasing curl multi handle";
    }
  }

  bool startTransfer(Feed& feed, const qz::Url& url);
  void step(Feed& feed);
  void transferEnd(Feed& feed, CURLcode code);
  // Outside a pass the erase destroys the feed at once, so its handle has to leave the multi
  // handle first. In both cases the name is free on return, so a callback may stop a database and
  // start it anew.
  void removeFeed(std::map<std::string, std::unique_ptr<Feed>>::iterator it) {
    if (mDriving) {
      // A callback stops a feed: its handle may be inside a libcurl call and
      // the feed's own code still runs below the callback.
      it->second->mStopped = true;
      mStopped.push_back(std::move(it->second));
    } else {
      curl_multi_remove_handle(mMulti, it->second->mCurl);
    }
    mFeeds.erase(it);
  }
  // Must run when no feed code is left on the stack, hence from the end of updateListener().
  // Handles leave the multi handle before ~Feed releases them.
  void destroyStopped() {
    for (const auto& feed : mStopped) curl_multi_remove_handle(mMulti, feed->mCurl);
    mStopped.clear();
  }
  // A stopped feed is no longer in mFeeds, yet its transfer can still end in the same pass.
  // Without this test updateListener() would take its handle for an unknown one and leave its
  // message loop.
  bool isStopped(CURL* handle) const {
    for (const auto& feed : mStopped)
      if (feed->mCurl == handle) return true;
    return false;
  }

  std::map<std::string, std::unique_ptr<Feed>> mFeeds;
  std::vector<std::unique_ptr<Feed>> mStopped;
  bool mDriving = false;
  CouchConnectionParameters mServer;
  CURLM* mMulti;
};

bool ChangesListener::Private::startTransfer(Feed& feed, const qz::Url& url) {
  // Lines or half a line of the former connection may remain here and must not be joined to the
  // new reply.
  feed.mBuffer.clear();
  if (feed.mCurl == nullptr) return false;
  const std::string encoded = url.toEncodedUrl();
  const CURLcode set = curl_easy_setopt(feed.mCurl, CURLOPT_URL, encoded.c_str());
  if (set != CURLE_OK) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to set url " << int(set);
    return false;
  }
  const CURLMcode add = curl_multi_add_handle(mMulti, feed.mCurl);
  if (add != CURLM_OK) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to add easy handle " << int(add);
    return false;
  }
  return true;
}

// The tests build on each other: a feed whose delay is over leaves FS_Failed and sends its request
// in the same call. Whole seconds are compared and the delay must be exceeded, so a delay of 5
// ends at 6.
void ChangesListener::Private::step(Feed& feed) {
  if (feed.mState == Feed::FS_Failed &&
      static_cast<std::int64_t>(feed.mRetryTimer.getElapsedTimeInSec()) > feed.mRetryDelaySec) {
    feed.mRetryTimer.stop();
    feed.mState =
        feed.mSequence < 0 && !feed.isGlobal() ? Feed::FS_NeedUpdateSeq : Feed::FS_Ready;
  }
  feed.mDataReceived = false;
  if (feed.mState == Feed::FS_NeedUpdateSeq) {
    if (startTransfer(feed, mServer.toDatabaseUrl(feed.mDbName, {}))) {
      feed.mState = Feed::FS_FetchingUpdateSeq;
    } else {
      feed.fail(CM_ListenStopedDueToError, "set url error");
    }
  } else if (feed.mState == Feed::FS_Ready) {
    qz::Url::tParameters query;
    query.emplace_back("feed", "continuous");
    if (feed.mContent == RC_IncludeDocs || feed.mContent == RC_IncludeDocsAndConflicts)
      query.emplace_back("include_docs", "true");
    if (feed.mContent == RC_IncludeDocsAndConflicts) query.emplace_back("conflicts", "true");
    // Multiplied in 64 bits: a heartbeat of 3,000,000 seconds makes 3,000,000,000 ms, more than a
    // 32-bit integer holds.
    const std::string heartbeatMs = std::to_string(std::int64_t(feed.mHeartbeatSec) * 1000);
    qz::Url url;
    if (!feed.isGlobal()) {
      query.emplace_back("heartbeat", heartbeatMs);
      query.emplace_back("since", std::to_string(feed.mSequence));
      url = mServer.toDocumentUrl(feed.mDbName, "_changes", query);
    } else {
      query.emplace_back("heartbeat", "true");
      query.emplace_back("timeout", heartbeatMs);
      url = mServer.toDatabaseUrl("_db_updates", query);
    }
    if (startTransfer(feed, url)) {
      // libcurl's callbacks come later, from curl_multi_perform(), so FeedHeader finds this state
      // already set.
      feed.mState = Feed::FS_Connecting;
      feed.notify(CM_StartListening, "");
    } else {
      feed.fail(CM_ListenStopedDueToError, "set url error");
    }
  }
}

// Called with the handle already out of the multi handle, so that step() can add it again. A
// failure goes through fail() and waits for the delay; FS_Ready leads to a new request at the next
// step().
void ChangesListener::Private::transferEnd(Feed& feed, CURLcode code) {
  const auto connectionIssue = [&](CallbackMsg message) {
    feed.fail(message, "connection issue");
    qzLogObject(WARNING, "", qzLog::editPtr())
        << "Couch changes listener connection issue (" << curl_easy_strerror(code)
        << "), will retry in a few moment";
  };
  if (feed.mState == Feed::FS_FetchingUpdateSeq) {
    long status = 0;
    curl_easy_getinfo(feed.mCurl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK && status == 200) {
      qzVariant::qzVariantMapImpl map;
      json::Json2Variant::Convert(feed.mBuffer.data(), feed.mBuffer.size(), map);
      feed.mBuffer.clear();
      // A missing update_seq and one that cannot be read both end as -1. Storing that value also
      // makes the retry ask for update_seq again instead of listening from a wrong place.
      std::int64_t sequence = -1;
      const auto it = map.find("update_seq");
      if (it == map.end() || !impl::ReadSequence(it->second, sequence)) sequence = -1;
      feed.mSequence = sequence;
      if (sequence < 0) feed.fail(CM_ListenStopedDueToError, "invalid update seq");
      else feed.mState = Feed::FS_Ready;
    } else if (code == CURLE_OK) {
      feed.fail(status == 404 ? CM_ListenStopedDbMissing : CM_ListenStopedDueToError,
                "Http error " + std::to_string(status) + " while retrieving update seq");
    } else if (IsConnectionIssue(code)) {
      connectionIssue(CM_ListenStopedDueToError);
    } else {
      feed.fail(CM_ListenStopedDueToError, std::string("Curl error (") +
                                               curl_easy_strerror(code) +
                                               ") while retrieving update seq");
    }
    return;
  }
  if (feed.mState == Feed::FS_ErrorReply) {
    feed.failErrorReply();
    return;
  }
  // FS_Failed arrives here when a line failed the feed and FeedWrite then broke off the transfer;
  // that failure has been reported.
  if (feed.mState != Feed::FS_Connecting && feed.mState != Feed::FS_Listening) return;
  const CallbackMsg kind =
      feed.mState == Feed::FS_Connecting ? CM_FailToStartListening : CM_ListenStopedDueToError;
  if (code == CURLE_OK && feed.mState == Feed::FS_Connecting) {
    // Closed before the headers were whole: no feed was ever answered.
    feed.fail(kind, std::string(http::impl::HeaderBlock::kCutText) + " while listening change feed");
  } else if (code == CURLE_OK) {
    // The last line of a complete response may lack its line feed (an error
    // body of some servers): it is a line all the same.
    const bool blank = std::all_of(feed.mBuffer.begin(), feed.mBuffer.end(),
                                   [](char c) { return c == '\r' || c == '\n' || c == ' '; });
    if (feed.mState == Feed::FS_Listening && !blank) {
      std::vector<char> rest;
      rest.swap(feed.mBuffer);
      feed.processLine(rest.data(), rest.size());
      // Going on would replace FS_Failed by FS_Ready and reconnect without the retry delay.
      if (feed.mState == Feed::FS_Failed) return;
    }
    feed.mState = Feed::FS_Ready;
  } else if (IsConnectionIssue(code)) {
    connectionIssue(kind);
  } else {
    feed.fail(kind, std::string("Curl error (") + curl_easy_strerror(code) +
                        ") while listening change feed");
  }
}

ChangesListener::ChangesListener() : mPrivate(std::make_unique<Private>()) {}

ChangesListener::ChangesListener(const CouchConnectionParameters& server)
    : mPrivate(std::make_unique<Private>()) {
  mPrivate->mServer = server;
}

ChangesListener::~ChangesListener() {
  while (!mPrivate->mFeeds.empty()) mPrivate->removeFeed(mPrivate->mFeeds.begin());
}

// Refused while a feed exists, because step() builds its requests from mServer and a feed's
// sequence belongs to the server it came from.
bool ChangesListener::setConnectionParameters(const CouchConnectionParameters& server) {
  if (!mPrivate->mFeeds.empty()) return false;
  mPrivate->mServer = server;
  return true;
}

// An empty name stands for the global feed. Nothing is sent until updateListener() steps the new
// feed, and a name already present keeps the feed it has.
bool ChangesListener::startListeningDb(const std::string& db, std::int64_t sequence,
                                       tCallback callback, void* userData,
                                       RetrieveContent content, long connectTimeoutSec,
                                       long heartbeatSec, long retryDelaySec) {
  if (mPrivate->mFeeds.count(db) != 0) return false;
  mPrivate->mFeeds.emplace(db, std::make_unique<Feed>(db, sequence, callback, userData, content,
                                                      connectTimeoutSec, heartbeatSec,
                                                      retryDelaySec));
  return true;
}

bool ChangesListener::stopListeningDb(const std::string& db) {
  const auto it = mPrivate->mFeeds.find(db);
  if (it == mPrivate->mFeeds.end()) return false;
  mPrivate->removeFeed(it);
  return true;
}

bool ChangesListener::pauseListeningDb(const std::string& db, bool pause) {
  const auto it = mPrivate->mFeeds.find(db);
  if (it == mPrivate->mFeeds.end()) return false;
  curl_easy_pause(it->second->mCurl, pause ? CURLPAUSE_ALL : CURLPAUSE_CONT);
  return true;
}

// A failed feed waiting for its retry counts too, since fail() leaves it in the map.
bool ChangesListener::isListeningDb(const std::string& db) {
  return mPrivate->mFeeds.count(db) != 0;
}

bool ChangesListener::isListeningGlobalChangeFeed() const {
  return mPrivate->mFeeds.count(std::string()) != 0;
}

void ChangesListener::getListenedDb(std::set<std::string>& dbs) {
  dbs.clear();
  for (const auto& [name, feed] : mPrivate->mFeeds)
    if (!name.empty()) dbs.insert(name);
}

// The budget is checked after a round, so one round runs even with a budget of 0, and a slow
// callback can overrun it. The call also returns once a round brings no bytes for the feeds still
// present; it does not wait for data.
void ChangesListener::updateListener(int budgetMs) {
  qzHighResTimer timer;
  timer.start();
  Private& d = *mPrivate;
  d.mDriving = true;
  struct EndOfPass {
    Private& d;
    ~EndOfPass() {
      d.mDriving = false;
      d.destroyStopped();
    }
  } endOfPass{d};
  std::vector<Feed*> feeds;
  for (;;) {
    // A callback may start or stop feeds: the pass walks the feeds it began with.
    feeds.clear();
    for (auto& [name, feed] : d.mFeeds) feeds.push_back(feed.get());
    for (Feed* feed : feeds)
      if (!feed->mStopped) d.step(*feed);
    for (int i = 0; i < 3; ++i) {
      int running = 0;
      const CURLMcode code = curl_multi_perform(d.mMulti, &running);
      if (code != CURLM_OK)
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Multi perform error " << int(code);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(d.mMulti, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      if (d.isStopped(message->easy_handle)) continue;
      Feed* done = nullptr;
      for (auto& [name, feed] : d.mFeeds) {
        if (feed->mCurl == message->easy_handle) {
          done = feed.get();
          break;
        }
      }
      // Read before the removal, after which the message may no longer be used.
      const CURLcode result = message->data.result;
      const CURLMcode removed = curl_multi_remove_handle(d.mMulti, message->easy_handle);
      if (removed != CURLM_OK)
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to remove handle " << int(removed);
      if (done == nullptr) {
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Unknown easy handle";
        break;
      }
      d.transferEnd(*done, result);
    }
    if (d.mFeeds.empty()) return;
    bool received = false;
    for (auto& [name, feed] : d.mFeeds) received = received || feed->mDataReceived;
    if (!received || timer.getElapsedTimeInMilliSec() >= budgetMs) return;
  }
}

std::string ChangesListener::CallbackMsgToString(CallbackMsg message) {
  switch (message) {
  case CM_ListenStopedDueToError: return "CM_ListenStopedDueToError";
  case CM_ListenStopedDbMissing: return "CM_ListenStopedDbMissing";
  case CM_FailToStartListening: return "CM_FailToStartListening";
  case CM_StartListening: return "CM_StartListening";
  case CM_Listening: return "CM_Listening";
  case CM_NewChange: return "CM_NewChange";
  case CM_DbCreated: return "CM_DbCreated";
  case CM_DbDeleted: return "CM_DbDeleted";
  case CM_DbUpdated: return "CM_DbUpdated";
  case CM_DbDesignDocUpdated: return "CM_DbDesignDocUpdated";
  case CM_Heartbeat: return "CM_Heartbeat";
  }
  return "Unknown CallbackMsg enum";
}

} // namespace qz::couch
