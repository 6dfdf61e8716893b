#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalAppEventListener.h>

#include <QString>

namespace kal {

class qzDMIApplication;

/// The plain plug-in: identity, version, settings declaration and life
/// cycle. The viewer creates it through the plug-in library's factory,
/// hands it the application (`setApplication`, before `initializePlugin`)
/// and deletes it; the application is not owned. GUI thread.
class KALKERNEL_EXPORT qzDMPlugin : public kalAppEventListener {
public:
  qzDMPlugin(const QString& standardName, const QString& guiName);
  ~qzDMPlugin() override;

  void notifyAppEvent(kalAppEvent event) override = 0;
  virtual void declareDefaultSettings() = 0;
  /// False stops the start of the viewer.
  virtual bool initializePlugin() = 0;
  virtual void finalizePlugin() = 0;
  virtual void clearPlugin() = 0;
  virtual const QString& getPluginId() const = 0;
  virtual const QString& getPluginStdName() const { return mStdName; }
  virtual const QString& getPluginGuiName() const { return mGuiName; }
  virtual const QString& getPluginVersion() const { return mVersion; }
  /// The plug-in's splash image; none here.
  virtual QString getSplashcreen() { return QString(); }

  void setApplication(qzDMIApplication* application) { mApplication = application; }
  /// Only after `setApplication`.
  qzDMIApplication& getApplication() const { return *mApplication; }
  const QString& getPath() const { return mPath; }
  void setPath(const QString& path) { mPath = path; }
  void setPluginVersion(const QString& version) { mVersion = version; }

private:
  qzDMIApplication* mApplication = nullptr;
  QString mPath;
  QString mStdName;
  QString mGuiName;
  QString mVersion;
};

} // namespace kal
