#include <LumerisPlugin/AttachedDocumentManager.h>

#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kv::client {

AttachedDocumentManager::AttachedDocumentManager(KevranePlugin* plugin) : mPlugin(plugin) {}

AttachedDocumentManager::~AttachedDocumentManager() {
  stopThread();
  // The application never owns its updaters: a manager deleted while still
  // installed must not be called on the next frame.
  if (mPlugin) mPlugin->getApplication().removeFrameUpdater(this);
}

bool AttachedDocumentManager::initializeForBuild() {
  reset();
  mCacheFolder.clear();
  const QString cacheDirectory =
      mPlugin ? mPlugin->getApplication().getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString()
              : QString();
  // Without a cache directory the folder would land at the top of the disk
  // or in the working folder: no cache then.
  if (cacheDirectory.trimmed().isEmpty()) {
    pluginlog::Line(qz::WARNING) << "Attached documents: no cache folder, DBCache/cacheDirectory is not set";
    return false;
  }
  const QString folder = QDir(cacheDirectory).absoluteFilePath(QStringLiteral("attachedDocumentCache"));
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    pluginlog::Line(qz::WARNING) << "Attached documents: cannot create the cache folder " << folder.toStdString();
    return false;
  }
  mCacheFolder = QDir::cleanPath(folder);
  return true;
}

void AttachedDocumentManager::onFrameUpdate() {
  bool busy = false;
  bool hasResults = false;
  getStatus(busy, hasResults);
  while (hasResults) {
    takeResult();
    ++mResultCount;
    getStatus(busy, hasResults);
  }
}

void AttachedDocumentManager::cancelTreatment() { clearJobs(); }

std::unique_ptr<WorkerThread::ResultInterface> AttachedDocumentManager::processJob(JobInterface&) {
  // The document jobs come with the identity card; any other job yields
  // nothing.
  return nullptr;
}

void AttachedDocumentManager::onReset() { mResultCount = 0; }

} // namespace kv::client
