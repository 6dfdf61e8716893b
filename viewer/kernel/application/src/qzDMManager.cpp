/*
 * Holds four reference frames (model, object, current and target) and signals changes of the axes.
 * Initialisation and clearing both set all four back to the default frame; the setters replace
 * single frames, and the getters copy the three axes out. The constructor that takes a date also
 * makes the object the shared instance.
 */
#include <KalKernel/qzDMManager.h>

#include <KalKernel/qzDMRenderer.h>

#include <QDir>

namespace kal {

qzDMManager* qzDMManager::msThis = nullptr;

qzDMManager::qzDMManager(const QDateTime& creationDate) : mCreationDate(creationDate) { msThis = this; }

qzDMManager::qzDMManager() = default;

qzDMManager::~qzDMManager() {
  // A newer manager may have taken over msThis; the test keeps it registered when an older one
  // goes.
  if (msThis == this) msThis = nullptr;
}

void qzDMManager::resetFrames() {
  mModel = tFrame();
  mObject = mModel;
  mCurrent = mModel;
  mTarget = mCurrent;
}

namespace {
bool makeFolder(const QString& folder) { return QDir(folder).exists() || QDir().mkpath(folder); }
} // namespace

// The frames are reset and the signal is sent even when a folder cannot be made. If the first one
// fails, the second is not tried.
bool qzDMManager::initializeDMManager(const QString& firstFolder, const QString& secondFolder) {
  resetFrames();
  Q_EMIT upAxeChanged();
  if (!makeFolder(firstFolder)) return false;
  return makeFolder(secondFolder);
}

void qzDMManager::clearDMManager() {
  if (qzDMRenderer* renderer = qzDMRenderer::Get()) renderer->clearModels();
  resetFrames();
  Q_EMIT upAxeChanged();
  Q_EMIT cleared();
}

void qzDMManager::setReferenceFrame(const tVector& direction, const tVector& up, const tVector& right,
                                    bool keepTarget) {
  mCurrent = {direction, up, right};
  // With keepTarget, mTarget keeps its old axes while mCurrent moves on.
  if (!keepTarget) mTarget = mCurrent;
  Q_EMIT upAxeChanged();
}

void qzDMManager::setModelReferenceFrame(const tVector& direction, const tVector& up, const tVector& right) {
  mModel = {direction, up, right};
}

void qzDMManager::copyOut(const tFrame& frame, tVector& direction, tVector& up, tVector& right) {
  direction = frame.direction;
  up = frame.up;
  right = frame.right;
}

void qzDMManager::getCurrentFrame(tVector& direction, tVector& up, tVector& right) const {
  copyOut(mCurrent, direction, up, right);
}

void qzDMManager::getCurrentTargetFrame(tVector& direction, tVector& up, tVector& right) const {
  copyOut(mTarget, direction, up, right);
}

void qzDMManager::getModelReferenceFrame(tVector& direction, tVector& up, tVector& right) const {
  copyOut(mModel, direction, up, right);
}

void qzDMManager::getObjectFrame(tVector& direction, tVector& up, tVector& right) const {
  copyOut(mObject, direction, up, right);
}

} // namespace kal
