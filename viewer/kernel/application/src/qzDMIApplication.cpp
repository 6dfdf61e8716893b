/*
 * Holds the application's registries (frame updaters, event listeners, metadata engines,
 * identifiers), its status and its restart flag. A frame tick and a cancellation both walk a copy
 * of the updater list, and mWalks points at the copies in use, so that removeFrameUpdater() can
 * blank an updater in them during a callback. Updaters, listeners and engines are kept as raw
 * pointers and are not deleted here.
 */
#include <KalKernel/qzDMIApplication.h>

#include <KalKernel/KalKernelVersion.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalFrameUpdater.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalMetadataEngine.h>

#include <QDesktopServices>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace kal {

kalFrameUpdater::~kalFrameUpdater() = default;
kalAppEventListener::~kalAppEventListener() = default;

qzDMIApplication::qzDMIApplication() : mActionManager(std::make_unique<kalActionManager>(this)) {}

qzDMIApplication::~qzDMIApplication() = default;

namespace {

template <class T> bool appendOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <class T> bool eraseOne(std::vector<T*>& list, const T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

} // namespace

bool qzDMIApplication::installFrameUpdater(kalFrameUpdater* updater) { return appendOnce(mUpdaters, updater); }

bool qzDMIApplication::removeFrameUpdater(kalFrameUpdater* updater) {
  // An updater missing from mUpdaters is in no walk either: its removal has already blanked it
  // there.
  if (!eraseOne(mUpdaters, updater)) return false;
  forgetInSnapshots(updater);
  return true;
}

// Entries are set to null, not erased, so the index of a walk under way stays right: if A removes
// itself during its call in {A, B}, the walk becomes {null, B} and B still comes next.
void qzDMIApplication::forgetInSnapshots(const kalFrameUpdater* updater) {
  // A removed updater may be deleted right after: the walks under way must
  // not reach it.
  for (std::vector<kalFrameUpdater*>* walk : mWalks)
    std::replace(walk->begin(), walk->end(), const_cast<kalFrameUpdater*>(updater),
                 static_cast<kalFrameUpdater*>(nullptr));
}

bool qzDMIApplication::registerAppEventListener(kalAppEventListener* listener) {
  return appendOnce(mListeners, listener);
}

bool qzDMIApplication::unregisterAppEventListener(kalAppEventListener* listener) {
  return eraseOne(mListeners, listener);
}

// Names are compared in lower case and the first engine of a name keeps it; the result is true
// either way.
bool qzDMIApplication::registerMetadataEngine(kalMetadataEngine* engine) {
  if (!engine) return true;
  const QString key = engine->getMetadataEngineName().toLower();
  if (!mMetadataEngines.contains(key)) mMetadataEngines.insert(key, engine);
  return true;
}

bool qzDMIApplication::unregisterMetadataEngine(kalMetadataEngine* engine) {
  if (!engine) return false;
  return mMetadataEngines.remove(engine->getMetadataEngineName().toLower()) > 0;
}

kalMetadataEngine* qzDMIApplication::getMetadataEngine(const QString& name) const {
  return mMetadataEngines.value(name.toLower(), nullptr);
}

void qzDMIApplication::setApplicationStatus(AppStatus status, const QString& message) {
  // A repeated status returns here, so a new message alone does not reach the plugin.
  if (status == mStatus) return;
  // Stored before the callback, so that a plugin that reads the status there sees the new one.
  mStatus = status;
  if (kalGUIPlugin* plugin = getGuiPlugin()) plugin->onApplicationStatusChanged(status, message);
}

bool qzDMIApplication::isDiagModeEnable() {
  QSettings& settings = getSettings();
  if (settings.value(QStringLiteral("DevMode"), false).toBool()) return true;
  return settings.value(QStringLiteral("enablediag"), false).toBool();
}

void qzDMIApplication::registerApplicationId(const QString& id) {
  const QString upper = id.toUpper();
  if (std::find(mApplicationIds.begin(), mApplicationIds.end(), upper) == mApplicationIds.end())
    mApplicationIds.push_back(upper);
}

bool qzDMIApplication::getNeedRestartApplication() const { return mNeedRestart; }

void qzDMIApplication::setNeedRestartApplication(bool need) { mNeedRestart = need; }

void qzDMIApplication::onFrameUpdate() {
  // An updater may cause another tick, for instance by running an event loop. That inner tick is
  // dropped, since it would refill mSnapshot under the outer loop.
  if (mTicking) return;
  mTicking = true;
  // Updaters added during the walk wait for the next tick.
  mSnapshot.assign(mUpdaters.begin(), mUpdaters.end());
  mWalks.push_back(&mSnapshot);
  for (std::size_t i = 0; i < mSnapshot.size(); ++i)
    if (kalFrameUpdater* updater = mSnapshot[i]) updater->onFrameUpdate();
  mWalks.pop_back();
  mTicking = false;
}

void qzDMIApplication::cancelFrameUpdaters() {
  // A local copy, because a cancellation may start inside a tick, while mSnapshot is being walked.
  std::vector<kalFrameUpdater*> updaters(mUpdaters);
  mWalks.push_back(&updaters);
  for (std::size_t i = 0; i < updaters.size(); ++i)
    if (kalFrameUpdater* updater = updaters[i]) updater->cancelTreatment();
  mWalks.erase(std::find(mWalks.begin(), mWalks.end(), &updaters));
}

QString qzDMIApplication::GetKernelVersion() {
  return QStringLiteral("%1.%2.%3")
      .arg(KalKernel::Version::GetMajor())
      .arg(KalKernel::Version::GetMinor())
      .arg(KalKernel::Version::GetRevision());
}

QString qzDMIApplication::GetStylesheet(const QString& name) {
  // Both arguments go in at one pass, so a percent marker inside name is not replaced.
  QFile file(QStringLiteral(":/%1/css/%2.css").arg(QStringLiteral("lumeris"), name));
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

void qzDMIApplication::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

} // namespace kal
