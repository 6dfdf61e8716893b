#include <LumerisPlugin/AttachedDocumentManager.h>

#include <LumerisPlugin/KevranePlugin.h>

#include "AttachedDocumentContent.h"
#include "PluginLog.h"

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

#include <vector>

namespace kv::client {

namespace {

const char* const kDocumentQuery = "SELECT doccontent FROM \"Metadata\".elasticsearch WHERE "
                                   "doctype='attacheddocument' AND docname = $1 AND "
                                   "param=ARRAY['compressionlevel=-2'] ";

// A file name holds at most 255 bytes, and the save file adds a suffix of
// its own while it writes: the id's part and the extension are bounded so
// that every cache file can be made.
constexpr std::size_t kMaxEncodedIdBytes = 160;
constexpr std::size_t kMaxExtensionBytes = 32;

// What the query's two callbacks share.
struct QueryContext {
  const std::string* documentId;
  std::vector<char> reply;
  bool hasRow = false;
};

bool SetUpQuery(void* context, qz::pg::qzPostgreBinaryQueryInterface& query) {
  const auto& request = *static_cast<QueryContext*>(context);
  return query.setStatement(kDocumentQuery, {qz::pg::PG_TEXT}, false) &&
         query.setParameterValueAsText(1, *request.documentId);
}

bool ReadReply(void* context, kv::kvimpl::kvGenericResult& result) {
  auto& request = *static_cast<QueryContext*>(context);
  request.hasRow = result.getHeldRowCount() > 0 && result.getColumnCount() > 0 && !result.isValueNull(0, 0) &&
                   result.getValueAsBytea(0, 0, request.reply);
  return true;
}

std::unique_ptr<AttachedDocumentManager::Result> Failure(const AttachedDocumentManager::Job& job) {
  return std::make_unique<AttachedDocumentManager::Result>(0, job.mRequestId, job.mInfo.id);
}

qz::qzLogObject RetrievalFailure(const AttachedDocumentManager::Job& job) {
  auto line = pluginlog::Line(qz::CRITICAL);
  line << "Fail to retrieve attached document " << job.mInfo.id << ": ";
  return line;
}

} // namespace

// The cache folder and the type table, shared by the GUI thread and the job
// thread. The table is filled by the constructor and only read afterwards;
// `mMutex` guards the folder and the steps on the files inside it.
struct AttachedDocumentManager::tCacheState {
  tDocumentType mDefaultType;
  std::map<std::string, tDocumentType> mDocumentTypes;
  mutable qz::qzMutex mMutex;
  std::string mCacheFolder;
};

AttachedDocumentManager::AttachedDocumentManager(KevranePlugin* plugin)
    : mPlugin(plugin), mCacheState(std::make_unique<tCacheState>()) {
  mCacheState->mDocumentTypes = {
      {"application/json", {"json", DK_Text, false}},
      {"application/xml", {"xml", DK_Text, false}},
      {"application/x-qt-richtext", {"html", DK_RichText, true}},
      {"application/zip", {"zip", DK_Other, false}},
      {"image/jpg", {"jpg", DK_Image, true}},
      {"image/jpeg", {"jpeg", DK_Image, true}},
      {"image/png", {"png", DK_Image, true}},
      {"text/csv", {"csv", DK_Text, false}},
      {"text/html", {"html", DK_RichText, true}},
      {"text/plain", {"txt", DK_Text, true}},
      {"text/xml", {"xml", DK_Text, false}},
  };
}

AttachedDocumentManager::~AttachedDocumentManager() {
  stopThread();
  // The application never owns its updaters: a manager deleted while still
  // installed must not be called on the next frame.
  if (mPlugin) mPlugin->getApplication().removeFrameUpdater(this);
  qz::qzMutexLocker lock(mCacheState->mMutex);
  if (!mCacheState->mCacheFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mCacheState->mCacheFolder, false);
}

const AttachedDocumentManager::tDocumentType& AttachedDocumentManager::getDocumentType(
    const std::string& mimeType) const {
  const auto found = mCacheState->mDocumentTypes.find(mimeType);
  return found == mCacheState->mDocumentTypes.end() ? mCacheState->mDefaultType : found->second;
}

std::string AttachedDocumentManager::cacheName(const std::string& documentId, std::int64_t version) {
  std::string name;
  qz::base64Encode(reinterpret_cast<const std::uint8_t*>(documentId.data()), documentId.size(), name, qz::BASE64_URL);
  if (name.size() > kMaxEncodedIdBytes) {
    // Too long for one file name: the id's digest stands for it, behind a
    // mark that Base64 never gives, so it meets no short id's name.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(documentId.data(), static_cast<int>(documentId.size())), QCryptographicHash::Sha256);
    name = "~" + digest.toBase64(QByteArray::Base64UrlEncoding).toStdString();
  }
  return name + " " + std::to_string(version);
}

unsigned int AttachedDocumentManager::requestAttachedDocument(const AttachedDocumentInfo& document) {
  do {
    ++mNextRequestId;
  } while (mNextRequestId == 0 || mPendingRequests.count(mNextRequestId) != 0);
  mPendingRequests.emplace(mNextRequestId, document);
  auto job = std::make_unique<Job>();
  job->mInfo = document;
  job->mRequestId = mNextRequestId;
  addJob(std::move(job));
  return mNextRequestId;
}

bool AttachedDocumentManager::initializeForBuild() {
  reset();
  const bool ready = prepareCacheFolder();
  // The reset dropped the jobs and results of the pending requests: their
  // rows would wait for ever. They are answered now that the folder is set,
  // outside its lock, so that a receiver that asks again is served from it.
  cancelTreatment();
  return ready;
}

bool AttachedDocumentManager::prepareCacheFolder() {
  qz::qzMutexLocker lock(mCacheState->mMutex);
  mCacheState->mCacheFolder.clear();
  const QString cacheDirectory =
      mPlugin ? mPlugin->getApplication().getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString()
              : QString();
  // Without a cache directory the folder would land at the top of the disk
  // or in the working folder: no cache then.
  if (cacheDirectory.trimmed().isEmpty()) {
    pluginlog::Line(qz::WARNING) << "Attached documents: no cache folder, DBCache/cacheDirectory is not set";
    return false;
  }
  const QString folder = QDir::cleanPath(QDir(cacheDirectory).absoluteFilePath(QStringLiteral("attachedDocumentCache")));
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    pluginlog::Line(qz::WARNING) << "Attached documents: cannot create the cache folder " << folder.toStdString();
    return false;
  }
  std::string error;
  // Files are named after id and version only: what another build left
  // would be served as this build's.
  if (!qz::qzDirUtils::ClearFolderUtf8(folder.toStdString(), false, &error)) {
    pluginlog::Line(qz::WARNING) << "Attached documents: cannot empty the cache folder " << folder.toStdString()
                                 << ": " << error;
    return false;
  }
  mCacheState->mCacheFolder = folder.toStdString();
  return true;
}

