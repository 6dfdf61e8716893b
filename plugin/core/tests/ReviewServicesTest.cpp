/*
 * Exercises kv::client::AttachedDocumentManager: where its cache folder goes, how queued requests
 * become answers, and how it leaves the frame updaters when deleted. PluginWithSettings supplies
 * the plugin, the settings and the manager that runs the frame updates. Requests are queued as
 * jobs, a test polls getStatus until they are done, and the next onFrameUpdate hands out the
 * results as attachedDocumentRequestDone signals.
 */
#include "PluginWithSettings.h"

#include <LumerisPlugin/AttachedDocumentManager.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

namespace {

using lumerisplugintest::PluginWithSettings;

// A job that is not a document request; it adds nothing to JobInterface.
struct CountingJob : kv::client::WorkerThread::JobInterface {};

TEST(LumerisPluginAttachedDocuments, CacheFolderUnderTheCacheDirectoryOnly) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  QSettings& settings = p.manager.getSettings();
  QTemporaryDir cache;
  // A plain file with the very name the cache folder would get, so making that folder must fail.
  QFile blocker(cache.filePath(QStringLiteral("blocked/attachedDocumentCache")));
  ASSERT_TRUE(QDir().mkpath(cache.filePath(QStringLiteral("blocked"))));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // An invalid `directory` removes the setting, while an empty string is stored as such. An empty
  // `folder` means that initializeForBuild has to fail.
  struct Row {
    const char* name;
    QVariant directory;
    QString folder;
  };
  const Row rows[] = {
      {"absent", QVariant(), QString()},
      {"empty", QString(), QString()},
      {"blank", QStringLiteral("  "), QString()},
      {"set", cache.path(), cache.filePath(QStringLiteral("attachedDocumentCache"))},
      {"set, folder made on the way", cache.filePath(QStringLiteral("new/deeper")),
       cache.filePath(QStringLiteral("new/deeper/attachedDocumentCache"))},
      {"a file in the way", cache.filePath(QStringLiteral("blocked")), QString()},
  };
  // One manager for all rows: the last row follows two that succeeded, so a failure also has to
  // clear the folder set before.
  kv::client::AttachedDocumentManager manager(&p.plugin);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.directory.isValid())
      settings.setValue(QStringLiteral("DBCache/cacheDirectory"), row.directory);
    else
      settings.remove(QStringLiteral("DBCache/cacheDirectory"));
    qztest::LogCapture log;
    EXPECT_EQ(manager.initializeForBuild(), !row.folder.isEmpty());
    EXPECT_EQ(manager.getCacheFolder(), row.folder);
    if (row.folder.isEmpty())
      EXPECT_TRUE(log.has(qz::WARNING, "", "Attached documents:"));
    else
      EXPECT_TRUE(QFileInfo(row.folder).isDir());
  }
  // Nothing was made outside the cache directory.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("attachedDocumentCache")));
  // An empty cache directory joined with the folder's name would give this path at the top of the
  // disk, or the relative one checked above.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/attachedDocumentCache")));
}

TEST(LumerisPluginAttachedDocuments, FrameUpdaterTakesResultsAndBuildOpeningResets) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  kv::client::AttachedDocumentManager manager(&p.plugin);
  ASSERT_TRUE(p.manager.installFrameUpdater(&manager));
  QSignalSpy answers(&manager, &kv::client::AttachedDocumentManager::attachedDocumentRequestDone);
  kv::client::AttachedDocumentInfo link;
  link.url = "https://example.org/sheet.pdf";
  // The same link three times gives three answers; equal requests are not merged into one signal.
  for (int i = 0; i < 3; ++i) manager.requestAttachedDocument(link);
  // Jobs that are not document requests give no result.
  manager.addJob(std::make_unique<CountingJob>());
  bool busy = true;
  bool hasResults = false;
  // Waits for at most 500 rounds of 2 ms, about a second, before the test gives up.
  for (int wait = 0; wait < 500 && busy; ++wait) {
    manager.getStatus(busy, hasResults);
    if (busy) QThread::msleep(2);
  }
  ASSERT_FALSE(busy);
  p.manager.onFrameUpdate();
  EXPECT_EQ(answers.count(), 3);
  EXPECT_EQ(manager.getPendingRequestCount(), 0u);
  manager.getStatus(busy, hasResults);
  EXPECT_FALSE(hasResults);
  // A build opening drops the queued work and answers what the rows wait
  // for, which that work would have answered.
  manager.requestAttachedDocument(link);
  // Called for its reset, so the result is not checked. The fourth answer comes from this call,
  // without a frame update.
  manager.initializeForBuild();
  manager.getStatus(busy, hasResults);
  EXPECT_FALSE(busy || hasResults);
  EXPECT_EQ(manager.getPendingRequestCount(), 0u);
  EXPECT_EQ(answers.count(), 4);
  EXPECT_TRUE(p.manager.removeFrameUpdater(&manager));
}

TEST(LumerisPluginAttachedDocuments, DeletedManagerLeavesTheFrameUpdaters) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  {
    kv::client::AttachedDocumentManager manager(&p.plugin);
    ASSERT_TRUE(p.manager.installFrameUpdater(&manager));
    // The manager is deleted while still installed and with a job just queued.
    manager.addJob(std::make_unique<CountingJob>());
  }
  const auto& updaters = p.manager.getFrameUpdaters();
  EXPECT_TRUE(updaters.empty());
  // An entry left behind would make these calls reach a deleted object.
  p.manager.onFrameUpdate(); // nothing left to call
  p.manager.cancelFrameUpdaters();
}

} // namespace

