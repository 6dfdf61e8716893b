#include <LumerisPlugin/GuiServices.h>

#include "PluginLog.h"

#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <QBuffer>
#include <QImage>
#include <QSize>

namespace kv::client {

GuiServices::GuiServices(kal::qzDMIApplication* application, KevraneWidget* mainWidget, KevraneDisplay* display,
                         kv::drawing::controller::DrawingController* drawingController)
    : mApplication(application), mMainWidget(mainWidget), mDisplay(display), mDrawingController(drawingController) {}

GuiServices::~GuiServices() = default;

FilterEditorWidgetInterface* GuiServices::getFilterEditor(const tServicesFilterType&) { return nullptr; }

void GuiServices::requestUpdateDisplay() {
  if (mDisplay) mDisplay->requestUpdateDisplay("GuiServices");
  if (mMainWidget && mMainWidget->get3DWidget()) mMainWidget->get3DWidget()->updateOneFrame();
}

void GuiServices::showMessage(const QString& text, const QString&, QObject*, const char*, int duration, int) {
  mMessage = text;
  mMessageDuration = text.isEmpty() ? 0 : duration;
}

void GuiServices::showStatusMessage(const QString& text, int duration) {
  showMessage(text, QString(), nullptr, nullptr, duration, 0);
}

void GuiServices::moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                              const Wm4::Vector3<float>&, int) {}

void GuiServices::moveToCenterOfInterest(const Wm4::Vector3<float>&, int) {}

void GuiServices::fitOnInstances(const kv::tGIIDVector&, int) {}

void GuiServices::moveToCamera(const CameraModel*, int) {}

void GuiServices::getRasterData(const std::string& name, QByteArray& data, std::string& extension) {
  // No annotation view holds pictures without the display: every name gets
  // the placeholder, a grey square.
  pluginlog::Line(qz::WARNING) << "No annotation picture named " << name << ", placeholder used";
  QImage placeholder(16, 16, QImage::Format_ARGB32);
  placeholder.fill(Qt::lightGray);
  data.clear();
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  placeholder.save(&buffer, "PNG");
  extension = "png";
}

void GuiServices::setApplicationStatus(kal::qzDMIApplication::AppStatus status, const QString& text) {
  if (mApplication) mApplication->setApplicationStatus(status, text);
}

void GuiServices::setProgress(float progress) {
  if (mMainWidget) mMainWidget->setProgress(progress);
}

kal::qzDMIApplication::AppStatus GuiServices::getApplicationStatus() {
  return mApplication ? mApplication->getApplicationStatus() : kal::qzDMIApplication::AppStatus{};
}

void GuiServices::setUpdateEngineEnabled(bool enabled) {
  if (mApplication) mApplication->setUpdateEngineEnabled(enabled);
}

QSize GuiServices::get3DViewSize() {
  return mMainWidget && mMainWidget->get3DWidget() ? mMainWidget->get3DWidget()->size() : QSize(-1, -1);
}

// The point at the origin: the visible boxes are the display's.
Wm4::Box3<float> GuiServices::getVisibleGeometriesBoundingBox() { return Wm4::Box3<float>(); }

void GuiServices::pickPoint(int x, int y, unsigned int& instanceId, Wm4::Vector3<float>& point) {
  instanceId = 0;
  point = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  ScreenPicker* picker = mDisplay ? mDisplay->getScreenPicker() : nullptr;
  if (!picker) return;
  // The whole id word: callers tell instances from annotations by its source.
  tGeometryInstanceId id;
  picker->pickPoint(x, y, id, point);
  instanceId = id.rawData();
}

int GuiServices::execConfigurationSelector(const QByteArray&) { return 0; }

void GuiServices::clearAnnotationSelection(bool) {}

bool GuiServices::addResizeListener(kal::kalResizeInterface*) { return false; }

bool GuiServices::removeResizeListener(kal::kalResizeInterface*) { return false; }

void GuiServices::moveToAnnotationView(unsigned int, int, bool) {}

unsigned int GuiServices::addAnnotationView(qz::qzPointer<qz::qzAnnotationView>) { return 0; }

void GuiServices::removeAnnotationView(unsigned int) {}

void GuiServices::selectAnnotationViews(const std::vector<unsigned int>&, bool) {}

std::vector<unsigned int> GuiServices::getAnnotationIdsOfView(unsigned int) { return {}; }

bool GuiServices::listenAnnotationSelection(QObject*, bool) { return false; }

void GuiServices::recomputeAnnotationViewPosition(qz::qzPointer<qz::qzAnnotationView>) {}

bool GuiServices::isAnnotationDisplaySelected(unsigned int) { return false; }

} // namespace kv::client