QString AttachedDocumentManager::getCacheFolder() const {
  qz::qzMutexLocker lock(mCacheState->mMutex);
  return QString::fromStdString(mCacheState->mCacheFolder);
}

void AttachedDocumentManager::onFrameUpdate() {
  bool busy = false;
  bool hasResults = false;
  getStatus(busy, hasResults);
  while (hasResults) {
    const std::unique_ptr<ResultInterface> taken = takeResult();
    if (const auto* result = dynamic_cast<const Result*>(taken.get())) {
      const auto pending = mPendingRequests.find(result->mRequestId);
      if (pending != mPendingRequests.end()) {
        mPendingRequests.erase(pending);
        emit attachedDocumentRequestDone(*result);
      }
    }
    getStatus(busy, hasResults);
  }
}

void AttachedDocumentManager::cancelTreatment() {
  // Only the requests pending now are answered: one that a receiver makes
  // while the signal runs keeps its job and is answered by it. The others
  // stay pending until their turn, so that no new request takes their id.
  std::vector<unsigned int> cancelled;
  cancelled.reserve(mPendingRequests.size());
  for (const auto& pending : mPendingRequests) cancelled.push_back(pending.first);
  for (const unsigned int requestId : cancelled) {
    const auto pending = mPendingRequests.find(requestId);
    // Already answered by a cancel that a receiver made.
    if (pending == mPendingRequests.end()) continue;
    const Result failure(0, requestId, pending->second.id);
    mPendingRequests.erase(pending);
    emit attachedDocumentRequestDone(failure);
  }
}

