#pragma once

#include <KalViewer/KalViewerExport.h>

class QString;
class QWidget;

/// The start-up progress display that the plug-in manager drives and hands
/// out (`kal::PluginManager::splashScreen`). Progress runs from 0 to 1.
/// GUI thread.
class KALVIEWER_EXPORT GenericSplashScreen {
public:
  GenericSplashScreen() = default;
  GenericSplashScreen(const GenericSplashScreen&) {}
  GenericSplashScreen& operator=(const GenericSplashScreen&) { return *this; }
  virtual ~GenericSplashScreen();

  virtual void setProgress(float progress) = 0;
  virtual void addProgress(float increment) = 0;
  virtual void showMessage(const QString& message) = 0;
  virtual void show(const QString& key) = 0;
  /// False when the display refuses to finish (its program ended).
  virtual bool finishSplash(QWidget* widget) = 0;
};
