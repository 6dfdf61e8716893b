#pragma once

#include <KalViewer/GenericSplashScreen.h>
#include <KalViewer/KalViewerExport.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class SplashSharedMemory;

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzProcess;
}

/// The splash screen of the viewer: the hub shows it from the shared block
/// named by the key the viewer got on its command line. This object writes
/// progress and messages into the block, passes on the state word, message
/// and hand-over data the hub writes, and watches the viewer's parent
/// process: once that is gone, the event loop is asked to end with -1.
/// The block is owned; the application is not. GUI thread.
class KALVIEWER_EXPORT LoginSplashScreen : public QObject, public GenericSplashScreen {
  Q_OBJECT
public:
  LoginSplashScreen(kal::qzDMIApplication* application, const QString& splashProgram);
  ~LoginSplashScreen() override;

  void setProgress(float progress) override;
  /// Adds to the block's progress without bound.
  void addProgress(float increment) override;
  void showMessage(const QString& message) override;
  /// Finishes an open block first; an empty key opens a block under a new
  /// UUID text.
  void show(const QString& key) override;
  /// Writes progress 1 and closes the block; false once the parent ended.
  bool finishSplash(QWidget* widget) override;

  /// -1 without a block, -2 once the parent ended, else the block's word.
  int state();
  QString message() const;
  QVariant userData() const;

  const QString& getSplashProgram() const { return mSplashProgram; }

private:
  void updateProcess();

  QString mSplashProgram;
  std::unique_ptr<SplashSharedMemory> mBlock;
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<qz::qzProcess> mProcess;
  bool mEnded = false;
};
