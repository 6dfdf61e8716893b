#include <LumerisPlugin/ResourceMonitorWidget.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <QLabel>
#include <QVBoxLayout>

namespace kv::client {

ResourceMonitorWidget::ResourceMonitorWidget(kal::qzDMIApplication* application)
    : QWidget(nullptr, Qt::Tool), mApplication(application), mFramesLabel(new QLabel(this)) {
  setObjectName(QStringLiteral("ResourceMonitorWidget"));
  setWindowTitle(tr("Resource monitor"));
  setName("ResourceMonitorController");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mFramesLabel);
  // Part of the frame only while the window shows: a hidden monitor costs
  // the engine nothing.
  setControllerEnabled(false);
  refresh();
}

namespace {

qz::qzEngineInterface* engineOf(kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

} // namespace

// The engine does not own its controllers: one deleted while still installed
// must not be told of the next frame.
ResourceMonitorWidget::~ResourceMonitorWidget() { removeController(); }

bool ResourceMonitorWidget::installController() {
  qz::qzEngineInterface* engine = engineOf(mApplication);
  if (!engine) return false;
  engine->installController(this);
  return true;
}

void ResourceMonitorWidget::removeController() {
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->removeController(this);
}

void ResourceMonitorWidget::updateController(qz::qzGenericRenderingContext* context) {
  mFrames.fetch_add(1);
  if (context) mLastFrameMs.store(context->mElapsedTimeMs);
}

void ResourceMonitorWidget::clearController() {
  mFrames.store(0);
  mLastFrameMs.store(0);
}

void ResourceMonitorWidget::refresh() {
  mFramesLabel->setText(tr("Frames: %1, last frame: %2 ms").arg(getFrameCount()).arg(getLastFrameMs()));
}

void ResourceMonitorWidget::showEvent(QShowEvent* event) {
  setControllerEnabled(true);
  refresh();
  QWidget::showEvent(event);
}

// Also the window manager's close button, which hides the window.
void ResourceMonitorWidget::hideEvent(QHideEvent* event) {
  setControllerEnabled(false);
  QWidget::hideEvent(event);
}

} // namespace kv::client
