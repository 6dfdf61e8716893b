#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz::couch {

/// Follows any number of continuous CouchDB change feeds, and optionally the
/// server's "_db_updates" feed (the feed with the empty name), over one
/// libcurl multi handle, and turns what arrives into callbacks. It has no
/// thread: feeds move only inside `updateListener`, on the owner's thread,
/// where the callbacks run too. Each feed remembers its last sequence and
/// resumes from it after a dropped connection, an error line or the end of a
/// response (after the retry delay when it stopped on a failure).
class HTTPKIT_EXPORT ChangesListener {
public:
  struct HTTPKIT_EXPORT CallbackParam {
    std::string dbName;
    std::string docId;
    std::vector<std::string> revisions;
    std::string message;
    std::int64_t sequence = 0;
    bool deleted = false;
  };

  enum CallbackMsg : std::int32_t {
    CM_ListenStopedDueToError = 0,
    CM_ListenStopedDbMissing = 1,
    CM_FailToStartListening = 2,
    CM_StartListening = 3,
    CM_Listening = 4,
    CM_NewChange = 5,
    CM_DbCreated = 6,
    CM_DbDeleted = 7,
    CM_DbUpdated = 8,
    CM_DbDesignDocUpdated = 9,
    CM_Heartbeat = 10
  };

  enum RetrieveContent : std::int32_t {
    RC_ChangesOnly = 0,
    RC_IncludeDocs = 1,
    RC_IncludeDocsAndConflicts = 2
  };

  /// The record is valid during the call only.
  using tCallback = void (*)(CallbackMsg message, const CallbackParam& param, void* userData);

  ChangesListener();
  explicit ChangesListener(const CouchConnectionParameters& server);
  ~ChangesListener();
  ChangesListener(const ChangesListener&) = delete;
  ChangesListener& operator=(const ChangesListener&) = delete;

  /// False while any feed exists.
  bool setConnectionParameters(const CouchConnectionParameters& server);

  /// A negative `sequence` starts from the database's current end. False when
  /// a feed of that name exists. No request is made before `updateListener`.
  bool startListeningDb(const std::string& db, std::int64_t sequence, tCallback callback,
                        void* userData, RetrieveContent content, long connectTimeoutSec,
                        long heartbeatSec, long retryDelaySec);
  /// Drops the feed without a callback.
  bool stopListeningDb(const std::string& db);
  bool pauseListeningDb(const std::string& db, bool pause);
  bool isListeningDb(const std::string& db);
  bool isListeningGlobalChangeFeed() const;
  /// The database feeds; the global feed is not listed.
  void getListenedDb(std::set<std::string>& dbs);

  /// Drives every feed for up to about `budgetMs` while data keeps arriving.
  void updateListener(int budgetMs);

  static std::string CallbackMsgToString(CallbackMsg message);

  class Private;
  struct Feed;

private:
  std::unique_ptr<Private> mPrivate;
};

} // namespace qz::couch
