#pragma once

// One feed of the change listener: its transfer, its state and the
// splitting of the received bytes into change lines. Internal to the
// library; the fuzz harness feeds `processLines` directly.

#include <HttpKit/CouchChangesListener.h>

#include <qzSystem/qzHighResTimer.h>

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::couch {

struct ChangesListener::Feed {
  /// FS_ErrorReply: the feed request was answered with a status outside
  /// 2xx; its body is kept to be judged once the reply is over.
  enum State { FS_NeedUpdateSeq, FS_FetchingUpdateSeq, FS_Ready, FS_Connecting, FS_Listening,
               FS_Failed, FS_ErrorReply };

  /// A line longer than this stops the feed: the buffer would otherwise grow
  /// without bound on a server that never ends its line.
  static constexpr std::size_t kMaxLineBytes = 64u << 20;
  /// What is kept of an error reply's body; the rest is read and dropped.
  static constexpr std::size_t kMaxErrorBodyBytes = 64u << 10;

  Feed(const std::string& name, std::int64_t sequence, tCallback callback, void* userData,
       RetrieveContent content, long connectTimeoutSec, long heartbeatSec, long retryDelaySec);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  bool isGlobal() const { return mDbName.empty(); }
  void notify(CallbackMsg message, const std::string& text);
  void fail(CallbackMsg message, const std::string& text);
  /// Splits the received bytes into lines and handles the complete ones.
  void processLines(const char* data, std::size_t size);
  void processLine(const char* line, std::size_t size);
  /// Ends a reply of status mErrorStatus: an error object of the server in
  /// its body, else the status, is what the failure says.
  void failErrorReply();

  curl_slist* mHeaders = nullptr;
  std::vector<char> mBuffer;
  std::string mDbName;
  std::int32_t mHeartbeatSec;
  std::int32_t mRetryDelaySec;
  qzHighResTimer mRetryTimer;
  State mState;
  RetrieveContent mContent;
  CallbackParam mNotification;
  tCallback mCallback;
  void* mUserData;
  CURL* mCurl = nullptr;
  std::int64_t mSequence;
  long mErrorStatus = 0;
  bool mDataReceived = false;
  /// Stopped by a callback while the listener drove it: it takes no more
  /// bytes and is destroyed once the listener's pass is over.
  bool mStopped = false;
};

} // namespace qz::couch
