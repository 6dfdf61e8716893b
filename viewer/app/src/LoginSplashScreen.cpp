/*
 * Publishes start-up messages and progress through a shared memory block and watches the process
 * that GetParentProcess puts into mProcess. show creates the block; before that, and after
 * finishSplash, updates have no block to write to and are dropped. Each update first checks the
 * process, and once it has stopped running the whole application is told to exit.
 */
#include <KalViewer/LoginSplashScreen.h>

#include <SplashShared/SplashSharedMemory.h>

#include "ViewerLog.h"

#include <qzSystem/qzProcess.h>

#include <QCoreApplication>
#include <QUuid>

GenericSplashScreen::~GenericSplashScreen() = default;

LoginSplashScreen::LoginSplashScreen(kal::qzDMIApplication* application, const QString& splashProgram)
    : mSplashProgram(splashProgram), mApplication(application), mProcess(std::make_unique<qz::qzProcess>()) {}

LoginSplashScreen::~LoginSplashScreen() {
  mBlock.reset();
  mProcess->clearProcess();
}

void LoginSplashScreen::show(const QString& key) {
  // A block left from an earlier show is first set to full progress and released.
  if (mBlock) finishSplash(nullptr);
  const QString name = key.isEmpty() ? QUuid::createUuid().toString() : key;
  mBlock = std::make_unique<SplashSharedMemory>(name);
  mProcess->clearProcess();
  qz::qzProcess::GetParentProcess(*mProcess);
}

void LoginSplashScreen::showMessage(const QString& message) {
  updateProcess();
  if (mBlock) mBlock->setMessage(message);
}

void LoginSplashScreen::setProgress(float progress) {
  updateProcess();
  if (mBlock) mBlock->setProgress(progress);
}

void LoginSplashScreen::addProgress(float increment) {
  updateProcess();
  if (mBlock) mBlock->setProgress(mBlock->progress() + increment);
}

bool LoginSplashScreen::finishSplash(QWidget*) {
  if (mBlock) {
    mBlock->setProgress(1.0f);
    mBlock.reset();
  }
  return !mEnded;
}

// Gives -1 without a block, -2 once the process was seen to have ended, and otherwise the block's
// own state.
int LoginSplashScreen::state() {
  if (!mBlock) return -1;
  updateProcess();
  return mEnded ? -2 : mBlock->state();
}

QString LoginSplashScreen::message() const { return mBlock ? mBlock->message() : QString(); }

QVariant LoginSplashScreen::userData() const { return mBlock ? mBlock->userData() : QVariant(); }

void LoginSplashScreen::updateProcess() {
  if (mEnded) return;
  if (mProcess->getState() == qz::qzProcess::Running) return;
  // Stays set for good, so the errors are logged and the exit requested only once, however many
  // updates follow.
  mEnded = true;
  const int code = mProcess->exitCode();
  if (code != 0) kal::impl::viewerLog(qz::CRITICAL) << "Splash process return an error " << code;
  if (mProcess->hasCrashed()) kal::impl::viewerLog(qz::CRITICAL) << "Splash process crashed ";
  QCoreApplication::exit(-1);
}