std::unique_ptr<WorkerThread::ResultInterface> AttachedDocumentManager::processJob(JobInterface& jobInterface) {
  auto* found = dynamic_cast<Job*>(&jobInterface);
  if (!found) return nullptr;
  const Job& job = *found;
  const AttachedDocumentInfo& info = job.mInfo;

  const tDocumentType& type = getDocumentType(info.mimeType);
  const bool known = &type != &mCacheState->mDefaultType;
  std::string extension = "." + (known ? type.mExtension : qz::qzDirUtils::ExtractFileExtension(info.name));
  if (extension.size() > kMaxExtensionBytes + 1) extension = ".";

  auto result = std::make_unique<Result>(1, job.mRequestId, info.id);
  if (!info.url.empty()) {
    result->mUrl = info.url;
    return result;
  }

  std::string cachePath;
  bool cached = false;
  {
    qz::qzMutexLocker lock(mCacheState->mMutex);
    if (!mCacheState->mCacheFolder.empty()) {
      cachePath = mCacheState->mCacheFolder + "/" + cacheName(info.id, info.timestamp) + extension;
      cached = qz::qzDirUtils::FileExistsUtf8(cachePath);
    }
  }
  if (cachePath.empty()) {
    RetrievalFailure(job) << "there is no cache folder";
    return Failure(job);
  }

  if (!cached) {
    QueryContext context{&info.id, {}, false};
    kv::kvimpl::FilterManager* database = kv::kvimpl::FilterManager::Edit();
    if (!database || !database->executeSynchronousQuery(&context, &SetUpQuery, &ReadReply)) {
      RetrievalFailure(job) << "the query did not run";
      return Failure(job);
    }
    if (!context.hasRow) {
      RetrievalFailure(job) << "the database has no such document";
      return Failure(job);
    }
    QByteArray content;
    std::string why;
    if (!attacheddocumentcontent::decodeStoredDocument(context.reply.data(), context.reply.size(), content, why)) {
      RetrievalFailure(job) << why;
      return Failure(job);
    }
    // Written beside the cache file under a unique name and renamed over it
    // whole: a full disk or another viewer on the same folder never leaves
    // a cut file that would be served as the document.
    QSaveFile file(QString::fromStdString(cachePath));
    if (!file.open(QIODevice::WriteOnly)) {
      pluginlog::Line(qz::CRITICAL) << "Fail to create file " << cachePath << ": " << file.errorString().toStdString();
      return Failure(job);
    }
    const bool written = file.write(content) == content.size();
    bool committed = false;
    if (written) {
      qz::qzMutexLocker lock(mCacheState->mMutex);
      committed = file.commit();
    } else {
      file.cancelWriting();
    }
    if (!committed) {
      pluginlog::Line(qz::CRITICAL) << "Fail to write file " << cachePath << ": " << file.errorString().toStdString();
      return Failure(job);
    }
  }

  const QString localPath = QString::fromStdString(cachePath);
  result->mUrl = QUrl::fromLocalFile(localPath).toEncoded().toStdString();
  if (type.mHasPreview) {
    QFile file(localPath);
    if (file.open(QIODevice::ReadOnly)) {
      if (type.mKind == DK_Image)
        result->mContent = attacheddocumentcontent::imagePreview(file, cPreviewSide, cMaxPreviewPixels);
      else
        result->mContent = attacheddocumentcontent::textPreview(file, cMaxTextPreviewBytes);
    }
  }
  return result;
}

void AttachedDocumentManager::onReset() { clearJobs(); }

} // namespace kv::client
