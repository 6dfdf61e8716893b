#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/WorkerThread.h>

#include <TaskCore/AttachedDocumentInfo.h>

#include <KalKernel/kalFrameUpdater.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kv {
class KevranePlugin;
}

namespace kv::client {

/// The attached documents of the parts. A link is answered with its own
/// url; a stored document is read from the build's metadata database on
/// the manager's job thread, written into the cache folder
/// "attachedDocumentCache" under the database cache directory (one file per
/// document id and version, kept for the build session) and answered with
/// the file's "file://" url and, for text, rich text and pictures, a small
/// preview. Answers reach the GUI thread through the frame updater as
/// `attachedDocumentRequestDone`.
///
/// Owned by the plug-in, which installs the frame updater; the destructor
/// removes it from the application if it is still installed. The plug-in
/// is not owned and must outlive the manager.
/// Threads as for `WorkerThread`; everything public here on the GUI thread,
/// and the signal is emitted there (direct connections).
class LUMERISPLUGIN_EXPORT AttachedDocumentManager : public QObject,
                                                    public WorkerThread,
                                                    public kal::kalFrameUpdater {
  Q_OBJECT

public:
  enum tDocumentKind : int { DK_Other = 0, DK_Text = 1, DK_RichText = 2, DK_Image = 3 };

  /// What the manager does with a mime type.
  struct tDocumentType {
    /// The cache file's extension, without the dot.
    std::string mExtension;
    int mKind = DK_Other;
    /// A preview is built, and the rows offer to copy it.
    bool mHasPreview = false;
  };

  /// One request on the job queue.
  struct Job : WorkerThread::JobInterface {
    AttachedDocumentInfo mInfo;
    unsigned int mRequestId = 0;
  };

  /// The answer to one request: status 1 for a delivered document, 0 for a
  /// request that failed or was cancelled (empty url and content then).
  struct LUMERISPLUGIN_EXPORT Result : WorkerThread::ResultInterface {
    Result(std::int32_t status, unsigned int requestId, const std::string& documentId)
        : ResultInterface(status), mRequestId(requestId), mDocumentId(documentId) {}
    /// The preview: a text or an HTML body holding the picture; empty when
    /// there is none.
    QByteArray mContent;
    /// The cache file's encoded "file://" url, or the document's link.
    std::string mUrl;
    unsigned int mRequestId;
    std::string mDocumentId;
  };

  /// Text previews are cut to this many bytes (at a character boundary);
  /// the cache file stays whole.
  static constexpr qint64 cMaxTextPreviewBytes = 64 * 1024;
  /// Pictures larger than this are given no preview rather than decoded.
  static constexpr qint64 cMaxPreviewPixels = 64LL * 1024 * 1024;
  /// Picture previews fit this square.
  static constexpr int cPreviewSide = 256;

  explicit AttachedDocumentManager(KevranePlugin* plugin);
  ~AttachedDocumentManager() override;

  /// Queues the document's request and returns its id: never 0, never one
  /// still pending. The answer comes later through the signal.
  unsigned int requestAttachedDocument(const AttachedDocumentInfo& document);
  /// At each build opening: drops every job and result, makes sure the
  /// cache folder exists under "DBCache/cacheDirectory" and empties it,
  /// then answers every pending request as failed, as `cancelTreatment`
  /// does (their jobs are gone). Without a cache directory, or when the
  /// folder cannot be made, there is no cache folder (a WARNING says why;
  /// stored documents then fail) and the result is false.
  bool initializeForBuild();
  /// Empty while there is no cache folder.
  QString getCacheFolder() const;
  /// The type of an exact mime type; an empty extension, `DK_Other` and no
  /// preview for any other. Lives as long as the manager; any thread.
  const tDocumentType& getDocumentType(const std::string& mimeType) const;
  /// The requests that wait for their answer.
  std::size_t getPendingRequestCount() const { return mPendingRequests.size(); }
  /// The cache file name of a document version: its id's UTF-8 bytes in
  /// file-name-safe Base64 with padding, a blank, the version in decimal.
  /// An id whose Base64 would pass 160 bytes is named "~" and the same
  /// Base64 of its SHA-256 instead, so that the name fits a file name.
  static std::string cacheName(const std::string& documentId, std::int64_t version);

  // kal::kalFrameUpdater
  /// Emits the answers of pending requests; drops the others.
  void onFrameUpdate() override;
  /// Answers every pending request as failed, smallest id first; the jobs
  /// go on and their answers are dropped. A request made by a receiver of
  /// these answers is not among them: its own job answers it.
  void cancelTreatment() override;

signals:
  void attachedDocumentRequestDone(const kv::client::AttachedDocumentManager::Result& result);

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override;
  void onReset() override;

  /// The last id given out; GUI thread only. Protected so that a test can
  /// start the count near its wrap.
  unsigned int mNextRequestId = 0;

private:
  struct tCacheState;

  /// The cache folder steps of `initializeForBuild`, under the folder's
  /// lock; false when there is no cache folder.
  bool prepareCacheFolder();

  KevranePlugin* mPlugin;
  std::unique_ptr<tCacheState> mCacheState;
  /// GUI thread only.
  std::map<unsigned int, AttachedDocumentInfo> mPendingRequests;
};

} // namespace kv::client
